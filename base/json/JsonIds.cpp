#include "json/JsonIds.h"

#include <QString>

namespace JsonHelper {

quint64 IdOf(const QJsonValue& value)
{
    if (value.isString()) {
        bool ok = false;
        const quint64 id = value.toString().toULongLong(&ok, 10);
        return ok ? id : 0;
    }
    if (!value.isDouble()) {
        return 0;
    }
    // 2^64: a double at or above it does not fit, and casting it would be
    // undefined.
    const double number = value.toDouble();
    return number >= 0 && number < 18446744073709551616.0 ? static_cast<quint64>(number) : 0;
}

} // namespace JsonHelper
