#pragma once

#include "common/QZExport.h"

#include <QJsonValue>
#include <QtGlobal>

namespace JsonHelper {

// An id (a uid, a class or book id) as the back-end and the pages send it:
// a non-negative whole number or a decimal text. 0 for anything else (a
// negative or too large number, a text that is not a number, null), which
// no real id is.
//
// Threads: any.
QZ_API quint64 IdOf(const QJsonValue& value);

} // namespace JsonHelper
