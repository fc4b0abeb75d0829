/*
 * Keeps sliding windows of recent loss and delay samples and derives a state for upload, download
 * and delay from how many samples reach their thresholds. Reload refreshes the thresholds, and
 * OnSwitchValueChanged triggers it. Evaluate thins out the calls it gets, slides the three queues,
 * appends one sample to each and tells the owner of states that differ from the last reported. One
 * mutex guards settings, queues and counters, so a reload falls between two evaluations.
 */
#include "VideoState.h"

#include "strategy/STRUNAManager.h"

#include "json/JsonHelper.h"
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>

namespace {

// The node's value at a key path, replacing value when it converts to an
// integer; otherwise the default stays.
template <typename T> void Setting(const QJsonObject& node, const char* key, T defaultValue, T& value)
{
    // Set first, so a key that has gone from the node falls back to its default instead of keeping
    // an earlier reload's value.
    value = defaultValue;
    QJsonValue v;
    if (!JsonHelper::FindValue(node, QLatin1String(key), v)) {
        return;
    }
    if (v.isDouble()) {
        value = static_cast<T>(v.toDouble());
    } else if (v.isString()) {
        bool ok = false;
        // The whole trimmed text must be an integer: " 12 " gives 12, while "10.5" fails and
        // leaves the default.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok) {
            value = static_cast<T>(n);
        }
    }
}

} // namespace

VideoState::~VideoState()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_downloadLosses.clear();
    m_uploadLosses.clear();
    m_delays.clear();
}

void VideoState::OnSwitchValueChanged(const QString& name)
{
    if (name == QLatin1String("INTELLISENSE")) {
        Reload();
    }
}

void VideoState::Reload()
{
    QJsonValue value;
    // Without the node, or when it is no object, the earlier settings stay in force.
    if (!STRUNAManager::GetInstance()->GetSTRUNANode(QStringLiteral("INTELLISENSE"), value) ||
        !value.isObject()) {
        return;
    }
    const QJsonObject node = value.toObject();
    std::lock_guard<std::mutex> g(m_lock);
    int enable = 0;
    Setting(node, "enable", 0, enable);
    // A missing key disables too, although the member starts out true.
    m_enabled = enable == 1;
    // 6u, not 6: T is deduced from both arguments, and m_window is unsigned.
    Setting(node, "getdervicecount", 6u, m_window);
    Setting(node, "getdervicetime", 5, m_period);
    Setting(node, "video\\uploadpacketlosswarningrate", 10, m_upload.warningRate);
    Setting(node, "video\\uploadpacketlosswarningtimes", 3, m_upload.warningTimes);
    Setting(node, "video\\uploadpacketnoconnectvalue", 80, m_upload.noConnectValue);
    Setting(node, "video\\uploadpacketnoconnecttimes", 2, m_upload.noConnectTimes);
    Setting(node, "video\\downloadpacketlosswarningrate", 10, m_download.warningRate);
    Setting(node, "video\\downloadpacketlosswarningtimes", 3, m_download.warningTimes);
    Setting(node, "video\\downloadpacketnoconnectvalue", 80, m_download.noConnectValue);
    Setting(node, "video\\downloadpacketnoconnecttimes", 2, m_download.noConnectTimes);
    Setting(node, "video\\p2sdelay", 300, m_delayWarningValue);
    Setting(node, "video\\p2sdelaywarningtimes", 3, m_delayWarningTimes);
}

int VideoState::Percent(double loss)
{
    // Clamped, then cut to whole percent: 0.0567 gives 56.7 and then 5; 1.2 gives 100.
    const double perMille = std::min(1000.0, std::max(0.0, loss * 1000.0));
    return static_cast<int>(perMille / 10.0);
}

int VideoState::Count(const std::deque<int>& queue, int atLeast)
{
    return static_cast<int>(std::count_if(queue.begin(), queue.end(), [&](int v) { return v >= atLeast; }));
}

void VideoState::Slide(std::deque<int>& queue)
{
    // A full queue drops its oldest sample for the one about to come; one
    // over a window made smaller drops one more, so it shrinks by one per
    // evaluation. Never from an empty queue (a window of 0).
    size_t drop = queue.size() > m_window ? 2 : (queue.size() == m_window ? 1 : 0);
    drop = std::min(drop, queue.size());
    for (size_t i = 0; i < drop; ++i) {
        queue.pop_front();
    }
}

// Call once per evaluation, as each call advances or resets the run. With 80 and 2, samples 85, 90
// give no connection, while 85, 40, 90 do not. Warning samples need not be consecutive, only
// within the window.
int VideoState::DirectionState(Direction& d, const std::deque<int>& queue, int latest)
{
    d.run = latest >= d.noConnectValue ? d.run + 1 : 0;
    if (d.run >= d.noConnectTimes) {
        return STATE_NO_CONNECTION;
    }
    return Count(queue, d.warningRate) >= d.warningTimes ? STATE_WARNING : STATE_NORMAL;
}

void VideoState::Evaluate(IVideoStateReport* owner, double downloadLoss, double uploadLoss, int delay)
{
    if (owner == nullptr || downloadLoss == -1.0 || uploadLoss == -1.0) {
        return;
    }
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_enabled) {
        return;
    }
    ++m_calls;
    // With a period of 5 the first call stops here (3 < 5) and the second evaluates (6 >= 5).
    if (3 * m_calls < m_period) {
        return;
    }
    m_calls = 0;
    Slide(m_downloadLosses);
    Slide(m_uploadLosses);
    Slide(m_delays);
    const int down = Percent(downloadLoss);
    const int up = Percent(uploadLoss);
    const int wait = delay < 1 ? 0 : delay;
    m_downloadLosses.push_back(down);
    m_uploadLosses.push_back(up);
    m_delays.push_back(wait);

    const int upload = DirectionState(m_upload, m_uploadLosses, up);
    const int download = DirectionState(m_download, m_downloadLosses, down);
    const int delayState =
        Count(m_delays, m_delayWarningValue) >= m_delayWarningTimes ? STATE_WARNING : STATE_NORMAL;
    // The stored states start as STATE_NONE, so the first evaluation reports all three, even when
    // normal.
    if (upload != m_uploadState) {
        m_uploadState = upload;
        owner->OnVideoState(SUB_UPLOAD, upload);
    }
    if (download != m_downloadState) {
        m_downloadState = download;
        owner->OnVideoState(SUB_DOWNLOAD, download);
    }
    if (delayState != m_delayState) {
        m_delayState = delayState;
        owner->OnVideoState(SUB_DELAY, delayState);
    }
}

bool VideoState::Enabled()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_enabled;
}

unsigned VideoState::Window()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_window;
}

size_t VideoState::QueuedSamples()
{
    std::lock_guard<std::mutex> g(m_lock);
    // Stands for all three queues: Evaluate slides and fills them together.
    return m_uploadLosses.size();
}
