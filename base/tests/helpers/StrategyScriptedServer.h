#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 whose answers a test scripts,
// including answers no real server should give: garbage, or none at all.
// Lives on the test's thread; WaitFor runs it.
class StrategyScriptedServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray rawHeaders;
        QByteArray body;
    };
    struct Answer
    {
        enum Kind
        {
            Reply = 1,
            Hang,
            Close
        } kind = Reply;
        int status = 200;
        QByteArray body;
    };
    using Script = std::function<Answer(const Request&)>;

    explicit StrategyScriptedServer(Script script) : m_script(std::move(script))
    {
        connect(&m_server, &QTcpServer::newConnection, this, &StrategyScriptedServer::onConnection);
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    }

    ~StrategyScriptedServer() override
    {
        for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) {
            socket->disconnect(this);
            delete socket;
        }
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    const QList<Request>& requests() const { return m_requests; }
    int count(const QByteArray& method) const
    {
        int n = 0;
        for (const auto& r : m_requests) {
            n += r.method == method ? 1 : 0;
        }
        return n;
    }

    static Answer Json(const QByteArray& body) { return Answer{Answer::Reply, 200, body}; }
    static Answer Hang() { return Answer{Answer::Hang, 0, QByteArray()}; }

private slots:
    void onConnection()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        }
    }

    void onData(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            Request request;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            request.rawHeaders = buffer.left(end);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0) {
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
                }
            }
            const int length = request.headers.value("content-length").toInt();
            if (buffer.size() < end + 4 + length) {
                return;
            }
            request.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            m_requests.append(request);
            const Answer answer = m_script(request);
            if (answer.kind == Answer::Close) {
                socket->disconnectFromHost();
                return;
            }
            if (answer.kind == Answer::Hang) {
                continue;
            }
            socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                          " OK\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
        }
    }

private:
    Script m_script;
    QTcpServer m_server;
    QList<Request> m_requests;
    QMap<QTcpSocket*, QByteArray> m_buffers;
};
