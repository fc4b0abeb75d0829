/*
 * Tracks which media managers have their video on the wall, limits their number and moves their
 * windows when the wall area changes. The list holds weak pointers and owns nothing, so dead
 * entries are pruned before it is counted or searched. Adding checks the limit and then places the
 * window; removing drops the entry and clears the on-wall flag. An area change scales from the
 * previous area, so the new one is stored only after the windows have moved.
 */
#include "room_ui/WallVideoManager.h"

#include "classrules/ClassRules.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/RoomContext.h"
#include "room_ui/VideoWallWidgets.h"
#include "strategy/STRUNAManager.h"
#include "svc/SVCManager.h"
#include "widgets/MaskMessageBox.h"
#include "widgets/RoomBox.h"

#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

WallVideoManager::WallVideoManager(RoomContext* context, QObject* parent)
    : QObject(parent), m_context(context)
{
    LoadMaxCount();
}

WallVideoManager::~WallVideoManager() = default;

void WallVideoManager::LoadMaxCount()
{
    QJsonValue node;
    STRUNAManager* strategy = STRUNAManager::GetInstance();
    if (!strategy->GetSTRUNANode(QStringLiteral("WALLVIDEOMAXCOUNT"), node) || !node.isObject()) {
        return;
    }
    const int count =
        strategy->GetSTRUNANodeValue(node.toObject(), QStringLiteral("MaxCount"), kDefaultMaxCount);
    // A maximum of 0 would leave HasRoomFor(1) false even on an empty wall, so only positive
    // counts replace the present value.
    if (count <= 0) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("wall maximum %1 refused, %2 kept").arg(count).arg(m_wallMaxCount));
        return;
    }
    m_wallMaxCount = count;
}

// Copies nothing from the objects. m_course is read again when windows are placed and statistics
// sent, so it must stay valid until replaced; null is accepted there.
void WallVideoManager::SetUserCourse(const IQZUser* user, const IQZCourse* course)
{
    m_user = user;
    m_course = course;
}

QWidget* WallVideoManager::RoomWidget() const
{
    // The room's window; the manager only parents its tip to it.
    return m_context ? m_context->RoomWindowParent() : nullptr;
}

// A QPointer becomes null when its object is destroyed, so this drops the dead entries. Loops that
// use an entry without a null test depend on it.
void WallVideoManager::Prune()
{
    m_wallVideos.removeAll(QPointer<IMediaManager>());
}

// With a maximum of 4, three living entries leave room for one more (3 + 1 <= 4) and four do not.
bool WallVideoManager::HasRoomFor(int count)
{
    Prune();
    return m_wallVideos.size() + count <= m_wallMaxCount;
}

void WallVideoManager::ShowLimitBox()
{
    // A known user without a teaching role gets no box; with no user set the box is shown.
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user && !roles::IsTeachingRole(user->GetRoleStyle())) {
        return;
    }
    const QString title = tr("#TIP_TITLE");
    const QString text =
        tr("#TIP_WALLVIDEO_STRING_MAX_COUNT").replace(QStringLiteral("%1"), QString::number(m_wallMaxCount));
    const QString confirm = tr("#TIP_COMFIRM");
    const QString cancel = tr("#TIP_CANCEL");
    QWidget* room = RoomWidget();
    // Only a notice: its answer is not read, and nothing of the manager is
    // touched after it.
    RunRoomBox(this, IMaskMessageBox::MakeModalMaskMessageBox(title, text, confirm, cancel, true, room));
}

bool WallVideoManager::CanAddWallVideo()
{
    if (HasRoomFor(1)) {
        return true;
    }
    ShowLimitBox();
    return false;
}

bool WallVideoManager::AddUserWallVideo(IMediaManager* manager, const QRect& geometry)
{
    if (!manager || manager->Member().GetUID() == 0) {
        return false;
    }
    // Events handled while the limit box is open can delete the manager or this object. A false
    // result returns before any member is read.
    QPointer<IMediaManager> guard(manager);
    const QPointer<WallVideoManager> self(this);
    if (!CanAddWallVideo() || !self || !guard) {
        return false;
    }
    return PlaceWallVideo(manager, geometry);
}

// Opens no box when the wall is full. A manager already listed is only moved: it takes no second
// place and skips the count.
bool WallVideoManager::PlaceWallVideo(IMediaManager* manager, const QRect& geometry)
{
    if (!manager || manager->Member().GetUID() == 0) {
        return false;
    }
    QPointer<IMediaManager> guard(manager);
    QWidget* window = manager->VideoControl().GetVideoWindow();
    if (!m_wallVideos.contains(guard)) {
        if (!HasRoomFor(1)) {
            return false;
        }
        // A new video needs the present areas now, since later changes reach only managers in the
        // list.
        manager->WallPlacement().SetVideoOnWall(true);
        manager->WallPlacement().SetWallRect(m_validMoveRect);
        manager->WallPlacement().SetWallRects(m_lastValidArea, m_offWallArea);
        if (window) {
            window->setGeometry(geometry);
        }
        QZ_LOG(LogLevel::Info, QStringLiteral("will add video : %1,x:%2,y:%3,h:%4")
                                   .arg(manager->Member().GetUID())
                                   .arg(geometry.x())
                                   .arg(geometry.y())
                                   .arg(geometry.height()));
        m_wallVideos.append(guard);
    } else if (window) {
        window->setGeometry(geometry);
    }
    return true;
}

