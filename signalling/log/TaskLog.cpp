#include "log/TaskLog.h"

#include "redact/LogLine.h"
#include "str/ImoraStr.h"

#include <ace/ACE.h>
#include <ace/Log_Msg.h>
#include <ace/Log_Msg_Callback.h>
#include <ace/Log_Record.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace {

std::string Narrow(const std::wstring& wide)
{
    std::string out;
    ImoraStr::WideToMultiByte(wide.c_str(), out, ImoraStr::kCodePageAnsi, 0);
    return out;
}

std::wstring Wide(const std::string& narrow)
{
    std::wstring out;
    ImoraStr::MultiByteToWide(narrow.c_str(), out, ImoraStr::kCodePageAnsi);
    return out;
}

bool MakeDirs(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            const std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

void AppendSubPath(std::wstring& path, const wchar_t* sub)
{
    if (sub == nullptr) {
        return;
    }
    std::wstring part(sub);
    for (auto& c : part) {
        if (c == L'\\') {
            c = L'/';
        }
    }
    if (!part.empty() && !IsSeparator(part.front()) && !path.empty() && !IsSeparator(path.back())) {
        path.push_back(L'/');
    }
    path += part;
}

// The library's line: "yyyy-MM-dd hh:mm:ss.zzz@LM_DEBUG@text", as the
// stored logs have it.
const logline::LineForm kLineForm{"%1@%2@%3"};

// The most of a dump that is written: a packet may be large, the log is not.
constexpr size_t kDumpBytes = 1024;

void Write(ACE_Log_Priority priority, const char* format, va_list args)
{
    std::string text;
    char fixed[512];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(fixed, sizeof(fixed), format, copy);
    va_end(copy);
    if (n < 0) {
        return;
    }
    if (static_cast<size_t>(n) < sizeof(fixed)) {
        text.assign(fixed, static_cast<size_t>(n));
    } else {
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<size_t>(n));
    }
    ACE_Log_Msg* log = ACE_LOG_MSG;
    log->conditional_set(__FILE__, __LINE__, 0, errno);
    log->log(priority, ACE_TEXT("%s"), text.c_str());
}

// The thread's log: ACE hands it each record of the thread (ACE's own as
// well), and each is one line of the thread's file in the library's form.
class ThreadLog : public ACE_Log_Msg_Callback
{
public:
    explicit ThreadLog(const std::string& path) { m_file.Open(path, 0600, logline::Mirror::None); }

    void log(ACE_Log_Record& record) override
    {
        std::string_view text(record.msg_data());
        // The callers end their texts; the file ends the line.
        if (!text.empty() && text.back() == '\n') {
            text.remove_suffix(1);
        }
        m_file.Write(kLineForm,
                     logline::LineFields{Level(record.type()), text, {}, Time(record.time_stamp())});
    }

    // The title in the library's form, then the dump's lines as they are.
    void Dump(ACE_Log_Priority priority, const char* title, const char* data, size_t size)
    {
        const size_t shown = std::min(size, kDumpBytes);
        std::string head =
            std::string(title != nullptr ? title : "") + " - HEXDUMP " + std::to_string(size) + " bytes";
        if (shown < size) {
            head += " (showing first " + std::to_string(shown) + " bytes)";
        }
        m_file.Write(kLineForm, logline::LineFields{Level(priority), head});
        std::string dump((shown / 16 + 1) * 80 + 1, '\0');
        // ACE counts the bytes it took, not the text it made: the text ends at its NUL.
        ACE::format_hexdump(data, shown, &dump[0], dump.size());
        dump.resize(std::strlen(dump.c_str()));
        size_t from = 0;
        while (from < dump.size()) {
            const size_t end = std::min(dump.find('\n', from), dump.size());
            m_file.Write(std::string_view(dump).substr(from, end - from));
            from = end + 1;
        }
    }

private:
    static std::string_view Level(unsigned long type)
    {
        return ACE_Log_Record::priority_name(static_cast<ACE_Log_Priority>(type));
    }
    static std::chrono::system_clock::time_point Time(const ACE_Time_Value& at)
    {
        return std::chrono::system_clock::time_point(std::chrono::seconds(at.sec()) +
                                                     std::chrono::microseconds(at.usec()));
    }

