// The browser engine inside Qt WebEngine keeps a few singletons of its own
// at exit (the same set in every program that starts it). Its symbols are
// stripped, so a suppression could only name its module, and a suppression
// matches a frame anywhere in a block's stack: it would also hide a leak of
// ours made inside a call the engine makes into our code (a request
// interceptor, a scheme handler, a page's callback), whose stack has the
// engine below our frames. So the leak check's report at a program's end
// passes here only when every block in it was allocated by the engine
// itself (see EngineLeaks.h); any other report goes on where the checker
// would have written it, and the program fails as it would have.
#include "EngineLeaks.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// The checkers' compiled-in options, where a program has them.
extern "C" {
__attribute__((weak)) const char* __asan_default_options();
__attribute__((weak)) const char* __ubsan_default_options();
__attribute__((weak)) const char* __lsan_default_options();
}

namespace {

const char kEngineModule[] = "libQt5WebEngineCore.so.5";
const char kQtModules[] = "libQt5";

// Set once, at the start of the program's exit, before the leak check.
int g_status = 0;
int g_capture = -1;
char g_destination[PATH_MAX] = {};

bool StartsWith(const char* line, const char* end, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return static_cast<size_t>(end - line) >= length && std::memcmp(line, prefix, length) == 0;
}

const char* SkipSpaces(const char* at, const char* end)
{
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\r')) {
        ++at;
    }
    return at;
}

bool All(const char* line, const char* end, char c)
{
    if (line == end) {
        return false;
    }
    for (; line < end; ++line) {
        if (*line != c) {
            return false;
        }
    }
    return true;
}

// "==<pid>==ERROR: LeakSanitizer: detected memory leaks"
bool IsLeakReportStart(const char* line, const char* end)
{
    if (!StartsWith(line, end, "==")) {
        return false;
    }
    const char* at = line + 2;
    while (at < end && *at >= '0' && *at <= '9') {
        ++at;
    }
    return at > line + 2 && StartsWith(at, end, "==ERROR: LeakSanitizer: detected memory leaks");
}

// The base of the module that holds `address`, and whether it is the
// engine's or another of Qt's; null where no module does.
const void* ModuleOf(const void* address, bool* engine, bool* qt = nullptr)
{
    Dl_info info = {};
    if (::dladdr(address, &info) == 0 || info.dli_fbase == nullptr) {
        return nullptr;
    }
    const char* name = info.dli_fname != nullptr ? std::strrchr(info.dli_fname, '/') : nullptr;
    name = name != nullptr ? name + 1 : info.dli_fname;
    *engine = name != nullptr && std::strcmp(name, kEngineModule) == 0;
    if (qt != nullptr) {
        *qt = name != nullptr && std::strncmp(name, kQtModules, sizeof kQtModules - 1) == 0;
    }
    return info.dli_fbase;
}

// A frame line ("    #3 0x7f... in ..."): its program counter, or 0.
uintptr_t FramePc(const char* line, const char* end)
{
    const char* at = SkipSpaces(line, end);
    if (at == end || *at != '#') {
        return 0;
    }
    ++at;
    while (at < end && *at >= '0' && *at <= '9') {
        ++at;
    }
    at = SkipSpaces(at, end);
    if (!StartsWith(at, end, "0x")) {
        return 0;
    }
    char digits[32] = {};
    size_t n = 0;
    for (at += 2; at < end && n + 1 < sizeof digits && std::isxdigit(static_cast<unsigned char>(*at)); ++at) {
        digits[n++] = *at;
    }
    return n == 0 ? 0 : static_cast<uintptr_t>(std::strtoull(digits, nullptr, 16));
}

} // namespace

