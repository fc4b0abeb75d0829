/*
 * Drives the bandwidth test page from start to verdict. startNetworkTest() builds the
 * configuration, starts a progress timer and a time-out, then hands over to the coordinator, whose
 * signals come back to the slots here. Those slots store and report the outcome and call
 * setState(), which picks the view and tells listeners. The bar moves by the clock, not by the
 * test's own progress. After a time-out m_stopped makes the result slots ignore late signals until
 * the next start or stopDetection().
 */
#include "device_check/NetPage.h"

#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "device_check/DeviceCheckManager.h"
#include "records/IQZUser.h"
#include "svc/SVCManager.h"

#include <QJsonDocument>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTesting = QStringLiteral("Checking in progress\u2026");

QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

MergeDeviceSettingNetPage::MergeDeviceSettingNetPage(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_views = new QStackedWidget(this);
    // The order in which views are added matters: setState() selects them by index, idle 0,
    // testing 1 and failure 2. The completed state has no view of its own and reuses the testing
    // one.
    layout->addWidget(m_views);
    const QPixmap wifi(DcPicture(QStringLiteral("testing_wifi.png")));
    m_idle = new MergeDeviceSettingTestingView(m_views);
    m_idle->useTestingAnimation();
    m_idle->setBadge(wifi);
    m_idle->setTexts(tr("Network Test"), tr("Click \"Start Check\" to begin the bandwidth test."));
    m_idle->setProgressVisible(true);
    m_idle->setProgress(0);
    m_views->addWidget(m_idle);
    m_testing = new MergeDeviceSettingTestingView(m_views);
    m_testing->useTestingAnimation();
    m_testing->setBadge(wifi);
    m_testing->setTexts(kTesting, QString());
    m_testing->setProgressVisible(true);
    m_views->addWidget(m_testing);
    m_failure = new MergeDeviceSettingTestingView(m_views);
    m_failure->setPictureSize(QSize(80, 80));
    m_failure->setPicture(QPixmap(DcPicture(QStringLiteral("check_err.png"))));
    m_failure->setTexts(tr("Test Failed"),
                        tr("There is something wrong with your Internet connection. Make sure the "
                           "LAN cable is properly connected to your computer."));
    m_views->addWidget(m_failure);

    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    m_timeout->setInterval(300000);
    connect(m_timeout, &QTimer::timeout, this, &MergeDeviceSettingNetPage::onTestTimeout);
    m_coordinator = new TestCoordinator(this);
    connect(m_coordinator, &TestCoordinator::progressChanged, this,
            &MergeDeviceSettingNetPage::onProgressChanged);
    connect(m_coordinator, &TestCoordinator::testFinished, this, &MergeDeviceSettingNetPage::onTestFinished);
    connect(m_coordinator, &TestCoordinator::errorOccurred, this, &MergeDeviceSettingNetPage::onTestError);
    connect(m_coordinator, &TestCoordinator::ReportSvcMsgSignal, this,
            &MergeDeviceSettingNetPage::onReportSvcMsgSlot);
}

// The configured value wins over the manager's address. With neither a value nor a manager the
// result is empty, and it is passed on to the test as it is.
QString MergeDeviceSettingNetPage::ServiceRoot()
{
    QString root;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/PerfTest/ServiceRoot"), QString(), root);
    if (root.isEmpty() && MergeDeviceSettingManager::GetInstance() != nullptr) {
        root = MergeDeviceSettingManager::GetInstance()->DeviceCheckServiceBase();
    }
    return root;
}

// The progress step is read when a test starts, so a new value does not alter a progress timer
// already running.
void MergeDeviceSettingNetPage::setTimings(int progressMs, int timeoutMs)
{
    m_progressMs = progressMs;
    m_timeout->setInterval(timeoutMs);
}

void MergeDeviceSettingNetPage::startNetworkTest()
{
    auto* manager = MergeDeviceSettingManager::GetInstance();
    // The start event needs both a manager and a user; without them the test still runs,
    // unreported.
    if (manager != nullptr && DataProvider::GetInstance()->GetQZUser() != nullptr) {
        manager->InsertCheckEvent(3, MergeDeviceSettingManager::EventText());
    }
    // A re-test while the last one still runs starts over instead of
    // failing the page while the old test goes on.
    if (m_coordinator->isRunning()) {
        m_coordinator->stopTest();
    }
    TestCoordinator::TestConfig config;
    config.serviceRoot = ServiceRoot();
    // The classic check's measurement: the two checks read alike on one
    // line. The class's required rate is what the result is judged by, not
    // a cap on what is measured.
    const IperfClient::TestConfig measurement = IperfClient::Measurement();
    config.duration = measurement.duration;
    config.bandwidth = measurement.bandwidth;
    config.length = measurement.length;
    config.udp = measurement.udp;
    config.verbose = false;
    // Clears the bar before the view is shown, as a completed run leaves it at 100.
    showProgress(0);
    m_progress = 0;
    // Must be cleared before startTest(), or the results of a run that follows a time-out would be
    // dropped.
    m_stopped = false;
    setState(Testing);
    // Created once and reused, so the lambda is connected a single time; a second connection would
    // move the bar two steps per tick.
    if (m_progressTimer == nullptr) {
        m_progressTimer = new QTimer(this);
        connect(m_progressTimer, &QTimer::timeout, this, [this] {
            // Holds at 90 until the outcome is known. With the default step of 3000 ms that is
            // reached after 27 s, and setState(Completed) fills the rest.
            if (m_progress < 90) {
                m_progress += 10;
                showProgress(m_progress);
            }
        });
    }
    m_progressTimer->start(m_progressMs);
    m_timeout->start();
    m_coordinator->startTest(config);
}

