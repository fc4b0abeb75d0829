/*
 * Keeps the room's member list in step with the class's shared state and carries out the teacher's
 * microphone commands. Entries from consistent storage enter through the model, which sorts them
 * by key, reads the number in the key and calls the view, and the view hands the change to the
 * list widget. Commands go the other way: the room bridge asks for one member or a whole group,
 * and the model writes the entries, adjusts the class rights, updates the list and logs the
 * action. The view also owns the logic of the single control panel that pops up for a member.
 */
#include "MultiMember1VMv.h"

#include "Microphone1VMv.h"
#include "MultiMemberListWidget.h"
#include "PersonControlPanelWnd.h"
#include "classrules/ClassRules.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZCourseHost.h"
#include "room/ClassNotices.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"
#include "svc/SVCManager.h"

#include <QCursor>

namespace {

using classrules::ClassKey;
using classrules::KeyFor;
using classrules::KeyText;

constexpr int kMicEvent = 1;
constexpr int kMicModule = 1;

// The number an entry's key carries; a key that names none is logged and
// left alone.
bool NumberIn(ClassKey kind, const QString& key, quint64* number)
{
    if (classrules::NumberIn(kind, key, number)) {
        return true;
    }
    // The key comes from shared class data, so no more than its first 80 characters go into the
    // log.
    QZ_LOG_FN(QStringLiteral("ModelMultiMember1VMv::OnConsistentStorageNotify"), LogLevel::Info,
              QStringLiteral("key %1 names no member, ignored").arg(key.left(80)));
    return false;
}

} // namespace

// ------------------------------------------------------------- the model

ModelMultiMember1VMv::ModelMultiMember1VMv(const RoomContext* context) : RoomModelDelegate(context)
{
    connect(this, &ModelMultiMember1VMv::signalUserHandup, RoomBridge::GetInstance(),
            &RoomBridge::signalUserHandUp);
    connect(RoomBridge::GetInstance(), &RoomBridge::signalEnableMic, this,
            &ModelMultiMember1VMv::slotEnableMic);
}

void ModelMultiMember1VMv::RegisterObserver()
{
    // The model hands out its own pointer here, so each registration needs the matching
    // UnRegisterObserver before the model goes away.
    AddClassMgrSink(this);
}

void ModelMultiMember1VMv::UnRegisterObserver()
{
    RemoveClassMgrSink(this);
}

// The whiteboard's own model takes the colour for the board.
int ModelMultiMember1VMv::OnGetPenColorNotify(const GetPenColor_S2C* record)
{
    if (record == nullptr) {
        return 0;
    }
    // The mask keeps the low 24 bits, red, green and blue: 0xFF12AB34 becomes 0x12AB34. This also
    // keeps the text below at six hex digits or fewer.
    const QRgb colour = static_cast<quint32>(room::Read(*record).color) & 0xFFFFFFu;
    // Short colours are padded on the left with spaces, not zeros: 0x0000FF is stored as four
    // spaces and "ff". OnCSPenColor therefore has to trim the value before it parses it.
    SVCManager::GetInstance()->AddConsistentStorage(
        GetCID(), KeyFor(ClassKey::PenColor, GetCurrentUserUID()),
        QStringLiteral("%1").arg(colour, 6, 16, QLatin1Char(' ')));
    if (auto* view = GetMultiMemberView()) {
        view->SetUserPenColor(GetCurrentUserUID(), colour);
    }
    return 0;
}

void ModelMultiMember1VMv::RegisterConsistentStorageHandle()
{
    RoomModelDelegate::RegisterConsistentStorageHandle();
    // These are the same five kinds that OnConsistentStorageNotify tells apart. A new kind has to
    // be added in both places to be registered and handled.
    for (const ClassKey key : {ClassKey::HandUp, ClassKey::GroupMute, ClassKey::MicByTeacher,
                               ClassKey::MicByMe, ClassKey::PenColor}) {
        RegisterConsistentStorageKey(KeyText(key));
    }
}

ViewMultiMember1VMv* ModelMultiMember1VMv::GetMultiMemberView() const
{
    return dynamic_cast<ViewMultiMember1VMv*>(GetRoomView().get());
}

