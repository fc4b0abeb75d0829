#pragma once

#include "common/IPCBase.h"
#include "common/RelayFrame.h"

#include <QLocalSocket>

// One outgoing connection to a relay server.
class IPCClient : public IPCBase
{
    Q_OBJECT
public:
    static constexpr int kConnectWaitMs = 20000;

    explicit IPCClient(const QString& name, QObject* parent = nullptr);
    ~IPCClient() override;

    // Connects and waits up to kConnectWaitMs; false once stopped.
    bool start() override;
    // Disconnects and drops the socket; a later start fails.
    void stop() override;

    // The name of a socket error code ("" for codes without one).
    static QString ErrorName(QLocalSocket::LocalSocketError error);

private slots:
    void socketConnectedHandler();
    void onSocketReadyReadHandler();
    void socketDisConnectedHandler();
    void socketErrorHandler(QLocalSocket::LocalSocketError error);

private:
    relay::FrameReader m_reader;
    bool m_lostReported = false;
};
