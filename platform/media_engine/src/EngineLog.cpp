#include "EngineLog.h"

#include "redact/LogLine.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace korbo {
namespace {

// Every line also goes to standard error, whether a folder is set or not.
logline::LineFile& TheWriter()
{
    static logline::LineFile writer;
    static const bool mirrored = (writer.SetMirror(logline::Mirror::Err), true);
    (void)mirrored;
    return writer;
}

} // namespace

void SetLogFolder(const std::string& folder)
{
    logline::LineFile& w = TheWriter();
    w.Close();
    w.SetMirror(logline::Mirror::Err);
    if (folder.empty()) {
        return;
    }
    w.Open((std::filesystem::path(folder) / "korbo.log").string(), 0600, logline::Mirror::Err,
           logline::Folder::Make);
}

void Log(LogLevel level, const char* where, const std::string& text)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
    char line[96] = {};
    std::snprintf(line, sizeof line, "%s.%03d %s korbo %s ", stamp, static_cast<int>(ms),
                  level == LogLevel::Error ? "[ERROR]" : "[INFO]", where);
    TheWriter().Write(std::string(line) + text);
}

} // namespace korbo
