/*
 * Runs the outside tool that draws the courseware and turns its first painted frame into the
 * engine's textbook-loaded signal. Begin, End and Stop hand their work to the engine's thread,
 * where begin sets the engine up, sends the address and starts the tool, and end takes the running
 * and loaded states back. A frame counts only while m_running is set, and m_loaded lets just the
 * first one of a run through.
 */
#include "CoursewareRenderer.h"

#include "log/LogManager.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace {

// The tool's browser view.
constexpr int kViewWidth = 1280;
constexpr int kViewHeight = 720;
// An order the engine keeps, one per kind, for a restarted tool.
constexpr int kKeepNewest = 1;

} // namespace

CoursewareRenderer& CoursewareRenderer::Instance()
{
    // Never destroyed: the engine may hold it as its observer to the end.
    static CoursewareRenderer* renderer = new CoursewareRenderer();
    return *renderer;
}

void CoursewareRenderer::OnEngineThread(const std::shared_ptr<IIPCMessageEngine>& engine,
                                        std::function<void()> step)
{
    auto* object = dynamic_cast<QObject*>(engine.get());
    if (object == nullptr || object->thread() == QThread::currentThread()) {
        step();
        return;
    }
    // The queued step runs after this returns; the engine pointer captured in it keeps the engine
    // alive until then.
    QMetaObject::invokeMethod(object, std::move(step), Qt::QueuedConnection);
}

void CoursewareRenderer::Begin(std::shared_ptr<IIPCMessageEngine> engine, const QString& url)
{
    if (!engine) {
        return;
    }
    OnEngineThread(engine, [this, engine, url] { begin(engine, url); });
}

void CoursewareRenderer::End(std::shared_ptr<IIPCMessageEngine> engine)
{
    if (!engine) {
        return;
    }
    OnEngineThread(engine, [this, engine] { end(engine, false); });
}

void CoursewareRenderer::Stop(std::shared_ptr<IIPCMessageEngine> engine)
{
    if (!engine) {
        return;
    }
    OnEngineThread(engine, [this, engine] { end(engine, true); });
}

void CoursewareRenderer::begin(const std::shared_ptr<IIPCMessageEngine>& engine, const QString& url)
{
    // m_engine is stored only after init succeeds, so a failed start is tried again by the next
    // Begin, while a later Begin on the same engine skips the setup.
    if (m_engine.lock() != engine) {
        auto param = std::make_shared<IPCMsgEngineParam>();
        param->proc_type = 0;
        param->server_unique_id = kServerName;
        param->work_exe_name = kToolName;
        param->load_url = url.toStdString();
        engine->setMsgObserver(this);
        if (!engine->init(param)) {
            QZ_LOG(LogLevel::Error, QStringLiteral("courseware renderer: the message engine did not start"));
            engine->setMsgObserver(nullptr);
            return;
        }
        m_engine = engine;
        m_running = false;
    }
    if (!url.isEmpty()) {
        std::shared_ptr<IIPCMessage> load = IIPCMessage::create();
        load->setType(ipcmsg::kLoadUrl);
        load->setCacheType(kKeepNewest);
        load->setData(url);
        engine->sendMessage(load);
    }
    // While the tool runs, another Begin only sends its address; a new run clears m_loaded first
    // so that its first frame counts again.
    if (!m_running) {
        m_running = true;
        m_loaded = false;
        auto size = std::make_shared<IPCWorkProcParam>();
        size->cef_width = kViewWidth;
        size->cef_height = kViewHeight;
        QZ_LOG(LogLevel::Info, QStringLiteral("courseware renderer: starting the recording tool"));
        engine->startWorkProc(size);
    }
}

void CoursewareRenderer::end(const std::shared_ptr<IIPCMessageEngine>& engine, bool always)
{
    // Stop on an engine that was not set up here still reaches stopWorkProc, but leaves m_running
    // and m_loaded alone, as they describe another engine.
    const bool ours = m_engine.lock() == engine;
    if (!always && (!ours || !m_running)) {
        return;
    }
    if (ours) {
        // Cleared before the tool is told to stop, so a late frame is ignored and a repeated End
        // returns early.
        m_running = false;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("courseware renderer: stopping the recording tool"));
    engine->stopWorkProc();
    // Told on: the switch it sets off asks this again, with nothing left to do.
    if (ours && m_loaded.exchange(false)) {
        engine->setTextBookLoadRes(false);
    }
}

void CoursewareRenderer::onEngineError(int code, const std::string& text)
{
    QZ_LOG(LogLevel::Error, QStringLiteral("courseware renderer: engine error %1: %2")
                                .arg(code)
                                .arg(QString::fromStdString(text)));
}

void CoursewareRenderer::onReceiveMessage(std::shared_ptr<IIPCMessage> message)
{
    // The tool's first painted frame: the courseware is there to record.
    if (!message || message->getType() != ipcmsg::kNewFrame || !m_running || m_loaded.exchange(true)) {
        return;
    }
    // The exchange comes last in the test above, so other messages, or frames after the stop,
    // never mark the courseware as loaded.
    std::shared_ptr<IIPCMessageEngine> engine = m_engine.lock();
    if (engine) {
        QZ_LOG(LogLevel::Info, QStringLiteral("courseware renderer: first frame, courseware loaded"));
        engine->setTextBookLoadRes(true);
    }
}

void CoursewareRenderer::onConnectStateChange(int) {}
