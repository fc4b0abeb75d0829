#include "crash/ForcedEnd.h"

#include "crash/CrashManager.h"
#include "log/LogManager.h"
#include "utils/ProcessUtils.h"

namespace forcedend {

void Run(const std::function<void(int code)>& exit)
{
    CrashManager::GetInstance()->SendQZClientExitMsg();
    const int ended = HelperProcesses::EndAll(kHelperGraceMs);
    // The report pipe's threads end as in the ordered end (its running
    // notice among them, which is never joined otherwise): the exit below
    // runs no destructor and no exit handler.
    CrashManager::GetInstance()->Stop();
    QZ_LOG(LogLevel::Info,
           QStringLiteral("forced close: %1 helper programs ended, exit %2").arg(ended).arg(kExitCode));
    LogManager::Flush();
    if (exit) {
        exit(kExitCode);
    }
}

} // namespace forcedend
