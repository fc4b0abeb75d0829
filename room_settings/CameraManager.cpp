/*
 * Keeps the camera choice in step with the device list, the page, the room and the saved file.
 * camera_save_info_ holds the choice with its mirror flags, and defaultsystem_media_dev_info_ is
 * moved along with it when a camera is picked, loaded or defaulted. With a page attached, a camera
 * change goes to a test preview drawn through a hidden window; without one it goes to the room as
 * a device change. Saving hands the video back to the room before the file is written. Loading
 * expects dev_infos_ to be filled already, because the saved camera is looked up there.
 */
#include "DeviceManagers.h"
#include "DevicePages.h"
#include "DeviceWidgets.h"
#include "config/CameraFile.h"
#include "config/ConfigManager.h"
#include "log/LogManager.h"

using DevInfoInterface::MediaDevInfo;

namespace {

// Assigns through the base type, so only the MediaDevInfo members change. When the target is
// camera_save_info_, whatever VideoDevInfo adds keeps its value.
void CopyBase(MediaDevInfo& to, const MediaDevInfo& from)
{
    to = from;
}

// Reads decimal text and gives 0 for anything unreadable: " 42 " gives 42, while "", "abc" and
// "0x1F" give 0. Callers can treat 0 as no device.
quint64 ToU64(const QString& text)
{
    bool ok = false;
    const quint64 value = text.trimmed().toULongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

CameraManager::CameraManager() = default;

CameraManager::~CameraManager()
{
    // The window is created without a parent, so nothing else deletes it; deleting null is
    // harmless if no page was ever attached.
    delete behind_camera_widget_;
    behind_camera_widget_ = nullptr;
}

// Ignores its argument and works from the stored default and dev_infos_. The default is looked up
// by name, and the first entry with that name wins. If it is no longer listed, the first camera
// replaces it: default "B" with a list of "A" and "C" gives "A". An empty list changes nothing.
void CameraManager::SetDefaultDevInfo(MediaDevInfo)
{
    const char* fn = "CameraManager::SetDefaultDevInfo";
    if (defaultsystem_media_dev_info_.name.isEmpty() && defaultsystem_media_dev_info_.onlyid.isEmpty() &&
        !dev_infos_.isEmpty()) {
        // With neither a name nor an id stored, the first camera becomes the default, and the loop
        // below then finds it by its own name.
        defaultsystem_media_dev_info_ = dev_infos_.first();
    }
    for (const MediaDevInfo& entry : qAsConst(dev_infos_)) {
        if (entry.name != defaultsystem_media_dev_info_.name) {
            continue;
        }
        CopyBase(camera_save_info_, entry);
        // Takes the whole list entry, so ids that changed since the default was stored are
        // refreshed.
        defaultsystem_media_dev_info_ = entry;
        if (device_widget_ != nullptr) {
            QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                      QStringLiteral("camera name:%1,camera_id:%2").arg(entry.name).arg(entry.devhid));
            device_widget_->SetDefaultDevice(entry);
        }
        ReportDevice(1, entry);
        return;
    }
    if (!dev_infos_.isEmpty()) {
        CopyBase(camera_save_info_, dev_infos_.first());
        defaultsystem_media_dev_info_ = camera_save_info_;
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("camera2 name:%1,camera_id:%2")
                      .arg(camera_save_info_.name)
                      .arg(camera_save_info_.devhid));
        ReportDevice(1, camera_save_info_);
        // Unlike a match above, this is a real switch to another camera, so the preview or the
        // room has to be told.
        OnChangeCameraDevice(camera_save_info_);
    }
}

// The list passed in is not read; dev_infos_ must already hold the new devices when this runs.
void CameraManager::ReInitDevice(QList<MediaDevInfo>)
{
    SetDefaultDevInfo(defaultsystem_media_dev_info_);
}

void CameraManager::OnCameraOpenRes(const bool& ok)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("OnCameraOpenRes res:%1").arg(ok ? 1 : 0));
    if (device_widget_ != nullptr) {
        device_widget_->ShowCameraOpenRes(ok);
    }
}

