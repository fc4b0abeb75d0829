#include "ProcessorLog.h"

#include "base/AppFolders.h"
#include "crash/CrashHandler.h"
#include "redact/LogLine.h"

#include <QDateTime>
#include <QDebug>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace beauty {

namespace {

const char* levelText(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG";
    case QtInfoMsg:
        return "INFO";
    case QtWarningMsg:
        return "WARN";
    case QtCriticalMsg:
        return "ERROR";
    case QtFatalMsg:
        return "FATAL";
    }
    return "UNKNOWN";
}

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
    return QStringLiteral("%1 [%2] %3")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
             QLatin1String(levelText(type)), message);
}

// The line road masks the line as it writes it.
void processorMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    logline::Line(logline::Stream::Out, processorLogLine(type, message).toLocal8Bit().toStdString());
}

void installLogHandler(const QString& logName)
{
    qInstallMessageHandler(&processorMessageHandler);
    qInfo().noquote() << "==========" << logName << "started"
                      << "==========";
}

} // namespace beauty