void ModelMultiMember1VMv::OnConsistentStorageNotify(quint64, quint8, quint64, QString key, QString value)
{
    // The tests run in order and the first matching prefix wins, so a new key text must not begin
    // with the text of a kind tested earlier.
    if (key.startsWith(KeyText(ClassKey::HandUp))) {
        OnCSHandUp(key, value);
    } else if (key.startsWith(KeyText(ClassKey::GroupMute))) {
        OnCSGroupMuteFlag(key, value);
    } else if (key.startsWith(KeyText(ClassKey::MicByTeacher))) {
        OnCSDisableMicByTea(key, value);
    } else if (key.startsWith(KeyText(ClassKey::MicByMe))) {
        OnCSDisableMicByMe(key, value);
    } else if (key.startsWith(KeyText(ClassKey::PenColor))) {
        OnCSPenColor(key, value);
    }
}

void ModelMultiMember1VMv::OnCSHandUp(const QString& key, const QString& value)
{
    if (key.isEmpty()) {
        return;
    }
    quint64 uid = 0;
    if (!NumberIn(ClassKey::HandUp, key, &uid)) {
        return;
    }
    // An empty value has a meaning here, unlike in the other handlers: it lowers the hand.
    // "handup_42" with the value "42" signals (42, true), and the same key with an empty value
    // signals (42, false).
    emit signalUserHandup(uid, !value.isEmpty());
}

void ModelMultiMember1VMv::OnCSGroupMuteFlag(const QString& key, const QString& value)
{
    if (key.isEmpty() || value.isEmpty()) {
        return;
    }
    quint64 gid = 0;
    if (!NumberIn(ClassKey::GroupMute, key, &gid)) {
        return;
    }
    // The entry says "muted" while the list wants "open", hence the negation in the call below:
    // "1" shows the group's microphone as closed, "0" as open.
    const bool closed = value.toLongLong() > 0;
    if (auto* view = GetMultiMemberView()) {
        view->SetGroupMicState(gid, !closed);
    }
}

void ModelMultiMember1VMv::OnCSDisableMicByTea(const QString& key, const QString& value)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnCSDisableMicByTea(%1, %2)").arg(key, value));
    if (key.isEmpty() || value.isEmpty()) {
        return;
    }
    quint64 uid = 0;
    if (!NumberIn(ClassKey::MicByTeacher, key, &uid)) {
        return;
    }
    const bool closed = value.toLongLong() != 0;
    if (auto* view = GetMultiMemberView()) {
        // The teacher's entry sets two things in the list, the lock and the microphone state. The
        // member's own entry, in OnCSDisableMicByMe, changes only the state and leaves the lock
        // alone.
        view->SetMicDisabledByTeacher(uid, closed);
        view->SetUserMicState(uid, !closed);
    }
}

void ModelMultiMember1VMv::OnCSDisableMicByMe(const QString& key, const QString& value)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnCSDisableMicByMe(%1, %2)").arg(key, value));
    if (key.isEmpty() || value.isEmpty()) {
        return;
    }
    quint64 uid = 0;
    if (!NumberIn(ClassKey::MicByMe, key, &uid)) {
        return;
    }
    const bool closed = value.toLongLong() != 0;
    if (auto* view = GetMultiMemberView()) {
        view->SetUserMicState(uid, !closed);
    }
}

void ModelMultiMember1VMv::OnCSPenColor(const QString& key, const QString& value)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnCSPenColor(%1, %2)").arg(key, value));
    if (key.isEmpty() || value.isEmpty()) {
        return;
    }
    quint64 uid = 0;
    if (!NumberIn(ClassKey::PenColor, key, &uid)) {
        return;
    }
    bool ok = false;
    // The text is read as hexadecimal without its padding, so four spaces and "ff" give 255. Text
    // that is no hex number, or one too large for 32 bits, clears ok and leaves the member's
    // colour unchanged.
    const uint colour = value.trimmed().toUInt(&ok, 16);
    if (!ok) {
        QZ_LOG(LogLevel::Info, QStringLiteral("color is error"));
        return;
    }
    if (auto* view = GetMultiMemberView()) {
        view->SetUserPenColor(uid, colour);
    }
}

// Returns false only when there is no course of the one-to-many type. The flag virtualGroup is set
// to true for the stand-by group but is not cleared otherwise, so callers start it at false.
bool ModelMultiMember1VMv::GetRoomGroupMembers(QList<QSharedPointer<IQZGroup>>& groups,
                                               bool& virtualGroup) const
{
    const auto* course = dynamic_cast<const IQZCourse1VMv*>(GetCourse());
    if (course == nullptr) {
        return false;
    }
    course->GetGroupList(groups);
    if (groups.isEmpty()) {
        QSharedPointer<IQZGroup> group;
        course->GetVirtualGroup(group);
        // The group is appended without a null test, so the list may hold a null pointer and each
        // user of the list has to check its elements.
        groups.append(group);
        virtualGroup = true;
    }
    return true;
}

