#pragma once

#include <QString>
#include <memory>

// What the course records need of the signalling façade besides the user:
// the origin ("fromEnv") that the façade writes into its classroom event
// logs. The façade installs its adapter at start-up; until then the origin
// goes nowhere.
//
// Threads: Install and SetFromEnv may be called from any thread.
class ICourseOriginSink
{
public:
    virtual ~ICourseOriginSink() = default;
    // An empty text clears the origin.
    virtual void SetFromEnv(const QString& origin) = 0;
};

namespace CourseOrigin {
// Replaces the installed sink (null removes it).
void Install(std::shared_ptr<ICourseOriginSink> sink);
std::shared_ptr<ICourseOriginSink> Current();
// Hands the origin to the installed sink, if any.
void SetFromEnv(const QString& origin);
} // namespace CourseOrigin
