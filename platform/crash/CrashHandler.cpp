#include "crash/CrashHandler.h"

#include "SafeText.h"
#include "crash/CrashDump.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

extern char** environ;

namespace crash {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr int kSignalCount = int(sizeof(kSignals) / sizeof(kSignals[0]));
constexpr size_t kAltStackBytes = 256 * 1024;
constexpr size_t kStackCopyBytes = 64 * 1024;
// Bytes below the stack pointer a leaf function may still use.
constexpr uint64_t kRedZoneBytes = 128;
constexpr int kMaxFrames = 128;
constexpr int kMaxArgs = 64;
constexpr size_t kArgArenaBytes = 32 * 1024;
// How long the first crash waits for dumps other threads are still writing,
// and a later crash for the first to end the process.
constexpr int64_t kDumpWaitNs = 5 * 1000 * 1000 * 1000LL;
constexpr int64_t kFirstCrashWaitNs = 30 * 1000 * 1000 * 1000LL;

// Everything the handler reads is built here, outside it, and published
// through an atomic pointer. A replaced block is never freed: a crash on
// another thread may still be reading it.
struct Location
{
    char folder[PATH_MAX] = {};
    char name[256] = {};
};

struct PreparedCommand
{
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<const char*> envp;
    int64_t minUptimeNs = 0;
    int64_t notBeforeUnixSec = 0;
};

struct PreparedNotice
{
    std::vector<char> bytes;
    sockaddr_un addr{};
    socklen_t addrLen = 0;
    int timeoutMs = 0;
};

std::atomic<const Location*> g_location{nullptr};
std::atomic<const PreparedCommand*> g_report{nullptr};
std::atomic<const PreparedCommand*> g_restart{nullptr};
std::atomic<const PreparedNotice*> g_notice{nullptr};
std::atomic<CrashHandler::FlushHook> g_flushHook{nullptr};
std::atomic<CrashHandler::ReportHook> g_reportHook{nullptr};
std::atomic<int> g_mode{int(DumpMode::Dump)};
std::atomic<int> g_end{int(CrashEnd::Exit)};
std::atomic<long> g_utcOffsetSeconds{0};
std::atomic<bool> g_installed{false};
std::atomic<bool> g_firstCrashTaken{false};
std::atomic<bool> g_firstCrashDone{false};
std::atomic<int> g_dumpsInProgress{0};
std::atomic<uint64_t> g_pageSize{4096};
// When the process started, on CLOCK_BOOTTIME.
std::atomic<int64_t> g_processStartBootNs{0};

std::mutex g_setupLock; // the non-handler side only
bool g_previousRecorded = false;
struct sigaction g_previous[kSignalCount];

template <typename T> void Publish(std::atomic<const T*>& slot, const T* value)
{
    static auto* retired = new std::vector<const void*>; // reachable, never freed
    std::lock_guard<std::mutex> g(g_setupLock);
    const T* old = slot.exchange(value);
    if (old) {
        retired->push_back(old);
    }
}

// ------------------------------------------------------------ signal-safe helpers

int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void NapMs(int ms)
{
    timespec ts{0, long(ms) * 1000000L};
    nanosleep(&ts, nullptr);
}

int64_t BootNs()
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

pid_t CurrentTid()
{
    return pid_t(syscall(SYS_gettid));
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

void MakeDirs(const char* path)
{
    char buf[PATH_MAX];
    SafeText t(buf, sizeof(buf));
    t.Str(path);
    if (!t.Fits()) {
        return;
    }
    for (size_t i = 1; i <= t.Size(); ++i) {
        if (buf[i] == '/' || buf[i] == '\0') {
            const char saved = buf[i];
            buf[i] = '\0';
            mkdir(buf, 0700);
            buf[i] = saved;
        }
    }
}

// "<folder>/<name><infix>YYYYMMDD_hhmmss" in local time.
void BaseName(SafeText& t, const Location& loc, const char* infix, int64_t unixSeconds)
{
    const CivilTime c = CivilFromSeconds(unixSeconds + g_utcOffsetSeconds.load());
    t.Str(loc.folder).Str("/").Str(loc.name).Str(infix);
    t.Dec(uint64_t(c.year), 4).Dec(uint64_t(c.month), 2).Dec(uint64_t(c.day), 2).Str("_");
    t.Dec(uint64_t(c.hour), 2).Dec(uint64_t(c.minute), 2).Dec(uint64_t(c.second), 2);
}

int64_t NowSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec);
}

