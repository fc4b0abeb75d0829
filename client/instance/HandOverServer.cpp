#include "instance/HandOverServer.h"

#include "instance/HandOver.h"
#include "log/LogManager.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The peer's uid from the kernel; -1 when it cannot be told.
long long PeerUid(QLocalSocket* socket)
{
    struct ucred credentials
    {
    };
    socklen_t length = sizeof credentials;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return -1;
    }
    return credentials.uid;
}

} // namespace

HandOverServer::HandOverServer(QObject* parent) : QObject(parent), m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &HandOverServer::OnNewConnection);
}

HandOverServer::~HandOverServer()
{
    Close();
}

bool HandOverServer::Listen(const QString& path)
{
    QLocalServer::removeServer(path);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("listen %1 failed: %2").arg(path, m_server->errorString()));
        return false;
    }
    m_path = path;
    return true;
}

void HandOverServer::Close()
{
    const QList<QLocalSocket*> sockets = m_peers.keys();
    for (QLocalSocket* socket : sockets) {
        Forget(socket);
        socket->abort();
        socket->deleteLater();
    }
    m_held.clear();
    if (m_server->isListening()) {
        m_server->close();
        QLocalServer::removeServer(m_path);
    }
}

void HandOverServer::SetHandler(Handler handler)
{
    m_handler = std::move(handler);
    if (!m_handler) {
        return;
    }
    const QList<Held> held = m_held;
    m_held.clear();
    for (const Held& item : held) {
        Deliver(item.socket.data(), item.message, item.content);
    }
}

void HandOverServer::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        const long long uid = PeerUid(socket);
        if (uid != static_cast<long long>(::getuid())) {
            QZ_LOG(LogLevel::Error, QStringLiteral("hand-over peer of uid %1 refused").arg(uid));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        Peer peer;
        peer.idle = new QTimer(socket);
        peer.idle->setSingleShot(true);
        connect(peer.idle, &QTimer::timeout, this,
                [this, socket]() { Drop(socket, QStringLiteral("silent for %1 ms").arg(kIdleTimeoutMs)); });
        peer.idle->start(kIdleTimeoutMs);
        m_peers.insert(socket, peer);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { OnReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket]() {
            Forget(socket);
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0) {
            OnReadyRead(socket);
        }
    }
}

void HandOverServer::OnReadyRead(QLocalSocket* socket)
{
    auto it = m_peers.find(socket);
    if (it == m_peers.end()) {
        return;
    }
    it->buffer += socket->readAll();
    for (;;) {
        it = m_peers.find(socket);
        if (it == m_peers.end() || it->buffer.size() < 4) {
            return;
        }
        const quint32 length = qFromBigEndian<quint32>(it->buffer.constData());
        if (length == 0 || length > handover::kMaxFrameBytes) {
            Drop(socket, QStringLiteral("frame of %1 bytes").arg(length));
            return;
        }
        if (static_cast<quint32>(it->buffer.size()) < 4 + length) {
            return;
        }
        const QByteArray body = it->buffer.mid(4, static_cast<int>(length));
        it->buffer.remove(0, static_cast<int>(4 + length));
        int message = 0;
        QString content;
        QString why;
        if (!handover::DecodeFrame(body, &message, &content, &why)) {
            Drop(socket, why);
            return;
        }
        it->idle->start(kIdleTimeoutMs);
        Deliver(socket, message, content);
    }
}

void HandOverServer::Deliver(QLocalSocket* socket, int message, const QString& content)
{
    if (!m_handler) {
        if (m_held.size() >= kMaxHeldMessages) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("hand-over message %1 dropped: too many held").arg(message));
            return;
        }
        m_held.append(Held{QPointer<QLocalSocket>(socket), message, content});
        return;
    }
    QPointer<QLocalSocket> guard(socket);
    m_handler(message, content);
    if (guard && m_peers.contains(socket)) {
        socket->write(handover::EncodeAck(message));
        socket->flush();
    }
}

void HandOverServer::Drop(QLocalSocket* socket, const QString& reason)
{
    if (!m_peers.contains(socket)) {
        return;
    }
    QZ_LOG(LogLevel::Error, QStringLiteral("hand-over peer dropped: %1").arg(reason));
    Forget(socket);
    socket->abort();
    socket->deleteLater();
    emit PeerDropped(reason);
}

void HandOverServer::Forget(QLocalSocket* socket)
{
    auto it = m_peers.find(socket);
    if (it == m_peers.end()) {
        return;
    }
    if (it->idle) {
        it->idle->stop();
    }
    socket->disconnect(this);
    m_peers.erase(it);
}
