/*
 * Answers the daemon's control requests by logging them and passing start, stop and session logon
 * to the one BusinessManager. Starting sets up the service log before the business object runs.
 * Pausing, resuming and numbered commands are logged and change nothing else, so notices are
 * handled while paused as before.
 */
#include "InteractiveService.h"

#include "BusinessManager.h"
#include "common/AppPaths.h"
#include "common/LogWriter.h"
#include "log/LogManager.h"

using notices::kLogInfo;
using notices::LogText;

InteractiveService::InteractiveService(int argc, char** argv)
    : QtService<QCoreApplication>(argc, argv, QStringLiteral("RazezururoriDorizaz"))
{
    setServiceDescription(QStringLiteral("QZClient service manager"));
    setServiceFlags(CanBeSuspended | NeedsSessionChange);
}

void InteractiveService::start()
{
    LogManager::SetSvcLogDirectory(AppPaths::LogsDir() + '/');
    LogManager::setMainLogType(LogManager::LOG_SVC);
    LogManager::InitInstance({LogManager::LOG_SVC});
    LogText(kLogInfo, QStringLiteral("HostService service starting"));
    BusinessManager::GetInstance()->Init();
    // Written once Init has returned. ServiceProcess::Start in the tests waits for this text, so
    // the two must change together.
    LogText(kLogInfo, QStringLiteral("HostService service started"));
}

void InteractiveService::stop()
{
    LogText(kLogInfo, QStringLiteral("HostService service stopping"));
    BusinessManager::GetInstance()->Stop();
    LogText(kLogInfo, QStringLiteral("HostService service stopped"));
    // Comes last, so the log manager is still there while the business object stops.
    LogManager::UninitInstance();
}

void InteractiveService::pause()
{
    LogText(kLogInfo, QStringLiteral("HostService service paused"));
}

void InteractiveService::resume()
{
    LogText(kLogInfo, QStringLiteral("HostService service resumed"));
}

void InteractiveService::processCommand(int code)
{
    LogText(kLogInfo, QStringLiteral("HostService received service command: %1").arg(code));
}

void InteractiveService::sessionLogon()
{
    LogText(kLogInfo, QStringLiteral("HostService session login detected"));
    BusinessManager::GetInstance()->ReinitSession();
}

void InteractiveService::logMessage(const QString& text)
{
    LogText(notices::kLogWarning, text);
}
