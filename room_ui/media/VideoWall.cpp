/*
 * Keeps the members' video tiles on a wall over the courseware and holds teacher and students in
 * step. The teacher's side places tiles by drop, by group, by grid cell or by courseware position,
 * and sends each place relative to its wall; the other side scales that place to its own wall and
 * moves or adds the tile. m_materialValid is the courseware area relative to the whiteboard and
 * m_validArea the same area in room coordinates, while tile windows are placed in screen
 * coordinates, so much of the code converts between the three. Drops that come before the area is
 * known and messages that come before the engine is known are stored and replayed. The wall
 * manager exists from InitModel to UnInitModel.
 */
#include "room_ui/VideoWall.h"

#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "data/DataProvider.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomMembers.h"
#include "room_ui/VideoWallWidgets.h"
#include "room_ui/WallVideoManager.h"
#include "svc/SVCManager.h"

#include "json/JsonIds.h"
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kOneToOneReference = 690;
constexpr int kOtherReference = 880;
constexpr int kWallVideoWidth = 200;
constexpr int kWallVideoHeight = 150;
constexpr double kCoursewareWidth = 1920.0;

// Connecting and disconnecting both walk this one table, so a callback added here is subscribed
// and released together.
const BusSubscription kWallRows[] = {
    BUS_ROW(IServiceQZWhiteBoardCallBack, OnCourseAreaNotify),
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnUserLeaveRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherEnterRoom),
    BUS_ROW(IServiceQZRoomUserCallback2, OnTeacherLeaveRoom),
    BUS_ROW(IServiceQZCallback, OnOnlineStateChanged),
    BUS_ROW(IServiceQZRoomNetworkCallback, OnReconnecting),
    BUS_ROW(IServiceQZWhiteBoardCallBack, OnWBCallBackNotify),
};

// A member of a received wall entry: a number or a decimal text; missing is 0.
double Number(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString()) {
        return value.toString().toDouble();
    }
    return value.toDouble(0.0);
}

quint64 Uid(const QJsonObject& object)
{
    return JsonHelper::IdOf(object.value(QLatin1String("uid")));
}

// Parses a wall text; logs and answers an empty list for anything else.
QJsonArray WallEntries(const QString& text, const QString& function)
{
    // The empty list lets callers loop over the result without a check of their own: a bad text
    // then simply has no entries.
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        QZ_LOG_FN(function, LogLevel::Warning,
                  QStringLiteral("wall text is no JSON array, ignored: %1").arg(text.left(128)));
        return QJsonArray();
    }
    return document.array();
}

// The object is wrapped in an array of one, as WallEntries accepts nothing but an array:
// {"uid":"7"} is sent as [{"uid":"7"}].
QString Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact));
}

} // namespace

classrules::ClassKey ModelVideoWallBase::WallEntryKey(WallEntry kind)
{
    switch (kind) {
    case WallEntry::HandUp:
        return classrules::ClassKey::HandUp;
    case WallEntry::VideoDisabled:
        return classrules::ClassKey::VideoByTeacher;
    case WallEntry::PenColor:
        return classrules::ClassKey::PenColor;
    case WallEntry::MicByTeacher:
        break;
    }
    return classrules::ClassKey::MicByTeacher;
}

QString ModelVideoWallBase::WallEntryPrefix(WallEntry kind)
{
    return classrules::KeyText(WallEntryKey(kind));
}

bool ModelVideoWallBase::UidOfKey(const QString& key, classrules::ClassKey kind, quint64* uid)
{
    if (!classrules::UidIn(kind, key, uid)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Info] key %1 names no member, ignored").arg(key.left(80)));
        return false;
    }
    return true;
}

// Blanks around the number are allowed: " 1 " gives 1, while an empty text or "on" fails. On
// failure flag has still been written, as 0, so only the return value tells a real 0 from a bad
// text.
bool ModelVideoWallBase::FlagOf(const QString& key, const QString& value, qlonglong* flag)
{
    bool ok = false;
    *flag = value.trimmed().toLongLong(&ok);
    if (!ok) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Info] %1 is no number, ignored").arg(key.left(80)));
    }
    return ok;
}