namespace leak_checker {

bool OnlyTheEnginesBlocks(const char* text, size_t size)
{
    bool engine = false;
    // The runtime's own entry point, not a stub of it in the program.
    const void* runtime = ModuleOf(::dlsym(RTLD_DEFAULT, "__sanitizer_set_death_callback"), &engine);
    const void* program = ModuleOf(reinterpret_cast<const void*>(&ModuleOf), &engine);
    // A checker's runtime linked into the program itself cannot be told from
    // the program's own frames.
    if (runtime == nullptr || runtime == program) {
        return false;
    }
    enum class In
    {
        Report,
        Block,
        Suppressions
    };
    In in = In::Report;
    bool sawReport = false;
    int blocks = 0;
    int direct = 0;
    bool indirect = false;
    bool topSeen = false;
    const char* const last = text + size;
    for (const char* line = text; line < last;) {
        const char* end = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(last - line)));
        end = end != nullptr ? end : last;
        const char* next = end < last ? end + 1 : last;
        const char* content = SkipSpaces(line, end);
        if (in == In::Suppressions) {
            if (All(content, end, '-')) {
                in = In::Report;
            }
        } else if (content == end) {
            if (in == In::Block && !topSeen) {
                return false;
            }
            in = In::Report;
        } else if (All(content, end, '=')) {
        } else if (IsLeakReportStart(line, end)) {
            sawReport = true;
        } else if (StartsWith(line, end, "Direct leak of ") || StartsWith(line, end, "Indirect leak of ")) {
            if (!sawReport || in == In::Block) {
                return false;
            }
            in = In::Block;
            topSeen = false;
            indirect = StartsWith(line, end, "Indirect leak of ");
            ++blocks;
            direct += indirect ? 0 : 1;
        } else if (in == In::Block) {
            const uintptr_t pc = FramePc(line, end);
            if (pc == 0) {
                return false;
            }
            if (!topSeen) {
                bool inEngine = false;
                bool inQt = false;
                const void* module = ModuleOf(reinterpret_cast<const void*>(pc), &inEngine, &inQt);
                if (module != runtime) {
                    // A block reached only through the engine's own: what Qt
                    // made for a context, a thread or an event the engine's
                    // objects keep (Qt's stacks stop at its first frame).
                    if (!inEngine && !(indirect && inQt)) {
                        return false;
                    }
                    topSeen = true;
                }
            }
        } else if (All(content, end, '-') && StartsWith(SkipSpaces(next, last), last, "Suppressions used:")) {
            in = In::Suppressions;
        } else if (!StartsWith(line, end, "SUMMARY: ")) {
            return false;
        }
        line = next;
    }
    return sawReport && blocks > 0 && direct > 0 && (in != In::Block || topSeen);
}

} // namespace leak_checker

namespace {

// The program's end with `status`. Not through _exit: the checker's own
// _exit gives the leak check's exit code to a program it found leaks in.
[[noreturn]] void End(int status)
{
    for (;;) {
        ::syscall(SYS_exit_group, status);
    }
}

void WriteAll(int fd, const char* text, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, text, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        size -= static_cast<size_t>(written);
    }
}

void OnDeath()
{
    if (g_capture < 0) {
        return;
    }
    struct stat captured = {};
    if (::fstat(g_capture, &captured) != 0 || captured.st_size <= 0) {
        return;
    }
    const size_t size = static_cast<size_t>(captured.st_size);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, g_capture, 0);
    if (mapped == MAP_FAILED) {
        return;
    }
    const char* text = static_cast<const char*>(mapped);
    if (leak_checker::OnlyTheEnginesBlocks(text, size)) {
        std::fflush(nullptr);
        End(g_status);
    }
    const bool console = g_destination[0] == '\0' || std::strcmp(g_destination, "stdout") == 0;
    const int out = !console ? ::open(g_destination, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)
                    : std::strcmp(g_destination, "stdout") == 0 ? STDOUT_FILENO
                                                                : STDERR_FILENO;
    if (out >= 0) {
        WriteAll(out, text, size);
        if (!console) {
            ::close(out);
        }
    }
    ::munmap(mapped, size);
}

