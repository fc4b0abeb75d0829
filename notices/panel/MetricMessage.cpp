#include "panel/MetricMessage.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace assistant_metric {

QString BuildMetricMessage(const Metric& m)
{
    QJsonObject content{
        {"message_id", m.messageId}, {"business_scene", m.businessScene}, {"message_type", m.messageType}};
    if (!m.buttonId.isEmpty()) {
        content.insert("button_id", m.buttonId);
    }
    if (!m.buttonLabel.isEmpty()) {
        content.insert("button_label", m.buttonLabel);
    }
    if (!m.buttonUrl.isEmpty()) {
        content.insert("button_url", m.buttonUrl);
    }
    if ((m.action == 2 || m.action == 4) && !m.buttonAction.isEmpty()) {
        content.insert("button_action", m.buttonAction);
    }
    if (!m.result.isEmpty()) {
        if (m.action == 6) {
            bool ok = false;
            const int enabled = m.result.toInt(&ok, 10);
            content.insert("toast_enabled", ok ? enabled : 0);
        } else {
            content.insert("res", m.result);
        }
    }
    content.insert("payload", m.payload.isEmpty() ? QStringLiteral("{}") : m.payload);
    const QJsonObject message{{"command", "assistant_metric"},
                              {"action", m.action},
                              {"message_id", m.messageId},
                              {"content", content}};
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

} // namespace assistant_metric
