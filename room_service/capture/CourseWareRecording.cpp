#include "CourseWareRecording.h"

#include "CoursewareRenderer.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "ping/ClassEventLog.h"
#include "records/IQZBook.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "records/QZCourse.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

namespace {

std::mutex g_engineLock;
std::shared_ptr<IIPCMessageEngine> g_engine;

// Off-screen frames a second asked of the renderer.
constexpr int kRenderRate = 4;
constexpr int kOsrEvent = 67;

// The engine in use: a test's, or the process's.
std::shared_ptr<IIPCMessageEngine> Engine()
{
    {
        std::lock_guard<std::mutex> g(g_engineLock);
        if (g_engine) {
            return g_engine;
        }
    }
    return IIPCMessageEngine::instance();
}

bool EngineReleased()
{
    {
        std::lock_guard<std::mutex> g(g_engineLock);
        if (g_engine) {
            return false;
        }
    }
    return IIPCMessageEngine::alreadyRelased();
}

// Render frames the courseware recording took from the engine (each new
// one once; the engine hands the newest again while none follows), and
// those of them given to the media manager.
std::atomic<quint64> g_renderFrames{0};
std::atomic<quint64> g_renderFramesDelivered{0};

// What the off-screen renderer shows: the web lesson's page, else the
// current PDF book; empty without a course.
QString CoursewareAddress()
{
    QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->getCurrentCourse();
    if (!course) {
        return QString();
    }
    if (course->IsH5ClassRoom()) {
        const QString page = course->GetStringValue(COURSE_KEY_H5_CONTROLLER);
        if (!page.isEmpty()) {
            return page;
        }
    }
    IQZBook* book = course->GetCurrentBook(QZ_BOOK_PDF);
    return book != nullptr ? book->GetBookUrl() : QString();
}

} // namespace

CoursewareRecordingCounts CoursewareRecordingCountsNow()
{
    return CoursewareRecordingCounts{g_renderFrames.load(), g_renderFramesDelivered.load()};
}

void SetIPCMessageEngine(std::shared_ptr<IIPCMessageEngine> engine)
{
    std::lock_guard<std::mutex> g(g_engineLock);
    g_engine = std::move(engine);
}

CourseWareRecording::CourseWareRecording() : m_guard(std::make_shared<Guard>())
{
    m_guard->self = this;
    if (QCoreApplication::instance() != nullptr && QThread::currentThread()->eventDispatcher() != nullptr) {
        m_guard->context = new QObject; // on this thread, where the recording ends
    }
    if (auto hub = IRoomStateNotifyInstance::instance()) {
        hub->addNotifyObserver(this);
    }
    setOsrCallbackOpen(false);
}

CourseWareRecording::~CourseWareRecording()
{
    stopCaptureThread();
    if (auto hub = IRoomStateNotifyInstance::instance()) {
        hub->removeNotifyObserver(this);
    }
    // The engine outlives the source: withdraw what it could still call.
    // It may have a switch under way already, which the guard waits out
    // (the switch may start a render delivery or a capture thread, both
    // stopped below).
    std::shared_ptr<IIPCMessageEngine> engine = Engine();
    if (engine && !EngineReleased()) {
        engine->setOsrEnableChangedCallback(nullptr);
    }
    {
        std::unique_lock<std::mutex> g(m_guard->lock);
        m_guard->self = nullptr;
        QObject* context = std::exchange(m_guard->context, nullptr);
        const bool ownThread = context != nullptr && context->thread() == QThread::currentThread();
        if (ownThread) {
            // The switches asked for and not yet run go with it.
            delete context;
        } else if (context != nullptr) {
            context->deleteLater();
        }
        if (m_guard->switching > 0 && m_guard->switchThread == std::this_thread::get_id()) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("courseware recording destroyed inside its mode switch"));
        } else if (!ownThread) {
            // Switches run on another thread: one without a loop, or the
            // recording's own when it ends elsewhere.
            m_guard->idle.wait(g, [this] { return m_guard->switching == 0; });
        }
    }
    if (engine && !EngineReleased() && m_use_osr.load()) {
        engine->stopRenderDataCallback();
        // The class is over: so is its renderer.
        CoursewareRenderer::Instance().End(engine);
    }
    // A switch to window mode under way may have started one again.
    stopCaptureThread();
}

