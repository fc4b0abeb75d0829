#pragma once

#include "strategy/StrunaCallbacks.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

typedef void CURL;
typedef void CURLM;
struct curl_slist;

// What the long-poll thread tells its owner.
class struna_status_asyn_notify_callback
{
public:
    virtual ~struna_status_asyn_notify_callback() = default;
    // A long poll ended; false when its body was of no use (empty, not JSON,
    // or an error code), which makes the thread back off before the next one.
    virtual bool OnLongPollReply(QByteArray& body) = 0;
    virtual void RequestSync() = 0;
};

// Holds the long-poll request state.
class syn_client_http_thread : public QThread
{
    Q_OBJECT
public:
    struct requese_resposne_entry_context
    {
        syn_client_http_thread* owner = nullptr;
        QByteArray body;
        QByteArray headers;
        int64_t requestNumber = 0;
        int code = 0;
        CURL* handle = nullptr;
    };

    ~syn_client_http_thread() override;

    // Starts the loop unless it runs; true.
    bool StartPolling();
    // Ends the loop, interrupting a transfer in flight, and waits for it.
    void StopPolling();
    void SetSinceTime(int64_t sinceTime) { m_sinceTime = sinceTime; }
    int64_t SinceTime() const { return m_sinceTime; }
    // Only while the thread is not running.
    void SetReplyCallback(struna_status_asyn_notify_callback* callback) { m_replyCallback = callback; }
    // Pause after a failed long poll: first, doubled each time, capped.
    void SetRetryDelays(int firstMs, int maxMs);

    static constexpr int kTransferTimeoutMs = 300000;
    static constexpr int kServerWaitSec = 119;

protected:
    syn_client_http_thread() = default;
    void BuildLongPollRequest();
    std::shared_ptr<requese_resposne_entry_context> AddRequestEntry(int64_t requestNumber);
    void ReleaseCurrentHandle();
    static QString FormatPollLog(const QByteArray& body, int code, const QString& url,
                                 const QString& requestTime);
    // Waits delayMs unless a stop comes first; false when stopping.
    bool PauseUnlessStopped(int delayMs);
    virtual void WakeTransfer() {}

    int m_timeoutMs = kTransferTimeoutMs;
    std::atomic<int64_t> m_sinceTime{0};
    QString m_url;
    CURL* m_currentHandle = nullptr;
    curl_slist* m_headerList = nullptr;
    std::atomic<bool> m_stopRequested{true};
    struna_status_asyn_notify_callback* m_replyCallback = nullptr;
    std::map<int64_t, std::shared_ptr<requese_resposne_entry_context>> m_entries;
    std::atomic<int> m_firstRetryMs{1000};
    std::atomic<int> m_maxRetryMs{60000};
    std::mutex m_pauseLock;
    std::condition_variable m_pauseCondition;
};

// Runs the long poll over libcurl's multi interface.
class asyn_client_http_thread : public syn_client_http_thread
{
    Q_OBJECT
public:
    asyn_client_http_thread() = default;
    ~asyn_client_http_thread() override;

    // Long polls started so far (tests watch for spinning).
    int PollCount() const { return m_pollCount.load(); }

protected:
    void run() override;
    void WakeTransfer() override;

private:
    std::shared_ptr<requese_resposne_entry_context> TakeEntryByHandle(CURL* handle);
    int WaitForSockets();

    std::mutex m_multiLock; // guards the handle's existence for WakeTransfer
    CURLM* m_multiHandle = nullptr;
    std::atomic<int> m_pollCount{0};
};

// The strategy engine's push channel: long-polls the notify endpoint and,
// after each change mark, asks the sync endpoint for the commands.
//
// Threads: the long poll and the sync requests it triggers run on the poll
// thread; sync replies, the notify callback and the version write run on
// the thread that owns this object (it needs an event loop).
class http_communicator : public QObject, public struna_status_asyn_notify_callback
{
    Q_OBJECT
public:
    http_communicator();
    ~http_communicator() override;

    void SetNotifyCallback(struna_notify_callback* callback) { m_notifyCallback = callback; }
    bool Start();
    void Stop();
    void SendSync();

    bool OnLongPollReply(QByteArray& body) override;
    void RequestSync() override { SendSync(); }

    asyn_client_http_thread& pollThread() { return m_pollThread; }
    int64_t LastTm() const { return m_lastTm; }

    // The sync request body for a version (indented JSON).
    static QByteArray BuildSyncBody(qint64 version);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    asyn_client_http_thread m_pollThread;
    int64_t m_lastTm = 0;
    struna_notify_callback* m_notifyCallback = nullptr;
    // Owner thread only. Two syncs in flight would carry the same version
    // and hand the same commands on twice.
    bool m_syncInFlight = false;
    bool m_syncWanted = false;
};
