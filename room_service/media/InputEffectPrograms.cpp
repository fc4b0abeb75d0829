
#include "InputEffectPrograms.h"

#include "ChildPidFile.h"
#include "ClientCommunicator.h"
#include "beauty/BeautyShm.h"
#include "capture/CaptureBase.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "effect_block/EffectShm.h"
#include "frame_copy/FrameCopy.h"
#include "log/LogManager.h"
#include "ping/ClassEventLog.h"
#include "thread/ThreadTask.h"
#include "utils/ProgramRun.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace {

constexpr int kChannelOpenDelayMs = 1000;
constexpr int kKillWaitMs = 3000;
// A start on the programs' thread awaits the earlier program's end (as
// above); the rest is margin.
constexpr int kProcessTaskWaitMs = 8000;
constexpr int kBlockLockTries = 10;
constexpr int kBlockLockPauseMs = 10;
constexpr int kServerBlockWaitMs = 10;
constexpr std::size_t kMaxQueuedProcessedFrames = 8;
const char kEffectServerName[] = "QZVideoEffectApp";
const char kBeautyProcessorName[] = "QZBeautyProcessor";

bool TakeBlockLock(std::uint8_t* block, const std::function<bool()>& stillWanted)
{
    for (int i = 0; i < kBlockLockTries; ++i) {
        if (!stillWanted()) {
            return false;
        }
        if (EffectShm::Lock(block)->try_lock()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kBlockLockPauseMs));
    }
    return false;
}

// A picture of a frame's own size and packing.
bool FitsFrame(const InputFrameDesc& desc, int width, int height, std::size_t bytes)
{
    const std::size_t size = std::size_t(desc.width) * std::size_t(desc.height) * 3 / 2;
    return desc.stride == desc.width && width == desc.width && height == desc.height && bytes == size;
}

} // namespace

// A program's end as the launcher thread sees it (ProgramRun's afterEnd,
// heard even by a run nobody listens to any more).
struct EffectProgramEnd
{
    std::mutex lock;
    std::condition_variable ended;
    bool over = false;

    static std::function<void(const ProgramRun::Result&)> Tell(const std::shared_ptr<EffectProgramEnd>& end)
    {
        return [end](const ProgramRun::Result&) {
            std::lock_guard<std::mutex> hold(end->lock);
            end->over = true;
            end->ended.notify_all();
        };
    }
};

namespace {

// Ends a program of the process thread: no more signals, killed, and its
// end awaited (on the process thread, never the caller's), so that the
// next start of that program follows it.
void EndProcess(ProgramRun*& run, std::shared_ptr<EffectProgramEnd>& end)
{
    if (run == nullptr) {
        return;
    }
    QObject::disconnect(run, nullptr, nullptr, nullptr);
    run->Kill();
    if (end) {
        std::unique_lock<std::mutex> hold(end->lock);
        end->ended.wait_for(hold, std::chrono::milliseconds(kKillWaitMs), [&end] { return end->over; });
    }
    delete run;
    run = nullptr;
    end.reset();
}

} // namespace

bool InputEffectPrograms::RunOnProcessThread(const QString& name, std::function<void()> fn, int timeoutMs)
{
    ThreadTask* thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_processThreadLock);
        if (m_retired) {
            // Only the retiring thread's own tasks still run, inline.
            if (m_retiredThread == nullptr || !m_retiredThread->IsCurrentThread()) {
                QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::RunOnProcessThread"), LogLevel::Info,
                          QStringLiteral("%1 after the programs' end: dropped").arg(name));
                return false;
            }
            thread = m_retiredThread;
        } else {
            if (!m_processThread) {
                m_processThread = std::make_unique<ThreadTask>(QStringLiteral("QZRoomEffectProcessThread"));
            }
            thread = m_processThread.get();
        }
    }
    if (!thread->AddTaskAndWait(name, std::move(fn), timeoutMs)) {
        QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::RunOnProcessThread"), LogLevel::Warning,
                  QStringLiteral("%1 did not finish within %2 ms").arg(name).arg(timeoutMs));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- effect server

