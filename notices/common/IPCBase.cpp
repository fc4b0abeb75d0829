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
    if (m_socket == nullptr || m_socket->state() != QLocalSocket::ConnectedState) {
        return false;
    }
    if (m_socket->bytesToWrite() + bytes.size() > kMaxQueuedBytes) {
        return false;
    }
    return m_socket->write(bytes) == bytes.size();
}

void IPCBase::stop() {}
