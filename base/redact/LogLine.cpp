#include "redact/LogLine.h"

#include "redact/SecretText.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <type_traits>
#include <unistd.h>

namespace logline {

namespace {

std::mutex& ConsoleLock()
{
    static std::mutex lock;
    return lock;
}

int StreamFd(Stream stream)
{
    return stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO;
}

void WriteStream(Stream stream, const std::string& bytes)
{
    // Lines another part of the program wrote through stdio come first.
    std::fflush(stream == Stream::Out ? stdout : stderr);
    std::lock_guard<std::mutex> guard(ConsoleLock());
    WriteFully(StreamFd(stream), bytes.data(), bytes.size());
}

} // namespace

bool Mask(std::string& line)
{
    return redact::MaskInPlace(line);
}

bool Mask(std::u16string& line)
{
    return redact::MaskInPlace(line);
}

namespace {

template <typename Char> bool IsBreak(Char c)
{
    return c == Char('\n') || c == Char('\r');
}

// A line break stays when what follows it cannot pass for an entry of its
// own, which opens with a bracket or a date: the system's own texts break
// their fields before a name or a rule of signs. Before a bracket, a digit,
// a blank or another control (that a reader may skip), it is an escape.
template <typename Text> bool BreakStays(const Text& line, std::size_t at)
{
    using Char = typename Text::value_type;
    while (at < line.size() && IsBreak(line[at])) {
        ++at;
    }
    if (at == line.size()) {
        return true;
    }
    const auto u = static_cast<std::make_unsigned_t<Char>>(line[at]);
    return u > 0x20 && u != 0x7f && u != '[' && !(u >= '0' && u <= '9');
}

template <typename Text> bool EscapeControls(Text& line)
{
    using Char = typename Text::value_type;
    auto escaped = [&line](std::size_t at) {
        const auto u = static_cast<std::make_unsigned_t<Char>>(line[at]);
        if (IsBreak(line[at])) {
            return !BreakStays(line, at);
        }
        return (u < 0x20 && u != '\t') || u == 0x7f;
    };
    std::size_t at = 0;
    while (at < line.size() && !escaped(at)) {
        ++at;
    }
    if (at == line.size()) {
        return false;
    }
    static const char hex[] = "0123456789abcdef";
    Text out(line.begin(), line.begin() + std::ptrdiff_t(at));
    for (; at < line.size(); ++at) {
        const Char c = line[at];
        if (!escaped(at)) {
            out.push_back(c);
        } else if (IsBreak(c)) {
            out.push_back(Char('\\'));
            out.push_back(Char(c == Char('\n') ? 'n' : 'r'));
        } else {
            const unsigned v = static_cast<std::make_unsigned_t<Char>>(c);
            for (const char e : {'\\', 'x', hex[v >> 4], hex[v & 0xf]}) {
                out.push_back(Char(e));
            }
        }
    }
    line.swap(out);
    return true;
}

} // namespace

bool OneLine(std::string& line)
{
    return EscapeControls(line);
}

bool OneLine(std::u16string& line)
{
    return EscapeControls(line);
}

bool WriteFully(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool CrashAppend(const char* path, const char* data, std::size_t size)
{
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteFully(fd, data, size);
    ::close(fd);
    return written;
}

namespace {

enum class Precision
{
    Milliseconds = 1,
    Seconds,
};

void AppendStamp(std::string& line, Clock clock, std::chrono::system_clock::time_point time,
                 Precision precision)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(time.time_since_epoch()).count();
    auto ms = sinceEpoch % 1000;
    auto seconds = std::time_t(sinceEpoch / 1000);
    if (ms < 0) { // before 1970: the second before, and the rest after it
        ms += 1000;
        --seconds;
    }
    std::tm parts{};
    if (clock == Clock::Utc) {
        gmtime_r(&seconds, &parts);
    } else {
        localtime_r(&seconds, &parts);
    }
    char text[40] = {};
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900,
                               parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    if (precision == Precision::Milliseconds && length > 0 && length < int(sizeof text)) {
        length += std::snprintf(text + length, sizeof text - std::size_t(length), ".%03d", int(ms));
    }
    line.append(text, std::size_t(std::max(0, std::min(length, int(sizeof text) - 1))));
}

// Asked once per thread: a busy log names its thread on every line.
long ThreadId()
{
    thread_local const long tid = long(::syscall(SYS_gettid));
    return tid;
}

} // namespace

std::string FormLine(const LineForm& form, const LineFields& fields)
{
    const std::string_view pattern(form.pattern != nullptr ? form.pattern : "%3");
    std::string line;
    line.reserve(pattern.size() + fields.text.size() + fields.where.size() + fields.module.size() + 40);
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char c = pattern[at];
        const char next = at + 1 < pattern.size() ? pattern[at + 1] : '\0';
        if (c != '%' || next < '1' || next > '8') {
            line.push_back(c);
            continue;
        }
        ++at;
        switch (next) {
        case '1':
            AppendStamp(line, form.clock, fields.time, Precision::Milliseconds);
            break;
        case '8':
            AppendStamp(line, form.clock, fields.time, Precision::Seconds);
            break;
        case '2':
            line += fields.level;
            break;
        case '3':
            line += fields.text;
            break;
        case '4':
            line += fields.where;
            break;
        case '5':
            line += std::to_string(ThreadId());
            break;
        case '6':
            line += std::to_string(long(::getpid()));
            break;
        default:
            line += fields.module;
            break;
        }
    }
    return line;
}