void InputEffectPrograms::QueueVideoEffect(const QString& backgroundPath, bool on)
{
    // Ending a server and starting one wait on the programs for seconds;
    // the caller (the room's GUI thread, at entry and at each change) only
    // queues the change, and the process thread makes the changes in the
    // order they were asked for.
    RunOnProcessThread(
        QStringLiteral("UpdateVirtualBackground"),
        [this, backgroundPath, on] {
            if (on) {
                startVideoEffectProcess(backgroundPath);
            } else {
                freeVideoEffectProcess();
            }
        },
        0);
}

void InputEffectPrograms::QueueEndLeftover(const QString& name)
{
    RunOnProcessThread(
        QStringLiteral("EndLeftover"), [name] { ChildPidFile::EndLeftover(name); }, 0);
}

void InputEffectPrograms::startVideoEffectProcess(const QString& backgroundPath)
{
    const char* fn = "CQZRoomInputAVData::startVideoEffectProcess";
    freeVideoEffectProcess();
    QString path = backgroundPath;
    if (path.isEmpty()) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("file path is empty."));
        path = AppPaths::ProgramDir() + QStringLiteral("/BKImg/1_1.jpg");
    }
    if (!QFileInfo(path).isFile()) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Error, QStringLiteral("back file path not exit."));
        return;
    }
    std::shared_ptr<ClientCommunicator> communicator;
    {
        std::lock_guard<std::mutex> guard(m_communicatorMutex);
        if (!m_clientCommunicator) {
            m_clientCommunicator = std::make_shared<ClientCommunicator>(
                [this](std::uint8_t* serverToClient) { return ReceiveProcessedFrame(serverToClient); });
        }
        communicator = m_clientCommunicator;
    }
    const std::weak_ptr<ClientCommunicator> bound = communicator;
    RunOnProcessThread(
        QStringLiteral("startVideoEffectProcess"),
        [this, fn, path, bound] {
            const QString folder = EffectShm::ProgramFolder();
            const QString program = folder + QLatin1Char('/') + QLatin1String(kEffectServerName);
            const QString logPath =
                AppPaths::LogsDir() + QStringLiteral("/save_course_image/QZVideoEffectApp.log");
            AppPaths::EnsureDir(QFileInfo(logPath).absolutePath());
            EndProcess(m_videoEffectProcess, m_videoEffectEnd);
            auto* run = new ProgramRun();
            m_videoEffectProcess = run;
            m_videoEffectEnd = std::make_shared<EffectProgramEnd>();
            ProgramRun::Options options;
            options.workingDirectory = folder + QLatin1Char('/');
            options.stopGraceMs = 0;
            options.afterEnd = EffectProgramEnd::Tell(m_videoEffectEnd);
            QObject::connect(
                run, &ProgramRun::Started, run,
                [this, run, fn, program, bound](qint64 pid) {
                    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                              QStringLiteral("Process started, pid %1").arg(pid));
                    OnEffectServerUp(run, pid, program, bound);
                },
                Qt::DirectConnection);
            QObject::connect(
                run, &ProgramRun::Finished, run,
                [this, fn, program](const ProgramRun::Result& result) {
                    if (result.started) {
                        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                                  QStringLiteral("Process start with exit code: %1").arg(result.exitCode));
                        QZ_LOG_FN(
                            QLatin1String(fn), LogLevel::Info,
                            QStringLiteral("Standard Output: %1").arg(QString::fromLocal8Bit(result.output)));
                        QZ_LOG_FN(
                            QLatin1String(fn), LogLevel::Info,
                            QStringLiteral("Standard Error: %1").arg(QString::fromLocal8Bit(result.errors)));
                    } else {
                        QZ_LOG_FN(
                            QLatin1String(fn), LogLevel::Error,
                            QStringLiteral("Process failed to start: %1 (%2)").arg(program, result.error));
                    }
                    OnEffectServerDown();
                },
                Qt::DirectConnection);
            QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("Process path: %1").arg(program));
            QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("Process arg path: %1").arg(path));
            run->Start(program, {logPath, path}, options);
        },
        kProcessTaskWaitMs);
}

