#include "base/LogBase.h"

#include "base/AppFolders.h"
#include "base/TextConvert.h"
#include "lock/RecursiveLock.h"
#include "redact/LogLine.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace avrt {

namespace {

CLockCS& ProcessLock()
{
    static CLockCS lock;
    return lock;
}

std::u16string g_baseFolder;
std::u16string g_lastPath;

void AppendNumber(std::u16string& out, const char* spec, ...) __attribute__((format(printf, 2, 3)));
void AppendNumber(std::u16string& out, const char* spec, ...)
{
    char text[128] = {};
    va_list args;
    va_start(args, spec);
    std::vsnprintf(text, sizeof(text), spec, args);
    va_end(args);
    for (const char* c = text; *c != '\0'; ++c) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    }
}

// A printf for UTF-16 formats: %s is UTF-16 text, %S UTF-8 text; numbers as
// printf has them.
std::u16string FormatWide(const char16_t* format, va_list args)
{
    std::u16string out;
    for (const char16_t* p = format; *p != u'\0'; ++p) {
        if (*p != u'%') {
            out.push_back(*p);
            continue;
        }
        std::string spec = "%";
        ++p;
        while (*p != u'\0' &&
               std::string("-+ #0123456789.*").find(static_cast<char>(*p)) != std::string::npos &&
               *p < 0x80) {
            if (*p == u'*') {
                spec += std::to_string(va_arg(args, int));
            } else {
                spec.push_back(static_cast<char>(*p));
            }
            ++p;
        }
        std::string length;
        while (*p == u'h' || *p == u'l' || *p == u'z' || *p == u'j' || *p == u't' || *p == u'L') {
            length.push_back(static_cast<char>(*p));
            ++p;
        }
        const char16_t conv = *p;
        if (conv == u'\0') {
            break;
        }
        switch (conv) {
        case u'%':
            out.push_back(u'%');
            break;
        case u's': {
            const auto* text = va_arg(args, const char16_t*);
            out += text != nullptr ? text : u"(null)";
            break;
        }
        case u'S': {
            const auto* text = va_arg(args, const char*);
            out += CTextConvert(text != nullptr ? text : "(null)").GetWide();
            break;
        }
        case u'c':
            out.push_back(static_cast<char16_t>(va_arg(args, int)));
            break;
        case u'd':
        case u'i':
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            spec += length + static_cast<char>(conv);
            if (length == "ll" || length == "j") {
                AppendNumber(out, spec.c_str(), va_arg(args, long long));
            } else if (length == "l" || length == "z" || length == "t") {
                AppendNumber(out, spec.c_str(), va_arg(args, long));
            } else {
                AppendNumber(out, spec.c_str(), va_arg(args, int));
            }
            break;
        case u'f':
        case u'g':
        case u'e':
        case u'F':
        case u'G':
        case u'E':
            spec.push_back(static_cast<char>(conv));
            AppendNumber(out, spec.c_str(), va_arg(args, double));
            break;
        case u'p':
            AppendNumber(out, "%p", va_arg(args, void*));
            break;
        default:
            out.push_back(u'%');
            out.push_back(conv);
            break;
        }
    }
    return out;
}

std::uint32_t TickKey()
{
    return static_cast<std::uint32_t>(SystemClock().NowMs());
}

} // namespace

// ---------------------------------------------------------------- lines

namespace {

// A line on its way to the writer's thread.
struct PostedLine
{
    std::string text;
    std::chrono::system_clock::time_point at;
};

} // namespace

void WriteAVRTLogW(const char16_t* format, ...)
{
    CLogBase& writer = CLogBase::GetInstance();
    if (format == nullptr || !writer.IsEnabled()) {
        return;
    }
    const auto time = std::chrono::system_clock::now();
    va_list args;
    va_start(args, format);
    std::u16string text = FormatWide(format, args);
    va_end(args);
    if (text.size() > kRecordLineChars) {
        text.resize(kRecordLineChars);
    }
    writer.PostLine(Utf16ToUtf8(text.data(), text.size()), time);
}

void WriteAVRTLogA(const char* format, ...)
{
    CLogBase& writer = CLogBase::GetInstance();
    if (format == nullptr || !writer.IsEnabled()) {
        return;
    }
    const auto time = std::chrono::system_clock::now();
    std::string text(kLogLineChars, '\0');
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    text.resize(std::min<std::size_t>(static_cast<std::size_t>(length), kRecordLineChars));
    writer.PostLine(std::move(text), time);
}

namespace detail {

std::string MethodName(const char* prettyFunction)
{
    // "type ns::Class::Method(args) const" -> "Class::Method"
    std::string name = prettyFunction != nullptr ? prettyFunction : "";
    const auto paren = name.find('(');
    if (paren != std::string::npos) {
        name.resize(paren);
    }
    const auto space = name.rfind(' ');
    if (space != std::string::npos) {
        name = name.substr(space + 1);
    }
    const auto last = name.rfind("::");
    if (last != std::string::npos && last > 0) {
        const auto before = name.rfind("::", last - 1);
        if (before != std::string::npos) {
            name = name.substr(before + 2);
        }
    }
    return name;
}

void LogStatement(const char* level, const char* prettyFunction, int line, const char* format, ...)
{
    if (!CLogBase::GetInstance().IsEnabled()) {
        return;
    }
    char text[kLogLineChars] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    WriteAVRTLogA("%s %s[%d] %s", level, MethodName(prettyFunction).c_str(), line, text);
}

} // namespace detail

// ---------------------------------------------------------------- paths

