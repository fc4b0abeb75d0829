/*
 * Starts the relay service's process: names it, sets up its log file and hands over to exec, whose
 * result becomes the exit code.
 */
#include "InteractiveService.h"
#include "common/AppPaths.h"
#include "common/LogWriter.h"

#include <QDateTime>
#include <QDir>

int main(int argc, char** argv)
{
    InteractiveService service(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("HostServiceModule"));
    // The per-user logs folder: the program's own folder may be read-only.
    const QString folder = AppPaths::LogsDir();
    // Without the folder no handler is installed, yet the service still runs.
    if (QDir().mkpath(folder)) {
        // The tests find this file by the pattern HostServiceModule*.log.
        const QString file = QStringLiteral("HostServiceModule") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss")) +
                             QStringLiteral(".log");
        notices::InstallLogHandler(folder.toLocal8Bit(), file.toLocal8Bit(), "debug");
    }
    notices::LogText(notices::kLogInfo, QStringLiteral("HostService process initialized"));
    return service.exec();
}