void Print(Stream stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        text.resize(std::size_t(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(std::size_t(length));
    }
    va_end(args);
    Mask(text);
    WriteStream(stream, text);
}

void Line(Stream stream, std::string_view text)
{
    std::string line(text);
    Mask(line);
    OneLine(line);
    line.push_back('\n');
    WriteStream(stream, line);
}

void Line(Stream stream, const LineForm& form, const LineFields& fields)
{
    Line(stream, FormLine(form, fields));
}

void MakeReady(std::string& line)
{
    Mask(line);
    OneLine(line);
    line.push_back('\n');
}

std::int64_t InPlace::Size() const
{
    struct stat info
    {
    };
    return m_fd >= 0 && ::fstat(m_fd, &info) == 0 ? std::int64_t(info.st_size) : -1;
}

bool InPlace::ReadAt(std::int64_t at, void* out, std::size_t count) const
{
    auto* bytes = static_cast<char*>(out);
    std::size_t done = 0;
    while (m_fd >= 0 && at >= 0 && done < count) {
        const ssize_t got = ::pread(m_fd, bytes + done, count - done, off_t(at) + off_t(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += std::size_t(got);
    }
    return m_fd >= 0 && at >= 0;
}

bool InPlace::WriteAt(std::int64_t at, const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (m_fd >= 0 && at >= 0 && done < count) {
        const ssize_t put = ::pwrite(m_fd, bytes + done, count - done, off_t(at) + off_t(done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += std::size_t(put);
    }
    return m_fd >= 0 && at >= 0;
}

bool InPlace::CutAt(std::int64_t end)
{
    return m_fd >= 0 && end >= 0 && ::fdatasync(m_fd) == 0 && ::ftruncate(m_fd, off_t(end)) == 0;
}

LineFile::~LineFile()
{
    Close();
}

bool LineFile::Open(const std::string& path, int mode, Mirror mirror, Folder folder, Start start)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const int old = m_fd.exchange(-1);
    if (old >= 0) {
        ::close(old);
    }
    m_path = path;
    m_mode = mode;
    m_folder = folder;
    m_mirror = mirror;
    m_guarded = start == Start::Fresh;
    m_encoded = static_cast<bool>(m_encode);
    return OpenLocked(start);
}

void LineFile::SetEncoding(Encode encode)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_encode = std::move(encode);
}

bool LineFile::OpenLocked(Start start)
{
    if (m_path.empty()) {
        return false;
    }
    const std::filesystem::path parent = std::filesystem::path(m_path).parent_path();
    if (m_folder == Folder::Make && !parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
    }
    // A file opened fresh stays guarded when it is opened again.
    int flags = m_guarded ? O_NOFOLLOW | O_NONBLOCK : 0;
    // An encoded file is read by its rewrite, and written at offsets there,
    // which O_APPEND would turn into appends.
    flags |= m_encoded ? O_RDWR : O_WRONLY | O_APPEND;
    const int fd = ::open(m_path.c_str(), O_CREAT | O_CLOEXEC | flags, mode_t(m_mode));
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    struct stat info
    {
    };
    const bool known = ::fstat(fd, &info) == 0;
    if (m_guarded) {
        // Not a plain file of this user's (a fifo, a device): refused.
        if (!known || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
            ::close(fd);
            m_error = EPERM;
            return false;
        }
        if (start == Start::Fresh && (::ftruncate(fd, 0) != 0 || ::fchmod(fd, mode_t(m_mode)) != 0)) {
            m_error = errno;
            ::close(fd);
            return false;
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (start == Start::Fresh) {
            info.st_size = 0;
        }
    }
    m_size = known ? std::uint64_t(info.st_size) : 0;
    m_error = 0;
    m_fd.store(fd);
    return true;
}

void LineFile::Close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) {
        if (m_encoded) {
            ::fdatasync(fd);
        }
        ::close(fd);
    }
    m_path.clear();
}

bool LineFile::IsOpen() const
{
    return m_fd.load() >= 0;
}

void LineFile::SetMirror(Mirror mirror)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_mirror = mirror;
}

void LineFile::SetRoll(Roll roll)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_roll = roll;
}

