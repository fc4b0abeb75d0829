#include "records/QZCourseStudyCenter.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "records/QZBook.h"
#include "records/QZCourseHost.h"
#include "records/RecordContext.h"

#include "json/JsonHelper.h"

namespace {

template <typename T> bool Read(const QJsonObject& json, const QString& key, T& target)
{
    return JsonHelper::GetValue(json, key, target);
}

} // namespace

bool QZCourseStudyCenter::ParseEnterClassJson(const QJsonObject& json)
{
    if (!CheckJsonResult(Read(json, QStringLiteral("id"), m_classId), QStringLiteral("id")) ||
        m_classId == 0) {
        if (!CheckJsonResult(Read(json, QStringLiteral("appointId"), m_classId),
                             QStringLiteral("appointId")) ||
            m_classId == 0) {
            return false;
        }
    }
    if (!CheckJsonResult(Read(json, QStringLiteral("courseType"), m_classTypeCode),
                         QStringLiteral("courseType"))) {
        return false;
    }
    qint32 style = 0;
    if (!CheckJsonResult(Read(json, QStringLiteral("qzCourseType"), style), QStringLiteral("qzCourseType"))) {
        return false;
    }
    m_courseStyle = style;
    m_courseKey = MakeKey(m_courseStyle, m_classId);
    quint64 start = 0;
    quint64 end = 0;
    if (!CheckJsonResult(Read(json, QStringLiteral("startTime"), start), QStringLiteral("startTime")) ||
        !CheckJsonResult(Read(json, QStringLiteral("endTime"), end), QStringLiteral("endTime"))) {
        return false;
    }
    m_startTime = static_cast<qint64>(start);
    m_endTime = static_cast<qint64>(end);
    m_classEndTime = m_endTime;
    Read(json, QStringLiteral("subCourseType"), m_subCourseType);

    bool ok = false;
    bool supportQzp = false;
    bool wroteQzp = false;
    switch (StyleGroupOf(m_courseStyle, m_subCourseType)) {
    case 0:
        ok = ParseOneToOne(json, supportQzp);
        wroteQzp = ok;
        break;
    case 1:
        ok = ParseOpenLecture(json);
        break;
    case 2:
        ok = ParseLecture(json);
        break;
    case 3:
        ok = ParseGroupClass(json);
        break;
    default:
        break;
    }
    if (!ok) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("ParseStudentEnterClassJson fail, CID=%1.").arg(m_courseKey));
        return false;
    }
    if (wroteQzp) {
        const QString qzp = supportQzp ? QStringLiteral("1") : QStringLiteral("0");
        IniManager::SetSubConfigIniValue(QStringLiteral("/Course/SupportQZP"), qzp);
        IniManager::SetQZPConfigIniValue(QStringLiteral("Course"), QStringLiteral("SupportQZP"), qzp);
    }
    JsonHelper::ToJsonString(json, m_courseJson);
    m_roleJson = BuildRoleJson(json);
    QZ_LOG(LogLevel::Plain, QStringLiteral("ParseStudentEnterClassJson succeed, CID=%1.").arg(m_courseKey));
    return true;
}

QString QZCourseStudyCenter::BuildRoleJson(const QJsonObject& json) const
{
    const IQZUser* user = CurrentUser();
    const QString role = QString::number(user != nullptr ? user->GetRoleStyle() : -1);
    QJsonObject out;
    out.insert(QStringLiteral("courseRole"), role);
    out.insert(QStringLiteral("courseRole2"), role);
    for (const char* key : {"courseRolePermission", "actId", "isBlack"}) {
        const QString name = QString::fromLatin1(key);
        if (json.contains(name)) {
            out.insert(name, json.value(name));
        }
    }
    out.insert(QStringLiteral("sdkId"), static_cast<qint32>(static_cast<quint32>(m_sdkId & 0xFFFFFFFFu)));
    const QJsonValue b2s = json.value(QStringLiteral("b2s"));
    if (b2s.isObject() && b2s.toObject().contains(QStringLiteral("handUp"))) {
        out.insert(QStringLiteral("handUp"), b2s.toObject().value(QStringLiteral("handUp")));
    }
    QString text;
    JsonHelper::ToJsonString(out, text);
    return text;
}

