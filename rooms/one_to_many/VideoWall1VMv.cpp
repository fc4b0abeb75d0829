/*
 * Runs the room's video wall: it finds or makes the tile of a member who goes on the wall, keeps
 * the tile's toolbar up to date and releases it afterwards. GetMediaWindowInfoBeforeOnWall
 * supplies the tile, FinishedOnWall dresses it and FinishedOffWall takes it away. Tiles made here
 * are kept in m_wallTiles, while a student's own tile belongs to the room window and is only
 * pointed to by m_ownTile. Changes arrive as bridge signals, stored class values and user data
 * notices, and the character names shown on tiles are switched on and off by one of those stored
 * values.
 */
#include "VideoWall1VMv.h"

#include "Microphone1VMv.h"
#include "Room1VMvContext.h"
#include "RoomDialog1VMv.h"
#include "VideoWallKeys1VMv.h"
#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "config/ConfigManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"
#include "svc/SVCManager.h"
#include "widgets/RoomBox.h"

namespace {

using namespace wall1vmv;

} // namespace

ModelVideoWall1VMv::ModelVideoWall1VMv(const RoomContext* context) : ModelVideoWallBase(context)
{
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(this, &ModelVideoWall1VMv::signalUserVideoOnWall, bridge, &RoomBridge::signalUpdateUserWallState);
    connect(this, &ModelVideoWall1VMv::signalTeacherVideoWall, bridge, &RoomBridge::signalTeacherVideoWall);
    // The signals that return an answer through a reference argument are connected directly, so
    // the slot has run by the time emit returns. The others only report something and use the
    // default connection.
    connect(this, &ModelVideoWall1VMv::signalGetUserStarNum, bridge, &RoomBridge::signalGetUserStarNum,
            Qt::DirectConnection);
    connect(bridge, &RoomBridge::signalGetStarPos, this, &ModelVideoWall1VMv::slotGetStarPos,
            Qt::DirectConnection);
    connect(bridge, &RoomBridge::signalIsUserVideoWall, this, &ModelVideoWall1VMv::slotIsUserVideoOnWall,
            Qt::DirectConnection);
    connect(bridge, &RoomBridge::signalUserHandUp, this, &ModelVideoWall1VMv::slotSetHandUpState);
    connect(bridge, &RoomBridge::signalUpdateUserMicState, this,
            &ModelVideoWall1VMv::slotUpdateMicphoneEnableState);
    connect(bridge, &RoomBridge::signalOperateUserMic, this, &ModelVideoWall1VMv::slotOperateUserMic);
    connect(bridge, &RoomBridge::signalAddPersonStar, this, &ModelVideoWall1VMv::slotAddPersonStar);
}

void ModelVideoWall1VMv::InitModel()
{
    ModelVideoWallBase::InitModel();
    // A student's own video has a fixed window in the room, so it is looked up once here. For
    // other roles m_ownTile stays null, and so it does if the window is not found.
    if (IsStudent()) {
        if (const QWidget* room = GetRoomWidget()) {
            if (auto* own = room->findChild<MediaWindow*>(QStringLiteral("blow_mediawindow"))) {
                m_ownTile = own->GetMediaManager();
            }
        }
    }
    CharacterService1VMv::Request(this);
}

void ModelVideoWall1VMv::OnNetworkResponse(unsigned long requestId, int resultCode, QByteArray body, QVariant)
{
    // Answers to other requests are ignored. Reading the characters does not change any tile; that
    // happens when the beautify setting is applied.
    if (requestId != kCharacterRequest) {
        return;
    }
    m_characterService.Read(resultCode, body, GetCurrentUserID());
}

// The setting is held by the one-to-many room context, not by this model. With any other context
// it reads as off, and setting it does nothing.
bool ModelVideoWall1VMv::IsAutoBeautify() const
{
    const auto* context = dynamic_cast<const Room1VMvContext*>(GetRoomContext());
    return context != nullptr && context->IsAutoAddVideoBeautify();
}

void ModelVideoWall1VMv::SetAutoBeautify(bool on) const
{
    if (const auto* context = dynamic_cast<const Room1VMvContext*>(GetRoomContext())) {
        context->SetAutoAddVideoBeautify(on);
    }
}

