/*
 * Rereads the whole log file for each query and skips the lines counted at the last mark, leaving
 * a test only those added later.
 */
#pragma once

#include "log/LogManager.h"

#include <QFile>
#include <QStringList>

// The lines of the real main log written since construction or Mark.
class LogLines
{
public:
    LogLines()
    {
        LogManager::InitInstance({LogManager::LOG_MAIN});
        Mark();
    }
    void Mark() { m_from = All().size(); }
    QStringList Since() const { return All().mid(m_from); }
    int Count(const QString& text) const { return Since().filter(text).size(); }

    static QStringList All()
    {
        // Lines still buffered would be missing from the file without this flush.
        LogManager::Flush();
        QFile f(LogManager::LogFilePath(LogManager::LOG_MAIN));
        // A file that cannot be opened counts as having no lines.
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    int m_from = 0;
};