bool QZCourseStudyCenter::ParseTeacher(const QJsonObject& json)
{
    if (!CheckJsonResult(Read(json, QStringLiteral("teaId"), m_teacherId), QStringLiteral("teaId")) ||
        !CheckJsonResult(JsonHelper::GetText(json, QStringLiteral("teachName"), m_teacherName),
                         QStringLiteral("teachName"))) {
        return false;
    }
    qint32 role = 1;
    CheckJsonResult(Read(json, QStringLiteral("teaRole"), role), QStringLiteral("teaRole"));
    m_teacherRole = role;
    m_teacherUid = MakeKey(m_teacherRole, m_teacherId);
    return true;
}

bool QZCourseStudyCenter::ParseOneToOne(const QJsonObject& json, bool& supportQzp)
{
    if (!ParseTeacher(json) ||
        !CheckJsonResult(Read(json, QStringLiteral("stuId"), m_detail.studentId), QStringLiteral("stuId"))) {
        return false;
    }
    qint32 studentRole = 0;
    CheckJsonResult(Read(json, QStringLiteral("stuRole"), studentRole), QStringLiteral("stuRole"));
    m_detail.studentRole = studentRole;
    m_detail.studentUid = MakeKey(studentRole, m_detail.studentId);
    Read(json, QStringLiteral("courseName"), m_courseName);
    Read(json, QStringLiteral("usePoint"), m_usePoint);
    QString absent;
    Read(json, QStringLiteral("absent"), absent);
    Read(json, QStringLiteral("absentText"), m_detail.absentInfo);
    qint32 demo = 0;
    Read(json, QStringLiteral("isDemoClassRoom"), demo);
    m_isDemoClass = demo != 0;
    qint32 qzp = 0;
    Read(json, QStringLiteral("is_qzp"), qzp);
    supportQzp = qzp != 0;

    if (RecordContext::IsStudyCenter()) {
        if (const IQZUser* user = CurrentUser()) {
            m_detail.studentName = user->GetNickName();
        }
    }
    m_courseNameCn = m_courseName;
    m_courseNameEn = m_courseName;
    m_detail.absent = !absent.isEmpty() && !m_detail.absentInfo.isEmpty();
    ParseCommonCourseware(json);
    return true;
}

bool QZCourseStudyCenter::ParseOpenLecture(const QJsonObject& json)
{
    const bool idRead =
        CheckJsonResult(Read(json, QStringLiteral("teaId"), m_teacherId), QStringLiteral("teaId")) ||
        CheckJsonResult(Read(json, QStringLiteral("teacherId"), m_teacherId), QStringLiteral("teacherId"));
    if (!idRead) {
        return false;
    }
    const bool nameRead =
        CheckJsonResult(JsonHelper::GetText(json, QStringLiteral("teaName"), m_teacherName),
                        QStringLiteral("teaName")) ||
        CheckJsonResult(JsonHelper::GetText(json, QStringLiteral("teacherName"), m_teacherName),
                        QStringLiteral("teacherName"));
    if (!nameRead) {
        return false;
    }
    qint32 role = 1;
    CheckJsonResult(Read(json, QStringLiteral("teaRole"), role), QStringLiteral("teaRole"));
    m_teacherRole = role;
    m_teacherUid = MakeKey(m_teacherRole, m_teacherId);
    Read(json, QStringLiteral("title"), m_courseName);
    m_courseNameCn = m_courseName;
    m_courseNameEn = m_courseName;
    ParseCommonCourseware(json);
    return true;
}

