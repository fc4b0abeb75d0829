#include "records/CourseOrigin.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::shared_ptr<ICourseOriginSink> g_sink;

} // namespace

namespace CourseOrigin {

void Install(std::shared_ptr<ICourseOriginSink> sink)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_sink = std::move(sink);
}

std::shared_ptr<ICourseOriginSink> Current()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_sink;
}

void SetFromEnv(const QString& origin)
{
    if (std::shared_ptr<ICourseOriginSink> sink = Current()) {
        sink->SetFromEnv(origin);
    }
}

} // namespace CourseOrigin
