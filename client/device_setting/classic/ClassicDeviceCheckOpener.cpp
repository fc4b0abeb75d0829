#include "device_setting/classic/ClassicDeviceCheckOpener.h"

#include "common/MainCommonBridge.h"
#include "config/IniManager.h"
#include "device_setting/classic/DeviceSetting.h"
#include "log/LogManager.h"
#include "widgets/RoomBox.h"

#include <QWidget>

namespace devicesetting {

namespace {

QString SwitchValue()
{
    QString value;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/ClassicDeviceCheck"), QStringLiteral("0"),
                                    value);
    return value.trimmed();
}

} // namespace

bool ClassicCheckSwitchedOn()
{
    const QString value = SwitchValue();
    return value == QLatin1String("1") || value == QLatin1String("2");
}

bool ClassicCheckOnMainPage()
{
    return SwitchValue() == QLatin1String("2");
}

} // namespace devicesetting

bool DecideDeviceSettingTimerout(QWidget* parent, void (*prepared)(DeviceSetting*))
{
    // One dialog at a time: a second sign-in while it runs opens none.
    static bool s_open = false;
    if (s_open) {
        QZ_LOG(LogLevel::Info, QStringLiteral("classic device check already open"));
        return false;
    }
    s_open = true;
    struct Reset
    {
        ~Reset() { s_open = false; }
    } reset;
    QString gpu;
    QString ok;
    IniManager::GetConfigIniValue(QStringLiteral("/AUTOTEST/ISGPUTEST"), QString(), gpu);
    IniManager::GetConfigIniValue(QStringLiteral("/AUTOTEST/ISTESTOK"), QString(), ok);
    QZ_LOG(LogLevel::Info, QStringLiteral("classic device check (ISGPUTEST \"%1\", ISTESTOK \"%2\")")
                               .arg(gpu.left(8), ok.left(8)));
    DeviceSetting dialog(nullptr);
    dialog.SetDetectionLogType(0);
    dialog.SetDetectionLogPosition(100);
    if (!devicesetting::ClassicCheckOnMainPage()) {
        dialog.SetOpenedForInspection();
        dialog.OnBtnStartDetect();
    }
    if (parent != nullptr) {
        const QRect over = parent->geometry();
        dialog.move(over.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
    if (prepared != nullptr) {
        prepared(&dialog);
    }
    RunRoomDialog(nullptr, &dialog);
    const bool normal = dialog.IsDeviceNormal();
    emit MainCommonBridge::GetInstance()->UpdateDeviceSettingStatusSignal(normal);
    if (dialog.RestartRequested()) {
        emit MainCommonBridge::GetInstance()->SetNeedRestartSignal();
    }
    return normal;
}
