#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The signalling library's own log: ACE's log facility, one file per writing
// thread under <app data>/Tavlo/logs/win_svc, lines "time@LM_DEBUG@text"
// made and written by the line road (redact/LogLine.h), which masks each
// and keeps it one line. A thread that never opened a log writes nothing.
class TTaskLog
{
public:
    TTaskLog() = default;
    virtual ~TTaskLog() = default;

    // Picks <name>_<n>.log (the first n whose file is missing or under
    // 50 MiB) and makes it the calling thread's log stream. Always 0.
    int open(const char* name);
    // Switches stream output off for every thread of the process. Always 0.
    int close();

    const std::string& log_name() const { return name_; }
    const std::string& log_path() const { return path_; }

    static constexpr uint64_t kRollSizeBytes = 52428800; // 50 MiB

private:
    std::string name_;
    std::string path_;
};

// Per-user application-data folder (XDG data home), or the common one when
// allUsers is set (TAVLO_COMMON_DATA_DIR, else the per-user one), followed by
// the given sub-paths; created when missing. False without a home folder.
bool GetAppDataPath(std::wstring& out, const wchar_t* subPath1, const wchar_t* subPath2, bool allUsers);
// Size of the file in bytes; 0 when it does not exist or cannot be read.
uint64_t GetFileSize64(const std::wstring& path);

namespace imora {

// printf-style lines at the library's two priorities; the text carries its
// own line end.
void LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A hex dump at error priority: the title's line ("title - HEXDUMP n bytes"),
// then ACE's dump lines of at most the first 1024 bytes.
void LogHexDump(const char* title, const void* data, size_t size);

} // namespace imora
