#include "common/LogWriter.h"

#include "redact/LogLine.h"

#include <QDateTime>
#include <atomic>
#include <memory>
#include <string>
#include <unistd.h>

namespace notices {
namespace {

// The installed file and the level below which it takes nothing (0 trace
// ... 5 critical); replaced whole by a later install.
struct Sink
{
    logline::LineFile file;
    int level = 1;
};

std::shared_ptr<Sink>& TheSink()
{
    static std::shared_ptr<Sink> sink;
    return sink;
}

std::shared_ptr<Sink> CurrentSink()
{
    return std::atomic_load(&TheSink());
}

// The file's level names, by the sink's numbering.
const char* FileName(int sinkLevel)
{
    static const char* const names[] = {"trace", "debug", "info", "warning", "error", "critical"};
    return sinkLevel >= 0 && sinkLevel < 6 ? names[sinkLevel] : "info";
}

const char* FallbackName(int level)
{
    switch (level) {
    case kLogDebug:
        return "DEBUG";
    case kLogInfo:
        return "INFO";
    case kLogWarning:
        return "WARNING";
    case kLogError:
        return "ERROR";
    case kLogCritical:
        return "CRITICAL";
    default:
        return "debug";
    }
}

} // namespace

int LogLevelFromName(const QByteArray& name)
{
    static const char* const names[] = {"trace", "debug", "info", "warn", "error", "critical"};
    const QByteArray lower = name.toLower();
    for (int i = 0; i < 6; ++i) {
        if (lower == names[i]) {
            return i;
        }
    }
    return 1;
}

bool InstallLogHandler(const QByteArray& folder, const QByteArray& fileName, const QByteArray& levelName)
{
    auto sink = std::make_shared<Sink>();
    const std::string path = (folder + '/' + fileName).toStdString();
    if (!sink->file.Open(path, 0644, logline::Mirror::None, logline::Folder::Make)) {
        logline::Print(logline::Stream::Err, "InstallLogHandler failed: cannot open %s\n", path.c_str());
        return false;
    }
    sink->file.SetRoll(logline::Roll{static_cast<std::uint64_t>(kLogFileMaxBytes), kLogRotatedFiles});
    sink->level = LogLevelFromName(levelName);
    std::atomic_store(&TheSink(), sink);
    return true;
}

void WriteLog(int level, const QByteArray& raw)
{
    // Both notice programs write every line through here.
    const std::string text(raw.constData(), static_cast<std::size_t>(raw.size()));
    const std::shared_ptr<Sink> sink = CurrentSink();
    if (!sink) {
        logline::Print(logline::Stream::Out, "[%s]:%s\n", FallbackName(level), text.c_str());
        return;
    }
    if (level < 0 || level > 4) {
        return;
    }
    // debug ... critical are the sink's 1 ... 5.
    const int sinkLevel = level + 1;
    if (sinkLevel < sink->level) {
        return;
    }
    const QByteArray time =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toUtf8();
    sink->file.Write("[" + time.toStdString() + "] [" + std::to_string(::getpid()) + "] [" +
                     FileName(sinkLevel) + "] " + text);
}

} // namespace notices
