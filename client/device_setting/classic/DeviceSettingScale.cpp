/*
 * Shrinks the dialog's design sizes by one ratio held for the whole process, and looks for a
 * usable network link. The first call of ScaleDeviceSettingSize reads the setting and the main
 * window's width, lets ScaleRatioFrom turn them into the ratio and keeps it. Later changes of
 * either have no effect until ResetScaleForTests is called.
 */
#include "device_setting/classic/DeviceSettingScale.h"

#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"

#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QWidget>

namespace {

bool g_computed = false;
double g_ratio = 1.0;

// A file that cannot be opened reads as empty, the same as an empty one. Trimming drops the
// closing line break, so "up" compares equal.
QString ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromLatin1(file.readAll()).trimmed();
}

} // namespace

namespace devicesetting {

double ScaleRatioFrom(const QString& setting, int mainWindowWidth, bool* invalid)
{
    if (invalid != nullptr) {
        *invalid = false;
    }
    double ratio = 1.0;
    if (setting == QLatin1String("0")) {
        // The setting "0" means "follow the main window": a width of 501 gives 0.5. With no known
        // width the ratio stays 1.0.
        if (mainWindowWidth > 0) {
            ratio = mainWindowWidth / 1002.0;
        }
    } else {
        bool ok = false;
        ratio = setting.toDouble(&ok);
        // A ratio of 0 would make every size 0: the dialog would be empty.
        if (!ok || ratio <= 0.0) {
            if (invalid != nullptr) {
                *invalid = true;
            }
            ratio = 1.0;
        }
    }
    // Sizes are never enlarged: a window 1503 wide would give 1.5 and is held at 1.0.
    return ratio > 1.0 ? 1.0 : ratio;
}

void ResetScaleForTests()
{
    g_computed = false;
    g_ratio = 1.0;
}

} // namespace devicesetting

int ScaleDeviceSettingSize(int n)
{
    if (!g_computed) {
        g_computed = true;
        QString setting;
        IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/DeviceSettingScaled"), QStringLiteral("0"),
                                        setting);
        QWidget* main = DataProvider::GetInstance()->GetMainObject();
        bool invalid = false;
        // Without a main window at the first call, width 0 is passed, and the setting "0" then
        // fixes the ratio at 1.0.
        g_ratio = devicesetting::ScaleRatioFrom(setting, main != nullptr ? main->width() : 0, &invalid);
        if (invalid) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("/TestMode/DeviceSettingScaled \"%1\" is no positive number: 1.0 used")
                       .arg(setting.left(40)));
        }
    }
    // Cuts the fraction off: 5 at ratio 0.5 becomes 2.
    return static_cast<int>(n * g_ratio);
}

bool IsNetworkConnected(const QString& root)
{
    if (root.isEmpty()) {
        for (const QNetworkInterface& link : QNetworkInterface::allInterfaces()) {
            const auto flags = link.flags();
            if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
                !flags.testFlag(QNetworkInterface::IsLoopBack) && !link.addressEntries().isEmpty()) {
                return true;
            }
        }
        return false;
    }
    // A fixture: <root>/sys/class/net/<link>/{type,operstate,address4}.
    const QString base = root + QStringLiteral("/sys/class/net");
    for (const QString& link : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = base + QLatin1Char('/') + link;
        // Type 772 is the loopback device.
        if (ReadText(folder + QStringLiteral("/type")) == QLatin1String("772")) {
            continue;
        }
        // Applies the same rule as the real check above: the link is up and its address file is
        // not empty.
        if (ReadText(folder + QStringLiteral("/operstate")) == QLatin1String("up") &&
            !ReadText(folder + QStringLiteral("/address4")).isEmpty()) {
            return true;
        }
    }
    return false;
}