bool QZCourseStudyCenter::ParseLecture(const QJsonObject& json)
{
    if (!ParseTeacher(json)) {
        return false;
    }
    Read(json, QStringLiteral("courseName"), m_courseName);
    m_courseNameCn = m_courseName;
    m_courseNameEn = m_courseName;
    const QJsonValue nodeValue = json.value(QStringLiteral("1VMLC"));
    if (!nodeValue.isObject()) {
        return false;
    }
    const QJsonObject node = nodeValue.toObject();
    m_classType = 0;
    Read(json, QStringLiteral("classType"), m_classType);
    qint32 experience = 0;
    Read(json, QStringLiteral("isExperience"), experience);
    m_isExperience = experience != 0;
    const bool hasSubType = CheckJsonResult(Read(node, QStringLiteral("sub_class_type"), m_subClassType),
                                            QStringLiteral("sub_class_type"));
    if (hasSubType && m_subClassType == 1 && GetIntValue(COURSE_KEY_COURSE_ROLE) != 1) {
        if (!CheckJsonResult(Read(node, QStringLiteral("sub_class_id"), m_subClassId),
                             QStringLiteral("sub_class_id"))) {
            return false;
        }
        m_subClassKey = MakeKey(m_courseStyle, m_subClassId);
        const QJsonValue teacherValue = node.value(QStringLiteral("teacher_info"));
        if (!teacherValue.isObject()) {
            QZ_LOG_FN("QZCourseStudyCenter::ParseStudentEnter1VLCClassJson", LogLevel::Info,
                      "teacher_info node not in class json, enter class fail");
            return false;
        }
        const QJsonObject teacher = teacherValue.toObject();
        ReadLecturer(teacher, QStringLiteral("tea_nick_name"));
        CheckJsonResult(Read(node, QStringLiteral("sub_appoint_num"), m_subAppointNum),
                        QStringLiteral("sub_appoint_num"));
    }
    ParseCommonCourseware(json);
    m_isH5ClassRoom = true;
    return true;
}

bool QZCourseStudyCenter::ParseGroupClass(const QJsonObject& json)
{
    if (!ParseTeacher(json)) {
        return false;
    }
    Read(json, QStringLiteral("courseName"), m_courseName);
    m_courseNameCn = m_courseName;
    m_courseNameEn = m_courseName;
    ParseCommonCourseware(json);
    Parse1VMvGroupList(json);
    return true;
}

void QZCourseStudyCenter::ParseCommonCourseware(const QJsonObject& json)
{
    qint32 isH5 = 0;
    Read(json, QStringLiteral("is_h5"), isH5);
    m_isH5ClassRoom = isH5 != 0;
    Read(json, QStringLiteral("usePoint"), m_usePoint);
    Read(json, QStringLiteral("courseId"), m_courseId);

    QString override;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/CourseUrl"), QString(), override);
    if (!override.isEmpty()) {
        m_detail.h5Source = override;
    } else {
        Read(json, QStringLiteral("courseH5Source"), m_detail.h5Source);
    }
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/CoursePage"), QString(), override);
    bool isNumber = false;
    if (override.toInt(&isNumber) > 0 && isNumber) {
        m_detail.h5PageCount = override;
    } else {
        qint32 pages = 0;
        Read(json, QStringLiteral("h5PageCount"), pages);
        m_detail.h5PageCount = QString::number(pages);
    }
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/CtrlUrl"), QString(), override);
    if (!override.isEmpty()) {
        m_detail.h5Controller = override;
    } else {
        Read(json, QStringLiteral("controller"), m_detail.h5Controller);
    }
    if (json.contains(QStringLiteral("h5Cdn"))) {
        FillCdnList(json.value(QStringLiteral("h5Cdn")));
    }
    Read(json, QStringLiteral("courseUrl"), m_spareText2);
    Read(json, QStringLiteral("pdfUrl"), m_coursewareSourceUrl);
    if (m_coursewareSourceUrl.isEmpty()) {
        Read(json, QStringLiteral("courseSource"), m_coursewareSourceUrl);
    }
    Read(json, QStringLiteral("courseSourceMd5"), m_coursewareMd5);

    SetDefaultBooks(false);

    const QJsonValue list = json.value(QStringLiteral("courseUrlList"));
    if (list.isArray()) {
        ParseCourseUrlList(list.toArray());
    }
}

