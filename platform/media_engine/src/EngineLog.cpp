#include "EngineLog.h"

#include "redact/SecretText.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace korbo {
namespace {

struct Writer
{
    std::mutex lock;
    std::FILE* file = nullptr;
};

Writer& TheWriter()
{
    static Writer writer;
    return writer;
}

} // namespace

void SetLogFolder(const std::string& folder)
{
    Writer& w = TheWriter();
    std::lock_guard<std::mutex> guard(w.lock);
    if (w.file != nullptr) {
        std::fclose(w.file);
        w.file = nullptr;
    }
    if (folder.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    w.file = std::fopen((std::filesystem::path(folder) / "korbo.log").c_str(), "ae");
}

void Log(LogLevel level, const char* where, const std::string& rawText)
{
    std::string text = rawText;
    redact::MaskInPlace(text);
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
    Writer& w = TheWriter();
    std::lock_guard<std::mutex> guard(w.lock);
    std::fprintf(stderr, "%s%s\n", line, text.c_str());
    if (w.file != nullptr) {
        std::fprintf(w.file, "%s%s\n", line, text.c_str());
        std::fflush(w.file);
    }
}

} // namespace korbo