bool IsFaultSignal(int sig)
{
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGTRAP;
}

uint64_t FaultAddress(int sig, const siginfo_t* info)
{
    return info && IsFaultSignal(sig) ? uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)) : 0;
}

// ------------------------------------------------------------ the dump

class DumpWriter
{
public:
    explicit DumpWriter(int fd) : m_fd(fd) {}

    bool Header()
    {
        char h[16] = {};
        memcpy(h, kDumpMagic, 8);
        const uint32_t version = kDumpVersion;
        memcpy(h + 8, &version, 4);
        return WriteAll(m_fd, h, sizeof(h));
    }

    bool Record(RecordKind kind, const void* data, uint64_t size)
    {
        return Begin(kind) && WriteAll(m_fd, data, size_t(size)) && End();
    }

    // A record whose size is known only once written: the size is patched.
    bool Begin(RecordKind kind)
    {
        m_recordAt = lseek(m_fd, 0, SEEK_CUR);
        if (m_recordAt < 0) {
            return false;
        }
        uint32_t head[4] = {uint32_t(kind), 0, 0, 0};
        return WriteAll(m_fd, head, sizeof(head));
    }
    bool End()
    {
        const off_t end = lseek(m_fd, 0, SEEK_CUR);
        if (end < 0 || m_recordAt < 0) {
            return false;
        }
        const uint64_t size = uint64_t(end - m_recordAt) - 16;
        const bool ok = lseek(m_fd, m_recordAt + 8, SEEK_SET) >= 0 && WriteAll(m_fd, &size, 8);
        return lseek(m_fd, end, SEEK_SET) >= 0 && ok;
    }
    // Patches 8 bytes at an offset inside the current record's payload.
    bool PatchU64(uint64_t payloadOffset, uint64_t value)
    {
        const off_t here = lseek(m_fd, 0, SEEK_CUR);
        const bool ok =
            lseek(m_fd, m_recordAt + 16 + off_t(payloadOffset), SEEK_SET) >= 0 && WriteAll(m_fd, &value, 8);
        return lseek(m_fd, here, SEEK_SET) >= 0 && ok;
    }

    int Fd() const { return m_fd; }

private:
    int m_fd;
    off_t m_recordAt = -1;
};

// write(2) reads user memory for us and answers EFAULT instead of faulting,
// so the stack is copied page by page, skipping what is not mapped.
void WriteStack(DumpWriter& w, uint64_t sp)
{
    const uint64_t pageSize = g_pageSize.load();
    uint64_t cursor = sp > kRedZoneBytes ? sp - kRedZoneBytes : 0;
    uint64_t remaining = kStackCopyBytes;
    uint64_t start = 0;
    bool started = false;
    if (!w.Begin(RecordKind::Stack) || !WriteAll(w.Fd(), &start, 8)) {
        return;
    }
    while (remaining > 0) {
        const uint64_t toPage = pageSize - cursor % pageSize;
        const uint64_t chunk = toPage < remaining ? toPage : remaining;
        // The system call itself, not libc's write: a sanitizer's write checks
        // that the bytes are addressable, and a stack holds its poisoned red
        // zones, so the crash would end as the sanitizer's report instead.
        const ssize_t n =
            syscall(SYS_write, w.Fd(), reinterpret_cast<const void*>(uintptr_t(cursor)), size_t(chunk));
        if (n > 0) {
            if (!started) {
                start = cursor;
                started = true;
            }
            cursor += uint64_t(n);
            remaining -= uint64_t(n);
        } else if (!started) {
            cursor += chunk;
            remaining -= chunk;
        } else {
            break;
        }
    }
    w.PatchU64(0, start);
    w.End();
}

void CopyFileRecord(DumpWriter& w, RecordKind kind, const char* path)
{
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return;
    }
    if (w.Begin(kind)) {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(in, buf, sizeof(buf));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0 || !WriteAll(w.Fd(), buf, size_t(n))) {
                break;
            }
        }
        w.End();
    }
    close(in);
}

