#include "log/TaskLog.h"

#include "redact/LogLine.h"
#include "str/ImoraStr.h"

#include <ace/Log_Msg.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits.h>
#include <ostream>
#include <streambuf>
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
    // No text ends its line early: a caller's text cannot forge the next
    // (the file masks each line).
    logline::OneLine(text);
    ACE_Log_Msg* log = ACE_LOG_MSG;
    log->conditional_set(__FILE__, __LINE__, 0, errno);
    log->log(priority, ACE_TEXT("%s"), text.c_str());
}

// The thread's log stream: ACE formats each record and flushes, and every
// whole line of it is written through the log line file.
class LineBuffer : public std::streambuf
{
public:
    explicit LineBuffer(const std::string& path) { m_file.Open(path, 0600, logline::Mirror::None); }
    ~LineBuffer() override
    {
        sync();
        if (!m_pending.empty()) {
            m_file.Write(m_pending);
        }
    }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            m_pending.push_back(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override
    {
        m_pending.append(data, static_cast<size_t>(size));
        return size;
    }
    // A record's text may span lines (a hex dump): each is a line of the file.
    int sync() override
    {
        size_t from = 0;
        for (size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n', from)) {
            m_file.Write(std::string_view(m_pending).substr(from, end - from));
            from = end + 1;
        }
        m_pending.erase(0, from);
        return 0;
    }

private:
    logline::LineFile m_file;
    std::string m_pending;
};

class LineStream : public std::ostream
{
public:
    explicit LineStream(const std::string& path) : std::ostream(nullptr), m_buffer(path) { rdbuf(&m_buffer); }

private:
    LineBuffer m_buffer;
};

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

    auto* stream = new LineStream(path_);
    ACE_Log_Msg* log = ACE_LOG_MSG;
    log->msg_ostream(stream, true);
    log->set_flags(ACE_Log_Msg::OSTREAM | ACE_Log_Msg::VERBOSE_LITE);
    log->clr_flags(ACE_Log_Msg::STDERR);
    return 0;
}

int TTaskLog::close()
{
    ACE_LOG_MSG->clr_flags(ACE_Log_Msg::OSTREAM);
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
    ACE_LOG_MSG->log_hexdump(LM_ERROR, static_cast<const char*>(data), size, title);
}

} // namespace imora
