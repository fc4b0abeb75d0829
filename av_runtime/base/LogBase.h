#pragma once

// The record log writer: a message thread that owns one log file of
// records (LogRecord.h). Callers on any thread format a line, stamp it with
// the local time and post it; only the writer's thread touches the file.
// The runtime's process-wide log (GetInstance) trims its file to a 2 MiB
// tail when it reaches 10 MiB (at start and every 2 s) and writes a
// heartbeat line after 90 s of silence; a program with a run log of its own
// (the setup programs') starts its own writer with its own limits and the
// records its runs open and close with (RecordLogOptions).
//
// Threads: WriteAVRTLogW/WriteAVRTLogA and PostLine from anywhere (they never
// wait for the disk); Start and Stop from anywhere but the writer's thread,
// serialised by one process-wide lock.

#include "base/LogRecord.h"
#include "base/Thread.h"
#include "redact/LogLine.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace avrt {

constexpr std::uint32_t kLogLineMessage = kMessageUser + 100;
constexpr std::int64_t kLogTrimAtBytes = 10 * 1024 * 1024;
constexpr int kLogTailBytes = 2 * 1024 * 1024;
constexpr std::uint32_t kLogSizeTimerMs = 2000;
constexpr std::uint32_t kLogHeartbeatMs = 90000;
constexpr std::size_t kLogLineChars = 5000;

// The stamp a record opens with, "[yyyy-MM-dd hh:mm:ss.zzz]" on the local
// clock, made by the line road's form writer (logline::FormLine) as every
// log's stamp is.
std::string LogStamp(std::chrono::system_clock::time_point at);
// LogStamp(at) + text + "\r\n", cut to 4999 characters.
std::u16string FormatLogLine(std::chrono::system_clock::time_point at, const std::u16string& text);

// A file over the trim size whose trim fails at the start.
enum class UntrimmedFile
{
    Refuse = 1, // the runtime's log: it would grow without end
    WriteOn,    // a run log: what the run does is worth more than the cap
};

// How a record log runs; the defaults are the runtime's log.
struct RecordLogOptions
{
    int fileMode = 0644;
    // A file of trimAtBytes or more is cut back to its head, the reset
    // markers and the newest tailBytes (TrimLog).
    std::int64_t trimAtBytes = kLogTrimAtBytes;
    int tailBytes = kLogTailBytes;
    // The heartbeat's silence; 0: none.
    std::uint32_t heartbeatMs = kLogHeartbeatMs;
    UntrimmedFile untrimmed = UntrimmedFile::Refuse;
    // Records written as they are once the file is open (after its trim),
    // and as the run's last record.
    std::vector<std::u16string> opening;
    std::u16string closing;
    // The writer thread's name; the class's when null.
    const char* threadName = nullptr;
};

class CLogBase final : public CMessageThread
{
public:
    // The runtime's log.
    static CLogBase& GetInstance();

    CLogBase();
    ~CLogBase() override;

    // E_INVALIDARG for no path, S_FALSE when already writing, E_FAIL when the
    // file could not be opened (or trimmed, when untrimmed is Refuse).
    HRESULT Start(const char16_t* path, RecordLogOptions options = RecordLogOptions());
    int Stop() override;
    // Hidden: the writer starts only on a file.
    int Start(const char* nameSuffix, void* param) override
    {
        return CMessageThread::Start(nameSuffix, param);
    }

    bool IsEnabled() const { return m_enabled.load() != 0; }
    const std::u16string& Path() const { return m_path; }

    // Posts one stamped line (wide: UTF-16; narrow: UTF-8); dropped when the
    // writer is not running.
    void PostLine(std::u16string line);
    void PostNarrowLine(std::string line);

protected:
    void OnThreadStart(void* param) override;
    void OnThreadEnd(void* param) override;
    int OnMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam, int* handled) override;
    void OnDroppedMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam) override;

private:
    void Append(const std::u16string& line);
    std::uint32_t Key();

    void TrimWhenFull();

    std::atomic<int> m_enabled{0};
    logline::RecordFile m_file;
    std::u16string m_path;
    RecordLogOptions m_options;
    std::uint32_t m_sizeTimer = 0;
    std::uint32_t m_heartbeatTimer = 0;
    std::uint64_t m_lastWriteMs = 0;
};

// The per-user application data folder + "/" + folder (the first call's
// folder is kept), then "/" + fileName when given. Valid until the next call.
const char16_t* GetLogFilePath(const char16_t* folder, const char16_t* fileName);
// Forgets the kept folder (tests point HOME elsewhere).
void ResetLogFilePathCache();

// printf-style; in the wide form %s takes UTF-16 text and %S UTF-8 text.
void WriteAVRTLogW(const char16_t* format, ...);
void WriteAVRTLogA(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace avrt

// The runtime's log statement: "[INFO] Class::Method[line] text".
#define AVRT_LOG_INFO(...) ::avrt::detail::LogStatement("[INFO]", __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define AVRT_LOG_ERROR(...)                                                                                  \
    ::avrt::detail::LogStatement("[ERROR]", __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

namespace avrt::detail {
// "Class::Method" out of a pretty function name.
std::string MethodName(const char* prettyFunction);
void LogStatement(const char* level, const char* prettyFunction, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
} // namespace avrt::detail