void CameraManager::OnRestoreLocalVideo()
{
    const char* fn = "CameraManager::OnRestoreLocalVideo";
    if (dev_detect_obser_ == nullptr) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("dev_detect_obser_ == nullptr"));
        return;
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
              QStringLiteral("defaultsystem_media_dev_info_.devhid:%1,camera_save_info_:%2")
                  .arg(defaultsystem_media_dev_info_.devhid)
                  .arg(camera_save_info_.devhid));
    // The user's choice goes before the system default: choice 7 and default 3 restore 7, choice 0
    // restores 3. If both are 0, the observer is called with 0.
    const quint64 id =
        camera_save_info_.devhid != 0 ? camera_save_info_.devhid : defaultsystem_media_dev_info_.devhid;
    dev_detect_obser_->OnRestoreLocalVideo(id);
}

// The hidden window is created even when no page is set, since only AttachKindSignals checks for
// one.
void CameraManager::AttachPageSignals()
{
    AttachKindSignals();
    // One hidden window for the manager's life, however often a page comes.
    if (behind_camera_widget_ == nullptr) {
        behind_camera_widget_ = new BehindCameraWidget;
        behind_camera_widget_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        behind_camera_widget_->setFixedSize(1, 1);
        // At 1 by 1 pixel and (-10, -10) the window lies outside a screen whose origin is (0, 0),
        // yet it is shown and can serve as a render target.
        behind_camera_widget_->move(-10, -10);
        behind_camera_widget_->show();
        // The id is read once and reused by later previews, so the window must not be recreated
        // while the manager lives.
        behind_camera_hwnd_ = behind_camera_widget_->TargetId();
        // Connected inside the creation branch, so attaching again does not deliver a notice
        // twice. The handle is not stored, so the connection outlasts DetachPageSignals.
        connect(behind_camera_widget_, &BehindCameraWidget::emitUpdateCameraLocalDevice, this,
                [this](const QString& guid) { OnUpdateLocalDevice(guid); });
    }
    MediaDeviceManager::AttachPageSignals();
}

void CameraManager::AttachKindSignals()
{
    if (device_widget_ == nullptr) {
        return;
    }
    kind_connections_
        << connect(device_widget_, &DeviceParentWidget::emitChangeDev, this, &CameraManager::slotsChanageDev)
        << connect(device_widget_, &DeviceParentWidget::emitChangeLRMirror, this, &CameraManager::OnLRMirror)
        << connect(device_widget_, &DeviceParentWidget::emitChangeTBMirror, this, &CameraManager::OnTBMirror);
}

void CameraManager::DetachPageSignals()
{
    for (const QMetaObject::Connection& c : qAsConst(kind_connections_)) {
        disconnect(c);
    }
    kind_connections_.clear();
    MediaDeviceManager::DetachPageSignals();
}

void CameraManager::RefreshPage()
{
    if (device_widget_ == nullptr || dev_infos_.isEmpty()) {
        return;
    }
    // The list goes to the page before the selection, so that the chosen camera is already among
    // its entries.
    device_widget_->UpdateAllDevInfo(dev_infos_);
    device_widget_->SetDefaultDevice(camera_save_info_);
}

// Without an observer the flag is not stored either, so the choice never differs from what the
// preview was told. slotsSaveConfig later writes the flag to the file.
void CameraManager::OnLRMirror(bool on)
{
    if (dev_detect_obser_ == nullptr) {
        return;
    }
    camera_save_info_.horMirror = on ? 1 : 0;
    dev_detect_obser_->OnCameraHorMirror(kPreviewKey, on);
}

void CameraManager::OnTBMirror(bool on)
{
    if (dev_detect_obser_ == nullptr) {
        return;
    }
    camera_save_info_.verMirror = on ? 1 : 0;
    dev_detect_obser_->OnCameraVerMirror(kPreviewKey, on);
}