// Gives the members of each group their starting class rights; a skip flag leaves the right of
// that kind untouched. As the microphone right stands for a closed microphone, members start muted
// in the records. No storage entry is written and the list is not updated here.
void ModelMultiMember1VMv::InitUserRight(bool skipMic, bool skipVideo)
{
    QList<QSharedPointer<IQZGroup>> groups;
    bool virtualGroup = false;
    if (!GetRoomGroupMembers(groups, virtualGroup)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("GetRoomGroupMembers return false"));
        return;
    }
    for (const auto& group : groups) {
        InitGroupMembersRight(group, skipMic, skipVideo);
    }
}

void ModelMultiMember1VMv::InitGroupMembersRight(const QSharedPointer<IQZGroup>& group, bool skipMic,
                                                 bool skipVideo)
{
    RoomMembers* members = GetRoomContext() ? GetRoomContext()->GetRoomMembers() : nullptr;
    if (members == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("room members is null"));
        return;
    }
    if (group.isNull()) {
        return;
    }
    QList<QSharedPointer<IQZGroupMember>> list;
    group->GetMembers(list);
    for (const auto& member : list) {
        if (member.isNull()) {
            continue;
        }
        if (!skipMic) {
            members->AddUserClassRight(member->GetUid(), CLASS_USER_RIGHT_MIC);
        }
        if (!skipVideo) {
            members->AddUserClassRight(member->GetUid(), CLASS_USER_RIGHT_VIDEO);
        }
    }
}

void ModelMultiMember1VMv::EnableGroupMic(quint64 gid, bool enable)
{
    QList<QSharedPointer<IQZGroup>> groups;
    bool virtualGroup = false;
    if (!GetRoomGroupMembers(groups, virtualGroup)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("GetRoomGroupMembers return false"));
        return;
    }
    for (const auto& group : groups) {
        // Only the first group with this id is handled. The virtual group of a course without
        // groups is found in the same way, by its own id.
        if (!group.isNull() && group->GetGroupId() == gid) {
            EnableGroupMembersMic(group, enable);
            break;
        }
    }
    // The group entry follows the entries of its members. Muting group 5 stores "1" for each
    // member's lock and then "1" under the key of group 5. It is also written when no group
    // matched gid, but not when the course is missing.
    SVCManager::GetInstance()->AddConsistentStorage(GetCID(), KeyFor(ClassKey::GroupMute, gid),
                                                    enable ? QStringLiteral("0") : QStringLiteral("1"));
}

void ModelMultiMember1VMv::EnableGroupMembersMic(const QSharedPointer<IQZGroup>& group, bool enable)
{
    // Without the member records the whole group is skipped, so no member entry is written.
    // EnableUserMic, called for a single member, does without the records and still writes its
    // entry.
    if (GetRoomContext() == nullptr || GetRoomContext()->GetRoomMembers() == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("room members is null"));
        return;
    }
    if (group.isNull()) {
        return;
    }
    QList<QSharedPointer<IQZGroupMember>> list;
    group->GetMembers(list);
    for (const auto& member : list) {
        if (member.isNull()) {
            continue;
        }
        // The trigger changes nothing but the action number in the course log; lock, right and
        // list are treated as for a single member.
        EnableUserMic(member->GetUid(), enable, MicTrigger::WholeGroup);
        emit signalUpdateMicState(member->GetUid(), enable);
    }
}

void ModelMultiMember1VMv::slotEnableMic(qulonglong uid, bool b_enable)
{
    EnableUserMic(uid, b_enable, MicTrigger::OneMember);
    emit signalUpdateMicState(uid, b_enable);
}

void ModelMultiMember1VMv::EnableUserMic(quint64 uid, bool enable, MicTrigger trigger)
{
    // The entry stores "disabled", so it is the reverse of enable: opening writes "0" and closing
    // writes "1". ModelMicStudentMe1VMv on the student's client reads it in the same sense.
    SVCManager::GetInstance()->AddConsistentStorage(GetCID(), KeyFor(ClassKey::MicByTeacher, uid),
                                                    enable ? QStringLiteral("0") : QStringLiteral("1"));
    if (RoomMembers* members = GetRoomContext() ? GetRoomContext()->GetRoomMembers() : nullptr) {
        if (enable) {
            members->RemoveUserClassRight(uid, CLASS_USER_RIGHT_MIC);
        } else {
            members->AddUserClassRight(uid, CLASS_USER_RIGHT_MIC);
        }
    }
    // The list is updated at once, without waiting for the entry to come back as a notification.
    // If it does come back, OnCSDisableMicByTea sets the same two values again.
    if (auto* view = GetMultiMemberView()) {
        view->SetMicDisabledByTeacher(uid, !enable);
        view->SetUserMicState(uid, enable);
    }
    // The log tells four cases apart: a single member gives 1 for opening and 0 for closing, a
    // whole group gives 6 and 7, logged once for each member.
    const int action = trigger == MicTrigger::OneMember ? (enable ? 1 : 0) : (enable ? 6 : 7);
    InsertLog(CourseDataLogEvent(kMicEvent), CourseDataLogAction(action), uid,
              CourseDataLogModule(kMicModule), CourseDataLogStatus(0), QString());
}