// The last value the checker's options give `key` ("log_path"), read in
// the order its runtime reads them; false where none does.
bool LastOption(const char* key, const char** value, size_t* length)
{
    using Defaults = const char* (*)();
    const Defaults defaults[] = {&__asan_default_options, &__ubsan_default_options, &__lsan_default_options};
    const char* const sources[] = {defaults[0] != nullptr ? defaults[0]() : nullptr,
                                   defaults[1] != nullptr ? defaults[1]() : nullptr,
                                   defaults[2] != nullptr ? defaults[2]() : nullptr,
                                   std::getenv("ASAN_OPTIONS"),
                                   std::getenv("LSAN_OPTIONS"),
                                   std::getenv("UBSAN_OPTIONS")};
    const size_t keyLength = std::strlen(key);
    const char separators[] = " ,:\n\t\r";
    bool found = false;
    for (const char* options : sources) {
        for (const char* at = options; at != nullptr && *at != '\0';) {
            while (*at != '\0' && std::strchr(separators, *at) != nullptr) {
                ++at;
            }
            const char* start = at;
            char quote = '\0';
            while (*at != '\0' && (quote != '\0' || std::strchr(separators, *at) == nullptr)) {
                if (quote == '\0' && (*at == '\'' || *at == '"')) {
                    quote = *at;
                } else if (*at == quote) {
                    quote = '\0';
                }
                ++at;
            }
            if (static_cast<size_t>(at - start) <= keyLength || std::strncmp(start, key, keyLength) != 0 ||
                start[keyLength] != '=') {
                continue;
            }
            *value = start + keyLength + 1;
            *length = static_cast<size_t>(at - *value);
            if (*length >= 2 && (**value == '\'' || **value == '"') && (*value)[*length - 1] == **value) {
                ++*value;
                *length -= 2;
            }
            found = true;
        }
    }
    return found;
}

// Where the checker writes its reports: the log_path its runtime read at
// the start, "" for the standard error or "stdout". Read at the start too:
// a test main hands its children a log_path of its own through the same
// variables, and this program's report would go there, unseen.
char g_logPath[PATH_MAX] = {};
bool g_leaksEndTheProgram = true;

void ReadTheStartsOptions()
{
    const char* value = nullptr;
    size_t length = 0;
    if (LastOption("log_path", &value, &length) && !(length == 6 && std::strncmp(value, "stderr", 6) == 0) &&
        length < sizeof g_logPath) {
        std::memcpy(g_logPath, value, length);
        g_logPath[length] = '\0';
    }
    // A leak check that does not end the program (exitcode=0, set by hand to
    // look at reports) is left as it is: nothing would read its report here.
    g_leaksEndTheProgram = !LastOption("exitcode", &value, &length) || std::strtol(value, nullptr, 10) != 0;
}

// "<log_path>.<pid>" (this process's pid: a forked child writes its own).
void ReadDestination(char* destination, size_t capacity)
{
    destination[0] = '\0';
    if (g_logPath[0] == '\0') {
        return;
    }
    if (std::strcmp(g_logPath, "stdout") == 0) {
        std::snprintf(destination, capacity, "stdout");
    } else if (std::snprintf(destination, capacity, "%s.%d", g_logPath, static_cast<int>(::getpid())) >=
               static_cast<int>(capacity)) {
        destination[0] = '\0';
    }
}

// Runs at the start of the program's exit: the checker's own handler, made
// as the checker started, runs after every other one. From here on its
// reports are kept aside, to be read before they go on.
void AtExit(int status, void*)
{
    g_status = status;
    if (!g_leaksEndTheProgram) {
        return;
    }
    ReadDestination(g_destination, sizeof g_destination);
    const int capture = ::memfd_create("leak-report", MFD_CLOEXEC);
    if (capture < 0) {
        return;
    }
    g_capture = capture;
    __sanitizer_set_death_callback(&OnDeath);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<uintptr_t>(capture)));
}

__attribute__((constructor)) void WatchTheExit()
{
    ReadTheStartsOptions();
    ::on_exit(&AtExit, nullptr);
}

} // namespace
