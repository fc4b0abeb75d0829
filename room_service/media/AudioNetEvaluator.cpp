/*
 * Turns loss and delay samples into three connection states and passes on only the changes.
 * Evaluate skips calls until enough are counted, then adds one sample to each sliding window and
 * derives the states from how many samples reach a threshold and how many came in a row. New
 * thresholds arrive through ApplyConfig, while windows, runs and last reported states carry on.
 */
#include "AudioNetEvaluator.h"

#include "strategy/STRUNAManager.h"

#include <QJsonValue>
#include <algorithm>

namespace {

// Whole percent, cut down rather than rounded: 0.129 becomes 129 tenths, then 12. Input outside 0
// to 1 ends up as 0 or 100.
int Percent(double fraction)
{
    const double scaled = std::clamp(fraction * 1000.0, 0.0, 1000.0);
    return int(scaled) / 10;
}

int CountAtLeast(const std::deque<int>& samples, int threshold)
{
    return int(std::count_if(samples.begin(), samples.end(), [threshold](int v) { return v >= threshold; }));
}

} // namespace

AudioState::~AudioState()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_downloadLoss.clear();
    m_uploadLoss.clear();
    m_delays.clear();
}

void AudioState::OnSwitchValueChanged(const QString& key)
{
    if (key.compare(QLatin1String("INTELLISENSE"), Qt::CaseInsensitive) == 0) {
        ReloadConfig();
    }
}

void AudioState::ReloadConfig()
{
    QJsonValue node;
    if (!STRUNAManager::GetInstance()->GetSTRUNANode(QStringLiteral("INTELLISENSE"), node) ||
        !node.isObject()) {
        return;
    }
    ApplyConfig(node.toObject());
}

void AudioState::ApplyConfig(const QJsonObject& node)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Only the number 1 enables; a JSON true reads as 0 and so disables.
    m_enabled = node.value(QStringLiteral("enable")).toInt(0) == 1;
    const struct
    {
        const char* key;
        int Thresholds::*field;
    } keys[] = {
        {"getdervicecount", &Thresholds::count},
        {"getdervicetime", &Thresholds::seconds},
        {"uploadpacketlosswarningrate", &Thresholds::uploadWarningRate},
        {"uploadpacketlosswarningtimes", &Thresholds::uploadWarningTimes},
        {"uploadpacketnoconnectvalue", &Thresholds::uploadNoConnectValue},
        {"uploadpacketnoconnecttimes", &Thresholds::uploadNoConnectTimes},
        {"downloadpacketlosswarningrate", &Thresholds::downloadWarningRate},
        {"downloadpacketlosswarningtimes", &Thresholds::downloadWarningTimes},
        {"downloadpacketnoconnectvalue", &Thresholds::downloadNoConnectValue},
        {"downloadpacketnoconnecttimes", &Thresholds::downloadNoConnectTimes},
        {"p2sdelay", &Thresholds::delay},
        {"p2sdelaywarningtimes", &Thresholds::delayWarningTimes},
    };
    for (const auto& k : keys) {
        const QJsonValue value = node.value(QLatin1String(k.key));
        // A threshold that is missing or not a number keeps its present value, not its default.
        if (value.isDouble()) {
            m_t.*k.field = value.toInt();
        }
    }
}

bool AudioState::IsEnabled() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_enabled;
}

void AudioState::Evaluate(IAudioStateReceiver* receiver, double, double downloadLoss, double uploadLoss,
                          int delayMs, int)
{
    if (receiver == nullptr || downloadLoss == -1.0 || uploadLoss == -1.0) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_enabled) {
        return;
    }
    ++m_calls;
    // Each call that gets this far counts as 3: with seconds at 5, the first gives 3 and returns,
    // the second gives 6 and evaluates.
    if (m_calls * 3 < m_t.seconds) {
        return;
    }
    m_calls = 0;
    for (std::deque<int>* queue : {&m_downloadLoss, &m_uploadLoss, &m_delays}) {
        if (int(queue->size()) >= m_t.count && !queue->empty()) {
            queue->pop_front();
        }
    }
    const int download = Percent(downloadLoss);
    const int upload = Percent(uploadLoss);
    m_downloadLoss.push_back(download);
    m_uploadLoss.push_back(upload);
    m_delays.push_back(delayMs < 1 ? 0 : delayMs);

    // One sample below the limit restarts the run. With the defaults, 85 then 90 makes a run of 2
    // and state 3, while 12, 4, 15, 10 has three samples of at least 10 and gives state 2.
    m_uploadRun = upload >= m_t.uploadNoConnectValue ? m_uploadRun + 1 : 0;
    int uploadState = 0;
    if (m_uploadRun >= m_t.uploadNoConnectTimes) {
        uploadState = 3;
    } else if (CountAtLeast(m_uploadLoss, m_t.uploadWarningRate) >= m_t.uploadWarningTimes) {
        uploadState = 2;
    }
    m_downloadRun = download >= m_t.downloadNoConnectValue ? m_downloadRun + 1 : 0;
    int downloadState = 0;
    if (m_downloadRun >= m_t.downloadNoConnectTimes) {
        downloadState = 3;
    } else if (CountAtLeast(m_downloadLoss, m_t.downloadWarningRate) >= m_t.downloadWarningTimes) {
        downloadState = 2;
    }
    const int delayState = CountAtLeast(m_delays, m_t.delay) >= m_t.delayWarningTimes ? 2 : 0;

    const struct
    {
        int kind;
        int* stored;
        int state;
    } reports[] = {{5, &m_uploadState, uploadState},
                   {6, &m_downloadState, downloadState},
                   {7, &m_delayState, delayState}};
    for (const auto& r : reports) {
        // The stored states start at 100, which no evaluation yields, so the first one reports all
        // three, even when normal.
        if (*r.stored != r.state) {
            *r.stored = r.state;
            // Called with m_lock held: a receiver must not call back into this object on the same
            // thread, since the mutex is not recursive.
            receiver->OnAudioStateReport(r.kind, r.state);
        }
    }
}