void ModelMultiMember1VMv::slotUpdateMicState(qulonglong uid, bool b_enable)
{
    // This slot and the next one only change what the list shows; no entry, class right or log
    // record is written.
    if (auto* view = GetMultiMemberView()) {
        view->SetUserMicState(uid, b_enable);
    }
}

void ModelMultiMember1VMv::slotUpdateGroupMicState(qulonglong gid, bool b_enable)
{
    if (auto* view = GetMultiMemberView()) {
        view->SetGroupMicState(gid, b_enable);
    }
}

// -------------------------------------------------------------- the view

ViewMultiMember1VMv::ViewMultiMember1VMv(const RoomContext* context) : RoomViewDelegate(context)
{
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(bridge, &RoomBridge::signalShowPersonControlPanel, this,
            &ViewMultiMember1VMv::slotShowPersonControlPanel);
    connect(bridge, &RoomBridge::signalDestroyPanel, this, &ViewMultiMember1VMv::slotDestroyControlPanel);
    connect(bridge, &RoomBridge::signalClosePanel, this, &ViewMultiMember1VMv::slotCloseControlPanel);
    // Group requests arrive at the view and are passed to the model by slotEnableGroupMic, while
    // requests for a single member go straight to the model's slotEnableMic.
    connect(bridge, &RoomBridge::signalOperateGroupMic, this, &ViewMultiMember1VMv::slotEnableGroupMic);
}

// The panel's parent is the room widget, which deletes it if it goes
// first.
ViewMultiMember1VMv::~ViewMultiMember1VMv() = default;

void ViewMultiMember1VMv::DestroyAllWnd()
{
    DestroyControlPanel();
    RoomViewDelegate::DestroyAllWnd();
}

void ViewMultiMember1VMv::PlaceControlPanel(int width, QPoint& topLeft, QString& picture, int& side) const
{
    const QString folder = IniManager::GetImageResFolderPath() + QStringLiteral("/room/1VMv/memberlist");
    picture = folder + QStringLiteral("/personcontrol_bg_right.png");
    side = 0;
    const QWidget* room = GetRoomWidget();
    // Compares the room's right edge with the panel's right edge in global coordinates. With the
    // room ending at 1000, a panel 200 wide placed at 900 would reach 1100, so it moves to 700 and
    // its right edge lands on the old position 900. Without a room widget the panel stays on the
    // right.
    if (room != nullptr && room->mapToGlobal(QPoint(room->width(), 0)).x() < topLeft.x() + width) {
        side = 1;
        topLeft.rx() -= width;
        picture = folder + QStringLiteral("/personcontrol_bg_left.png");
    }
}

void ViewMultiMember1VMv::slotShowPersonControlPanel(int window_height, QPoint topLeft, qulonglong uid,
                                                     bool b_open_mic)
{
    // Removing the old panel first means that at most one exists, always built for the uid just
    // asked for.
    DestroyControlPanel();
    const int height = window_height + 2;
    // The width follows the design's proportions. In integer arithmetic the multiplication has to
    // come before the division, or the ratio itself would be cut to a whole number.
    const int width = height * PersonControlPanelWnd::kDesignWidth / PersonControlPanelWnd::kDesignHeight;
    QString picture;
    int side = 0;
    // The position and the picture may both change in this call, so it has to run before the panel
    // is built and moved.
    PlaceControlPanel(width, topLeft, picture, side);
    auto* parent = RoomWindowParent();
    m_panel = side == 1 ? new PersonControlPanelWnd(height, side, picture, 30, 1, 1, 1, parent)
                        : new PersonControlPanelWnd(height, side, picture, 1, 1, 30, 1, parent);
    m_panel->SetUser(uid, b_open_mic);
    m_panel->move(topLeft);
    m_panel->show();
}