// Finds the first kind whose prefix occurs in the key and reads the value by that kind's rule. Out
// is written only on success. Once a prefix matches, a missing member id or a bad value ends the
// call with false; the remaining kinds are not tried.
bool ModelVideoWallBase::ReadWallEntry(const QString& key, const QString& value, WallEntryValue* out)
{
    const WallEntry kinds[] = {WallEntry::HandUp, WallEntry::VideoDisabled, WallEntry::PenColor,
                               WallEntry::MicByTeacher};
    for (const WallEntry kind : kinds) {
        if (!key.contains(WallEntryPrefix(kind))) {
            continue;
        }
        WallEntryValue entry;
        entry.kind = kind;
        if (!UidOfKey(key, WallEntryKey(kind), &entry.uid)) {
            return false;
        }
        const QString text = value.trimmed();
        if (kind == WallEntry::HandUp) {
            // Any text that is not empty means a raised hand, even "0"; only an empty value lowers
            // it.
            entry.raised = !value.isEmpty();
        } else if (kind == WallEntry::PenColor) {
            // At most eight hex digits are let through, so the conversion fits 32 bits: "FF8000"
            // becomes 16744448. A leading "#" or "0x" is refused. The pattern is static so that it
            // is compiled once.
            static const QRegularExpression kHex(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
            if (!kHex.match(text).hasMatch()) {
                QZ_LOG(LogLevel::Info, QStringLiteral("[Info] %1 is no colour, ignored").arg(key.left(80)));
                return false;
            }
            entry.colour = static_cast<quint32>(text.toULongLong(nullptr, 16) & 0xFFFFFFFFULL);
        } else if (!FlagOf(key, value, &entry.flag)) {
            return false;
        }
        *out = entry;
        return true;
    }
    return false;
}

ModelVideoWallBase::ModelVideoWallBase(const RoomContext* context) : RoomModelDelegate(context)
{
    // Direct connections run the slots inside the emit, so the bridge's caller finds the wall
    // already updated when its emit returns.
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(bridge, &RoomBridge::signalShowOffWallArea, this, &ModelVideoWallBase::slotMoveVideoWall,
            Qt::DirectConnection);
    connect(bridge, &RoomBridge::signalVideoOffWall, this, &ModelVideoWallBase::slotVideoOffWall,
            Qt::DirectConnection);
    connect(bridge, &RoomBridge::signalVideoMoveOver, this, &ModelVideoWallBase::slotVideoMoveOver,
            Qt::DirectConnection);
}

ModelVideoWallBase::~ModelVideoWallBase()
{
    m_cacheIds.clear();
    m_pendingWallCommands.clear();
}

void ModelVideoWallBase::InitModel()
{
    // The manager places tiles of this room; the context is the room's.
    m_wallVideoManager = std::make_unique<WallVideoManager>(MediaManagerContext());
    m_wallVideoManager->SetUserCourse(GetUser(), GetCourse());
    connect(m_wallVideoManager.get(), &WallVideoManager::signalUpdateVideoWall, this,
            &ModelVideoWallBase::slotUpdateVideoWall);
}

// From here on the methods that test the manager do nothing or give an empty answer, so late
// callbacks find no freed object.
void ModelVideoWallBase::UnInitModel()
{
    m_wallVideoManager.reset();
}

void ModelVideoWallBase::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kWallRows, connect ? BusConnection::Connect : BusConnection::Disconnect);
}

void ModelVideoWallBase::RegisterObserver()
{
    RegisterBroadcastSignal(true);
}

void ModelVideoWallBase::UnRegisterObserver()
{
    RegisterBroadcastSignal(false);
}

void ModelVideoWallBase::RegisterUserDataHandle()
{
    RegisterUserDataKey(kOnWallKey);
    RegisterUserDataKey(kOffWallKey);
}

void ModelVideoWallBase::OnUserDefineDataNotify(quint64, quint64 senderUid, long dataType, QString text)
{
    if (dataType != kOnWallKey && dataType != kOffWallKey) {
        return;
    }
    if (dataType == kOnWallKey) {
        OnUserDefineVideoOnWall(senderUid, text);
    } else {
        OnUserDefineVideoOffWall(senderUid, text);
    }
}

// Without a room widget the point comes back unchanged, still in room coordinates.
QPoint ModelVideoWallBase::ToScreen(const QPoint& roomPoint) const
{
    const QWidget* room = GetRoomWidget();
    return room ? room->mapToGlobal(roomPoint) : roomPoint;
}

// Answers null if the lookup finds no manager for the member, so callers have to test the result.
IMediaManager* ModelVideoWallBase::MediaManagerOf(quint64 uid)
{
    IMediaManager* out = nullptr;
    GetMediaWindowInfoBeforeOnWall(uid, &out);
    return out;
}

QRect ModelVideoWallBase::GetWbRectInRoom()
{
    auto* view = dynamic_cast<ViewVideoWallBase*>(GetRoomView().get());
    return view ? view->GetWbRectInRoom() : QRect();
}

// Scales the 200 by 150 tile with the wall's width. In course style 0 a wall of 690 gives 200 by
// 150 and one of 1035 gives 300 by 225, and a narrower wall shrinks the tile. In other styles, or
// without a course, 1320 gives 300 by 225, and 800 would give 181, so the tile is held at 200 by
// 150. Without a manager the arguments stay as they were, so callers start them at 0.
void ModelVideoWallBase::GetWallVideoWindowSize(int& width, int& height)
{
    if (!m_wallVideoManager) {
        return;
    }
    const bool oneToOne = GetCourse() && GetCourse()->GetCourseStyle() == 0;
    const double reference = oneToOne ? kOneToOneReference : kOtherReference;
    const double wall = m_validArea.width();
    width = int(std::floor(wall / reference * kWallVideoWidth));
    height = int(std::floor(wall / reference * kWallVideoHeight));
    if (!oneToOne && width < kWallVideoWidth) {
        width = kWallVideoWidth;
        height = kWallVideoHeight;
    }
}

// Pulls a tile back from the right and bottom edges only; callers keep it off the left and top. A
// wall starting at 100 and 880 wide has right() 979, so a tile 200 wide asked for at 900 is moved
// to 779. On a wall smaller than the tile the result starts outside the wall.
QRect ModelVideoWallBase::GetWallVideoWindowPos(int x, int y)
{
    if (!m_wallVideoManager) {
        return QRect(0, 0, 0, 0);
    }
    int width = 0;
    int height = 0;
    GetWallVideoWindowSize(width, height);
    if (x + width > m_validArea.right()) {
        x = m_validArea.right() - width;
    }
    if (y + height > m_validArea.bottom()) {
        y = m_validArea.bottom() - height;
    }
    return QRect(x, y, width, height);
}

// One entry is kept for a member: a second drop before the area is known only replaces the name.
void ModelVideoWallBase::addCacheId(quint64 uid, QString name)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will add this id : %1").arg(uid));
    m_cacheIds.insert(uid, name);
}

void ModelVideoWallBase::removeCacheID(quint64 uid)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will remove this id : %1").arg(uid));
    m_cacheIds.remove(uid);
}