void InputEffectPrograms::OnEffectServerDown()
{
    // Logged before the state changes: whoever sees the channel go has the
    // reason in the log.
    QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::startVideoEffectProcess"), LogLevel::Info,
              QStringLiteral("Process failed to start or crashed."));
    m_videoEffectRunning.store(false);
    m_videoEffectChannelReady.store(false);
    ChildPidFile::Remove(QLatin1String(kEffectServerName), m_effectPid.exchange(0));
}

void InputEffectPrograms::OnEffectServerUp(ProgramRun* run, qint64 pid, const QString& program,
                                           const std::weak_ptr<ClientCommunicator>& bound)
{
    m_videoEffectRunning.store(true);
    m_effectPid.store(pid);
    ChildPidFile::Write(QLatin1String(kEffectServerName), pid, program);
    // Bound to the run: a server freed meanwhile takes the timer with it.
    QTimer::singleShot(kChannelOpenDelayMs, run, [this, bound] {
        std::lock_guard<std::mutex> guard(m_communicatorMutex);
        const std::shared_ptr<ClientCommunicator> communicator = bound.lock();
        if (!communicator || communicator != m_clientCommunicator) {
            return;
        }
        // The channel counts as ready only once both blocks are open.
        if (!communicator->openSharedMemory()) {
            QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::startVideoEffectProcess"), LogLevel::Error,
                      QStringLiteral("openSharedMemory failed."));
            return;
        }
        m_open_video_effect.store(true);
        m_videoEffectChannelReady.store(true);
    });
}

void InputEffectPrograms::freeVideoEffectProcess()
{
    const char* fn = "CQZRoomInputAVData::freeVideoEffectProcess";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("will free video effect process."));
    m_videoEffectChannelReady.store(false);
    m_open_video_effect.store(false);
    std::shared_ptr<ClientCommunicator> communicator;
    {
        std::lock_guard<std::mutex> guard(m_communicatorMutex);
        communicator = std::move(m_clientCommunicator);
    }
    if (communicator) {
        {
            std::lock_guard<std::mutex> guard(m_processedFramesMutex);
            m_processedFrames.clear();
            m_currentProcessedFrame.reset();
            m_currentSpent = false;
            m_spareFrames.clear();
        }
        communicator->sendQuitCommand();
    }
    bool hasThread = false;
    {
        std::lock_guard<std::mutex> guard(m_processThreadLock);
        hasThread = m_processThread != nullptr || m_retired;
    }
    if (!hasThread) {
        if (communicator) {
            communicator->closeSharedMemory();
        }
    } else {
        // Queued, not awaited: the channel's listener and the server end on
        // the process thread (each may take seconds on a busy machine), in
        // order with the starts queued there.
        RunOnProcessThread(
            QStringLiteral("freeVideoEffectProcess"),
            [this, communicator]() mutable {
                if (communicator) {
                    communicator->closeSharedMemory();
                    communicator.reset();
                }
                EndProcess(m_videoEffectProcess, m_videoEffectEnd);
                m_videoEffectRunning.store(false);
                ChildPidFile::Remove(QLatin1String(kEffectServerName), m_effectPid.exchange(0));
            },
            0);
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("already free video effect process."));
}

bool InputEffectPrograms::ReceiveProcessedFrame(std::uint8_t* block)
{
    const auto wanted = [this] { return m_videoEffectChannelReady.load() && m_videoEffectRunning.load(); };
    if (block == nullptr || !TakeBlockLock(block, wanted)) {
        return false;
    }
    return TakeLockedPicture(block);
}

