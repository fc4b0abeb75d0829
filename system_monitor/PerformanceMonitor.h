#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// The machine's processor load (/proc/stat), memory load and free memory
// (/proc/meminfo, MemAvailable) and the upload and download speed over the
// working interfaces (/proc/net/dev, up and not loopback). Values asked for
// within a second of the last reading are reused; a value that cannot be
// read is the last good one.
//
// Threads: the GUI thread only.
class PerformanceMonitor : public QObject
{
    Q_OBJECT
public:
    // root: where "proc" and "sys" are ("/" on a machine; a fixture in tests).
    explicit PerformanceMonitor(QObject* parent = nullptr, const QString& root = QStringLiteral("/"));

    static constexpr int kFirstRateMs = 120;

    // Polls once, kFirstRateMs later again (from the event loop), then every
    // interval; only the first call starts.
    void start(int intervalMs);
    bool sample(double* cpuUsage, int* memoryLoad, quint64* availableMemoryMb);
    bool sampleNetwork(double* uploadKBps, double* downloadKBps);

signals:
    void metricsUpdated(double cpuUsage, int memoryLoad, quint64 availableMemoryMb, double uploadKBps,
                        double downloadKBps);

public slots:
    void poll();

private:
    bool readCpu(double* value);
    bool readMemory();

    const QString m_root;
    QTimer m_timer;
    bool m_started = false;
    bool m_rateReady = false;
    bool m_cpuValid = false;
    QElapsedTimer m_cpuTimer;
    quint64 m_lastBusy = 0;
    quint64 m_lastTotal = 0;
    double m_cpu = 0;
    int m_memoryLoad = 0;
    quint64 m_availableMb = 0;
    bool m_networkSampled = false;
    QElapsedTimer m_networkTimer;
    quint64 m_received = 0;
    quint64 m_sent = 0;
    double m_upload = 0;
    double m_download = 0;
};