bool CourseWareRecording::Deliver(IRoomMediaManager* media, const quint8* data, int size, int width,
                                  int height)
{
    if (screenSharingActive.load() || data == nullptr || size <= 0) {
        return false;
    }
    if (media != nullptr) {
        media->Capture().DeliverCaptureFrame(5, data, size, width, height);
        return true;
    }
    return false;
}

IIPCMessageEngine::RenderCallback CourseWareRecording::renderFrameCallback()
{
    std::shared_ptr<Guard> guard = m_guard;
    return [guard](std::shared_ptr<SIPCRenderFrame> frame) {
        if (!frame) {
            return;
        }
        std::lock_guard<std::mutex> g(guard->lock);
        if (guard->self == nullptr || guard->lastRenderFrame.lock() == frame) {
            return;
        }
        guard->lastRenderFrame = frame;
        ++g_renderFrames;
        if (Deliver(guard->self->mediaManager(), frame->data, frame->data_len, frame->width, frame->height)) {
            ++g_renderFramesDelivered;
        }
    };
}

CaptureBase::FrameCallback CourseWareRecording::captureFrameCallback()
{
    std::shared_ptr<Guard> guard = m_guard;
    return [guard](SCaptureFrame* frame, bool sharing, IRoomMediaManager* media) {
        if (sharing || frame == nullptr) {
            return;
        }
        {
            std::lock_guard<std::mutex> g(guard->lock);
            if (guard->self == nullptr) {
                return;
            }
        }
        // Delivered outside the lock, to the media manager the capture core
        // holds: it outlives the capture loops, the source not.
        Deliver(media, frame->data, frame->size, frame->width, frame->height);
    };
}

void CourseWareRecording::RunSwitch(const std::shared_ptr<Guard>& guard, bool enable)
{
    // Not under the guard's lock: the switch may stop a render delivery
    // that holds it. Counted instead, for a destructor on another thread.
    CourseWareRecording* self = nullptr;
    {
        std::lock_guard<std::mutex> g(guard->lock);
        self = guard->self;
        if (self == nullptr) {
            return;
        }
        ++guard->switching;
        guard->switchThread = std::this_thread::get_id();
    }
    self->changeRecordMode(enable, self->renderFrameCallback(), self->captureFrameCallback());
    std::lock_guard<std::mutex> g(guard->lock);
    if (--guard->switching == 0) {
        guard->idle.notify_all();
    }
}

std::function<void(bool)> CourseWareRecording::osrSwitch()
{
    std::shared_ptr<Guard> guard = m_guard;
    return [guard](bool enable) {
        {
            std::lock_guard<std::mutex> g(guard->lock);
            if (guard->self == nullptr) {
                return;
            }
            // The page's channel reports from its own thread: the switch
            // runs on the recording's, where the recording ends, so that
            // end never waits for one. One on its own thread runs at once,
            // unless some asked before are still on their way.
            if (guard->context != nullptr &&
                (guard->context->thread() != QThread::currentThread() || guard->posted > 0)) {
                ++guard->posted;
                QMetaObject::invokeMethod(
                    guard->context,
                    [guard, enable] {
                        {
                            std::lock_guard<std::mutex> g(guard->lock);
                            --guard->posted;
                        }
                        RunSwitch(guard, enable);
                    },
                    Qt::QueuedConnection);
                return;
            }
        }
        RunSwitch(guard, enable);
    };
}