struct LinuxDirent64
{
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// Each entry: i32 tid, i32 0, 16 bytes of its name (NUL padded).
void WriteThreads(DumpWriter& w)
{
    const int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return;
    }
    if (w.Begin(RecordKind::Threads)) {
        alignas(8) char buf[4096];
        for (;;) {
            const long n = syscall(SYS_getdents64, dir, buf, sizeof(buf));
            if (n <= 0) {
                break;
            }
            for (long pos = 0; pos < n;) {
                const auto* d = reinterpret_cast<const LinuxDirent64*>(buf + pos);
                pos += d->reclen;
                if (d->name[0] < '0' || d->name[0] > '9') {
                    continue;
                }
                int32_t entry[2] = {0, 0};
                for (const char* c = d->name; *c >= '0' && *c <= '9'; ++c) {
                    entry[0] = entry[0] * 10 + (*c - '0');
                }
                char name[16] = {};
                char path[64];
                SafeText p(path, sizeof(path));
                p.Str("/proc/self/task/").Str(d->name).Str("/comm");
                const int fd = open(path, O_RDONLY | O_CLOEXEC);
                if (fd >= 0) {
                    const ssize_t got = read(fd, name, sizeof(name) - 1);
                    for (ssize_t i = 0; i < got; ++i) {
                        if (name[i] == '\n') {
                            name[i] = '\0';
                        }
                    }
                    close(fd);
                }
                WriteAll(w.Fd(), entry, sizeof(entry));
                WriteAll(w.Fd(), name, sizeof(name));
            }
        }
        w.End();
    }
    close(dir);
}

struct UnwindState
{
    uint64_t frames[kMaxFrames] = {};
    int count = 0;
};

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* arg)
{
    auto* s = static_cast<UnwindState*>(arg);
    if (s->count >= kMaxFrames) {
        return _URC_END_OF_STACK;
    }
    s->frames[s->count++] = uint64_t(_Unwind_GetIP(context));
    return _URC_NO_REASON;
}

// Frame 0 is the faulting instruction; then the callers, found by unwinding
// through the signal frame and dropping the handler's own frames. Returns
// the number of frames in out (at most kMaxFrames).
int CollectBacktrace(uint64_t ip, uint64_t* out)
{
    UnwindState s;
    _Unwind_Backtrace(&CollectFrame, &s);
    int from = 0;
    for (int i = 0; i < s.count; ++i) {
        if (s.frames[i] == ip) {
            from = i + 1;
            break;
        }
    }
    int count = 0;
    out[count++] = ip;
    for (int i = from; i < s.count && count < kMaxFrames; ++i) {
        out[count++] = s.frames[i];
    }
    return count;
}

void WriteBacktrace(DumpWriter& w, uint64_t ip)
{
    uint64_t frames[kMaxFrames] = {};
    const uint64_t count = uint64_t(CollectBacktrace(ip, frames));
    if (!w.Begin(RecordKind::Backtrace) || !WriteAll(w.Fd(), &count, 8)) {
        return;
    }
    WriteAll(w.Fd(), frames, sizeof(uint64_t) * size_t(count));
    w.End();
}

// ------------------------------------------------------------ text report

// The module of each frame: its file and the frame's offset in it, which
// addr2line -e <file> <offset> turns into a function and a line.
constexpr size_t kModulePathBytes = 192;
struct FrameModule
{
    char path[kModulePathBytes];
    uint64_t offset;
    bool found;
};

int HexWidth(uint64_t v)
{
    int width = 1;
    while (width < 16 && (v >> (4 * width)) != 0) {
        ++width;
    }
    return width;
}

// Reads a hexadecimal number at *p, moving past it.
uint64_t ParseHex(const char*& p, const char* end)
{
    uint64_t v = 0;
    for (; p < end; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            v = v * 16 + uint64_t(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            v = v * 16 + uint64_t(c - 'a' + 10);
        } else {
            break;
        }
    }
    return v;
}

const char* SkipField(const char* p, const char* end)
{
    while (p < end && *p != ' ') {
        ++p;
    }
    while (p < end && *p == ' ') {
        ++p;
    }
    return p;
}

// One line of /proc/self/maps: "start-end perms offset dev inode path".
void MatchMapsLine(const char* line, const char* end, const uint64_t* frames, int count, FrameModule* out)
{
    const char* p = line;
    const uint64_t start = ParseHex(p, end);
    if (p >= end || *p != '-') {
        return;
    }
    ++p;
    const uint64_t stop = ParseHex(p, end);
    p = SkipField(p, end); // to the permissions
    p = SkipField(p, end); // to the offset
    const uint64_t fileOffset = ParseHex(p, end);
    p = SkipField(p, end); // to the device
    p = SkipField(p, end); // to the inode
    p = SkipField(p, end); // to the path
    for (int i = 0; i < count; ++i) {
        if (out[i].found || frames[i] < start || frames[i] >= stop) {
            continue;
        }
        out[i].found = true;
        out[i].offset = frames[i] - start + fileOffset;
        SafeText t(out[i].path, sizeof(out[i].path));
        t.Str(p, size_t(end - p));
    }
}

