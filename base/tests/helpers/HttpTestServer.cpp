#include "tests/helpers/HttpTestServer.h"

#include "testsupport/TestEnv.h"

#include <QUrlQuery>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray ReasonOf(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

QByteArray HttpTestRequest::Header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            return h.second;
        }
    }
    return {};
}

QString HttpTestRequest::Query(const QString& name) const
{
    return QUrlQuery(QString::fromUtf8(query)).queryItemValue(name, QUrl::FullyDecoded);
}

bool HttpTestConnection::Send(const QByteArray& bytes)
{
    if (m_dropped) {
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        int n = 0;
        if (m_ssl) {
            n = SSL_write(static_cast<SSL*>(m_ssl), bytes.constData() + done, int(bytes.size() - done));
        } else {
            n = int(::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL));
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

bool HttpTestConnection::SendHead(int status, const HttpHeaders& headers)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonOf(status) + "\r\n";
    for (const auto& h : headers) {
        head += h.first + ": " + h.second + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    return Send(head);
}

bool HttpTestConnection::Respond(int status, const QByteArray& body, HttpHeaders headers)
{
    headers.append({"Content-Length", QByteArray::number(body.size())});
    return SendHead(status, headers) && Send(body);
}

bool HttpTestConnection::ServeBytes(const HttpTestRequest& request, const QByteArray& content)
{
    const QByteArray range = request.Header("Range");
    if (range.startsWith("bytes=") && range.endsWith('-')) {
        const qint64 from = range.mid(6, range.size() - 7).toLongLong();
        if (from >= content.size()) {
            return Respond(416, QByteArray(),
                           {{"Content-Range", "bytes */" + QByteArray::number(content.size())}});
        }
        return Respond(206, content.mid(int(from)),
                       {{"Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                              QByteArray::number(content.size() - 1) + '/' +
                                              QByteArray::number(content.size())}});
    }
    return Respond(200, content);
}

bool HttpTestConnection::Pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_server->m_lock);
    return !m_server->m_stopCv.wait_for(lock, std::chrono::milliseconds(testsupport::Quiet(ms)),
                                        [this] { return m_server->m_stopping.load(); });
}

void HttpTestConnection::Drop()
{
    if (!m_dropped) {
        m_dropped = true;
        ::shutdown(m_fd, SHUT_RDWR);
    }
}

HttpTestServer::HttpTestServer() = default;

HttpTestServer::HttpTestServer(const QString& certFile, const QString& keyFile)
    : m_certFile(certFile), m_keyFile(keyFile)
{
}

HttpTestServer::~HttpTestServer()
{
    Stop();
}

qint64 HttpTestServer::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool HttpTestServer::Start()
{
    std::signal(SIGPIPE, SIG_IGN);
    if (!m_certFile.isEmpty()) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, m_certFile.toLocal8Bit().constData()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, m_keyFile.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1) {
            SSL_CTX_free(ctx);
            return false;
        }
        m_sslContext = ctx;
    }
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(m_listenFd, 64) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_port = ntohs(addr.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void HttpTestServer::Stop()
{
    if (m_listenFd < 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_stopping = true;
        for (int fd : m_openFds) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    m_stopCv.notify_all();
    ::shutdown(m_listenFd, SHUT_RDWR);
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> g(m_lock);
        connections.swap(m_connections);
    }
    for (auto& t : connections) {
        t.join();
    }
    ::close(m_listenFd);
    m_listenFd = -1;
    SSL_CTX_free(static_cast<SSL_CTX*>(m_sslContext));
    m_sslContext = nullptr;
}

void HttpTestServer::Route(const QByteArray& path, Handler handler)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_routes[path] = std::move(handler);
}

void HttpTestServer::RouteDefault(Handler handler)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_default = std::move(handler);
}

QString HttpTestServer::Url(const QString& pathAndQuery) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_certFile.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"))
        .arg(m_port)
        .arg(pathAndQuery);
}

