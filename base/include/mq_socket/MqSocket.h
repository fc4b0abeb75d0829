#pragma once

// The message-queue sender that the report program's online log and the
// setup programs' install statistics both post through: one signed HTTP
// request per record, over a connection of its own (plain or TLS by the
// URL's scheme, the peer always verified) that is kept for 30 s; queued
// records go out in order on a sender thread.
//
// The signature is the Base64 HMAC-SHA1, under the secret key, of
// "topic\nproducer\n<MD5 hex of the body>\n<time in ms>": a text of fixed
// size whatever the body.
//
// Qt Core and libcurl only, so that the setup programs link it beside the
// report program. Its lines go to the program's own log through the sink
// of the settings (both programs' logs mask secrets).
//
// Threads: Post from any thread; one lock serialises every use of the
// connection.

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace mq {

struct MqSettings
{
    // "https://host[:port]/path/"; an empty path or "/" posts to "/message/".
    QString url;
    QString accessKey;
    QString secretKey;
    // A PEM file of authorities to trust besides the system's; "" none.
    QString caBundle;
    // A plain-http URL is refused (a body that names a path on the machine).
    bool httpsOnly = false;
    // Where the sender's lines go; none: they are dropped.
    std::function<void(const QString&)> log;

    bool Enabled() const { return !url.isEmpty() && !accessKey.isEmpty() && !secretKey.isEmpty(); }
};

class CAliyunLogSocket
{
public:
    static constexpr const char* kTopic = "va-vevu-vedureziv";
    static constexpr const char* kProducerId = "PID_va-vevu-vedureziv";
    // A body above this is refused (logged).
    static constexpr size_t kMaxBodyBytes = 64 * 1024;
    static constexpr int kReuseSeconds = 30;

    explicit CAliyunLogSocket(MqSettings settings);
    ~CAliyunLogSocket();
    CAliyunLogSocket(const CAliyunLogSocket&) = delete;
    CAliyunLogSocket& operator=(const CAliyunLogSocket&) = delete;

    // 0 for an empty or refused body or settings that are not complete;
    // queued: 1 once queued; direct: 1 when the message queue accepted it
    // (HTTP 2xx).
    int Post(const std::string& body, bool queued);
    // The request text for a body at a time (ms since 1970); empty for an
    // empty body.
    std::string BuildRequest(const std::string& body, int64_t timeMs) const;
    static QByteArray Signature(const QByteArray& body, int64_t timeMs, const QByteArray& secretKey);
    // Waits until every queued record has been tried (tests, shutdown).
    bool WaitIdle(int timeoutMs);

private:
    void Log(const QString& line) const;
    int SendNow(const std::string& request);
    bool Connect();
    void Disconnect();
    int Exchange(const std::string& request, bool* transportFailed);
    void SenderLoop();

    MqSettings m_settings;
    std::mutex m_queueLock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::string> m_queue;
    bool m_stop = false;
    bool m_busy = false;
    std::thread m_sender;
    std::mutex m_sendLock;
    void* m_curl = nullptr;
    int64_t m_connectedAt = 0; // seconds since 1970 of the last successful connection
};

} // namespace mq
