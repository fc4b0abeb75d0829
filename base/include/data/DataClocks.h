#pragma once

#include <QtGlobal>
#include <functional>

// The clocks the data provider's statistics and event reports read: the
// server-corrected wall clock in milliseconds (TimeUtils) and a monotonic
// clock in nanoseconds. Tests pin them; an empty function restores the real
// one.
//
// Threads: any thread.
namespace DataClocks {
quint64 ServerMSecond();
qint64 MonotonicNSecond();
void SetClocks(std::function<quint64()> serverMs, std::function<qint64()> monotonicNs);
} // namespace DataClocks
