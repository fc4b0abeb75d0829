// The wizard's "Performance" step: the processor test program as our own
// child, a creeping progress bar and a countdown of at most 180 s, the
// program's JSON completed with machine facts and sent as the performance
// upload, the processor record kept for the report.
#include "data/DataProvider.h"
#include "device_check/DeviceCheckData.h"
#include "device_check/DeviceCheckManager.h"
#include "device_check/DeviceCheckWidgets.h"
#include "device_check/DeviceCheckWizard.h"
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

void MergeDeviceSettingDeviceCheckWidget::SetPerfProgram(const QString& path)
{
    ProgramOverride() = path;
}

QString MergeDeviceSettingDeviceCheckWidget::PerfProgram()
{
    if (!ProgramOverride().isEmpty()) {
        return ProgramOverride();
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/QZEffect/pico-speed");
}

void MergeDeviceSettingDeviceCheckWidget::setPerfTimings(int countdownSeconds, int countdownTickMs,
                                                         int progressTickMs)
{
    m_perfCountdownStart = countdownSeconds;
    m_perfCountdownMs = countdownTickMs;
    m_perfProgressMs = progressTickMs;
}

void MergeDeviceSettingDeviceCheckWidget::startPerfTest()
{
    if (m_perfRun != nullptr) {
        return;
    }
    m_perfState = 1;
    perfPage()->setTexts(QStringLiteral("Checking in progress..."), QString());
    perfPage()->setProgressColor(QStringLiteral("#0063F2"));
    Event(36);
    m_perfDone = false;
    m_perfProgress = 0;
    perfPage()->setAnimating(true);
    perfPage()->setProgress(0);
    updatePage();

    if (m_perfProgressTimer == nullptr) {
        m_perfProgressTimer = new QTimer(this);
        connect(m_perfProgressTimer, &QTimer::timeout, this,
                &MergeDeviceSettingDeviceCheckWidget::onPerfProgressTick);
        m_perfCountdownTimer = new QTimer(this);
        connect(m_perfCountdownTimer, &QTimer::timeout, this,
                &MergeDeviceSettingDeviceCheckWidget::onPerfCountdownTick);
    }
    m_perfRemaining = m_perfCountdownStart;
    perfPage()->setTexts(QStringLiteral("Checking in progress... %1s").arg(m_perfRemaining), QString());
    m_perfCountdownTimer->start(m_perfCountdownMs);
    m_perfProgressTimer->start(m_perfProgressMs);

    m_perfOutput.clear();
    auto* run = new ProgramRun(this);
    m_perfRun = run;
    connect(run, &ProgramRun::Output, this, &MergeDeviceSettingDeviceCheckWidget::onPerfOutput);
    connect(run, &ProgramRun::Finished, this, &MergeDeviceSettingDeviceCheckWidget::onPerfFinished);
    connect(run, &ProgramRun::Started, this, [this](qint64 pid) {
        m_perfPid = pid;
        HelperProcesses::Register(PerfProgram(), m_perfPid);
    });
    ProgramRun::Options options;
    options.channels = QProcess::MergedChannels;
    options.stream = true;
    options.workingDirectory = QCoreApplication::applicationDirPath();
    // Our child: killed at once when the run stops or goes.
    options.stopGraceMs = 0;
    run->Start(PerfProgram(), {QStringLiteral("--cpu"), QStringLiteral("--json")}, options);
}

void MergeDeviceSettingDeviceCheckWidget::StopPerfRun()
{
    if (m_perfProgressTimer != nullptr) {
        m_perfProgressTimer->stop();
    }
    if (m_perfCountdownTimer != nullptr) {
        m_perfCountdownTimer->stop();
    }
    // Our child, by its pid: no other copy of the program is touched. It
    // is killed and deleted once it has ended, unheard from; a new run
    // makes a new one.
    if (m_perfPid != 0) {
        HelperProcesses::Unregister(m_perfPid);
        m_perfPid = 0;
    }
    if (m_perfRun != nullptr) {
        m_perfRun->disconnect(this);
        delete m_perfRun.data();
        m_perfRun = nullptr;
    }
}

void MergeDeviceSettingDeviceCheckWidget::onPerfOutput(const QByteArray& bytes)
{
    m_perfOutput.append(bytes);
    finishByPicoOutput();
}

void MergeDeviceSettingDeviceCheckWidget::onPerfFinished(const ProgramRun::Result& result)
{
    if (m_perfPid != 0) {
        HelperProcesses::Unregister(m_perfPid);
        m_perfPid = 0;
    }
    if (m_perfRun != nullptr) {
        m_perfRun->deleteLater();
        m_perfRun = nullptr;
    }
    if (!result.started || result.crashed) {
        onPerfError(result.started ? QProcess::Crashed : QProcess::FailedToStart);
    }
    if (!result.started) {
        return;
    }
    m_perfOutput.append(result.output);
    finishByPicoOutput();
    if (!m_perfDone) {
        const int status = result.crashed ? QProcess::CrashExit : QProcess::NormalExit;
        qWarning() << "pico-speed failed" << result.exitCode << status;
        QZ_LOG(LogLevel::Plain, QStringLiteral("pico-speed.exe failed: %1 %2 %3")
                                    .arg(result.exitCode)
                                    .arg(status)
                                    .arg(QString::fromUtf8(m_perfOutput)));
    }
}

void MergeDeviceSettingDeviceCheckWidget::onPerfError(QProcess::ProcessError error)
{
    qWarning() << "pico-speed error" << error;
    QZ_LOG(LogLevel::Plain, QStringLiteral("finishByPicoOutput error %1").arg(static_cast<int>(error)));
    Event(56, QString::number(static_cast<int>(error)));
}

void MergeDeviceSettingDeviceCheckWidget::finishByPicoOutput()
{
    const int start = m_perfOutput.indexOf('{');
    if (start < 0) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("finishByPicoOutput error : %1").arg(QStringLiteral("jsonStart < 0")));
        Event(57, QStringLiteral("jsonStart < 0"));
        return;
    }
    const QJsonDocument doc = jsontext::Parse(m_perfOutput.mid(start));
    if (!doc.isObject() || m_perfDone) {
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
    Event(55, text);
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    SVCManager::GetInstance()->InsertLog(9030, 2, user != nullptr ? user->GetUID() : 0, 0, 0, 0, 0, 0, text);

    perfPage()->setProgress(100);
    m_perfDone = true;
    m_perfProgressTimer->stop();
    m_perfCountdownTimer->stop();
    Event(37);
    perfDone(record.score);
}

