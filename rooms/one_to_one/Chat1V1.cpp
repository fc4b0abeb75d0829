#include "Chat1V1.h"

#include "imora/ClassEntryRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "records/IQZCourse.h"
#include "room_ui/RoomDialogBase.h"
#include "svc/SVCManager.h"
#include "utils/TimeUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

constexpr unsigned kStudentKey = 30001;
constexpr unsigned kTeacherKey = 30002;
constexpr unsigned kStudentNameKey = 10014;
constexpr unsigned kTeacherNameKey = 10011;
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

ModelChat1V1::ModelChat1V1(const RoomContext* context, QString pagePath, QString roomKind, bool checkEnabled)
    : ModelChatBase(context, std::move(pagePath), std::move(roomKind), checkEnabled)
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
    if (!record || !IsOwnClass(quint64(record->classId))) {
        return -1;
    }
    const quint64 student = GetCourse()->GetInt64Value(kStudentKey);
    const quint64 teacher = GetTeacherUID();
    for (const auto& member : record->members) {
        const quint64 uid = quint64(member.userId) & kUidMask;
        if (uid == 0 || (uid != (student & kUidMask) && uid != (teacher & kUidMask))) {
            continue;
        }
        const QString name = QString::fromStdWString(member.name);
        for (const auto& item : member.items) {
            // A time before 1970 is no time at all.
            m_history.append(HistoryEntry{quint64(std::max<int64_t>(item.timeSec, 0)), name, item.kind != 0});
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
    return OnLiveEvent(record->classId, record->uid, QString::fromStdWString(record->name), record->value2,
                       false);
}

int ModelChat1V1::OnLeaveClassNotify(const ClassLeaveNotify* record)
{
    if (!record) {
        return -1;
    }
    return OnLiveEvent(record->classId, record->uid, QString::fromStdWString(record->text), record->value2,
                       true);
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
    const quint64 student = GetCourse()->GetInt64Value(kStudentKey) & kUidMask;
    const quint64 teacher = GetCourse()->GetInt64Value(kTeacherKey) & kUidMask;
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
    if ((uid & kUidMask) == (course->GetInt64Value(kStudentKey) & kUidMask)) {
        name = course->GetStringValue(kStudentNameKey);
    } else if ((uid & kUidMask) == (course->GetInt64Value(kTeacherKey) & kUidMask)) {
        name = course->GetStringValue(kTeacherNameKey);
    }
}

ViewChat1V1::ViewChat1V1(const RoomContext* context, QString pagePath, QString roomKind, bool checkEnabled)
    : ViewChatBase(context, std::move(pagePath), std::move(roomKind), checkEnabled)
{
}

void ViewChat1V1::OnRecOtherChatMsg(const bool& fromOther, const QString& preview)
{
    auto* dialog = qobject_cast<RoomDialogBase*>(const_cast<QWidget*>(GetRoomWidget()));
    if (dialog) {
        dialog->OnRecOtherChatMsg(fromOther, preview);
    }
}
