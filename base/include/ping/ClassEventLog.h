#pragma once

#include "common/QZExport.h"

#include <QJsonObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

// What the ping reporter needs of the signalling façade: the signed-in
// user's id and the classroom event log. The façade installs its adapter at
// start-up; until then the reporter only writes its own log lines.
//
// Threads: the installed object is called from the reporter's worker thread.
class QZ_API IClassEventLog
{
public:
    virtual ~IClassEventLog() = default;
    virtual quint64 GetCurrentUserUID() const = 0;
    virtual void InsertLog(int event, int action, quint64 operatorUid, quint64 targetUid, quint64 courseId,
                           int courseStyle, int module, int status, const QString& reserved,
                           const std::function<void(QJsonObject&)>& addFields) = 0;
};

namespace ClassEventLog {
// Replaces the installed sink (null removes it).
QZ_API void Install(std::shared_ptr<IClassEventLog> sink);
QZ_API std::shared_ptr<IClassEventLog> Current();
} // namespace ClassEventLog
