#pragma once

#include "log/LogManager.h"

#include <QFile>
#include <QString>
#include <cstdint>

namespace reporttest {

// The report log of this test process, everything queued so far.
inline QString ReportLog()
{
    LogManager::setMainLogType(LogManager::LOG_REPORT);
    LogManager::InitInstance({LogManager::LOG_REPORT});
    LogManager::Flush();
    QFile file(LogManager::LogFilePath(LogManager::LOG_REPORT));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// As the report program's start does: its lines are its main log's.
inline void StartReportLog()
{
    LogManager::setMainLogType(LogManager::LOG_REPORT);
    LogManager::InitInstance({LogManager::LOG_REPORT});
}

// A small dump of the crash layer's format: the info record (signal, pid)
// and, when finished, the end record.
inline QByteArray FixtureDump(int signal, int pid = 4242, bool finished = true)
{
    QByteArray bytes("TVLCRASH", 8);
    auto u32 = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto u64 = [&](uint64_t v) { bytes.append(reinterpret_cast<const char*>(&v), 8); };
    u32(1);
    u32(0);
    u32(1); // info
    u32(0);
    u64(40);
    u32(uint32_t(signal));
    u32(1);          // si_code
    u64(0xdeadbeef); // fault address
    u32(uint32_t(pid));
    u32(uint32_t(pid + 1));
    u64(1766000000);
    u32(3600);
    u32(0);
    if (finished) {
        u32(0xFFFF); // end
        u32(0);
        u64(0);
    }
    return bytes;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace reporttest
