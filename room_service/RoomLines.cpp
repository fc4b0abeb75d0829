/*
 * Defines the shared missing-target texts and turns flags, numbers and window handles into log
 * text.
 */
#include "RoomLines.h"

namespace roomlines {

const QString kMediaNull = QStringLiteral("media_manager_ null");
const QString kSinkNull = QStringLiteral("sink_manager_ null");
const QString kTestNull = QStringLiteral("pMediaManagerTest null");

QString B(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString N(quint64 value)
{
    return QString::number(value);
}

QString Hex(QZWindowHandle window)
{
    // No 0x prefix: 255 gives ff.
    return QString::number(window, 16);
}

} // namespace roomlines
