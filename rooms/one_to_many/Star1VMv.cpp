/*
 * Carries stars between the room's controls, the class and the screen. A star given on the bridge
 * goes out as a request; its reply and the notices of others both end in HandleSvcData, which has
 * the view look up positions and then play the star or just add to the counts. Looking up
 * positions also collects the student's tip candidates, so it has to come before the star is
 * played, and ShowStarTip later moves them into a queue that a timer empties. The class's totals
 * take a separate path, from OnNetworkResponse through ParseStarCount to SetStarCount on the
 * member list.
 */
#include "Star1VMv.h"

#include "Microphone1VMv.h"
#include "MultiMemberListWidget.h"
#include "PersonControlPanelWnd.h"
#include "classrules/ClassRules.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room/ClassNotices.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"

#include "json/JsonHelper.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace {

constexpr int kStarEvent = 6;
// Any member may send a general notice; the room's stars come from those
// the notice's rule names.
const classrules::SinkHandler kStarNotice(classrules::ClassData::Message, classrules::kStarNoticeMessage);

// The ids of a list; elements that are no number (or 0) are left out.
QVector<quint64> Ids(const QJsonValue& list)
{
    QVector<quint64> ids;
    // A value that is no array gives an empty one, so a missing list reads as no ids. Order and
    // duplicates are kept: [5, 0, 7, 5] becomes 5, 7, 5.
    for (const QJsonValue& element : list.toArray()) {
        quint64 id = 0;
        if (JsonHelper::ValueTo(element, id) && id != 0) {
            ids.append(id);
        }
    }
    return ids;
}

} // namespace

// ------------------------------------------------------------- the model

ModelStar1VMv::ModelStar1VMv(const RoomContext* context) : ModelStarBase(context)
{
    // The controls that give stars need no pointer to this model; they raise the bridge's signals.
    // Qt drops the connections when either object is destroyed.
    connect(RoomBridge::GetInstance(), &RoomBridge::signalSendStar, this, &ModelStar1VMv::slotSendStar);
    connect(RoomBridge::GetInstance(), &RoomBridge::signalSendGroupStar, this,
            &ModelStar1VMv::slotSendGroupStar);
}

// The totals are asked for after the base is set up. They are not known on return:
// OnNetworkResponse handles them when they arrive.
void ModelStar1VMv::InitModel()
{
    ModelStarBase::InitModel();
    GetCourseStarCount();
}

// Without a course the answer is false, so the room then behaves as an ordinary class and stars
// are sent.
bool ModelStar1VMv::IsDemo() const
{
    const IQZCourse* course = GetCourse();
    return course != nullptr && course->IsDemoClassRoom();
}

void ModelStar1VMv::slotSendStar(qulonglong uid, long star_type, long num)
{
    // A demo class plays the star on this screen and leaves before anything is sent or logged. The
    // played star counts 1, whatever num says. The rectangle is empty here because no position has
    // been looked up.
    if (IsDemo()) {
        if (auto* view = dynamic_cast<ViewStar1VMv*>(StarView())) {
            view->PlayRoomStar({PlayStartInfo{uid, QString(), 1, QRect()}}, STAR_TYPE_PERSON);
        }
        return;
    }
    // Nothing is drawn here. The sender's own screen changes when the reply comes in through
    // OnGeneralNotice, so a star that is refused leaves no trace on the tiles.
    SendSvcForAddStarCount(star_type, {uid}, static_cast<int>(num));
    InsertLog(CourseDataLogEvent(kStarEvent), CourseDataLogAction(0), uid, CourseDataLogModule(1),
              CourseDataLogStatus(0), QString());
}

void ModelStar1VMv::slotSendGroupStar(qulonglong gid)
{
    // The group id travels in the same one-element list as a member's uid, and STAR_TYPE_GROUP is
    // what tells the two apart. The signal carries no number, so the request is for 1 star.
    SendSvcForAddStarCount(STAR_TYPE_GROUP, {gid}, 1);
    if (IsDemo()) {
        if (auto* view = dynamic_cast<ViewStar1VMv*>(StarView())) {
            view->PlayRoomStar({PlayStartInfo{gid, QString(), 1, QRect()}}, STAR_TYPE_GROUP);
        }
    }
}

