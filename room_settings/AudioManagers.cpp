/*
 * Connects the microphone and speaker settings to their page and to the room, and saves or reloads
 * the chosen device. While a page is attached, its volume and speaker test requests go through
 * dev_detect_obser_, and without an observer they do nothing. A save fills save_json_ from
 * audio_save_info_ first and then calls the MediaDeviceManager save, so the fields of the kind
 * must be in place before that call. The handles in kind_connections_ tie attach to detach.
 */
#include "DeviceManagers.h"
#include "DevicePages.h"
#include "config/ConfigManager.h"
#include "log/LogManager.h"

#include <QCoreApplication>
#include <QFileInfo>

using DevInfoInterface::MediaDevInfo;

namespace {

// The ids go in as decimal text because a JSON number held as a double is exact only up to 2^53:
// 9007199254740993 would come back as 9007199254740992. insert replaces an existing key, so
// repeated saves reuse the same object.
void FillAudioJson(QJsonObject& json, const DevInfoInterface::AudioDevInfo& info)
{
    json.insert(QStringLiteral("id"), QString::number(info.devid));
    json.insert(QStringLiteral("hid"), QString::number(info.devhid));
    json.insert(QStringLiteral("name"), info.name);
    json.insert(QStringLiteral("onlyid"), info.onlyid);
}

} // namespace

// ---------------------------------------------------------------- microphone

MicManager::MicManager()
{
    audio_save_info_.type = DevInfoInterface::MDT_Mic;
}

void MicManager::AttachPageSignals()
{
    AttachKindSignals();
    MediaDeviceManager::AttachPageSignals();
}

// Keeps the connection handles, so that DetachPageSignals can cut exactly these and leave other
// connections of the page alone. Without a page nothing is connected and the type of the default
// device stays as it was.
void MicManager::AttachKindSignals()
{
    if (device_widget_ == nullptr) {
        return;
    }
    defaultsystem_media_dev_info_.type = DevInfoInterface::MDT_Mic;
    kind_connections_ << connect(device_widget_, &DeviceParentWidget::emitMediaDevVolume, this,
                                 &MicManager::slotsMicVolume)
                      << connect(device_widget_, &DeviceParentWidget::emitChangeDev, this,
                                 &MediaDeviceManager::slotsChanageDev)
                      << connect(device_widget_, &DeviceParentWidget::emitAutoAdjustVolume, this,
                                 &MicManager::slotsAutoAdjustVolume);
}

void MicManager::DetachPageSignals()
{
    for (const QMetaObject::Connection& c : qAsConst(kind_connections_)) {
        disconnect(c);
    }
    // The handles are spent once disconnected; clearing them keeps the list from growing with each
    // attach and detach.
    kind_connections_.clear();
    MediaDeviceManager::DetachPageSignals();
}

// Overrides the base slot with an empty body, so a device update notice changes nothing for the
// microphone.
void MicManager::OnUpdateLocalDevice(QString) {}

// Clamps to 0 to 100 before the room sees the value: 130 arrives as 100 and -5 as 0.
void MicManager::slotsMicVolume(int volume)
{
    if (dev_detect_obser_ != nullptr) {
        dev_detect_obser_->OnMicSystemVolume(qBound(0, volume, 100));
    }
}

// Switching on also raises the microphone to 100 at once. Switching off clears the flag and leaves
// the volume where it is, since no earlier level is kept.
void MicManager::slotsAutoAdjustVolume(bool on)
{
    audio_save_info_.autoUpdateVolume = on ? 1 : 0;
    if (on) {
        slotsMicVolume(100);
    }
}

