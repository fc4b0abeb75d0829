#include "Chat1V1.h"

#include "SmallChatWindow1V1.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "room/ClassNotices.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomDialogBase.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "utils/TimeUtils.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

constexpr quint64 kUidMask = 0x00FFFFFFFFFFFFFFULL;

QJsonObject EntryObject(quint64 timeSec, const QString& name, bool leave)
{
    return QJsonObject{{leave ? QStringLiteral("leave") : QStringLiteral("enter"),
                        ModelChat1V1::EntryText(timeSec, name, leave)}};
}

QString ListJson(const QJsonArray& list)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"list", list}}).toJson(QJsonDocument::Compact));
}

} // namespace

ModelChat1V1::ModelChat1V1(const RoomContext* context, QString pageFile, QString roomKind, bool checkEnabled)
    : ModelChatBase(context, std::move(pageFile), std::move(roomKind), checkEnabled)
{
}

qint64 ModelChat1V1::Now() const
{
    return m_clock ? m_clock() : TimeUtils::GetInstance()->GetCurrentCRTSecond();
}

QString ModelChat1V1::EntryText(quint64 timeSec, const QString& name, bool leave)
{
    const QString time = QDateTime::fromSecsSinceEpoch(qint64(timeSec)).toString(QStringLiteral("hh:mm:ss"));
    const QString verb =
        leave ? QCoreApplication::translate("ModelChat1V1", "#TIP_STRING_LEAVE_CLASSROOM_HISTORY")
              : QCoreApplication::translate("ModelChat1V1", "#TIP_STRING_ENTER_CLASSROOM_HISTORY");
    return QStringLiteral("%1 %2 ").arg(time, name) + verb;
}

bool ModelChat1V1::IsOwnClass(quint64 classId) const
{
    return GetCourse() != nullptr && classId == GetCID();
}

void ModelChat1V1::OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long error)
{
    ModelChatBase::OnAVSDKSwitched(mode, type, error);
    m_history.clear();
    if (const IQZCourse* course = GetCourse()) {
        SVCManager::GetInstance()->RequestEnterClassroomHistory(course->GetCourseKey());
    }
}

int ModelChat1V1::OnEnterClassroomHistoryNotify(const EnterClassroomHistoryNotify_S2C* record)
{
    if (!record) {
        return -1;
    }
    const room::PresenceHistory history = room::Read(*record);
    if (!IsOwnClass(history.classId)) {
        return -1;
    }
    const quint64 student = GetCourse()->GetInt64Value(COURSE_KEY_STUDENT_UID);
    const quint64 teacher = GetTeacherUID();
    for (const auto& member : history.members) {
        const quint64 uid = member.uid & kUidMask;
        if (uid == 0 || (uid != (student & kUidMask) && uid != (teacher & kUidMask))) {
            continue;
        }
        for (const auto& mark : member.marks) {
            // A time before 1970 is no time at all.
            m_history.append(
                HistoryEntry{quint64(std::max<qint64>(mark.timeSec, 0)), member.name, mark.leave});
        }
    }
    std::stable_sort(m_history.begin(), m_history.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return a.timeSec < b.timeSec; });
    QJsonArray list;
    for (const HistoryEntry& entry : m_history) {
        list.append(EntryObject(entry.timeSec, entry.name, entry.leave));
    }
    InsertHistoryTip(ListJson(list));
    return 0;
}

int ModelChat1V1::OnEnterClassNotify(const ClassEnterNotify* record)
{
    if (!record) {
        return -1;
    }
    const room::MemberPresence entered = room::Read(*record);
    return OnLiveEvent(entered.classId, entered.uid, entered.name, entered.timeSec, false);
}

int ModelChat1V1::OnLeaveClassNotify(const ClassLeaveNotify* record)
{
    if (!record) {
        return -1;
    }
    const room::MemberPresence left = room::Read(*record);
    return OnLiveEvent(left.classId, left.uid, left.name, left.timeSec, true);
}

int ModelChat1V1::OnLiveEvent(quint64 classId, quint64 uid, const QString& name, quint64 timeSec, bool leave)
{
    if (!IsOwnClass(classId)) {
        return -1;
    }
    // Until the history has come, it will show these too.
    if (m_history.isEmpty()) {
        return 0;
    }
    const quint64 member = uid & kUidMask;
    const quint64 student = GetCourse()->GetInt64Value(COURSE_KEY_STUDENT_UID) & kUidMask;
    const quint64 teacher = GetCourse()->GetInt64Value(COURSE_KEY_TEACHER_UID) & kUidMask;
    if (member == 0 || (member != student && member != teacher)) {
        return 0;
    }
    // The record's time when it carries one, else when it came.
    const quint64 when = timeSec != 0 ? timeSec : quint64(std::max<qint64>(Now(), 0));
    const bool shown = std::any_of(m_history.begin(), m_history.end(), [&](const HistoryEntry& entry) {
        return entry.timeSec == when && entry.name == name && entry.leave == leave;
    });
    if (shown) {
        return 0;
    }
    InsertHistoryTip(ListJson(QJsonArray{EntryObject(when, name, leave)}));
    return 0;
}

