#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpTestRequest
{
    QByteArray method;
    QByteArray target; // as sent: path and query
    QByteArray path;
    QByteArray query;
    HttpHeaders headers;
    QByteArray body;
    qint64 receivedMs = 0; // steady clock, when the request was complete

    // Value of the first header of that name (letter case ignored).
    QByteArray Header(const QByteArray& name) const;
    // Value of a query parameter, percent-decoded.
    QString Query(const QString& name) const;
};

class HttpTestServer;

// One accepted connection, handed to a route's handler.
class HttpTestConnection
{
public:
    bool Send(const QByteArray& bytes);
    // Status line and headers (Connection: close added) without a body.
    bool SendHead(int status, const HttpHeaders& headers = {});
    // A whole response; Content-Length is added.
    bool Respond(int status, const QByteArray& body, HttpHeaders headers = {});
    // Serves content honouring "Range: bytes=N-" (206, or 416 past the end).
    bool ServeBytes(const HttpTestRequest& request, const QByteArray& content);
    // Waits; false as soon as the server stops.
    bool Pause(int ms);
    // Ends the connection at once, mid-response if need be.
    void Drop();

private:
    friend class HttpTestServer;
    HttpTestServer* m_server = nullptr;
    int m_fd = -1;
    void* m_ssl = nullptr;
    bool m_dropped = false;
};

// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for tests:
// one thread per connection, one request per connection, routes by exact
// path. With certificate files it speaks TLS.
class HttpTestServer
{
public:
    using Handler = std::function<void(const HttpTestRequest&, HttpTestConnection&)>;

    HttpTestServer();
    // TLS with this certificate chain and key (PEM files).
    HttpTestServer(const QString& certFile, const QString& keyFile);
    ~HttpTestServer();

    bool Start();
    void Stop();

    void Route(const QByteArray& path, Handler handler);
    // For paths without a route of their own (default: 404).
    void RouteDefault(Handler handler);

    quint16 Port() const { return m_port; }
    QString Url(const QString& pathAndQuery) const;

    QList<HttpTestRequest> Requests() const;
    int CountFor(const QByteArray& path) const;
    int TlsHandshakeFailures() const { return m_handshakeFailures.load(); }

    static qint64 NowMs();

private:
    friend class HttpTestConnection;
    void AcceptLoop();
    void Serve(int fd);
    bool ReadRequest(HttpTestConnection& c, HttpTestRequest& request);
    int ReadSome(HttpTestConnection& c, char* buffer, int size);

    QString m_certFile;
    QString m_keyFile;
    void* m_sslContext = nullptr;
    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_handshakeFailures{0};
    std::thread m_acceptThread;

    mutable std::mutex m_lock;
    std::condition_variable m_stopCv;
    std::map<QByteArray, Handler> m_routes;
    Handler m_default;
    QList<HttpTestRequest> m_requests;
    std::set<int> m_openFds;
    std::vector<std::thread> m_connections;
};