const char16_t* GetLogFilePath(const char16_t* folder, const char16_t* fileName)
{
    CAutoLock guard(ProcessLock());
    if (g_baseFolder.empty()) {
        const std::string base = AppFolders::AppDataDir();
        if (!base.empty()) {
            g_baseFolder = CTextConvert(base.c_str()).GetWide();
            if (folder != nullptr && folder[0] != u'\0') {
                g_baseFolder += u"/";
                g_baseFolder += folder;
            }
        }
    }
    if (fileName == nullptr) {
        return g_baseFolder.c_str();
    }
    g_lastPath = g_baseFolder + u"/" + fileName;
    return g_lastPath.c_str();
}

void ResetLogFilePathCache()
{
    CAutoLock guard(ProcessLock());
    g_baseFolder.clear();
    g_lastPath.clear();
}

// ---------------------------------------------------------------- the writer

CLogBase& CLogBase::GetInstance()
{
    static CLogBase writer;
    return writer;
}

CLogBase::CLogBase()
{
    // The lock before any writer: statics go in reverse order, and a
    // writer's destruction still takes the lock.
    ProcessLock();
}

CLogBase::~CLogBase()
{
    Stop();
}

HRESULT CLogBase::Start(const char16_t* path, RecordLogOptions options)
{
    CAutoLock guard(ProcessLock());
    if (path == nullptr || path[0] == u'\0') {
        return com::E_INVALIDARG;
    }
    if (m_enabled.load() != 0) {
        return com::S_FALSE;
    }
    if (IsRunning()) {
        CMessageThread::Stop();
    }
    m_path = path;
    m_options = std::move(options);
    SetStopTimeoutMs(3000);
    const int started = CMessageThread::Start(m_options.threadName, nullptr);
    return started != 0 || m_enabled.load() == 0 ? com::E_FAIL : com::S_OK;
}

int CLogBase::Stop()
{
    CAutoLock guard(ProcessLock());
    CMessageThread::Stop();
    m_enabled.store(0);
    return 0;
}

std::uint32_t CLogBase::Key()
{
    return TickKey();
}

void CLogBase::TrimWhenFull()
{
    if (m_file.Size() >= m_options.trimAtBytes) {
        m_file.RewriteInPlace(
            [this](logline::InPlace& log) { return TrimLog(log, m_options.tailBytes, Key()); });
    }
}

void CLogBase::OnThreadStart(void* param)
{
    // The file first: the base's start hook releases Start, which then
    // reads whether the writer is enabled.
    m_file.Close();
    EnsureFolder(m_path.c_str(), true);
    const std::string file = CTextConvert(m_path.c_str()).GetUtf8();
    m_file.SetEncoding([this](std::string_view ready) { return EncodeLineRecord(ready, Key()); });
    int enabled = 0;
    if (m_file.Open(file, m_options.fileMode)) {
        const bool small = m_file.Size() < m_options.trimAtBytes;
        const bool trimmed = small || m_file.RewriteInPlace([this](logline::InPlace& log) {
            return TrimLog(log, m_options.tailBytes, Key());
        });
        enabled = trimmed || m_options.untrimmed == UntrimmedFile::WriteOn ? 1 : 0;
        if (enabled != 0) {
            for (const std::string& record : m_options.opening) {
                m_file.Write(record);
            }
        }
    }
    m_enabled.store(enabled);
    m_lastWriteMs = 0;
    CMessageThread::OnThreadStart(param);
    if (enabled != 0) {
        m_sizeTimer = SetThreadTimer(0, kLogSizeTimerMs);
        if (m_options.heartbeatMs != 0) {
            m_heartbeatTimer = SetThreadTimer(0, m_options.heartbeatMs);
        }
    }
}

void CLogBase::OnThreadEnd(void* param)
{
    if (m_file.IsOpen() && !m_options.closing.empty()) {
        m_file.Write(m_options.closing);
    }
    m_file.Close();
    m_enabled.store(0);
    KillThreadTimer(m_sizeTimer);
    KillThreadTimer(m_heartbeatTimer);
    m_sizeTimer = 0;
    m_heartbeatTimer = 0;
    CMessageThread::OnThreadEnd(param);
}

void CLogBase::PostLine(std::string text, std::chrono::system_clock::time_point at)
{
    auto* line = new PostedLine{std::move(text), at};
    if (!IsRunning() || !PostThreadMessage(kLogLineMessage, 0, reinterpret_cast<LPARAM>(line))) {
        delete line;
    }
}

int CLogBase::OnMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam, int* handled)
{
    if (message == kMessageTimer && wParam == m_sizeTimer && m_sizeTimer != 0) {
        TrimWhenFull();
        return 0;
    }
    if (message == kMessageTimer && wParam == m_heartbeatTimer && m_heartbeatTimer != 0) {
        const std::uint64_t now = Clock().NowMs();
        if (now > m_lastWriteMs && now - m_lastWriteMs >= m_options.heartbeatMs) {
            // Into this writer's own file, whichever log it is.
            m_lastWriteMs = now;
            m_file.Write(kRecordLineForm, logline::LineFields({}, "LogBase::Heartbeat"));
        }
        return 0;
    }
    if (message == kLogLineMessage && lParam != 0) {
        m_lastWriteMs = Clock().NowMs();
        const std::unique_ptr<PostedLine> line(reinterpret_cast<PostedLine*>(lParam));
        m_file.Write(kRecordLineForm, logline::LineFields({}, line->text, {}, line->at));
        return 0;
    }
    return CMessageThread::OnMessage(message, wParam, lParam, handled);
}

void CLogBase::OnDroppedMessage(std::uint32_t message, WPARAM wParam, LPARAM lParam)
{
    if (message == kLogLineMessage && lParam != 0) {
        delete reinterpret_cast<PostedLine*>(lParam);
        return;
    }
    CMessageThread::OnDroppedMessage(message, wParam, lParam);
}

} // namespace avrt
