#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "utils/StallWatch.h"

#include <QFile>

// The watch's settings: read here, where the settings layer is, so the
// watch itself stays below it.
namespace {

using Reader = void (*)(const QString& key, const QString& defaultValue, QString& out);

// One file's watch settings, under its section's keys.
struct WatchSettings
{
    Reader read;
    QString on;
    QString threshold;
    QString hang;
    int thresholdMs;
    int hangMs;

    bool On() const
    {
        QString value;
        read(on, QStringLiteral("1"), value);
        return value.trimmed() != QLatin1String("0");
    }
    // A number of the file; fallback when it is none (or, with positive,
    // not above 0).
    int Number(const QString& key, int fallback, bool positive) const
    {
        QString text;
        read(key, QString::number(fallback), text);
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        return ok && (positive ? value > 0 : value >= 0) ? value : fallback;
    }
};

const WatchSettings kTestMode{&IniManager::GetTestmodeIniValue,
                              QStringLiteral("/TestMode/StallWatch"),
                              QStringLiteral("/TestMode/StallThresholdMs"),
                              QStringLiteral("/TestMode/HangReportMs"),
                              200,
                              0};
const WatchSettings kProduct{&IniManager::GetCommonConfigIniValue,
                             QStringLiteral("/StallWatch/Enabled"),
                             QStringLiteral("/StallWatch/ThresholdMs"),
                             QStringLiteral("/StallWatch/HangReportMs"),
                             500,
                             5000};

} // namespace

StallWatch* StallWatch::StartIfTestMode(Sink sink)
{
    if (!QFile::exists(AppPaths::TestModeIniPath()) || !kTestMode.On()) {
        return nullptr;
    }
    return Start(kTestMode.Number(kTestMode.threshold, kTestMode.thresholdMs, true), std::move(sink));
}

StallWatch* StallWatch::StartForProgram(Sink sink)
{
    const WatchSettings& settings = QFile::exists(AppPaths::TestModeIniPath()) ? kTestMode : kProduct;
    if (!settings.On()) {
        return nullptr;
    }
    StallWatch* watch =
        Start(settings.Number(settings.threshold, settings.thresholdMs, true), std::move(sink));
    if (watch != nullptr) {
        watch->m_hangMs.store(settings.Number(settings.hang, settings.hangMs, false));
    }
    return watch;
}