void ModelVideoWallBase::UpdateValidRect(int x, int y, int w, int h)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("UpdateValidRect begin "));
    m_materialValid = QRect(x, y, w, h);
    // The loop runs over a copy because UserVideoOnWall and removeCacheID both change m_cacheIds.
    // A member who cannot be placed now stays stored and is tried again at the next area change.
    const QMap<quint64, QString> cached = m_cacheIds;
    for (auto it = cached.cbegin(); it != cached.cend(); ++it) {
        // A placed entry leaves the cache, so a later area change does not
        // place it a second time.
        if (UserVideoOnWall(it.key(), it.value())) {
            removeCacheID(it.key());
        }
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("UpdateValidRect end"));
}

// Shifts the courseware area by the whiteboard's place in the room: a board at (10, 60) and an
// area at (0, 20) of 800 by 450 give a wall at (10, 80) of the same size.
void ModelVideoWallBase::UpdateValidRectInRoom(int wbLeft, int wbTop, int x, int y, int w, int h)
{
    m_validArea = QRect(wbLeft + x, wbTop + y, w, h);
}

bool ModelVideoWallBase::OnCourseAreaNotify(quint32 x, quint32 y, quint32 w, quint32 h)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("ModelVideoWallBase::OnCourseAreaNotify x:%1,y:%2,w:%3,h:%4")
                               .arg(x)
                               .arg(y)
                               .arg(w)
                               .arg(h));
    if (!m_wallVideoManager) {
        return true;
    }
    const QRect wb = GetWbRectInRoom();
    // The wall must be known before cached drops are placed on it.
    UpdateValidRectInRoom(wb.left(), wb.top(), int(x), int(y), int(w), int(h));
    UpdateValidRect(int(x), int(y), int(w), int(h));
    // The rectangle handed over reaches further right than the wall, by the media area's width
    // plus 10: a wall of 880 and a media area of 240 give 1130.
    m_wallVideoManager->SetValidMoveRect(wb.left(), wb.top(), int(x), int(y),
                                         int(w) + GetMediaAreaRect().width() + 10, int(h));
    // At the first notice there is no earlier area, so the manager is given the current one as the
    // previous before OnAreaChanged runs.
    if (m_firstCourseArea) {
        m_wallVideoManager->SetPreviousValidArea(m_validArea);
        m_firstCourseArea = false;
    }
    const QRect standard = GetWallVideoWindowPos(int(x), int(y));
    QZ_LOG(LogLevel::Info,
           QStringLiteral("ModelVideoWallBase::OnCourseAreaNotify rect.x:%1,rect.y:%2,rect.w:%3,rect.h:%4")
               .arg(standard.x())
               .arg(standard.y())
               .arg(standard.width())
               .arg(standard.height()));
    m_wallVideoManager->OnAreaChanged(m_validArea, GetOffWallAreaRect(), standard, true);
    return true;
}

// Wraps the placing so that the log and the statistics count only tiles that were really placed.
// UpdateValidRect uses the answer to decide whether a stored drop is done with.
bool ModelVideoWallBase::UserVideoOnWall(quint64 uid, QString name)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("UserVideoOnWall %1").arg(uid));
    IMediaManager* out = nullptr;
    const bool placed = UserVideoOnWall(uid, name, &out);
    if (placed) {
        InsertLog(CourseDataLogEvent(3), CourseDataLogAction(1), uid, CourseDataLogModule(1),
                  CourseDataLogStatus(0), QString());
        SVCManager::GetInstance()->ReportWallStatData(GetCID(), uid, name, true);
    }
    return placed;
}

// Places a tile where the teacher dropped it and tells the others. It refuses anyone but a
// teacher, uid 0, a running reconnect and a full wall. Out must not be null: it is written without
// a test once the drop point is accepted, and left untouched on the earlier returns.
bool ModelVideoWallBase::UserVideoOnWall(quint64 uid, QString name, IMediaManager** out)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("UserVideoOnWall USERID:%1").arg(uid));
    if (!IsTeacher() || uid == 0 || m_reconnecting || !m_wallVideoManager ||
        !m_wallVideoManager->CanAddWallVideo()) {
        return false;
    }
    // The courseware has not reported its area yet. The drop is stored and UpdateValidRect repeats
    // it, which is why this answers false although the member is not forgotten.
    if (m_materialValid.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("not on wall ,maybe rect_material_valid is empty."));
        addCacheId(uid, name);
        return false;
    }
    QPoint drop(0, 0);
    if (auto* view = dynamic_cast<ViewVideoWallBase*>(GetRoomView().get())) {
        view->GetDragWindowTopLeft(drop);
    }
    const QWidget* room = GetRoomWidget();
    if (!room) {
        return false;
    }
    QPoint p = room->mapFromGlobal(drop);
    // A drop left of or above the wall is pulled onto its edge, while one past the right or bottom
    // is refused below. On a wall at (100, 80) of 880 by 500, (40, 200) becomes (100, 200), but
    // (1200, 200) places nothing.
    if (p.x() < m_validArea.left()) {
        p.setX(m_validArea.left());
    }
    if (p.y() < m_validArea.top()) {
        p.setY(m_validArea.top());
    }
    const QPoint screen = room->mapToGlobal(p);
    if (!m_validArea.contains(p)) {
        return false;
    }
    const QRect r = GetWallVideoWindowPos(p.x(), p.y());
    // Keeping the tile inside the right and bottom edges can push its corner off a wall smaller
    // than the tile, so the corner is tested again. A corner at exactly (0, 0) passes without the
    // test.
    if (r.topLeft() != QPoint(0, 0) && !m_validArea.contains(r.topLeft())) {
        return false;
    }
    *out = nullptr;
    GetMediaWindowInfoBeforeOnWall(uid, out);
    IMediaManager* manager = *out;
    if (!manager) {
        return false;
    }
    if (!name.isEmpty()) {
        manager->ToolBarControl().SetNickName(name);
    }
    const bool placed = m_wallVideoManager->AddUserWallVideo(manager, QRect(screen, r.size()));
    // Here and in the message the place is in room coordinates, unlike the screen rectangle passed
    // to AddUserWallVideo. r also holds the corner after the pull from the right and bottom edges.
    m_wallVideoManager->UpdateWallVideoPos(uid, m_validArea, GetOffWallAreaRect(), r, false);
    SendWallVideoWndPosition(uid, r.left(), r.top());
    FinishedOnWall(manager);
    // A role other than 0 marks the tile as the teacher's; UserVideoOffWall takes the mark away
    // again.
    if (DataProvider::GetUserRoleFromUid(qint64(uid)) != 0) {
        manager->WallPlacement().SetTeacherVideoWall(true);
    }
    return placed;
}

