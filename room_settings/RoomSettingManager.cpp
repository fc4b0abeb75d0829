#include "room_settings/RoomSettingManager.h"

#include "DeviceManagers.h"
#include "DevicePages.h"
#include "data/DataProvider.h"
#include "effect_ui/VEManager.h"
#include "log/LogManager.h"
#include "widgets/RoomBox.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QWindow>

using DevInfoInterface::MediaDevInfo;
using DevInfoInterface::MediaDevType;

RoomSettingManager::RoomSettingManager()
{
    QZ_LOG(LogLevel::Info, QString());
    mic_device_manager_ = std::make_shared<MicManager>();
    speaker_device_manager_ = std::make_shared<SpeakerManager>();
    camera_device_manager_ = std::make_shared<CameraManager>();
    owner_thread_ = QThread::currentThreadId();
    mic_page_ = new MicDeviceWidget;
    speaker_page_ = new SpeakerDeviceWidget;
    camera_page_ = new CameraDeviceWidget;
    AttachPages();
}

RoomSettingManager::~RoomSettingManager()
{
    // An open dialog closes first; its modal run ends once control is back
    // in the loop below it, and the run's guard sees this object gone.
    if (device_detect_main_dlg_ != nullptr) {
        QWidget* widget = device_detect_main_dlg_->GetWidget();
        if (camera_page_) {
            camera_page_->SetPreviewHost(nullptr);
        }
        DetachPages();
        for (QWidget* page : {static_cast<QWidget*>(mic_page_), static_cast<QWidget*>(speaker_page_),
                              static_cast<QWidget*>(camera_page_)}) {
            if (page != nullptr) {
                page->setParent(nullptr);
            }
        }
        if (widget != nullptr) {
            widget->close();
            widget->deleteLater();
        }
        device_detect_main_dlg_ = nullptr;
    }
    DetachPages();
    camera_device_manager_.reset();
    QZ_LOG(LogLevel::Info, QString());
    speaker_device_manager_.reset();
    mic_device_manager_.reset();
    delete mic_page_.data();
    delete speaker_page_.data();
    delete camera_page_.data();
    mic_page_ = nullptr;
    speaker_page_ = nullptr;
    camera_page_ = nullptr;
}

bool RoomSettingManager::IsSameThread() const
{
    return QThread::currentThreadId() == owner_thread_;
}

bool RoomSettingManager::Reposted(const char* name, std::function<void()> call)
{
    if (IsSameThread()) {
        return false;
    }
    if (is_exit_room_.load()) {
        QZ_LOG_FN(QStringLiteral("RoomSettingManager::") + QLatin1String(name), LogLevel::Info,
                  QStringLiteral("dropped: the room was left"));
        return true;
    }
    QMetaObject::invokeMethod(this, std::move(call), Qt::AutoConnection);
    return true;
}

bool RoomSettingManager::HaveManagers() const
{
    return mic_device_manager_ && speaker_device_manager_ && camera_device_manager_;
}

void RoomSettingManager::AttachPages()
{
    if (pages_attached_ || !HaveManagers()) {
        return;
    }
    mic_device_manager_->SetPageWidget(mic_page_);
    speaker_device_manager_->SetPageWidget(speaker_page_);
    camera_device_manager_->SetPageWidget(camera_page_);
    mic_device_manager_->AttachPageSignals();
    speaker_device_manager_->AttachPageSignals();
    camera_device_manager_->AttachPageSignals();
    pages_attached_ = true;
}

void RoomSettingManager::DetachPages()
{
    if (!pages_attached_ || !HaveManagers()) {
        return;
    }
    for (MediaDeviceManager* m : {static_cast<MediaDeviceManager*>(mic_device_manager_.get()),
                                  static_cast<MediaDeviceManager*>(speaker_device_manager_.get()),
                                  static_cast<MediaDeviceManager*>(camera_device_manager_.get())}) {
        m->DetachPageSignals();
        m->SetPageWidget(nullptr);
    }
    pages_attached_ = false;
}

void RoomSettingManager::RegisterDevObserver(std::shared_ptr<IDevDetectObserver> observer)
{
    if (!HaveManagers()) {
        return;
    }
    mic_device_manager_->SetDevObserver(observer);
    speaker_device_manager_->SetDevObserver(observer);
    camera_device_manager_->SetDevObserver(observer);
}

void RoomSettingManager::SetTornDownHandler(std::function<void()> handler)
{
    if (Reposted("SetTornDownHandler", [this, handler] { SetTornDownHandler(handler); })) {
        return;
    }
    torn_down_ = std::move(handler);
}

