#include "ProcessorLog.h"

#include "base/AppFolders.h"
#include "crash/CrashHandler.h"
#include "qt_lines/QtLines.h"

#include <QDebug>
#include <unistd.h>

namespace beauty {

namespace {

// The line the room service collects from the processor's output.
const logline::QtLineForm kProcessorLines{"%1 [%2] %3", {{"DEBUG", "INFO", "WARN", "ERROR", "FATAL"}}};

} // namespace

bool installCrashHandler(const QString& name)
{
    // The pid in the name: a processor started again in the same second
    // keeps the earlier one's dump.
    const std::string dumpName = name.toStdString() + "_" + std::to_string(::getpid());
    if (!crash::CrashHandler::Start(avrt::AppFolders::LogsDir(), dumpName)) {
        return false;
    }
    crash::CrashHandler::SetCrashEnd(crash::CrashEnd::Signal);
    return true;
}

QString processorLogLine(QtMsgType type, const QString& message)
{
    return logline::QtLine(kProcessorLines, type, QMessageLogContext(), message);
}

void installLogHandler(const QString& logName)
{
    logline::InstallQtHandler(logline::Stream::Out, kProcessorLines);
    qInfo().noquote() << "==========" << logName << "started"
                      << "==========";
}

} // namespace beauty
