#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

class QLabel;

// Narrow stand-ins for the device-check manager, the performance tester
// and the availability window until their pages exist: exactly the calls
// the main window makes, each logged, under names of their own so the real
// classes can land beside them.
//
// Threads: GUI thread.

// The device-check manager's sign-in calls.
class DeviceCheckStandIn : public QObject
{
    Q_OBJECT
public:
    static DeviceCheckStandIn* GetInstance();
    void GetDeviceCheckRequirements();
    void UploadDeviceLogin();
    void CheckLoopbackRequired(int reason);
    void CheckNeedDeviceCheck();

signals:
    void ShowAblityWidget();
};

// The processor and rendering tester. Its test programs are not built yet:
// a run is refused, so nothing is measured, sent or recorded as done.
class PerfTesterStandIn : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void setNetworkSpeedTestUrl(const QString& url);
    // True when a run began; its end is uploadFinish.
    bool startPerformanceTest();
    void setAverageCpuUsage(int percent);
    int Refused() const { return m_refused; }

signals:
    void uploadFinish();

private:
    QString m_speedTestUrl;
    int m_averageCpuUsage = 0;
    int m_refused = 0;
};

// Which in-class features this device allows.
class AvailabilityStandIn : public QWidget
{
    Q_OBJECT
public:
    explicit AvailabilityStandIn(QWidget* parent);
    void SetAvailability(bool scoreKnown, bool all, bool denoise, bool beauty, bool krisp, bool sticker,
                         bool virtualBackground, bool accentSwitch);
    QString Text() const;

private:
    QLabel* m_text = nullptr;
};