// Handles the answer to this client's own request. It must belong to the current class and carry
// result 0; passing true to HandleSvcData makes this the path that also uploads the star. The
// return is 1 when the notice was a star command and 0 otherwise.
int ModelStar1VMv::OnGeneralNotice(const GeneralNotice_S2C* record)
{
    if (record == nullptr) {
        return 0;
    }
    const room::GeneralNotice data = room::Read(*record);
    QZ_LOG(LogLevel::Plain, QStringLiteral("(rsp = %1, notice = %2)").arg(data.result).arg(data.text));
    const IQZCourse* course = GetCourse();
    if (course == nullptr || data.classId != course->GetCourseKey() || data.result != 0) {
        return 0;
    }
    return HandleSvcData(data.text, true) ? 1 : 0;
}

// Handles a notice sent by another member. It takes the same route as a reply but passes false, so
// the star is shown and counted here without being uploaded again.
int ModelStar1VMv::OnGeneralNoticeNotify(const GeneralNoticeNotify_S2C* record)
{
    if (record == nullptr) {
        return 0;
    }
    const room::GeneralNotice data = room::Read(*record);
    QZ_LOG(LogLevel::Plain, QStringLiteral("(notice = %1)").arg(data.text));
    const IQZCourse* course = GetCourse();
    if (course == nullptr || data.classId != course->GetCourseKey()) {
        return 0;
    }
    // The sender is checked before the text is parsed, so a notice from a member outside the star
    // rule changes neither counts nor tips.
    if (!kStarNotice.MayObey(GetRoomContext(), data.sender)) {
        return 0;
    }
    return HandleSvcData(data.text, false) ? 1 : 0;
}

// Unwraps {"cmd":"starData","data":{...}} and hands the inner object to the other overload. True
// means that the command was recognised and had a data object; it stays true when the overload
// then finds the value inside unusable and drops it.
bool ModelStar1VMv::HandleSvcData(const QString& notice, bool isReply)
{
    QJsonObject object;
    if (!JsonHelper::ParseJson(notice.toUtf8(), object)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("json error"));
        return false;
    }
    const QString command = object.value(QStringLiteral("cmd")).toString();
    if (command.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("strCmd is empty"));
        return false;
    }
    if (command != QLatin1String("starData")) {
        return false;
    }
    QJsonValue data;
    if (!JsonHelper::FindValue(object, QStringLiteral("data"), data) || !data.isObject()) {
        return false;
    }
    HandleSvcData(data.toObject(), isReply);
    return true;
}

// Reads one star notice and applies it in a fixed order: check the type, build the targets, find
// their positions, play or count, then upload if this is the reply. Without a view the drawing
// steps are skipped but the upload still happens.
void ModelStar1VMv::HandleSvcData(const QJsonObject& data, bool isReply)
{
    if (!data.contains(QStringLiteral("value"))) {
        QZ_LOG(LogLevel::Info, QStringLiteral("data node error"));
        return;
    }
    const QJsonObject value = data.value(QStringLiteral("value")).toObject();
    const QJsonValue typeValue = value.value(QStringLiteral("starType"));
    qint64 type = -1;
    // A value that is not an object turns into an empty one and is refused here. The type starts
    // at -1 so that an unread one fails the range check as well; 0, 1 and 2 pass, 3 does not.
    if (value.isEmpty() || typeValue.isUndefined() || typeValue.isNull() ||
        !JsonHelper::ValueTo(typeValue, type) || type < 0 || type > 2) {
        QZ_LOG(LogLevel::Info, QStringLiteral("value node error"));
        return;
    }
    // A notice without starAdd is worth one star. The number applies to each receiver and is not
    // shared out: starAdd 2 for receivers 5 and 7 gives two stars to both.
    qint32 count = 1;
    if (value.contains(QStringLiteral("starAdd"))) {
        JsonHelper::ValueTo(value.value(QStringLiteral("starAdd")), count);
    }
    QVector<PlayStartInfo> targets;
    for (quint64 id : Ids(value.value(QStringLiteral("receivers")))) {
        targets.append(PlayStartInfo{id, QString(), count, QRect()});
    }
    // Positions are filled into the targets before playing, because PlayRoomStar receives them
    // with their rectangles. The lookup also runs when this user will not see the star; tip
    // candidates gathered then are dropped by the next lookup, unless ShowStarTip is called first.
    auto* view = dynamic_cast<ViewStar1VMv*>(StarView());
    if (view != nullptr) {
        if (type == STAR_TYPE_GROUP) {
            view->GetGroupStarPos(targets);
        } else {
            view->GetStarPos(targets);
        }
    }
    const QVector<quint64> witnesses = Ids(value.value(QStringLiteral("witnesses")));
    // An empty witness list means that the whole class sees the star. With witnesses 5 and 7, user
    // 5 gets the animation while user 9 only has the counts raised, so the numbers agree on both
    // screens.
    const bool show = witnesses.isEmpty() || witnesses.contains(GetCurrentUserUID());
    quint64 sender = 0;
    JsonHelper::ValueTo(value.value(QStringLiteral("senderID")), sender);
    if (view != nullptr) {
        if (show) {
            view->PlayRoomStar(targets, static_cast<int>(type));
        } else if (type == STAR_TYPE_PERSON) {
            view->AddPersonStarCount(targets);
        } else if (type == STAR_TYPE_GROUP) {
            view->AddGroupStarCount(targets);
        }
    }
    // Only the client whose request was answered uploads. If the receivers of the notice did so
    // too, one star would be recorded once per member present.
    if (isReply) {
        UploadPhpAddStar(sender != 0, static_cast<long>(type), targets, count);
    }
}

