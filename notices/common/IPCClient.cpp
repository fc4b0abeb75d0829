#include "common/IPCClient.h"

#include "common/LogWriter.h"

IPCClient::IPCClient(const QString& name, QObject* parent) : IPCBase(name, parent)
{
    m_socket = new QLocalSocket;
    connect(m_socket, &QLocalSocket::connected, this, &IPCClient::socketConnectedHandler);
    connect(m_socket, &QLocalSocket::readyRead, this, &IPCClient::onSocketReadyReadHandler);
    connect(m_socket, &QLocalSocket::disconnected, this, &IPCClient::socketDisConnectedHandler);
    connect(m_socket, &QLocalSocket::errorOccurred, this, &IPCClient::socketErrorHandler);
}

IPCClient::~IPCClient()
{
    stop();
}

bool IPCClient::start()
{
    if (m_socket == nullptr) {
        return false;
    }
    m_lostReported = false;
    m_socket->connectToServer(path(), QIODevice::ReadWrite);
    return m_socket->waitForConnected(kConnectWaitMs);
}

void IPCClient::stop()
{
    if (m_socket == nullptr) {
        return;
    }
    QLocalSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    delete socket;
}

void IPCClient::socketConnectedHandler() {}

void IPCClient::onSocketReadyReadHandler()
{
    if (m_socket == nullptr || m_socket->bytesAvailable() <= 0) {
        return;
    }
    QStringList messages;
    if (!m_reader.Append(m_socket->readAll(), &messages)) {
        notices::LogText(notices::kLogWarning,
                         QStringLiteral("IPC client %1: more than %2 bytes without an end; dropped")
                             .arg(m_name)
                             .arg(relay::kMaxPendingBytes));
    }
    for (const QString& message : messages) {
        emit emitRecvData(message);
        if (m_socket == nullptr) {
            return;
        }
    }
}

void IPCClient::socketDisConnectedHandler()
{
    if (!m_lostReported) {
        m_lostReported = true;
        emit connectionLost();
    }
}

void IPCClient::socketErrorHandler(QLocalSocket::LocalSocketError error)
{
    notices::LogText(notices::kLogWarning,
                     QStringLiteral("IPC client %1 error: %2").arg(m_name, ErrorName(error)));
    if (m_socket != nullptr && m_socket->state() != QLocalSocket::ConnectedState && !m_lostReported) {
        m_lostReported = true;
        emit connectionLost();
    }
}

QString IPCClient::ErrorName(QLocalSocket::LocalSocketError error)
{
    switch (error) {
    case QLocalSocket::ConnectionRefusedError:
        return QStringLiteral("ConnectionRefusedError");
    case QLocalSocket::PeerClosedError:
        return QStringLiteral("RemoteHostClosedError");
    case QLocalSocket::ServerNotFoundError:
        return QStringLiteral("HostNotFoundError");
    case QLocalSocket::SocketAccessError:
        return QStringLiteral("SocketAccessError");
    case QLocalSocket::SocketResourceError:
        return QStringLiteral("SocketResourceError");
    case QLocalSocket::SocketTimeoutError:
        return QStringLiteral("SocketTimeoutError");
    case QLocalSocket::DatagramTooLargeError:
        return QStringLiteral("DatagramTooLargeError");
    case QLocalSocket::UnsupportedSocketOperationError:
        return QStringLiteral("UnsupportedSocketOperationError");
    case QLocalSocket::OperationError:
        return QStringLiteral("OperationError");
    case QLocalSocket::UnknownSocketError:
        return QStringLiteral("UnknownSocketError");
    default:
        return QString();
    }
}
