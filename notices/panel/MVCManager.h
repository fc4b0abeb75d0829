#pragma once

#include "panel/AssistantControllerImpl.h"
#include "panel/AssistantModel.h"
#include "panel/MsgManager.h"

#include <QObject>
#include <QSharedPointer>

// Makes and wires the notice program's model, controller and relay client;
// the view belongs to the caller.
class MVCManager : public QObject
{
    Q_OBJECT
public:
    explicit MVCManager(const QString& serverName = QStringLiteral("OrvaneNoticeUI"),
                        QObject* parent = nullptr);
    ~MVCManager() override;

    // Makes the controller and connects to the service (blocks up to 20 s);
    // false when the connection failed.
    bool setView(AssistantView* view);
    MsgManager* msgManager() const { return m_msgManager.data(); }
    AssistantModel* model() const { return m_model.data(); }

private:
    AssistantView* m_view = nullptr;
    QSharedPointer<AssistantModel> m_model;
    QSharedPointer<AssistantControllerImpl> m_controller;
    QSharedPointer<MsgManager> m_msgManager;
};
