#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

class QLabel;

// Narrow stand-ins for the device-check manager, the performance tester
// and the availability window until their pages exist: exactly the calls
// the main window makes, each logged.
//
// Threads: GUI thread.

// The device-check manager's sign-in calls.
class MergeDeviceSettingManager : public QObject
{
    Q_OBJECT
public:
    static MergeDeviceSettingManager* GetInstance();
    void GetDeviceCheckRequirements();
    void UploadDeviceLogin();
    void CheckLoopbackRequired(int reason);
    void CheckNeedDeviceCheck();

signals:
    void ShowAblityWidget();
};

// The processor and rendering tester. Its test programs are not built yet:
// a run sends its results (the average alone) as event 9030 and reports the
// end at once.
class OmniPerfTester : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void setNetworkSpeedTestUrl(const QString& url);
    void startPerformanceTest();
    void setAverageCpuUsage(int percent);
    int Runs() const { return m_runs; }

signals:
    void uploadFinish();

private:
    QString m_speedTestUrl;
    int m_averageCpuUsage = 0;
    int m_runs = 0;
};

// Which in-class features this device allows.
class AvailabilityWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AvailabilityWindow(QWidget* parent);
    void SetAvailability(bool scoreKnown, bool all, bool denoise, bool beauty, bool krisp, bool sticker,
                         bool virtualBackground, bool accentSwitch);
    QString Text() const;

private:
    QLabel* m_text = nullptr;
};