// Each way onto the wall ends with this call, so a new way of placing tiles needs it too, or the
// tile misses its move status.
void ModelVideoWallBase::FinishedOnWall(IMediaManager* manager)
{
    if (manager) {
        manager->VideoControl().SetVideoMoveStatus(true);
    }
}

// Takes room coordinates and sends them relative to the wall's corner, with the wall's size so
// that the receiver can scale. A wall at (100, 80) of 881 by 501 and a tile at (320, 205) give x
// 220, y 125, width 880 and height 500, as right() minus left() is one less than the width. The
// uid goes as text because a double cannot hold each integer above 2^53.
void ModelVideoWallBase::SendWallVideoWndPosition(quint64 uid, int x, int y)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("SendWallVideoWndPosition %1").arg(uid));
    if (!IsTeacher()) {
        return;
    }
    QJsonObject entry;
    entry.insert(QStringLiteral("height"), m_validArea.bottom() - m_validArea.top());
    entry.insert(QStringLiteral("uid"), QString::number(uid));
    entry.insert(QStringLiteral("width"), m_validArea.right() - m_validArea.left());
    entry.insert(QStringLiteral("x"), x - m_validArea.left());
    entry.insert(QStringLiteral("y"), y - m_validArea.top());
    const QString text = Compact(entry);
    QZ_LOG(LogLevel::Info, QStringLiteral("key 90: %1").arg(text));
    SVCManager::GetInstance()->SendUserDefineData(GetCID(), quint16(kOnWallKey), text);
}

void ModelVideoWallBase::SendOffWallVideoWnd(quint64 uid)
{
    if (!IsTeacher()) {
        return;
    }
    QJsonObject entry;
    entry.insert(QStringLiteral("uid"), QString::number(uid));
    const QString text = Compact(entry);
    QZ_LOG(LogLevel::Info, QStringLiteral("key 91: %1").arg(text));
    SVCManager::GetInstance()->SendUserDefineData(GetCID(), quint16(kOffWallKey), text);
}

// While the engine type is still 0 the message is stored, true standing for on the wall and false
// for off it.
void ModelVideoWallBase::OnUserDefineVideoOnWall(quint64, QString text)
{
    if (m_sdkType != 0) {
        UserDefineVideoOnWall(text);
    } else {
        m_pendingWallCommands.append(qMakePair(true, text));
    }
}

void ModelVideoWallBase::OnUserDefineVideoOffWall(quint64, QString text)
{
    if (m_sdkType != 0) {
        UserDefineVideoOffWall(text);
    } else {
        m_pendingWallCommands.append(qMakePair(false, text));
    }
}

void ModelVideoWallBase::OnAVSDKSwitched(ESDKSwitchMode, EAVSDKType type, unsigned long)
{
    // The type is set and the queue emptied before the replay, so a message arriving meanwhile is
    // handled directly and none runs twice. One queue for both kinds keeps their order: on
    // followed by off must end off the wall.
    m_sdkType = type;
    const QList<QPair<bool, QString>> pending = m_pendingWallCommands;
    m_pendingWallCommands.clear();
    for (const auto& command : pending) {
        if (command.first) {
            UserDefineVideoOnWall(command.second);
        } else {
            UserDefineVideoOffWall(command.second);
        }
    }
}

void ModelVideoWallBase::UserDefineVideoOnWall(QString text)
{
    SyncWallVideoWndPosition(text);
}