bool WallVideoManager::RemoveUserWallVideo(quint64 uid)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("RemoveUserWallVideo : %1").arg(uid));
    Prune();
    for (int i = 0; i < m_wallVideos.size(); ++i) {
        IMediaManager* manager = m_wallVideos.at(i);
        if (manager->Member().GetUID() == uid) {
            // The entry goes first, so code reached from SetVideoOnWall no longer finds this entry
            // in the list.
            m_wallVideos.removeAt(i);
            manager->WallPlacement().SetVideoOnWall(false);
            QZ_LOG(LogLevel::Info, QStringLiteral("will remove video : %1").arg(uid));
            return true;
        }
    }
    return false;
}

bool WallVideoManager::RemoveAllWallVideos()
{
    Prune();
    // Walks a copy, so a change to m_wallVideos during SetVideoOnWall cannot disturb the loop.
    // Entries are tested because an earlier call may have destroyed a later manager.
    const QList<QPointer<IMediaManager>> videos = m_wallVideos;
    m_wallVideos.clear();
    for (const QPointer<IMediaManager>& manager : videos) {
        if (manager) {
            manager->WallPlacement().SetVideoOnWall(false);
        }
    }
    return true;
}

bool WallVideoManager::IsUserOnWall(quint64 uid)
{
    return uid != 0 && FindWallVideo(uid) != nullptr;
}

IMediaManager* WallVideoManager::FindWallVideo(quint64 uid)
{
    Prune();
    for (const QPointer<IMediaManager>& manager : m_wallVideos) {
        if (manager->Member().GetUID() == uid) {
            return manager;
        }
    }
    return nullptr;
}

// The plain pointers do not turn null when a manager is destroyed, so use the result at once.
QList<IMediaManager*> WallVideoManager::GetWallVideos()
{
    Prune();
    QList<IMediaManager*> videos;
    for (const QPointer<IMediaManager>& manager : m_wallVideos) {
        videos.append(manager.data());
    }
    return videos;
}

void WallVideoManager::SetValidMoveRect(int wbLeft, int wbTop, int x, int y, int w, int h)
{
    // x and y count from the wbLeft, wbTop corner: wbLeft 100 and x 20 give a left edge of 120.
    // The result is kept for videos placed later.
    m_validMoveRect = QRect(wbLeft + x, wbTop + y, w, h);
    for (IMediaManager* manager : GetWallVideos()) {
        manager->WallPlacement().SetWallRect(m_validMoveRect);
    }
}

void WallVideoManager::UpdateWallAreas(const QRect& wall, const QRect& offWall)
{
    for (IMediaManager* manager : GetWallVideos()) {
        manager->WallPlacement().SetWallRects(wall, offWall);
    }
}

void WallVideoManager::OnAreaChanged(const QRect& wall, const QRect& offWall, const QRect& standard,
                                     bool notify)
{
    // The windows have to move first: UpdateOnWallWndPos measures their offsets from
    // m_previousValidArea, which would be lost if the new wall were stored before.
    for (IMediaManager* manager : GetWallVideos()) {
        UpdateOnWallWndPos(manager, wall, offWall, standard, notify);
    }
    m_previousValidArea = wall;
    m_lastValidArea = wall;
    m_offWallArea = offWall;
}

void WallVideoManager::UpdateWallVideoPos(quint64 uid, const QRect& wall, const QRect& offWall,
                                          const QRect& standard, bool notify)
{
    if (IMediaManager* manager = FindWallVideo(uid)) {
        UpdateOnWallWndPos(manager, wall, offWall, standard, notify);
    }
}