void CourseWareRecording::Start()
{
    QZ_LOG(LogLevel::Info, "CourseWareRecording::Start");
    std::lock_guard<std::recursive_mutex> g(m_modeLock);
    m_started.store(true);
    std::shared_ptr<IIPCMessageEngine> engine = Engine();
    setOsrCallbackOpen(engine && !EngineReleased() && engine->isOsrEnable());
    if (IRoomMediaManager* media = mediaManager()) {
        media->Capture().OpenScreenCapture();
    }
}

void CourseWareRecording::Stop()
{
    QZ_LOG(LogLevel::Info, "CourseWareRecording::Stop");
    std::lock_guard<std::recursive_mutex> g(m_modeLock);
    m_started.store(false);
    CaptureBase::Stop();
    std::shared_ptr<IIPCMessageEngine> engine = Engine();
    if (m_use_osr.load() && engine && !EngineReleased()) {
        engine->setOsrEnableChangedCallback(nullptr);
        engine->stopRenderDataCallback();
    }
    setCaptureFrameCallback(nullptr);
}

void CourseWareRecording::onRecordMode(bool mode)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("course ware recording mode : %1").arg(mode ? 1 : 0));
    m_use_osr.store(mode);
    std::shared_ptr<IIPCMessageEngine> engine = Engine();
    if (engine && !EngineReleased()) {
        // The renderer runs while the record mode asks for it; its first
        // frame reports the courseware loaded.
        if (mode) {
            CoursewareRenderer::Instance().Begin(engine, CoursewareAddress());
        }
        engine->setOsrEnable(mode);
        if (!mode) {
            CoursewareRenderer::Instance().End(engine);
        }
    }
}

void CourseWareRecording::setOsrCallbackOpen(bool useOsr)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("CourseWareRecording::Start:,m_use_osr:%1").arg(m_use_osr.load() ? 1 : 0));
    std::shared_ptr<IIPCMessageEngine> engine = Engine();
    if (engine && !EngineReleased()) {
        engine->setOsrEnableChangedCallback(osrSwitch());
    }
    if (useOsr && engine) {
        engine->startRenderDataCallback(kRenderRate, renderFrameCallback());
        insertOsrLog();
        return;
    }
    setCaptureFrameCallback(captureFrameCallback());
    CaptureBase::Start();
}

void CourseWareRecording::changeRecordMode(bool enable, IIPCMessageEngine::RenderCallback render,
                                           FrameCallback capture)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("use osr : %1 ,enable: %2").arg(m_use_osr.load() ? 1 : 0).arg(enable ? 1 : 0));
    std::lock_guard<std::recursive_mutex> g(m_modeLock);
    std::shared_ptr<IIPCMessageEngine> engine = Engine();
    if (enable) {
        setCaptureFrameCallback(nullptr);
        if (engine) {
            engine->startRenderDataCallback(kRenderRate, std::move(render));
        }
        insertOsrLog();
        return;
    }
    if (engine) {
        engine->stopRenderDataCallback();
        // While the record mode still asks for it, the renderer is what
        // will load the courseware (the engine reports every change of its
        // state, the record mode's own too): it stays.
        if (!m_use_osr.load()) {
            CoursewareRenderer::Instance().Stop(engine);
        }
    }
    setCaptureFrameCallback(std::move(capture));
    // A recording that runs in window mode needs its capture thread.
    if (m_started.load() && !captureThreadRunning()) {
        CaptureBase::Start();
    }
}

void CourseWareRecording::insertOsrLog()
{
    DataProvider* provider = DataProvider::GetInstance();
    const IQZUser* user = provider->GetQZUser();
    QSharedPointer<IQZCourse> course = provider->getCurrentCourse();
    std::shared_ptr<IClassEventLog> log = ClassEventLog::Current();
    if (user == nullptr || !course || !log) {
        return;
    }
    log->InsertLog(kOsrEvent, 1, user->GetUID(), 0, course->GetId(), int(course->GetCourseStyle()), 2, 0,
                   QString(), nullptr);
}
