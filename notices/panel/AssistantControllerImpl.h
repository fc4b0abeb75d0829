#pragma once

#include "panel/AssistantModel.h"
#include "panel/AssistantView.h"

// Routes each decoded message to the view: comm types 1 and 2 are control
// messages; anything else is a notice, a toast when its message type is 1,
// else a web notice. Passes the view's usage reports to the model.
//
// Threads: the event-loop thread only.
class AssistantControllerImpl : public AssistantController
{
public:
    AssistantControllerImpl(AssistantModel* model, AssistantView* view);

    void notify(const AssistantEvent& event) override;
    void onViewMetric(int action, const QString& messageId, const QString& businessScene,
                      const QString& buttonId, const QString& buttonLabel, const QString& buttonUrl,
                      const QString& buttonAction, const QString& result);

private:
    AssistantModel* m_model;
    AssistantView* m_view;
    AssistantEvent m_current;
};
