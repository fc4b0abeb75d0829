#include "ipc/LocalSocketServer.h"

#include "common/AppPaths.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QtEndian>
#include <mutex>

LocalSocketServer::LocalSocketServer(QObject* parent) : QObject(parent), m_server(new QLocalServer)
{
    connect(m_server, &QLocalServer::newConnection, this, &LocalSocketServer::serverNewConnectionHandler);
}

LocalSocketServer::~LocalSocketServer()
{
    stop();
    delete m_server;
}

QString LocalSocketServer::ServerPath(const QString& name)
{
    if (name.contains('/')) {
        return name;
    }
    return AppPaths::RuntimeSocket(name);
}

QString LocalSocketServer::fullServerName() const
{
    return m_server->fullServerName();
}

bool LocalSocketServer::start(const QString& name)
{
    const QString path = ServerPath(name);
    if (!name.contains('/')) {
        AppPaths::EnsureDir(AppPaths::RuntimeDir());
    }
    QLocalServer::removeServer(path);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const bool ok = m_server->listen(path);
    if (!ok) {
        QZ_LOG(LogLevel::Error, QStringLiteral("listen %1 failed: %2").arg(path, m_server->errorString()));
    }
    return ok;
}

void LocalSocketServer::stop()
{
    QList<QLocalSocket*> sockets;
    {
        std::lock_guard lock(m_lock);
        sockets = m_clients.keys();
        m_clients.clear();
    }
    for (QLocalSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_server->close();
}

void LocalSocketServer::SetStatisLogHandler(StatisLogHandler handler)
{
    std::lock_guard lock(m_lock);
    m_handler = std::move(handler);
}

bool LocalSocketServer::isClient(QLocalSocket* socket) const
{
    std::lock_guard lock(m_lock);
    return m_clients.contains(socket);
}

int LocalSocketServer::clientCount() const
{
    std::lock_guard lock(m_lock);
    return m_clients.size();
}

int LocalSocketServer::LogTypeForCmd(const QString& cmd)
{
    static const QHash<QString, int> table = {
        {"device_log", 7},  {"clear_log", 2},      {"detail_log", 3},    {"clean_select_log", 4},
        {"refresh_log", 5}, {"close_card_log", 6}, {"cpu_clean_num", 8},
    };
    return table.value(cmd, -1);
}

QByteArray LocalSocketServer::EncodeFrame(const QJsonObject& message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    QByteArray frame(4, '\0');
    qToBigEndian(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

void LocalSocketServer::sendMsg(const QJsonObject& message)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, message]() { sendMsg(message); }, Qt::QueuedConnection);
        return;
    }
    QList<QLocalSocket*> sockets;
    {
        std::lock_guard lock(m_lock);
        sockets = m_clients.keys();
    }
    for (QLocalSocket* socket : sockets) {
        sendMsg(socket, message);
    }
}

void LocalSocketServer::sendMsg(QLocalSocket* socket, const QJsonObject& message)
{
    if (QThread::currentThread() != thread()) {
        QPointer<QLocalSocket> guard(socket);
        QMetaObject::invokeMethod(
            this,
            [this, guard, message]() {
                if (guard) {
                    sendMsg(guard.data(), message);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    {
        std::lock_guard lock(m_lock);
        if (socket == nullptr || !m_clients.contains(socket)) {
            return;
        }
    }
    socket->write(EncodeFrame(message));
    socket->flush();
}

void LocalSocketServer::serverNewConnectionHandler()
{
    while (m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (socket == nullptr) {
            break;
        }
        connect(socket, &QLocalSocket::readyRead, this, &LocalSocketServer::socketReadyReadHandler);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket]() {
            {
                std::lock_guard lock(m_lock);
                m_clients.remove(socket);
            }
            socket->deleteLater();
        });
        {
            std::lock_guard lock(m_lock);
            m_clients.insert(socket, ClientState());
        }
        // Bytes may have arrived with the connection.
        if (socket->bytesAvailable() > 0) {
            QMetaObject::invokeMethod(this, "socketReadyReadHandler", Qt::QueuedConnection);
        }
    }
}

void LocalSocketServer::socketReadyReadHandler()
{
    QList<QLocalSocket*> sockets;
    if (auto* socket = qobject_cast<QLocalSocket*>(sender())) {
        sockets.append(socket);
    } else {
        std::lock_guard lock(m_lock);
        sockets = m_clients.keys();
    }
    for (QLocalSocket* socket : sockets) {
        QList<QByteArray> frames;
        bool drop = false;
        {
            std::lock_guard lock(m_lock);
            if (!m_clients.contains(socket)) {
                continue;
            }
            socketData(socket, frames, drop);
        }
        // Handled with no lock held: a handler may send or stop the server.
        QPointer<QLocalSocket> guard(socket);
        for (const QByteArray& frame : frames) {
            if (!guard || !isClient(socket)) {
                break;
            }
            doPacket(socket, frame);
        }
        if (drop && guard) {
            dropClient(socket, QStringLiteral("frame longer than %1 bytes").arg(kMaxFrameBytes));
        }
    }
}

void LocalSocketServer::socketData(QLocalSocket* socket, QList<QByteArray>& frames, bool& drop)
{
    ClientState& state = m_clients[socket];
    for (;;) {
        if (!state.haveLength) {
            if (socket->bytesAvailable() < 4) {
                return;
            }
            char header[4];
            if (socket->read(header, 4) != 4) {
                return;
            }
            const quint32 length = qFromBigEndian<quint32>(header);
            if (length > kMaxFrameBytes) {
                drop = true;
                return;
            }
            state.pendingLength = length;
            state.haveLength = true;
        }
        if (socket->bytesAvailable() < state.pendingLength) {
            return;
        }
        frames.append(socket->read(state.pendingLength));
        state.pendingLength = 0;
        state.haveLength = false;
    }
}

void LocalSocketServer::doPacket(QLocalSocket* socket, const QByteArray& frame)
{
    if (frame.isEmpty() || socket == nullptr) {
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(frame, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        dropClient(socket, QStringLiteral("malformed frame (%1)").arg(error.errorString()));
        return;
    }
    const QJsonObject object = document.object();
    const QString cmd = object.value("cmd").toString();
    const QString content = object.value("content").toString();
    QZ_LOG(LogLevel::Plain, QStringLiteral("LocalSocketServer::doPacket %1").arg(cmd));

    const int logType = LogTypeForCmd(cmd);
    if (logType > 0) {
        StatisLogHandler handler;
        {
            std::lock_guard lock(m_lock);
            handler = m_handler;
        }
        if (handler) {
            handler(kMonitorLogEventId, logType, content);
        }
    }
    emit messageReceived(cmd, content);
}

void LocalSocketServer::dropClient(QLocalSocket* socket, const QString& reason)
{
    {
        std::lock_guard lock(m_lock);
        if (!m_clients.remove(socket)) {
            return;
        }
    }
    QZ_LOG(LogLevel::Error, QStringLiteral("client closed: %1").arg(reason));
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    emit clientDropped();
}
