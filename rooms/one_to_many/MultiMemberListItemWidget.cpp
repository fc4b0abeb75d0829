/*
 * Keeps a row's tiles in step across three places: a map by uid for lookup, a vector in display
 * order, and the Qt grid, where a tile's item index equals its vector index. Adding and removing a
 * member change them together, and the tile at index i belongs in grid row i / columns, column i %
 * columns. The setters for one member find the tile through the map and pass the value on to it.
 * SetGroupInfo has to run before tiles are made, because each tile takes the teacher flag when it
 * is created.
 */
#include "MultiMemberListItemWidget.h"

#include "log/LogManager.h"

#include <QFrame>
#include <QGridLayout>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

namespace {

} // namespace

// A column count below one becomes one, since cells are found by dividing by it.
MultiMemberListItemWidget::MultiMemberListItemWidget(int showHeader, int columns, int personWidth,
                                                     int personAreaHeight, QWidget* parent)
    : QWidget(parent), m_showHeader(showHeader), m_personWidth(personWidth),
      m_personAreaHeight(personAreaHeight), m_columns(columns < 1 ? 1 : columns)
{
    InitUI();
}

// m_header stays null unless showHeader is exactly 1, so code that uses the header checks it
// first.
void MultiMemberListItemWidget::InitUI()
{
    // The extra 20 is the layout's margin of 10 above and 10 below. SetPersonAreaHeight and the
    // list's FitUngroupedRow add the same 20, so the three must change together.
    setFixedHeight(m_personAreaHeight + 20);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(4);
    if (m_showHeader == 1) {
        m_header = new MultiMemberGroupHeaderWidget(this);
        // The answer comes back through the signal's bool reference, so the slot must run during
        // the emit; a queued connection would leave the header without it.
        connect(m_header, &MultiMemberGroupHeaderWidget::signalIsHaveUserInClass, this,
                &MultiMemberListItemWidget::slotIsHaveUserInClass);
        column->addWidget(m_header);
        auto* line = new QFrame(this);
        line->setObjectName(QStringLiteral("line_spliter"));
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral(
            "#line_spliter{max-height:1px;border:none;border-bottom:1px solid rgb(244,244,244);}"));
        column->addWidget(line);
    }
    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("widget_person_container_"));
    column->addWidget(m_container);
    m_grid = new QGridLayout(m_container);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(0);
    m_grid->setVerticalSpacing(0);
}

void MultiMemberListItemWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_header != nullptr) {
        m_header->resize(width(), MultiMemberGroupHeaderWidget::kHeight);
    }
    if (m_container != nullptr) {
        // With a header the area height includes 24 for it, so an area of 130 leaves 106 for the
        // tiles.
        m_container->resize(width(), m_showHeader == 1 ? m_personAreaHeight - 24 : m_personAreaHeight);
    }
}

bool MultiMemberListItemWidget::BaseVerify() const
{
    if (m_container != nullptr && m_grid != nullptr) {
        return true;
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("[Info] %1")
               .arg(m_container == nullptr ? QStringLiteral("widget_person_container_ is nullptr")
                                           : QStringLiteral("grid layout is nullptr")));
    return false;
}

// The microphone state is stored along with the header's, so that the equality test in
// SetGroupMicState compares with what the header was given.
void MultiMemberListItemWidget::SetGroupInfo(bool teacherView, qulonglong gid, const QString& groupName,
                                             bool groupMicOpen, int starCount)
{
    m_teacherView = teacherView;
    m_gid = gid;
    m_groupName = groupName;
    m_groupMicOpen = groupMicOpen;
    if (m_header != nullptr) {
        m_header->SetGroupInfo(teacherView, gid, groupName, groupMicOpen, starCount);
    }
}

// The container is the tile's parent and destroys it with the row. m_byUid and m_ordered only
// borrow the pointer, so a tile deleted earlier must leave both.
MultiMemberListItemPersonWidget* MultiMemberListItemWidget::MakeTile(qulonglong localUid,
                                                                     const MemberPersonInfo& member)
{
    auto* tile = new MultiMemberListItemPersonWidget(m_personWidth, m_container);
    tile->SetPersonInfo(m_teacherView, localUid, member);
    return tile;
}

// Shown here with the grid held: Qt's own queued show of each new child
// activated the grid and, the child shown, invalidated it again, so every
// tile laid out every tile (a class entering was quadratic in its size).
// The grid lays the new tiles out once, at its next pass.
void MultiMemberListItemWidget::AddTile(MultiMemberListItemPersonWidget* tile, int row, int column)
{
    m_grid->addWidget(tile, row, column);
    m_grid->setEnabled(false);
    tile->show();
    m_grid->setEnabled(true);
}

