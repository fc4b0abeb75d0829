#pragma once

// The engine's log line: module QZIPCModule, function "<class>::<method>".
// Each source file defines ELOG over it with its own class name.

#include "log/LogManager.h"

namespace ipclog {

inline void Write(LogLevel level, const char* owner, const char* operation, const QString& text)
{
    LogManager::Write(LogManager::mainLogType(), level, QStringLiteral("QZIPCModule"),
                      QLatin1String(owner) + QStringLiteral("::") + QLatin1String(operation), text);
}

} // namespace ipclog
