#include "Media1VN.h"

#include "log/LogManager.h"

ModelMedia1VN::ModelMedia1VN(const RoomContext* context, quint64 uid, QString mediaWindowName)
    : ModelMediaBase(context, uid, std::move(mediaWindowName))
{
}

void ModelMedia1VN::RestoreMediaAfterSwitch(EAVSDKType)
{
    IMediaManager* manager = GetMediaManager();
    if (!manager) {
        QZ_LOG(LogLevel::Info, QStringLiteral("warning : media manager is nullptr."));
        return;
    }
    if (IsTeacher()) {
        // A teacher's other tiles (the shared window) are left alone.
        if (GetVideoUserUID() != GetCurrentUserUID()) {
            return;
        }
        manager->OpenVideo(true);
        manager->SetClearBeautifyVisible(false);
        manager->SetRecordVisible(true);
        manager->SetCameraButtonVisible(true);
        manager->SetCameraButtonEnabled(true);
        manager->SetZoomButtonVisible(true);
        return;
    }
    if (manager->GetUID() == GetCurrentUserUID()) {
        manager->OpenVideo(false);
    } else {
        manager->SubscribeVideo(true);
    }
}

ViewMedia1VN::ViewMedia1VN(const RoomContext* context, quint64 uid, QString mediaWindowName)
    : ViewMediaBase(context, uid, std::move(mediaWindowName))
{
}
