#include "common/ServerClock.h"

#include <QDateTime>
#include <atomic>

namespace {

std::atomic<qint64> g_offsetSeconds{0};

} // namespace

namespace ServerClock {

qint64 OffsetSeconds()
{
    return g_offsetSeconds.load();
}

void SetOffsetSeconds(qint64 offset)
{
    g_offsetSeconds.store(offset);
}

quint64 NowMs()
{
    return quint64(QDateTime::currentMSecsSinceEpoch() + g_offsetSeconds.load() * 1000);
}

} // namespace ServerClock
