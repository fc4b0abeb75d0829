// The wizard's "Performance" step: the processor test program as our own
// child, a creeping progress bar and a countdown of at most 180 s, the
// program's JSON completed with machine facts and sent as the performance
// upload, the processor record kept for the report.
#include "data/DataProvider.h"
#include "device_check/DeviceCheckData.h"
#include "device_check/DeviceCheckManager.h"
#include "device_check/DeviceCheckWidgets.h"
#include "device_check/DeviceCheckWizard.h"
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

const QString kModule = QStringLiteral("QZClient");

void Log(const char* function, const QString& text)
{
    LogManager::WriteQZClientLog(kModule, QString::fromLatin1(function), text);
}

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
    if (m_perfProcess != nullptr && m_perfProcess->state() != QProcess::NotRunning) {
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

    if (m_perfProcess == nullptr) {
        m_perfProcess = new QProcess(this);
        m_perfProcess->setProcessChannelMode(QProcess::MergedChannels);
        connect(m_perfProcess, &QProcess::readyReadStandardOutput, this,
                &MergeDeviceSettingDeviceCheckWidget::onPerfOutput);
        connect(m_perfProcess, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                &MergeDeviceSettingDeviceCheckWidget::onPerfFinished);
        connect(m_perfProcess, &QProcess::errorOccurred, this,
                &MergeDeviceSettingDeviceCheckWidget::onPerfError);
        connect(m_perfProcess, &QProcess::started, this, [this] {
            m_perfPid = m_perfProcess->processId();
            HelperProcesses::Register(PerfProgram(), m_perfPid);
        });
    }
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
    m_perfProcess->setWorkingDirectory(QCoreApplication::applicationDirPath());
    m_perfProcess->start(PerfProgram(), {QStringLiteral("--cpu"), QStringLiteral("--json")},
                         QIODevice::ReadWrite);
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
    if (m_perfProcess != nullptr && m_perfProcess->state() != QProcess::NotRunning) {
        if (m_perfPid != 0) {
            HelperProcesses::Unregister(m_perfPid);
            m_perfPid = 0;
        }
        ProgramRun::Retire(m_perfProcess, 0);
        m_perfProcess = nullptr;
    }
}

void MergeDeviceSettingDeviceCheckWidget::onPerfOutput()
{
    m_perfOutput.append(m_perfProcess->readAll());
    finishByPicoOutput();
}

void MergeDeviceSettingDeviceCheckWidget::onPerfFinished(int exitCode, QProcess::ExitStatus status)
{
    if (m_perfPid != 0) {
        HelperProcesses::Unregister(m_perfPid);
        m_perfPid = 0;
    }
    m_perfOutput.append(m_perfProcess->readAll());
    finishByPicoOutput();
    if (!m_perfDone) {
        qWarning() << "pico-speed failed" << exitCode << status;
        Log("MergeDeviceSettingDeviceCheckWidget::onPerfFinished",
            QStringLiteral("pico-speed.exe failed: %1 %2 %3")
                .arg(exitCode)
                .arg(static_cast<int>(status))
                .arg(QString::fromUtf8(m_perfOutput)));
    }
}

void MergeDeviceSettingDeviceCheckWidget::onPerfError(QProcess::ProcessError error)
{
    qWarning() << "pico-speed error" << error;
    Log("MergeDeviceSettingDeviceCheckWidget::onPerfError",
        QStringLiteral("finishByPicoOutput error %1").arg(static_cast<int>(error)));
    Event(56, QString::number(static_cast<int>(error)));
}

void MergeDeviceSettingDeviceCheckWidget::finishByPicoOutput()
{
    const int start = m_perfOutput.indexOf('{');
    if (start < 0) {
        Log("MergeDeviceSettingDeviceCheckWidget::finishByPicoOutput",
            QStringLiteral("finishByPicoOutput error : %1").arg(QStringLiteral("jsonStart < 0")));
        Event(57, QStringLiteral("jsonStart < 0"));
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(m_perfOutput.mid(start));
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
    Log("MergeDeviceSettingDeviceCheckWidget::finishByPicoOutput", QStringLiteral("perf json") + text);
    Event(55, text);
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    SVCManager::GetInstance()->InsertLog(9030, 2, user != nullptr ? user->GetUID() : 0, 0, 0, 0, 0, 0, text);

    perfPage()->setProgress(100);
    m_perfDone = true;
    m_perfProgressTimer->stop();
    m_perfCountdownTimer->stop();
    Event(37);
    perfDone();
}

void MergeDeviceSettingDeviceCheckWidget::perfDone()
{
    perfPage()->setTexts(QStringLiteral("Test Complete"), QString());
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
        Log("MergeDeviceSettingDeviceCheckWidget::onPerfCountdownTick",
            QStringLiteral("[Info] %1").arg(QStringLiteral("perf test timeout, force done")));
        m_perfCountdownTimer->stop();
        if (m_perfProcess->state() != QProcess::NotRunning) {
            m_perfProcess->kill();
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
