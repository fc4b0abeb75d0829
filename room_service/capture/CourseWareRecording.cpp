#include "CourseWareRecording.h"

#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "ping/ClassEventLog.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"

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

} // namespace

void SetIPCMessageEngine(std::shared_ptr<IIPCMessageEngine> engine)
{
    std::lock_guard<std::mutex> g(g_engineLock);
    g_engine = std::move(engine);
}

CourseWareRecording::CourseWareRecording() : m_guard(std::make_shared<Guard>())
{
    m_guard->self = this;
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
        if (m_guard->switching > 0 && m_guard->switchThread == std::this_thread::get_id()) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("courseware recording destroyed inside its mode switch"));
        } else {
            m_guard->idle.wait(g, [this] { return m_guard->switching == 0; });
        }
    }
    if (engine && !EngineReleased() && m_use_osr.load()) {
        engine->stopRenderDataCallback();
    }
    // A switch to window mode under way may have started one again.
    stopCaptureThread();
}

void CourseWareRecording::deliver(const quint8* data, int size, int width, int height)
{
    if (screenSharingActive.load() || data == nullptr || size <= 0) {
        return;
    }
    if (IRoomMediaManager* media = mediaManager()) {
        media->DeliverCaptureFrame(5, data, size, width, height);
    }
}

IIPCMessageEngine::RenderCallback CourseWareRecording::renderFrameCallback()
{
    std::shared_ptr<Guard> guard = m_guard;
    return [guard](std::shared_ptr<SIPCRenderFrame> frame) {
        if (!frame) {
            return;
        }
        std::lock_guard<std::mutex> g(guard->lock);
        if (guard->self != nullptr) {
            guard->self->deliver(frame->data, frame->data_len, frame->width, frame->height);
        }
    };
}

CaptureBase::FrameCallback CourseWareRecording::captureFrameCallback()
{
    std::shared_ptr<Guard> guard = m_guard;
    return [guard](SCaptureFrame* frame, bool sharing) {
        if (sharing || frame == nullptr) {
            return;
        }
        // Read under the lock, delivered outside it: the destructor joins
        // the capture thread before the source goes.
        CourseWareRecording* self = nullptr;
        {
            std::lock_guard<std::mutex> g(guard->lock);
            self = guard->self;
        }
        if (self != nullptr) {
            self->deliver(frame->data, frame->size, frame->width, frame->height);
        }
    };
}

std::function<void(bool)> CourseWareRecording::osrSwitch()
{
    std::shared_ptr<Guard> guard = m_guard;
    return [guard](bool enable) {
        // Not under the guard's lock: the switch may stop a render delivery
        // that holds it. Counted instead, so the destructor waits for it.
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
        media->OpenScreenCapture();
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
        engine->setOsrEnable(mode);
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
        engine->stopWorkProc();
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
