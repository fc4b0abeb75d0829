#include "panel/MsgManager.h"

#include "common/LogWriter.h"
#include "jsontext/JsonText.h"
#include "panel/MetricMessage.h"

#include <QJsonDocument>
#include <QJsonObject>

using notices::kLogInfo;
using notices::kLogWarning;
using notices::LogText;

MsgManager::MsgManager(const QString& serverName)
    : QObject(nullptr), m_ipc(new IPCInterface(kIPCClient, serverName))
{
}

bool MsgManager::start()
{
    if (!m_ipc || m_started) {
        return false;
    }
    m_started = true;
    connect(m_ipc.data(), &IPCInterface::emitRecvData, this, &MsgManager::OnReceived);
    connect(m_ipc.data(), &IPCInterface::emitRecvData, this, &MsgManager::OnCloseControl);
    connect(m_ipc.data(), &IPCInterface::connectionLost, this, [this]() {
        LogText(kLogWarning, QStringLiteral("AssistPanel IPC connection lost"));
        emit connectionLost();
    });
    if (!m_ipc->start()) {
        LogText(kLogWarning, QStringLiteral("AssistPanel IPC connection failed"));
        return false;
    }
    sendMsg(QString::fromUtf8(
        QJsonDocument(QJsonObject{{"command", "assist_panel_registered"}}).toJson(QJsonDocument::Compact)));
    LogText(kLogInfo, QStringLiteral("AssistPanel IPC client registered"));
    return true;
}

void MsgManager::stop()
{
    if (m_ipc) {
        m_ipc->disconnect(this);
        m_ipc->stop();
    }
}

bool MsgManager::sendMsg(const QString& text)
{
    return m_ipc && m_ipc->send(text);
}

void MsgManager::OnReceived(const QString& data)
{
    // Lengths only: notices carry user ids and payloads.
    LogText(kLogInfo, QStringLiteral("AssistPanel IPC received: length=%1").arg(data.size()));
    emit emitRecvData(data);
}

void MsgManager::OnCloseControl(const QString& data)
{
    const QJsonDocument document = jsontext::Parse(data.toUtf8());
    if (!document.isObject() || document.object().value("comm_type").toInt() != 1) {
        return;
    }
    const bool sent = sendMsg(QString::fromUtf8(
        QJsonDocument(QJsonObject{{"command", "assist_panel_close_ack"}}).toJson(QJsonDocument::Compact)));
    if (sent) {
        LogText(kLogInfo, QStringLiteral("AssistPanel close control acknowledgement sent"));
    } else {
        LogText(kLogWarning, QStringLiteral("AssistPanel close control acknowledgement failed"));
    }
}

void MsgManager::SendMetric(int action, const QString& messageId, const QString& businessScene,
                            const QString& buttonId, const QString& buttonLabel, const QString& buttonUrl,
                            const QString& buttonAction, const QString& result, int messageType,
                            const QString& payload)
{
    assistant_metric::Metric metric;
    metric.action = action;
    metric.messageId = messageId;
    metric.businessScene = businessScene;
    metric.buttonId = buttonId;
    metric.buttonLabel = buttonLabel;
    metric.buttonUrl = buttonUrl;
    metric.buttonAction = buttonAction;
    metric.result = result;
    metric.messageType = messageType;
    metric.payload = payload;
    sendMsg(assistant_metric::BuildMetricMessage(metric));
}
