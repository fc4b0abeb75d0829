/*
 * Ties the process to CrashTrap and to the QZReport program. StartCapture arms the trap with a
 * dump name, Start adds the client connection, and the Send methods hand their arguments on to the
 * trap. This object is registered as the trap's host info callback, so it also answers questions
 * about the user and the restart. The report program is started through m_starter, by default
 * RunQZReport: once on request and again from OnServerDead, with m_lastReportStartMs limiting how
 * often.
 */
#include "crash/CrashManager.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "utils/ProcessUtils.h"
#include "utils/ProgramRun.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>

CrashManager* CrashManager::GetInstance()
{
    static CrashManager instance;
    return &instance;
}

CrashManager::CrashManager() : m_starter(&CrashManager::RunQZReport)
{
    CrashTrap::Instance().SetHostInfoCallback(this);
}

bool CrashManager::StartReportProgram()
{
    // One attempt per process: a failed one is remembered too, and later calls return false
    // without trying again.
    if (m_reportTried) {
        return m_reportStarted;
    }
    m_reportTried = true;
    m_reportStarted = m_starter(QStringLiteral("/mode=server"));
    if (m_reportStarted) {
        // RestartReport measures from this time, so a report program that dies right after its
        // first start is not restarted at once.
        m_lastReportStartMs = QDateTime::currentMSecsSinceEpoch();
    }
    return m_reportStarted;
}

QString CrashManager::DumpName(qint64 pid, const QString& version)
{
    // The first part is empty: process 4321 with version "1.2.3" gives "QZClient_4321_1.2.3".
    return QStringLiteral("QZClient%1_%2_%3").arg(QString(), QString::number(pid), version);
}

bool CrashManager::Start()
{
    if (m_started) {
        return true;
    }
    if (!m_capturing) {
        StartCapture();
    }
    // A failed start leaves m_started false, so the next call tries the client again but not the
    // capture.
    m_started = CrashTrap::Instance().StartClient(QString(), 0);
    return m_started;
}

void CrashManager::StartCapture()
{
    if (m_capturing) {
        return;
    }
    CrashTrap& trap = CrashTrap::Instance();
    trap.StartCapture(
        DumpName(QCoreApplication::applicationPid(), ConfigManager::GetInstance()->GetBuildVersion()),
        QString(), QStringLiteral("Tavlo/logs"));
    // A test's crash need not wait out the restart's minute of running.
    QString minUptime;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/CrashRestartMinUptime"), QString(), minUptime);
    bool numeric = false;
    // "0" is taken as a value; an empty entry, "abc" or "-5" leaves the trap's own setting alone.
    const int seconds = minUptime.toInt(&numeric);
    if (numeric && seconds >= 0) {
        trap.SetRestartMinUptime(seconds);
    }
    // A crash leaves the helpers this process started to the report program.
    HelperProcesses::SetObserver(
        [](const HelperProcesses::List& helpers) { CrashTrap::Instance().SetHelperProcesses(helpers); });
    m_capturing = true;
}

void CrashManager::Stop()
{
    // Detached first, so no change in the helpers is passed on to the trap while its client stops.
    HelperProcesses::SetObserver(nullptr);
    CrashTrap::Instance().StopClient();
    m_started = false;
}

void CrashManager::SetCaptureDump(bool capture)
{
    CrashTrap::Instance().SetCaptureDump(capture);
}

void CrashManager::NotifyQZReportBoot()
{
    CrashTrap::Instance().NotifyQZReportBoot();
}

void CrashManager::SendQZClientExitMsg()
{
    CrashTrap::Instance().SendQZClientExitMsg();
}

void CrashManager::SendUserLoginMsg(int role, quint64 userId, const QString& userIdText, int group,
                                    const QString& groupText)
{
    SetUserId(userId);
    CrashTrap::Instance().SendUserLoginMsg(static_cast<EUserRole>(role), userId, userIdText,
                                           static_cast<EGroupOfUser>(group), groupText);
}

void CrashManager::SendUserLogoutMsg(const QString& userIdText)
{
    CrashTrap::Instance().SendUserLogoutMsg(userIdText);
}

void CrashManager::SendEnterRoomMsg(const IQZCourse* course)
{
    CrashTrap::Instance().SendEnterRoomMsg(course);
}

void CrashManager::SendLeaveRoomMsg()
{
    CrashTrap::Instance().SendLeaveRoomMsg();
}

void CrashManager::SetUserId(quint64 userId)
{
    // Stored before the refresh, so that GetUserId already returns the new id if the trap asks
    // during it.
    m_userId = userId;
    CrashTrap::Instance().RefreshHostInfo();
}

// Allows the restart but leaves both login texts as the caller passed them.
void CrashManager::GetRestartInfo(QString& loginName, QString& loginPassword, bool& restartAllowed)
{
    Q_UNUSED(loginName)
    Q_UNUSED(loginPassword)
    restartAllowed = true;
}

void CrashManager::GetUserId(QString& userId)
{
    userId = QString::number(m_userId.load(), 10);
}

void CrashManager::GetEnterClassroom(QString& classroom)
{
    Q_UNUSED(classroom)
}

void CrashManager::OnServerDead()
{
    RestartReport(QDateTime::currentMSecsSinceEpoch());
}

bool CrashManager::RestartReport(qint64 nowMs)
{
    // A report program that dies at once must not be restarted in a loop.
    qint64 last = m_lastReportStartMs.load();
    // A negative value counts as no recorded start and lets the restart through.
    if (last >= 0 && nowMs - last < kReportRestartMinMs) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("report program restart skipped: last start %1 ms ago").arg(nowMs - last));
        return false;
    }
    // Of two threads that read the same last time, only one succeeds in replacing it and goes on
    // to start the program. The time is set before the starter runs, so a failed start counts
    // against the limit too.
    if (!m_lastReportStartMs.compare_exchange_strong(last, nowMs)) {
        return false;
    }
    return m_starter(QStringLiteral("/mode=server"));
}

bool CrashManager::RestartedByCrash()
{
    return CrashTrap::Instance().RestartedByCrash();
}

bool CrashManager::RunQZReport(const QString& parameters)
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/QZReport");
    const auto failed = [](int error) {
        LogManager::Write(LogManager::mainLogType(), LogLevel::Plain, QStringLiteral(QZ_LOG_MODULE),
                          QStringLiteral("RunQZReport"),
                          QStringLiteral("OnServerDead()::Run(QZReport.exe) Failed[%1]").arg(error));
    };
    // Tested here so that the caller learns of a missing file at once; a file without execute
    // permission is logged with the same ENOENT.
    if (!QFileInfo(path).isExecutable()) {
        failed(ENOENT);
        return false;
    }
    // The report program outlives this process (it finishes the uploads
    // and shows the tip window), so it is no helper to end, and it keeps
    // none of this process's standard streams: it logs to its own file.
    // Started from the launcher thread: a start that fails is logged then.
    ProgramRun::Options options;
    options.workingDirectory = QFileInfo(path).absolutePath();
    options.inputFile = QProcess::nullDevice();
    options.outputFile = QProcess::nullDevice();
    options.errorFile = QProcess::nullDevice();
    ProgramRun::StartDetached(path, QProcess::splitCommand(parameters), options, qApp,
                              [failed](bool started, qint64) {
                                  if (!started) {
                                      failed(EIO);
                                  }
                              });
    // True means the start was handed over, not that the program runs; a later failure only
    // reaches the log.
    return true;
}
