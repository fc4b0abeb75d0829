/*
 * Each camera frame is copied out of the client-to-server block, handed to the effect library and,
 * if a result arrives in time, written to the server-to-client block. init makes the blocks and
 * the library, enableEffect then starts the reader thread, and cleanup stops that thread and
 * removes the blocks. On the reader thread processWithEffect turns the library's callback into a
 * call that waits; m_mutex guards what onEffectFrame hands over. A refused, failed or late frame
 * leaves the output block as it was.
 */
#include "VideoEffectServerDual.h"

#include "frame_copy/FrameCopy.h"
#include "redact/LogLine.h"

#include <QDebug>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Equal to one 640 x 480 I420 frame: 307200 luma bytes plus two chroma planes of 76800. It bounds
// the bytes of a frame, not its shape.
constexpr std::size_t kFrameBufferBytes = 460800;
constexpr std::chrono::milliseconds kWaitSlice{100};
constexpr std::chrono::milliseconds kAbandonedAfter{2000};
// A late delivery costs the reader this long, and its frame is then dropped.
constexpr unsigned long kDeliveryWaitMs = 100;
// Exceeds one abandoned lock (2000 ms) plus one delivery wait (100 ms), so a reader held up by
// both can still end in time.
constexpr unsigned long kReaderWaitMs = 3000;

} // namespace

VideoEffectServerDual::VideoEffectServerDual(QObject* parent) : QObject(parent) {}

// A cleanup run earlier makes the call here return at once, so an owner may clean up first and
// delete afterwards.
VideoEffectServerDual::~VideoEffectServerDual()
{
    qInfo() << "VideoEffectServerDual::~VideoEffectServerDual begin";
    cleanup();
    qInfo() << "VideoEffectServerDual::~VideoEffectServerDual end";
}

// Must succeed before enableEffect. The blocks come first, so when the library fails they already
// exist and stay until cleanup; the caller gets rid of them by deleting the server.
bool VideoEffectServerDual::init(const QByteArray& backgroundPath, const QByteArray& logPath)
{
    m_backgroundPath = backgroundPath;
    m_logPath = logPath;
    // Sized once for the largest accepted frame. The same buffer carries the input to the library
    // and the result back.
    m_frameBuffer.assign(kFrameBufferBytes, 0);
    m_segments = std::make_unique<DualSharedMemory>();
    qInfo() << "Creating dual shared memory...";
    std::string error;
    if (!m_segments->Create(&error)) {
        logline::Print(logline::Stream::Err, "Failed to create shared memories: %s\n", error.c_str());
        std::fflush(stderr);
        m_segments.reset();
        qCritical() << "ERROR: Cannot create shared memory";
        return false;
    }
    logline::Print(
        logline::Stream::Out,
        "Dual shared memory created:\n  Client->Server: %s\n  Server->Client: %s\n  Size: %zu bytes each\n",
        EffectShm::kClientToServer, EffectShm::kServerToClient, EffectShm::kBlockBytes);
    std::fflush(stdout);
    qInfo() << "Dual shared memory created successfully!";
    if (!initVideoEffect(backgroundPath, logPath)) {
        qCritical() << "ERROR: Failed to initialize Video Effect SDK";
        return false;
    }
    qInfo() << "Video Effect SDK initialized with background:" << QString::fromLocal8Bit(backgroundPath);
    return true;
}

// Needs a successful init. With an error code no thread is started, so the caller can simply
// delete the server; a repeated call that succeeds keeps the reader already running.
std::int32_t VideoEffectServerDual::enableEffect()
{
    if (!m_effect) {
        return kVideoEffectNotInitialized;
    }
    const std::int32_t code = m_effect->enable();
    // The reader starts once the library is enabled: it runs every later
    // call of the library (frames, its release on an exit request), which
    // must not meet the enable on this thread.
    if (code == 0 && m_readerThread == nullptr) {
        // Cleared before the thread starts, since readerLoop tests it first and would leave at
        // once.
        m_stop.store(false);
        m_readerThread = QThread::create([this] { readerLoop(); });
        m_readerThread->start(QThread::InheritPriority);
        qInfo() << "Reader thread started (condvar mode, no socket)";
    }
    return code;
}

