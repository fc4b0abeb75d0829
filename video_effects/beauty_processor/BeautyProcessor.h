#pragma once

// The beauty processor's loop: at a fixed pace it reads the newest camera
// frame of the beauty channel, runs it through the beauty pipeline once
// (frames are told apart by their id) and writes the result with the same id
// into the channel's other segment, where the room service takes it.
//
// Threads: everything on the main thread; a repeating timer drives one step
// per tick, so steps never overlap.

#include "BeautyPipeline.h"
#include "beauty/BeautyShm.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace beauty {

constexpr int kDefaultMaxFps = 24;
constexpr int kWaitingLogMs = 3000;
constexpr std::uint64_t kSampleEvery = 120;

// "Processing/max_fps" of "processor.ini" in that folder (default 24, also
// for a value that is not a number), clamped to 1..60.
int readMaxFps(const QString& programFolder);
int tickIntervalMs(int fps);
// 32-bit FNV-1a over about 4,096 evenly spaced bytes of the frame.
std::uint32_t frameChecksum(const std::uint8_t* data, std::size_t sizeBytes);

class BeautyProcessor : public QObject
{
    Q_OBJECT
public:
    BeautyProcessor(QString programFolder, std::string nameSuffix,
                    BeautyPipeline::Kit kit = BeautyPipeline::libraryKit());
    ~BeautyProcessor() override;

    // Opens the input channel side, then the output, then the pipeline;
    // logs why when one fails. The loop runs either way and does nothing
    // while not ready.
    bool setUp();
    // Starts the timer at the configured pace.
    void start();
    // Stops the timer, shuts the pipeline down and closes the channel.
    void shutDown();

    void processTick();
    bool isReady() const { return m_ready; }
    int intervalMs() const { return m_intervalMs; }
    std::uint64_t processedCount() const { return m_processed; }

private:
    void logLockFailure(std::atomic<std::uint64_t>& failures, const char* what, const std::string& name,
                        int code);

    QString m_programFolder;
    BeautyPipeline m_pipeline;
    BeautyShmChannel m_channel;
    QTimer* m_timer = nullptr;
    bool m_ready = false;
    int m_intervalMs = 1000 / kDefaultMaxFps;
    std::uint64_t m_lastFrameId = ~std::uint64_t(0);
    std::uint64_t m_processed = 0;
    // A frame that keeps failing is logged once, not on every tick.
    bool m_failureLogged = false;
    std::uint64_t m_failedFrameId = 0;
    QElapsedTimer m_idle;
    std::vector<std::uint8_t> m_frame;
    std::atomic<std::uint64_t> m_readLockFailures{0};
    std::atomic<std::uint64_t> m_writeLockFailures{0};
};

} // namespace beauty
