#include "common/IPCInterface.h"

#include "common/IPCClient.h"
#include "common/IPCServer.h"
#include "common/RelayFrame.h"

namespace {

// Stops listening or connecting at once; the object itself goes at the next
// turn of the event loop, as it may be inside one of its own signals.
void StopAndDelete(IPCBase* transport)
{
    transport->stop();
    transport->deleteLater();
}

} // namespace

IPCInterface::IPCInterface(int type, const QString& name, QObject* parent) : QObject(parent)
{
    if (type == kIPCClient) {
        m_transport = QSharedPointer<IPCBase>(new IPCClient(name), &StopAndDelete);
    } else if (type == kIPCServer) {
        m_transport = QSharedPointer<IPCBase>(new IPCServer(name), &StopAndDelete);
    }
    if (m_transport) {
        connect(m_transport.data(), &IPCBase::emitRecvData, this, &IPCInterface::emitRecvData);
        connect(m_transport.data(), &IPCBase::connectionLost, this, &IPCInterface::connectionLost);
    }
}

bool IPCInterface::start()
{
    return m_transport && m_transport->start();
}

void IPCInterface::stop()
{
    if (m_transport) {
        m_transport->stop();
    }
}

bool IPCInterface::send(const QString& text)
{
    if (!m_transport) {
        return false;
    }
    return m_transport->deliver(relay::EncodeMessage(text));
}

int IPCInterface::clientCount() const
{
    auto* server = qobject_cast<IPCServer*>(m_transport.data());
    return server ? server->clientCount() : 0;
}

QList<qint64> IPCInterface::peerPids() const
{
    auto* server = qobject_cast<IPCServer*>(m_transport.data());
    return server ? server->peerPids() : QList<qint64>();
}
