/*
 * Builds the member rows and routes each member's events and states to the row that shows the
 * member. InitMemberList makes rows from the course's groups; a student who enters without a tile
 * goes to an ungrouped row, made on demand and deleted when its last member leaves. Several states
 * set for a member without a tile wait in m_pending and are replayed when AddEnteredUser makes
 * one. m_rows runs parallel to the list view's items, index for index, so both have to change
 * together. Height changes of the ungrouped row are collected into one queued fit.
 */
#include "MultiMemberListWidget.h"

#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZCourseHost.h"
#include "records/IQZUser.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"

#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {

// One table serves both connecting and disconnecting, so the destructor undoes exactly what the
// constructor connected.
const BusSubscription kListRows[] = {
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserLeaveRoom),
    BUS_ROW(IServiceQZRoomAudioCallback, OnAudioData),
};

} // namespace

MultiMemberListWidget::MultiMemberListWidget(QWidget* parent) : QWidget(parent)
{
    InitUI();
    ConnectBroadcastSignals(true);
}

MultiMemberListWidget::~MultiMemberListWidget()
{
    ConnectBroadcastSignals(false);
}

void MultiMemberListWidget::ConnectBroadcastSignals(bool connect)
{
    RegisterBusSubscriptions(this, kListRows, connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void MultiMemberListWidget::InitUI()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

// A class without a row shows only the list's white: the list view (a
// scroll area with its bars, its sheets parsed and matched) is made with
// the first row.
QListWidget* MultiMemberListWidget::MakeList()
{
    if (m_list != nullptr) {
        return m_list;
    }
    const QString scroll =
        IniManager::GetImageResFolderPath() + QStringLiteral("/room/1VMv/memberlist/scroll3.png");
    // Set on this widget, the sheet also reaches the scroll bars of the list, which are its
    // descendants.
    setStyleSheet(QStringLiteral("QScrollBar:vertical{border:none;background:white;width:4px;}"
                                 "QScrollBar::handle:vertical{min-height:4px;border-radius:2px;"
                                 "border-image:url(%1) 0 4 0 4 repeat repeat;}"
                                 "QScrollBar::sub-line:vertical,QScrollBar::add-line:vertical"
                                 "{height:0px;width:4px;background:white;}")
                      .arg(scroll));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list_members_"));
    m_list->setStyleSheet(QStringLiteral("QListWidget{border:none;background:rgb(255,255,255);}"
                                         "QListWidget::item{border:none;background:transparent;}"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    layout()->addWidget(m_list);
    // The place a list made with this widget would have by now: the rows
    // take its width as their hint.
    if (layout()->geometry().isValid()) {
        m_list->setGeometry(layout()->geometry());
    }
    // A child added to a widget already on screen starts hidden. Showing it here makes it visible
    // at once instead of at the layout's queued show.
    if (isVisible()) {
        m_list->show();
    }
    return m_list;
}

void MultiMemberListWidget::paintEvent(QPaintEvent* event)
{
    if (m_list == nullptr) {
        QPainter(this).fillRect(rect(), Qt::white);
    }
    QWidget::paintEvent(event);
}

// Mode 1 sizes a group row: one line of tiles plus 24 for the header. Mode 0 sizes a row without a
// header, four tiles wide and as many lines high as count needs. With a parent 300 wide, 296 / 4
// gives a width of 74 and a line of 96 + 10 = 106, so mode 1 with four members gives a height of
// 130 and mode 0 with five gives 212. A count of 0 in mode 0 gives height 0. The row's own margins
// come on top.
void MultiMemberListWidget::GetPersonWidthAndItemHeight(int mode, int count, int& width, int& height) const
{
    double available = kDefaultWidth;
    if (parentWidget() != nullptr) {
        // The four pixels equal the width the sheet in MakeList gives the vertical scroll bar.
        available = parentWidget()->width() - 4;
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("member list parent widget is null"));
    }
    int columns = count;
    // At least four columns keep the tiles of a group of two no wider than those of a group of
    // four, and rule out a division by zero.
    if (count < 4 || mode == 0) {
        columns = 4;
    }
    width = static_cast<int>(std::floor(available / columns));
    const int line = static_cast<int>(std::ceil(width * 96.0 / 74.0) + 10.0);
    if (mode == 1) {
        height = line + 24;
    } else if (mode == 0) {
        const int lines = count / columns + (count % columns != 0 ? 1 : 0);
        height = lines * line;
    }
}

qulonglong MultiMemberListWidget::LocalUid() const
{
    return m_user != nullptr ? m_user->GetUID() : 0;
}

// True only for the id with all 64 bits set. Both halves are tested, so an id with just its low
// half set is an ordinary group.
bool MultiMemberListWidget::IsUngrouped(qulonglong gid)
{
    return (gid & 0xFFFFFFFFULL) == 0xFFFFFFFFULL && (gid >> 32) == 0xFFFFFFFFULL;
}

// Fills in uid and name only; other fields keep their defaults. A null group gives an empty list,
// and null members are left out.
QList<MemberPersonInfo>
MultiMemberListWidget::CollectGroupMembers(const QSharedPointer<IQZGroup>& group) const
{
    QList<MemberPersonInfo> records;
    if (group.isNull()) {
        return records;
    }
    QList<QSharedPointer<IQZGroupMember>> members;
    group->GetMembers(members);
    for (const auto& member : members) {
        if (member.isNull()) {
            continue;
        }
        MemberPersonInfo record;
        record.uid = member->GetUid();
        record.name = member->GetName().toStdString();
        records.append(record);
    }
    return records;
}

void MultiMemberListWidget::InitMemberList(const RoomContext* context)
{
    m_context = context;
    if (context == nullptr) {
        return;
    }
    // These three are set before the first row is made, because AppendRow passes the teacher flag
    // on and LocalUid reads m_user for each new set of tiles.
    m_user = context->GetUser();
    m_course = context->GetCourse();
    m_teacherView = context->IsTeacher();
    const auto* videoCourse = dynamic_cast<const IQZCourse1VMv*>(m_course);
    if (videoCourse == nullptr) {
        return;
    }
    QList<QSharedPointer<IQZGroup>> groups;
    videoCourse->GetGroupList(groups);
    int width = 0;
    int height = 0;
    // Without groups, the virtual group's members share one row without a header, under that
    // group's own id. Entries and leaves treat it as the ungrouped row only if IsUngrouped accepts
    // that id.
    if (groups.isEmpty()) {
        QSharedPointer<IQZGroup> virtualGroup;
        videoCourse->GetVirtualGroup(virtualGroup);
        if (!virtualGroup.isNull()) {
            const QList<MemberPersonInfo> records = CollectGroupMembers(virtualGroup);
            GetPersonWidthAndItemHeight(0, records.size(), width, height);
            AddVirtualGroupRow(virtualGroup->GetGroupId(), records, 4, width, height);
        }
        return;
    }
    // Group rows share the column count of the largest group, so tiles are equally wide throughout
    // and each group fits on the single line that mode 1 allows for. Groups of 3 and 6 members
    // both get 6 columns.
    int columns = 4;
    for (const auto& group : groups) {
        if (!group.isNull()) {
            QList<QSharedPointer<IQZGroupMember>> members;
            group->GetMembers(members);
            columns = std::max(columns, static_cast<int>(members.size()));
        }
    }
    GetPersonWidthAndItemHeight(1, columns, width, height);
    for (const auto& group : groups) {
        if (group.isNull()) {
            continue;
        }
        const QList<MemberPersonInfo> records = CollectGroupMembers(group);
        // A group without members gets no row, so later calls with its id find nothing to change.
        if (!records.isEmpty()) {
            AddGroupRow(group->GetGroupId(), group->GetGroupName(), false, 0, records, columns, width,
                        height);
        }
    }
}

MultiMemberListItemWidget* MultiMemberListWidget::AppendRow(int showHeader, qulonglong gid,
                                                            const QString& name, bool micOpen, int starCount,
                                                            int columns, int width, int height)
{
    MakeList();
    auto* row = new MultiMemberListItemWidget(showHeader, columns, width, height, m_list);
    row->SetGroupInfo(m_teacherView, gid, name, micOpen, starCount);
    auto* item = new QListWidgetItem(m_list);
    // The list places its items by their hint, not by the widget set on them, so the hint takes
    // the row's fixed height. Code that changes the height later has to update the hint too.
    item->setSizeHint(QSize(m_list->width(), row->height()));
    m_list->setItemWidget(item, row);
    m_rows.push_back({gid, row});
    return row;
}

// A group id that already has a row is ignored, together with the members and states passed with
// it.
void MultiMemberListWidget::AddGroupRow(qulonglong gid, const QString& name, bool micOpen, int starCount,
                                        const QList<MemberPersonInfo>& records, int columns, int width,
                                        int height)
{
    if (RowOf(gid) != nullptr) {
        return;
    }
    MultiMemberListItemWidget* row = AppendRow(1, gid, name, micOpen, starCount, columns, width, height);
    row->SetPersonList(LocalUid(), records);
}

void MultiMemberListWidget::AddVirtualGroupRow(qulonglong gid, const QList<MemberPersonInfo>& records,
                                               int columns, int width, int height)
{
    MultiMemberListItemWidget* row = AppendRow(0, gid, QString(), false, 0, columns, width, height);
    row->SetPersonList(LocalUid(), records);
}

// Gives one line per row, with + for a member in class and - for one who is not, such as "7 Blue:
// 101+ 102-".
QStringList MultiMemberListWidget::ShownRows() const
{
    QStringList rows;
    for (const MemberRow& row : m_rows) {
        if (row.row == nullptr) {
            continue;
        }
        QStringList tiles;
        for (const auto* tile : row.row->Tiles()) {
            tiles << QString::number(tile->Uid()) + (tile->IsInClass() ? QLatin1Char('+') : QLatin1Char('-'));
        }
        // Name and tiles go in through one two-argument arg call, so a group name containing "%3"
        // is not taken for a place marker.
        rows << QStringLiteral("%1 %2: %3")
                    .arg(row.gid)
                    .arg(row.row->GroupName(), tiles.join(QLatin1Char(' ')));
    }
    return rows;
}

MultiMemberListItemWidget* MultiMemberListWidget::RowOf(qulonglong gid) const
{
    for (const MemberRow& row : m_rows) {
        if (row.gid == gid && row.row != nullptr) {
            return row.row;
        }
    }
    return nullptr;
}

// Null means that no row has a tile for the uid, which several setters below take as the cue to
// keep the state in m_pending.
MultiMemberListItemWidget* MultiMemberListWidget::RowShowing(qulonglong uid) const
{
    for (const MemberRow& row : m_rows) {
        if (row.row != nullptr && row.row->HasUser(uid)) {
            return row.row;
        }
    }
    return nullptr;
}

// ------------------------------------------------------ entry and leave

void MultiMemberListWidget::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    HandleUserEnterMsg(lpUsers);
}

void MultiMemberListWidget::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers)
{
    HandleUserLeaveMsg(lpUsers);
}

// Only students are listed; null users and other roles are ignored, here and when they leave.
void MultiMemberListWidget::HandleUserEnterMsg(const QSharedPointer<IQZRemoteUser>& user)
{
    if (user.isNull() || !roles::IsStudentRole(static_cast<int>(user->GetCourseRole()))) {
        return;
    }
    const qulonglong uid = user->GetUID();
    // The tile has to exist before the microphone state is set below, or that state would go to
    // m_pending instead.
    AddEnteredUser(uid, user->GetNickName());
    if (m_context == nullptr) {
        return;
    }
    const RoomMembers* members = m_context->GetRoomMembers();
    if (members == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("room memvers is null"));
        return;
    }
    // The bit counts in reverse: with CLASS_USER_RIGHT_MIC set, the microphone is passed on as
    // closed. Coming after AddEnteredUser, this replaces a waiting microphone state that was just
    // replayed.
    SetUserMicState(uid, (members->GetUserClassRight(uid) & CLASS_USER_RIGHT_MIC) == 0);
}

