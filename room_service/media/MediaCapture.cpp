/*
 * Carries picture data from the classroom to the runtime's room along separate paths: whiteboard
 * frames, shared-screen frames, played-back recording frames and screen shots. Each path checks
 * the current engine or asks the room for the matching interface first, and does nothing if it is
 * not there. Whiteboard frames also depend on an atomic sender state, which opening, closing and
 * the room's stage reports change. Work for the media thread is posted again from other threads;
 * reference-counted whiteboard frames can simply be queued, while a raw shared-screen frame makes
 * its caller wait.
 */
#include "MediaCapture.h"

#include "MediaJobParts.h"
#include "MediaRoomFaces.h"
#include "com/Object.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"

#include <QImage>
#include <chrono>
#include <cstring>

namespace {

// How long a frame handed over off the media thread waits for it.
constexpr int kFrameWaitMs = 10000;

// Keeps the low 32 bits of a steady millisecond clock, which wrap after about 49.7 days. Compare
// two ticks only by unsigned subtraction: from 4294967290 to 10 the difference is still 16.
quint32 TickMs()
{
    return quint32(std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
}

// One status line of the whiteboard frame path per 20 s, for the process.
std::atomic<quint32> g_lastWBCaptureLogTick{0};

// The engines that accept whiteboard frames. Opening the sender and delivering a frame both ask
// here, so a new engine has to be added in this one place.
bool IsSenderEngine(EAVSDKType engine)
{
    return engine == SDK_STRELL8 || engine == SDK_AGORA;
}

// The room's whiteboard frame as the runtime reads it. It holds one
// reference to the frame for as long as the runtime holds it.
class RingFrame : public com::ObjectRoot, public AVRT::IRingBuffer
{
public:
    using Interfaces = com::InterfaceMap<AVRT::IRingBuffer>;

    // Shares the frame instead of copying its pixels. Call it once per object with a non-null
    // frame: a second call would overwrite the pointer without giving back the first reference.
    void Hold(::IRingBuffer* frame, int sizeBytes)
    {
        frame->AddRef();
        m_frame = frame;
        m_sizeBytes = sizeBytes;
    }
    // Gives back the reference taken by Hold. An object that never got a frame has nothing to
    // release, and clearing the pointer keeps a repeated call from releasing twice.
    void FinalRelease()
    {
        if (m_frame != nullptr) {
            m_frame->Release();
            m_frame = nullptr;
        }
    }
    // Copies from the start of the frame, or refuses without copying anything; a request is never
    // shortened. With a frame of 1000 bytes, a read of 1000 succeeds and a read of 1001 returns
    // E_INVALIDARG. The last argument is ignored.
    com::HRESULT Read(void* destination, std::int32_t sizeBytes, std::int32_t) override
    {
        const quint8* data = m_frame != nullptr ? m_frame->Data() : nullptr;
        if (destination == nullptr || data == nullptr || sizeBytes < 0 || sizeBytes > m_sizeBytes) {
            return com::E_INVALIDARG;
        }
        std::memcpy(destination, data, size_t(sizeBytes));
        return com::S_OK;
    }

private:
    ::IRingBuffer* m_frame = nullptr;
    // The size stated by whoever delivered the frame, not one asked of the frame itself. It is the
    // upper limit for Read, so it must not exceed the real data.
    int m_sizeBytes = 0;
};

// A counted reference to a frame that a dropped task still releases.
std::shared_ptr<::IRingBuffer> HoldFrame(::IRingBuffer* frame)
{
    // The reference is counted before the pointer is wrapped. If creating the shared_ptr throws,
    // the standard has it call the deleter, so the count stays balanced on that path too.
    frame->AddRef();
    return std::shared_ptr<::IRingBuffer>(frame, [](::IRingBuffer* f) { f->Release(); });
}

} // namespace

MediaCapture::MediaCapture(const MediaEngineParts& engine, MediaThreadParts& thread,
                           const BorrowedRecord<IQZCourse>& course)
    : m_engine(engine), m_thread(thread), m_course(course)
{
    QString saveImages;
    IniManager::GetTestmodeIniValue(QStringLiteral("/RecordCourse/save_tmp_img"), QString(), saveImages);
    // An empty setting leaves the member at its default, false. Otherwise only the exact text "1"
    // turns the denser snapshots on.
    if (!saveImages.isEmpty()) {
        m_saveCaptureImages = saveImages == QLatin1String("1");
    }
}

// Stores the new state whatever the old one was; no transition is refused. It may run off the
// media thread, as when OpenWBStreamSender finds an unsuitable engine, which is why the state is
// atomic. The old value is read for the log line alone.
void MediaCapture::ChangeSenderState(int state, const QString& reason)
{
    const int old = m_wbSenderState.load();
    QZ_LOG_FN(QStringLiteral("MediaManager::ChangeSenderState"), LogLevel::Plain,
              QStringLiteral("Change SenderState [%1 -> %2][%3]")
                  .arg(old)
                  .arg(state)
                  .arg(reason.isEmpty() ? QStringLiteral("NoComments") : reason));
    m_wbSenderState.exchange(state);
}

// Besides the named states, the result can be one of the bare numbers 9 and 4 that
// OnSnapletStageChanged stores.
EWBSenderState MediaCapture::GetSenderState()
{
    return EWBSenderState(m_wbSenderState.load());
}

void MediaCapture::OpenWBStreamSender(ESnapshotReason reason)
{
    QZ_LOG_FN(QStringLiteral("MediaManager::OpenWBStreamSender"), LogLevel::Info, QString());
    // The engine is checked on the calling thread, before anything is posted. An unsuitable engine
    // is recorded as a state, so that GetSenderState can tell it from a failed opening.
    if (IsSenderEngine(m_engine.SwitchedSDK())) {
        SetWBCaptureEnabled(true, int(reason));
    } else {
        ChangeSenderState(WB_SENDER_NOT_SUPPORTED, QStringLiteral("NotStrell8"));
    }
}

void MediaCapture::CloseWBStreamSender()
{
    QZ_LOG_FN(QStringLiteral("MediaManager::CloseWBStreamSender"), LogLevel::Info, QString());
    // The 1 is the reason number, which ends up only in the log line. Unlike opening, closing does
    // not ask which engine is active.
    SetWBCaptureEnabled(false, 1);
}

// Sets the wanted state first, then corrects it by the result of the capture call. A successful
// opening ends in WB_SENDER_SWITCHED_ON, which does not yet let frames through: OnWBCapture waits
// for WB_SENDER_CAPTURING, set by a later stage report.
void MediaCapture::SetWBCaptureEnabled(bool enable, int reason)
{
    if (m_thread.Reposted("SetWBCaptureEnabled",
                          [this, enable, reason] { SetWBCaptureEnabled(enable, reason); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::SetWBCaptureEnabled"), LogLevel::Info, QString());
    ChangeSenderState(enable ? WB_SENDER_SWITCHED_ON : WB_SENDER_SWITCHED_OFF,
                      QStringLiteral("MediaManager::SetWBCaptureEnabled()"));
    // Starts as a failure, so a room without the capture interface ends in WB_SENDER_FAILED, both
    // when enabling and when disabling.
    com::HRESULT hr = com::E_FAIL;
    if (auto capture = RoomFace<AVRT::IAVRoomScreenCapture>(m_engine.AVRoom())) {
        hr = enable ? capture->OpenCapture() : capture->CloseCapture();
    }
    if (enable) {
        if (hr < 0) {
            ChangeSenderState(WB_SENDER_FAILED, QStringLiteral("Enable OpenCapture() Failed"));
        } else {
            ChangeSenderState(WB_SENDER_SWITCHED_ON, QStringLiteral("Enable OpenCapture() Success"));
        }
    } else if (hr < 0) {
        ChangeSenderState(WB_SENDER_FAILED, QStringLiteral("Disable OpenCapture() Failed"));
    } else {
        ChangeSenderState(WB_SENDER_SWITCHED_OFF, QStringLiteral("Disable OpenCapture() Success"));
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::SetWBCaptureEnabled"), LogLevel::Info,
              QStringLiteral("SetWBCaptureEnabled(%1,%2) %3")
                  .arg(enable ? 1 : 0)
                  .arg(reason)
                  .arg(hr >= 0 ? QStringLiteral("Successed") : QStringLiteral("Failed")));
}

// Translates the room's stage into a sender state: 0 to 0, 1 to capturing, 2 to 9, 3 to 4, and 4
// to failed. Stage and state numbers are different scales, so a stage must not be stored directly.
void MediaCapture::OnSnapletStageChanged(int stage)
{
    if (m_thread.Reposted("OnSnapletStageChanged", [this, stage] { OnSnapletStageChanged(stage); })) {
        return;
    }
    int state = 0;
    switch (stage) {
    case 0:
        state = 0;
        break;
    case 1:
        state = WB_SENDER_CAPTURING;
        break;
    case 2:
        state = 9;
        break;
    case 3:
        state = 4;
        break;
    case 4:
        state = WB_SENDER_FAILED;
        break;
    default:
        // An unknown stage leaves the present state untouched and unlogged.
        return;
    }
    ChangeSenderState(state, QStringLiteral("OnSnapletStageChanged()"));
}

void MediaCapture::SendWBStream(IRingBuffer* frame, int size, int width, int height)
{
    if (frame == nullptr) {
        return;
    }
    // Keeps the frame alive for the length of this call. If OnWBCapture has to queue the frame, it
    // takes a further reference of its own.
    const std::shared_ptr<IRingBuffer> held = HoldFrame(frame);
    OnWBCapture(held.get(), size, width, height);
}

void MediaCapture::OnWBCapture(IRingBuffer* buffer, int size, int width, int height)
{
    if (buffer == nullptr) {
        return;
    }
    if (!m_thread.OnMediaThreadOrNone()) {
        // The queued task owns this reference through its capture, so the frame is released both
        // after the task has run and when the task is dropped unrun. The caller does not wait.
        std::shared_ptr<IRingBuffer> held = HoldFrame(buffer);
        m_thread.OnMediaThread("OnWBCapture", [this, held, size, width, height] {
            OnWBCapture(held.get(), size, width, height);
        });
        return;
    }
    // 1 stands for "not sent". It would count as a success by the sign test used for an HRESULT,
    // so the log line below compares with 0 instead.
    com::HRESULT hr = 1;
    const EAVSDKType engine = m_engine.SwitchedSDK();
    const int state = m_wbSenderState.load();
    if (IsSenderEngine(engine) && state == WB_SENDER_CAPTURING) {
        if (auto capture = RoomFace<AVRT::IAVRoomScreenCapture>(m_engine.AVRoom())) {
            com::ComObject<RingFrame>* ring = nullptr;
            if (com::Succeeded(com::ComObject<RingFrame>::CreateInstance(&ring)) && ring != nullptr) {
                // The ring gets its own reference to the frame before the runtime sees it. The
                // runtime may therefore keep the ring after this call returns, when the reference
                // held by the caller may be gone.
                ring->Hold(buffer, size);
                const auto ref = com::ComPtr<AVRT::IRingBuffer>(static_cast<AVRT::IRingBuffer*>(ring));
                hr = capture->DeliverFrame(ref.Get(), size, width, height);
            }
        }
    }
    const quint32 now = TickMs();
    quint32 last = g_lastWBCaptureLogTick.load();
    // The exchange lets one thread win each period; a loser skips the line. The difference must
    // exceed 20000: with a last tick of 100000, nothing is logged at 120000, but 120001 logs.
    // Frames in between leave no trace, whether sent or not.
    if (quint32(now - last) > 20000 && g_lastWBCaptureLogTick.compare_exchange_strong(last, now)) {
        QZ_LOG_FN(QStringLiteral("MediaManager::OnWBCapture"), LogLevel::Info,
                  QStringLiteral("OnWBCapture() %1 [state:%2, sdk:%3]")
                      .arg(hr == 0 ? QStringLiteral("Ok") : QStringLiteral("Failed"))
                      .arg(state)
                      .arg(int(engine)));
    }
}

// On the media thread the runtime gets the caller's three variables by reference. From another
// thread the values are copied into the task, and the caller's variables stay as they were.
void MediaCapture::StartScreenSharing(int& first, int& width, int& height)
{
    if (!m_thread.OnMediaThreadOrNone()) {
        m_thread.OnMediaThread("StartScreenSharing", [this, first, width, height]() mutable {
            StartScreenSharing(first, width, height);
        });
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StartScreenSharing"), LogLevel::Info, QString());
    if (m_engine.EngineValid()) {
        if (const com::ComPtr<AVRT::IAVRuntime> runtime = m_engine.Runtime()) {
            // StopScreenSharing sets this mode back to true, so the two calls belong together.
            runtime->ChangeAudioCallbackMode(false);
        }
    }
    if (auto sharing = RoomFace<AVRT::IAVScreenSharing>(m_engine.AVRoom())) {
        // Four bytes per pixel, computed in 64 bits so that large sides do not overflow: 1920 x
        // 1080 gives 8294400. A size that is not positive or is above 2 GiB, such as 40000 x 40000
        // with 6400000000, gives an empty buffer. This comes before the start call, which receives
        // width and height by reference.
        const qint64 bytes = qint64(width) * qint64(height) * 4;
        m_screenFrameBuffer.assign(bytes > 0 && bytes <= (qint64(1) << 31) ? size_t(bytes) : 0, 0);
        m_screenFrameBytes.store(m_screenFrameBuffer.size());
        sharing->StartScreenSharing(first, width, height);
    }
}

void MediaCapture::StopScreenSharing()
{
    if (m_thread.Reposted("StopScreenSharing", [this] { StopScreenSharing(); })) {
        return;
    }
    QZ_LOG_FN(QStringLiteral("MediaManager::StopScreenSharing"), LogLevel::Info, QString());
    // The buffer goes whatever the engine's state, so no start keeps a stale one.
    std::vector<quint8>().swap(m_screenFrameBuffer);
    // The atomic copy of the size follows each change of the vector, since ScreenFrameBufferBytes
    // may be called off the media thread, where the vector itself must not be touched.
    m_screenFrameBytes.store(0);
    if (!m_engine.EngineValid()) {
        return;
    }
    if (const com::ComPtr<AVRT::IAVRuntime> runtime = m_engine.Runtime()) {
        runtime->ChangeAudioCallbackMode(true);
    }
    if (auto sharing = RoomFace<AVRT::IAVScreenSharing>(m_engine.AVRoom())) {
        sharing->StopScreenSharing();
    }
}

size_t MediaCapture::ScreenFrameBufferBytes() const
{
    return m_screenFrameBytes.load();
}

// Off the media thread it posts the frame and blocks until the delivery ends, a cut arrives or the
// time runs out; on the media thread it delivers at once. The pixels are not copied for the
// hand-over, so the caller must not free them before this returns.
void MediaCapture::OnCameraDeliverFrame(const quint8* data, int size, int width, int height)
{
    if (data == nullptr) {
        return;
    }
    if (!m_thread.OnMediaThreadOrNone()) {
        // The caller's frame is valid only while it waits: a task that runs
        // after the wait gave up (its time, or a cut) must not read it.
        struct Handoff
        {
            // Held by the task during the whole delivery and by the caller while it gives up, so
            // the caller cannot return in the middle of a read.
            std::mutex lock;
            bool abandoned = false;
            bool done = false; // under FrameWaits::lock
        };
        auto handoff = std::make_shared<Handoff>();
        const std::shared_ptr<FrameWaits> waits = m_frameWaits;
        quint64 cuts = 0;
        {
            std::lock_guard<std::mutex> lock(waits->lock);
            // Remembers the count before posting, so a cut that comes while the task is being
            // queued still ends this wait. Earlier cuts do not affect it.
            cuts = waits->cuts;
        }
        // Done when the task has run, or is dropped unrun (a stopping thread).
        struct Signal
        {
            std::shared_ptr<Handoff> handoff;
            std::shared_ptr<FrameWaits> waits;
            ~Signal()
            {
                {
                    std::lock_guard<std::mutex> lock(waits->lock);
                    handoff->done = true;
                }
                waits->changed.notify_all();
            }
        };
        std::shared_ptr<Signal> signal(new Signal{handoff, waits});
        // The frame lock is taken before the manager's guard, as the
        // abandoning caller takes it alone.
        const std::function<void()> deliver = m_thread.Guarded(
            [this, data, size, width, height] { OnCameraDeliverFrame(data, size, width, height); });
        // The task holds shared copies of the hand-off and wait records, because it may run after
        // the caller has left. In that case it finds the abandoned flag set and never touches the
        // data pointer.
        m_thread.PostToMediaThread("OnCameraDeliverFrame", [deliver, handoff, waits, signal] {
            {
                std::lock_guard<std::mutex> frameGuard(handoff->lock);
                if (!handoff->abandoned) {
                    deliver();
                }
            }
            {
                std::lock_guard<std::mutex> lock(waits->lock);
                handoff->done = true;
            }
            waits->changed.notify_all();
        });
        // Drops the caller's share, leaving the task as the owner. Otherwise a task dropped unrun
        // would not trigger the destructor, and the caller would wait the full time.
        signal.reset();
        {
            std::unique_lock<std::mutex> lock(waits->lock);
            waits->changed.wait_for(lock, std::chrono::milliseconds(kFrameWaitMs),
                                    [&] { return handoff->done || waits->cuts != cuts; });
        }
        // If a delivery is in progress when the wait ends, this lock blocks until it has finished,
        // so the call can last longer than kFrameWaitMs. Once the flag is set, a task still in the
        // queue skips the frame.
        std::lock_guard<std::mutex> frameGuard(handoff->lock);
        handoff->abandoned = true;
        return;
    }
    if (m_engine.SwitchedSDK() != SDK_STRELL8) {
        return;
    }
    auto sharing = RoomFace<AVRT::IAVScreenSharing>(m_engine.AVRoom());
    if (!sharing) {
        return;
    }
    // A buffer sized for 1280 x 720 has 3686400 bytes and takes frames up to that size. A 1920 x
    // 1080 frame of 8294400 bytes goes down the other branch without being copied.
    if (!m_screenFrameBuffer.empty() && size >= 0 && size_t(size) <= m_screenFrameBuffer.size()) {
        std::memcpy(m_screenFrameBuffer.data(), data, size_t(size));
        sharing->DeliverScreenFrame(m_screenFrameBuffer.data(), size, width, height);
    } else {
        // No buffer, or a frame larger than the one sized at the start: the
        // caller's frame goes on as it is, still valid during this call.
        sharing->DeliverScreenFrame(data, size, width, height);
    }
}

void MediaCapture::CutFrameWaits()
{
    {
        std::lock_guard<std::mutex> lock(m_frameWaits->lock);
        // A counter rather than a flag: each waiter compares it with the value it saw at its
        // start, so later deliveries wait normally and nothing has to be reset. Raising it under
        // the lock keeps a waiter from missing it between its test and its sleep.
        ++m_frameWaits->cuts;
    }
    m_frameWaits->changed.notify_all();
}

void MediaCapture::OnRecordPlayBackData(int format, const quint8* data, int size, int width, int height)
{
    if (m_engine.SwitchedSDK() != SDK_STRELL8) {
        return;
    }
    auto capture = RoomFace<AVRT::IAVRoomScreenCapture>(m_engine.AVRoom());
    if (!capture) {
        return;
    }
    // fetch_add returns the count before the increase, so the first frame has number 0 and
    // qualifies for a picture. Frames turned away above are not counted.
    SavePlayBackSnapshot(data, size, width, height, m_captureFrameCount.fetch_add(1));
    capture->DeliverRawFrame(format, data, size, width, height);
}

// The capture's opening and closing wait for the runtime's call worker: the
// courseware recording's start and stop (the window's) hand them to the media
// thread.
void MediaCapture::OpenScreenCapture()
{
    // The engine is checked before posting, so an unsuitable one queues nothing, and again when
    // the task runs, since the engine may have been switched in between.
    if (m_engine.SwitchedSDK() != SDK_STRELL8 ||
        m_thread.Reposted("OpenScreenCapture", [this] { OpenScreenCapture(); })) {
        return;
    }
    if (auto capture = RoomFace<AVRT::IAVRoomScreenCapture>(m_engine.AVRoom())) {
        capture->OpenCapture();
    }
}

void MediaCapture::CloseScreenCapture()
{
    if (m_engine.SwitchedSDK() != SDK_STRELL8 ||
        m_thread.Reposted("CloseScreenCapture", [this] { CloseScreenCapture(); })) {
        return;
    }
    if (auto capture = RoomFace<AVRT::IAVRoomScreenCapture>(m_engine.AVRoom())) {
        capture->CloseCapture();
    }
}

void MediaCapture::StartScreenShot(QZWindowHandle window, std::string path, int left, int top, int right,
                                   int bottom)
{
    // Screen shots belong to the other engine than the recording calls above; with any engine but
    // SDK_AGORA the three screen shot calls do nothing.
    if (m_engine.SwitchedSDK() != SDK_AGORA) {
        return;
    }
    if (auto capture = RoomFace<AVRT::IAVRoomScreenCapture>(m_engine.AVRoom())) {
        capture->StartScreenShot(AVRT::AVWindow(window), std::move(path), left, top, right, bottom);
    }
}

void MediaCapture::StopScreenShot()
{
    if (m_engine.SwitchedSDK() != SDK_AGORA) {
        return;
    }
    if (auto capture = RoomFace<AVRT::IAVRoomScreenCapture>(m_engine.AVRoom())) {
        capture->StopScreenShot();
    }
}

void MediaCapture::UpdateScreenShotRegion(ScreenShotRegion region)
{
    if (m_engine.SwitchedSDK() != SDK_AGORA) {
        return;
    }
    if (auto capture = RoomFace<AVRT::IAVRoomScreenCapture>(m_engine.AVRoom())) {
        // The runtime takes the region as a bare array, so the order left, top, right, bottom must
        // stay as it is.
        const std::int32_t values[4] = {region.left, region.top, region.right, region.bottom};
        capture->UpdateScreenShotRegion(values);
    }
}

void MediaCapture::SavePlayBackSnapshot(const quint8* data, int size, int width, int height, quint32 counter)
{
    // With the setting on, frames 0, 240, 480 and so on are kept for as long as frames come.
    // Without it only frames 0 and 200 are, as 400 is already past the limit of 300.
    const bool wanted = m_saveCaptureImages ? counter % 240 == 0 : counter % 200 == 0 && counter < 300;
    const auto& course = m_course;
    if (!wanted || course == nullptr) {
        return;
    }
    // A frame shorter than its size says is not read past its end.
    if (data == nullptr || width <= 0 || height <= 0 || qint64(size) < qint64(width) * height * 4) {
        QZ_LOG_FN(QStringLiteral("MediaManager::OnRecordPlayBackData"), LogLevel::Plain,
                  QStringLiteral("[Error] %1").arg(QStringLiteral("save img error png.")));
        return;
    }
    // The variable goes in as the course id and is used as the folder path after the call. Frame
    // 200 is then written there as 200.jpg.
    QString folder = QString::number(course->GetId());
    IniManager::GetSaveCourseImageDir(folder);
    const QString path = folder + QStringLiteral("/%1.jpg").arg(counter);
    // QImage uses the caller's pixels without copying them, so they must stay valid until save
    // returns. Saving happens within this call and delays the delivery of this frame.
    const QImage image(data, width, height, width * 4, QImage::Format_ARGB32);
    if (!image.save(path, "JPEG")) {
        QZ_LOG_FN(QStringLiteral("MediaManager::OnRecordPlayBackData"), LogLevel::Plain,
                  QStringLiteral("[Error] %1").arg(QStringLiteral("save img error png.")));
    }
}
