#pragma once

#include "QtPrinters.h"
#include "log/LogManager.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

// The room service's lines of the main log, as "function|text", read from
// the real log file.
class RoomLog
{
public:
    RoomLog()
    {
        LogManager::InitInstance({LogManager::LOG_MAIN});
        m_from = All().size();
    }

    // Lines written since construction or the last Mark.
    QStringList Since()
    {
        const QStringList all = All();
        return all.mid(m_from);
    }
    void Mark() { m_from = All().size(); }

    static QStringList All()
    {
        LogManager::Flush();
        QFile f(LogManager::LogFilePath(LogManager::LOG_MAIN));
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        static const QRegularExpression line(R"(^\[[^\]]*\]\[QZRoom\]\[([^\]]*)\]\[\d+\] (.*)$)");
        QStringList out;
        for (const QString& l : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
            const auto m = line.match(l);
            if (m.hasMatch()) {
                out << m.captured(1) + "|" + m.captured(2);
            }
        }
        return out;
    }

private:
    int m_from = 0;
};
