#include "EngineLog.h"

#include "redact/LogLine.h"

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
    // "yyyy-MM-dd hh:mm:ss.zzz [INFO] korbo where text", in UTC.
    static const logline::LineForm form{"%1 [%2] korbo %4 %3", logline::Clock::Utc};
    TheWriter().Write(form, logline::LineFields{level == LogLevel::Error ? "ERROR" : "INFO", text,
                                                where != nullptr ? where : ""});
}

} // namespace korbo