// Does two separate things: puts the user's own avatar item on their video, and replaces the
// nicknames on the tiles by character names. It may run many times while the setting is on, so a
// repeat must not spoil what the first run saved.
void ModelVideoWall1VMv::ApplyCharacterBeautify()
{
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        return;
    }
    const QList<IMediaManager*> tiles = context->GetMediaManagerList();
    // An avatar of 0 means there is none to put up; the names below are still changed.
    if (m_characterService.OwnAvatar() != 0) {
        int x = 0;
        for (IMediaManager* tile : tiles) {
            if (tile != nullptr && tile->Member().GetUID() == GetCurrentUserUID()) {
                const QWidget* video = tile->VideoControl().GetVideoWindow();
                // The item goes to the middle of the top edge: a video 640 wide gives x = 320.
                // Without a tile or a video window x is 0.
                x = video ? std::max(video->width(), 0) / 2 : 0;
                break;
            }
        }
        emit BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomCallback_OnAutoDecorateItemUp(
            QPoint(x, 1), GetCurrentUserUID(), m_characterService.OwnAvatar());
    }
    for (IMediaManager* tile : tiles) {
        if (tile == nullptr) {
            continue;
        }
        const quint64 userId = ConfigManager::GetUserIDByUID(tile->Member().GetUID());
        const auto character = m_characterService.Characters().constFind(userId);
        if (character == m_characterService.Characters().constEnd()) {
            continue;
        }
        // Only the first name seen is saved. On a second run the tile already shows the character
        // name, and saving that would lose the real one for good.
        if (!m_savedNames.contains(userId)) {
            m_savedNames.insert(userId, tile->ToolBarControl().GetNickName());
        }
        tile->ToolBarControl().SetNickName(*character);
    }
}

// Undoes ApplyCharacterBeautify: clears the items on the user's own video and puts back the saved
// nicknames. Tiles with no saved name are left as they are. The saved names are kept, so switching
// on again does not have to read them from the tiles.
void ModelVideoWall1VMv::RemoveCharacterBeautify()
{
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        return;
    }
    for (IMediaManager* tile : context->GetMediaManagerList()) {
        if (tile == nullptr) {
            continue;
        }
        if (tile->Member().GetUID() == GetCurrentUserUID()) {
            tile->Devices().ClearVideoBeautify();
        }
        const auto saved = m_savedNames.constFind(ConfigManager::GetUserIDByUID(tile->Member().GetUID()));
        if (saved != m_savedNames.constEnd()) {
            tile->ToolBarControl().SetNickName(*saved);
        }
    }
}

void ModelVideoWall1VMv::OnCSAutoBeautify(const QString& value)
{
    // Only the exact text "1" switches on; any other value, an empty one included, switches off.
    // The setting is stored before the tiles change, because OnUserDefineDataNotify reads it for
    // later wall changes.
    const bool on = value == QLatin1String("1");
    SetAutoBeautify(on);
    if (on) {
        ApplyCharacterBeautify();
    } else {
        RemoveCharacterBeautify();
    }
}

void ModelVideoWall1VMv::OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType,
                                                QString text)
{
    // The base handles the notice first, so that the names are applied to the tiles as they are
    // after the change. A tile that has just come on the wall would otherwise keep its plain
    // nickname.
    ModelVideoWallBase::OnUserDefineDataNotify(classId, senderUid, dataType, text);
    if (dataType == kOnWallKey && IsAutoBeautify()) {
        ApplyCharacterBeautify();
    }
}

void ModelVideoWall1VMv::UnInitModel()
{
    // Tiles already destroyed elsewhere read as null and are skipped. The list is emptied before
    // the base is taken down, so nothing there can meet a released tile in it.
    for (const QPointer<MediaWindow>& tile : m_wallTiles) {
        if (tile) {
            tile->close();
            ReleaseRoomWidget(tile);
        }
    }
    m_wallTiles.clear();
    ModelVideoWallBase::UnInitModel();
}

void ModelVideoWall1VMv::RegisterObserver()
{
    ModelVideoWallBase::RegisterObserver();
    AddClassMgrSink(this);
}

void ModelVideoWall1VMv::UnRegisterObserver()
{
    // The reverse of RegisterObserver: what was added last goes first.
    RemoveClassMgrSink(this);
    ModelVideoWallBase::UnRegisterObserver();
}

