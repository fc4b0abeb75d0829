/*
 * Turns noisy per-frame face counts into a steady one and says when it is worth reporting. Push
 * stores each raw count in a ring, has Smoothed judge the whole ring, and reports a result once it
 * has held for the set time and differs from the last one reported.
 */
#include "InputFaceCount.h"

#include "log/LogManager.h"

#include <algorithm>

void FaceCountFilter::Configure(int cacheFrames, int validPercent, int changeTimeSeconds)
{
    m_cacheFrames = cacheFrames;
    m_validPercent = validPercent;
    m_changeTimeSeconds = changeTimeSeconds;
    m_history.clear();
    m_writeAt = 0;
}

int FaceCountFilter::Smoothed(int rawCount) const
{
    if (m_history.size() < static_cast<std::size_t>(m_cacheFrames)) {
        return rawCount;
    }
    // counter[0] holds frames without a face, counter[k] frames with at least k. Six frames of 2
    // and four of 1 give counter[2] = 6 and counter[1] = 10, so at 70 percent the answer is 1.
    int counter[4] = {0, 0, 0, 0};
    for (const int v : m_history) {
        if (v == 0) {
            ++counter[0];
        }
        for (int k = 1; k <= std::min(v, 3); ++k) {
            ++counter[k];
        }
    }
    for (int k = 3; k >= 0; --k) {
        if (counter[k] * 100 / m_cacheFrames >= m_validPercent) {
            return k;
        }
    }
    const int largest = *std::max_element(counter, counter + 4);
    for (int k = 3; k >= 0; --k) {
        if (counter[k] == largest) {
            return k;
        }
    }
    return 0;
}

bool FaceCountFilter::Push(int rawCount, std::int64_t nowMs, int* report)
{
    if (m_history.size() < static_cast<std::size_t>(m_cacheFrames)) {
        m_history.push_back(rawCount);
    } else {
        m_history[m_writeAt] = rawCount;
    }
    // The index wraps to 0 just as the ring fills, so the next write replaces the oldest count.
    m_writeAt = (m_writeAt + 1) % static_cast<std::size_t>(m_cacheFrames);
    const int s = Smoothed(rawCount);
    if (s < 0) {
        if (s != m_lastFaceCount) {
            QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::OnMessage"), LogLevel::Info,
                      QStringLiteral("facecount err nFaceCount:%1").arg(s));
            m_lastFaceCount = s;
        }
        return false;
    }
    if (s != m_lastFaceCount) {
        QZ_LOG_FN(QStringLiteral("CQZRoomInputAVData::OnMessage"), LogLevel::Info,
                  QStringLiteral("facecount change nFaceCount:%1").arg(s));
        // Any change restarts the hold time, so a brief flicker is not reported.
        m_lastFaceCount = s;
        m_lastFaceCountTick = nowMs;
        return false;
    }
    if (nowMs - m_lastFaceCountTick < std::int64_t(m_changeTimeSeconds) * 1000) {
        return false;
    }
    bool due = false;
    if (m_reportedFaceCount != m_lastFaceCount) {
        m_reportedFaceCount = m_lastFaceCount;
        *report = m_lastFaceCount;
        due = true;
    }
    m_lastFaceCountTick = nowMs;
    return due;
}