// One pass over /proc/self/maps for every frame.
void ResolveFrames(const uint64_t* frames, int count, FrameModule* out)
{
    for (int i = 0; i < count; ++i) {
        out[i].found = false;
        out[i].path[0] = '\0';
        out[i].offset = 0;
    }
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    char buf[8192];
    size_t held = 0;
    for (;;) {
        const ssize_t n = read(fd, buf + held, sizeof(buf) - held);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        held += size_t(n);
        size_t from = 0;
        for (size_t i = 0; i < held; ++i) {
            if (buf[i] == '\n') {
                MatchMapsLine(buf + from, buf + i, frames, count, out);
                from = i + 1;
            }
        }
        if (from == 0 && held == sizeof(buf)) {
            held = 0; // a line longer than the buffer: dropped
        } else {
            memmove(buf, buf + from, held - from);
            held -= from;
        }
    }
    close(fd);
}

// The report's text, made once by the first crash (the later ones only
// write their dumps): a few kilobytes kept out of the signal stack.
char g_reportText[kMaxFrames * (kModulePathBytes + 64) + 512];
FrameModule g_reportModules[kMaxFrames];

// The short text report of the first crash: the signal, the thread and
// every frame with its module, on standard error (a test's output) and to
// the report hook (the program's log), so that a crash leaves its stack
// where it is read even when no dump is written (the error text mode of a
// program's end) or none is read.
void WriteReport(int sig, const siginfo_t* info, const ucontext_t* uc, pid_t tid, const char* crashFile)
{
    uint64_t frames[kMaxFrames] = {};
    const uint64_t ip = uc ? uint64_t(uc->uc_mcontext.gregs[REG_RIP]) : 0;
    const int count = CollectBacktrace(ip, frames);
    ResolveFrames(frames, count, g_reportModules);
    char name[17] = {};
    syscall(SYS_prctl, PR_GET_NAME, name, 0, 0, 0);
    SafeText t(g_reportText, sizeof(g_reportText));
    t.Str("[crash] signal ").Dec(uint64_t(unsigned(sig))).Str(" code ");
    t.SignedDec(info ? info->si_code : 0).Str(" fault address 0x").Hex(FaultAddress(sig, info), 16);
    t.Str(" pid ").Dec(uint64_t(getpid())).Str(" thread ").Dec(uint64_t(tid)).Str(" \"").Str(name).Str("\"");
    if (crashFile && *crashFile) {
        t.Str(" file ").Str(crashFile);
    }
    t.Str("\n");
    for (int i = 0; i < count; ++i) {
        t.Str("[crash] #").Dec(uint64_t(i), 2).Str(" 0x").Hex(frames[i], 16);
        if (g_reportModules[i].found) {
            t.Str(" ")
                .Str(g_reportModules[i].path)
                .Str("+0x")
                .Hex(g_reportModules[i].offset, HexWidth(g_reportModules[i].offset));
        }
        t.Str("\n");
    }
    t.Str("[crash] end of stack\n");
    WriteAll(STDERR_FILENO, t.Data(), t.Size());
    if (CrashHandler::ReportHook hook = g_reportHook.load()) {
        hook(t.Data(), t.Size());
    }
}

struct InfoRecord
{
    int32_t signal;
    int32_t code;
    uint64_t faultAddress;
    int32_t pid;
    int32_t tid;
    int64_t unixSeconds;
    int32_t utcOffsetSeconds;
    int32_t reserved;
};
static_assert(sizeof(InfoRecord) == 40, "the info record is 40 bytes");

