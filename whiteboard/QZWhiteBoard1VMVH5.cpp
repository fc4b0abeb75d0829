/*
 * Runs the web board of a many-student class: it opens the page, keeps the page's member list up
 * to date and routes the page's star messages. CreateWB makes the browser first and then loads the
 * address into it. UpdateAppointMemberList gathers the teacher, the group members and the own
 * user, trims the list and sends it to the page. OnUserEnterRoom sends that list again before it
 * announces the newcomer. H5StarData either broadcasts the page's star text inside the program or
 * sends it to chosen users through the class manager.
 */
#include "QZWhiteBoard1VMVH5.h"

#include "WBHelpers.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "imora/ClassStorageRecords.h"
#include "imora/IClassMgr.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZCourse.h"
#include "records/IQZCourseHost.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "svc/SVCManager.h"

#include "json/JsonHelper.h"
#include "json/JsonIds.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <cmath>

using wbhelpers::Indented;

namespace {

// The course's virtual group, which holds a class without groups, is no
// group a user knows: its members go without a group name.
enum class GroupKind
{
    Named = 1,
    Virtual = 2,
};

// Adds one group's members to the list as students; a null group or a null member adds nothing.
// ownFound is set to true here but not back to false, so the caller can pass one flag through
// several groups and learn at the end whether ownUid was in any of them.
void AppendGroupMembers(quint64 ownUid, const QSharedPointer<IQZGroup>& group, GroupKind kind,
                        QJsonArray& list, bool& ownFound)
{
    if (group.isNull()) {
        return;
    }
    QList<QSharedPointer<IQZGroupMember>> members;
    group->GetMembers(members);
    for (const auto& member : members) {
        if (member.isNull()) {
            continue;
        }
        if (member->GetUid() == ownUid) {
            ownFound = true;
        }
        QJsonObject entry;
        entry[QStringLiteral("userid")] = QStringLiteral("0");
        // Ids go out as text: a JavaScript number holds whole numbers exactly only up to 2^53, and
        // a uid has 64 bits.
        entry[QStringLiteral("uid")] = QString::number(member->GetUid());
        entry[QStringLiteral("gid")] = QString::number(group->GetGroupId());
        if (kind == GroupKind::Named) {
            entry[QStringLiteral("gname")] = group->GetGroupName();
        }
        entry[QStringLiteral("name")] = member->GetName();
        entry[QStringLiteral("role")] = QStringLiteral("stu");
        list.append(entry);
    }
}
} // namespace

QZWhiteBoard1VMVH5::QZWhiteBoard1VMVH5(QWidget* parent) : QZWhiteBoardH5(parent) {}

QZWhiteBoard1VMVH5::~QZWhiteBoard1VMVH5() = default;

bool QZWhiteBoard1VMVH5::CreateWB()
{
    // A board that already has its browser keeps it, so a repeated call does not load the page a
    // second time.
    if (!browser_.isNull()) {
        return true;
    }
    MakeBrowser(this);
    QString url;
    BrowserLoadUrl(url, false);
    if (url.isEmpty()) {
        return false;
    }
    ShowPage(url, BoardClass());
    return true;
}

void QZWhiteBoard1VMVH5::OnJSCallCPlus(QString strUrl, QString strId, QString strContent)
{
    if (strId.compare(QLatin1String("starData"), Qt::CaseInsensitive) == 0) {
        H5StarData(strContent);
        return;
    }
    QZWhiteBoardH5::OnJSCallCPlus(strUrl, strId, strContent);
}

void QZWhiteBoard1VMVH5::H5StarData(const QString& content)
{
    const QString fn = BoardClass() + QStringLiteral("::H5StarData");
    const bool quiet = !LogsStarSteps();
    QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("H52C %1 strContent = %2").arg(fn, content));
    if (course_ == nullptr || user_ == nullptr) {
        return;
    }
    QJsonObject object;
    if (!JsonHelper::ParseJson(content.toUtf8(), object)) {
        if (!quiet) {
            QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("%1 json prase fail").arg(fn));
        }
        PageLogError(QStringLiteral("H5StarData"), content, QStringLiteral("%1 json prase fail").arg(fn));
        return;
    }
    qint32 send = 0;
    if (!JsonHelper::GetValue(object, QStringLiteral("send"), send)) {
        send = 0;
    }
    // Without send, or with 0, the text is broadcast inside the program exactly as it came. With
    // {"send":1,"targetUID":[5,"7"]} the code goes on and addresses a notice to 5 and 7.
    if (send == 0) {
        emit BroadcastSignalManager::GetInstance()->signal_IServiceQZWhiteBoardCallBack_OnStarData(content);
        return;
    }
    GeneralNotice_C2S record;
    record.classId = static_cast<int64_t>(course_->GetCourseKey());
    record.targetUserIds = ReadUidList(object.value(QStringLiteral("targetUID")));
    // The whole parsed object travels under data, so send and targetUID reach the receivers too.
    const QJsonObject notice{{QStringLiteral("cmd"), QStringLiteral("starData")},
                             {QStringLiteral("data"), object}};
    record.text = Indented(notice).toStdWString();
    if (!quiet) {
        QZ_LOG_FN(fn, LogLevel::Plain, QStringLiteral("%1 c2s GeneralNotice").arg(fn));
    }
    if (IClassMgr* mgr = SVCManager::GetInstance()->GetClassMgr()) {
        mgr->GeneralNotice(&record);
    }
}

