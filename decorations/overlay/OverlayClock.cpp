#include "OverlayClock.h"

#include <atomic>
#include <chrono>

namespace faceoverlay {

namespace {

std::int64_t SteadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<ClockFn> g_clock{&SteadyNowMs};

} // namespace

std::int64_t ClockNowMs()
{
    return g_clock.load()();
}

void SetOverlayClock(ClockFn clock)
{
    g_clock.store(clock != nullptr ? clock : &SteadyNowMs);
}

} // namespace faceoverlay