// Hides the base slot of the same name, which is not virtual: a call through a MediaDeviceManager
// pointer reaches the base version. That is why AttachKindSignals connects to this one by class. A
// name not in the list is ignored.
void CameraManager::slotsChanageDev(QString name)
{
    if (dev_detect_obser_ == nullptr) {
        return;
    }
    for (const MediaDevInfo& entry : qAsConst(dev_infos_)) {
        if (entry.name == name) {
            CopyBase(camera_save_info_, entry);
            // The default follows the pick, so a later SetDefaultDevInfo finds this camera by name
            // and keeps it while it is still listed.
            defaultsystem_media_dev_info_ = camera_save_info_;
            OnChangeCameraDevice(camera_save_info_);
            return;
        }
    }
}

void CameraManager::OnChangeCameraDevice(const MediaDevInfo& info)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("index:%1,name:%2").arg(info.devhid).arg(info.name));
    if (dev_detect_obser_ == nullptr) {
        return;
    }
    if (device_widget_ != nullptr) {
        // With a page attached, the change goes to the test preview under kPreviewKey; otherwise
        // the room gets it as an ordinary device change.
        dev_detect_obser_->ChangeCameraForTestPreview(info, kPreviewKey, behind_camera_hwnd_);
    } else {
        dev_detect_obser_->OnChangeMediaDev(info);
    }
}

void CameraManager::slotsClickTabCamera()
{
    StartCameraPreview(true);
}

// Passing false does nothing here; it does not stop a running preview. Without a choice, the first
// listed camera is previewed unmirrored, and an id of 0 ends the call.
void CameraManager::StartCameraPreview(const bool& start)
{
    if (dev_detect_obser_ == nullptr || !start) {
        return;
    }
    quint64 id = 0;
    bool lr = false;
    bool tb = false;
    if (camera_save_info_.devhid != 0) {
        id = camera_save_info_.devhid;
        lr = camera_save_info_.horMirror != 0;
        tb = camera_save_info_.verMirror != 0;
    } else if (!dev_infos_.isEmpty()) {
        id = dev_infos_.first().devid;
    }
    if (id == 0) {
        return;
    }
    if (device_widget_ != nullptr) {
        dev_detect_obser_->StartTestCameraPreview(id, kPreviewKey, behind_camera_hwnd_);
    }
    // Both flags are sent even when off, which clears mirroring left from an earlier preview under
    // the same key. A choice with horMirror 1 and verMirror 0 sends true, then false.
    dev_detect_obser_->OnCameraHorMirror(kPreviewKey, lr);
    dev_detect_obser_->OnCameraVerMirror(kPreviewKey, tb);
}

void CameraManager::slotsSaveConfig()
{
    const char* fn = "CameraManager::slotsSaveConfig";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("start"));
    local_path_ =
        ConfigManager::GetInstance()->GetLocalDevicePath(EMediaDevType(DevInfoInterface::MDT_Camera));
    // With no camera chosen, the room gets its default camera's video back, and no file is written
    // or reported.
    if (camera_save_info_.devid == 0) {
        if (dev_detect_obser_ != nullptr) {
            dev_detect_obser_->OnRestoreLocalVideo(defaultsystem_media_dev_info_.devhid);
        }
        return;
    }
    if (dev_detect_obser_ != nullptr) {
        // The room's video is restored before the write, so it does not depend on the outcome of
        // the write.
        dev_detect_obser_->OnRestoreLocalVideo(camera_save_info_.devhid);
    }
    SavedCamera camera;
    camera.id = camera_save_info_.devid;
    camera.hid = camera_save_info_.devhid;
    camera.onlyid = camera_save_info_.onlyid;
    camera.name = camera_save_info_.name;
    camera.verMirror = camera_save_info_.verMirror;
    camera.horMirror = camera_save_info_.horMirror;
    CameraFile::Write(camera, CameraFile::Known::Everything);
    ReportDevice(4, camera_save_info_);
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("end"));
}

