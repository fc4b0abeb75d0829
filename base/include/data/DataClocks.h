#pragma once

#include "common/QZExport.h"

#include <QtGlobal>
#include <functional>

// The clocks the data provider's statistics and event reports read: the
// server-corrected wall clock in milliseconds (TimeUtils) and a monotonic
// clock in nanoseconds. Tests pin them; an empty function restores the real
// one.
//
// Threads: any thread.
namespace DataClocks {
QZ_API quint64 ServerMSecond();
QZ_API qint64 MonotonicNSecond();
QZ_API void SetClocks(std::function<quint64()> serverMs, std::function<qint64()> monotonicNs);
} // namespace DataClocks