void ViewMultiMember1VMv::slotDestroyControlPanel()
{
    if (!m_panel) {
        return;
    }
    // The corner is taken at (width, height), and QRect counts its bottom-right point as inside,
    // so the area reaches one pixel past the panel on the right and at the bottom.
    const QRect over(m_panel->mapToGlobal(QPoint(0, 0)),
                     m_panel->mapToGlobal(QPoint(m_panel->width(), m_panel->height())));
    // The request is ignored while the mouse is over the panel, which keeps it usable when the
    // pointer moves onto it.
    if (!over.contains(QCursor::pos())) {
        DestroyControlPanel();
    }
}

void ViewMultiMember1VMv::slotCloseControlPanel()
{
    if (m_panel) {
        // The panel is only hidden. The object stays until the next show request, a destroy
        // request or the end of its parent.
        m_panel->hide();
    }
}

void ViewMultiMember1VMv::DestroyControlPanel()
{
    // m_panel tracks the widget and turns null if the parent has already deleted it, so this can
    // be called again or after the room widget is gone.
    if (m_panel) {
        m_panel->close();
        delete m_panel.data();
    }
    m_panel = nullptr;
}

MultiMemberListWidget* ViewMultiMember1VMv::FindMemberList() const
{
    const RoomContext* context = GetRoomContext();
    const QWidget* room = context ? context->GetRoomWidget() : nullptr;
    if (room == nullptr) {
        return nullptr;
    }
    // The list is found by type and object name, so the name must match the one given to the
    // widget in the room's layout.
    return room->findChild<MultiMemberListWidget*>(QStringLiteral("member_list_table"));
}

void ViewMultiMember1VMv::InitView()
{
    RoomViewDelegate::InitView();
    m_list = FindMemberList();
    // The list is filled before the starting rights are set. If it is missing, the rights are
    // still set and the view's setters do nothing.
    if (m_list) {
        m_list->InitMemberList(GetRoomContext());
    }
    if (auto* model = dynamic_cast<ModelMultiMember1VMv*>(GetRoomModel())) {
        model->InitUserRight(false, false);
    }
}

void ViewMultiMember1VMv::SetGroupMicState(quint64 gid, bool open)
{
    // As in the other setters of this view, a change that arrives while there is no list is
    // dropped, not kept for later.
    if (m_list) {
        m_list->SetGroupMicState(gid, open);
    }
}

void ViewMultiMember1VMv::SetUserMicState(quint64 uid, bool open)
{
    if (m_list) {
        m_list->SetUserMicState(uid, open);
    }
}

void ViewMultiMember1VMv::SetUserPenColor(quint64 uid, QRgb colour)
{
    if (m_list) {
        m_list->SetUserPenColor(uid, colour);
    }
}

void ViewMultiMember1VMv::SetMicDisabledByTeacher(quint64 uid, bool closed)
{
    if (m_list) {
        m_list->SetMicDisabledByTeacher(uid, closed);
    }
}

void ViewMultiMember1VMv::slotEnableGroupMic(qulonglong gid, bool b_enable)
{
    if (auto* model = dynamic_cast<ModelMultiMember1VMv*>(GetRoomModel())) {
        model->EnableGroupMic(gid, b_enable);
    }
}

void ViewMultiMember1VMv::slotGetUserListStarPos(qulonglong uid, QRect& rect_star)
{
    // The rectangle is passed by reference and read right after the emit, so receivers must be
    // connected directly; a queued one would answer too late. A position on the video wall wins,
    // and the list is asked only while the rectangle is still null. Callers should pass in a null
    // rectangle, because any other would skip the list.
    emit signalGetWallVideoStarPos(uid, rect_star);
    if (rect_star.isNull() && m_list) {
        m_list->GetUserStarRect(uid, rect_star);
    }
}

void ViewMultiMember1VMv::slotGetGroupStarPos(qulonglong gid, QRect& rect_star)
{
    // Groups are looked up in the list alone. Without a list the caller's rectangle comes back
    // unchanged.
    if (m_list) {
        m_list->GetGroupStarRect(gid, rect_star);
    }
}

void ViewMultiMember1VMv::slotUpdateUserWallVideoState(qulonglong uid, bool b_on_wall)
{
    if (m_list) {
        // The wall state also drives the microphone display: a member going onto the wall is shown
        // with an open microphone, one leaving it with a closed one. Only the list changes here,
        // not the stored entries or the class rights.
        m_list->SetUserMicState(uid, b_on_wall);
        m_list->SetUserVideoWallState(uid, b_on_wall);
    }
}

void ViewMultiMember1VMv::slotUpdateHandUpState(qulonglong uid, bool b_handup)
{
    if (m_list) {
        m_list->SetHandUpState(uid, b_handup);
    }
}