void RoomSettingManager::InitDevInfos(MediaDevType type, const QList<MediaDevInfo>& devices)
{
    if (Reposted("InitDevInfos", [this, type, devices] { InitDevInfos(type, devices); })) {
        return;
    }
    if (!HaveManagers()) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("begin"));
    switch (type) {
    case DevInfoInterface::MDT_Mic:
        mic_device_manager_->InitDevInfos(devices);
        break;
    case DevInfoInterface::MDT_Speaker:
        speaker_device_manager_->InitDevInfos(devices);
        break;
    case DevInfoInterface::MDT_Camera:
        camera_device_manager_->InitDevInfos(devices);
        break;
    default:
        break;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("end"));
}

void RoomSettingManager::SetSystemDefaultDevInfo(const MediaDevInfo& info)
{
    if (Reposted("SetSystemDefaultDevInfo", [this, info] { SetSystemDefaultDevInfo(info); })) {
        return;
    }
    if (!HaveManagers()) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("begin"));
    switch (info.type) {
    case DevInfoInterface::MDT_Mic:
        mic_device_manager_->SetDefaultDevInfo(info);
        break;
    case DevInfoInterface::MDT_Speaker:
        speaker_device_manager_->SetDefaultDevInfo(info);
        break;
    case DevInfoInterface::MDT_Camera:
        camera_device_manager_->SetDefaultDevInfo(info);
        break;
    default:
        break;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("end"));
}

void RoomSettingManager::SetVolume(const MediaDevType& type, const int& volume)
{
    const MediaDevType t = type;
    const int v = volume;
    if (Reposted("SetVolume", [this, t, v] { SetVolume(t, v); })) {
        return;
    }
    if (t == DevInfoInterface::MDT_Mic && mic_device_manager_) {
        mic_device_manager_->SetVolume(v);
    } else if (t == DevInfoInterface::MDT_Speaker && speaker_device_manager_) {
        speaker_device_manager_->SetVolume(v);
    }
}

void RoomSettingManager::SetLevel(const MediaDevType& type, const int& level)
{
    const MediaDevType t = type;
    const int v = level;
    if (Reposted("SetLevel", [this, t, v] { SetLevel(t, v); })) {
        return;
    }
    if (t == DevInfoInterface::MDT_Mic && mic_device_manager_) {
        mic_device_manager_->SetLevel(v);
    } else if (t == DevInfoInterface::MDT_Speaker && speaker_device_manager_) {
        speaker_device_manager_->SetLevel(v);
    }
}

void RoomSettingManager::OnUpdateLocalDevice(const MediaDevType& type, const QString& guid)
{
    const MediaDevType t = type;
    const QString g = guid;
    if (Reposted("OnUpdateLocalDevice", [this, t, g] { OnUpdateLocalDevice(t, g); })) {
        return;
    }
    if (t == DevInfoInterface::MDT_Mic && mic_device_manager_) {
        mic_device_manager_->OnUpdateLocalDevice(g);
    } else if (t == DevInfoInterface::MDT_Speaker && speaker_device_manager_) {
        speaker_device_manager_->OnUpdateLocalDevice(g);
    } else if (t == DevInfoInterface::MDT_Camera && camera_device_manager_) {
        camera_device_manager_->OnUpdateLocalDevice(g);
    }
}

void RoomSettingManager::OnCameraOpenRes(const bool& opened)
{
    const bool ok = opened;
    if (Reposted("OnCameraOpenRes", [this, ok] { OnCameraOpenRes(ok); })) {
        return;
    }
    if (camera_device_manager_) {
        camera_device_manager_->OnCameraOpenRes(ok);
    }
}

MicDeviceWidget* RoomSettingManager::MicPage() const
{
    return mic_page_.data();
}

SpeakerDeviceWidget* RoomSettingManager::SpeakerPage() const
{
    return speaker_page_.data();
}

CameraDeviceWidget* RoomSettingManager::CameraPage() const
{
    return camera_page_.data();
}

QWidget* RoomSettingManager::DialogWidget() const
{
    return device_detect_main_dlg_ != nullptr ? device_detect_main_dlg_->GetWidget() : nullptr;
}