// With four columns, position 5 is row 1, column 1, and the filler spans the remaining 3 columns.
// The grid owns the spacer from then on; m_filler is kept to recognise it when it is taken out
// again.
void MultiMemberListItemWidget::PlaceFiller(int position)
{
    const int column = position % m_columns;
    m_filler = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_grid->addItem(m_filler, position / m_columns, column, 1, m_columns - column);
    m_fillerIndex = position;
}

void MultiMemberListItemWidget::SetPersonList(qulonglong localUid, const QList<MemberPersonInfo>& members)
{
    if (!BaseVerify()) {
        return;
    }
    // A repeated uid is shown once; counted once too, so the filler still
    // follows the last tile.
    QList<MemberPersonInfo> unique;
    for (const MemberPersonInfo& member : members) {
        if (m_byUid.count(member.uid) == 0 &&
            std::none_of(unique.cbegin(), unique.cend(),
                         [&member](const MemberPersonInfo& seen) { return seen.uid == member.uid; })) {
            unique.append(member);
        }
    }
    const int n = unique.size();
    // Rounds up: 5 members in 4 columns need 2 grid rows. Cell 5 is the first without a member, so
    // the filler goes there and the loop stops; 8 members fill both rows and get no filler.
    const int rows = n / m_columns + (n % m_columns != 0 ? 1 : 0);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < m_columns; ++j) {
            const int d = i * m_columns + j;
            if (d >= n) {
                if (m_filler == nullptr) {
                    PlaceFiller(d);
                }
                break;
            }
            const MemberPersonInfo& member = unique.at(d);
            auto* tile = MakeTile(localUid, member);
            AddTile(tile, i, j);
            m_byUid[member.uid] = tile;
            m_ordered.push_back(tile);
        }
    }
}

// A uid that already has a tile is ignored, and the tile keeps the data it was made with.
void MultiMemberListItemWidget::AddPerson(qulonglong localUid, const MemberPersonInfo& member)
{
    if (!BaseVerify() || m_byUid.count(member.uid) != 0) {
        return;
    }
    const int b = static_cast<int>(m_ordered.size());
    // The filler holds the cell the new tile needs, so it goes first. With 5 tiles in 4 columns it
    // sits at 5; the tile takes that cell and a new filler starts at 6.
    if (b == m_fillerIndex) {
        RemoveLayoutItemAt(b);
        m_fillerIndex = -1;
    }
    auto* tile = MakeTile(localUid, member);
    AddTile(tile, b / m_columns, b % m_columns);
    m_byUid[member.uid] = tile;
    m_ordered.push_back(tile);
    // A tile in the last column completes its grid row: for the eighth tile in four columns, 7 % 4
    // + 1 is 4, so no filler follows.
    if (b % m_columns + 1 < m_columns && m_filler == nullptr) {
        PlaceFiller(b + 1);
    }
}

void MultiMemberListItemWidget::RemoveUser(qulonglong uid)
{
    if (!BaseVerify()) {
        return;
    }
    const auto found = m_byUid.find(uid);
    if (found == m_byUid.end()) {
        return;
    }
    MultiMemberListItemPersonWidget* gone = found->second;
    m_byUid.erase(found);
    const auto at = std::find(m_ordered.begin(), m_ordered.end(), gone);
    const int p = static_cast<int>(at - m_ordered.begin());
    // The grid's items are its tiles in order, the filler last. The items
    // of the tiles after the removed one come off the end and go back one
    // cell earlier as they are: a leave costs the tiles after it, with no
    // search of the grid and no queued show per moved tile, as adding their
    // widgets again would (that made a class leaving cubic in its size).
    if (m_filler != nullptr) {
        // With the filler gone, the vector index p is valid as a grid index too. The call also
        // resets m_filler and m_fillerIndex for the PlaceFiller below.
        RemoveLayoutItemAt(m_grid->count() - 1);
    }
    // Taking from the back keeps the indexes still to be visited from shifting, and the reverse
    // walk below restores the order. Removing p = 2 of 6 tiles moves the old tiles 3, 4 and 5 to
    // cells 2, 3 and 4.
    std::vector<QLayoutItem*> after;
    for (int i = m_grid->count() - 1; i > p; --i) {
        after.push_back(m_grid->takeAt(i));
    }
    // This frees only the layout item; the tile itself is deleted as gone, after its pointer has
    // left both containers.
    delete m_grid->takeAt(p);
    m_ordered.erase(at);
    delete gone;
    int cell = p;
    for (auto item = after.rbegin(); item != after.rend(); ++item, ++cell) {
        m_grid->addItem(*item, cell / m_columns, cell % m_columns);
    }
    const int e = static_cast<int>(m_ordered.size());
    if (e % m_columns != 0) {
        PlaceFiller(e);
    }
}

