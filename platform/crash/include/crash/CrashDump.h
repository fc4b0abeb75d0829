#pragma once

#include "crash/CrashExport.h"

#include <cstdint>
#include <string>
#include <vector>

// Our crash dump file (layout in README.md) and its reader. The handler
// writes the file; the reader is for the report program and the tests and is
// never used in the handler. A dump comes from a crashed process and may be
// cut short: the reader checks every size against the file and refuses what
// does not fit.
namespace crash {

constexpr char kDumpMagic[8] = {'T', 'V', 'L', 'C', 'R', 'A', 'S', 'H'};
constexpr uint32_t kDumpVersion = 1;

enum class RecordKind : uint32_t
{
    Info = 1,
    Registers = 2,
    Backtrace = 3,
    Stack = 4,
    Maps = 5,
    Threads = 6,
    End = 0xFFFF,
};

// x86_64 general registers in the order the kernel's signal context keeps
// them (sys/ucontext.h REG_R8 ... REG_CR2).
constexpr int kRegisterCount = 23;
constexpr int kRegRsp = 15;
constexpr int kRegRip = 16;
TAVLO_CRASH_API const char* RegisterName(int index);

struct DumpThread
{
    int tid = 0;
    std::string name;
};

struct CrashDump
{
    int signal = 0;
    int code = 0; // si_code
    uint64_t faultAddress = 0;
    int pid = 0;
    int tid = 0;
    int64_t unixSeconds = 0;
    int utcOffsetSeconds = 0;
    std::vector<uint64_t> registers;
    std::vector<uint64_t> frames; // frames[0] is the instruction that faulted
    uint64_t stackStart = 0;
    std::vector<uint8_t> stack;
    std::string maps;
    std::vector<DumpThread> threads;
    bool complete = false; // the end record was reached
};

// False with a reason in *error when the file is not a dump or a record does
// not fit; a dump cut short after its info record reads with complete false.
TAVLO_CRASH_API bool ReadDump(const std::string& path, CrashDump* out, std::string* error);

} // namespace crash
