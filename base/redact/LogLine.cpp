#include "redact/LogLine.h"

#include "redact/SecretText.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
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

LineFile::~LineFile()
{
    Close();
}

bool LineFile::Open(const std::string& path, int mode, Mirror mirror, Folder folder)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (folder == Folder::Make && !parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode_t(mode));
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
    m_mirror = mirror;
    return fd >= 0;
}

void LineFile::Close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool LineFile::IsOpen() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_fd >= 0;
}

void LineFile::SetMirror(Mirror mirror)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_mirror = mirror;
}

bool LineFile::Write(std::string_view text)
{
    std::string line(text);
    Mask(line);
    OneLine(line);
    line.push_back('\n');
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_mirror != Mirror::None) {
        std::lock_guard<std::mutex> console(ConsoleLock());
        WriteFully(m_mirror == Mirror::Out ? STDOUT_FILENO : STDERR_FILENO, line.data(), line.size());
    }
    return m_fd >= 0 && WriteFully(m_fd, line.data(), line.size());
}

} // namespace logline