void RoomSettingManager::ShowDeviceDetectPage()
{
    if (Reposted("ShowDeviceDetectPage", [this] { ShowDeviceDetectPage(); })) {
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("begin"));
    if (!HaveManagers()) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral(
                   "mic_device_manager_  null or speaker_device_manager_ null camera_device_manager_ null"));
        return;
    }
    if (device_detect_main_dlg_ != nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("exist"));
        return;
    }
    // The pages of an earlier dialog were detached at its tear-down.
    if (!pages_attached_) {
        AttachPages();
        mic_device_manager_->RefreshPage();
        speaker_device_manager_->RefreshPage();
        camera_device_manager_->RefreshPage();
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("start create device_detect_main_dlg_"));
    const QString title = QCoreApplication::translate("RoomSettingManager", "#DEVICE_DETECT");
    QWidget* room = DataProvider::GetInstance()->GetRoomWidget();
    device_detect_main_dlg_ = IVEManager::instance()->CreateDetectDialog(0, 1, nullptr, title, 0);
    if (device_detect_main_dlg_ == nullptr) {
        // The pages stay this facade's, attached, for the next try.
        QZ_LOG(LogLevel::Info, QStringLiteral("no dialog from the effect host"));
        return;
    }
    IVEPreview* preview = device_detect_main_dlg_->GetPreview();
    if (camera_page_) {
        camera_page_->SetPreviewHost(preview);
    }
    IVEManager::instance()->AddSubPage(mic_page_, 0);
    IVEManager::instance()->AddSubPage(speaker_page_, 0);
    IVEManager::instance()->AddSubPage(camera_page_, 1);
    // The host's preview area was made with the camera tab.
    preview = device_detect_main_dlg_->GetPreview();
    if (camera_page_) {
        camera_page_->SetPreviewHost(preview);
    }
    if (preview != nullptr) {
        preview->ShowTarget(camera_device_manager_->PreviewTarget());
    }
    if (QWidget* widget = device_detect_main_dlg_->GetWidget()) {
        widget->setFixedSize(DeviceParentWidget::ScaleSize(600), DeviceParentWidget::ScaleSize(560));
        PlaceOverRoom(widget, room);
    }
    QPointer<RoomSettingManager> guard(this);
    if (is_exit_room_.load()) {
        camera_device_manager_->OnRestoreLocalVideo();
        QZ_LOG(LogLevel::Info, QStringLiteral("is_exit_room_ true restore video "));
    } else {
        IVEStartHook* hook = IVEManager::instance()->GetStartHook();
        IVEManager::instance()->SetFlag(1, hook);
        if (hook != nullptr) {
            hook->Run();
        }
        // The one guard runs the dialog's loop: a class end meanwhile ends it.
        RunRoomDialog(this, qobject_cast<QDialog*>(device_detect_main_dlg_->GetWidget()));
        if (!guard) {
            return;
        }
        QZ_LOG(LogLevel::Info, QStringLiteral("end exe"));
    }
    TearDownDialog();
    QZ_LOG(LogLevel::Info, QStringLiteral("end"));
}

void RoomSettingManager::PlaceOverRoom(QWidget* dialog, QWidget* room)
{
    if (room == nullptr) {
        return;
    }
    QWidget* window = room->window();
    dialog->move(window->geometry().center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    // Above the room window, as its child would be.
    dialog->createWinId();
    if (dialog->windowHandle() != nullptr && window->windowHandle() != nullptr) {
        dialog->windowHandle()->setTransientParent(window->windowHandle());
    }
    // The room window going ends the dialog.
    const QPointer<QWidget> shown(dialog);
    connect(window, &QObject::destroyed, this, [shown] {
        if (shown) {
            shown->close();
        }
    });
}

void RoomSettingManager::TearDownDialog()
{
    if (camera_page_) {
        camera_page_->SetPreviewHost(nullptr);
    }
    DetachPages();
    // The pages are this facade's: out of the dialog before it goes.
    for (QWidget* page : {static_cast<QWidget*>(mic_page_), static_cast<QWidget*>(speaker_page_),
                          static_cast<QWidget*>(camera_page_)}) {
        if (page != nullptr) {
            page->hide();
            page->setParent(nullptr);
        }
    }
    delete device_detect_main_dlg_;
    device_detect_main_dlg_ = nullptr;
    camera_device_manager_->OnRestoreLocalVideo();
    emit SigShowRecordWidget();
    if (torn_down_) {
        torn_down_();
    }
}

void RoomSettingManager::CloseDeviceDetectPage()
{
    if (!IsSameThread()) {
        // The flag at once, so that the foreign calls behind this one drop.
        if (is_exit_room_.exchange(true)) {
            QZ_LOG(LogLevel::Info, QStringLiteral("dropped: the room was left"));
            return;
        }
        QMetaObject::invokeMethod(
            this, [this] { CloseDeviceDetectPage(); }, Qt::AutoConnection);
        return;
    }
    is_exit_room_.store(true);
    QZ_LOG(LogLevel::Info, QStringLiteral("begin"));
    QWidget* widget = DialogWidget();
    if (widget != nullptr && widget->isVisible()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("begin close"));
        widget->close();
        camera_device_manager_->OnRestoreLocalVideo();
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("end"));
}

void RoomSettingManager::RaiseDeviceDetectPage() {}
