// The checker's reports of Qt's own work, passed by what their stacks hold
// rather than by a suppression. An entry of the suppression file matches a
// frame anywhere in either stack: one naming Qt's list growth or Qt's end of
// a queued call's argument copies also hid our own races below those frames
// (a list of ours grown on one thread while another reads it, an argument
// type's destructor of ours writing shared state). So a report passes here
// only when each of its accesses was made by Qt's code itself (the first
// frame above the checker's own calls is in a Qt module) and one of its
// stacks runs through one of the frames below (or, against Qt's end of an
// argument copy, the other access lowers a shared block's count); any
// other report goes out as the checker would have written it. Built into every program and test
// of a thread-checker build only, as the other hand-overs (QtHandOvers.cpp).
//
// Threads: the checker calls OnReport on the reporting thread, under its
// report lock; the counts are atomics, printed once at the program's exit.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

extern "C" void* __tsan_get_current_report();
extern "C" int __tsan_get_report_data(void* report, const char** description, int* count, int* stackCount,
                                      int* mopCount, int* locCount, int* mutexCount, int* threadCount,
                                      int* uniqueTidCount, void** sleepTrace, unsigned long traceSize);
extern "C" int __tsan_get_report_mop(void* report, unsigned long index, int* tid, void** addr, int* size,
                                     int* write, int* atomic, void** trace, unsigned long traceSize);

namespace {

// Qt's list of its pool's idle threads, grown by whichever pool thread goes
// idle next, under the pool's lock inside Qt; and Qt's end of the copies of
// a queued signal's arguments, ordered after their making by Qt's event
// list and its lock (or dropped with a receiver's pending events).
// A copy of a Qt value in a queued call (a string) shares its block with
// the emitter's: the emitter's own end lowers the block's count in our
// inline code, atomically, and Qt's end of the copy frees the block after
// its own lowering, unseen: Qt's count orders the two. So against that
// frame the other side may also be an atomic access of ours, never a plain
// one.
struct QtsOwnFrame
{
    const char* symbol;
    const char* name;
    bool afterACount;
    std::atomic<int> passed;
};

QtsOwnFrame g_frames[] = {
    {"_ZN9QListData12realloc_growEi", "QListData::realloc_grow", false, {0}},
    {"_ZN9QMetaType7destroyEiPv", "QMetaType::destroy", true, {0}},
};

std::atomic<int> g_reports{0};

constexpr unsigned long kFrames = 64;

const char* ModuleOf(void* pc, const char** symbol)
{
    Dl_info info{};
    if (pc == nullptr || ::dladdr(pc, &info) == 0 || info.dli_fname == nullptr) {
        return nullptr;
    }
    if (symbol != nullptr) {
        *symbol = info.dli_sname;
    }
    const char* slash = std::strrchr(info.dli_fname, '/');
    return slash != nullptr ? slash + 1 : info.dli_fname;
}

bool IsChecker(const char* module)
{
    return std::strncmp(module, "libtsan.so", 10) == 0;
}

bool IsQt(const char* module)
{
    return std::strncmp(module, "libQt5", 6) == 0;
}

// Whether an access was Qt's own: its first frame above the checker's is
// in a Qt module. Sets known to the frame of g_frames its stack runs
// through, where it has one.
bool QtsOwnAccess(void* const* trace, unsigned long frames, QtsOwnFrame** known)
{
    unsigned long i = 0;
    const char* top = nullptr;
    for (; i < frames; ++i) {
        top = ModuleOf(trace[i], nullptr);
        if (top == nullptr || !IsChecker(top)) {
            break;
        }
    }
    if (top == nullptr || !IsQt(top)) {
        return false;
    }
    for (; i < frames; ++i) {
        const char* symbol = nullptr;
        if (ModuleOf(trace[i], &symbol) == nullptr || symbol == nullptr) {
            continue;
        }
        for (QtsOwnFrame& frame : g_frames) {
            if (std::strcmp(symbol, frame.symbol) == 0) {
                *known = &frame;
                return true;
            }
        }
    }
    return true;
}

bool IsQtsOwnRace()
{
    void* report = __tsan_get_current_report();
    const char* description = nullptr;
    int count = 0, stacks = 0, mops = 0, locs = 0, mutexes = 0, threads = 0, tids = 0;
    void* sleep[1] = {};
    if (report == nullptr || __tsan_get_report_data(report, &description, &count, &stacks, &mops, &locs,
                                                    &mutexes, &threads, &tids, sleep, 1) == 0) {
        return false;
    }
    if (description == nullptr || std::strcmp(description, "data-race") != 0 || mops < 2) {
        return false;
    }
    QtsOwnFrame* known = nullptr;
    bool counted = false;
    for (int m = 0; m < mops; ++m) {
        int tid = 0, size = 0, write = 0, atomic = 0;
        void* addr = nullptr;
        void* trace[kFrames] = {};
        if (__tsan_get_report_mop(report, static_cast<unsigned long>(m), &tid, &addr, &size, &write, &atomic,
                                  trace, kFrames) == 0) {
            return false;
        }
        unsigned long frames = 0;
        while (frames < kFrames && trace[frames] != nullptr) {
            ++frames;
        }
        if (!QtsOwnAccess(trace, frames, &known)) {
            if (atomic == 0) {
                return false;
            }
            counted = true;
        }
    }
    if (known == nullptr || (counted && !known->afterACount)) {
        return false;
    }
    known->passed.fetch_add(1, std::memory_order_relaxed);
    return true;
}

struct PassedAtExit
{
    ~PassedAtExit()
    {
        for (const QtsOwnFrame& frame : g_frames) {
            if (const int passed = frame.passed.load(std::memory_order_relaxed)) {
                std::fprintf(stderr, "thread checker: %d report(s) of Qt's own work through %s passed\n",
                             passed, frame.name);
            }
        }
    }
} g_passedAtExit;

} // namespace

// Every report the checker makes, suppressed ones too: for a test that
// counts them (each costs its symbolization).
extern "C" __attribute__((visibility("default"))) int TavloCheckerReports()
{
    return g_reports.load();
}

// The runtime's hook, called for every report with what the suppressions
// decided; true drops the report. Exported (CMakeLists.txt), so that the
// runtime finds it in place of its own.
namespace __tsan {
struct ReportDesc;
__attribute__((visibility("default"))) bool OnReport(const ReportDesc*, bool suppressed)
{
    g_reports.fetch_add(1);
    return suppressed || IsQtsOwnRace();
}
} // namespace __tsan