void ModelStar1VMv::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                      QVariant var_task_data)
{
    // Other tasks belong to the base, and so does a totals request that failed; in that case the
    // counts on the member list are left alone.
    if (ul_task_id != kStarCountTask || res_code != 0) {
        ModelStarBase::OnNetworkResponse(ul_task_id, res_code, data, var_task_data);
        return;
    }
    QVector<PersonStarInfo> groups;
    QVector<PersonStarInfo> persons;
    ParseStarCount(data, groups, persons);
    if (auto* view = dynamic_cast<ViewStar1VMv*>(StarView())) {
        view->SetStarCount(groups, persons);
    }
}

// Accepts the totals either directly under "data" or one level deeper under "res"; with both
// present, "data" wins. False means that no totals were found. A missing person or group list is
// only logged, since one can be used without the other. Results are appended, so the caller passes
// empty lists.
bool ModelStar1VMv::ParseStarCount(const QByteArray& body, QVector<PersonStarInfo>& groups,
                                   QVector<PersonStarInfo>& persons)
{
    const char* function = "ModelStar1VMv::ParseStarCount";
    QJsonObject object;
    QString message;
    // Captures by reference, so the log line holds the server's message once that has been read,
    // and an empty one when the body could not be parsed at all.
    const auto fail = [&]() {
        QZ_LOG_FN(QLatin1String(function), LogLevel::Plain,
                  QStringLiteral("request error, data=%1, message=%2").arg(QString::fromUtf8(body), message));
        return false;
    };
    if (!JsonHelper::ParseJson(body, object) || object.isEmpty()) {
        return fail();
    }
    message = object.value(QStringLiteral("message")).toString();
    QJsonObject totals;
    if (object.contains(QStringLiteral("data"))) {
        totals = object.value(QStringLiteral("data")).toObject();
    } else if (object.contains(QStringLiteral("res"))) {
        totals = object.value(QStringLiteral("res")).toObject().value(QStringLiteral("data")).toObject();
        if (totals.isEmpty()) {
            return fail();
        }
    } else {
        return fail();
    }
    if (totals.contains(QStringLiteral("person"))) {
        // Persons and groups share one layout and differ only in the key of the id, "sid" or
        // "gid". The function name is passed along so that the log tells which list was bad.
        ParseStarInfo(totals.value(QStringLiteral("person")), "sid", "ModelStar1VMv::ParsePersonStarInfo",
                      "person node is not array", persons);
    } else {
        QZ_LOG_FN(QLatin1String(function), LogLevel::Plain,
                  QStringLiteral("no person star info, return content(%1)").arg(QString::fromUtf8(body)));
    }
    if (totals.contains(QStringLiteral("group"))) {
        ParseStarInfo(totals.value(QStringLiteral("group")), "gid", "ModelStar1VMv::ParseGroupStarInfo",
                      "group node is not array", groups);
    } else {
        QZ_LOG_FN(QLatin1String(function), LogLevel::Plain,
                  QStringLiteral("no group star info, return content(%1)").arg(QString::fromUtf8(body)));
    }
    return true;
}

// Entries without an id are left out: they name nobody.
void ModelStar1VMv::ParseStarInfo(const QJsonValue& value, const char* idKey, const char* function,
                                  const char* notArray, QVector<PersonStarInfo>& out)
{
    if (!value.isArray()) {
        QZ_LOG_FN(QLatin1String(function), LogLevel::Info, QString::fromLatin1(notArray));
        return;
    }
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject()) {
            break;
        }
        const QJsonObject entry = element.toObject();
        PersonStarInfo info;
        if (!JsonHelper::ValueTo(entry.value(QLatin1String(idKey)), info.uid) || info.uid == 0) {
            continue;
        }
        // Starts at 0 for an entry whose number cannot be read; the entry is still listed, as its
        // id is valid.
        quint32 stars = 0;
        JsonHelper::ValueTo(entry.value(QStringLiteral("stars")), stars);
        info.stars = stars;
        out.append(info);
    }
}