void MultiMemberListWidget::AddEnteredUser(qulonglong uid, const QString& name)
{
    MultiMemberListItemWidget* ungrouped = nullptr;
    for (const MemberRow& row : m_rows) {
        if (row.row == nullptr) {
            continue;
        }
        if (IsUngrouped(row.gid)) {
            ungrouped = row.row;
        }
        // A member who already has a tile, such as one listed from a group, only turns online;
        // waiting states are replayed just for a tile made below.
        if (row.row->HasUser(uid)) {
            row.row->SetUserOnline(uid);
            return;
        }
    }
    int width = 0;
    int height = 0;
    if (ungrouped == nullptr) {
        // The new row is sized for one member; the fit queued below can grow it once the count
        // needs more lines.
        GetPersonWidthAndItemHeight(0, 1, width, height);
        ungrouped = AppendRow(0, kUngroupedId, QString(), false, 0, 4, width, height);
    }
    MemberPersonInfo record;
    record.uid = uid;
    record.name = name.toStdString();
    ungrouped->AddPerson(LocalUid(), record);
    ungrouped->SetUserOnline(uid);
    ScheduleUngroupedFit(false);
    const auto pending = m_pending.find(uid);
    if (pending == m_pending.end()) {
        return;
    }
    // Copied first, since the erase destroys the entry. AddPerson has already run, so the setters
    // find the new tile and do not write back to m_pending. An empty icon path or a colour of 0
    // counts as not set and is not replayed.
    const PendingMemberState state = pending->second;
    m_pending.erase(pending);
    SetUserMicState(uid, state.mic_open);
    SetUserVideoWallState(uid, state.on_video_wall);
    SetHandUpState(uid, state.hand_up);
    if (!state.head_icon.isEmpty()) {
        SetUserHeadIcon(uid, state.head_icon);
    }
    SetUserStarCount(uid, state.star_count);
    if (state.pen_color != 0) {
        SetUserPenColor(uid, state.pen_color);
    }
}

