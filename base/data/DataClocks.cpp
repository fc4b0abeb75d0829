#include "data/DataClocks.h"

#include "utils/TimeUtils.h"

#include <chrono>
#include <mutex>

namespace {

std::mutex g_lock;
std::function<quint64()> g_serverMs;
std::function<qint64()> g_monotonicNs;

} // namespace

namespace DataClocks {

quint64 ServerMSecond()
{
    std::function<quint64()> clock;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        clock = g_serverMs;
    }
    return clock ? clock() : TimeUtils::GetInstance()->GetCurrentCRTMSecond();
}

qint64 MonotonicNSecond()
{
    std::function<qint64()> clock;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        clock = g_monotonicNs;
    }
    if (clock) {
        return clock();
    }
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SetClocks(std::function<quint64()> serverMs, std::function<qint64()> monotonicNs)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_serverMs = std::move(serverMs);
    g_monotonicNs = std::move(monotonicNs);
}

} // namespace DataClocks