bool InputEffectPrograms::TakeLockedPicture(std::uint8_t* block)
{
    bool taken = false;
    std::shared_ptr<ProcessedFrame> frame;
    if (block[EffectShm::kReadyAt] == 1) {
        const int width = EffectShm::Get32(block, EffectShm::kWidthAt);
        const int height = EffectShm::Get32(block, EffectShm::kHeightAt);
        const std::size_t size = EffectShm::AcceptedFrameBytes(width, height);
        if (size > 0) {
            frame = SpareFrame();
            frame->width = width;
            frame->height = height;
            // The buffer was read on the camera's worker: see FrameCopy.h.
            frame->data.resize(size);
            framecopy::Copy(frame->data.data(), block + EffectShm::kDataAt, size);
        } else {
            QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::ReceiveProcessedFrame"), LogLevel::Warning,
                      QStringLiteral("processed frame of %1 x %2 dropped").arg(width).arg(height));
        }
        block[EffectShm::kReadyAt] = 0;
        taken = true;
    }
    // The server waits for its block: the queue is filled after it is free.
    EffectShm::Lock(block)->unlock();
    if (frame) {
        std::lock_guard<std::mutex> guard(m_processedFramesMutex);
        if (m_processedFrames.size() >= kMaxQueuedProcessedFrames) {
            m_processedFrames.pop_front();
        }
        m_processedFrames.push_back(frame);
        m_currentProcessedFrame = frame;
        m_currentSpent = false;
    }
    return taken;
}

std::shared_ptr<InputEffectPrograms::ProcessedFrame> InputEffectPrograms::SpareFrame()
{
    std::lock_guard<std::mutex> guard(m_processedFramesMutex);
#if !defined(__SANITIZE_THREAD__)
    // The thread checker does not see the fence, so under it no frame is
    // reused.
    for (const std::shared_ptr<ProcessedFrame>& spare : m_spareFrames) {
        // Held here only: out of the queue and no frame copies from it.
        if (spare.use_count() == 1) {
            // After the last holder's release of it.
            std::atomic_thread_fence(std::memory_order_acquire);
            return spare;
        }
    }
#endif
    auto frame = std::make_shared<ProcessedFrame>();
    if (m_spareFrames.size() < kMaxQueuedProcessedFrames + 2) {
        m_spareFrames.push_back(frame);
    }
    return frame;
}

InputEffectPrograms::ServerPicture InputEffectPrograms::TakeServerPicture(const InputFrameDesc& desc)
{
    ServerPicture picture;
    {
        std::lock_guard<std::mutex> frames(m_processedFramesMutex);
        if (!m_processedFrames.empty()) {
            m_currentProcessedFrame = m_processedFrames.front();
            m_processedFrames.pop_front();
            m_currentSpent = false;
            picture.fresh = true;
        }
        picture.taken = m_currentProcessedFrame;
        picture.inBlock = !picture.taken && m_currentSpent;
    }
    // Only a picture of this frame's own size replaces it: another size
    // would put the server's picture out of shape.
    if (screenSharingActive.load() ||
        (picture.taken &&
         !FitsFrame(desc, picture.taken->width, picture.taken->height, picture.taken->data.size()))) {
        return {};
    }
    return picture;
}

bool InputEffectPrograms::SpendPicture(const ServerPicture& picture, std::uint8_t* data,
                                       const InputFrameDesc& desc)
{
    if (!picture.fresh || !picture.taken) {
        return false;
    }
    std::shared_ptr<ProcessedFrame> own;
    {
        std::lock_guard<std::mutex> frames(m_processedFramesMutex);
        // Out of the queue; as the current one it would be shown again.
        if (m_currentProcessedFrame == picture.taken) {
            own = m_currentProcessedFrame;
            m_currentProcessedFrame.reset();
            m_currentSpent = true;
        }
    }
    if (!own) {
        return false;
    }
    framecopy::Swap(data, own->data.data(), std::size_t(desc.width) * std::size_t(desc.height) * 3 / 2);
    return true;
}

