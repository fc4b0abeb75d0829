#include "common/LogWriter.h"

#include "redact/LogLine.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>
#include <string>

namespace notices {
namespace {

std::shared_ptr<spdlog::logger>& Logger()
{
    static std::shared_ptr<spdlog::logger> logger;
    return logger;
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
    try {
        spdlog::drop_all();
        const std::string path = (folder + '/' + fileName).toStdString();
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            path, static_cast<std::size_t>(kLogFileMaxBytes), static_cast<std::size_t>(kLogRotatedFiles));
        sink->set_level(static_cast<spdlog::level::level_enum>(LogLevelFromName(levelName)));
        auto logger = std::make_shared<spdlog::logger>("message-handler", sink);
        logger->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%P] [%l] %v", spdlog::pattern_time_type::local);
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::trace);
        Logger() = logger;
        return true;
    } catch (const std::exception& e) {
        logline::Print(logline::Stream::Err, "InstallLogHandler failed: %s\n", e.what());
        return false;
    }
}

void WriteLog(int level, const QByteArray& raw)
{
    // Both notice programs write every line through here.
    std::string text(raw.constData(), static_cast<std::size_t>(raw.size()));
    logline::Mask(text);
    const std::shared_ptr<spdlog::logger> logger = Logger();
    if (!logger) {
        logline::Print(logline::Stream::Out, "[%s]:%s\n", FallbackName(level), text.c_str());
        return;
    }
    static const spdlog::level::level_enum levels[] = {spdlog::level::debug, spdlog::level::info,
                                                       spdlog::level::warn, spdlog::level::err,
                                                       spdlog::level::critical};
    if (level < 0 || level > 4) {
        return;
    }
    logger->log(levels[level], spdlog::string_view_t(text.data(), text.size()));
    logger->flush();
}

} // namespace notices
