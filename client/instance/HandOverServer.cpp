#include "instance/HandOverServer.h"

#include "common/PeerUser.h"
#include "instance/HandOver.h"
#include "log/LogManager.h"

#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

namespace {

} // namespace

// The socket side; every member is touched on the IO thread only.
class HandOverServer::Io : public QObject
{
public:
    explicit Io(HandOverServer* owner) : m_owner(owner) {}

    bool Listen(const QString& path, qintptr descriptor)
    {
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this, &Io::OnNewConnection);
        bool listening = false;
        if (descriptor >= 0) {
            listening = m_server->listen(descriptor);
        } else {
            QLocalServer::removeServer(path);
            m_server->setSocketOptions(QLocalServer::UserAccessOption);
            listening = m_server->listen(path);
        }
        if (!listening) {
            QZ_LOG(LogLevel::Error,
                   QStringLiteral("listen %1 failed: %2").arg(path, m_server->errorString()));
            delete m_server;
            m_server = nullptr;
        }
        return listening;
    }

    void Close(const QString& path)
    {
        const QList<QLocalSocket*> sockets = m_peers.keys();
        for (QLocalSocket* socket : sockets) {
            Forget(socket);
            socket->abort();
            delete socket;
        }
        if (m_server != nullptr) {
            m_server->close();
            delete m_server;
            m_server = nullptr;
            QLocalServer::removeServer(path);
        }
    }

private:
    void OnNewConnection()
    {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            PeerUser::Credentials peer;
            if (!PeerUser::IsUser(socket->socketDescriptor())) {
                PeerUser::Read(socket->socketDescriptor(), &peer);
                QZ_LOG(LogLevel::Error, QStringLiteral("hand-over peer of uid %1 refused").arg(peer.uid));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto* idle = new QTimer(socket);
            idle->setSingleShot(true);
            connect(idle, &QTimer::timeout, this, [this, socket]() {
                Drop(socket, QStringLiteral("silent for %1 ms").arg(kIdleTimeoutMs));
            });
            idle->start(kIdleTimeoutMs);
            m_peers.insert(socket, Peer{QByteArray(), idle});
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

    void OnReadyRead(QLocalSocket* socket)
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
            if (!m_owner->Reserve()) {
                Drop(
                    socket,
                    QStringLiteral("message %1 refused: %2 wait already").arg(message).arg(kMaxHeldMessages));
                return;
            }
            it->idle->start(kIdleTimeoutMs);
            // Taken: the answer goes out now, the handling follows on the
            // owner's thread whenever it is free.
            socket->write(handover::EncodeAck(message));
            socket->flush();
            HandOverServer* owner = m_owner;
            QMetaObject::invokeMethod(
                owner, [owner, message, content]() { owner->OnReceived(message, content); },
                Qt::QueuedConnection);
        }
    }

    void Drop(QLocalSocket* socket, const QString& reason)
    {
        if (!m_peers.contains(socket)) {
            return;
        }
        QZ_LOG(LogLevel::Error, QStringLiteral("hand-over peer dropped: %1").arg(reason));
        Forget(socket);
        socket->abort();
        socket->deleteLater();
        emit m_owner->PeerDropped(reason);
    }

    void Forget(QLocalSocket* socket)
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

    struct Peer
    {
        QByteArray buffer;
        QTimer* idle = nullptr;
    };

    HandOverServer* m_owner = nullptr;
    QLocalServer* m_server = nullptr;
    QHash<QLocalSocket*, Peer> m_peers;
};

HandOverServer::HandOverServer(QObject* parent) : QObject(parent), m_io(new Io(this))
{
    m_io->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("HandOverIO"));
    m_thread.start();
}

HandOverServer::~HandOverServer()
{
    Close();
    Io* io = m_io;
    QMetaObject::invokeMethod(
        io, [io]() { delete io; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool HandOverServer::Listen(const QString& path, qintptr descriptor)
{
    bool listening = false;
    Io* io = m_io;
    QMetaObject::invokeMethod(
        io, [io, path, descriptor, &listening]() { listening = io->Listen(path, descriptor); },
        Qt::BlockingQueuedConnection);
    if (listening) {
        m_path = path;
    }
    return listening;
}

void HandOverServer::Close()
{
    Io* io = m_io;
    const QString path = m_path;
    QMetaObject::invokeMethod(
        io, [io, path]() { io->Close(path); }, Qt::BlockingQueuedConnection);
    m_pending.fetch_sub(m_held.size());
    m_held.clear();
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
        m_pending.fetch_sub(1);
        m_handler(item.message, item.content);
    }
}

bool HandOverServer::Reserve()
{
    int pending = m_pending.load();
    while (pending < kMaxHeldMessages) {
        if (m_pending.compare_exchange_weak(pending, pending + 1)) {
            return true;
        }
    }
    return false;
}

void HandOverServer::OnReceived(int message, const QString& content)
{
    if (!m_handler) {
        m_held.append(Held{message, content});
        return;
    }
    m_pending.fetch_sub(1);
    m_handler(message, content);
}