// On failure m_effect is left empty, which makes a later enableEffect answer
// kVideoEffectNotInitialized and lets cleanup run without a library.
bool VideoEffectServerDual::initVideoEffect(const QByteArray& backgroundPath, const QByteArray& logPath)
{
    qDebug() << "Initializing Video Effect SDK...";
    try {
        m_effect = IVideoEffect::create();
        if (!m_effect) {
            qCritical() << "ERROR: Failed to create IVideoEffect instance";
            return false;
        }
        auto param = std::make_shared<SVideoEffectParam>();
        param->gpu = false;
        param->effectType = kVideoEffectTypeBackground;
        param->backgroundPath = backgroundPath.toStdString();
        param->replaceBackground = true;
        param->blurBackground = false;
        if (!m_effect->initialize(param)) {
            qCritical() << "ERROR: Failed to initialize Video Effect";
            m_effect.reset();
            return false;
        }
        // Set before enable, so the receiver is in place before the first frame is submitted.
        m_effect->setFrameCallback(
            [this](std::shared_ptr<SVideoFrame> frame) { onEffectFrame(std::move(frame)); });
        m_effect->enableLog(true, logPath.toStdString());
        qInfo() << "Video Effect SDK initialized successfully!";
        return true;
    } catch (const std::exception& e) {
        qCritical() << "Exception initializing SDK:" << e.what();
        m_effect.reset();
        return false;
    }
}

// Clears the flag after logging, so callers can pass the same variable to the next lock or wait
// and each reset is logged once.
void VideoEffectServerDual::ReportAbandoned(bool* abandoned, const char* which)
{
    if (*abandoned) {
        qWarning() << which << "block lock held over 2 s: taken as abandoned and reset";
        *abandoned = false;
    }
}

// Tests the flags with the block locked, then lets go before the frame is handled, because
// processIncomingFrame takes the same lock itself.
void VideoEffectServerDual::readerLoop()
{
    qInfo() << "Reader thread running";
    std::uint8_t* in = m_segments->ClientToServer();
    EffectShm::WaitState waitState;
    bool exitRequested = false;
    while (!m_stop.load()) {
        bool abandoned = false;
        EffectShm::LockBlock(in, kAbandonedAfter, &abandoned);
        ReportAbandoned(&abandoned, "Client->Server");
        bool quit = false;
        for (;;) {
            // Looked at before the ready flag, so an exit request wins over a frame still waiting
            // in the block.
            exitRequested = in[EffectShm::kExitRequestAt] != 0;
            if (m_stop.load() || exitRequested) {
                quit = true;
                break;
            }
            if (in[EffectShm::kReadyAt] != 0) {
                break;
            }
            EffectShm::WaitSlice(in, kWaitSlice, kAbandonedAfter, &waitState, &abandoned);
            ReportAbandoned(&abandoned, "Client->Server");
        }
        EffectShm::UnlockBlock(in);
        if (quit) {
            qInfo() << "Reader thread: quit signal received";
            break;
        }
        processIncomingFrame();
    }
    qInfo() << "Reader thread exiting";
    if (m_effect) {
        qInfo() << "Cleaning up Video Effect SDK begin";
        // Frames are submitted from this same thread, so no processFrame call can be running here.
        m_effect->release();
        qInfo() << "Cleaning up Video Effect SDK end";
    }
    // Only the client's request ends the program from here: a stop by
    // cleanup returns to it, which still has the blocks to remove.
    if (exitRequested) {
        // Must stay the last step: the directly connected handler runs cleanup on this thread,
        // which drops the mapping that in points to.
        emit exitApplicationRequested();
    }
}

