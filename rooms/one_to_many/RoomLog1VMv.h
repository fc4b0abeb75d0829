#pragma once

#include "log/LogManager.h"

#include <QString>

// The one-to-many room's log lines: module "QZUIRoom1VMv" and the name of
// the operation that writes them.
namespace room1vmv {

inline void Log(const char* function, const QString& text)
{
    QZ_LOG_FN(QString::fromLatin1(function), LogLevel::Plain, text);
}

inline void Info(const char* function, const QString& message)
{
    Log(function, QStringLiteral("[Info] %1").arg(message));
}

} // namespace room1vmv
