#pragma once

#include "log/LogManager.h"

#include <QString>

// The browser library's lines go to the browser log (the library's
// LOG_TYPE), module "QZCef", the function named with its namespace
// ("client::QBrowserHandler::OnLoadEnd"). Pages are opened with the user's
// tokens in their addresses: the logger masks every line.

namespace qzcef {
// Object addresses are written as unsigned decimal numbers.
inline QString Addr(const void* p)
{
    return QString::number(reinterpret_cast<quintptr>(p));
}
} // namespace qzcef