// Opens "<base><ext>", or "<base>_<tid><ext>" when another crash took that
// name in the same second. The path lands in pathOut.
int CreateCrashFile(const Location& loc, const char* infix, const char* ext, int64_t now, pid_t tid,
                    char* pathOut, size_t pathSize)
{
    SafeText t(pathOut, pathSize);
    BaseName(t, loc, infix, now);
    const size_t base = t.Size();
    t.Str(ext);
    if (!t.Fits()) {
        return -1;
    }
    int fd = open(pathOut, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        t.Truncate(base);
        t.Str("_").Dec(uint64_t(tid)).Str(ext);
        if (!t.Fits()) {
            return -1;
        }
        fd = open(pathOut, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    return fd;
}

bool WriteDump(int sig, const siginfo_t* info, const ucontext_t* uc, pid_t tid, char* pathOut,
               size_t pathSize)
{
    const Location* loc = g_location.load();
    if (!loc) {
        return false;
    }
    const int64_t now = NowSeconds();
    MakeDirs(loc->folder);
    const int fd = CreateCrashFile(*loc, "_", ".dmp", now, tid, pathOut, pathSize);
    if (fd < 0) {
        return false;
    }
    DumpWriter w(fd);
    InfoRecord rec{};
    rec.signal = sig;
    rec.code = info ? info->si_code : 0;
    rec.faultAddress = FaultAddress(sig, info);
    rec.pid = int32_t(getpid());
    rec.tid = int32_t(tid);
    rec.unixSeconds = now;
    rec.utcOffsetSeconds = int32_t(g_utcOffsetSeconds.load());
    w.Header();
    w.Record(RecordKind::Info, &rec, sizeof(rec));
    uint64_t ip = 0;
    uint64_t sp = 0;
    if (uc) {
        uint64_t regs[kRegisterCount] = {};
        for (int i = 0; i < kRegisterCount && i < NGREG; ++i) {
            regs[i] = uint64_t(uc->uc_mcontext.gregs[i]);
        }
        ip = regs[REG_RIP];
        sp = regs[REG_RSP];
        w.Record(RecordKind::Registers, regs, sizeof(regs));
        WriteStack(w, sp);
    }
    CopyFileRecord(w, RecordKind::Maps, "/proc/self/maps");
    WriteThreads(w);
    // Last: the unwinder is the one step that walks memory we do not trust.
    WriteBacktrace(w, ip);
    w.Record(RecordKind::End, nullptr, 0);
    close(fd);
    return true;
}

// ------------------------------------------------------------ error text

void WriteErrorText(int sig, const siginfo_t* info, pid_t tid, char* path, size_t pathSize)
{
    const Location* loc = g_location.load();
    if (!loc) {
        return;
    }
    MakeDirs(loc->folder);
    const int fd = CreateCrashFile(*loc, "_error_", ".txt", NowSeconds(), tid, path, pathSize);
    if (fd < 0) {
        return;
    }
    char line[128];
    SafeText t(line, sizeof(line));
    t.Str("ExceptionCode:").Dec(uint64_t(unsigned(sig)));
    t.Str("  ExceptionAddress:").Hex(FaultAddress(sig, info), 16);
    t.Str(" ExceptionFlags").Dec(uint64_t(unsigned(info ? info->si_code : 0)));
    WriteAll(fd, t.Data(), t.Size());
    close(fd);
}

// ------------------------------------------------------------ notice and programs

bool WaitFd(int fd, short events, int64_t deadlineNs)
{
    for (;;) {
        const int64_t left = deadlineNs - MonotonicNs();
        if (left <= 0) {
            return false;
        }
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, int(left / 1000000) + 1);
        if (r > 0) {
            return true;
        }
        if (r < 0 && errno != EINTR) {
            return false;
        }
    }
}

void SendNotice()
{
    const PreparedNotice* n = g_notice.load();
    if (!n || n->bytes.empty()) {
        return;
    }
    const int64_t deadline = MonotonicNs() + int64_t(n->timeoutMs) * 1000000LL;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return;
    }
    const auto* addr = reinterpret_cast<const sockaddr*>(&n->addr);
    bool connected = connect(fd, addr, n->addrLen) == 0;
    // A full backlog answers EAGAIN: try again while time is left.
    while (!connected && (errno == EAGAIN || errno == EINTR) && MonotonicNs() < deadline) {
        NapMs(5);
        connected = connect(fd, addr, n->addrLen) == 0;
    }
    bool sent = false;
    while (connected && !sent) {
        sent = send(fd, n->bytes.data(), n->bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
               ssize_t(n->bytes.size());
        if (!sent && !((errno == EAGAIN || errno == EINTR) && WaitFd(fd, POLLOUT, deadline))) {
            break;
        }
    }
    // Read the answer so the server's reply never meets a closed peer.
    if (sent && WaitFd(fd, POLLIN, deadline)) {
        char answer[1024];
        recv(fd, answer, sizeof(answer), MSG_DONTWAIT);
    }
    close(fd);
}

struct ArgArena
{
    char bytes[kArgArenaBytes];
    char* argv[kMaxArgs + 1];
};
ArgArena g_reportArena;
ArgArena g_restartArena;

// Builds argv with "{pid}", "{dump}" and "{restart}" replaced; false when it
// does not fit.
bool BuildArgv(const PreparedCommand& cmd, const char* dumpPath, const char* restartWord, ArgArena& arena)
{
    char pidText[24];
    SafeText pid(pidText, sizeof(pidText));
    pid.Dec(uint64_t(getpid()));
    size_t used = 0;
    size_t count = 0;
    for (const std::string& a : cmd.args) {
        if (count >= kMaxArgs) {
            return false;
        }
        SafeText t(arena.bytes + used, kArgArenaBytes - used);
        const char* s = a.c_str();
        while (*s) {
            if (strncmp(s, "{pid}", 5) == 0) {
                t.Str(pid.Data());
                s += 5;
            } else if (strncmp(s, "{dump}", 6) == 0) {
                t.Str(dumpPath);
                s += 6;
            } else if (strncmp(s, "{restart}", 9) == 0) {
                t.Str(restartWord);
                s += 9;
            } else {
                t.Str(s, 1);
                ++s;
            }
        }
        if (!t.Fits()) {
            return false;
        }
        arena.argv[count++] = arena.bytes + used;
        used += t.Size() + 1;
    }
    arena.argv[count] = nullptr;
    return count > 0;
}

// What becomes of the restart command at this crash ("{restart}").
const char* RestartWord(const PreparedCommand* cmd)
{
    if (!cmd || cmd->args.empty()) {
        return "off";
    }
    const int64_t start = g_processStartBootNs.load();
    if (cmd->minUptimeNs > 0 && start > 0 && BootNs() - start < cmd->minUptimeNs) {
        return "uptime";
    }
    if (cmd->notBeforeUnixSec > 0 && NowSeconds() < cmd->notBeforeUnixSec) {
        return "later";
    }
    return "yes";
}

// fork without the C library's fork handlers (they take locks), then exec.
void Spawn(const PreparedCommand* cmd, const char* dumpPath, const char* restartWord, ArgArena& arena)
{
    if (!cmd || cmd->args.empty() || !BuildArgv(*cmd, dumpPath, restartWord, arena)) {
        return;
    }
    const long pid = syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // The handler blocked the crash signals; the new program must not
        // start with them blocked.
        sigset_t none;
        sigemptyset(&none);
        syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof(uint64_t));
        syscall(SYS_execve, arena.argv[0], arena.argv, const_cast<char**>(cmd->envp.data()));
        syscall(SYS_exit, 127);
    }
}

