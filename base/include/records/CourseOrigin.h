#pragma once

#include "common/QZExport.h"

#include <QString>
#include <QtGlobal>
#include <memory>

// What the course records need of the signalling façade besides the user:
// the origin ("fromEnv") that the façade writes into its classroom event
// logs. The façade installs its adapter at start-up; until then the origin
// goes nowhere.
//
// Threads: Install, SetFromEnv and ClearFromEnv may be called from any
// thread.
class QZ_API ICourseOriginSink
{
public:
    virtual ~ICourseOriginSink() = default;
    // An empty text clears the origin.
    virtual void SetFromEnv(const QString& origin) = 0;
};

namespace CourseOrigin {
// Replaces the installed sink (null removes it).
QZ_API void Install(std::shared_ptr<ICourseOriginSink> sink);
QZ_API std::shared_ptr<ICourseOriginSink> Current();
// Hands the origin to the installed sink, if any, and returns the number of
// this hand-over (never 0).
QZ_API quint64 SetFromEnv(const QString& origin);
// Clears the origin only while the hand-over numbered generation is still
// the latest: a record replaced by a newer one must not clear the newer
// one's origin when it is dropped.
QZ_API void ClearFromEnv(quint64 generation);
} // namespace CourseOrigin
