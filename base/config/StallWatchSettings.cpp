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
