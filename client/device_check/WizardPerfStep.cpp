#include "device_check/WizardPerfStep.h"

#include "data/DataProvider.h"
#include "device_check/DeviceCheckData.h"
#include "device_check/DeviceCheckManager.h"
#include "device_check/DeviceCheckWidgets.h"
#include "device_check/WizardPages.h"
#include "device_check/WizardUsageEvents.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "report/RealLogModel.h"
#include "svc/SVCManager.h"
#include "utils/ProcessUtils.h"
#include "utils/ProgramRun.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTimer>

namespace {

QString& ProgramOverride()
{
    static QString path;
    return path;
}

QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

WizardPerfStep::WizardPerfStep(WizardPages& pages, const WizardUsageEvents& events, QObject* parent)
    : QObject(parent), m_pages(pages), m_events(events)
{
}

WizardPerfStep::~WizardPerfStep()
{
    Stop();
}

void WizardPerfStep::ShowIdleTexts(MergeDeviceSettingTestingView& page)
{
    page.setTexts(QStringLiteral("Performance Test"),
                  QStringLiteral("Click \"Start Check\" to run the performance benchmark."));
    page.setHint(
        QStringLiteral("During the test, we will run your CPU at maximum load to assess its performance."));
}

void WizardPerfStep::Reset()
{
    m_state = Idle;
    m_pages.perf()->setAnimating(false);
    m_pages.perf()->setProgress(0);
    ShowIdleTexts(*m_pages.perf());
}

void WizardPerfStep::SetProgram(const QString& path)
{
    ProgramOverride() = path;
}

QString WizardPerfStep::Program()
{
    if (!ProgramOverride().isEmpty()) {
        return ProgramOverride();
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/QZEffect/pico-speed");
}

void WizardPerfStep::SetTimings(int countdownSeconds, int countdownTickMs, int progressTickMs)
{
    m_countdownStart = countdownSeconds;
    m_countdownMs = countdownTickMs;
    m_progressMs = progressTickMs;
}

void WizardPerfStep::Start()
{
    if (m_run != nullptr) {
        return;
    }
    m_state = Running;
    m_pages.perf()->setTexts(QStringLiteral("Checking in progress..."), QString());
    m_pages.perf()->setProgressColor(QStringLiteral("#0063F2"));
    m_events.PerfStarted();
    m_done = false;
    m_progress = 0;
    m_pages.perf()->setAnimating(true);
    m_pages.perf()->setProgress(0);
    emit changed();

    if (m_progressTimer == nullptr) {
        m_progressTimer = new QTimer(this);
        connect(m_progressTimer, &QTimer::timeout, this, &WizardPerfStep::OnProgressTick);
        m_countdownTimer = new QTimer(this);
        connect(m_countdownTimer, &QTimer::timeout, this, &WizardPerfStep::OnCountdownTick);
    }
    m_remaining = m_countdownStart;
    m_pages.perf()->setTexts(QStringLiteral("Checking in progress... %1s").arg(m_remaining), QString());
    m_countdownTimer->start(m_countdownMs);
    m_progressTimer->start(m_progressMs);

    m_output.clear();
    auto* run = new ProgramRun(this);
    m_run = run;
    connect(run, &ProgramRun::Output, this, &WizardPerfStep::OnOutput);
    connect(run, &ProgramRun::Finished, this, &WizardPerfStep::OnFinished);
    connect(run, &ProgramRun::Started, this, [this](qint64 pid) {
        m_pid = pid;
        HelperProcesses::Register(Program(), m_pid);
    });
    ProgramRun::Options options;
    options.channels = QProcess::MergedChannels;
    options.stream = true;
    options.workingDirectory = QCoreApplication::applicationDirPath();
    // Our child: killed at once when the run stops or goes.
    options.stopGraceMs = 0;
    run->Start(Program(), {QStringLiteral("--cpu"), QStringLiteral("--json")}, options);
}

void WizardPerfStep::Stop()
{
    if (m_progressTimer != nullptr) {
        m_progressTimer->stop();
    }
    if (m_countdownTimer != nullptr) {
        m_countdownTimer->stop();
    }
    // Our child, by its pid: no other copy of the program is touched. It
    // is killed and deleted once it has ended, unheard from; a new run
    // makes a new one.
    if (m_pid != 0) {
        HelperProcesses::Unregister(m_pid);
        m_pid = 0;
    }
    if (m_run != nullptr) {
        m_run->disconnect(this);
        delete m_run.data();
        m_run = nullptr;
    }
}

void WizardPerfStep::OnOutput(const QByteArray& bytes)
{
    m_output.append(bytes);
    FinishByOutput();
}

void WizardPerfStep::OnFinished(const ProgramRun::Result& result)
{
    if (m_pid != 0) {
        HelperProcesses::Unregister(m_pid);
        m_pid = 0;
    }
    if (m_run != nullptr) {
        m_run->deleteLater();
        m_run = nullptr;
    }
    if (!result.started || result.crashed) {
        OnError(result.started ? QProcess::Crashed : QProcess::FailedToStart);
    }
    if (!result.started) {
        return;
    }
    m_output.append(result.output);
    FinishByOutput();
    if (!m_done) {
        const int status = result.crashed ? QProcess::CrashExit : QProcess::NormalExit;
        qWarning() << "pico-speed failed" << result.exitCode << status;
        QZ_LOG(LogLevel::Plain, QStringLiteral("pico-speed.exe failed: %1 %2 %3")
                                    .arg(result.exitCode)
                                    .arg(status)
                                    .arg(QString::fromUtf8(m_output)));
    }
}

void WizardPerfStep::OnError(QProcess::ProcessError error)
{
    qWarning() << "pico-speed error" << error;
    QZ_LOG(LogLevel::Plain, QStringLiteral("finishByPicoOutput error %1").arg(static_cast<int>(error)));
    m_events.PerfFailed(static_cast<int>(error));
}

void WizardPerfStep::FinishByOutput()
{
    const int start = m_output.indexOf('{');
    if (start < 0) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("finishByPicoOutput error : %1").arg(QStringLiteral("jsonStart < 0")));
        m_events.PerfOutputWithoutJson();
        return;
    }
    const QJsonDocument doc = jsontext::Parse(m_output.mid(start));
    if (!doc.isObject() || m_done) {
        return;
    }
    QJsonObject cpu = doc.object().value(QStringLiteral("cpu")).toObject();
    if (cpu.isEmpty()) {
        return;
    }
    const auto number = [](const QJsonValue& value) { return value.isDouble() ? value.toInt() : 0; };
    CpuPerfRecord record;
    record.model = cpu.value(QStringLiteral("model")).toString();
    record.memSize = number(cpu.value(QStringLiteral("memSize")));
    record.score = number(cpu.value(QStringLiteral("score")));
    MergeDeviceSettingDataContent::GetInstance()->SetCpuRecord(record);

