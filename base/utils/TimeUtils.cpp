/*
 * Converts between epoch seconds, date objects and text, and keeps the difference between the
 * server's clock and this machine's. UpdateCRTTimeFromSVC stores that difference in ServerClock,
 * which the current-time getters read back, so it has to run before they can reflect the server's
 * time. Methods with Beijing in their name that handle text use BeijingZone, while the plain
 * conversions use the machine's own zone.
 */
#include "utils/TimeUtils.h"

#include "common/ServerClock.h"
#include "log/LogManager.h"

#include <QLocale>
#include <QTimeZone>

TimeUtils* TimeUtils::GetInstance()
{
    static TimeUtils instance;
    return &instance;
}

QTimeZone TimeUtils::BeijingZone()
{
    // China has kept UTC+8 without daylight saving since 1991; the fixed
    // offset stands in when the zone database is missing.
    static const QTimeZone zone = [] {
        QTimeZone z("Asia/Shanghai");
        return z.isValid() ? z : QTimeZone(8 * 3600);
    }();
    return zone;
}

void TimeUtils::UpdateCRTTimeFromSVC(qint64 serverSeconds, int zone)
{
    const qint64 local = QDateTime::currentSecsSinceEpoch();
    // Positive when this machine is behind: server 1000 and local 990 give 10, and at local 995
    // GetCurrentCRTSecond returns 1005. The zone argument is only logged.
    const qint64 offset = serverSeconds - local;
    ServerClock::SetOffsetSeconds(offset);
    QZ_LOG(LogLevel::Info, QStringLiteral("server time %1, zone %2, local %3, diff %4 s")
                               .arg(serverSeconds)
                               .arg(zone)
                               .arg(local)
                               .arg(offset));
}

qint64 TimeUtils::ServerOffsetSeconds() const
{
    return ServerClock::OffsetSeconds();
}

qint64 TimeUtils::GetCurrentCRTSecond() const
{
    return QDateTime::currentSecsSinceEpoch() + ServerClock::OffsetSeconds();
}

quint64 TimeUtils::GetCurrentCRTMSecond() const
{
    return ServerClock::NowMs();
}

void TimeUtils::GetCurrentDataTime(QDateTime& out) const
{
    out = QDateTime::fromMSecsSinceEpoch(qint64(GetCurrentCRTMSecond()));
}

void TimeUtils::GetCurrentDataTimeString(QString& out) const
{
    QDateTime now;
    GetCurrentDataTime(now);
    out = now.toString("yyyy-MM-dd hh:mm:ss.zzz");
}

qint64 TimeUtils::GetCurrentBeijingCRTSecond() const
{
    // The corrected instant written as Beijing wall-clock time and read
    // back: the same scale as course start and end times.
    const QDateTime bj = QDateTime::fromMSecsSinceEpoch(qint64(GetCurrentCRTMSecond()), BeijingZone());
    // The zone shapes how the time is written, not the instant: this is plain epoch seconds, with
    // no eight hours added.
    return bj.toSecsSinceEpoch();
}

qint64 TimeUtils::GetCurrentBeijingCRTMinute() const
{
    return QDateTime::currentSecsSinceEpoch() / 60;
}

QString TimeUtils::GetBeijingTimeZoneDate() const
{
    return QDateTime::fromMSecsSinceEpoch(qint64(GetCurrentCRTMSecond()), BeijingZone())
        .toString("yyyy-MM-dd");
}

void TimeUtils::CRTSecondToDateTime(qint64 seconds, QDateTime& out)
{
    out = QDateTime::fromSecsSinceEpoch(seconds);
}

void TimeUtils::CRTSecondToString(qint64 seconds, QString& out)
{
    out = QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd hh:mm:ss");
}

QDateTime TimeUtils::ParseWallTime(const QString& text, const QString& format)
{
    // Parsed as UTC: the machine's zone would refuse a wall time in its own
    // daylight-saving gap.
    return QDateTime::fromString(text + QStringLiteral(" UTC"), format + QStringLiteral(" t"));
}

qint64 TimeUtils::getBeijingTimeZoneTimestamp(const QString& text, const QString& format)
{
    // Serves to check the text and split it into date and time; its UTC instant is not used.
    const QDateTime wall = ParseWallTime(text, format);
    if (!wall.isValid()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("invalid time text: %1").arg(text));
        return -1;
    }
    // The same wall clock, now placed in Beijing's zone: 08:00 on the epoch's first day gives 0,
    // not 28800.
    const QDateTime bj(wall.date(), wall.time(), BeijingZone());
    const QString fmt = "yyyy-MM-dd hh:mm:ss.zzz";
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("Current  time ( zone): %1").arg(QDateTime::currentDateTime().toString(fmt)));
    QZ_LOG(LogLevel::Plain, QStringLiteral("Beijing time: %1").arg(bj.toString(fmt)));
    return bj.toSecsSinceEpoch();
}

QString TimeUtils::getBeijingTimeByTimestamp(qint64 seconds, const QString& format)
{
    const QString fmt = format.isEmpty() ? QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz") : format;
    const QDateTime bj = QDateTime::fromSecsSinceEpoch(seconds, BeijingZone());
    // The fixed English locale keeps day and month names the same on every machine. For 0 seconds
    // the format "hh:mm" gives "08:00".
    return QLocale(QLocale::English).toString(bj, fmt);
}

bool TimeUtils::GetHourlySystem()
{
    // The match is case-sensitive: "h:mm AP" gives true, "HH:mm" gives false.
    return QLocale().timeFormat(QLocale::ShortFormat).contains('h');
}
