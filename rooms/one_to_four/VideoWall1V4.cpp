#include "VideoWall1V4.h"

#include "RoomDialog1V4.h"
#include "RoomKeys1V4.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"
#include "svc/SVCManager.h"
#include "widgets/Toast.h"

#include <QCoreApplication>

QRect ModelVideoWall1V4::GetOffWallAreaRect()
{
    const auto* dialog = qobject_cast<const RoomDialog1V4*>(GetRoomWidget());
    return dialog ? dialog->GetMiddleFrameRect() : QRect();
}

void ModelVideoWall1V4::GetMediaWindowInfoBeforeOnWall(quint64 uid, IMediaManager** out)
{
    *out = nullptr;
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        return;
    }
    for (IMediaManager* manager : context->GetMediaManagerList()) {
        if (manager != nullptr && manager->Member().GetUID() == uid) {
            *out = manager;
            return;
        }
    }
}

ModelVideoWallTeacher1V4::ModelVideoWallTeacher1V4(const RoomContext* context) : ModelVideoWall1V4(context)
{
    connect(RoomBridge::GetInstance(), &RoomBridge::signalBackVideo, this, [this](quint64 uid) {
        if (uid != 0) {
            UserVideoOffWall(uid);
        }
    });
}

void ModelVideoWallTeacher1V4::UnInitModel()
{
    AllUserVideoOffWall();
    ModelVideoWall1V4::UnInitModel();
}

void ModelVideoWallTeacher1V4::FinishedOnWall(IMediaManager* manager)
{
    ModelVideoWall1V4::FinishedOnWall(manager);
    if (manager == nullptr) {
        return;
    }
    const quint64 uid = manager->Member().GetUID();
    EnableUserMic(uid);
    EnableUserVideo(uid);
}

void ModelVideoWallTeacher1V4::FinishedOffWall(IMediaManager* manager)
{
    ModelVideoWall1V4::FinishedOffWall(manager);
    if (GetCurrentWallVideoCount() > 0) {
        return;
    }
    if (auto* view = dynamic_cast<ViewVideoWallTeacher1V4*>(GetRoomView().get())) {
        view->SetSendOn(true);
        view->UpdateWallButtonUI();
    }
}

void ModelVideoWallTeacher1V4::AllUserVideoOffWall()
{
    if (const RoomContext* context = GetRoomContext()) {
        for (IMediaManager* manager : context->GetMediaManagerList()) {
            if (manager != nullptr) {
                UserVideoOffWall(manager->Member().GetUID());
            }
        }
    }
    if (auto* view = dynamic_cast<ViewVideoWallTeacher1V4*>(GetRoomView().get())) {
        view->SetSendOn(true);
        view->UpdateWallButtonUI();
    }
}

void ModelVideoWallTeacher1V4::NotifyAllWallVideoPos()
{
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        return;
    }
    for (IMediaManager* manager : context->GetMediaManagerList()) {
        if (manager == nullptr || !manager->WallPlacement().IsVideoOnWall()) {
            continue;
        }
        const QWidget* room = GetRoomWidget();
        if (room == nullptr) {
            QZ_LOG_FN(QStringLiteral("ModelVideoWallTeacher1V4::NotifyAllWallVideoPos"), LogLevel::Info,
                      QStringLiteral("room widget is null"));
            continue;
        }
        const QPoint topLeft = room->mapFromGlobal(manager->VideoControl().GetVideoGlobalRect().topLeft());
        SendWallVideoWndPosition(manager->Member().GetUID(), topLeft.x(), topLeft.y());
    }
}

void ModelVideoWallTeacher1V4::EnableUserMic(quint64 uid)
{
    SVCManager::GetInstance()->AddConsistentStorage(
        GetCID(), room1v4::KeyFor(room1v4::ClassKey::MicByTeacher, uid), QStringLiteral("0"));
}

void ModelVideoWallTeacher1V4::EnableUserVideo(quint64 uid)
{
    SVCManager::GetInstance()->AddConsistentStorage(
        GetCID(), room1v4::KeyFor(room1v4::ClassKey::VideoByTeacher, uid), QStringLiteral("0"));
}

void ModelVideoWallTeacher1V4::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> user)
{
    if (!user.isNull()) {
        NotifyAllWallVideoPos();
    }
}

