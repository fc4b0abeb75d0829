/*
 * Serves one request per connection and then closes it. A new connection is wrapped in a socket,
 * encrypted if a certificate was loaded, and handed to serve on each arrival of data until the
 * request header is complete. Everything runs in the server's own thread from its event loop, so
 * the maps and counters need no lock, but a test must keep that loop turning to get an answer.
 */
#pragma once

#include <QFile>
#include <QMap>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

// A small HTTP/1.1 server on 127.0.0.1 for the real-engine tests: plain or
// TLS, serving fixed pages by path and counting what reached it.
namespace browsertest {

class LoopbackServer : public QTcpServer
{
public:
    // Plain HTTP without certificate files.
    LoopbackServer(const QString& certPem = {}, const QString& keyPem = {})
    {
        if (!certPem.isEmpty()) {
            QFile c(certPem);
            QFile k(keyPem);
            // TLS is switched on only when both files open; otherwise the server speaks plain HTTP
            // and url() says so.
            if (c.open(QIODevice::ReadOnly) && k.open(QIODevice::ReadOnly)) {
                m_cert = QSslCertificate(c.readAll());
                m_key = QSslKey(k.readAll(), QSsl::Rsa);
                // QSslKey must be told the algorithm, so RSA is tried first and a null key means
                // another kind. The first read left the file at its end, hence the seek before the
                // EC attempt.
                if (m_key.isNull()) {
                    k.seek(0);
                    m_key = QSslKey(k.readAll(), QSsl::Ec);
                }
                m_tls = true;
            }
        }
        // Port 0 lets the system pick a free port, which url() reads back, so servers running side
        // by side do not collide.
        listen(QHostAddress::LocalHost, 0);
    }
    void setPage(const QString& path, const QByteArray& html) { m_pages[path] = html; }
    // A page answered with another status (its body may be empty).
    void setAnswer(const QString& path, int status, const QByteArray& body)
    {
        m_pages[path] = body;
        m_statuses[path] = status;
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(m_tls ? "https" : "http")
            .arg(serverPort())
            .arg(path);
    }
    int connections = 0;
    QStringList requests;

protected:
    void incomingConnection(qintptr fd) override
    {
        // Counts connections that never send a request too, such as those whose TLS handshake
        // fails, so it can exceed the size of requests.
        ++connections;
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            delete socket;
            return;
        }
        // The socket is also the context object, so the connection ends with it and the lambda
        // cannot run on a deleted socket.
        connect(socket, &QSslSocket::readyRead, socket, [this, socket]() { serve(socket); });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        if (m_tls) {
            QSslConfiguration config = socket->sslConfiguration();
            config.setLocalCertificate(m_cert);
            config.setPrivateKey(m_key);
            // No certificate is asked of the client.
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            socket->setSslConfiguration(config);
            socket->startServerEncryption();
        }
    }

private:
    void serve(QSslSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        // A header may arrive in several pieces; nothing is answered until its closing blank line
        // is there. A request body is not waited for.
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        // "GET /a HTTP/1.1" splits into three parts, of which the second is the path. The parts
        // are copies, so they outlast the removal of the buffer below.
        const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_buffers.remove(socket);
        const QString path = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
        requests << path;
        const bool known = m_pages.contains(path);
        const QByteArray body = known ? m_pages.value(path) : QByteArray("not found");
        // A page without a status of its own answers 200, and an unknown path 404.
        const int status = known ? m_statuses.value(path, 200) : 404;
        QByteArray reply =
            "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK\r\n" : " Error\r\n");
        reply += "Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body;
        socket->write(reply);
        // Closes only after the pending reply is written; the disconnected signal then deletes the
        // socket.
        socket->disconnectFromHost();
    }

    bool m_tls = false;
    QSslCertificate m_cert;
    QSslKey m_key;
    QMap<QString, QByteArray> m_pages;
    QMap<QString, int> m_statuses;
    QMap<QSslSocket*, QByteArray> m_buffers;
};

} // namespace browsertest
