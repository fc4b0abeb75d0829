#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The smoothed face count and when to report it; times in ms.
class FaceCountFilter
{
public:
    void Configure(int cacheFrames, int validPercent, int changeTimeSeconds);
    // Adds one raw count; true with the count to report on the bus.
    bool Push(int rawCount, std::int64_t nowMs, int* report);
    int Smoothed(int rawCount) const;

private:
    int m_cacheFrames = 10;
    int m_validPercent = 70;
    int m_changeTimeSeconds = 2;
    std::vector<int> m_history;
    std::size_t m_writeAt = 0;
    // Nothing seen or reported yet: a first count held long enough is
    // reported, 0 included.
    int m_lastFaceCount = -1;
    int m_reportedFaceCount = -1;
    std::int64_t m_lastFaceCountTick = 0;
};
