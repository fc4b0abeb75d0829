#pragma once

#include <QString>
#include <deque>
#include <mutex>

// Told when a remote switch changes; the name is the switch's.
class IServiceVRNCallback
{
public:
    virtual ~IServiceVRNCallback() = default;
    virtual void OnSwitchValueChanged(const QString& name) = 0;
};

// Where VideoState reports a changed state: (sub-state, state).
class IVideoStateReport
{
public:
    virtual ~IVideoStateReport() = default;
    virtual void OnVideoState(int subState, int state) = 0;
};

// Turns the engine's network figures (upload and download loss, delay) into
// three coarse states and reports each only when it changes. Thresholds come
// from the remote node "INTELLISENSE". Evaluate and Reload exclude each
// other; the report is called under the lock and must not call back.
class VideoState : public IServiceVRNCallback
{
public:
    enum SubState
    {
        SUB_UPLOAD = 5,
        SUB_DOWNLOAD = 6,
        SUB_DELAY = 8,
    };
    enum State
    {
        STATE_NORMAL = 0,
        STATE_WARNING = 2,
        STATE_NO_CONNECTION = 3,
        STATE_NONE = 100,
    };

    VideoState() = default;
    ~VideoState() override;

    void Reload();
    void OnSwitchValueChanged(const QString& name) override;
    // Losses are fractions 0 to 1, -1 when the engine has none.
    void Evaluate(IVideoStateReport* owner, double downloadLoss, double uploadLoss, int delay);

    // For the tests and the detector's log.
    bool Enabled();
    unsigned Window();
    size_t QueuedSamples();

private:
    struct Direction
    {
        int warningRate = 10;
        int warningTimes = 3;
        int noConnectValue = 80;
        int noConnectTimes = 2;
        int run = 0;
    };
    static int Percent(double loss);
    static int Count(const std::deque<int>& queue, int atLeast);
    int DirectionState(Direction& d, const std::deque<int>& queue, int latest);
    void Slide(std::deque<int>& queue);

    int m_uploadState = STATE_NONE;
    int m_downloadState = STATE_NONE;
    int m_delayState = STATE_NONE;

    std::mutex m_lock;
    std::deque<int> m_downloadLosses;
    std::deque<int> m_uploadLosses;
    std::deque<int> m_delays;
    bool m_enabled = true;
    unsigned m_window = 6;
    int m_period = 5;
    Direction m_upload;
    Direction m_download;
    int m_delayWarningValue = 300;
    int m_delayWarningTimes = 3;
    int m_calls = 0;
};