void RunFlushHook()
{
    if (CrashHandler::FlushHook hook = g_flushHook.load()) {
        hook();
    }
}

// The process ends at once, as by the signal: no exit handlers, nor the
// checkers' end of a process (the thread checker's would report the
// threads the crash left as they were, some ended and never joined).
[[noreturn]] void EndAtOnce(int code)
{
    syscall(SYS_exit_group, code);
    __builtin_unreachable();
}

void DieBySignal(int sig)
{
    struct sigaction dfl
    {
    };
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // Pending until the handler returns and the mask is restored; a fault
    // would also repeat on return.
    syscall(SYS_tgkill, getpid(), CurrentTid(), sig);
}

void WaitUntil(const std::atomic<bool>& flag, int64_t limitNs)
{
    const int64_t deadline = MonotonicNs() + limitNs;
    while (!flag.load() && MonotonicNs() < deadline) {
        NapMs(10);
    }
}

void OnCrashSignal(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const pid_t tid = CurrentTid();
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (DumpMode(g_mode.load()) == DumpMode::ErrorText) {
        char textPath[PATH_MAX] = {};
        WriteErrorText(sig, info, tid, textPath, sizeof(textPath));
        if (!g_firstCrashTaken.exchange(true)) {
            RunFlushHook();
            WriteReport(sig, info, uc, tid, textPath);
        }
        DieBySignal(sig);
        errno = savedErrno;
        return;
    }

    ++g_dumpsInProgress;
    const bool first = !g_firstCrashTaken.exchange(true);
    char dumpPath[PATH_MAX] = {};
    const bool dumped = WriteDump(sig, info, uc, tid, dumpPath, sizeof(dumpPath));
    --g_dumpsInProgress;
    if (!first) {
        // The first crash reports and ends the process; stay out of its way.
        WaitUntil(g_firstCrashDone, kFirstCrashWaitNs);
        if (CrashEnd(g_end.load()) == CrashEnd::Signal) {
            DieBySignal(sig);
            errno = savedErrno;
            return;
        }
        EndAtOnce(1);
    }
    RunFlushHook();
    WriteReport(sig, info, uc, tid, dumped ? dumpPath : nullptr);
    if (!dumped) {
        // Nothing to report: end by the signal, as without a handler.
        g_firstCrashDone = true;
        DieBySignal(sig);
        errno = savedErrno;
        return;
    }
    SendNotice();
    const PreparedCommand* restart = g_restart.load();
    const char* restartWord = RestartWord(restart);
    Spawn(g_report.load(), dumpPath, restartWord, g_reportArena);
    if (strcmp(restartWord, "yes") == 0) {
        Spawn(restart, dumpPath, restartWord, g_restartArena);
    }
    const int64_t deadline = MonotonicNs() + kDumpWaitNs;
    while (g_dumpsInProgress.load() > 0 && MonotonicNs() < deadline) {
        NapMs(5);
    }
    g_firstCrashDone = true;
    if (CrashEnd(g_end.load()) == CrashEnd::Signal) {
        // A parent that tells a crash from an exit (QProcess's CrashExit)
        // sees one.
        DieBySignal(sig);
        errno = savedErrno;
        return;
    }
    EndAtOnce(1);
}