// Applies the teacher's places on the other members' side. A bad entry is skipped and the rest
// still count. A tile already on the wall is only moved; any other is looked up and added.
void ModelVideoWallBase::SyncWallVideoWndPosition(QString text)
{
    const QString function = QStringLiteral("ModelVideoWallBase::SyncWallVideoWndPosition");
    QZ_LOG(LogLevel::Info, QStringLiteral("SyncWallVideoWndPosition strContent:%1").arg(text.left(512)));
    if (IsTeacher() || m_reconnecting) {
        return;
    }
    const QJsonArray entries = WallEntries(text, function);
    // In this course style a list that does not name the current user is ignored as a whole; one
    // that does is applied with all its entries.
    if (GetCourseStyle() == 1) {
        bool self = false;
        for (const QJsonValue& value : entries) {
            self = self || (value.isObject() && Uid(value.toObject()) == GetCurrentUserUID());
        }
        if (!self) {
            QZ_LOG(LogLevel::Info, QStringLiteral("no self"));
            return;
        }
    }
    if (!m_wallVideoManager) {
        return;
    }
    // Until the courseware reports its area, the whole whiteboard serves as the wall.
    // m_materialValid stays empty, so this is repeated for each message until OnCourseAreaNotify
    // sets the real area.
    if (m_materialValid.width() == 0 || m_materialValid.height() == 0) {
        const QRect wb = GetWbRectInRoom();
        m_validArea = wb;
        m_wallVideoManager->SetValidMoveRect(wb.left(), wb.top(), 0, 0,
                                             wb.width() + GetMediaAreaRect().width() + 10, wb.height());
    }
    const QWidget* room = GetRoomWidget();
    for (const QJsonValue& value : entries) {
        if (!value.isObject()) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("wall entry is no object, skipped"));
            continue;
        }
        const QJsonObject entry = value.toObject();
        const quint64 uid = Uid(entry);
        const double width = Number(entry, "width");
        const double height = Number(entry, "height");
        // The teacher's wall is a window's size: no wider or higher than this.
        constexpr double kMaxWall = 100000;
        // Written as a negation so that NaN fails too, since comparing it gives false. The lower
        // bound also keeps 0 out of the divisions below and gives std::clamp a valid range.
        if (!(width > 0 && width <= kMaxWall && height > 0 && height <= kMaxWall)) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("wall entry of %1 without a usable width or height, skipped").arg(uid));
            continue;
        }
        const double rawX = Number(entry, "x");
        const double rawY = Number(entry, "y");
        // std::clamp would hand a NaN on, and converting that to int is undefined.
        if (!std::isfinite(rawX) || !std::isfinite(rawY)) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("wall entry of %1 without a usable place, skipped").arg(uid));
            continue;
        }
        // A place off the teacher's wall is pulled back onto its edge.
        const double x = std::clamp(rawX, 0.0, width);
        const double y = std::clamp(rawY, 0.0, height);
        QZ_LOG(LogLevel::Info, QStringLiteral("rect_valid_area_. x:%1,y:%2,width:%3,height:%4")
                                   .arg(m_validArea.x())
                                   .arg(m_validArea.y())
                                   .arg(m_validArea.width())
                                   .arg(m_validArea.height()));
        // Scales by the ratio of the two walls. Place (220, 125) on a sender's wall of 880 by 500
        // becomes, on a wall here of 440 by 250 at (50, 30), x = 110 + 50 = 160 and y = 62 + 30 =
        // 92, with 62.5 rounded down.
        const int localX = int(std::floor(m_validArea.width() / width * x)) + m_validArea.left();
        const int localY = int(std::floor(m_validArea.height() / height * y)) + m_validArea.top();
        if (IMediaManager* manager = m_wallVideoManager->FindWallVideo(uid)) {
            manager->WallPlacement().SetSvcWallVideoInfo(int(x), int(y), int(width), int(height));
            QWidget* window = manager->VideoControl().GetVideoWindow();
            // A tile already on the wall keeps its present size, so the edges are checked here by
            // hand; GetWallVideoWindowPos would give it the standard size again.
            const QSize size = window ? window->size() : QSize();
            QRect r(localX, localY, size.width(), size.height());
            if (r.left() + r.width() > m_validArea.right()) {
                r.moveLeft(m_validArea.right() - r.width());
            }
            if (r.top() + r.height() > m_validArea.bottom()) {
                r.moveTop(m_validArea.bottom() - r.height());
            }
            // Mapped to the screen only after the edge checks, because m_validArea is in room
            // coordinates.
            if (room) {
                r.moveTopLeft(room->mapToGlobal(r.topLeft()));
            }
            QZ_LOG(LogLevel::Info, QStringLiteral("rect_in_screen. x:%1,y:%2,width:%3,height:%4")
                                       .arg(r.x())
                                       .arg(r.y())
                                       .arg(r.width())
                                       .arg(r.height()));
            if (window) {
                window->setGeometry(r);
            }
            continue;
        }
        IMediaManager* manager = MediaManagerOf(uid);
        if (!manager) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("wall entry of %1, who has no tile here, skipped").arg(uid));
            continue;
        }
        manager->WallPlacement().SetSvcWallVideoInfo(int(x), int(y), int(width), int(height));
        QZ_LOG(LogLevel::Info,
               QStringLiteral("SyncWallVideoWndPosition uid_video:%1").arg(manager->Member().GetUID()));
        // A tile whose member has uid 0 stands for nobody and is not put on the wall.
        if (manager->Member().GetUID() == 0) {
            continue;
        }
        QRect r = GetWallVideoWindowPos(localX, localY);
        r.moveTopLeft(ToScreen(r.topLeft()));
        m_wallVideoManager->AddUserWallVideo(manager, r);
        FinishedOnWall(manager);
    }
}

void ModelVideoWallBase::UserDefineVideoOffWall(QString text)
{
    if (!m_wallVideoManager) {
        return;
    }
    for (const QJsonValue& value :
         WallEntries(text, QStringLiteral("ModelVideoWallBase::UserDefineVideoOffWall"))) {
        if (!value.isObject()) {
            continue;
        }
        const quint64 uid = Uid(value.toObject());
        // Looked up before the removal because FinishedOffWall still needs the manager afterwards.
        // A member who is not on the wall is passed over, so a repeated message changes nothing.
        IMediaManager* manager = m_wallVideoManager->FindWallVideo(uid);
        if (manager && m_wallVideoManager->RemoveUserWallVideo(uid)) {
            FinishedOffWall(manager);
        }
    }
}

void ModelVideoWallBase::slotVideoOffWall(quint64 uid)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("slotVideoOffWall uid:%1").arg(uid));
    UserVideoOffWall(uid);
    // UserVideoOffWall returns early for a tile that is not on the wall, so the teacher's mark is
    // cleared here once more for that case.
    IMediaManager* manager = MediaManagerOf(uid);
    if (manager && DataProvider::GetUserRoleFromUid(qint64(uid)) != 0) {
        manager->WallPlacement().SetTeacherVideoWall(false);
    }
}

