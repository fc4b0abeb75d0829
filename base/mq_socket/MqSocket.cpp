#include "mq_socket/MqSocket.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <cerrno>
#include <curl/curl.h>
#include <poll.h>

namespace mq {

namespace {

constexpr int kIoTimeoutMs = 5000;

bool WaitSocket(CURL* curl, bool forWrite)
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK || socket == CURL_SOCKET_BAD) {
        return false;
    }
    pollfd p{socket, short(forWrite ? POLLOUT : POLLIN), 0};
    // A signal (a reaped child, a stop and continue) is no time-out.
    int ready = 0;
    do {
        ready = poll(&p, 1, kIoTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

} // namespace

CAliyunLogSocket::CAliyunLogSocket(MqSettings settings) : m_settings(std::move(settings))
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

void CAliyunLogSocket::Log(const QString& line) const
{
    if (m_settings.log) {
        m_settings.log(line);
    }
}

QByteArray CAliyunLogSocket::Signature(const QByteArray& body, int64_t timeMs, const QByteArray& secretKey)
{
    const QByteArray digest = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
    const QByteArray text = QByteArray(kTopic) + '\n' + kProducerId + '\n' + digest + '\n' +
                            QByteArray::number(static_cast<qlonglong>(timeMs));
    return QMessageAuthenticationCode::hash(text, secretKey, QCryptographicHash::Sha1).toBase64();
}

CAliyunLogSocket::~CAliyunLogSocket()
{
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        m_stop = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_sender.joinable()) {
        m_sender.join();
    }
    std::lock_guard<std::mutex> g(m_sendLock);
    Disconnect();
}

std::string CAliyunLogSocket::BuildRequest(const std::string& body, int64_t timeMs) const
{
    if (body.empty()) {
        return {};
    }
    const QByteArray signature =
        Signature(QByteArray::fromStdString(body), timeMs, m_settings.secretKey.toUtf8());
    const QUrl url(m_settings.url);
    const QString path =
        url.path().isEmpty() || url.path() == QLatin1String("/") ? QStringLiteral("/message/") : url.path();
    const std::string target =
        path.toStdString() + "?topic=" + kTopic + "&time=" + std::to_string(timeMs) + "&tag=http&key=http";
    // The port belongs to the host header whenever the URL names one.
    const std::string host = url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toStdString();
    return "POST " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nAccept: */*\r\nAccesskey:" + m_settings.accessKey.toStdString() +
           "\r\nProducerId:" + kProducerId + "\r\nSignature: " + signature.toStdString() +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

int CAliyunLogSocket::Post(const std::string& body, bool queued)
{
    if (body.empty()) {
        return 0;
    }
    if (body.size() > kMaxBodyBytes) {
        Log(QStringLiteral("CAliyunLogSocket::Post record of %1 bytes refused (limit %2)")
                .arg(body.size())
                .arg(kMaxBodyBytes));
        return 0;
    }
    if (!m_settings.Enabled()) {
        return 0;
    }
    const std::string request = BuildRequest(body, int64_t(QDateTime::currentMSecsSinceEpoch()));
    if (!queued) {
        return SendNow(request);
    }
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        m_queue.push_back(request);
        if (!m_sender.joinable()) {
            m_sender = std::thread([this] { SenderLoop(); });
        }
    }
    m_wake.notify_one();
    return 1;
}

bool CAliyunLogSocket::WaitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> g(m_queueLock);
    return m_idle.wait_for(g, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_queue.empty() && !m_busy; });
}

void CAliyunLogSocket::SenderLoop()
{
    std::unique_lock<std::mutex> g(m_queueLock);
    for (;;) {
        m_wake.wait(g, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop) {
            break;
        }
        const std::string request = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        g.unlock();
        SendNow(request);
        g.lock();
        m_busy = false;
        if (m_queue.empty()) {
            m_idle.notify_all();
        }
    }
    m_busy = false;
    m_idle.notify_all();
}

bool CAliyunLogSocket::Connect()
{
    Disconnect();
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return false;
    }
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, m_settings.httpsOnly ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_URL, m_settings.url.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(kIoTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_settings.caBundle.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(m_settings.caBundle).constData());
    }
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        Log(QStringLiteral("CAliyunLogSocket::Connect failed: %1")
                .arg(QString::fromUtf8(curl_easy_strerror(code))));
        curl_easy_cleanup(curl);
        return false;
    }
    m_curl = curl;
    m_connectedAt = QDateTime::currentSecsSinceEpoch();
    return true;
}

void CAliyunLogSocket::Disconnect()
{
    if (m_curl != nullptr) {
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
        m_curl = nullptr;
    }
}

int CAliyunLogSocket::Exchange(const std::string& request, bool* transportFailed)
{
    *transportFailed = true;
    CURL* curl = static_cast<CURL*>(m_curl);
    size_t sent = 0;
    while (sent < request.size()) {
        size_t n = 0;
        const CURLcode code = curl_easy_send(curl, request.data() + sent, request.size() - sent, &n);
        if (code == CURLE_AGAIN) {
            if (!WaitSocket(curl, true)) {
                return 0;
            }
            continue;
        }
        if (code != CURLE_OK) {
            return 0;
        }
        sent += n;
    }
    // The reply: its status decides; its body is read so that the connection
    // stays usable.
    std::string reply;
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;
    for (;;) {
        char buffer[4096];
        size_t n = 0;
        const CURLcode code = curl_easy_recv(curl, buffer, sizeof buffer, &n);
        if (code == CURLE_AGAIN) {
            if (!WaitSocket(curl, false)) {
                return 0;
            }
            continue;
        }
        if (code != CURLE_OK || n == 0) {
            return 0;
        }
        reply.append(buffer, n);
        if (reply.size() > kMaxBodyBytes) {
            Log(QStringLiteral("CAliyunLogSocket::SendNow reply too large; connection dropped"));
            Disconnect();
            *transportFailed = false;
            return 0;
        }
        if (headerEnd == std::string::npos) {
            headerEnd = reply.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                const QByteArray head = QByteArray::fromStdString(reply.substr(0, headerEnd)).toLower();
                const int at = head.indexOf("\r\ncontent-length:");
                contentLength = at < 0 ? 0
                                       : size_t(head.mid(at + 17, head.indexOf("\r\n", at + 2) - at - 17)
                                                    .trimmed()
                                                    .toULongLong());
                if (at < 0 || head.contains("\r\nconnection: close")) {
                    m_connectedAt = 0; // not reusable
                }
            }
        }
        if (headerEnd != std::string::npos && reply.size() >= headerEnd + 4 + contentLength) {
            break;
        }
    }
    *transportFailed = false;
    const QByteArray statusLine = QByteArray::fromStdString(reply.substr(0, reply.find("\r\n")));
    const int status = statusLine.split(' ').value(1).toInt();
    if (status < 200 || status >= 300) {
        const std::string body =
            headerEnd == std::string::npos ? std::string() : reply.substr(headerEnd + 4, 200);
        Log(QStringLiteral("CAliyunLogSocket::SendNow message refused: HTTP %1 %2")
                .arg(status)
                .arg(QString::fromUtf8(body.data(), int(body.size()))));
        return 0;
    }
    return 1;
}

int CAliyunLogSocket::SendNow(const std::string& request)
{
    std::lock_guard<std::mutex> g(m_sendLock);
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    if (m_curl == nullptr || now - m_connectedAt > kReuseSeconds) {
        if (!Connect()) {
            return 0;
        }
    }
    bool transportFailed = false;
    int result = Exchange(request, &transportFailed);
    if (transportFailed) {
        // The kept connection may have been closed by the peer: once more.
        if (!Connect()) {
            return 0;
        }
        result = Exchange(request, &transportFailed);
    }
    if (transportFailed) {
        Disconnect();
        Log(QStringLiteral("CAliyunLogSocket::SendNow send failed; record dropped"));
    }
    return result;
}

} // namespace mq
