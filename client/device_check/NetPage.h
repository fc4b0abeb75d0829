#pragma once

// The "Bandwidth" step of the device check wizard: runs the network test of
// a TestCoordinator under a 300 s time-out, shows an idle, a testing or a
// failure view, stores the figures in the machine information and reports
// them.
//
// Threads: GUI thread.

#include "device_check/DeviceCheckWidgets.h"
#include "perf_tests/network/TestCoordinator.h"

class QStackedWidget;
class QTimer;

class MergeDeviceSettingNetPage : public QWidget, public MergeDeviceSettingPage
{
    Q_OBJECT
public:
    enum State
    {
        Idle = 0,
        Testing = 1,
        Failed = 2,
        Completed = 3,
    };

    explicit MergeDeviceSettingNetPage(QWidget* parent = nullptr);

    void startNetworkTest();
    void setState(State s);
    State state() const { return m_state; }
    void showProgress(int value);
    void stopDetection() override;
    void releaseTestServer();

    // The bandwidth test service's base: "/PerfTest/ServiceRoot" of the
    // common config.ini, else the device check service's address.
    static QString ServiceRoot();
    // Tests shorten the progress step and the time-out.
    void setTimings(int progressMs, int timeoutMs);

    TestCoordinator* coordinator() const { return m_coordinator; }
    MergeDeviceSettingTestingView* testingView() const { return m_testing; }
    QStackedWidget* views() const { return m_views; }
    int progress() const { return m_progress; }

signals:
    void stateChanged(MergeDeviceSettingNetPage::State s);

private slots:
    void onProgressChanged(int phase, int totalPhases, const QString& desc);
    void onTestFinished(TestCoordinator::TestResults results);
    void onTestError(const QString& error);
    void onTestTimeout();
    void onReportSvcMsgSlot(QJsonObject obj, int action);

private:
    State m_state = Idle;
    QStackedWidget* m_views = nullptr;
    MergeDeviceSettingTestingView* m_idle = nullptr;
    MergeDeviceSettingTestingView* m_testing = nullptr;
    MergeDeviceSettingTestingView* m_failure = nullptr;
    TestCoordinator* m_coordinator = nullptr;
    QTimer* m_progressTimer = nullptr;
    QTimer* m_timeout = nullptr;
    int m_progress = 0;
    // What the last finished test measured, shown under "Test Complete".
    QString m_figures;
    bool m_stopped = false;
    int m_progressMs = 3000;
};
