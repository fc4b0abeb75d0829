#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "utils/StallWatch.h"

#include <QFile>

// The watch's test-mode settings: read here, where the settings layer is, so
// the watch itself stays below it.
StallWatch* StallWatch::StartIfTestMode(Sink sink)
{
    if (!QFile::exists(AppPaths::TestModeIniPath())) {
        return nullptr;
    }
    QString on;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/StallWatch"), QStringLiteral("1"), on);
    if (on.trimmed() == QLatin1String("0")) {
        return nullptr;
    }
    QString threshold;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/StallThresholdMs"), QStringLiteral("200"),
                                    threshold);
    bool ok = false;
    const int ms = threshold.trimmed().toInt(&ok);
    return Start(ok && ms > 0 ? ms : 200, std::move(sink));
}

StallWatch* StallWatch::StartForProgram(Sink sink)
{
    const auto number = [](const QString& text, int fallback) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        return ok && value >= 0 ? value : fallback;
    };
    if (QFile::exists(AppPaths::TestModeIniPath())) {
        StallWatch* watch = StartIfTestMode(std::move(sink));
        if (watch != nullptr) {
            QString hang;
            IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/HangReportMs"), QStringLiteral("0"),
                                            hang);
            watch->m_hangMs.store(number(hang, 0));
        }
        return watch;
    }
    QString on;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/StallWatch/Enabled"), QStringLiteral("1"), on);
    if (on.trimmed() == QLatin1String("0")) {
        return nullptr;
    }
    QString threshold;
    QString hang;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/StallWatch/ThresholdMs"), QStringLiteral("500"),
                                        threshold);
    IniManager::GetCommonConfigIniValue(QStringLiteral("/StallWatch/HangReportMs"), QStringLiteral("5000"),
                                        hang);
    const int ms = number(threshold, 500);
    StallWatch* watch = Start(ms > 0 ? ms : 500, std::move(sink));
    if (watch != nullptr) {
        watch->m_hangMs.store(number(hang, 5000));
    }
    return watch;
}