// The number 12 and the text " 12 " both give 12; -1, 1.5 and "abc" give false with out at 0. A
// JSON number passes through a double and can lose its low digits above 2^53, while text is read
// exactly.
bool QZWhiteBoard1VMVH5::ReadUnsigned(const QJsonValue& value, quint64& out)
{
    out = 0;
    if (value.isDouble()) {
        const double number = value.toDouble();
        // 2^64: the first double no unsigned 64-bit value reaches.
        if (number < 0 || number >= 18446744073709551616.0 || std::floor(number) != number) {
            return false;
        }
        out = static_cast<quint64>(number);
        return true;
    }
    if (!value.isString()) {
        return false;
    }
    bool ok = false;
    out = value.toString().trimmed().toULongLong(&ok, 10);
    if (!ok) {
        out = 0;
    }
    return ok;
}

// [5, "7", null, "x"] gives 5 and 7 and counts one skipped element, since null is passed over
// without counting. A value that is no array gives an empty list.
std::vector<int64_t> QZWhiteBoard1VMVH5::ReadUidList(const QJsonValue& array)
{
    std::vector<int64_t> uids;
    int skipped = 0;
    for (const QJsonValue element : array.toArray()) {
        if (element.isNull()) {
            continue;
        }
        quint64 uid = 0;
        if (!ReadUnsigned(element, uid)) {
            ++skipped;
            continue;
        }
        uids.push_back(static_cast<int64_t>(uid));
    }
    if (skipped > 0) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("%1 target(s) of the page are no numbers, left out").arg(skipped));
    }
    return uids;
}

// Walks from the end so that a removal does not shift the indexes still to be visited. With four
// entries, max 2 and the own user last, index 3 stays, 2 and 1 go, and the entries first at 0 and
// 3 remain. The teacher, put first by UpdateAppointMemberList, is the last to be dropped.
void QZWhiteBoard1VMVH5::LimitMemberCount(QJsonArray& list, quint64 ownUid, int max)
{
    int excess = list.size() - max;
    for (int i = list.size() - 1; i >= 0 && excess > 0; --i) {
        if (JsonHelper::IdOf(list.at(i).toObject().value(QStringLiteral("uid"))) != ownUid) {
            list.removeAt(i);
            --excess;
        }
    }
}

void QZWhiteBoard1VMVH5::UpdateAppointMemberList()
{
    if (course_ == nullptr) {
        SendAppointMemberList(QStringLiteral("{list:[]}"));
        return;
    }
    QJsonArray list;
    QJsonObject teacher;
    teacher[QStringLiteral("userid")] = QStringLiteral("0");
    teacher[QStringLiteral("uid")] = QString::number(course_->GetInt64Value(COURSE_KEY_TEACHER_UID));
    teacher[QStringLiteral("name")] = course_->GetStringValue(COURSE_KEY_TEACHER_NAME_2);
    teacher[QStringLiteral("role")] = QStringLiteral("tea");
    list.append(teacher);

    const quint64 ownUid = user_ != nullptr ? user_->GetUID() : 0;
    bool ownFound = false;
    QList<QSharedPointer<IQZGroup>> groups;
    course_->GetGroupList(groups);
    // The virtual group is asked for only when the course lists no groups.
    if (!groups.isEmpty()) {
        for (const auto& group : groups) {
            AppendGroupMembers(ownUid, group, GroupKind::Named, list, ownFound);
        }
    } else {
        QSharedPointer<IQZGroup> group;
        course_->GetVirtualGroup(group);
        AppendGroupMembers(ownUid, group, GroupKind::Virtual, list, ownFound);
    }
    // A student whom no group lists yet is added by hand, so the own entry is present. Other roles
    // are not added.
    if (!ownFound && user_ != nullptr) {
        const int role = user_->GetRoleStyle();
        if (roles::IsStudentRole(role)) {
            QJsonObject own;
            own[QStringLiteral("userid")] = QStringLiteral("0");
            own[QStringLiteral("uid")] = QString::number(ownUid);
            own[QStringLiteral("name")] = user_->GetNickName();
            own[QStringLiteral("role")] = QStringLiteral("stu");
            list.append(own);
        }
    }
    QString maxText;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/MaxMemberCount"), QStringLiteral("2147483647"),
                                    maxText);
    bool ok = false;
    const int max = maxText.toInt(&ok, 10);
    // A limit text that is no number counts as no limit: at 2147483647 the excess is not above
    // zero and nothing is removed.
    LimitMemberCount(list, ownUid, ok ? max : 2147483647);
    if (list.isEmpty()) {
        SendAppointMemberList(QStringLiteral("{list:[]}"));
        return;
    }
    SendAppointMemberList(Indented(QJsonObject{{QStringLiteral("list"), list}}));
}

void QZWhiteBoard1VMVH5::OnUserEnterRoom(QSharedPointer<IQZRemoteUser> member)
{
    if (course_ == nullptr || user_ == nullptr || member.isNull()) {
        return;
    }
    // The list goes first, so the page has the new list when the enter message arrives. It is sent
    // even if DescribeUserForStyle then turns the newcomer down.
    UpdateAppointMemberList();
    QString description;
    if (DescribeUserForStyle(member, description, class_ui_style_)) {
        MemberChange(QStringLiteral("enter"), QStringLiteral("stu"), description);
    }
}