void MergeDeviceSettingDeviceCheckWidget::perfDone(int score)
{
    // Its score, where this run's benchmark gave one; the note on what the
    // test does goes with the test.
    perfPage()->setTexts(QStringLiteral("Test Complete"),
                         score > 0 ? QStringLiteral("Performance score: %1").arg(score) : QString());
    perfPage()->setHint(QString());
    perfPage()->setProgressColor(QStringLiteral("#13DD64"));
    m_perfState = 2;
    updatePage();
}

void MergeDeviceSettingDeviceCheckWidget::onPerfProgressTick()
{
    if (m_perfProgress < 95) {
        m_perfProgress = std::min(m_perfProgress + 2, 95);
        perfPage()->setProgress(m_perfProgress);
    }
    updatePage();
}

void MergeDeviceSettingDeviceCheckWidget::onPerfCountdownTick()
{
    if (m_perfDone) {
        m_perfCountdownTimer->stop();
        return;
    }
    --m_perfRemaining;
    if (m_perfRemaining < 1) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[Info] %1").arg(QStringLiteral("perf test timeout, force done")));
        m_perfCountdownTimer->stop();
        if (m_perfRun != nullptr) {
            m_perfRun->Kill();
        }
        m_perfProgressTimer->stop();
        perfPage()->setProgress(100);
        m_perfDone = true;
        perfDone();
        Event(50);
        return;
    }
    perfPage()->setTexts(QStringLiteral("Checking in progress... %1s").arg(m_perfRemaining), QString());
}
