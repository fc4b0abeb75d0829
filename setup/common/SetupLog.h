#pragma once

// The setup programs' run log: one file per run in the user's logs folder
// ("QZSetup_<pid>_<tick>.log"), written as the records of the runtime's log
// format (32-byte header, UTF-16LE text XORed with the record's key) by a
// message thread of its own. The file opens with a start marker and a
// header record (pid, version, command line) and ends with a stop marker;
// at the size cap it is cut back to its first 40 records, the reset markers
// and the newest 2 MiB. Every line of the setup programs is written at
// level 3; a threshold ("LogLevel" of [Default] in the user's config.ini)
// above 3 silences them.
//
// Threads: Write from any thread (it formats on the caller's thread and
// posts the line); Start and Stop from any thread but the log's own, under
// one process-wide lock.

#include "base/LogRecord.h"
#include "base/Thread.h"
#include "redact/LogLine.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <string>

namespace setup {

constexpr int kSetupLogLevel = 3;
constexpr int kSetupLogCapMiB = 10;

class CLogBase final : public avrt::CMessageThread
{
public:
    // The process-wide log, made on first use.
    static CLogBase& GetInstance();

    // Reads the threshold now, as the process-wide one does once.
    CLogBase();
    ~CLogBase() override;

    // E_INVALIDARG for an empty path, 1 when already running, E_FAIL when
    // the file cannot be opened; else 0 once the start records are written.
    long Start(const QString& path, int capMiB);
    int Stop() override;
    int Start(const char* nameSuffix, void* param) override
    {
        return CMessageThread::Start(nameSuffix, param);
    }

    bool IsRunning() const { return m_running.load(); }
    int Threshold() const { return m_threshold; }
    // Tests shrink the newest-records part of a trim.
    void SetTailBytes(int bytes) { m_tailBytes = bytes; }

    // printf-style, UTF-8; dropped below the threshold or when not running.
    void Write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void WriteText(int level, const QString& text);

protected:
    void OnThreadStart(void* param) override;
    void OnThreadEnd(void* param) override;
    int OnMessage(std::uint32_t message, avrt::WPARAM wParam, avrt::LPARAM lParam, int* handled) override;
    void OnDroppedMessage(std::uint32_t message, avrt::WPARAM wParam, avrt::LPARAM lParam) override;

private:
    void Append(const std::u16string& text, std::uint32_t kind);
    void TrimWhenFull();

    std::atomic<bool> m_running{false};
    int m_threshold = 3;
    logline::RecordFile m_file;
    std::atomic<bool> m_opened{false}; // what Start reads of the file
    std::int64_t m_capBytes = 10LL * 1024 * 1024;
    int m_tailBytes = 2 * 1024 * 1024;
    std::string m_path;
    std::uint32_t m_sizeTimer = 0;
};

// The run log's path: AppPaths::LogsDir() + "/<program>_<pid>_<tick>.log".
QString RunLogPath(const QString& program);

// One line at level 3 into the process-wide log.
void SetupLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetupLogText(const QString& text);

} // namespace setup
