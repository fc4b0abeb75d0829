/*
 * Shows star counts on the students' tiles and sends new stars. CanPlayStarAnimation either lets
 * the animation play or puts the counts on the tiles at once; the view's methods find each tile
 * through TileOf and skip a user who has none. On the teacher's side a RoomBridge signal or the
 * send-all button ends in SendSvcForAddStarCount with one star per student.
 */
#include "Star1V4.h"

#include "classrules/ClassRules.h"
#include "log/LogManager.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"

namespace {

IMediaManager* TileOf(const RoomContext* context, quint64 uid)
{
    if (context == nullptr) {
        return nullptr;
    }
    for (IMediaManager* manager : context->GetMediaManagerList()) {
        if (manager != nullptr && manager->Member().GetUID() == uid) {
            return manager;
        }
    }
    return nullptr;
}

} // namespace

void ModelStar1V4::InitModel()
{
    ModelStarBase::InitModel();
    GetCourseStarCount();
}

// True when the teacher sent the star or this user is among the receivers. Otherwise the counts go
// straight onto the tiles: if 7, who is not the teacher, gives a star to 9, client 9 gets true,
// while client 5 adds the star and gets false.
bool ModelStar1V4::CanPlayStarAnimation(quint64 senderUid, const QVector<PlayStartInfo>& receivers)
{
    if (senderUid == GetTeacherUID()) {
        return true;
    }
    for (const PlayStartInfo& receiver : receivers) {
        if (receiver.uid == GetCurrentUserUID()) {
            return true;
        }
    }
    if (ViewStarBase* view = StarView()) {
        view->AddPersonStarCount(receivers);
    }
    return false;
}

void ModelStarTeacher1V4::InitModel()
{
    ModelStar1V4::InitModel();
    // The handle is kept so that UnInitModel can cut exactly this connection.
    m_sendStar = connect(RoomBridge::GetInstance(), &RoomBridge::signalSendStar, this,
                         &ModelStarTeacher1V4::SlotSendUserStar);
}

void ModelStarTeacher1V4::UnInitModel()
{
    disconnect(m_sendStar);
    ModelStar1V4::UnInitModel();
}

// One person star, whatever number the sender asked for.
void ModelStarTeacher1V4::SlotSendUserStar(qulonglong uid, long, long)
{
    SendSvcForAddStarCount(STAR_TYPE_PERSON, {uid}, 1);
}

void ViewStar1V4::AddPersonStarCount(const QVector<PlayStartInfo>& receivers)
{
    for (const PlayStartInfo& receiver : receivers) {
        if (IMediaManager* tile = TileOf(GetRoomContext(), receiver.uid)) {
            // Adds to the number on the tile, whereas SetPersonStarCount replaces it with a total.
            tile->ToolBarControl().AddStarNum(receiver.starCount);
            QZ_LOG(LogLevel::Info, QStringLiteral("%1 star(s) added on the tile of %2")
                                       .arg(receiver.starCount)
                                       .arg(receiver.uid));
        }
    }
}

bool ViewStar1V4::GetStarPos(QVector<PlayStartInfo>& receivers)
{
    for (PlayStartInfo& receiver : receivers) {
        // A receiver without a tile keeps the rect it came with, and the result is true all the
        // same.
        if (IMediaManager* tile = TileOf(GetRoomContext(), receiver.uid)) {
            tile->ToolBarControl().GetStarButtonRect(receiver.rect);
        }
    }
    return true;
}

void ViewStar1V4::SetPersonStarCount(const QVector<PersonStarInfo>& stars)
{
    for (const PersonStarInfo& total : stars) {
        if (IMediaManager* tile = TileOf(GetRoomContext(), total.uid)) {
            tile->ToolBarControl().SetStarNum(static_cast<int>(total.stars));
        }
    }
}

void ViewStarTeacher1V4::InitView()
{
    ViewStar1V4::InitView();
    m_sendAll =
        qobject_cast<ImageColorButton*>(FindRoomChildWidget(QStringLiteral("button_1v4_send_all_star")));
    if (!m_sendAll) {
        return;
    }
    m_sendAll->setVisible(IsTeacher());
    connect(m_sendAll, &QPushButton::clicked, this, &ViewStarTeacher1V4::OnBtnSendAllStar);
}

void ViewStarTeacher1V4::OnBtnSendAllStar()
{
    const RoomMembers* members = GetRoomMembers();
    auto* model = dynamic_cast<ModelStarTeacher1V4*>(GetRoomModel());
    if (members == nullptr || model == nullptr) {
        return;
    }
    // The receivers come from the member list, not from the tiles, and go out in one call rather
    // than one per student.
    QVector<quint64> students;
    for (IQZRemoteUser* user : members->GetAllUser()) {
        if (user != nullptr && roles::IsStudentRole(static_cast<int>(user->GetCourseRole()))) {
            students << user->GetUID();
        }
    }
    model->SendSvcForAddStarCount(STAR_TYPE_PERSON, students, 1);
}
