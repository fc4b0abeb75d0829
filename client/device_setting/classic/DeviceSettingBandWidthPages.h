#pragma once

// The band-width pages of the classic device setting dialog: the start page
// (7), the detecting page with its 30 second count (8) and the result page
// (10). They measure nothing: the dialog starts the network tool on
// StartDetect and hands the result (kbit/s, 0 for none) to the result page.
//
// Threads: GUI thread only; both timers are ordinary Qt timers.

#include "device_setting/classic/DeviceSettingPageBase.h"

#include <QColor>
#include <functional>

class QLabel;
class QMovie;
class QPushButton;
class QTimer;

namespace devicesetting {
// Whether the network is reachable; IsNetworkConnected unless a test set it.
using NetworkCheck = std::function<bool()>;
// kbit/s as the result page writes it: "......" for 0, else "%1Mbps" with
// one decimal of kbps / 1000 computed in single precision.
QString BandWidthText(int kbps);
} // namespace devicesetting

class DeviceSettingBandWidthDetectStartPage : public DeviceSettingPageBase
{
    Q_OBJECT
public:
    explicit DeviceSettingBandWidthDetectStartPage(QObject* parent);
    void OnShowPage() override;
    void SetNetworkCheck(devicesetting::NetworkCheck check) { m_network = std::move(check); }
    QPushButton* StartButton() const { return m_start; }
    QLabel* ErrorLabel() const { return m_error; }
    QLabel* Hint() const { return m_hint; }

signals:
    void ChangeParentBkColor(QColor color_bk);
    void StartDetect();

private:
    QLabel* m_background = nullptr;
    QLabel* m_hint = nullptr;
    QPushButton* m_start = nullptr;
    QTimer* m_errorTimer = nullptr;
    QLabel* m_error = nullptr;
    devicesetting::NetworkCheck m_network;
};

class DeviceSettingBandWidthDetectingPage : public DeviceSettingPageBase
{
    Q_OBJECT
public:
    explicit DeviceSettingBandWidthDetectingPage(QObject* parent);
    void OnShowPage() override;
    void OnHidePage() override;
    void SetNetworkCheck(devicesetting::NetworkCheck check) { m_network = std::move(check); }
    // The count's tick (the timer's; tests call it directly).
    void OnTick();

    QLabel* CountdownLabel() const { return m_countdownLabel; }
    QTimer* Timer() const { return m_timer; }
    QMovie* Movie() const { return m_movie; }
    int Countdown() const { return m_countdown; }

signals:
    void ChangeParentBkColor(QColor color_bk);
    void DetectStop();

private:
    QMovie* m_movie = nullptr;
    QLabel* m_animation = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_countdownLabel = nullptr;
    QLabel* m_hint = nullptr;
    QTimer* m_timer = nullptr;
    int m_countdown = 30;
    devicesetting::NetworkCheck m_network;
};

class DeviceSettingBandWidthResultPage : public DeviceSettingPageBase
{
    Q_OBJECT
public:
    explicit DeviceSettingBandWidthResultPage(QObject* parent);
    void OnShowPage() override;
    void SetBandWidthValue(int kbps);
    void SetNetworkCheck(devicesetting::NetworkCheck check) { m_network = std::move(check); }

    QLabel* ValueLabel() const { return m_value; }
    QLabel* ErrorLabel() const { return m_error; }
    QPushButton* RedetectButton() const { return m_redetect; }
    QPushButton* ReturnButton() const { return m_return; }

signals:
    void ChangeParentBkColor(QColor color_bk);
    void Close();
    void Redetect();

private:
    QLabel* m_background = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_value = nullptr;
    QPushButton* m_redetect = nullptr;
    QPushButton* m_return = nullptr;
    QLabel* m_error = nullptr;
    devicesetting::NetworkCheck m_network;
};