    logline::LineFile m_file;
};

// The calling thread's log, from its open on; ACE holds only a pointer to it.
struct ThreadLogSlot
{
    ~ThreadLogSlot() { Set(nullptr); }
    void Set(std::unique_ptr<ThreadLog> next)
    {
        if (!next && !log) {
            return;
        }
        ACE_LOG_MSG->msg_callback(next.get());
        log = std::move(next);
    }
    std::unique_ptr<ThreadLog> log;
};

ThreadLogSlot& TheThreadLog()
{
    thread_local ThreadLogSlot slot;
    return slot;
}

} // namespace

bool GetAppDataPath(std::wstring& out, const wchar_t* subPath1, const wchar_t* subPath2, bool allUsers)
{
    std::string base;
    const char* common = allUsers ? std::getenv("TAVLO_COMMON_DATA_DIR") : nullptr;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (common != nullptr && common[0] == '/') {
        base = common;
    } else if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.local/share";
    } else {
        return false;
    }
    if (!MakeDirs(base)) {
        return false;
    }
    std::wstring path = Wide(base);
    AppendSubPath(path, subPath1);
    AppendSubPath(path, subPath2);
    out = path;
    return true;
}

uint64_t GetFileSize64(const std::wstring& path)
{
    struct stat st
    {
    };
    if (stat(Narrow(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return 0;
    }
    return static_cast<uint64_t>(st.st_size);
}

int TTaskLog::open(const char* name)
{
    name_ = name != nullptr ? name : "";
    std::wstring folder;
    if (!GetAppDataPath(folder, L"Tavlo/logs/win_svc", nullptr, false)) {
        // Never a folder all users share (another could make it first and
        // read or fill the log): the lines stay on stderr.
        path_.clear();
        logline::Print(logline::Stream::Err,
                       "%s: no data folder of this user (HOME unset): the log goes to stderr\n",
                       name_.c_str());
        return -1;
    }
    const std::string dir = Narrow(folder);
    // Keep the file name within what the file system takes.
    std::string shortName = name_.substr(0, NAME_MAX - 16);
    for (int n = 0;; ++n) {
        char fileName[NAME_MAX + 1];
        std::snprintf(fileName, sizeof(fileName), "%s_%d.log", shortName.c_str(), n);
        const std::string candidate = dir + "/" + fileName;
        struct stat st
        {
        };
        if (stat(candidate.c_str(), &st) != 0 || GetFileSize64(Wide(candidate)) < kRollSizeBytes) {
            path_ = candidate;
            break;
        }
    }
    MakeDirs(dir);

    TheThreadLog().Set(std::make_unique<ThreadLog>(path_));
    ACE_Log_Msg* log = ACE_LOG_MSG;
    log->set_flags(ACE_Log_Msg::MSG_CALLBACK);
    log->clr_flags(ACE_Log_Msg::STDERR | ACE_Log_Msg::OSTREAM);
    return 0;
}

int TTaskLog::close()
{
    ACE_LOG_MSG->clr_flags(ACE_Log_Msg::MSG_CALLBACK);
    return 0;
}

namespace imora {

void LogDebug(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(LM_DEBUG, format, args);
    va_end(args);
}

void LogError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Write(LM_ERROR, format, args);
    va_end(args);
}

void LogHexDump(const char* title, const void* data, size_t size)
{
    ThreadLog* log = TheThreadLog().log.get();
    if (log != nullptr && (ACE_LOG_MSG->flags() & ACE_Log_Msg::MSG_CALLBACK) != 0) {
        log->Dump(LM_ERROR, title, static_cast<const char*>(data), size);
    }
}

} // namespace imora
