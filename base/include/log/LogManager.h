#pragma once

#include "common/QZExport.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <set>

// Tag a line's text starts with; Plain lines carry none.
enum class LogLevel
{
    Plain = 1,
    Info,    // "[Info] "
    Warning, // "[Warning] "
    Error,   // "[Error] "
};

// The shared logger. One file logger per log type, each with its own writer
// thread: callers format and queue a line and never wait for the disk.
//
// Threads: every static here may be called from any thread.
class QZ_API LogManager
{
public:
    enum LOG_TYPE
    {
        LOG_MAIN = 0,            // main program
        LOG_SVC = 1,             // signalling service
        LOG_NET_REQUEST = 2,     // HTTP requests
        LOG_CEF_BROWSER = 3,     // browser library
        LOG_CEF_BROWSER_OSR = 4, // off-screen browser of the recording tool
        LOG_RECORD_TOOL = 5,     // recording tool
        LOG_CEF_RENDERER = 6,    // browser render process
        LOG_REPORT = 7,          // report program
        LOG_AVRT = 8,            // audio-video runtime
    };

    // Creates one logger per type and starts its writer; a second call (while
    // loggers exist) does nothing.
    static void InitInstance(const std::set<LOG_TYPE>& types);
    // Writes every logger's end marker, closes the files and removes the
    // loggers; stops the report link.
    static void UninitInstance();

    // The program's main log type (LOG_MAIN unless set): where QZ_LOG writes.
    static void setMainLogType(LOG_TYPE type);
    static LOG_TYPE mainLogType();
    // Folder of the LOG_SVC file for loggers created later (default: logs folder).
    static void SetSvcLogDirectory(const QString& dir);
    // Time stamp of this process's log file names, fixed at the first call.
    static QString logUniqueName();
    // File name prefix of a log type ("QZClient", "QZCefBrowser", ...).
    static QString FilePrefix(LOG_TYPE type);
    // Full path of the file a live logger of that type writes; empty when none.
    static QString LogFilePath(LOG_TYPE type);

    // The one line writer: the level's tag, then text, masked and kept one
    // line. The QZ_LOG macros call it; code whose lines carry another module
    // than its target's calls it directly.
    static void Write(LOG_TYPE type, LogLevel level, const QString& module, const QString& function,
                      const QString& text);
    static QLatin1String LevelTag(LogLevel level);

    // Blocks until every line queued so far has been handed to the files
    // (used at shutdown and by tests).
    static void Flush();
    // For a crash handler: async-signal-safe (no lock, no allocation), writes
    // every line pushed so far that the writers have not written yet with
    // write(2) alone; the writers leave the files alone from then on.
    static void CrashFlush();
    // Lines that could not be written (missing folder, full disk) or were
    // dropped because a writer's queue was full.
    static quint64 WriteErrorCount();

    // Seam for the obfuscation step lines pass before they are written;
    // identity by default.
    using LineEncoder = std::function<QByteArray(const QByteArray& line)>;
    static void SetLineEncoder(LineEncoder encoder);

    // UDP link to the report program's log sink on 127.0.0.1; off while the
    // port is 0 (the default). Lines of the main type are mirrored to it.
    static void SetReportLinkPort(quint16 port);

    // Routes qDebug/qWarning/... into the main log.
    static void InstallQtMessageHandler();

    // "Class::method" out of a Q_FUNC_INFO / __PRETTY_FUNCTION__ text.
    static QString FunctionName(const char* prettyFunction);
    // The same with its namespaces ("ns::Class::method").
    static QString QualifiedFunctionName(const char* prettyFunction);
    // Kernel thread id of the calling thread, as written in log lines.
    static qint64 CurrentThreadId();
};

// The one way to log. The module is the target's (QZ_LOG_MODULE, set for
// every target by tavlo_add_library/tavlo_add_program), the function the
// compiler's "Class::method":
//   QZ_LOG(LogLevel::Warning, QStringLiteral("cannot read %1").arg(path));
// QZ_LOG writes to the target's log (QZ_LOG_TYPE: the main type's unless the
// target names its own, as the browser layer does), QZ_LOG_TO to the given
// type. QZ_LOG_FN names the function itself, for helpers that log on behalf
// of their caller. A target whose lines name their namespaces too
// (QZ_LOG_QUALIFIED) gets "ns::Class::method".
// Lines whose module is not the target's call LogManager::Write directly.
#ifndef QZ_LOG_TYPE
#define QZ_LOG_TYPE LogManager::mainLogType()
#endif
#ifdef QZ_LOG_QUALIFIED
#define QZ_LOG_FUNC LogManager::QualifiedFunctionName(Q_FUNC_INFO)
#else
#define QZ_LOG_FUNC LogManager::FunctionName(Q_FUNC_INFO)
#endif
#define QZ_LOG(level, text) QZ_LOG_TO(QZ_LOG_TYPE, level, text)
#define QZ_LOG_TO(type, level, text)                                                                         \
    LogManager::Write((type), (level), QStringLiteral(QZ_LOG_MODULE), QZ_LOG_FUNC, (text))
#define QZ_LOG_FN(function, level, text)                                                                     \
    LogManager::Write(QZ_LOG_TYPE, (level), QStringLiteral(QZ_LOG_MODULE), (function), (text))