QList<HttpTestRequest> HttpTestServer::Requests() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

int HttpTestServer::CountFor(const QByteArray& path) const
{
    std::lock_guard<std::mutex> g(m_lock);
    int n = 0;
    for (const auto& r : m_requests) {
        n += r.path == path ? 1 : 0;
    }
    return n;
}

void HttpTestServer::AcceptLoop()
{
    while (!m_stopping) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (m_stopping || (errno != EINTR && errno != ECONNABORTED)) {
                return;
            }
            continue;
        }
        std::lock_guard<std::mutex> g(m_lock);
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_openFds.insert(fd);
        m_connections.emplace_back([this, fd] { Serve(fd); });
    }
}

int HttpTestServer::ReadSome(HttpTestConnection& c, char* buffer, int size)
{
    if (c.m_ssl) {
        return SSL_read(static_cast<SSL*>(c.m_ssl), buffer, size);
    }
    return int(::recv(c.m_fd, buffer, size_t(size), 0));
}

bool HttpTestServer::ReadRequest(HttpTestConnection& c, HttpTestRequest& request)
{
    QByteArray data;
    char buffer[16384];
    int headEnd = -1;
    while ((headEnd = data.indexOf("\r\n\r\n")) < 0) {
        if (data.size() > 65536) {
            return false;
        }
        const int n = ReadSome(c, buffer, sizeof(buffer));
        if (n <= 0) {
            return false;
        }
        data.append(buffer, n);
    }
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    if (first.size() < 3) {
        return false;
    }
    request.method = first[0];
    request.target = first[1];
    const int q = request.target.indexOf('?');
    request.path = q < 0 ? request.target : request.target.left(q);
    request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0) {
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    }
    QByteArray rest = data.mid(headEnd + 4);
    if (request.Header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
        c.Send("HTTP/1.1 100 Continue\r\n\r\n");
    }
    auto readMore = [&]() {
        const int n = ReadSome(c, buffer, sizeof(buffer));
        if (n <= 0) {
            return false;
        }
        rest.append(buffer, n);
        return true;
    };
    if (request.Header("Transfer-Encoding").toLower().contains("chunked")) {
        QByteArray body;
        for (;;) {
            int lineEnd = -1;
            while ((lineEnd = rest.indexOf("\r\n")) < 0) {
                if (!readMore()) {
                    return false;
                }
            }
            bool ok = false;
            const int size = rest.left(lineEnd).split(';').value(0).trimmed().toInt(&ok, 16);
            if (!ok) {
                return false;
            }
            while (rest.size() < lineEnd + 2 + size + 2) {
                if (!readMore()) {
                    return false;
                }
            }
            if (size == 0) {
                break;
            }
            body += rest.mid(lineEnd + 2, size);
            rest.remove(0, lineEnd + 2 + size + 2);
        }
        request.body = body;
    } else {
        const qint64 length = request.Header("Content-Length").toLongLong();
        while (rest.size() < length) {
            if (!readMore()) {
                return false;
            }
        }
        request.body = rest.left(int(length));
    }
    request.receivedMs = NowMs();
    return true;
}

void HttpTestServer::Serve(int fd)
{
    HttpTestConnection c;
    c.m_server = this;
    c.m_fd = fd;
    SSL* ssl = nullptr;
    bool ready = true;
    if (m_sslContext) {
        ssl = SSL_new(static_cast<SSL_CTX*>(m_sslContext));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            ++m_handshakeFailures;
            ready = false;
        }
        c.m_ssl = ssl;
    }
    HttpTestRequest request;
    if (ready && ReadRequest(c, request)) {
        Handler handler;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_requests.append(request);
            auto it = m_routes.find(request.path);
            handler = it != m_routes.end() ? it->second : m_default;
        }
        if (handler) {
            handler(request, c);
        } else {
            c.Respond(404, "not found");
        }
        if (ssl && !c.m_dropped) {
            SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_openFds.erase(fd);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}
