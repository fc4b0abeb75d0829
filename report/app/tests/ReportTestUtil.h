#pragma once

#include "log/LogManager.h"

#include <QFile>
#include <QString>

namespace reporttest {

// The report log of this test process, everything queued so far.
inline QString ReportLog()
{
    LogManager::InitInstance({LogManager::LOG_REPORT});
    LogManager::Flush();
    QFile file(LogManager::LogFilePath(LogManager::LOG_REPORT));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline void StartReportLog()
{
    LogManager::InitInstance({LogManager::LOG_REPORT});
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace reporttest