std::string LineFile::Path() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_path;
}

int LineFile::LastError() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_error;
}

std::int64_t LineFile::Size() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return InPlace(m_fd.load()).Size();
}

namespace {

// "name.ext" with its number: "name.3.ext"; 0 is the file itself.
std::string Numbered(const std::string& path, int number)
{
    if (number == 0) {
        return path;
    }
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const bool hasExt =
        dot != std::string::npos && dot != 0 && (slash == std::string::npos || dot > slash + 1);
    if (!hasExt) {
        return path + "." + std::to_string(number);
    }
    return path.substr(0, dot) + "." + std::to_string(number) + path.substr(dot);
}

} // namespace

void LineFile::RollLocked(std::size_t adding)
{
    if (m_roll.maxBytes == 0 || m_size == 0 || m_size + adding <= m_roll.maxBytes) {
        return;
    }
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) {
        ::close(fd);
    }
    for (int i = m_roll.keep; i > 0; --i) {
        const std::string from = Numbered(m_path, i - 1);
        std::error_code ec;
        if (!std::filesystem::exists(from, ec)) {
            continue;
        }
        const std::string to = Numbered(m_path, i);
        std::filesystem::remove(to, ec);
        std::filesystem::rename(from, to, ec);
    }
    if (m_roll.keep <= 0) {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
    OpenLocked(Start::Append);
}

bool LineFile::WriteLocked(std::string_view bytes)
{
    if (m_mirror != Mirror::None) {
        std::lock_guard<std::mutex> console(ConsoleLock());
        WriteFully(m_mirror == Mirror::Out ? STDOUT_FILENO : STDERR_FILENO, bytes.data(), bytes.size());
    }
    RollLocked(bytes.size());
    if (m_fd.load() < 0 && !OpenLocked(Start::Append)) {
        return false;
    }
    if (m_encoded) {
        ::lseek(m_fd.load(), 0, SEEK_END);
    }
    if (!WriteFully(m_fd.load(), bytes.data(), bytes.size())) {
        m_error = errno;
        ::close(m_fd.exchange(-1)); // opened again by the next write
        return false;
    }
    m_size += bytes.size();
    m_error = 0;
    return true;
}

bool LineFile::Write(std::string_view text)
{
    std::string line(text);
    MakeReady(line);
    return WriteReady(line);
}

bool LineFile::Write(const LineForm& form, const LineFields& fields)
{
    return Write(FormLine(form, fields));
}

bool LineFile::WriteReady(std::string_view lines)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_encoded) {
        return WriteLocked(lines);
    }
    const std::string record = m_encode ? m_encode(lines) : std::string();
    return !record.empty() && WriteLocked(record);
}

bool LineFile::CrashWrite(const char* data, std::size_t size)
{
    int fd = m_fd.load();
    if (fd < 0 && !m_path.empty()) {
        fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode_t(m_mode));
    } else if (fd >= 0 && m_encoded) {
        ::lseek(fd, 0, SEEK_END);
    }
    return fd >= 0 && WriteFully(fd, data, size);
}

bool LineFile::RewriteInPlace(const Rewrite& rewrite)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const int fd = m_fd.load();
    if (fd < 0 || !m_encoded) {
        return false;
    }
    InPlace file(fd);
    const bool done = rewrite(file);
    const std::int64_t size = file.Size();
    m_size = size > 0 ? std::uint64_t(size) : 0;
    return done;
}

} // namespace logline