// -------------------------------------------------------------- the view

ViewStar1VMv::ViewStar1VMv(const RoomContext* context) : ViewStarBase(context)
{
    RoomBridge* bridge = RoomBridge::GetInstance();
    // The position comes back through the signal's reference arguments, so the whole chain across
    // the bridge must run before emit returns. A queued connection anywhere in it would leave the
    // caller with an unset rectangle.
    connect(this, &ViewStar1VMv::signalGetStarPos, bridge, &RoomBridge::signalGetStarPos);
    connect(this, &ViewStar1VMv::signalAddPersonStar, bridge, &RoomBridge::signalAddPersonStar);
    connect(this, &ViewStar1VMv::signalAddGroupStar, bridge, &RoomBridge::signalAddGroupStar);
    // The timer repeats: each timeout brings up the next tip, until slotShowNextStarTip finds the
    // queue empty and stops it.
    m_tipTimer = new QTimer(this);
    connect(m_tipTimer, &QTimer::timeout, this, &ViewStar1VMv::slotShowNextStarTip);
}

ViewStar1VMv::~ViewStar1VMv() = default;

void ViewStar1VMv::DestroyAllWnd()
{
    // The pointer is a QPointer, so it is already null if the parent took the window down first,
    // and deleting null does nothing. A later ShowStarTip makes a new window.
    delete m_tipWnd.data();
    m_tipWnd = nullptr;
    ViewStarBase::DestroyAllWnd();
}

StarTipWnd* ViewStar1VMv::TipWindow() const
{
    return m_tipWnd;
}

void ViewStar1VMv::ShowStarTip()
{
    // The candidates are moved, not copied: a second call for the same star finds none and cannot
    // queue its tips twice.
    m_tips += m_candidates;
    m_candidates.clear();
    if (m_tips.isEmpty()) {
        return;
    }
    if (!m_tipWnd) {
        m_tipWnd = new StarTipWnd(RoomWindowParent());
    }
    if (!m_tipWnd || m_tipTimer == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("star tip wnd or timer is null"));
        return;
    }
    // Without the member list there is no place for the tip. The queue is kept, and a later call
    // tries again.
    if (!GetMemberList()) {
        return;
    }
    // A tip on show keeps its time; the new ones wait their turn.
    if (m_tipTimer->isActive() && m_tipWnd->isVisible()) {
        return;
    }
    // Centres the tip vertically on the list, 5 pixels in from its left edge. A list 600 high and
    // a tip 40 high give y = (600 - 40) / 2 = 280, which is then turned into a screen position.
    const int y = (m_list->height() - m_tipWnd->height()) / 2;
    m_tipWnd->move(m_list->mapToGlobal(QPoint(5, y)));
    m_tipWnd->show();
    // The first tip is set at once, since the timer fires only after a full interval. With two
    // tips queued, the first shows at 0 ms, the second at 1500 ms, and the timeout at 3000 ms
    // hides the window.
    slotShowNextStarTip();
    m_tipTimer->start(kTipMs);
}

void ViewStar1VMv::slotShowNextStarTip()
{
    if (m_tips.isEmpty()) {
        if (m_tipWnd) {
            m_tipWnd->hide();
        }
        m_tipTimer->stop();
        return;
    }
    const PlayStartInfo next = m_tips.takeFirst();
    // The window may have been destroyed while the timer was running; the tip is then taken off
    // the queue unseen, and the queue still runs dry and stops the timer.
    if (m_tipWnd) {
        m_tipWnd->SetTip(next.name, next.starCount);
    }
}

// Looks the list up on first use and again after it has been destroyed, as the QPointer is null
// then. Code that uses m_list must have had true from here first.
bool ViewStar1VMv::GetMemberList()
{
    if (m_list.isNull()) {
        m_list =
            qobject_cast<MultiMemberListWidget*>(FindRoomChildWidget(QStringLiteral("member_list_table")));
    }
    if (m_list) {
        return true;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("can not find member list object"));
    return false;
}