void MicManager::slotsSaveConfig()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("start devhid:%1").arg(audio_save_info_.devhid));
    DevInfoInterface::MediaDevType kind = DevInfoInterface::MDT_Mic;
    local_path_ = ConfigManager::GetInstance()->GetLocalDevicePath(EMediaDevType(kind));
    // A devid of 0 means no microphone was chosen: the save ends here, with no JSON filled, no
    // base save and no report.
    if (audio_save_info_.devid == 0) {
        return;
    }
    FillAudioJson(save_json_, audio_save_info_);
    save_json_.insert(QStringLiteral("auto_update_volume"), audio_save_info_.autoUpdateVolume);
    save_json_.insert(QStringLiteral("is_default"), audio_save_info_.isDefault != 0);
    MediaDeviceManager::slotsSaveConfig();
    ReportDevice(4, audio_save_info_);
    // Krisp and denoise go off in the room; the room's audio processor link
    // ends its own processor child. Nothing is ended here by name.
    if (audio_save_info_.name.contains(QLatin1String("Krisp"), Qt::CaseSensitive) &&
        dev_detect_obser_ != nullptr) {
        // The name test is case-sensitive and runs on save, not on selection: "Mic (Krisp)" gets
        // here, "krisp mic" does not.
        dev_detect_obser_->OnKrispDeviceSelected();
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("end"));
}

// The read also fills local_map_. An empty result means there is nothing to restore, so the base
// load is skipped and the current choice stands.
void MicManager::slotsLoadLocalConfig()
{
    if (!ConfigManager::GetInstance()
             ->ReadDeviceInfoFromLocal(EMediaDevType(DevInfoInterface::MDT_Mic), local_map_)
             .isEmpty()) {
        MediaDeviceManager::slotsLoadLocalConfig();
    }
}

// ---------------------------------------------------------------- speaker

SpeakerManager::SpeakerManager()
{
    audio_save_info_.type = DevInfoInterface::MDT_Speaker;
}

void SpeakerManager::AttachPageSignals()
{
    AttachKindSignals();
    MediaDeviceManager::AttachPageSignals();
}

void SpeakerManager::AttachKindSignals()
{
    if (device_widget_ == nullptr) {
        return;
    }
    kind_connections_ << connect(device_widget_, &DeviceParentWidget::emitMediaDevVolume, this,
                                 &SpeakerManager::slotsSpeakerVolume)
                      << connect(device_widget_, &DeviceParentWidget::emitChangeDev, this,
                                 &MediaDeviceManager::slotsChanageDev)
                      << connect(device_widget_, &DeviceParentWidget::emitPlayTestSpeaker, this,
                                 &SpeakerManager::slotsPlayTestSpeaker);
}

void SpeakerManager::DetachPageSignals()
{
    for (const QMetaObject::Connection& c : qAsConst(kind_connections_)) {
        disconnect(c);
    }
    kind_connections_.clear();
    MediaDeviceManager::DetachPageSignals();
}

void SpeakerManager::slotsSpeakerVolume(int volume)
{
    if (dev_detect_obser_ != nullptr) {
        dev_detect_obser_->OnSpeakerSystemVolume(qBound(0, volume, 100));
    }
}

// Plays sound/playout.wav from the application's directory; if the file is absent, the click has
// no effect.
void SpeakerManager::slotsPlayTestSpeaker()
{
    if (dev_detect_obser_ == nullptr) {
        return;
    }
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/sound/playout.wav");
    if (!QFileInfo::exists(path)) {
        return;
    }
    // The named array keeps the bytes alive during the call below. The pointer dies with this
    // function, so it must not be kept beyond it.
    QByteArray local = path.toLocal8Bit();
    dev_detect_obser_->StartPlayoutTestSpeaker(local.data());
}

// Follows the microphone's save without the volume flag: a devid of 0 ends it before anything is
// filled or reported.
void SpeakerManager::slotsSaveConfig()
{
    local_path_ =
        ConfigManager::GetInstance()->GetLocalDevicePath(EMediaDevType(DevInfoInterface::MDT_Speaker));
    if (audio_save_info_.devid == 0) {
        return;
    }
    FillAudioJson(save_json_, audio_save_info_);
    save_json_.insert(QStringLiteral("is_default"), audio_save_info_.isDefault != 0);
    MediaDeviceManager::slotsSaveConfig();
    ReportDevice(4, audio_save_info_);
}

void SpeakerManager::slotsLoadLocalConfig()
{
    if (!ConfigManager::GetInstance()
             ->ReadDeviceInfoFromLocal(EMediaDevType(DevInfoInterface::MDT_Speaker), local_map_)
             .isEmpty()) {
        MediaDeviceManager::slotsLoadLocalConfig();
    }
}
