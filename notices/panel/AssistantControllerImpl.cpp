#include "panel/AssistantControllerImpl.h"

#include "common/LogWriter.h"

using notices::kLogInfo;
using notices::LogText;

AssistantControllerImpl::AssistantControllerImpl(AssistantModel* model, AssistantView* view)
    : m_model(model), m_view(view)
{
    if (m_view != nullptr) {
        m_view->setMetricCallback([this](int action, const QString& messageId, const QString& businessScene,
                                         const QString& buttonId, const QString& buttonLabel,
                                         const QString& buttonUrl, const QString& buttonAction,
                                         const QString& result) {
            onViewMetric(action, messageId, businessScene, buttonId, buttonLabel, buttonUrl, buttonAction,
                         result);
        });
    }
}

void AssistantControllerImpl::notify(const AssistantEvent& event)
{
    LogText(kLogInfo, QStringLiteral("AssistantControllerImpl::notify"));
    if (m_model == nullptr) {
        return;
    }
    m_current = event;
    LogText(kLogInfo,
            QStringLiteral("===== ASSISTANT FLOW: controller received decoded message, comm_type=%1, "
                           "message_id=%2, message_type=%3 =====")
                .arg(m_current.commType)
                .arg(m_current.notice.messageId)
                .arg(m_current.notice.messageType));
    if (m_current.commType == 1 || m_current.commType == 2) {
        LogText(kLogInfo, QStringLiteral("AssistPanel dispatching close control message to view"));
        if (m_view != nullptr) {
            m_view->onControlMessage(m_current);
        }
        return;
    }
    LogText(kLogInfo, QStringLiteral("AssistPanel dispatching message to view"));
    if (m_current.notice.messageType == 1) {
        LogText(kLogInfo, QStringLiteral("===== ASSISTANT FLOW: controller dispatching native toast ====="));
        if (m_view != nullptr) {
            m_view->showToastNotice(m_current.notice);
        }
    } else {
        LogText(kLogInfo, QStringLiteral("===== ASSISTANT FLOW: controller dispatching web window ====="));
        if (m_view != nullptr) {
            m_view->showWebNotice(m_current.notice);
        }
    }
}

void AssistantControllerImpl::onViewMetric(int action, const QString& messageId, const QString& businessScene,
                                           const QString& buttonId, const QString& buttonLabel,
                                           const QString& buttonUrl, const QString& buttonAction,
                                           const QString& result)
{
    if (m_model != nullptr) {
        m_model->reportMetric(action, messageId, businessScene, buttonId, buttonLabel, buttonUrl,
                              buttonAction, result);
    }
}
