#include "mainframe/MonitorServer.h"

#include "ipc/LocalSocketServer.h"

MonitorServer::MonitorServer() : m_server(new LocalSocketServer)
{
    m_server->start(QString::fromLatin1(kName));
}

MonitorServer::~MonitorServer()
{
    // A handler of the server may be what ends its owner.
    m_server->deleteLater();
}

void MonitorServer::Tell(const QJsonObject& message)
{
    m_server->sendMsg(message);
}
