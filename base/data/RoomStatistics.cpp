#include "data/RoomStatistics.h"

using Guard = std::lock_guard<std::mutex>;

void RoomStatistics::AddTeacherInputVideoFps(int fps, qint64 time)
{
    Guard guard(m_fpsLock);
    m_teacherInputFps.insert(time, fps);
}

int RoomStatistics::GetTeacherInputVideoFps() const
{
    Guard guard(m_fpsLock);
    return m_teacherInputFps.isEmpty() ? 0 : m_teacherInputFps.last();
}

QMap<qint64, int> RoomStatistics::GetTeacherInputVideoFpsRecords() const
{
    Guard guard(m_fpsLock);
    return m_teacherInputFps;
}

void RoomStatistics::ClearTeacherInputVideoFpsRecords()
{
    Guard guard(m_fpsLock);
    m_teacherInputFps.clear();
}

void RoomStatistics::AddTeacherInputFrameIntervalWarning(qint64 interval, qint64 time)
{
    Guard guard(m_intervalLock);
    m_teacherInputIntervals.insert(time, interval);
}

QMap<qint64, qint64> RoomStatistics::GetTeacherInputFrameIntervalWarnings() const
{
    Guard guard(m_intervalLock);
    return m_teacherInputIntervals;
}

void RoomStatistics::ClearTeacherInputFrameIntervalWarnings()
{
    Guard guard(m_intervalLock);
    m_teacherInputIntervals.clear();
}

void RoomStatistics::AddGuiLagAverageDelay(qint64 delay, qint64 time)
{
    Guard guard(m_guiLagLock);
    m_guiLagAverages.insert(time, delay);
}

void RoomStatistics::AddGuiLagDelayWarning(qint64 delay, qint64 time)
{
    Guard guard(m_guiLagLock);
    m_guiLagWarnings.insert(time, delay);
}

QMap<qint64, qint64> RoomStatistics::GetGuiLagAverageDelays() const
{
    Guard guard(m_guiLagLock);
    return m_guiLagAverages;
}

QMap<qint64, qint64> RoomStatistics::GetGuiLagDelayWarnings() const
{
    Guard guard(m_guiLagLock);
    return m_guiLagWarnings;
}

OssConfigInfo RoomStatistics::GetOssConfigInfo() const
{
    Guard guard(m_uploadLock);
    return m_ossConfig;
}

void RoomStatistics::SetOssConfigInfo(const OssConfigInfo& info)
{
    Guard guard(m_uploadLock);
    m_ossConfig = info;
}

void RoomStatistics::SetScreenShotUrl(const QString& url)
{
    Guard guard(m_uploadLock);
    m_screenShotUrl = url;
}

QString RoomStatistics::GetScreenShotUrl() const
{
    Guard guard(m_uploadLock);
    return m_screenShotUrl;
}

void RoomStatistics::SetStartRecordTime(qint64 ms)
{
    Guard guard(m_uploadLock);
    m_startRecordMs = ms;
}

void RoomStatistics::SetEndRecordTime(qint64 ms)
{
    Guard guard(m_uploadLock);
    m_endRecordMs = ms;
}

qint64 RoomStatistics::RecordDurationSeconds() const
{
    Guard guard(m_uploadLock);
    // Without an end after the start the recording has no length yet; a
    // negative duration would only confuse the audit.
    if (m_endRecordMs <= m_startRecordMs) {
        return 0;
    }
    return (m_endRecordMs - m_startRecordMs) / 1000;
}