// Holds one block lock at a time: the input's while copying in, the output's while copying out,
// and none while the library works. Exceptions end here, so one bad frame does not end the reader
// thread.
void VideoEffectServerDual::processIncomingFrame()
{
    try {
        std::uint8_t* in = m_segments->ClientToServer();
        bool abandoned = false;
        EffectShm::LockBlock(in, kAbandonedAfter, &abandoned);
        ReportAbandoned(&abandoned, "Client->Server");
        // readerLoop gave the lock up after seeing the flag, so it is tested again under this
        // lock.
        if (in[EffectShm::kReadyAt] == 0) {
            qWarning() << "Received notification but no data ready";
            EffectShm::UnlockBlock(in);
            return;
        }
        const std::int32_t number = EffectShm::Get32(in, EffectShm::kFrameNumberAt);
        const std::int32_t width = EffectShm::Get32(in, EffectShm::kWidthAt);
        const std::int32_t height = EffectShm::Get32(in, EffectShm::kHeightAt);
        const std::int64_t size = std::int64_t(width) * std::int64_t(height) * 3 / 2;
        // Both sides must be even because a chroma plane has half the width and half the height.
        // 640 x 480 gives exactly 460800 and passes; 1280 x 720 gives 1382400 and is refused.
        if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 ||
            size > std::int64_t(kFrameBufferBytes)) {
            // Unsigned: a negative width shifted left is undefined.
            const std::int64_t key =
                std::int64_t((std::uint64_t(std::uint32_t(width)) << 32) | std::uint32_t(height));
            // A refused frame counts as taken too. Left set, the flag would bring the reader
            // straight back to the same frame and keep the client from sending another.
            in[EffectShm::kReadyAt] = 0;
            EffectShm::UnlockBlock(in);
            if (key != m_refusedSize) {
                m_refusedSize = key;
                qWarning() << "Frame #" << number << "refused: size" << width << "x" << height
                           << "is not an even size of at most 460800 bytes";
            }
            return;
        }
        // With the frame copied out, the client can write the next one while the library is busy
        // with this one.
        std::memcpy(m_frameBuffer.data(), in + EffectShm::kDataAt, std::size_t(size));
        in[EffectShm::kReadyAt] = 0;
        EffectShm::UnlockBlock(in);

        // False stands for an error code, an exception or a late delivery alike. The output block
        // is not touched, so the client goes on showing its last picture.
        if (!processWithEffect(m_frameBuffer.data(), width, height, number)) {
            qDebug() << "Frame #" << number << "SDK timeout, skipping frame to avoid flicker";
            return;
        }
        // The output's ready flag is not tested first: a result the client has not read yet is
        // replaced by the newer one.
        std::uint8_t* out = m_segments->ServerToClient();
        EffectShm::LockBlock(out, kAbandonedAfter, &abandoned);
        ReportAbandoned(&abandoned, "Server->Client");
        // The room's listener read the block last: see FrameCopy.h.
        framecopy::Copy(out + EffectShm::kDataAt, m_frameBuffer.data(), std::size_t(size));
        EffectShm::Put32(out, EffectShm::kWidthAt, width);
        EffectShm::Put32(out, EffectShm::kHeightAt, height);
        EffectShm::Put32(out, EffectShm::kFrameNumberAt, number);
        // Set after the pixels, size and number, and still under the lock, so a reader that sees
        // it finds a whole frame.
        out[EffectShm::kReadyAt] = 1;
        EffectShm::Notify(out, EffectShm::Wake::One);
        EffectShm::UnlockBlock(out);
    } catch (const std::exception& e) {
        qCritical() << "Error:" << e.what();
    }
}