bool ViewStar1VMv::GetStarPos(QVector<PlayStartInfo>& receivers)
{
    // Candidates belong to the latest star only. One that was placed but not played must not show
    // up as a tip for the next.
    m_candidates.clear();
    const QWidget* room = GetRoomWidget();
    for (PlayStartInfo& target : receivers) {
        bool onWall = false;
        // Answered by the video wall's slotGetStarPos through the bridge. If nobody answers,
        // onWall stays false and the member list is asked instead.
        emit signalGetStarPos(target.uid, target.rect, onWall);
        // A tip is only for the student who earned the star and is not on the wall. The name comes
        // from the list row; with no row for the user it stays empty.
        if (IsStudent() && !onWall && target.uid == GetCurrentUserUID() && GetMemberList()) {
            PlayStartInfo tip = target;
            if (const MultiMemberListItemWidget* row = m_list->RowShowing(target.uid)) {
                tip.name = QString::fromStdString(row->Tile(target.uid)->Member().name);
            }
            m_candidates.append(tip);
        }
        if (!onWall && GetMemberList()) {
            m_list->GetUserStarRect(target.uid, target.rect);
            if (room != nullptr) {
                // Turns the list's screen position into one relative to the room and keeps the
                // size. With the room at (100, 50), a star at (340, 250) moves to (240, 200).
                target.rect.moveTopLeft(room->mapFromGlobal(target.rect.topLeft()));
            }
        }
        // A target without a position is logged but stays among the receivers.
        if (!target.rect.isValid()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("get user(%1) star pos  failed").arg(target.uid));
        } else if (!onWall) {
            AdjustStarPos(target.rect);
        }
    }
    return true;
}

void ViewStar1VMv::GetGroupStarPos(QVector<PlayStartInfo>& receivers)
{
    // Cleared before the list is looked for, so that a missing list cannot leave an earlier star's
    // candidates behind.
    m_candidates.clear();
    if (!GetMemberList()) {
        return;
    }
    for (PlayStartInfo& target : receivers) {
        // Here target.uid holds a group id. The student gets a tip, under the group's name, for a
        // star to a group they belong to.
        if (IsStudent() && m_list->IsUserInGroup(GetCurrentUserUID(), target.uid)) {
            PlayStartInfo tip = target;
            tip.name = m_list->RowOf(target.uid)->GroupName();
            m_candidates.append(tip);
        }
        m_list->GetGroupStarRect(target.uid, target.rect);
        if (!target.rect.isValid()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("get user(%1) star pos  failed").arg(target.uid));
        } else {
            AdjustStarPos(target.rect);
        }
    }
}

bool ViewStar1VMv::AdjustStarPos(QRect& rect)
{
    if (!GetMemberList()) {
        return true;
    }
    const QPoint top = m_list->mapToGlobal(QPoint(0, 0));
    const QPoint bottom = m_list->mapToGlobal(QPoint(m_list->width(), m_list->height()));
    if (rect.top() < top.y()) {
        rect.moveCenter(QPoint(rect.center().x(), top.y()));
    } else if (rect.bottom() > bottom.y()) {
        rect.moveCenter(QPoint(rect.center().x(), bottom.y()));
    }
    return true;
}

bool ViewStar1VMv::GetCurUserIsExistGroup(const QVector<PlayStartInfo>& receivers)
{
    if (!GetMemberList()) {
        return false;
    }
    for (const PlayStartInfo& target : receivers) {
        if (m_list->IsUserInGroup(GetCurrentUserID(), target.uid)) {
            return true;
        }
    }
    return false;
}

// Raises the counts without any animation. The wall tiles hear this signal through the bridge in
// slotAddPersonStar.
void ViewStar1VMv::AddPersonStarCount(const QVector<PlayStartInfo>& receivers)
{
    for (const PlayStartInfo& target : receivers) {
        emit signalAddPersonStar(target.uid, target.starCount);
    }
}

void ViewStar1VMv::AddGroupStarCount(const QVector<PlayStartInfo>& receivers)
{
    for (const PlayStartInfo& target : receivers) {
        emit signalAddGroupStar(target.uid, target.starCount);
    }
}

void ViewStar1VMv::SetStarCount(const QVector<PersonStarInfo>& groups, const QVector<PersonStarInfo>& persons)
{
    // The totals are not stored: if the list does not exist yet, they are dropped.
    if (!GetMemberList()) {
        return;
    }
    QList<QPair<qulonglong, int>> groupCounts;
    for (const PersonStarInfo& group : groups) {
        groupCounts.append({group.uid, static_cast<int>(group.stars)});
    }
    QList<QPair<qulonglong, int>> personCounts;
    for (const PersonStarInfo& person : persons) {
        personCounts.append({person.uid, static_cast<int>(person.stars)});
    }
    m_list->SetStarCounts(groupCounts, personCounts);
}