bool InputEffectPrograms::ReplaceFromServerBlock(std::uint8_t* data, const InputFrameDesc& desc,
                                                 BeautyShmChannel* beauty, std::uint64_t id)
{
    std::lock_guard<std::mutex> guard(m_communicatorMutex);
    std::uint8_t* block = m_clientCommunicator ? m_clientCommunicator->serverToClient() : nullptr;
    if (block == nullptr) {
        return false;
    }
    // The listener and the server hold it for a copy at most; the camera
    // waits meanwhile, but not on a peer that died inside.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerBlockWaitMs);
    while (!EffectShm::Lock(block)->try_lock()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::yield();
    }
    const int width = EffectShm::Get32(block, EffectShm::kWidthAt);
    const int height = EffectShm::Get32(block, EffectShm::kHeightAt);
    const std::size_t size = EffectShm::AcceptedFrameBytes(width, height);
    bool replaced = false;
    if (size > 0 && FitsFrame(desc, width, height, size)) {
        const std::uint8_t* picture = block + EffectShm::kDataAt;
        if (beauty != nullptr) {
            replaced = beauty->WriteFrameReplacing(data, size, id, picture);
        } else {
            framecopy::Copy(data, picture, size);
            replaced = true;
        }
    }
    EffectShm::Lock(block)->unlock();
    return replaced;
}

void InputEffectPrograms::ReplaceFrame(std::uint8_t* data, const InputFrameDesc& desc,
                                       const ServerPicture& picture,
                                       const std::shared_ptr<BeautyShmChannel>& pending)
{
    const std::size_t size = std::size_t(desc.width) * std::size_t(desc.height) * 3 / 2;
    if (picture.taken) {
        framecopy::Copy(data, picture.taken->data.data(), size);
        return;
    }
    if (picture.inBlock && ReplaceFromServerBlock(data, desc, nullptr, 0)) {
        return;
    }
    if (pending) {
        std::uint64_t pendingId = 0;
        pending->ReadFrame(data, size, &pendingId);
    }
}

void InputEffectPrograms::TakeMadePicture()
{
    std::lock_guard<std::mutex> guard(m_communicatorMutex);
    std::uint8_t* block = m_clientCommunicator ? m_clientCommunicator->serverToClient() : nullptr;
    if (block != nullptr && m_videoEffectChannelReady.load() && EffectShm::Lock(block)->try_lock()) {
        TakeLockedPicture(block);
    }
}

void InputEffectPrograms::SendToEffectServer(const std::uint8_t* data, const InputFrameDesc& desc,
                                             const std::shared_ptr<BeautyShmChannel>& pending)
{
    std::lock_guard<std::mutex> guard(m_communicatorMutex);
    const std::size_t size = std::size_t(desc.width) * std::size_t(desc.height) * 3 / 2;
    if (!m_clientCommunicator || desc.width != EffectShm::kMaxWidth || desc.height != EffectShm::kMaxHeight ||
        desc.stride != desc.width) {
        return;
    }
    std::uint8_t* block = m_clientCommunicator->clientToServer();
    if (block == nullptr || !TakeBlockLock(block, [] { return true; })) {
        return;
    }
    // The server has not taken the previous frame: this one is skipped.
    bool sent = false;
    if (block[EffectShm::kReadyAt] == 0) {
        // The processor's picture, or the frame itself before it has one.
        std::uint64_t pendingId = 0;
        sent = pending && pending->ReadFrame(block + EffectShm::kDataAt, size, &pendingId);
        if (!sent && data != nullptr) {
            framecopy::Copy(block + EffectShm::kDataAt, data, size);
            sent = true;
        }
        if (sent) {
            EffectShm::Put32(block, EffectShm::kWidthAt, desc.width);
            EffectShm::Put32(block, EffectShm::kHeightAt, desc.height);
            EffectShm::Put32(block, EffectShm::kFrameNumberAt, std::int32_t(std::uint32_t(m_sentFrameId)));
            block[EffectShm::kReadyAt] = 1;
            ++m_sentFrameId;
        }
    }
    EffectShm::Lock(block)->unlock();
    if (sent) {
        m_clientCommunicator->notifyServer(QStringLiteral("CLIENT_DATA_READY"));
    }
}

// ---------------------------------------------------------------- beauty processor

std::shared_ptr<BeautyShmChannel> InputEffectPrograms::BeautyChannel()
{
    if (!m_beautyProcessRunning.load()) {
        return {};
    }
    std::lock_guard<std::mutex> guard(m_beautyLock);
    return m_beautySharedMemory;
}

void InputEffectPrograms::SetCourse(quint64 courseId, int subCourseType)
{
    m_courseId.store(courseId);
    m_subCourseType.store(subCourseType);
}

