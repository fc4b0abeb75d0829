#pragma once

#include "panel/AssistantTypes.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

// Turns each relay text into a notice and an event for the controller, and
// keeps what a later usage report of a notice needs (its message type and
// payload by message id).
//
// Threads: the event-loop thread only.
class AssistantModel : public QObject
{
    Q_OBJECT
public:
    AssistantModel();

    void setController(AssistantController* controller) { m_controller = controller; }
    const AssistantEvent& lastEvent() const { return m_event; }
    const QMap<int, QString>& contents() const { return m_contents; }

    // Reports a user action of a notice with its stored type and payload.
    void reportMetric(int action, const QString& messageId, const QString& businessScene,
                      const QString& buttonId, const QString& buttonLabel, const QString& buttonUrl,
                      const QString& buttonAction, const QString& result);

public slots:
    void SetIpcMsg(const QString& data);

signals:
    void emitAssistantMetric(int action, const QString& messageId, const QString& businessScene,
                             const QString& buttonId, const QString& buttonLabel, const QString& buttonUrl,
                             const QString& buttonAction, const QString& result, int messageType,
                             const QString& payload);

private:
    bool DecodeNotice(const QJsonObject& data);

    AssistantController* m_controller = nullptr;
    AssistantNotice m_current;
    AssistantEvent m_event;
    QMap<int, QString> m_contents;
    QHash<QString, int> m_typeById;
    QHash<QString, QJsonObject> m_payloadById;
    int m_count = 0;
};
