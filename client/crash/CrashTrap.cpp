/*
 * Answers the program's crash capture calls without capturing or sending: a call leaves one log
 * line with its arguments, and where it has a result, that result is false. Callers go through the
 * one shared object from Instance, and the private helper Absent writes the lines. Since no call
 * depends on an earlier one, they may come in any order, and a stop without a start does no harm.
 * The callback pointer is the only state; it is stored but not called here.
 */
#include "crash/CrashTrap.h"

#include "log/LogManager.h"

namespace {

// The detail is optional: when it is empty the colon is left out too, so the line ends after
// "absent".
void Absent(const char* call, const QString& detail = QString())
{
    LogManager::Write(
        LogManager::mainLogType(), LogLevel::Info, QStringLiteral(QZ_LOG_MODULE),
        QStringLiteral("CrashTrap::%1").arg(QLatin1String(call)),
        QStringLiteral("crash capture library absent%1").arg(detail.isEmpty() ? QString() : ": " + detail));
}

} // namespace

CrashTrap* CrashTrap::Instance()
{
    // The language makes this first construction thread-safe, so callers on several threads get
    // the same object without a lock.
    static CrashTrap instance;
    return &instance;
}

void CrashTrap::SetHostInfoCallback(IHostInfoCallback* callback)
{
    // Only the address is kept and nothing here deletes it: the caller stays the owner.
    m_callback = callback;
    Absent("SetHostInfoCallback");
}

bool CrashTrap::StartCapture(const QString& dumpName, const QString& baseFolder, const QString& subFolder)
{
    Absent("StartCapture", QStringLiteral("%1 in %2/%3").arg(dumpName, baseFolder, subFolder));
    return false;
}

void CrashTrap::StopCapture()
{
    Absent("StopCapture");
}

bool CrashTrap::StartClient(const QString& pipeName, int timeoutMs)
{
    Absent("StartClient", QStringLiteral("%1, %2 ms").arg(pipeName).arg(timeoutMs));
    return false;
}

void CrashTrap::StopClient()
{
    Absent("StopClient");
}

void CrashTrap::SetCaptureDump(const bool& capture)
{
    Absent("SetCaptureDump", capture ? QStringLiteral("on") : QStringLiteral("off"));
}

bool CrashTrap::NotifyQZReportBoot()
{
    Absent("NotifyQZReportBoot");
    return false;
}

bool CrashTrap::SendQZClientExitMsg()
{
    Absent("SendQZClientExitMsg");
    return false;
}

bool CrashTrap::SendUserLoginMsg(int role, quint64 userId, const QString& userIdText, int group,
                                 const QString& groupText)
{
    Absent("SendUserLoginMsg", QStringLiteral("role %1, %2 (%3), group %4 %5")
                                   .arg(role)
                                   .arg(userId)
                                   .arg(userIdText)
                                   .arg(group)
                                   .arg(groupText));
    return false;
}

bool CrashTrap::SendUserLogoutMsg(const QString& userIdText)
{
    Absent("SendUserLogoutMsg", userIdText);
    return false;
}

bool CrashTrap::SendEnterRoomMsg(const IQZCourse* course)
{
    // Only null is told apart; the course is not read, so the forward declaration of its type is
    // enough.
    Absent("SendEnterRoomMsg", course ? QStringLiteral("a course") : QStringLiteral("no course"));
    return false;
}

bool CrashTrap::SendLeaveRoomMsg()
{
    Absent("SendLeaveRoomMsg");
    return false;
}
