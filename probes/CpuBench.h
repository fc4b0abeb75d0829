#pragma once

#include <QByteArray>
#include <atomic>
#include <cstdio>

// The processor and memory test: LZMA compression and decompression of
// generated data at three dictionary sizes, one pass, one thread per
// hardware thread (at most eight), written as a report in the layout of
// the LZMA SDK's benchmark: the processor line, "RAM size: N MB" and a
// closing "Tot:" rating.
//
// Threads: the caller's thread and the benchmark's own workers.
namespace picospeed {

// The abort code of a benchmark broken off (Ctrl+C).
constexpr int kAbort = static_cast<int>(0x80004004u);

// Writes the report into out; 0, or kAbort when breaks became non-zero,
// or another negative code for a failure of the library.
int RunCpuBenchmark(FILE* out, const std::atomic<int>& breaks);

// "model name" of /proc/cpuinfo (root for tests); empty when missing.
QByteArray ProcessorName(const char* cpuinfo = "/proc/cpuinfo");
// MemTotal of /proc/meminfo in MiB; 0 when missing.
long long MemoryMb(const char* meminfo = "/proc/meminfo");

} // namespace picospeed