// The keys depend on the role, and OnConsistentStorageNotify has a branch for each. The teacher's
// microphone switch is registered for students only, and the beautify setting for everyone but the
// teacher.
void ModelVideoWall1VMv::RegisterConsistentStorageHandle()
{
    ModelVideoWallBase::RegisterConsistentStorageHandle();
    for (const ClassKey key : {ClassKey::HandUp, ClassKey::VideoByTeacher, ClassKey::PenColor}) {
        RegisterConsistentStorageKey(KeyText(key));
    }
    if (IsStudent()) {
        RegisterConsistentStorageKey(KeyText(ClassKey::MicByTeacher));
    }
    if (!IsTeacher()) {
        RegisterConsistentStorageKey(KeyText(ClassKey::AutoBeautify));
    }
}

void ModelVideoWall1VMv::OnConsistentStorageNotify(quint64, quint8, quint64, QString key, QString value)
{
    // This value is for the whole room and names no user, so it is handled before the key is read
    // as a wall entry.
    if (key == KeyText(ClassKey::AutoBeautify)) {
        OnCSAutoBeautify(value);
        return;
    }
    WallEntryValue entry;
    if (!ReadWallEntry(key, value, &entry)) {
        return;
    }
    switch (entry.kind) {
    case WallEntry::HandUp:
        ShowWallHandUp(entry.uid, entry.raised);
        break;
    case WallEntry::VideoDisabled:
        ShowVideoDisabled(entry.uid, entry.flag != 0);
        break;
    case WallEntry::PenColor:
        // Kept by user, since the colour may arrive before there is a tile. FinishedOnWall uses it
        // when the member goes up.
        m_penColors[entry.uid] = entry.colour;
        break;
    case WallEntry::MicByTeacher:
        if (IMediaManager* tile = FindWallMediaManager(entry.uid)) {
            tile->ToolBarControl().SetMicDisabled(entry.flag != 0);
        }
        break;
    }
}

// For the user's own video the device itself is closed or opened, and only while it is on the
// wall. For another member only this client's subscription changes; their camera is not touched.
void ModelVideoWall1VMv::ShowVideoDisabled(quint64 uid, bool disabled)
{
    if (uid == GetCurrentUserUID()) {
        if (m_ownTile != nullptr && m_ownTile->WallPlacement().IsVideoOnWall()) {
            if (disabled) {
                m_ownTile->Devices().CloseVideo(true);
            } else {
                m_ownTile->Devices().OpenVideo(true);
            }
        }
        return;
    }
    if (IMediaManager* tile = FindWallMediaManager(uid)) {
        tile->Devices().SubscribeVideo(!disabled);
    }
}

QRect ModelVideoWall1VMv::GetOffWallAreaRect()
{
    const auto* dialog = qobject_cast<const RoomDialog1VMv*>(GetRoomWidget());
    // An empty rectangle tells the caller that the room window is not this kind of dialog.
    return dialog ? dialog->GetMiddleFrameRect() : QRect();
}

// Gives the tile that will carry the member's video, making a hidden one if there is none. The
// result is null when there is no context or the new window has no media manager, so callers have
// to check it.
void ModelVideoWall1VMv::GetMediaWindowInfoBeforeOnWall(quint64 uid, IMediaManager** out)
{
    if (out == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("p_meida_manager is nullptr"));
        return;
    }
    *out = nullptr;
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        return;
    }
    // A member who already has a tile in the room goes up with that one; a second window for the
    // same user would show the same video twice.
    for (IMediaManager* manager : context->GetMediaManagerList()) {
        if (manager != nullptr && manager->Member().GetUID() == uid) {
            *out = manager;
            return;
        }
    }
    QWidget* room = RoomWindowParent();
    auto* tile = new MediaWindow(room);
    tile->setObjectName(QStringLiteral("wall_mediawindow_%1").arg(uid));
    tile->InitMedia(context, uid, MEDIA_TOOLBAR_STYLE::OneToManyVideo);
    tile->hide();
    // Listed before the manager is checked, so that UnInitModel releases the window even when the
    // step below fails.
    m_wallTiles.append(tile);
    IMediaManager* manager = tile->GetMediaManager();
    if (manager == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("media_manager is null"));
        return;
    }
    manager->Member().InitOnlineUserInfo(uid);
    manager->Devices().SubscribeVideo(true);
    *out = manager;
}

