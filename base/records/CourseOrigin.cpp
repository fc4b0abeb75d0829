#include "records/CourseOrigin.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::shared_ptr<ICourseOriginSink> g_sink;
// Held while the sink is called, so that the sink sees the hand-overs in
// the order of their numbers.
std::mutex g_handOverLock;
quint64 g_generation = 0;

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

quint64 SetFromEnv(const QString& origin)
{
    std::lock_guard<std::mutex> guard(g_handOverLock);
    if (std::shared_ptr<ICourseOriginSink> sink = Current()) {
        sink->SetFromEnv(origin);
    }
    return ++g_generation;
}

void ClearFromEnv(quint64 generation)
{
    std::lock_guard<std::mutex> guard(g_handOverLock);
    if (generation == 0 || generation != g_generation) {
        return;
    }
    if (std::shared_ptr<ICourseOriginSink> sink = Current()) {
        sink->SetFromEnv(QString());
    }
}

} // namespace CourseOrigin
