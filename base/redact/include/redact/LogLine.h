#pragma once

// The one road of a log line out of a process. Every writer - the shared
// logger, the signalling library's, the runtime stack's, the stand-ins' and
// the helper programs' - hands its finished line here: it is masked
// (SecretText.h) and then written, so no writer can forget the masker. The
// layout of a line stays its writer's (each log file has its own), the
// masking and the write are this file's.
//
// A program's message to the person at its console (a usage text, a refusal)
// is a log line too: it goes through Print, and so is masked as well.
//
// Threads: every function may be called from any thread; a LineFile keeps
// its lines whole under its own lock. WriteFully alone is async-signal-safe.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace logline {

// Masks a line's secrets in place; true when something was masked. For
// writers whose records are not text lines in a file (encoded records, a
// ring a crash handler writes out): they mask here, then write themselves.
bool Mask(std::string& line);
bool Mask(std::u16string& line);

// Writes a line's control characters (a tab aside) as escapes ("\n", "\r",
// "\x1b"), in place, so that no text a line carries (a link's payload, a
// server's answer) can end it and start a forged one; true when something
// was escaped. A line break followed by the text's end or by a sign that
// opens no entry (entries open with a bracket or a date) stays, as the
// system's own texts have them. Every line of a log file passes here.
bool OneLine(std::string& line);
bool OneLine(std::u16string& line);

// write(2) until everything is written (EINTR taken up); false on an error.
bool WriteFully(int fd, const char* data, std::size_t size);

enum class Stream
{
    Out = 1, // standard output
    Err,     // standard error
};

// printf-style text, masked, written as it is (the caller ends its lines).
void Print(Stream stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A whole line, masked, with its newline.
void Line(Stream stream, std::string_view text);

enum class Mirror
{
    None = 1,
    Err, // each line also goes to standard error
    Out, // ... or to standard output
};

enum class Folder
{
    Existing = 1, // the file's folder must be there
    Make,         // the folder is made when missing
};

// One append-only log file: each line masked, kept to one line and written
// whole with its newline. A file that cannot be opened leaves only the mirror.
class LineFile
{
public:
    LineFile() = default;
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    // The file is opened for appending, close-on-exec; mirror is set either way.
    bool Open(const std::string& path, int mode = 0600, Mirror mirror = Mirror::None,
              Folder folder = Folder::Existing);
    void Close();
    bool IsOpen() const;
    void SetMirror(Mirror mirror);

    // False when the line did not reach the file.
    bool Write(std::string_view text);

private:
    mutable std::mutex m_lock;
    int m_fd = -1;
    Mirror m_mirror = Mirror::None;
};

} // namespace logline