// Completes a tile once the base has placed it. The bridge is told for every role; after that the
// teacher is done, and the rest sets up the toolbar as other members see it: name colour, no
// microphone button, and a star count for everyone but the teacher.
void ModelVideoWall1VMv::FinishedOnWall(IMediaManager* manager)
{
    ModelVideoWallBase::FinishedOnWall(manager);
    if (manager == nullptr) {
        return;
    }
    const quint64 uid = manager->Member().GetUID();
    emit signalUserVideoOnWall(uid, true);
    if (IsTeacher()) {
        // The teacher's own video has a signal of its own, sent on top of the general one.
        if (uid == GetTeacherUID()) {
            emit signalTeacherVideoWall(true);
        }
        return;
    }
    if (uid != GetCurrentUserUID() && m_penColors.contains(uid)) {
        manager->ToolBarControl().SetNickNameColor(m_penColors.value(uid));
    }
    manager->ToolBarControl().SetMicButtonVisible(false);
    if (uid != GetTeacherUID()) {
        manager->ToolBarControl().SetStarCountVisible(true);
        // Filled in by whoever answers the signal, before emit returns. It starts at 0, which is
        // what the tile shows if nobody does.
        int stars = 0;
        emit signalGetUserStarNum(uid, stars);
        manager->ToolBarControl().SetStarNum(stars);
    }
}

void ModelVideoWall1VMv::FinishedOffWall(IMediaManager* manager)
{
    if (manager != nullptr) {
        const quint64 uid = manager->Member().GetUID();
        // The user's own tile lives on in the room and only loses its star count. For anyone else
        // the video is no longer needed, so the subscription ends.
        if (uid == GetCurrentUserUID()) {
            manager->ToolBarControl().SetStarCountVisible(false);
        } else {
            manager->Devices().SubscribeVideo(false);
        }
        emit signalUserVideoOnWall(uid, false);
        if (IsTeacher() && uid == GetTeacherUID()) {
            emit signalTeacherVideoWall(false);
        }
    }
    // Only tiles made for the wall are in this list, so a student's own window is not closed here.
    // The entry is taken out before the window is closed, and the loop ends at once because the
    // indexes behind it have shifted.
    for (int i = 0; i < m_wallTiles.size(); ++i) {
        if (m_wallTiles.at(i) && m_wallTiles.at(i)->GetMediaManager() == manager) {
            const QPointer<MediaWindow> tile = m_wallTiles.takeAt(i);
            tile->close();
            ReleaseRoomWidget(tile);
            break;
        }
    }
}

void ModelVideoWall1VMv::AllUserVideoOffWall()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("AllUserVideoOffWall begin "));
    if (IsTeacher()) {
        // Each removal shortens the list: from the end.
        for (int i = m_wallTiles.size() - 1; i >= 0; --i) {
            // The index is tested again on each turn, as UserVideoOffWall can change the list
            // while the loop runs.
            if (i < m_wallTiles.size() && m_wallTiles.at(i) && m_wallTiles.at(i)->GetMediaManager()) {
                UserVideoOffWall(m_wallTiles.at(i)->GetMediaManager()->Member().GetUID());
            }
        }
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("AllUserVideoOffWall end "));
}

// Sends the position relative to the room window, since a screen position would mean nothing on
// another member's screen. With the room at (100, 80) and the video at (420, 300), the class gets
// (320, 220).
void ModelVideoWall1VMv::NotifyOneWallVideoPos(IMediaManager* manager)
{
    if (manager == nullptr) {
        return;
    }
    const QWidget* room = GetRoomWidget();
    if (room == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("room widget is null"));
        return;
    }
    const QPoint topLeft = room->mapFromGlobal(manager->VideoControl().GetVideoGlobalRect().topLeft());
    SendWallVideoWndPosition(manager->Member().GetUID(), topLeft.x(), topLeft.y());
}

void ModelVideoWall1VMv::NotifyAllWallVideoPos()
{
    for (const auto& tile : m_wallTiles) {
        if (tile) {
            NotifyOneWallVideoPos(tile->GetMediaManager());
        }
    }
}