// Switches the view and emits stateChanged after the widgets are updated, so a listener finds the
// page already in its new state.
void MergeDeviceSettingNetPage::setState(State s)
{
    // A repeated state emits nothing. A re-test started while testing therefore gives no second
    // signal.
    if (s == m_state) {
        return;
    }
    m_state = s;
    switch (s) {
    case Idle:
        m_views->setCurrentIndex(0);
        break;
    case Testing:
        m_views->setCurrentIndex(1);
        // Text and colour are set again here because a completed run leaves its figures and its
        // green bar on this same view.
        m_testing->setTexts(kTesting, QString());
        m_testing->setProgressColor(QStringLiteral("#0063F2"));
        m_testing->setAnimating(true);
        break;
    case Failed:
        m_views->setCurrentIndex(2);
        if (m_progressTimer != nullptr) {
            m_progressTimer->stop();
        }
        break;
    case Completed:
        m_views->setCurrentIndex(1);
        if (m_progressTimer != nullptr) {
            m_progressTimer->stop();
        }
        m_testing->setTexts(tr("Test Complete"), m_figures);
        m_testing->setProgressColor(QStringLiteral("#13DD64"));
        m_testing->setProgress(100);
        break;
    }
    emit stateChanged(s);
}

void MergeDeviceSettingNetPage::showProgress(int value)
{
    m_testing->setProgress(value);
}

// Deliberately without effect on the bar, which the progress timer moves.
void MergeDeviceSettingNetPage::onProgressChanged(int, int, const QString&) {}

// Stores and shows the figures whether or not the test succeeded; success only chooses the state.
// The text is rounded, so 12.34 Mbit/s reads "12.3" and a delay of 23.6 ms reads "24".
void MergeDeviceSettingNetPage::onTestFinished(TestCoordinator::TestResults results)
{
    if (m_stopped) {
        return;
    }
    m_timeout->stop();
    // Speeds are stored multiplied by 1024, so 20 Mbit/s becomes 20480. The report further down
    // keeps the unscaled figures.
    MergeDeviceSettingDataContent::GetInstance()->SetNetResult(
        {results.latency, results.packetLoss, results.uploadSpeed * 1024, results.downloadSpeed * 1024});
    // The user sees what was measured, not only that something was.
    m_figures = tr("Upload %1 Mbit/s, download %2 Mbit/s, delay %3 ms, loss %4%")
                    .arg(results.uploadSpeed, 0, 'f', 1)
                    .arg(results.downloadSpeed, 0, 'f', 1)
                    .arg(qRound(results.latency))
                    .arg(results.packetLoss, 0, 'f', 0);
    // Has to follow the assignment of m_figures, which the completed state puts under its title.
    setState(results.success ? Completed : Failed);
    // Only the report needs a user; the page has already shown its result by now.
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr) {
        return;
    }
    QJsonObject report{{QStringLiteral("latency"), results.latency},
                       {QStringLiteral("packetLoss"), results.packetLoss},
                       {QStringLiteral("uploadSpeed"), results.uploadSpeed},
                       {QStringLiteral("downloadSpeed"), results.downloadSpeed},
                       {QStringLiteral("online"), !DataProvider::GetInstance()->IsRecruit()}};
    SVCManager::GetInstance()->InsertLog(9031, 2, user->GetUID(), 0, 9999, 9999, 0, 0, Compact(report));
}

// Records the error text as an event, then fails the page. The time-out is stopped so that it
// can't fire for a test that has already ended.
void MergeDeviceSettingNetPage::onTestError(const QString& error)
{
    if (m_stopped) {
        return;
    }
    if (auto* manager = MergeDeviceSettingManager::GetInstance()) {
        manager->InsertCheckEvent(58, error);
    }
    m_timeout->stop();
    setState(Failed);
}

void MergeDeviceSettingNetPage::onTestTimeout()
{
    // Set before stopTest(), so a finish or an error signalled while the coordinator stops is
    // ignored.
    m_stopped = true;
    m_timeout->stop();
    if (m_progressTimer != nullptr) {
        m_progressTimer->stop();
    }
    m_coordinator->stopTest();
    setState(Failed);
}

// Ends the timers and the test but leaves the state and the view as they are, and emits no
// stateChanged. Clearing m_stopped lets the result slots accept signals again.
void MergeDeviceSettingNetPage::stopDetection()
{
    if (m_progressTimer != nullptr) {
        m_progressTimer->stop();
    }
    m_timeout->stop();
    m_coordinator->stopTest();
    m_stopped = false;
}

void MergeDeviceSettingNetPage::releaseTestServer()
{
    m_coordinator->releaseServer();
}

// The coordinator chooses the event code; the object is sent as one-line JSON.
void MergeDeviceSettingNetPage::onReportSvcMsgSlot(QJsonObject obj, int action)
{
    if (auto* manager = MergeDeviceSettingManager::GetInstance()) {
        manager->InsertCheckEvent(action, Compact(obj));
    }
}