// The answer is true on each path, so it does not tell whether a tile was removed. The message and
// the statistics go out only after a real removal; a second call for the same member sends
// nothing.
bool ModelVideoWallBase::UserVideoOffWall(quint64 uid)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("UserVideoOffWall uid:%1").arg(uid));
    if (!m_wallVideoManager || uid == 0) {
        return true;
    }
    m_wallVideoManager->HideOffWallTip();
    IMediaManager* manager = m_wallVideoManager->FindWallVideo(uid);
    if (!manager || !m_wallVideoManager->RemoveUserWallVideo(uid)) {
        return true;
    }
    if (DataProvider::GetUserRoleFromUid(qint64(uid)) != 0) {
        manager->WallPlacement().SetTeacherVideoWall(false);
    }
    SendOffWallVideoWnd(uid);
    const RoomMembers* members = GetRoomMembers();
    const QString name = members ? members->GetUserNickName(uid) : QString();
    SVCManager::GetInstance()->ReportWallStatData(GetCID(), uid, name, false);
    FinishedOffWall(manager);
    return true;
}

// Sends no off-wall message of its own, unlike UserVideoOffWall.
void ModelVideoWallBase::RemoveWallVideos()
{
    if (m_wallVideoManager) {
        m_wallVideoManager->RemoveAllWallVideos();
    }
}

void ModelVideoWallBase::slotMoveVideoWall(bool show)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("slotMoveVideoWall uid:%1").arg(show));
    if (!IsTeacher() || !m_wallVideoManager) {
        return;
    }
    if (show) {
        // The off-wall area is in room coordinates, but the tip is placed on the screen.
        QRect area = GetOffWallAreaRect();
        area.moveTopLeft(ToScreen(area.topLeft()));
        m_wallVideoManager->ShowOffWallTip(area);
    } else {
        m_wallVideoManager->HideOffWallTip();
    }
}

void ModelVideoWallBase::slotUpdateVideoWall(quint64 upper, quint64 lower)
{
    // The signal carries the 64-bit id in two halves: upper 1 and lower 5 give 4294967301.
    const quint64 uid = (upper << 32) + lower;
    if (uid == 0 || !m_wallVideoManager || !IsTeacher()) {
        return;
    }
    IMediaManager* manager = m_wallVideoManager->FindWallVideo(uid);
    const QWidget* room = GetRoomWidget();
    if (!manager || manager->Member().GetUID() == 0 || !room) {
        return;
    }
    // The tile's geometry is in screen coordinates and is brought back to the room's, which
    // SendWallVideoWndPosition expects.
    const QPoint point = room->mapFromGlobal(manager->VideoControl().GetVideoGeometry().topLeft());
    SendWallVideoWndPosition(uid, point.x(), point.y());
}

// Needs no teacher check of its own, as SendWallVideoWndPosition sends nothing for other roles.
void ModelVideoWallBase::slotVideoMoveOver(quint64 uid, QPoint globalPoint)
{
    const QWidget* room = GetRoomWidget();
    if (!room) {
        return;
    }
    const QPoint point = room->mapFromGlobal(globalPoint);
    SendWallVideoWndPosition(uid, point.x(), point.y());
}

// Works out where a centred block of tiles begins and the gap between columns. Five tiles of 200
// by 150 on a wall of 880 by 500 make four in a row and two rows, 300 high, so the first lies 100
// below the wall's top. It answers false if the rows do not fit in height; the early test also
// keeps the divisions from 0.
bool ModelVideoWallBase::GetGroupFirstVideoPosAndHSpan(int count, QPoint& first, int& hspan)
{
    int w = 0;
    int h = 0;
    GetWallVideoWindowSize(w, h);
    if (count <= 0 || w <= 0 || h <= 0) {
        return false;
    }
    int perRow = count;
    if (m_validArea.isValid()) {
        while (perRow > 1 && m_validArea.width() / w < perRow) {
            --perRow;
        }
    }
    const int rows = count / perRow + (count % perRow ? 1 : 0);
    const int total = h * rows;
    if (total > m_validArea.height()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("valid area height is less than videos"));
        return false;
    }
    first = QPoint(m_validArea.left(), m_validArea.top() + (m_validArea.height() - total) / 2);
    // The columns are those the whole width can hold, so a group of two on a wall of 880 still
    // counts four and gets the gap of a full row, (880 - 800) / 3 = 26.
    const int cols = qMax(m_materialValid.width() / w, perRow);
    // Fewer than two columns leave no gap to spread.
    hspan = cols >= 2 ? (m_validArea.width() - cols * w) / (cols - 1) : 0;
    return true;
}

