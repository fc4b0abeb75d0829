/*
 * Stores and reads back the device check's results as text under fixed configuration keys, holding
 * no state between calls. Saves turn numbers into decimal strings, and the matching loads read the
 * same keys with -1 as the default. Device choices carry the AV engine type at the end of their
 * keys, so one engine's choice does not overwrite another's. The camera choice breaks this
 * pairing: it is loaded from ConfigManager's device info instead.
 */
#include "device_setting/classic/DeviceSettingIni.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"

#include <QMap>

namespace devicesetting {

namespace {

// An empty string comes back when the device info holds no devid entry, unlike the "-1" that the
// microphone and speaker fall back to.
QString ReadCameraIdFromFile()
{
    QMap<QString, QString> saved;
    ConfigManager::GetInstance()->ReadDeviceInfoFromLocal(MEDIA_DEV_CAMERA, saved);
    return saved.value(QStringLiteral("devid"));
}

} // namespace

void DeviceSettingIni::SaveStatuses(const DeviceStatuses& statuses)
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/SpeakerStatus"),
                                     QString::number(statuses.speaker));
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/MicphoneStatus"),
                                     QString::number(statuses.mic));
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/CamerStatus"),
                                     QString::number(statuses.camera));
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/GPUStatus"), QString::number(statuses.gpu));
    // The GPU status has no say here: 1, 1, 1 with a GPU status of 0 still writes the mark, while
    // a camera status of -1 leaves an earlier mark as it was.
    if (statuses.speaker == 1 && statuses.mic == 1 && statuses.camera == 1) {
        IniManager::SetConfigIniValue(QStringLiteral("/AUTOTEST/ISTESTOK"), QStringLiteral("1"));
    }
}

DeviceStatuses DeviceSettingIni::LoadStatuses()
{
    DeviceStatuses statuses;
    statuses.speaker = IniManager::GetSubConfigIniIntValue(QStringLiteral("/Default/SpeakerStatus"), -1);
    // The key spellings here and in SaveStatuses must stay identical, or a stored verdict reads as
    // -1.
    statuses.mic = IniManager::GetSubConfigIniIntValue(QStringLiteral("/Default/MicphoneStatus"), -1);
    statuses.camera = IniManager::GetSubConfigIniIntValue(QStringLiteral("/Default/CamerStatus"), -1);
    statuses.gpu = IniManager::GetSubConfigIniIntValue(QStringLiteral("/Default/GPUStatus"), -1);
    return statuses;
}

void DeviceSettingIni::SaveChoice(int avSdkType, const DeviceChoiceTexts& choice)
{
    if (avSdkType == 0) {
        return;
    }
    // For type 3 the microphone key becomes /Default/AudioInputDevice_3.
    const QString n = QString::number(avSdkType);
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/AudioInputDevice_") + n, choice.mic);
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/AudioOutputDevice_") + n, choice.speaker);
    IniManager::SetSubConfigIniValue(QStringLiteral("/Default/VideoDevice_") + n, choice.camera);
}

bool DeviceSettingIni::LoadChoice(int avSdkType, DeviceChoiceTexts& choice)
{
    if (avSdkType == 0) {
        return false;
    }
    const QString n = QString::number(avSdkType);
    IniManager::GetSubConfigIniValue(QStringLiteral("/Default/AudioInputDevice_") + n, QStringLiteral("-1"),
                                     choice.mic);
    IniManager::GetSubConfigIniValue(QStringLiteral("/Default/AudioOutputDevice_") + n, QStringLiteral("-1"),
                                     choice.speaker);
    choice.camera = ReadCameraIdFromFile();
    return true;
}

int DeviceSettingIni::LoadBandWidth()
{
    return IniManager::GetSubConfigIniIntValue(QStringLiteral("/BandWidth/BandWidthValue"), -1);
}

void DeviceSettingIni::SaveBandWidth(int kbps)
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/BandWidth/BandWidthValue"), QString::number(kbps));
}

} // namespace devicesetting