// takeAt passes ownership to the caller, so the item is deleted here. The filler branch also
// clears its pointer and index, so no later test meets a deleted spacer. The other branch deletes
// the widget but leaves m_byUid and m_ordered alone, so a caller aiming at a tile would have to
// update them itself.
void MultiMemberListItemWidget::RemoveLayoutItemAt(int index)
{
    if (!BaseVerify() || index < 0 || index >= m_grid->count()) {
        return;
    }
    QLayoutItem* item = m_grid->takeAt(index);
    if (item == nullptr) {
        return;
    }
    if (item == m_filler) {
        delete m_filler;
        m_filler = nullptr;
        m_fillerIndex = -1;
        return;
    }
    delete item->widget();
    delete item;
}

bool MultiMemberListItemWidget::HasUser(qulonglong uid) const
{
    return m_byUid.count(uid) != 0;
}

int MultiMemberListItemWidget::GetUserCount() const
{
    return static_cast<int>(m_ordered.size());
}

// Null for a uid without a tile in this row, which the setters below take as nothing to do.
MultiMemberListItemPersonWidget* MultiMemberListItemWidget::Tile(qulonglong uid) const
{
    const auto found = m_byUid.find(uid);
    return found == m_byUid.end() ? nullptr : found->second;
}

void MultiMemberListItemWidget::SetUserOnline(qulonglong uid)
{
    if (auto* tile = Tile(uid)) {
        tile->SetOnline();
    }
}

void MultiMemberListItemWidget::SetUserOffline(qulonglong uid)
{
    if (auto* tile = Tile(uid)) {
        tile->SetOffline();
    }
}

void MultiMemberListItemWidget::SetUserMicState(qulonglong uid, bool open)
{
    if (auto* tile = Tile(uid)) {
        tile->SetMicState(open);
    }
}

void MultiMemberListItemWidget::SetUserPenColor(qulonglong uid, QRgb colour)
{
    if (auto* tile = Tile(uid)) {
        tile->SetPenColor(colour);
    }
}

void MultiMemberListItemWidget::SetUserStarCount(qulonglong uid, int count)
{
    if (auto* tile = Tile(uid)) {
        tile->SetStarCount(count);
    }
}

void MultiMemberListItemWidget::SetUserAudioVolume(qulonglong uid, int volume)
{
    if (auto* tile = Tile(uid)) {
        tile->SetAudioVolume(volume);
    }
}

// False, with rect untouched, when the uid has no tile here; otherwise the tile's own answer.
bool MultiMemberListItemWidget::GetUserStarRect(qulonglong uid, QRect& rect) const
{
    auto* tile = Tile(uid);
    return tile != nullptr && tile->GetStarRect(rect);
}

void MultiMemberListItemWidget::SetUserVideoWallState(qulonglong uid, bool onWall)
{
    if (auto* tile = Tile(uid)) {
        tile->SetVideoWallState(onWall);
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("[Info] can not find the user"));
}

void MultiMemberListItemWidget::SetHandUpState(qulonglong uid, bool up)
{
    if (auto* tile = Tile(uid)) {
        tile->SetHandUpState(up);
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("[Info] can not find the user"));
}

void MultiMemberListItemWidget::SetUserHeadIcon(qulonglong uid, const QString& path)
{
    if (auto* tile = Tile(uid)) {
        tile->SetPersonHeadIcon(path);
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("can not find the user(%1)").arg(uid));
}

// Changes the row's state and its header only; the members' microphones go through
// SetUserMicState.
void MultiMemberListItemWidget::SetGroupMicState(bool open)
{
    if (open == m_groupMicOpen) {
        return;
    }
    m_groupMicOpen = open;
    if (m_header != nullptr) {
        m_header->SetGroupMicOpen(open);
    }
}

void MultiMemberListItemWidget::SetGroupStarCount(int count)
{
    if (m_header != nullptr) {
        m_header->SetGroupStarCount(count);
    }
}

void MultiMemberListItemWidget::GetGroupStarRect(QRect& rect) const
{
    if (m_header != nullptr) {
        m_header->GetGroupStarRect(rect);
    }
}

// The height is stored before the resize because resizeEvent reads it to size the container.
void MultiMemberListItemWidget::SetPersonAreaHeight(int height)
{
    m_personAreaHeight = height;
    setFixedHeight(height + 20);
}

// Only ever sets the flag to true. A row with nobody in class leaves the caller's value, so the
// caller has to start with false.
void MultiMemberListItemWidget::slotIsHaveUserInClass(bool& b_have_user_in_class)
{
    for (const auto* tile : m_ordered) {
        if (tile->IsInClass()) {
            b_have_user_in_class = true;
            return;
        }
    }
}