// Reads the saved camera and matches it against the current list. A missing file or a devid of 0
// returns before camera_save_info_ is touched. With an empty list the saved values stay in
// camera_save_info_, but neither room nor page is told.
void CameraManager::slotsLoadLocalConfig()
{
    if (ConfigManager::GetInstance()
            ->ReadDeviceInfoFromLocal(EMediaDevType(DevInfoInterface::MDT_Camera), local_map_)
            .isEmpty()) {
        return;
    }
    const quint64 devid = ToU64(local_map_.value(QStringLiteral("devid")));
    if (devid == 0) {
        return;
    }
    camera_save_info_.devid = devid;
    camera_save_info_.devhid = ToU64(local_map_.value(QStringLiteral("devhid")));
    camera_save_info_.onlyid = local_map_.value(QStringLiteral("onlyid"));
    camera_save_info_.name = local_map_.value(QStringLiteral("name"));
    // Any non-zero number becomes 1: "2" gives 1, while a missing key or text that is not a number
    // gives 0.
    camera_save_info_.verMirror = local_map_.value(QStringLiteral("ver_mirror")).toInt() != 0 ? 1 : 0;
    camera_save_info_.horMirror = local_map_.value(QStringLiteral("hor_mirror")).toInt() != 0 ? 1 : 0;
    // The out-of-class dialogs keep the engine's own unique id, which is not
    // this list's id text: a camera saved there is found by its name.
    for (const bool byName : {false, true}) {
        // The whole list is searched by id before any name is tried, so an id match wins even
        // behind a name match. With id Y and name "Cam" saved, a list of "Cam" with id X and
        // "Other" with id Y selects "Other".
        for (const MediaDevInfo& entry : qAsConst(dev_infos_)) {
            const bool match = byName
                                   ? !camera_save_info_.name.isEmpty() && entry.name == camera_save_info_.name
                                   : entry.onlyid == camera_save_info_.onlyid;
            if (!match) {
                continue;
            }
            if (byName) {
                QZ_LOG(LogLevel::Info, QStringLiteral("saved camera %1 found by its name").arg(entry.name));
                // The mirror flags come from the file, not from the device list, so they are held
                // across the copy and put back.
                const int verMirror = camera_save_info_.verMirror;
                const int horMirror = camera_save_info_.horMirror;
                CopyBase(camera_save_info_, entry);
                camera_save_info_.verMirror = verMirror;
                camera_save_info_.horMirror = horMirror;
            } else if (entry.devhid != camera_save_info_.devhid) {
                // The same camera now has another devhid, so the saved one is stale: 5 in the file
                // and 9 in the list gives 9.
                CopyBase(camera_save_info_, entry);
            }
            OnLoadDevInfo(camera_save_info_);
            return;
        }
    }
    if (!dev_infos_.isEmpty()) {
        // The saved camera is gone, so the first listed one takes its place. The mirror flags were
        // set for the absent camera and are reset. The file stays as it is until the next save.
        CopyBase(camera_save_info_, dev_infos_.first());
        camera_save_info_.horMirror = 0;
        camera_save_info_.verMirror = 0;
        OnLoadDevInfo(camera_save_info_);
    }
}

// Finds the camera by name, makes it the default, then informs the room, the page and the report
// in that order. The room gets the list's entry, while the page and the report get the record
// passed in. If no name matches, nothing but the log changes.
void CameraManager::OnLoadDevInfo(const MediaDevInfo& info)
{
    const char* fn = "CameraManager::OnLoadDevInfo";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
              QStringLiteral("start dev_info name:%1,dev_info id:%2").arg(info.name).arg(info.devhid));
    for (const MediaDevInfo& entry : qAsConst(dev_infos_)) {
        if (entry.name != info.name) {
            continue;
        }
        defaultsystem_media_dev_info_ = entry;
        if (dev_detect_obser_ != nullptr) {
            dev_detect_obser_->OnChangeMediaDev(entry);
        }
        if (device_widget_ != nullptr) {
            device_widget_->ShowLoadedDevice(info);
        }
        ReportDevice(3, info);
        return;
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("end"));
}