// For course style 0 the position comes from the stored wall info and the size is kept. Otherwise
// the current position is scaled from the previous area and the window takes the standard size.
// The wall is in room coordinates, the window in global ones.
void WallVideoManager::UpdateOnWallWndPos(IMediaManager* manager, const QRect& wall, const QRect& offWall,
                                          const QRect& standard, bool notify)
{
    if (!manager) {
        return;
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("WallVideoManager::UpdateOnWallWndPos "
                          "rect_valid.x:%1,rect_valid.y:%2,rect_valid.width:%3,rect_valid.height:%4")
               .arg(wall.x())
               .arg(wall.y())
               .arg(wall.width())
               .arg(wall.height()));
    QWidget* window = manager->VideoControl().GetVideoWindow();
    QWidget* room = RoomWidget();
    if (m_course && m_course->GetCourseStyle() == 0) {
        const QRect rc = manager->WallPlacement().GetSvcWallVideoInfo();
        // Both are divisors below. Leaving here also skips the new wall rects and the signal.
        if (rc.width() == 0 || rc.height() == 0) {
            QZ_LOG(LogLevel::Info, QStringLiteral("error width or height  == 0"));
            return;
        }
        QZ_LOG(LogLevel::Info,
               QStringLiteral("WallVideoManager::UpdateOnWallWndPos rc.x:%1,rc.y:%2,rc.width:%3,rc.height:%4")
                   .arg(rc.x())
                   .arg(rc.y())
                   .arg(rc.width())
                   .arg(rc.height()));
        const QPoint origin = room ? room->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
        QZ_LOG(LogLevel::Info,
               QStringLiteral("WallVideoManager::UpdateOnWallWndPos roomWidgetPos.x:%1,roomWidgetPos.y:%2")
                   .arg(origin.x())
                   .arg(origin.y()));
        // With wall width 800, rc width 400, rc.x 50, wall left 10 and origin 100 this gives 2 *
        // 50 + 10 + 100 = 210.
        const int x1 = int(double(wall.width()) / rc.width() * rc.x() + wall.left() + origin.x());
        const int y1 = int(double(wall.height()) / rc.height() * rc.y() + wall.top() + origin.y());
        QZ_LOG(LogLevel::Info,
               QStringLiteral("WallVideoManager::UpdateOnWallWndPos x1:%1,y1\uFF1A%2").arg(x1).arg(y1));
        if (window) {
            window->move(x1, y1);
        }
    } else {
        const QRect cur = manager->VideoControl().GetVideoGeometry();
        QPoint topLeft = cur.topLeft();
        if (room) {
            topLeft = room->mapFromGlobal(topLeft);
        } else {
            QZ_LOG(LogLevel::Info, QStringLiteral("[Error]room widget is null"));
        }
        QRect r(topLeft, cur.size());
        const int dx = r.left() - m_previousValidArea.left();
        const int dy = r.top() - m_previousValidArea.top();
        // Without a previous area the window keeps its place and is only limited below. Otherwise,
        // from left 0 and width 800 to left 50 and width 400, a window at 200 goes to 0.5 * 200 +
        // 50 = 150.
        if (m_previousValidArea.width() > 0 && m_previousValidArea.height() > 0) {
            r.moveLeft(
                int(std::floor(double(wall.width()) / m_previousValidArea.width() * dx + wall.left())));
            r.moveTop(
                int(std::floor(double(wall.height()) / m_previousValidArea.height() * dy + wall.top())));
        }
        const int sw = standard.width();
        const int sh = standard.height();
        // QRect::right() is left + width - 1. For a wall at 0 with width 800 and sw 200 the
        // largest left is 799 - 200 = 599.
        if (r.left() + sw > wall.right()) {
            r.moveLeft(wall.right() - sw);
        }
        if (r.top() + sh > wall.bottom()) {
            r.moveTop(wall.bottom() - sh);
        }
        QRect placed(r.topLeft(), QSize(sw, sh));
        if (room) {
            placed.moveTopLeft(room->mapToGlobal(placed.topLeft()));
        }
        if (window) {
            window->setGeometry(placed);
        }
    }
    manager->WallPlacement().SetWallRects(wall, offWall);
    if (notify) {
        // The two halves of the 64-bit id are sent separately: 0x0000000200000005 goes out as 2
        // and 5.
        const quint64 uid = manager->Member().GetUID();
        emit signalUpdateVideoWall(uid >> 32, uid & 0xFFFFFFFFull);
    }
}

void WallVideoManager::ShowOffWallTip(const QRect& screenRect)
{
    // While the tip is up a new rect is ignored; HideOffWallTip must come first for it to move.
    if (m_tipShown) {
        return;
    }
    if (!m_tipWindow) {
        m_tipWindow = new VideoOffWallTipWnd(RoomWidget());
    }
    m_tipWindow->setGeometry(screenRect);
    m_tipWindow->show();
    m_tipShown = true;
}

void WallVideoManager::HideOffWallTip()
{
    if (m_tipShown && m_tipWindow) {
        m_tipWindow->hide();
        m_tipShown = false;
    }
}

void WallVideoManager::ReportWallStat()
{
    // An empty wall sends no report. Without a course the report carries course key 0.
    const QList<IMediaManager*> videos = GetWallVideos();
    if (videos.isEmpty()) {
        return;
    }
    QList<QPair<quint64, QString>> onWall;
    for (IMediaManager* manager : videos) {
        onWall.append({manager->Member().GetUID(), manager->ToolBarControl().GetToolBarNickName()});
    }
    SVCManager::GetInstance()->ReportWallStatData(m_course ? quint64(m_course->GetCourseKey()) : 0, onWall);
}
