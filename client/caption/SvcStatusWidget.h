#pragma once

#include "bus/LoginStates.h"

#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

class QPixmap;
class QTimer;

// The strip in the middle of the caption bar that tells whether the client
// is connected to the signalling service: after sign-in "connected" for a
// few seconds, then nothing; on a lost connection the failure with its
// error code and a reconnect link counting down, which asks the signalling
// facade to log in again when it reaches 0 or is clicked.
//
// Threads: GUI thread; the bus signals arrive queued on it.
class SvcStatusWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kConnectedMs = 5000;
    static constexpr int kTickMs = 1000;
    static constexpr int kCountdown = 10;

    explicit SvcStatusWidget(QWidget* parent = nullptr);
    ~SvcStatusWidget() override;

    void SetLoginState(int state);

    int Status() const { return m_status; }
    int Countdown() const { return m_countdown; }
    QRect ReconnectArea() const { return m_reconnectArea; }
    // Tests shorten the two timers and see the reconnects.
    void SetIntervals(int connectedMs, int tickMs);
    void SetReconnect(std::function<void()> reconnect) { m_reconnect = std::move(reconnect); }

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
    void Reconnect();

    int m_loginState = 0;
    int m_status = 0;
    int m_countdown = kCountdown;
    QTimer* m_connectedTimer = nullptr;
    QTimer* m_failureTimer = nullptr;
    QPixmap* m_connectedPicture = nullptr;
    QPixmap* m_failurePicture = nullptr;
    unsigned long m_errorCode = 0;
    QRect m_reconnectArea;
    int m_connectedMs = kConnectedMs;
    int m_tickMs = kTickMs;
    std::function<void()> m_reconnect;
};