void QZCourseStudyCenter::ParseCourseUrlList(const QJsonArray& list)
{
    HostManager().ClearHosts(1);
    m_memberList.clear();
    for (int i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject()) {
            continue;
        }
        const QJsonObject item = list.at(i).toObject();
        QString url;
        QString name;
        if (!Read(item, QStringLiteral("url"), url) || !Read(item, QStringLiteral("name"), name)) {
            continue;
        }
        QSharedPointer<CQZCourseHost> host(new CQZCourseHost);
        host->m_index = i;
        host->m_name = name;
        host->m_host = ExtractUrlHost(url);
        HostManager().AddHost(1, host);
        m_memberList.append(qMakePair(name, url));
    }
}

void QZCourseStudyCenter::Parse1VMvGroupList(const QJsonObject& json)
{
    // A second parse replaces the groups rather than adding them again.
    m_groupList.clear();
    const QJsonValue list = json.value(QStringLiteral("groupList"));
    if (!list.isArray()) {
        return;
    }
    const QJsonArray groups = list.toArray();
    for (int i = 0; i < groups.size(); ++i) {
        QSharedPointer<QZGroup> group;
        if (groups.at(i).isObject()) {
            group = Parse1VMvGroup(groups.at(i).toObject(), i);
        }
        if (group.isNull()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("Parse1VMvGroup group(%1) failed").arg(i));
            continue;
        }
        m_groupList.append(group);
    }
}

QSharedPointer<QZGroup> QZCourseStudyCenter::Parse1VMvGroup(const QJsonObject& json, int index)
{
    if (json.isEmpty()) {
        return {};
    }
    quint64 groupId = 0;
    QString groupName;
    if (!Read(json, QStringLiteral("groupid"), groupId) ||
        !Read(json, QStringLiteral("groupName"), groupName) || groupId == 0) {
        return {};
    }
    quint64 teacherUid = 0;
    quint64 teacherId = 0;
    qint32 teacherRole = 0;
    QString teacherName;
    if (!Read(json, QStringLiteral("teaUid"), teacherUid) ||
        !Read(json, QStringLiteral("teaId"), teacherId) ||
        !Read(json, QStringLiteral("teaRole"), teacherRole) ||
        !Read(json, QStringLiteral("teaName"), teacherName)) {
        return {};
    }
    if (teacherUid == 0) {
        teacherUid = MakeKey(teacherRole, teacherId);
    }
    QSharedPointer<QZGroupMember> teacher(new QZGroupMember);
    if (!teacher->Init(teacherUid, teacherId, teacherRole, teacherName, 0)) {
        return {};
    }
    QSharedPointer<QZGroup> group(new QZGroup);
    group->SetTeacher(teacher);
    if (groupName.isEmpty()) {
        groupName = teacherName;
    }
    group->Init(groupId, groupName, index);
    const QJsonValue students = json.value(QStringLiteral("stuList"));
    if (!students.isArray()) {
        return {};
    }
    const QJsonArray list = students.toArray();
    for (int j = 0; j < list.size(); ++j) {
        if (!list.at(j).isObject()) {
            continue;
        }
        const QJsonObject student = list.at(j).toObject();
        quint64 userId = 0;
        qint32 role = 0;
        QString name;
        if (!Read(student, QStringLiteral("userId"), userId) ||
            !Read(student, QStringLiteral("role"), role) || !Read(student, QStringLiteral("name"), name)) {
            continue;
        }
        QSharedPointer<QZGroupMember> member(new QZGroupMember);
        member->Init(MakeKey(role, userId), userId, role, name, j);
        group->AddMember(member);
    }
    return group;
}
