#include "common/IPCBase.h"

#include "ipc/LocalSocketServer.h"

#include <QLocalSocket>

IPCBase::IPCBase(const QString& name, QObject* parent) : QObject(parent), m_name(name) {}

QString IPCBase::path() const
{
    return LocalSocketServer::ServerPath(m_name);
}

bool IPCBase::start()
{
    return true;
}

bool IPCBase::send(const QByteArray& bytes)
{
    if (m_socket == nullptr || m_socket->state() != QLocalSocket::ConnectedState) {
        return false;
    }
    m_socket->write(bytes);
    return m_socket->flush();
}

bool IPCBase::deliver(const QByteArray& bytes)
{
    return Queue(m_socket, bytes);
}

bool IPCBase::Queue(QLocalSocket* socket, const QByteArray& bytes)
{
    if (socket == nullptr || socket->state() != QLocalSocket::ConnectedState) {
        return false;
    }
    if (socket->bytesToWrite() + bytes.size() > kMaxQueuedBytes) {
        return false;
    }
    return socket->write(bytes) == bytes.size();
}

void IPCBase::stop() {}