void ModelVideoWallBase::SendGroupMembersOnWall(std::vector<quint64>& uids)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("SendGroupMembersOnWall"));
    if (!m_wallVideoManager) {
        QZ_LOG(LogLevel::Info, QStringLiteral("p_wall_video_manager_ is null"));
        return;
    }
    const int count = int(uids.size());
    if (count > m_wallVideoManager->GetMaxCount()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("the members count(%1) is greater than max count(%2)")
                                   .arg(count)
                                   .arg(m_wallVideoManager->GetMaxCount()));
        return;
    }
    // Members already on the wall take no new place, so only the others are counted against the
    // free room.
    int newcomers = 0;
    for (quint64 uid : uids) {
        newcomers += m_wallVideoManager->IsUserOnWall(uid) ? 0 : 1;
    }
    // The whole group or none of it; the box is the last thing done here.
    if (!m_wallVideoManager->HasRoomFor(newcomers)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("the wall has no room for the group's %1").arg(newcomers));
        m_wallVideoManager->ShowLimitBox();
        return;
    }
    QPoint first;
    int hspan = 0;
    if (!GetGroupFirstVideoPosAndHSpan(count, first, hspan)) {
        return;
    }
    // Two pairs advance together: rx and ry in the room for the message, sx and sy on the screen
    // for the window. A step made in one has to be made in the other, or the receivers see another
    // place.
    int rx = first.x();
    int ry = first.y();
    const QWidget* room = GetRoomWidget();
    const QPoint firstScreen = room ? room->mapToGlobal(first) : QPoint(0, 0);
    int sx = firstScreen.x();
    int sy = firstScreen.y();
    for (quint64 uid : uids) {
        IMediaManager* manager = MediaManagerOf(uid);
        // Leaving before the step at the end of the loop gives this slot to the next member, so no
        // gap stays in the row.
        if (!manager) {
            QZ_LOG(LogLevel::Info, QStringLiteral("get user(%1) media manager failed").arg(uid));
            continue;
        }
        // Only the size is used from here; the corner is replaced by the running screen position.
        QRect r = GetWallVideoWindowPos(rx, ry);
        r.moveTopLeft(QPoint(sx, sy));
        if (!m_wallVideoManager->PlaceWallVideo(manager, r)) {
            QZ_LOG(LogLevel::Info, QStringLiteral("user(%1) not placed on the wall").arg(uid));
            continue;
        }
        SendWallVideoWndPosition(uid, rx, ry);
        FinishedOnWall(manager);
        // The next video starts a new row unless it fits whole in this one.
        if (rx + r.width() + hspan + r.width() - 1 > m_validArea.right()) {
            // With tiles of 200, a gap of 26 and a wall from 0 to 879, the columns are 0, 226, 452
            // and 678. After 678 the next tile would end at 1103, so the row changes.
            rx = first.x();
            sx = firstScreen.x();
            ry += r.height();
            sy += r.height();
        } else {
            rx += r.width() + hspan;
            sx += r.width() + hspan;
        }
    }
}

// Cuts the wall into two rows of four cells: 880 by 500 gives cells of 220 by 250. It has to
// follow the present wall, so AddCommendVideoOnWall calls it before each search.
void ModelVideoWallBase::InitCommendVideoRects()
{
    const int cellWidth = m_validArea.width() / 4;
    const int cellHeight = m_validArea.height() / 2;
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 4; ++j) {
            m_commendRects[i][j].rect = QRect(m_validArea.left() + j * cellWidth,
                                              m_validArea.top() + i * cellHeight, cellWidth, cellHeight);
        }
    }
}

// Marks the one cell that holds the point as taken; a point outside the grid changes nothing.
void ModelVideoWallBase::SetCommendRectState(QPoint point)
{
    for (auto& row : m_commendRects) {
        for (CommendCell& cell : row) {
            if (cell.rect.contains(point)) {
                cell.free = false;
                return;
            }
        }
    }
}

// Looks for a free cell from the top left, row by row. A tile takes the cell its top left corner
// lies in, even if it reaches into others. An empty wall gives the first cell at once, and with
// none free the answer is an empty rectangle at the origin.
QRect ModelVideoWallBase::GetCommendValidRect()
{
    if (!m_wallVideoManager) {
        return QRect();
    }
    const QList<IMediaManager*> videos = m_wallVideoManager->GetWallVideos();
    if (videos.isEmpty()) {
        return m_commendRects[0][0].rect;
    }
    const QWidget* room = GetRoomWidget();
    for (IMediaManager* manager : videos) {
        QWidget* window = manager->VideoControl().GetVideoWindow();
        if (!window) {
            continue;
        }
        const QPoint global = window->mapToGlobal(QPoint(0, 0));
        SetCommendRectState(room ? room->mapFromGlobal(global) : global);
    }
    for (const auto& row : m_commendRects) {
        for (const CommendCell& cell : row) {
            if (cell.free) {
                return cell.rect;
            }
        }
    }
    return QRect(0, 0, 0, 0);
}

bool ModelVideoWallBase::AddCommendVideoOnWall(const quint64& uid)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("AddCommendVideoOnWall USERID:%1").arg(uid));
    if (!m_wallVideoManager) {
        return false;
    }
    // A member already on the wall keeps the present place: the answer is true, and no message is
    // sent.
    if (m_wallVideoManager->IsUserOnWall(uid)) {
        return true;
    }
    InitCommendVideoRects();
    const QRect cell = GetCommendValidRect();
    // The tile starts 20 right of and 50 below the cell's corner: cell (220, 0) gives (240, 50).
    // Its corner lies inside the cell, which is how the next search finds the cell taken.
    const QRect r = GetWallVideoWindowPos(cell.left() + 20, cell.top() + 50);
    IMediaManager* manager = MediaManagerOf(uid);
    const bool placed = m_wallVideoManager->AddUserWallVideo(manager, QRect(ToScreen(r.topLeft()), r.size()));
    m_wallVideoManager->UpdateWallVideoPos(uid, m_validArea, GetOffWallAreaRect(), r, false);
    SendWallVideoWndPosition(uid, r.left(), r.top());
    if (manager) {
        FinishedOnWall(manager);
    }
    return placed;
}

