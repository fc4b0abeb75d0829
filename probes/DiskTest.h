#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <sys/types.h>

// pico-speed's disk test: a test file of 0xAB bytes, then four workers doing
// 4 KiB reads and writes (30 % writes) at random blocks with the cache
// bypassed for a fixed time, then the file removed.
//
// Threads: the caller's thread controls; RunDiskTest starts the workers.
namespace picospeed {

struct DiskTestConfig
{
    QString path;
    uint64_t file_size = 500ull * 1024 * 1024;
    uint32_t block_size = 4096;
    uint32_t duration_seconds = 30;
    uint32_t thread_count = 4;
    uint32_t buffer_blocks = 4;
    uint32_t write_percent = 30;
    uint32_t random_percent = 100;
    bool direct_io = true;
    bool json_messages = false;
};

struct DiskTestResult
{
    uint64_t operations = 0;
    double elapsed_seconds = 0;
    double iops = 0;
    double average_latency_ms = 0;
};

// Where failure texts go: standard error in text mode, JSON message lines
// on standard output with json_messages.
using MessageSink = std::function<void(const QByteArray& text, bool json)>;
// The write of one chunk while filling (a seam for tests: a full disk).
using ChunkWriter = std::function<ssize_t(int fd, const void* data, size_t size)>;

// The test file's place: the application-data folder's "pico-speed.dat";
// "pico-speed.dat" in the current folder when that folder is unset or its
// path too long.
QString TestFilePath(const QString& appDataDir);

// The system's error number in the numbers callers know (ENOENT 3,
// EACCES 5, EBUSY 32, ENOSPC 112); others as they are.
unsigned long ErrorNumber(int error);

// Made without following links: an existing regular file is removed, a
// link or anything else refused, then created exclusively.
bool CreateTestFile(const QString& path, uint64_t size, bool jsonMessages, const MessageSink& sink,
                    const ChunkWriter& writer = {});
// Vendor and model of the disk holding path (sysfs under root); false when
// neither is known.
bool QueryDriveModel(const QString& path, QString* model, const QString& sysRoot = QStringLiteral("/sys"));
// Joins vendor and model with one space, outer spaces removed.
QString JoinDriveModel(const QByteArray& vendor, const QByteArray& model);
bool RunDiskTest(const DiskTestConfig& config, DiskTestResult* result, const MessageSink& sink);
bool DeleteTestFile(const QString& path);

} // namespace picospeed
