/*
 * Moves camera frames from the shared-memory channel through the beauty pipeline and back, at most
 * one per timer tick. setUp opens both and derives the tick interval that start hands to the
 * timer, so it has to run first. processTick uses m_frame as the one buffer for reading, in-place
 * processing and writing. m_lastFrameId advances only after a successful write, so a failed frame
 * is tried again on the next tick while the channel still holds it.
 */
#include "BeautyProcessor.h"

#include <QDebug>
#include <QDir>
#include <QSettings>
#include <QTimer>
#include <algorithm>

namespace beauty {

int readMaxFps(const QString& programFolder)
{
    const QSettings settings(QDir(programFolder).filePath(QStringLiteral("processor.ini")),
                             QSettings::IniFormat);
    bool ok = false;
    int fps = settings.value(QStringLiteral("Processing/max_fps"), kDefaultMaxFps).toInt(&ok);
    if (!ok) {
        fps = kDefaultMaxFps;
    }
    return std::clamp(fps, 1, 60);
}

int tickIntervalMs(int fps)
{
    // The division drops the remainder: 24 FPS gives 41 ms, a little faster than asked. The inner
    // max prevents a division by zero, the outer one an interval of 0 ms above 1000 FPS.
    return std::max(1, 1000 / std::max(1, fps));
}

std::uint32_t frameChecksum(const std::uint8_t* data, std::size_t sizeBytes)
{
    std::uint32_t hash = 0x811C9DC5u;
    if (data == nullptr) {
        return hash;
    }
    // A 460800-byte frame gives a step of 112, so 4115 bytes are hashed; below 8192 bytes the step
    // is 1 and every byte counts.
    const std::size_t step = std::max<std::size_t>(1, sizeBytes / 4096 >= 2 ? sizeBytes / 4096 : 1);
    for (std::size_t at = 0; at < sizeBytes; at += step) {
        hash ^= data[at];
        hash *= 16777619u;
    }
    return hash;
}

BeautyProcessor::BeautyProcessor(QString programFolder, std::string nameSuffix, BeautyPipeline::Kit kit)
    : m_programFolder(std::move(programFolder)), m_pipeline(m_programFolder, kit),
      m_channel(BeautyShmChannel::Side::Processor, std::move(nameSuffix))
{
}

BeautyProcessor::~BeautyProcessor()
{
    shutDown();
}

bool BeautyProcessor::setUp()
{
    QString error;
    // The pipeline is not initialised when the channel fails to open, so error holds the reason of
    // the first step that failed.
    m_ready = m_channel.Open(&error) && m_pipeline.init(&error);
    if (m_ready) {
        qInfo().noquote() << "Beauty processor and shared-memory channels are ready.";
    } else {
        qWarning().noquote() << "Beauty processor initialization failed:" << error;
    }
    // All ones stands for "no frame yet", so a first frame with id 0 still counts as new.
    m_lastFrameId = ~std::uint64_t(0);
    m_processed = 0;
    m_idle.start();
    const int fps = readMaxFps(m_programFolder);
    m_intervalMs = tickIntervalMs(fps);
    qInfo().noquote() << "Beauty processing frame rate limit:" << fps << "FPS";
    return m_ready;
}

void BeautyProcessor::start()
{
    if (m_timer == nullptr) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &BeautyProcessor::processTick);
    }
    m_timer->start(m_intervalMs);
}

void BeautyProcessor::shutDown()
{
    // The timer goes first, so no tick can reach a closed pipeline or channel. The destructor
    // calls this again after an explicit shutDown, hence the reset to null.
    delete m_timer;
    m_timer = nullptr;
    m_pipeline.shutdown();
    m_channel.Close();
    m_ready = false;
}

void BeautyProcessor::logLockFailure(std::atomic<std::uint64_t>& failures, const char* what,
                                     const std::string& name, int code)
{
    const std::uint64_t count = ++failures;
    // Logs failures 1, 121, 241 and so on, so a lock that stays busy does not flood the output.
    if (count % kSampleEvery == 1) {
        qWarning().noquote() << what << QString::fromStdString(name) << code;
    }
}

void BeautyProcessor::processTick()
{
    if (!m_ready) {
        return;
    }
    int width = 0;
    int height = 0;
    std::uint64_t frameId = 0;
    const BeautyShm::Access read = m_channel.Read(&m_frame, &width, &height, &frameId);
    if (read != BeautyShm::Access::Done) {
        if (read == BeautyShm::Access::Busy) {
            logLockFailure(m_readLockFailures, "Shared-memory read lock failed", m_channel.ReadName(),
                           m_channel.LastLockError());
        }
        if (m_idle.elapsed() >= kWaitingLogMs) {
            qInfo().noquote() << "Waiting for capture frames.";
            m_idle.restart();
        }
        return;
    }
    m_idle.restart();
    if (frameId == m_lastFrameId) {
        return;
    }
    // Settings changed during the class reach this frame.
    m_pipeline.reloadIfChanged();
    // True for the 1st, 120th and 240th processed frame. The input checksum has to be taken now,
    // because process overwrites m_frame.
    const bool sampled = m_processed == 0 || (m_processed + 1) % kSampleEvery == 0;
    const std::uint32_t inputChecksum = sampled ? frameChecksum(m_frame.data(), m_frame.size()) : 0;
    // The flag is needed beside the id: m_failedFrameId starts at 0, so a failing first frame with
    // id 0 would otherwise pass as already logged.
    const bool newFailure = !m_failureLogged || m_failedFrameId != frameId;
    QString error;
    if (!m_pipeline.process(m_frame.data(), m_frame.size(), width, height, &error)) {
        if (newFailure) {
            qWarning().noquote() << "Beauty processing failed for frame" << frameId << ':' << error;
            m_failureLogged = true;
            m_failedFrameId = frameId;
        }
        return;
    }
    const BeautyShm::Access written = m_channel.Write(m_frame.data(), m_frame.size(), width, height, frameId);
    if (written != BeautyShm::Access::Done) {
        if (written == BeautyShm::Access::Busy) {
            logLockFailure(m_writeLockFailures, "Shared-memory write lock failed", m_channel.WriteName(),
                           m_channel.LastLockError());
        }
        if (newFailure) {
            qWarning().noquote() << "Cannot write processed frame to shared memory:" << frameId;
            m_failureLogged = true;
            m_failedFrameId = frameId;
        }
        return;
    }
    m_lastFrameId = frameId;
    ++m_processed;
    if (sampled) {
        qInfo().noquote() << "Processed and shared frame" << frameId << "count:" << m_processed
                          << "input checksum:" << inputChecksum
                          << "output checksum:" << frameChecksum(m_frame.data(), m_frame.size());
    }
}

} // namespace beauty