void MultiMemberListWidget::HandleUserLeaveMsg(const QSharedPointer<IQZRemoteUser>& user)
{
    if (user.isNull() || !roles::IsStudentRole(static_cast<int>(user->GetCourseRole()))) {
        return;
    }
    RemoveLeftUser(user->GetUID());
}

// A group member's tile stays and turns offline, ready for AddEnteredUser to turn it online again.
// A member of the ungrouped row loses the tile, and the row goes with its last member.
void MultiMemberListWidget::RemoveLeftUser(qulonglong uid)
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        MultiMemberListItemWidget* row = m_rows[i].row;
        if (row == nullptr) {
            continue;
        }
        if (!IsUngrouped(m_rows[i].gid)) {
            if (row->HasUser(uid)) {
                row->SetUserOffline(uid);
                return;
            }
            continue;
        }
        row->RemoveUser(uid);
        if (row->GetUserCount() > 0) {
            ScheduleUngroupedFit(true);
            return;
        }
        // takeItem hands the item to the caller, hence the delete. It runs while i still means the
        // same row in the list and in m_rows; the erase below brings the two back in step.
        delete m_list->takeItem(static_cast<int>(i));
        row->setParent(nullptr);
        delete row;
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// The ungrouped row's height follows its count once per pass of the event
// loop: a resize lays out every tile of the row, and a class entering or
// leaving together resized it every few members (quadratic in the class).
void MultiMemberListWidget::ScheduleUngroupedFit(bool exact)
{
    // Once set, exact holds until the fit runs: if three students enter and one leaves before
    // that, the single fit is an exact one.
    m_fitExact = m_fitExact || exact;
    if (m_fitQueued) {
        return;
    }
    m_fitQueued = true;
    // The call is bound to this widget, so Qt drops it if the widget is destroyed first.
    QMetaObject::invokeMethod(
        this, [this]() { FitUngroupedRow(); }, Qt::QueuedConnection);
}

