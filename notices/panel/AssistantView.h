#pragma once

#include "panel/AssistantTypes.h"

#include <QString>
#include <functional>

// One usage report: (action, messageId, businessScene, buttonId, buttonLabel,
// buttonUrl, buttonAction, result).
using MetricCallback = std::function<void(int, const QString&, const QString&, const QString&, const QString&,
                                          const QString&, const QString&, const QString&)>;
// (direction 0 left / 1 right, current page index).
using PageFlipCallback = std::function<void(int, int)>;

// What the controller drives: the notice window.
class AssistantView
{
public:
    virtual ~AssistantView() = default;
    virtual void onControlMessage(const AssistantEvent& event) = 0;
    virtual bool showWebNotice(const AssistantNotice& notice) = 0;
    virtual bool showToastNotice(const AssistantNotice& notice) = 0;
    virtual bool setPageCount(int count) = 0;
    virtual void setPageFlipCallback(PageFlipCallback callback) = 0;
    virtual void setMetricCallback(MetricCallback callback) = 0;
    virtual void showPage(int index, const QString& url) = 0;
};
