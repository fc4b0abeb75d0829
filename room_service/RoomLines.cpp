#include "RoomLines.h"

#include "log/LogManager.h"

namespace roomlines {

const QString kMediaNull = QStringLiteral("media_manager_ null");
const QString kSinkNull = QStringLiteral("sink_manager_ null");
const QString kTestNull = QStringLiteral("pMediaManagerTest null");

void Lines::Line(const char* op, const QString& text) const
{
    QZ_LOG_FN(QLatin1String(m_cls) + QStringLiteral("::") + QLatin1String(op), LogLevel::Plain, text);
}

void Lines::Info(const char* op, const QString& text) const
{
    Line(op, QStringLiteral("[Info] %1").arg(text));
}

namespace {
constexpr Lines kRoom("ServiceQZRoom");
} // namespace

void Line(const char* op, const QString& text)
{
    kRoom.Line(op, text);
}

void Info(const char* op, const QString& text)
{
    kRoom.Info(op, text);
}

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
    return QString::number(window, 16);
}

} // namespace roomlines
