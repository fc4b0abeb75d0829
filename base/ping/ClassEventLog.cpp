#include "ping/ClassEventLog.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::shared_ptr<IClassEventLog> g_sink;
} // namespace

void ClassEventLog::Install(std::shared_ptr<IClassEventLog> sink)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_sink = std::move(sink);
}

std::shared_ptr<IClassEventLog> ClassEventLog::Current()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_sink;
}