    RealLogModel* facts = RealLogModel::GetInstance();
    cpu.insert(QStringLiteral("cpu_architecture"), QSysInfo::currentCpuArchitecture());
    cpu.insert(QStringLiteral("device_cpu_cores"), facts->GetCpuCores());
    cpu.insert(QStringLiteral("device_cpu_freq"), facts->GetCpuFreq());
    long major = 0;
    long minor = 0;
    ConfigManager::GetInstance()->GetOSVersion(major, minor);
    const QJsonObject system{
        {QStringLiteral("os_type"), QSysInfo::productType()},
        {QStringLiteral("os_version"), QString::number(major)},
        {QStringLiteral("kernel_type"), QSysInfo::kernelType()},
        {QStringLiteral("kernel_version"), QSysInfo::kernelVersion()},
        {QStringLiteral("machine_host_name"), QSysInfo::machineHostName()},
        {QStringLiteral("device_name"), facts->GetDeviceName()},
        {QStringLiteral("device_graphic_chip"), facts->GetGraphicChip()},
        {QStringLiteral("device_os_arch"), facts->GetDeviceOsArch()},
    };
    const QJsonObject upload{
        {QStringLiteral("omniperf"),
         QJsonObject{{QStringLiteral("cpu"), cpu}, {QStringLiteral("system"), system}}},
        {QStringLiteral("online"), !DataProvider::GetInstance()->IsRecruit()},
    };
    const QString text = Compact(upload);
    qDebug() << "Upload JSON:" << text;
    QZ_LOG(LogLevel::Plain, QStringLiteral("perf json") + text);
    m_events.PerfUploaded(text);
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    SVCManager::GetInstance()->InsertLog(9030, 2, user != nullptr ? user->GetUID() : 0, 0, 0, 0, 0, 0, text);

    m_pages.perf()->setProgress(100);
    m_done = true;
    m_progressTimer->stop();
    m_countdownTimer->stop();
    m_events.PerfFinished();
    Finish(record.score);
}

void WizardPerfStep::Finish(int score)
{
    // Its score, where this run's benchmark gave one; the note on what the
    // test does goes with the test.
    m_pages.perf()->setTexts(QStringLiteral("Test Complete"),
                             score > 0 ? QStringLiteral("Performance score: %1").arg(score) : QString());
    m_pages.perf()->setHint(QString());
    m_pages.perf()->setProgressColor(QStringLiteral("#13DD64"));
    m_state = Done;
    emit changed();
}

void WizardPerfStep::OnProgressTick()
{
    if (m_progress < 95) {
        m_progress = std::min(m_progress + 2, 95);
        m_pages.perf()->setProgress(m_progress);
    }
    emit changed();
}

void WizardPerfStep::OnCountdownTick()
{
    if (m_done) {
        m_countdownTimer->stop();
        return;
    }
    --m_remaining;
    if (m_remaining < 1) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[Info] %1").arg(QStringLiteral("perf test timeout, force done")));
        m_countdownTimer->stop();
        if (m_run != nullptr) {
            m_run->Kill();
        }
        m_progressTimer->stop();
        m_pages.perf()->setProgress(100);
        m_done = true;
        Finish();
        m_events.PerfTimedOut();
        return;
    }
    m_pages.perf()->setTexts(QStringLiteral("Checking in progress... %1s").arg(m_remaining), QString());
}
