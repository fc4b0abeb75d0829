#pragma once

// The main log as a test reads it back. Header only: the test links the log
// library itself (QZAssistant), which testsupport does not.
//
// Threads: any; LogManager's own rules hold.
#include "log/LogManager.h"

#include <QFile>
#include <QString>

namespace testsupport {

// The main log's whole text, flushed first; empty when it is not there.
inline QString MainLogText()
{
    LogManager::Flush();
    QFile log(LogManager::LogFilePath(LogManager::LOG_MAIN));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace testsupport
