#pragma once

#include "common/QZExport.h"

#include <QDateTime>
#include <QString>

// Clock of the process: the local clock corrected by the offset to the
// signalling server's time (kept in common/ServerClock.h), plus the Asia/Shanghai ("Beijing") forms that
// course times use, whatever the machine's own zone is.
class QZ_API TimeUtils
{
public:
    static TimeUtils* GetInstance();

    // Stores serverSeconds minus the local seconds as the offset; the zone
    // does not enter it.
    void UpdateCRTTimeFromSVC(qint64 serverSeconds, int zone);
    qint64 ServerOffsetSeconds() const;

    qint64 GetCurrentCRTSecond() const;
    quint64 GetCurrentCRTMSecond() const;
    void GetCurrentDataTime(QDateTime& out) const;
    void GetCurrentDataTimeString(QString& out) const;
    qint64 GetCurrentBeijingCRTSecond() const;
    qint64 GetCurrentBeijingCRTMinute() const;
    QString GetBeijingTimeZoneDate() const;

    static void CRTSecondToDateTime(qint64 seconds, QDateTime& out);
    static void CRTSecondToString(qint64 seconds, QString& out);
    // Seconds since 1970 of a wall-clock text read in Asia/Shanghai; -1 when
    // the text does not match the format.
    static qint64 getBeijingTimeZoneTimestamp(const QString& text, const QString& format);
    // The text as a plain wall time (date and time as written, in no zone,
    // carried as UTC); invalid when it does not match the format. A time
    // missing or doubled in the machine's own zone still reads.
    static QDateTime ParseWallTime(const QString& text, const QString& format);
    // That instant in Asia/Shanghai, English locale; empty format means
    // "yyyy-MM-dd hh:mm:ss.zzz".
    static QString getBeijingTimeByTimestamp(qint64 seconds, const QString& format);
    static QTimeZone BeijingZone();
    // True when the default locale's short time format is a 12-hour clock.
    static bool GetHourlySystem();

private:
    TimeUtils() = default;
};
