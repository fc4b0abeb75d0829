#pragma once

// The kit's frame profiler: each processed frame's time stamp and render
// cost; raises profileChanged with the frame rate of the last 31 intervals
// (integer text), their mean render cost (milliseconds, one decimal) and the
// picture size. Raised on the thread that records.

#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <mutex>

namespace effect_samples {

class BEProfileVC : public QObject
{
    Q_OBJECT

public:
    explicit BEProfileVC(QObject* parent = nullptr);
    void setSize(int width, int height);
    void record(std::int64_t timestampMs, std::int64_t renderCostMs);

signals:
    void profileChanged(QString fps, QString renderCost, int width, int height);

private:
    std::mutex m_lock;
    int m_width = 0;
    int m_height = 0;
    std::int64_t m_lastTimestampMs = -1;
    std::deque<std::int64_t> m_intervals;
    std::deque<std::int64_t> m_costs;
};

} // namespace effect_samples
