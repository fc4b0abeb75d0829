#pragma once

#include "common/QZExport.h"

#include <QMap>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <mutex>

// Temporary credentials of the object storage, as the back-end hands them
// out.
struct QZ_API OssConfigInfo
{
    QString endpoint;
    QString access_key_id;
    QString access_key_secret;
    QString security_token;
    QString bucket_name;
};

// The ways a classroom is entered; passed through as a number (0 to 3).
enum EEnterRoomMode : int
{
    ENTER_ROOM_MODE_0 = 0,
    ENTER_ROOM_MODE_1 = 1,
    ENTER_ROOM_MODE_2 = 2,
    ENTER_ROOM_MODE_3 = 3,
};

// The data provider's room measurements, object-storage credentials and
// recording times. Each series is a map from the sample's time (ms since
// 1970) to its value; a second sample at the same time replaces the first.
//
// Threads: the room service writes the series from its own threads while the
// GUI reads them; each group has its own lock and no operation takes two.
// The credentials are written by the HTTP client's worker thread and read by
// the uploaders, under their own lock.
class QZ_API RoomStatistics
{
public:
    void AddTeacherInputVideoFps(int fps, qint64 time);
    // The value of the latest sample; 0 without one.
    int GetTeacherInputVideoFps() const;
    QMap<qint64, int> GetTeacherInputVideoFpsRecords() const;
    void ClearTeacherInputVideoFpsRecords();

    void AddTeacherInputFrameIntervalWarning(qint64 interval, qint64 time);
    QMap<qint64, qint64> GetTeacherInputFrameIntervalWarnings() const;
    void ClearTeacherInputFrameIntervalWarnings();

    void AddGuiLagAverageDelay(qint64 delay, qint64 time);
    void AddGuiLagDelayWarning(qint64 delay, qint64 time);
    QMap<qint64, qint64> GetGuiLagAverageDelays() const;
    QMap<qint64, qint64> GetGuiLagDelayWarnings() const;

    OssConfigInfo GetOssConfigInfo() const;
    void SetOssConfigInfo(const OssConfigInfo& info);

    void SetScreenShotUrl(const QString& url);
    QString GetScreenShotUrl() const;
    void SetStartRecordTime(qint64 ms);
    void SetEndRecordTime(qint64 ms);
    // Whole seconds from the recording start to its end; 0 while the end is
    // not after the start (no end recorded yet).
    qint64 RecordDurationSeconds() const;

private:
    mutable std::mutex m_fpsLock;
    QMap<qint64, int> m_teacherInputFps;
    mutable std::mutex m_intervalLock;
    QMap<qint64, qint64> m_teacherInputIntervals;
    mutable std::mutex m_guiLagLock;
    QMap<qint64, qint64> m_guiLagAverages;
    QMap<qint64, qint64> m_guiLagWarnings;

    mutable std::mutex m_uploadLock;
    OssConfigInfo m_ossConfig;
    QString m_screenShotUrl;
    qint64 m_startRecordMs = 0;
    qint64 m_endRecordMs = 0;
};

// What the classroom event reports remember between calls.
// Threads: the reports come from the GUI thread; the service report also
// from the HTTP workers, which touch none of this state.
struct QZ_API ClassEventReportState
{
    QVector<quint64> reportedUserIds;
    quint64 closeRoomUserId = 0;
    quint64 closeRoomCourseId = 0;
    int closeRoomCourseStyle = 0;
    qint64 closeStartNs = 0;
    qint64 closeEndNs = 0;
};