// Centres a tile on a rectangle given in the units of a courseware page 1920 wide, for the teacher
// only. Unlike a dropped tile, a request that comes before the area is known is refused and not
// stored.
bool ModelVideoWallBase::LocateUserVideoOnWall(quint64 uid, unsigned long left, unsigned long top,
                                               unsigned long width, unsigned long height, IMediaManager** out)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("LocateUserVideoOnWall USERID:%1\uFF0CuLeft:%2,uTop:%3,uWidth:%4,uHeight:%5")
               .arg(uid)
               .arg(left)
               .arg(top)
               .arg(width)
               .arg(height));
    if (uid == 0 || width == 0 || height == 0 || !IsTeacher() || !m_wallVideoManager ||
        m_materialValid.isEmpty() || m_reconnecting || !m_wallVideoManager->CanAddWallVideo()) {
        return false;
    }
    const unsigned long cx = left + width / 2;
    const unsigned long cy = top + height / 2;
    // One scale serves both directions. With the area 960 wide it is 0.5, so a rectangle at (400,
    // 200) of 400 by 300 has its centre (600, 350) moved to (300, 175).
    const double scale = m_materialValid.width() / kCoursewareWidth;
    const QPoint p(int(std::floor(cx * scale)), int(std::floor(cy * scale)));
    int w = 0;
    int h = 0;
    GetWallVideoWindowSize(w, h);
    if (w == 0 || h == 0) {
        return false;
    }
    // Goes from the centre to the tile's corner: a tile of 218 by 163 around (300, 175) starts at
    // (191, 94), both halves rounded down.
    const QPoint q(p.x() - w / 2, p.y() - h / 2);
    QRect wb;
    QPoint g;
    if (auto* view = dynamic_cast<ViewVideoWallBase*>(GetRoomView().get())) {
        wb = view->GetWbRectInRoom();
        g = view->GetWbGlobalRectInRoom();
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("LocateUserVideoOnWall pt.y:%1,rect_material_valid_.top():%2,whiteboard_pt.y():%3")
               .arg(q.y())
               .arg(m_materialValid.top())
               .arg(g.y()));
    // The tile's corner together with the area's size, the same form in which
    // SyncWallVideoWndPosition stores a received place.
    const QRect teaching(q.x(), q.y(), m_materialValid.width(), m_materialValid.height());
    // The corner so far is relative to the courseware area; the area's offset on the board and the
    // board's offset in the room make it a room point.
    const QPoint roomPoint(m_materialValid.left() + q.x() + wb.x(), m_materialValid.top() + q.y() + wb.y());
    QZ_LOG(LogLevel::Info, QStringLiteral("LocateUserVideoOnWall total pt.y:%1").arg(roomPoint.y()));
    const QRect r = GetWallVideoWindowPos(roomPoint.x(), roomPoint.y());
    if (out) {
        *out = nullptr;
        GetMediaWindowInfoBeforeOnWall(uid, out);
    }
    // The manager is reached only through out, so a call without it places nothing and answers
    // false.
    IMediaManager* manager = out ? *out : nullptr;
    const QRect screen(g.x() + r.left(), g.y() + r.top(), r.right() - r.left(), r.bottom() - r.top());
    if (!manager) {
        return false;
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("LocateUserVideoOnWall teaching_video_rc x:%1,y:%2,width:%3,height:%4")
               .arg(teaching.x())
               .arg(teaching.y())
               .arg(teaching.width())
               .arg(teaching.height()));
    manager->WallPlacement().SetSvcWallVideoInfo(teaching.x(), teaching.y(), teaching.width(),
                                                 teaching.height());
    const bool placed = m_wallVideoManager->AddUserWallVideo(manager, screen);
    SendWallVideoWndPosition(uid, r.left(), r.top());
    FinishedOnWall(manager);
    return placed;
}

void ModelVideoWallBase::UpdateOriginalRect()
{
    if (m_wallVideoManager) {
        m_wallVideoManager->UpdateWallAreas(m_validArea, GetOffWallAreaRect());
    }
}

bool ModelVideoWallBase::IsVideoOnWall(quint64 uid)
{
    return m_wallVideoManager && m_wallVideoManager->IsUserOnWall(uid);
}

// Gives the tile's corner in screen coordinates; point is left untouched if the member has no tile
// on the wall.
bool ModelVideoWallBase::GetWallVideoWndPosition(quint64 uid, QPoint& point)
{
    IMediaManager* manager = m_wallVideoManager ? m_wallVideoManager->FindWallVideo(uid) : nullptr;
    if (!manager) {
        return false;
    }
    point = manager->VideoControl().GetVideoGeometry().topLeft();
    return true;
}

int ModelVideoWallBase::GetCurrentWallVideoCount()
{
    return m_wallVideoManager ? m_wallVideoManager->GetWallVideos().size() : 0;
}

// While the flag is set, drops and received places are refused. States other than these two leave
// it as it is.
void ModelVideoWallBase::OnReconnecting(ESDKReconnectState state)
{
    if (state == SDK_RECONNECTING) {
        m_reconnecting = true;
    } else if (state == SDK_RECONNECTED) {
        m_reconnecting = false;
    }
}

void ModelVideoWallBase::OnOnlineStateChanged(EOnlineState state)
{
    // Reports on the change to online only, not on a repeated online notice; the old state is
    // therefore stored after the test.
    if (state == ONLINE_STATE_ONLINE && m_onlineState != ONLINE_STATE_ONLINE && m_wallVideoManager) {
        m_wallVideoManager->ReportWallStat();
    }
    m_onlineState = state;
}

void ModelVideoWallBase::OnWBCallBackNotify(WBCallbackType, QString) {}

void ModelVideoWallBase::OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser>) {}

void ModelVideoWallBase::OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> user)
{
    // The wall is arranged by the teacher, so it is cleared when the teacher leaves; a notice
    // without a user is ignored.
    if (user) {
        RemoveWallVideos();
    }
}

void ModelVideoWallBase::OnUserEnterRoom(QSharedPointer<IQZRemoteUser>) {}

// Empty, but kWallRows has a row of this name, so the two have to be removed together.
void ModelVideoWallBase::OnUserLeaveRoom(QSharedPointer<IQZRemoteUser>) {}