void MultiMemberListWidget::FitUngroupedRow()
{
    // The flags are cleared before the early returns, so a fit that finds nothing to do does not
    // keep the next one from being queued.
    const bool exact = m_fitExact;
    m_fitQueued = false;
    m_fitExact = false;
    if (m_list == nullptr) {
        return;
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        MultiMemberListItemWidget* row = m_rows[i].row;
        if (row == nullptr || !IsUngrouped(m_rows[i].gid)) {
            continue;
        }
        const int n = row->GetUserCount();
        if (n == 0) {
            return;
        }
        int width = 0;
        int height = 0;
        // With lines of 106, five members need 212, or 232 with the row's margins; a lone row
        // still 126 high from its first member grows to that.
        GetPersonWidthAndItemHeight(0, n, width, height);
        // An entry only grows a lone row; a leave fits it to its count.
        if (exact || (m_rows.size() == 1 && height + 20 > row->height())) {
            row->SetPersonAreaHeight(height);
            if (QListWidgetItem* item = m_list->item(static_cast<int>(i))) {
                item->setSizeHint(QSize(m_list->width(), height + 20));
            }
        }
        return;
    }
}

// ---------------------------------------------------------- member states

void MultiMemberListWidget::SetUserMicState(qulonglong uid, bool open)
{
    if (m_context == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("room_context_ is null"));
        return;
    }
    const RoomMembers* members = m_context->GetRoomMembers();
    // A user who is not in the room is dropped here rather than kept in m_pending;
    // HandleUserEnterMsg sets the microphone from the class right on entry.
    if (members == nullptr || !members->IsUserInRoom(uid)) {
        return;
    }
    // The teacher's lock wins over a request to open, so a locked member is shown, or kept in
    // m_pending, as closed. The lookup adds a false entry for a uid seen for the first time.
    if (m_teacherClosed[uid]) {
        open = false;
    }
    if (MultiMemberListItemWidget* row = RowShowing(uid)) {
        row->SetUserMicState(uid, open);
        return;
    }
    m_pending[uid].mic_open = open;
}

