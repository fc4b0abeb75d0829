/*
 * Averages frame intervals and render costs over a sliding window and emits the results with the
 * frame size after each recorded frame. setSize and record share their state under one lock.
 */
#include "effect_samples/BEProfileVC.h"

#include <numeric>

namespace effect_samples {
namespace {

constexpr std::size_t kSamples = 31;

} // namespace

BEProfileVC::BEProfileVC(QObject* parent) : QObject(parent) {}

void BEProfileVC::setSize(int width, int height)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_width = width;
    m_height = height;
}

void BEProfileVC::record(std::int64_t timestampMs, std::int64_t renderCostMs)
{
    QString fps;
    QString cost;
    int width = 0;
    int height = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A negative last timestamp means there is no earlier frame to measure from.
        if (m_lastTimestampMs >= 0) {
            m_intervals.push_back(timestampMs - m_lastTimestampMs);
            if (m_intervals.size() > kSamples) {
                m_intervals.pop_front();
            }
        }
        m_lastTimestampMs = timestampMs;
        m_costs.push_back(renderCostMs);
        if (m_costs.size() > kSamples) {
            m_costs.pop_front();
        }
        // Intervals of 33, 33 and 34 ms average 33.3, shown as 30 fps. No interval, or a mean of
        // 0, gives 0 and avoids the division.
        const double interval =
            m_intervals.empty()
                ? 0.0
                : double(std::accumulate(m_intervals.begin(), m_intervals.end(), std::int64_t(0))) /
                      double(m_intervals.size());
        const double meanCost =
            double(std::accumulate(m_costs.begin(), m_costs.end(), std::int64_t(0))) / double(m_costs.size());
        fps = QString::number(interval > 0.0 ? int(1000.0 / interval) : 0);
        cost = QString::number(meanCost, 'f', 1);
        width = m_width;
        height = m_height;
    }
    // Emitted after the lock is released, so a directly connected slot may call setSize.
    emit profileChanged(fps, cost, width, height);
}

} // namespace effect_samples
