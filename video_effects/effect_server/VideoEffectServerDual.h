#pragma once

// The video effect server: takes the room's camera frames from the
// client-to-server block, runs each through the background replacement
// library and puts the result in the server-to-client block. One reader
// thread does all frame work; the library delivers on its own thread.
//
// Blocks are read in 100 ms slices, so the reader notices the stop flag
// and an exit request even when no notification comes, and a block lock
// held over 2 s (a room killed mid-copy) is taken as abandoned: logged and
// reset.
//
// Threads: construction, init, cleanup and destruction on one thread (the
// main thread); the reader thread runs readerLoop and may run cleanup
// through exitApplicationRequested (emitted there, on an exit request).

#include "effect_block/EffectShm.h"
#include "video_effect/IVideoEffect.h"

#include <QByteArray>
#include <QObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class VideoEffectServerDual : public QObject
{
    Q_OBJECT

public:
    explicit VideoEffectServerDual(QObject* parent = nullptr);
    ~VideoEffectServerDual() override;

    bool init(const QByteArray& backgroundPath, const QByteArray& logPath);
    // The library's enable: 0 or its error code. On 0 the reader starts.
    std::int32_t enableEffect();
    void cleanup();

signals:
    // The client asked the server to end (its exit request).
    void exitApplicationRequested();

private:
    bool initVideoEffect(const QByteArray& backgroundPath, const QByteArray& logPath);
    bool processWithEffect(std::uint8_t* buffer, int width, int height, std::int32_t number);
    void onEffectFrame(std::shared_ptr<SVideoFrame> frame);
    void readerLoop();
    void processIncomingFrame();
    void ReportAbandoned(bool* abandoned, const char* which);

    std::unique_ptr<DualSharedMemory> m_segments;
    std::shared_ptr<IVideoEffect> m_effect;
    QByteArray m_backgroundPath;
    QByteArray m_logPath;
    bool m_resultReady = false;
    std::shared_ptr<SVideoFrame> m_deliveredFrame;
    bool m_cleanupDone = false;
    std::int32_t m_consecutiveTimeouts = 0;
    std::vector<std::uint8_t> m_frameBuffer;
    std::mutex m_mutex;
    std::condition_variable m_waitCondition;
    QThread* m_readerThread = nullptr;
    std::atomic<bool> m_stop{false};
    // The frame the library is working on: a delivery of another (late)
    // frame is not taken for it.
    std::int64_t m_submittedNumber = -1;
    // The last refused size, so a peer sending it at camera rate logs once.
    std::int64_t m_refusedSize = -1;
};