// Only records the lock; the tile follows at the next SetUserMicState, so a caller that wants it
// shown at once makes that call afterwards. Leaving does not clear the entry, so a member who
// comes back is still locked.
void MultiMemberListWidget::SetMicDisabledByTeacher(qulonglong uid, bool closed)
{
    m_teacherClosed[uid] = closed;
}

// Acts on the group's row only: member tiles keep their state, and nothing is stored for a group
// without a row.
void MultiMemberListWidget::SetGroupMicState(qulonglong gid, bool open)
{
    if (MultiMemberListItemWidget* row = RowOf(gid)) {
        row->SetGroupMicState(open);
    }
}

// Without a tile, the newest colour replaces an earlier waiting one.
void MultiMemberListWidget::SetUserPenColor(qulonglong uid, QRgb colour)
{
    if (MultiMemberListItemWidget* row = RowShowing(uid)) {
        row->SetUserPenColor(uid, colour);
        return;
    }
    m_pending[uid].pen_color = colour;
}

void MultiMemberListWidget::SetUserVideoWallState(qulonglong uid, bool onWall)
{
    if (MultiMemberListItemWidget* row = RowShowing(uid)) {
        row->SetUserVideoWallState(uid, onWall);
        return;
    }
    m_pending[uid].on_video_wall = onWall;
}

void MultiMemberListWidget::SetHandUpState(qulonglong uid, bool up)
{
    if (MultiMemberListItemWidget* row = RowShowing(uid)) {
        row->SetHandUpState(uid, up);
        return;
    }
    m_pending[uid].hand_up = up;
}

void MultiMemberListWidget::SetUserHeadIcon(qulonglong uid, const QString& path)
{
    if (MultiMemberListItemWidget* row = RowShowing(uid)) {
        row->SetUserHeadIcon(uid, path);
        return;
    }
    m_pending[uid].head_icon = path;
}

void MultiMemberListWidget::SetUserStarCount(qulonglong uid, int count)
{
    if (MultiMemberListItemWidget* row = RowShowing(uid)) {
        row->SetUserStarCount(uid, count);
        return;
    }
    m_pending[uid].star_count = count;
}

// Leaves rect untouched when no row shows the uid, so the caller's starting value is what remains.
void MultiMemberListWidget::GetUserStarRect(qulonglong uid, QRect& rect) const
{
    if (MultiMemberListItemWidget* row = RowShowing(uid)) {
        row->GetUserStarRect(uid, rect);
    }
}

void MultiMemberListWidget::GetGroupStarRect(qulonglong gid, QRect& rect) const
{
    if (MultiMemberListItemWidget* row = RowOf(gid)) {
        row->GetGroupStarRect(rect);
    }
}

// Also false when the group has no row at all.
bool MultiMemberListWidget::IsUserInGroup(qulonglong uid, qulonglong gid) const
{
    const MultiMemberListItemWidget* row = RowOf(gid);
    return row != nullptr && row->HasUser(uid);
}

// Counts for groups or members without a row are dropped here, whereas SetUserStarCount keeps a
// member's count for a later tile.
void MultiMemberListWidget::SetStarCounts(const QList<QPair<qulonglong, int>>& groups,
                                          const QList<QPair<qulonglong, int>>& members)
{
    for (const auto& group : groups) {
        if (MultiMemberListItemWidget* row = RowOf(group.first)) {
            row->SetGroupStarCount(group.second);
        }
    }
    for (const auto& member : members) {
        if (MultiMemberListItemWidget* row = RowShowing(member.first)) {
            row->SetUserStarCount(member.first, member.second);
        }
    }
}

void MultiMemberListWidget::OnAudioData(USERID uid, int volume, int)
{
    SetUserAudioVolume(uid, volume);
}

// A volume holds only for the moment, so it is not kept for a member without a tile.
void MultiMemberListWidget::SetUserAudioVolume(qulonglong uid, int volume)
{
    if (MultiMemberListItemWidget* row = RowShowing(uid)) {
        row->SetUserAudioVolume(uid, volume);
    }
}
