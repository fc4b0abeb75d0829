#include "common/LogWriter.h"

#include "redact/LogLine.h"

#include <memory>
#include <mutex>
#include <string>

namespace notices {
namespace {

// "[time] [pid] [level] text" in the file, "[LEVEL]:text" before it is there.
const logline::LineForm kFileForm{"[%1] [%6] [%2] %3"};
const logline::LineForm kFallbackForm{"[%2]:%3"};

// The installed file and the lowest level it takes (the logger's numbering).
struct Installed
{
    std::shared_ptr<logline::LineFile> file;
    int minLevel = 0;
};

std::mutex& InstalledLock()
{
    static std::mutex lock;
    return lock;
}

Installed& TheInstalled()
{
    static Installed installed;
    return installed;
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

// A level of LogLevel in the logger's numbering ("trace" 0 ... "critical" 5).
int LoggerLevel(int level)
{
    return level + 1;
}

const char* FileName(int level)
{
    static const char* const names[] = {"debug", "info", "warning", "error", "critical"};
    return names[level];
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
    auto file = std::make_shared<logline::LineFile>();
    const std::string path = (folder + '/' + fileName).toStdString();
    if (!file->Open(path, 0600, logline::Mirror::None, logline::Folder::Make)) {
        logline::Print(logline::Stream::Err, "InstallLogHandler failed: cannot open %s\n", path.c_str());
        return false;
    }
    file->SetRoll(logline::Roll{static_cast<std::uint64_t>(kLogFileMaxBytes), kLogRotatedFiles});
    std::lock_guard<std::mutex> guard(InstalledLock());
    TheInstalled() = Installed{std::move(file), LogLevelFromName(levelName)};
    return true;
}

void WriteLog(int level, const QByteArray& raw)
{
    // Both notice programs write every line through here; the line road
    // makes it in the log's form and masks it.
    const std::string text(raw.constData(), static_cast<std::size_t>(raw.size()));
    Installed installed;
    {
        std::lock_guard<std::mutex> guard(InstalledLock());
        installed = TheInstalled();
    }
    if (!installed.file) {
        logline::Line(logline::Stream::Out, kFallbackForm, logline::LineFields{FallbackName(level), text});
        return;
    }
    if (level < kLogDebug || level > kLogCritical || LoggerLevel(level) < installed.minLevel) {
        return;
    }
    installed.file->Write(kFileForm, logline::LineFields{FileName(level), text});
}

} // namespace notices