void ModelVideoWall1VMv::EnableUserAudio(quint64 uid, bool open)
{
    const RoomContext* context = GetRoomContext();
    IServiceQZRoom* room = context ? context->GetServiceQZRoom() : nullptr;
    if (room == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("sp_qz_room is null"));
        return;
    }
    room->Audio()->MuteUser(uid, open);
    InsertLog(CourseDataLogEvent(kAudioEvent), CourseDataLogAction(open ? 1 : 0), uid,
              CourseDataLogModule(kMicModule), CourseDataLogStatus(0), QString());
}

// The user's own uid gives m_ownTile without a look at the list, whether or not that video is on
// the wall. The result can be null in both cases, and callers that care about the wall ask
// IsVideoOnWall first.
IMediaManager* ModelVideoWall1VMv::FindWallMediaManager(quint64 uid) const
{
    if (uid == GetCurrentUserUID()) {
        return m_ownTile;
    }
    for (const auto& tile : m_wallTiles) {
        if (tile && tile->GetMediaManager() && tile->GetMediaManager()->Member().GetUID() == uid) {
            return tile->GetMediaManager();
        }
    }
    return nullptr;
}

void ModelVideoWall1VMv::ShowWallHandUp(quint64 uid, bool raised)
{
    IMediaManager* tile = FindWallMediaManager(uid);
    // Only a raised hand has an effect; a lowered one leaves the tile unchanged.
    if (tile != nullptr && raised) {
        tile->ToolBarControl().ShowHandUp();
    }
}

void ModelVideoWall1VMv::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser>)
{
    // Only the teacher's client clears up. It empties the wall and removes the stored beautify
    // value, so that the setting does not outlast the teacher's stay in the room.
    if (IsTeacher()) {
        AllUserVideoOffWall();
        SVCManager::GetInstance()->RemoveConsistentStorage(GetCID(), KeyText(ClassKey::AutoBeautify));
    }
}

void ModelVideoWall1VMv::slotVideoOffWall(quint64 uid)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("ModelVideoWall1VMv slotVideoOffWall uid:%1").arg(uid));
    UserVideoOffWall(uid);
}

// Answers the star view's question through its two references. Off the wall the rectangle is left
// untouched and the view turns to the member list.
void ModelVideoWall1VMv::slotGetStarPos(quint64 uid, QRect& rect, bool& b_on_wall)
{
    b_on_wall = IsVideoOnWall(uid);
    if (!b_on_wall) {
        return;
    }
    if (IMediaManager* tile = FindWallMediaManager(uid)) {
        tile->ToolBarControl().GetStarButtonRect(rect);
    }
}

void ModelVideoWall1VMv::slotIsUserVideoOnWall(quint64 uid, bool& b_on_wall)
{
    b_on_wall = IsVideoOnWall(uid);
}

void ModelVideoWall1VMv::slotSetHandUpState(quint64 uid, bool b_hanup)
{
    if (IsVideoOnWall(uid)) {
        ShowWallHandUp(uid, b_hanup);
    }
}

// Only shows a state that has already changed. slotOperateUserMic is the one that also acts on the
// member's audio.
void ModelVideoWall1VMv::slotUpdateMicphoneEnableState(quint64 uid, bool b_open)
{
    if (IMediaManager* tile = FindWallMediaManager(uid)) {
        tile->ToolBarControl().SetMicOpenState(b_open);
    }
}

void ModelVideoWall1VMv::slotOperateUserMic(quint64 uid, bool b_open)
{
    // The user's own microphone is not operated through this slot.
    if (uid == GetCurrentUserUID()) {
        return;
    }
    EnableUserAudio(uid, b_open);
    if (IMediaManager* tile = FindWallMediaManager(uid)) {
        tile->ToolBarControl().SetMicOpenState(b_open);
    }
}

void ModelVideoWall1VMv::slotAddPersonStar(quint64 uid, int add_count)
{
    // A member without a tile needs nothing here: when they go on the wall, FinishedOnWall asks
    // for the full number.
    if (IMediaManager* tile = FindWallMediaManager(uid)) {
        tile->ToolBarControl().AddStarNum(add_count);
    }
}
