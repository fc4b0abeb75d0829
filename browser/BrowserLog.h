#pragma once

#include "log/LogManager.h"

#include <QString>

// Browser-library lines: the browser log, module "QZCef", the function named
// as the line's owner ("Class::method"). Pages are opened with the user's
// tokens in their addresses: the logger masks every line.
#define QZCEF_LOG(function, text)                                                                            \
    LogManager::WriteQZCefBrowserLog(QStringLiteral("QZCef"), QStringLiteral(function), (text))

namespace qzcef {
// Object addresses are written as unsigned decimal numbers.
inline QString Addr(const void* p)
{
    return QString::number(reinterpret_cast<quintptr>(p));
}
} // namespace qzcef
