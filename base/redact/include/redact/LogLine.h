#pragma once

// The one road of a log line out of a process. Every writer - the shared
// logger, the signalling library's, the runtime stack's, the stand-ins' and
// the helper programs' - hands its finished line here: it is masked
// (SecretText.h) and then written, so no writer can forget the masker. The
// layout of a line stays its writer's (each log file has its own, which
// stored logs and their readers know), given as a LineForm; the stamp, the
// filling in, the masking and the write are this file's.
//
// A program's message to the person at its console (a usage text, a refusal)
// is a log line too: it goes through Print, and so is masked as well.
//
// Threads: every function may be called from any thread; a LineFile keeps
// its lines whole under its own lock. WriteFully and LineFile::CrashWrite
// alone are async-signal-safe.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace logline {

// Masks a line's secrets in place; true when something was masked. For a
// text that leaves by another road than a log file (a ring a crash handler
// writes out, a report's payload); a log file's records, encoded ones too,
// are masked by their LineFile.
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
// For a crash handler: async-signal-safe, appends the bytes as they are to
// the log file at path (made when missing). The text is made ready before.
bool CrashAppend(const char* path, const char* data, std::size_t size);

enum class Clock
{
    Local = 1,
    Utc,
};

// A log's line layout. In pattern, %1 is the time ("yyyy-MM-dd hh:mm:ss.zzz"
// on the form's clock), %2 the level's name, %3 the text, %4 the place that
// wrote it (a function, a part; empty when none), %5 the thread's id, %6
// the process's id, %7 the module whose code wrote it (empty when none) and
// %8 the time to the second ("yyyy-MM-dd hh:mm:ss"), for a file's header;
// every other sign stays as it is. The pattern is filled in one pass, so a
// "%1" in a text stays as it is.
struct LineForm
{
    constexpr explicit LineForm(const char* linePattern, Clock lineClock = Clock::Local)
        : pattern(linePattern), clock(lineClock)
    {
    }
    const char* pattern;
    Clock clock;
};

// What one line carries.
struct LineFields
{
    // at: the moment the line was made; now unless the writer's record has
    // its own.
    LineFields(std::string_view lineLevel, std::string_view lineText, std::string_view lineWhere = {},
               std::chrono::system_clock::time_point at = std::chrono::system_clock::now())
        : level(lineLevel), text(lineText), where(lineWhere), time(at)
    {
    }
    std::string_view level;
    std::string_view text;
    std::string_view where;
    std::chrono::system_clock::time_point time;
    // Set by a log whose lines name their module as well (the shared logger).
    std::string_view module;
};

// The line in its form, without its line end, not yet masked nor kept to
// one line: LineFile::Write and Line do that.
std::string FormLine(const LineForm& form, const LineFields& fields);

enum class Stream
{
    Out = 1, // standard output
    Err,     // standard error
};

// printf-style text, masked, written as it is (the caller ends its lines).
void Print(Stream stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A whole line, masked, with its newline.
void Line(Stream stream, std::string_view text);
// A line in its form (FormLine), masked, kept one line, with its newline.
void Line(Stream stream, const LineForm& form, const LineFields& fields);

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

enum class Start
{
    Append = 1, // lines go after what the file holds
    // The file starts empty and takes the mode: a link in its place or a
    // file that is not this user's is refused (EPERM), never followed.
    Fresh,
};

// Masks a line, keeps it to one line (OneLine) and ends it with its
// newline: a line as LineFile::Write writes it. For writers that gather
// finished lines and hand several to WriteReady at once.
void MakeReady(std::string& line);

// How a LineFile rolls over: once a write would take the file past maxBytes,
// "name.ext" becomes "name.1.ext", "name.1.ext" "name.2.ext" ... up to
// "name.<keep>.ext" (the oldest is dropped), and the file starts empty.
struct Roll
{
    std::uint64_t maxBytes = 0; // 0: never
    int keep = 0;
};

// A log file open for its writer's rewrite in place (LineFile::RewriteInPlace):
// reads and writes at offsets, and the cut that ends it. Made over a
// descriptor the caller keeps open.
class InPlace
{
public:
    explicit InPlace(int fd) : m_fd(fd) {}
    // The file's size in bytes; -1 when it cannot be read.
    std::int64_t Size() const;
    // All count bytes at the offset, or false.
    bool ReadAt(std::int64_t at, void* out, std::size_t count) const;
    bool WriteAt(std::int64_t at, const void* data, std::size_t count);
    // Syncs what was written, then cuts the file at end.
    bool CutAt(std::int64_t end);

private:
    int m_fd;
};

// One log file, the only writer of log files: each line masked, kept to one
// line and written whole with its newline. A file that cannot be opened
// leaves only the mirror. A write that fails closes the file; the next write
// opens it again (its folder made again when Folder::Make).
//
// A log whose file holds records of its own format (the runtime's: UTF-16
// text in a binary record) gives the file its encoding: each line, made
// ready as above, is handed to it and its bytes are written instead. Such a
// file is opened for reading as well and written at its end, so that its
// writer may rewrite it in place (a trim that keeps the newest records).
class LineFile
{
public:
    // The record's bytes for one ready line (masked, one line, ending with
    // its newline); nothing is written for an empty result.
    using Encode = std::function<std::string(std::string_view readyLine)>;
    // The writer's own rewrite of its file, under the file's lock.
    using Rewrite = std::function<bool(InPlace& file)>;

    LineFile() = default;
    ~LineFile();
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    // The file is opened for appending, close-on-exec; mirror is set either way.
    bool Open(const std::string& path, int mode = 0600, Mirror mirror = Mirror::None,
              Folder folder = Folder::Existing, Start start = Start::Append);
    // The file's record encoding, from the next Open on; empty: text lines.
    void SetEncoding(Encode encode);
    // An encoded file's data is synced before it is closed.
    void Close();
    bool IsOpen() const;
    void SetMirror(Mirror mirror);
    void SetRoll(Roll roll);
    // The path Open was given.
    std::string Path() const;
    // errno of the last open or write that failed, 0 after one that worked.
    int LastError() const;
    // The file's size in bytes; -1 when it is not open.
    std::int64_t Size() const;

    // False when the line did not reach the file.
    bool Write(std::string_view text);
    // The line in its form (FormLine), written as Write writes it.
    bool Write(const LineForm& form, const LineFields& fields);
    // Lines made ready with MakeReady (or Mask and OneLine, each with its
    // newline), written as they are (an encoded file's as one record); false
    // when they did not reach the file.
    bool WriteReady(std::string_view lines);
    // For a crash handler: async-signal-safe (no lock, no allocation), the
    // bytes as they are, the file opened again when it was closed. Lines
    // are made ready (and encoded) before the crash.
    bool CrashWrite(const char* data, std::size_t size);
    // The rewrite's result; false when the file is not open or is not
    // encoded (a text log only grows and rolls).
    bool RewriteInPlace(const Rewrite& rewrite);

private:
    bool OpenLocked(Start start);
    bool WriteLocked(std::string_view bytes);
    void RollLocked(std::size_t adding);

    mutable std::mutex m_lock;
    std::atomic<int> m_fd{-1};
    std::string m_path;
    int m_mode = 0600;
    Folder m_folder = Folder::Existing;
    Mirror m_mirror = Mirror::None;
    Roll m_roll;
    Encode m_encode;
    bool m_encoded = false; // the open file's
    bool m_guarded = false;
    std::uint64_t m_size = 0;
    int m_error = 0;
};

} // namespace logline
