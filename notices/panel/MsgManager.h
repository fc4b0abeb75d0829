#pragma once

#include "common/IPCInterface.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

// The notice window's end of the relay to the service: connects once,
// registers, hands every received text on, acknowledges close-control
// messages after they were handled, and carries the usage reports. A
// connection that fails or ends later is reported (connectionLost), so the
// window's owner can end instead of waiting for notices that never come.
//
// Threads: the event-loop thread only; start blocks it for up to 20 s while
// connecting.
class MsgManager : public QObject
{
    Q_OBJECT
public:
    explicit MsgManager(const QString& serverName = QStringLiteral("OrvaneNoticeUI"));

    // Wires the receive path and connects; false when the connection failed.
    bool start();
    void stop();
    bool sendMsg(const QString& text);

public slots:
    // The metric sender, connected to AssistantModel::emitAssistantMetric.
    void SendMetric(int action, const QString& messageId, const QString& businessScene,
                    const QString& buttonId, const QString& buttonLabel, const QString& buttonUrl,
                    const QString& buttonAction, const QString& result, int messageType,
                    const QString& payload);

signals:
    void emitRecvData(const QString& data);
    void connectionLost();

private:
    void OnReceived(const QString& data);
    void OnCloseControl(const QString& data);

    QSharedPointer<IPCInterface> m_ipc;
    bool m_started = false;
};
