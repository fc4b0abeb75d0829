#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <atomic>

class QFile;

// Fetches one URL into a file. The data goes into the working file
// "<path>.tmp" beside the target, which an interrupted or paused download
// leaves for a later call with resume; a failed attempt is retried (at
// most three attempts: a second time-out or a second other failure ends
// them), and a complete, non-empty working file atomically replaces the
// target.
//
// downloadToFile blocks its thread; pauseDownload, continueDownload and
// deleteDownload may be called from any other thread and take effect at
// the next received block.
class CurlDownload : public QObject
{
    Q_OBJECT
public:
    explicit CurlDownload(QObject* parent = nullptr);
    ~CurlDownload() override;

    // curl_global_init(CURL_GLOBAL_ALL), once per process.
    static void initGlobalCurl();

    // With a progress receiver, its slot
    // "OnDownloadProgress(unsigned long, QString, QVariant)" gets "N%"
    // texts. timeoutMs is kept for the callers; a stalled transfer ends by
    // the low-speed rule. True when the target was replaced, when the
    // transfer was complete but empty, and after deleteDownload.
    bool downloadToFile(unsigned long taskId, QString url, QString path, int timeoutMs, QVariant userData,
                        bool resume, QObject* progressReceiver);
    // Content length announced for the URL; 4294967295 when unknown or on
    // failure.
    unsigned int GetTotalFileLenth(QString url);

    void pauseDownload() { m_paused = true; }
    void continueDownload() { m_paused = false; }
    void deleteDownload() { m_deleted = true; }
    bool isPauseDownload() const { return m_paused; }
    // Bytes per millisecond over the last sample window.
    int getSpeed() const { return m_speed; }
    qint64 getAlreadyDownloadLen() const { return m_downloaded; }

    // Ends every running download at its next received block, and every
    // download submitted before this call without an attempt. Later
    // downloads are not affected.
    static void StopAll();
    // The stop generation downloads are bound to; a download bound to an
    // older generation than the current one is stopped.
    static quint64 CurrentStopGeneration();
    // Binds this object to a stop generation taken when its download was
    // submitted (default: the generation when downloadToFile starts).
    void BindStopGeneration(quint64 generation)
    {
        m_boundGeneration = generation;
        m_hasBoundGeneration = true;
    }

    // A transfer slower than bytesPerSecond for seconds ends with a
    // time-out (defaults: 10 bytes/s for 60 s). Process-wide.
    static void SetLowSpeedRule(int bytesPerSecond, int seconds);

signals:
    void signDownloadProgress(unsigned long url_taskid, QString strProgress, QVariant var_task_data);

private:
    int doDwnloadToFile(const QString& url, qint64 startOffset, int timeoutMs);
    bool StopRequested() const;
    static size_t writeData(char* ptr, size_t size, size_t count, void* self);
    static int _curl_progress_callback(void* self, double dlTotal, double dlNow, double ulTotal,
                                       double ulNow);
    friend struct CurlDownloadCallbacks;

    QFile* m_file = nullptr;
    std::atomic<qint64> m_downloaded{0};
    qint64 m_sampleBytes = 0;
    std::atomic<int> m_speed{0};
    qint64 m_sampleTimeMs = 0;
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_deleted{false};
    unsigned long m_taskId = 0;
    QVariant m_userData;
    int m_lastPercent = 0;
    quint64 m_stopGeneration = 0; // of the download under way
    quint64 m_boundGeneration = 0;
    bool m_hasBoundGeneration = false;
};
