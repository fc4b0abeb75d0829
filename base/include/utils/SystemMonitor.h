#pragma once

#include "common/QZExport.h"

#include <QByteArray>
#include <QtGlobal>
#include <mutex>

// Processor and memory load of the machine, from /proc.
//
// Threads: any thread; calls are serialised.
class QZ_API SystemMonitor
{
public:
    struct CpuSample
    {
        quint64 busy = 0;
        quint64 total = 0;
        bool valid = false;
    };

    static SystemMonitor* GetInstance();

    // Starts measuring; false (logged) when /proc/stat cannot be read.
    bool Initialize();
    void Uninitialize();

    // Machine processor load in percent (0 to 100) since the previous call;
    // 0 on the first call after Initialize; -1 (logged) when not initialised
    // or when /proc/stat cannot be read.
    int GetCPUUsage();
    // Used share of physical memory in percent; -1 (logged) when
    // /proc/meminfo cannot be read.
    int GetMemoryUsage();

    // Parsers, public for tests.
    static CpuSample ParseCpuSample(const QByteArray& procStat);
    static int CpuPercent(const CpuSample& previous, const CpuSample& current);
    static int MemoryPercent(const QByteArray& meminfo);

private:
    SystemMonitor() = default;

    std::mutex m_lock;
    bool m_initialized = false;
    CpuSample m_previous;
};