// ------------------------------------------------------------ set-up side

struct AltStack
{
    void* base = nullptr;
    size_t size = 0;
    ~AltStack()
    {
        if (!base) {
            return;
        }
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(base, size);
    }
};

void Warm()
{
    // The unwinder sets up its caches on first use; that must not happen
    // inside the handler.
    UnwindState s;
    _Unwind_Backtrace(&CollectFrame, &s);
}

long LocalUtcOffset()
{
    const time_t now = time(nullptr);
    tm local{};
    if (!localtime_r(&now, &local)) {
        return 0;
    }
    return local.tm_gmtoff;
}

PreparedCommand* Prepare(const Command& command)
{
    auto* p = new PreparedCommand;
    p->args = command.argv;
    if (command.env.empty()) {
        for (char** e = environ; e && *e; ++e) {
            p->env.emplace_back(*e);
        }
    } else {
        p->env = command.env;
    }
    for (const std::string& e : p->env) {
        p->envp.push_back(e.c_str());
    }
    p->envp.push_back(nullptr);
    p->minUptimeNs = int64_t(command.minUptimeSec) * 1000000000LL;
    p->notBeforeUnixSec = command.notBeforeUnixSec;
    return p;
}

// The process's start from /proc/self/stat (clock ticks since boot); now
// when it cannot be read, which is close enough for a program that starts
// its capture early.
int64_t ProcessStartBootNs()
{
    const int fd = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    char buf[1024] = {};
    const ssize_t n = fd >= 0 ? read(fd, buf, sizeof(buf) - 1) : -1;
    if (fd >= 0) {
        close(fd);
    }
    const char* p = n > 0 ? strrchr(buf, ')') : nullptr;
    const long ticksPerSec = sysconf(_SC_CLK_TCK);
    if (p && ticksPerSec > 0) {
        // The state is field 3 and the start time field 22: 19 blanks on.
        int field = 2;
        for (++p; *p && field < 22; ++p) {
            if (*p == ' ') {
                ++field;
            }
        }
        char* end = nullptr;
        const unsigned long long ticks = strtoull(p, &end, 10);
        if (field == 22 && end != p) {
            return int64_t(ticks) * (1000000000LL / ticksPerSec);
        }
    }
    return BootNs();
}

bool CommandFits(const Command& command)
{
    size_t bytes = 0;
    for (const std::string& a : command.argv) {
        // Generous room for the tokens' replacements.
        bytes += a.size() + 1 + PATH_MAX;
    }
    return command.argv.size() <= size_t(kMaxArgs) && bytes <= kArgArenaBytes &&
           (command.argv.empty() || !command.argv[0].empty()) && command.minUptimeSec >= 0 &&
           command.notBeforeUnixSec >= 0;
}

std::string PathFor(const char* infix, const char* ext, long long unixSeconds)
{
    const Location* loc = g_location.load();
    if (!loc) {
        return {};
    }
    char path[PATH_MAX];
    SafeText t(path, sizeof(path));
    BaseName(t, *loc, infix, unixSeconds);
    t.Str(ext);
    return t.Data();
}

} // namespace

