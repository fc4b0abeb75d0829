#pragma once

// The record log writer: a message thread that owns one log file of
// records (LogRecord.h). Callers on any thread format a text and post it
// with its moment; the writer's thread alone writes the file, through the
// line road's one file writer (logline::LineFile with the record encoding),
// which stamps, masks and keeps each line one line as it does every log's.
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
constexpr std::size_t kLogLineChars = kRecordLineChars + 1;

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
    // Records written unstamped once the file is open (after its trim), and
    // as the run's last record (UTF-8; their line end is the record's).
    std::vector<std::string> opening;
    std::string closing;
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

    // Posts one line's text (UTF-8) and the moment it was written; the
    // writer stamps it (kRecordLineForm). Dropped when the writer is not
    // running.
    void PostLine(std::string text,
                  std::chrono::system_clock::time_point at = std::chrono::system_clock::now());

protected:
    void OnThreadStart(void* param) override;
    void OnThreadEnd(void* param) override;
    int OnMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam, int* handled) override;
    void OnDroppedMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam) override;

private:
    std::uint32_t Key();

    void TrimWhenFull();

    std::atomic<int> m_enabled{0};
    logline::LineFile m_file;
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
