#pragma once

#include <QString>

// The usage report the notice window sends for one user action of a notice.
namespace assistant_metric {

struct Metric
{
    int action = 0;
    QString messageId;
    QString businessScene;
    QString buttonId;
    QString buttonLabel;
    QString buttonUrl;
    QString buttonAction;
    QString result;
    int messageType = 0;
    QString payload;
};

// Compact JSON of the "assistant_metric" command.
QString BuildMetricMessage(const Metric& metric);

} // namespace assistant_metric