bool CrashHandler::Start(const std::string& folder, const std::string& name)
{
    auto* loc = new Location;
    std::string dir = folder;
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    if (dir.empty() || name.empty() || dir.size() >= sizeof(loc->folder) ||
        name.size() >= sizeof(loc->name) || name.find('/') != std::string::npos) {
        delete loc;
        return false;
    }
    memcpy(loc->folder, dir.c_str(), dir.size());
    memcpy(loc->name, name.c_str(), name.size());
    MakeDirs(loc->folder);
    g_pageSize = uint64_t(sysconf(_SC_PAGESIZE));
    if (g_processStartBootNs.load() == 0) {
        g_processStartBootNs = ProcessStartBootNs();
    }
    RefreshLocalTime();
    Warm();
    InstallThreadStack();
    Publish(g_location, static_cast<const Location*>(loc));

    std::lock_guard<std::mutex> g(g_setupLock);
    struct sigaction ours
    {
    };
    ours.sa_sigaction = &OnCrashSignal;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    for (int sig : kSignals) {
        sigaddset(&ours.sa_mask, sig);
    }
    struct sigaction previous[kSignalCount];
    for (int i = 0; i < kSignalCount; ++i) {
        if (sigaction(kSignals[i], &ours, &previous[i]) != 0) {
            return false;
        }
    }
    if (!g_previousRecorded) {
        memcpy(g_previous, previous, sizeof(previous));
        g_previousRecorded = true;
    }
    g_installed = true;
    return true;
}

void CrashHandler::Stop()
{
    std::lock_guard<std::mutex> g(g_setupLock);
    if (!g_previousRecorded) {
        return;
    }
    for (int i = 0; i < kSignalCount; ++i) {
        sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    g_previousRecorded = false;
    g_installed = false;
}

bool CrashHandler::IsInstalled()
{
    return g_installed.load();
}

void CrashHandler::SetDumpMode(DumpMode mode)
{
    g_mode = int(mode);
}

DumpMode CrashHandler::GetDumpMode()
{
    return DumpMode(g_mode.load());
}

void CrashHandler::SetCrashEnd(CrashEnd end)
{
    g_end = int(end);
}

CrashEnd CrashHandler::GetCrashEnd()
{
    return CrashEnd(g_end.load());
}

void CrashHandler::RefreshLocalTime()
{
    g_utcOffsetSeconds = LocalUtcOffset();
}

void CrashHandler::SetFlushHook(FlushHook hook)
{
    g_flushHook = hook;
}

void CrashHandler::SetReportHook(ReportHook hook)
{
    g_reportHook = hook;
}

bool CrashHandler::SetNotice(const std::vector<char>& bytes, const std::string& socketPath, int timeoutMs)
{
    auto* n = new PreparedNotice;
    if (!bytes.empty()) {
        if (socketPath.empty() || socketPath.size() >= sizeof(n->addr.sun_path) || timeoutMs < 0) {
            delete n;
            return false;
        }
        n->bytes = bytes;
        n->addr.sun_family = AF_UNIX;
        memcpy(n->addr.sun_path, socketPath.c_str(), socketPath.size());
        n->addrLen = socklen_t(offsetof(sockaddr_un, sun_path) + socketPath.size() + 1);
        n->timeoutMs = timeoutMs;
    }
    Publish(g_notice, static_cast<const PreparedNotice*>(n));
    return true;
}

bool CrashHandler::SetReportCommand(const Command& command)
{
    if (!CommandFits(command)) {
        return false;
    }
    Publish(g_report, static_cast<const PreparedCommand*>(Prepare(command)));
    return true;
}

bool CrashHandler::SetRestartCommand(const Command& command)
{
    if (!CommandFits(command)) {
        return false;
    }
    Publish(g_restart, static_cast<const PreparedCommand*>(Prepare(command)));
    return true;
}

bool CrashHandler::InstallThreadStack()
{
    thread_local AltStack stack;
    if (stack.base) {
        return true;
    }
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= kAltStackBytes) {
        return true; // someone else's, big enough
    }
    const size_t pageSize = size_t(sysconf(_SC_PAGESIZE));
    g_pageSize = pageSize;
    const size_t total = kAltStackBytes + pageSize;
    void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return false;
    }
    // A guard page below, so the handler's own overflow faults cleanly.
    mprotect(base, pageSize, PROT_NONE);
    stack_t ss{};
    ss.ss_sp = static_cast<char*>(base) + pageSize;
    ss.ss_size = kAltStackBytes;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(base, total);
        return false;
    }
    stack.base = base;
    stack.size = total;
    return true;
}

std::string CrashHandler::DumpPathFor(long long unixSeconds)
{
    return PathFor("_", ".dmp", unixSeconds);
}

std::string CrashHandler::ErrorTextPathFor(long long unixSeconds)
{
    return PathFor("_error_", ".txt", unixSeconds);
}

} // namespace crash