// Submits the frame, waits for onEffectFrame and copies the result over the input in buffer. True
// can also mean an unchanged buffer, when the delivery is not a complete I420 frame.
bool VideoEffectServerDual::processWithEffect(std::uint8_t* buffer, int width, int height,
                                              std::int32_t number)
{
    try {
        auto frame = std::make_shared<SVideoFrame>();
        frame->format = kVideoFrameFormatI420;
        frame->pixelType = kVideoFramePixelI420;
        frame->width = width;
        frame->height = height;
        frame->frameNumber = number;
        frame->y = buffer;
        // The planes lie one after another in buffer: for 640 x 480, u starts at 307200 and v at
        // 384000, with chroma rows of 320 bytes.
        frame->u = buffer + std::size_t(width) * std::size_t(height);
        frame->v = frame->u + std::size_t(width) * std::size_t(height) / 4;
        frame->yStride = width;
        frame->uStride = width / 2;
        frame->vStride = width / 2;
        {
            // Reset before processFrame, as the delivery may come before that call returns. The
            // lock is let go first because onEffectFrame takes it too.
            std::lock_guard locker(m_mutex);
            m_resultReady = false;
            m_deliveredFrame.reset();
            m_submittedNumber = number;
        }
        const std::int32_t result = m_effect->processFrame(frame);
        if (result != 0) {
            qWarning() << "SDK processing failed:" << result;
            return false;
        }
        std::shared_ptr<SVideoFrame> delivered;
        {
            std::unique_lock locker(m_mutex);
            // The condition is tested before waiting, so a delivery that is already there is not
            // missed and a spurious wake-up does not count as one.
            m_waitCondition.wait_for(locker, std::chrono::milliseconds(kDeliveryWaitMs),
                                     [this] { return m_resultReady; });
            if (!m_resultReady || !m_deliveredFrame) {
                ++m_consecutiveTimeouts;
                return false;
            }
            // This reference keeps the frame alive once the lock is gone, so the pixels are copied
            // without blocking the library's thread.
            delivered = m_deliveredFrame;
            if (m_consecutiveTimeouts > 0) {
                qDebug() << "SDK recovered from timeout. Consecutive timeouts reset from"
                         << m_consecutiveTimeouts << "to 0";
                m_consecutiveTimeouts = 0;
            }
        }
        if (delivered->format == kVideoFrameFormatI420 && delivered->y != nullptr &&
            delivered->u != nullptr && delivered->v != nullptr) {
            const std::size_t luma = std::size_t(width) * std::size_t(height);
            std::memcpy(buffer, delivered->y, luma);
            std::memcpy(buffer + luma, delivered->u, luma / 4);
            std::memcpy(buffer + luma + luma / 4, delivered->v, luma / 4);
        }
        return true;
    } catch (const std::exception& e) {
        qCritical() << "SDK exception:" << e.what();
        return false;
    }
}

// Called by the library. It stores the frame and wakes processWithEffect, leaving the pixel copy
// to the reader. If frame 3 arrives once 4 is submitted, 3 differs from 4 and is dropped.
void VideoEffectServerDual::onEffectFrame(std::shared_ptr<SVideoFrame> frame)
{
    std::lock_guard locker(m_mutex);
    // A late delivery of an earlier frame would be taken for this one.
    if (!frame || frame->frameNumber != m_submittedNumber) {
        return;
    }
    m_deliveredFrame = std::move(frame);
    m_resultReady = true;
    m_waitCondition.notify_one();
}

// Order matters: stop flag, wake-up, wait for the reader, and then the blocks it was using.
void VideoEffectServerDual::cleanup()
{
    qInfo() << "VideoEffectServerDual::cleanup start";
    if (m_cleanupDone) {
        qInfo() << "cleanup already done, skipping";
        return;
    }
    m_cleanupDone = true;
    qInfo() << "VideoEffectServerDual::cleanup...";
    m_stop.exchange(true);
    if (m_segments && m_segments->ClientToServer() != nullptr) {
        std::uint8_t* in = m_segments->ClientToServer();
        bool abandoned = false;
        EffectShm::LockBlock(in, kAbandonedAfter, &abandoned);
        // The reader holds this lock from testing m_stop until it waits, so a notification sent
        // under the lock cannot fall between the two.
        EffectShm::Notify(in, EffectShm::Wake::All);
        EffectShm::UnlockBlock(in);
    }
    bool readerAlive = false;
    // On an exit request this runs on the reader thread, which would otherwise wait for its own
    // end.
    if (m_readerThread != nullptr && QThread::currentThread() != m_readerThread) {
        if (m_readerThread->wait(kReaderWaitMs)) {
            delete m_readerThread;
        } else {
            // Left running (and its object kept): it still uses the mappings.
            qWarning() << "Reader thread did not end within 3000 ms";
            readerAlive = true;
        }
        m_readerThread = nullptr;
    }
    if (m_segments) {
        qInfo() << "Cleaning up dual share memory manager...";
        m_segments->RemoveNames();
        logline::Print(logline::Stream::Out, "Dual shared memories removed\n");
        std::fflush(stdout);
        if (readerAlive) {
            (void)m_segments.release();
        } else {
            m_segments.reset();
        }
    }
    qInfo() << "VideoEffectServerDual::cleanup end";
}