void ModelChat1V1::InsertHistoryTip(const QString& json)
{
    InsertTipToChatWeb(HTML_TIP_EL_ROOM, json);
}

void ModelChat1V1::GetUserNickNameByUid(quint64 uid, QString& name)
{
    const IQZCourse* course = GetCourse();
    if (!course || uid == 0) {
        return;
    }
    if ((uid & kUidMask) == (course->GetInt64Value(COURSE_KEY_STUDENT_UID) & kUidMask)) {
        name = course->GetStringValue(COURSE_KEY_STUDENT_NAME);
    } else if ((uid & kUidMask) == (course->GetInt64Value(COURSE_KEY_TEACHER_UID) & kUidMask)) {
        name = course->GetStringValue(COURSE_KEY_TEACHER_NAME_2);
    }
}

namespace {

const QString kChatSwitch = QStringLiteral("checkbox_chat_switch");
const QString kChatControl = QStringLiteral("room_middle_container_chat_control");

} // namespace

void ModelChat1V1::ShowMessageTipWindow(const QString& text, const QString&, int)
{
    if (auto* view = dynamic_cast<ViewChat1V1*>(GetRoomView().get())) {
        view->ShowSmallChatWindow(text);
    }
}

ViewChat1V1::ViewChat1V1(const RoomContext* context, QString pageFile, QString roomKind, bool checkEnabled)
    : ViewChatBase(context, std::move(pageFile), std::move(roomKind), checkEnabled)
{
}

ViewChat1V1::~ViewChat1V1()
{
    delete m_smallChat;
}

SmallChatWindow1V1* ViewChat1V1::SmallChatWindow() const
{
    return m_smallChat.data();
}

void ViewChat1V1::InitView()
{
    ViewChatBase::InitView();
    auto* room = RoomWindowParent();
    if (!IsStudent() || !room || m_smallChat) {
        return;
    }
    m_smallChat = new SmallChatWindow1V1(room);
    m_smallChat->hide();
    room->installEventFilter(this);
    // Opening the panel shows the messages themselves: the reminder goes.
    if (auto* chatSwitch = qobject_cast<QAbstractButton*>(FindRoomChildWidget(kChatSwitch))) {
        connect(chatSwitch, &QAbstractButton::toggled, this, [this](bool open) {
            if (open && m_smallChat) {
                m_smallChat->slotHideWindow();
            }
        });
    }
}

void ViewChat1V1::DestroyAllWnd()
{
    m_destroying = true;
    if (QWidget* room = RoomWindowParent()) {
        room->removeEventFilter(this);
    }
    delete m_smallChat;
    ViewChatBase::DestroyAllWnd();
}

void ViewChat1V1::ShowSmallChatWindow(const QString& text)
{
    if (text.isEmpty() || m_destroying || !m_smallChat) {
        return;
    }
    const auto* chatSwitch = qobject_cast<const QAbstractButton*>(FindRoomChildWidget(kChatSwitch));
    if (!chatSwitch || chatSwitch->isChecked()) {
        return;
    }
    m_smallChat->SetChatMessage(text);
    PlaceSmallChatWindow();
    m_smallChat->ShowWindow();
}

void ViewChat1V1::PlaceSmallChatWindow()
{
    const QWidget* control = FindRoomChildWidget(kChatControl);
    if (!m_smallChat || !control) {
        return;
    }
    const QPoint top = control->mapToGlobal(QPoint(control->width() / 2, 0));
    m_smallChat->move(top.x() - m_smallChat->width() / 2, top.y() - m_smallChat->height());
}

bool ViewChat1V1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move && m_smallChat && m_smallChat->isVisible() &&
        watched == GetRoomWidget()) {
        PlaceSmallChatWindow();
    }
    return ViewChatBase::eventFilter(watched, event);
}

void ViewChat1V1::OnRecOtherChatMsg(const bool& fromOther, const QString& preview)
{
    auto* dialog = qobject_cast<RoomDialogBase*>(RoomWindowParent());
    if (dialog) {
        dialog->OnRecOtherChatMsg(fromOther, preview);
    }
}

ModelTranslate1V1::ModelTranslate1V1(const RoomContext* context) : ModelTranslateBase(context)
{
    QZ_LOG(LogLevel::Info,
           QStringLiteral("uid is %1").arg(GetRoomContext() ? GetRoomContext()->GetStudentUID() : 0));
}

QString ModelTranslate1V1::StudentAreaUrl() const
{
    return QZUrlManager::GetInstance()->GetConfigUrl(QString(), HOST_MAIN) +
           QStringLiteral("/api/user/getUserAreaDetail?user_id=%1")
               .arg(GetRoomContext() ? GetRoomContext()->GetStudentUID() : 0);
}

void ModelTranslate1V1::onGetStuInfoBeforeTrans()
{
    requestStudentInfo(REQUEST_STUDENT_LANGUAGE, StudentAreaUrl());
}
