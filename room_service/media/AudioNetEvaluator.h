#pragma once

// AudioState: judges the local user's audio connection from the network
// samples (download and upload loss as fractions of 1, delay in ms) and
// reports upload-loss (kind 5), download-loss (6) and delay (7) states to
// the room's sensing object: 0 normal, 2 warning, 3 no connection.
//
// Threads: Evaluate runs on the media thread; ReloadConfig on the thread of
// the strategy notice. Both take the state lock, so the thresholds never
// change in the middle of an evaluation.

#include <QJsonObject>
#include <QString>
#include <deque>
#include <mutex>

// The sensing object's state report.
class IAudioStateReceiver
{
public:
    virtual ~IAudioStateReceiver() = default;
    virtual void OnAudioStateReport(int kind, int state) = 0;
};

class AudioState
{
public:
    AudioState() = default;
    ~AudioState();

    // The strategy notice: reloads on "INTELLISENSE" in any case.
    void OnSwitchValueChanged(const QString& key);
    // Thresholds from the strategy node "INTELLISENSE"; a missing or
    // malformed node changes nothing.
    void ReloadConfig();
    // The node's values: "enable" (missing reads as 0) and the thresholds
    // it has.
    void ApplyConfig(const QJsonObject& node);
    bool IsEnabled() const;

    // first and last are accepted and unused; a and b -1.0 mean unmeasured.
    void Evaluate(IAudioStateReceiver* receiver, double first, double downloadLoss, double uploadLoss,
                  int delayMs, int last);

private:
    struct Thresholds
    {
        int count = 6;
        int seconds = 5;
        int uploadWarningRate = 10;
        int uploadWarningTimes = 3;
        int uploadNoConnectValue = 80;
        int uploadNoConnectTimes = 2;
        int downloadWarningRate = 10;
        int downloadWarningTimes = 3;
        int downloadNoConnectValue = 80;
        int downloadNoConnectTimes = 2;
        int delay = 300;
        int delayWarningTimes = 3;
    };

    int m_uploadState = 100;
    int m_downloadState = 100;
    int m_delayState = 100;
    mutable std::mutex m_lock;
    std::deque<int> m_downloadLoss;
    std::deque<int> m_uploadLoss;
    std::deque<int> m_delays;
    bool m_enabled = true;
    Thresholds m_t;
    int m_calls = 0;
    int m_uploadRun = 0;
    int m_downloadRun = 0;
};