void InputEffectPrograms::InsertBeautyEvent(int event, int action)
{
    const std::shared_ptr<IClassEventLog> log = ClassEventLog::Current();
    if (log) {
        log->InsertLog(event, action, log->GetCurrentUserUID(), 0, m_courseId.load(), m_subCourseType.load(),
                       2, 0, QString(), nullptr);
    }
}

void InputEffectPrograms::initBeautyProcess()
{
    const char* fn = "CQZRoomInputAVData::initBeautyProcess";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("begin"));
    QString type;
    IniManager::GetSubConfigIniValue(QStringLiteral("/BeautyConfig/%1").arg(QStringLiteral("type")),
                                     QStringLiteral("0"), type);
    if (type.toInt() != 0) {
        // Recorded as started only when the program runs (on the process
        // thread, once it does).
        startBeautyProcess([this] { InsertBeautyEvent(72, 3); });
    } else {
        stopBeautyProcess();
        InsertBeautyEvent(72, 2);
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("end"));
}

void InputEffectPrograms::startBeautyProcess(std::function<void()> onStarted)
{
    const char* fn = "CQZRoomInputAVData::startBeautyProcess";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("begin"));
    stopBeautyProcess();
    m_beautyFrameId.store(0);
    // Queued behind what the process thread has to do (a server's restart
    // waits a second for its early exit, the last processor's end); the
    // caller, the room's entry on the interface thread, waits for none of
    // it, the channel's opening included (it waits for a peer still setting
    // up its lock). Until the processor runs BeautyChannel() is null and
    // frames pass as the camera made them.
    RunOnProcessThread(
        QStringLiteral("startBeautyProcess"),
        [this, fn, onStarted = std::move(onStarted)] {
            // Blocks an earlier run left behind are dropped first, once its
            // processor ended: a processed frame of another class would show
            // as this camera's, and a lock held by a processor killed inside
            // it would stop every exchange for good. (The sticky
            // shared-memory folder keeps another user's blocks; opening them
            // is refused below.)
            BeautyShmChannel::Remove(EffectShm::NameSuffix());
            auto channel =
                std::make_shared<BeautyShmChannel>(BeautyShmChannel::Side::Capture, EffectShm::NameSuffix());
            QString error;
            if (!channel->Open(&error)) {
                QZ_LOG_FN(QLatin1String(fn), LogLevel::Error,
                          QStringLiteral("open beauty shared memory failed: %1").arg(error));
                return;
            }
            {
                std::lock_guard<std::mutex> guard(m_beautyLock);
                m_beautySharedMemory = channel;
            }
            QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("Beauty shared memory opened."));
            EndProcess(m_beautyProcess, m_beautyEnd);
            auto* run = new ProgramRun();
            m_beautyProcess = run;
            m_beautyEnd = std::make_shared<EffectProgramEnd>();
            const QString folder = EffectShm::ProgramFolder();
            const QString program = folder + QLatin1Char('/') + QLatin1String(kBeautyProcessorName);
            ProgramRun::Options options;
            options.workingDirectory = folder + QLatin1Char('/');
            options.stream = true;
            options.stopGraceMs = 0;
            options.afterEnd = EffectProgramEnd::Tell(m_beautyEnd);
            QObject::connect(
                run, &ProgramRun::Output, run,
                [](const QByteArray& bytes) {
                    const QString text = QString::fromLocal8Bit(bytes).trimmed();
                    if (!text.isEmpty()) {
                        QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::startBeautyProcess"), LogLevel::Info,
                                  QStringLiteral("Beauty processor: %1").arg(text));
                    }
                },
                Qt::DirectConnection);
            QObject::connect(
                run, &ProgramRun::Started, run,
                [this, fn, program, onStarted](qint64 pid) {
                    m_beautyProcessRunning.store(true);
                    m_beautyPid.store(pid);
                    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                              QStringLiteral("Beauty processor started: process id: %1, program: %2")
                                  .arg(pid)
                                  .arg(program));
                    if (onStarted) {
                        onStarted();
                    }
                },
                Qt::DirectConnection);
            QObject::connect(
                run, &ProgramRun::Finished, run,
                [this, fn, program, folder](const ProgramRun::Result& result) {
                    if (!result.started) {
                        m_beautyProcessRunning.store(false);
                        QZ_LOG_FN(QLatin1String(fn), LogLevel::Error,
                                  QStringLiteral(
                                      "Beauty processor start timed out or failed: message: %1, program: %2, "
                                      "working directory: %3")
                                      .arg(result.error, program, folder));
                        return;
                    }
                    OnBeautyProcessFinished(result);
                },
                Qt::DirectConnection);
            QZ_LOG_FN(
                QLatin1String(fn), LogLevel::Info,
                QStringLiteral("Starting beauty processor: program: %1, working directory: %2, exists: %3")
                    .arg(program, folder)
                    .arg(QFileInfo(program).isFile() ? 1 : 0));
            run->Start(program, {}, options);
        },
        0);
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("end"));
}

