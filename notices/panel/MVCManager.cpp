#include "panel/MVCManager.h"

MVCManager::MVCManager(const QString& serverName, QObject* parent) : QObject(parent)
{
    m_model.reset(new AssistantModel());
    m_msgManager.reset(new MsgManager(serverName));
    connect(m_msgManager.data(), &MsgManager::emitRecvData, m_model.data(), &AssistantModel::SetIpcMsg);
    MsgManager* relay = m_msgManager.data();
    connect(m_model.data(), &AssistantModel::emitAssistantMetric, this,
            [relay](int action, const QString& messageId, const QString& businessScene,
                    const QString& buttonId, const QString& buttonLabel, const QString& buttonUrl,
                    const QString& buttonAction, const QString& result, int messageType,
                    const QString& payload) {
                relay->SendMetric(action, messageId, businessScene, buttonId, buttonLabel, buttonUrl,
                                  buttonAction, result, messageType, payload);
            });
}

MVCManager::~MVCManager()
{
    if (m_msgManager) {
        m_msgManager->stop();
    }
    if (m_model) {
        m_model->setController(nullptr);
    }
    m_msgManager.reset();
    m_controller.reset();
    m_model.reset();
}

bool MVCManager::setView(AssistantView* view)
{
    m_view = view;
    m_controller.reset(new AssistantControllerImpl(m_model.data(), view));
    if (m_model) {
        m_model->setController(m_controller.data());
    }
    return m_msgManager && m_msgManager->start();
}