void ViewVideoWallTeacher1V4::InitView()
{
    ViewVideoWall1V4::InitView();
    m_button =
        qobject_cast<ImageColorButton*>(FindRoomChildWidget(QStringLiteral("button_all_user_off_wall")));
    if (m_button) {
        m_button->setVisible(IsTeacher());
        connect(m_button, &QPushButton::clicked, this, &ViewVideoWallTeacher1V4::OnBtnSendOnOrOffWall);
    }
    UpdateWallButtonUI();
}

// Tiles made later are not connected; the own tile is never dragged.
void ViewVideoWallTeacher1V4::RegisterNotify()
{
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        return;
    }
    for (IMediaManager* manager : context->GetMediaManagerList()) {
        if (manager == nullptr || manager->Member().GetUID() == GetCurrentUserUID()) {
            continue;
        }
        connect(manager, &IMediaManager::signalLeftButtonDown, this,
                &ViewVideoWallTeacher1V4::slotLeftButtonDown);
        connect(manager, &IMediaManager::signalMouseMove, this, &ViewVideoWallTeacher1V4::slotMouseMove);
        connect(manager, &IMediaManager::signalLeftButtonUp, this,
                &ViewVideoWallTeacher1V4::slotLeftButtonUp);
        connect(manager, &IMediaManager::signalVideoMoveOver, this,
                &ViewVideoWallTeacher1V4::slotVideoMoveOver);
    }
}

void ViewVideoWallTeacher1V4::OnBtnSendOnOrOffWall()
{
    auto* model = dynamic_cast<ModelVideoWallTeacher1V4*>(GetRoomModel());
    if (model == nullptr) {
        return;
    }
    if (!m_sendOn) {
        model->AllUserVideoOffWall();
        return;
    }
    std::vector<quint64> uids;
    if (const RoomMembers* members = GetRoomMembers()) {
        for (IQZRemoteUser* user : members->GetAllUser()) {
            if (user != nullptr && user->GetUID() != GetTeacherUID()) {
                uids.push_back(user->GetUID());
            }
        }
    }
    if (uids.empty()) {
        if (m_button) {
            NoticeTipWidget::ShowNoticeTip(
                QPoint(0, 0),
                QCoreApplication::translate("ViewVideoWallTeacher1V4", "#TIP_MULTIVIDEO_GROUP_CANT"),
                kNoticeMs, m_button);
            const auto tips = m_button->findChildren<NoticeTipWidget*>(QString(), Qt::FindDirectChildrenOnly);
            if (!tips.isEmpty()) {
                tips.last()->setObjectName(QStringLiteral("wall_notice_tip"));
            }
        }
        return;
    }
    model->AllUserVideoOffWall();
    model->SendGroupMembersOnWall(uids);
    m_sendOn = false;
    UpdateWallButtonUI();
    model->UpdateOriginalRect();
}

void ViewVideoWallTeacher1V4::UpdateWallButtonUI()
{
    if (!m_button) {
        return;
    }
    m_button->SetButtomImage(IniManager::GetImageResFolderPath() +
                                 (m_sendOn ? QStringLiteral("/room/1VMv/bk_user_onwall.png")
                                           : QStringLiteral("/room/1VMv/bk_user_offwall.png")),
                             QRectF(0, 0, 24, 24), true, QRectF(24, 0, 24, 24), true, QRectF(48, 0, 24, 24),
                             true, QRectF(72, 0, 24, 24));
    m_button->setProperty("sendOn", m_sendOn);
    // The tip says what the next click does.
    m_button->setToolTip(
        QCoreApplication::translate("UserControlWidget", m_sendOn ? "#TIP_ALL_ONWALL" : "#TIP_ALL_OFFWALL"));
    m_button->update();
}

void ViewVideoWallTeacher1V4::slotLeftButtonDown(QPoint globalPoint)
{
    auto* manager = qobject_cast<IMediaManager*>(sender());
    if (manager == nullptr || !manager->Member().IsUserInRoom()) {
        return;
    }
    SetClickSelectedUID(manager->Member().GetUID());
    PrepareDragToWall(globalPoint, manager->VideoControl().GetVideoGlobalRect(),
                      manager->VideoControl().GetVideoWidget());
}

void ViewVideoWallTeacher1V4::slotMouseMove(QPoint globalPoint)
{
    OnMouseMove(globalPoint);
}

void ViewVideoWallTeacher1V4::slotLeftButtonUp()
{
    OnLeftButtonUp();
}