void InputEffectPrograms::OnBeautyProcessFinished(const ProgramRun::Result& result)
{
    m_beautyProcessRunning.store(false);
    m_beautyPid.store(0);
    QZ_LOG_FN(
        QStringLiteral("CQZRoomInputAVData::startBeautyProcess"), LogLevel::Info,
        QStringLiteral("Beauty processor exited: code: %1, crashed: %2, message: %3, standard error: %4")
            .arg(result.exitCode)
            .arg(result.crashed ? 1 : 0)
            .arg(result.error, QString::fromLocal8Bit(result.errors).trimmed()));
    if (result.crashed) {
        InsertBeautyEvent(80, 1);
    }
}

void InputEffectPrograms::stopBeautyProcess()
{
    const char* fn = "CQZRoomInputAVData::stopBeautyProcess";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("begin"));
    m_beautyProcessRunning.store(false);
    bool hasThread = false;
    {
        std::lock_guard<std::mutex> guard(m_processThreadLock);
        hasThread = m_processThread != nullptr || m_retired;
    }
    if (hasThread) {
        // Queued, not awaited; a start queued after it runs after it.
        RunOnProcessThread(
            QStringLiteral("stopBeautyProcess"),
            [this, fn] {
                if (m_beautyProcess) {
                    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                              QStringLiteral("Stopping beauty processor: running: %1, process id: %2")
                                  .arg(m_beautyProcess->Running() ? 1 : 0)
                                  .arg(m_beautyProcess->Pid()));
                    EndProcess(m_beautyProcess, m_beautyEnd);
                }
                m_beautyPid.store(0);
                // A start queued before this stop made its channel meanwhile.
                std::lock_guard<std::mutex> guard(m_beautyLock);
                m_beautySharedMemory.reset();
            },
            0);
    }
    {
        // The worker may still hold the channel for the frame in hand; it
        // is closed when that frame is done.
        std::lock_guard<std::mutex> guard(m_beautyLock);
        m_beautySharedMemory.reset();
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("end"));
}

void InputEffectPrograms::Retire(std::shared_ptr<InputEffectPrograms> self)
{
    if (!self) {
        return;
    }
    self->freeVideoEffectProcess();
    self->stopBeautyProcess();
    std::unique_ptr<ThreadTask> processThread;
    {
        std::lock_guard<std::mutex> guard(self->m_processThreadLock);
        processThread = std::move(self->m_processThread);
        self->m_retired = true;
        self->m_retiredThread = processThread.get();
    }
    if (!processThread) {
        return;
    }
    // The programs' ends queued above run before the thread stops (a stop
    // drops what is queued); this object lives until then.
    std::thread([self = std::move(self), processThread = std::move(processThread)]() mutable {
        processThread->AddTaskAndWait(
            QStringLiteral("Retire"), [] {}, 2 * kProcessTaskWaitMs);
        processThread->StopAndJoin();
        {
            std::lock_guard<std::mutex> guard(self->m_processThreadLock);
            self->m_retiredThread = nullptr;
        }
        processThread.reset();
        self.reset();
    }).detach();
}
