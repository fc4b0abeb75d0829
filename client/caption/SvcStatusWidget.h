#pragma once

#include "bus/LoginStates.h"

#include <QElapsedTimer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

class QPixmap;
class QTimer;

// The strip in the middle of the caption bar that tells whether the client
// is connected to the signalling service: after sign-in "connected" for a
// few seconds, then nothing; on a lost connection the failure with its
// error code and a reconnect link counting down. The facade is asked to log
// in again at once, then after kFirstRetryMs, twice as long each time up to
// kCountdown seconds, and whenever the link is clicked. A sign-in that found
// nothing listening (every connect refused: a server restarting) cost the
// server nothing and does not lengthen the wait, for the first kCountdown
// seconds of the outage: a server back within them is signed in to within
// kFirstRetryMs. A server that answers and fails, and a lasting outage, are
// not hammered.
//
// Threads: GUI thread; the bus signals arrive queued on it.
class SvcStatusWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kConnectedMs = 5000;
    static constexpr int kTickMs = 1000;
    static constexpr int kCountdown = 10;
    static constexpr int kFirstRetryMs = 250;

    explicit SvcStatusWidget(QWidget* parent = nullptr);
    ~SvcStatusWidget() override;

    void SetLoginState(int state);

    int Status() const { return m_status; }
    int Countdown() const { return m_countdown; }
    QRect ReconnectArea() const { return m_reconnectArea; }
    // What the strip says while the connection is lost, its code last.
    QString FailureText() const;
    // Tests shorten the two timers and see the reconnects.
    void SetIntervals(int connectedMs, int tickMs);
    void SetRetryDelays(int firstMs, int limitMs);
    void SetReconnect(std::function<void()> reconnect) { m_reconnect = std::move(reconnect); }
    // Whether the last failed sign-in reached the server (the facade's
    // answer by default).
    void SetServerReached(std::function<bool()> reached) { m_serverReached = std::move(reached); }
    // Whether the session is up now (the facade's answer by default): its
    // news comes queued, and a retry due before it signs in no second time.
    void SetOnline(std::function<bool()> online) { m_online = std::move(online); }

public slots:
    void OnOnlineStateChanged(EOnlineState eState);
    void OnSVCStateChanged(QZSVCState eState, unsigned long ul_error, QString qs_notice);
    void OnFinishedSucceedStatus();
    void OnErrorStatus();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ConnectBusSignals(bool connect);
    void ShowSucceedStatus();
    void ShowErrorStatus();
    void StopTimers();
    // Asks for the sign-in now and schedules the next one.
    void Reconnect();
    void UpdateCountdown();
    // A retry's sign-in failed: the wait before the next one.
    void OnRetryFailed();

    int m_loginState = 0;
    int m_status = 0;
    int m_countdown = kCountdown;
    QTimer* m_connectedTimer = nullptr;
    QTimer* m_failureTimer = nullptr;
    QTimer* m_retryTimer = nullptr;
    int m_firstRetryMs = kFirstRetryMs;
    int m_retryLimitMs = kCountdown * 1000;
    // The wait before the retry after the next one.
    int m_retryDelayMs = kFirstRetryMs;
    QPixmap* m_connectedPicture = nullptr;
    QPixmap* m_failurePicture = nullptr;
    unsigned long m_errorCode = 0;
    QRect m_reconnectArea;
    int m_connectedMs = kConnectedMs;
    int m_tickMs = kTickMs;
    std::function<void()> m_reconnect;
    std::function<bool()> m_serverReached;
    std::function<bool()> m_online;
    QElapsedTimer m_lostSince;
};
