/*
 * Turns the JSON received on entering a class into the fields of a course record, then publishes a
 * few results to process-wide settings. ParseEnterClassJson drives the work: required keys and
 * times first, then optional values, the teacher uid and the course role, and last the node that
 * belongs to the course style. That order matters, because the style parsers use the completed
 * teacher uid and the resolved role. The record's own fields are filled as reading goes on, but
 * outside settings wait in an Effects value that ApplyEffects writes only once the style node is
 * accepted. The destructor hands back the origin set there, matched by its generation.
 */
#include "records/QZCourseQZ.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "records/CourseOrigin.h"
#include "records/IQZUser.h"
#include "records/QZBook.h"
#include "records/QZCourseHost.h"
#include "records/RecordContext.h"
#include "report/ReportRealLogManager.h"
#include "roles/ClassRoles.h"
#include "utils/TimeUtils.h"

#include "json/JsonHelper.h"
#include <QDateTime>

namespace {

// Shared by both time readers below. The hours run from 00 to 23, because the format has no AM/PM
// marker.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// The result tells whether the key could be read. Optional keys ignore it and keep the starting
// value of the target, so callers set that value first where it matters.
template <typename T> bool Read(const QJsonObject& json, const QString& key, T& target)
{
    return JsonHelper::GetValue(json, key, target);
}

// Seconds of a wall-clock text in Asia/Shanghai; false for a text that is
// not a time of that format. The text is checked as a plain wall time: the
// machine's own zone has nothing to say about a Beijing time.
bool BeijingSeconds(const QString& text, qint64& out)
{
    if (!TimeUtils::ParseWallTime(text, kTimeFormat).isValid()) {
        return false;
    }
    // Written only after the check, so a caller's value survives a text that is refused.
    out = TimeUtils::getBeijingTimeZoneTimestamp(text, kTimeFormat);
    return true;
}

// Seconds of a wall-clock text in the machine's own zone.
bool LocalSeconds(const QString& text, qint64& out)
{
    // Without an explicit zone Qt takes the text as local time, so the same text gives different
    // seconds on machines in different zones.
    const QDateTime time = QDateTime::fromString(text, kTimeFormat);
    if (!time.isValid()) {
        return false;
    }
    out = time.toSecsSinceEpoch();
    return true;
}

// A key that holds null, a string or an array counts as missing here, just like an absent key. The
// out object is left untouched on false, and callers that only want the test may omit it.
bool IsObject(const QJsonObject& json, const QString& key, QJsonObject* out = nullptr)
{
    const QJsonValue value = json.value(key);
    if (!value.isObject()) {
        return false;
    }
    if (out != nullptr) {
        *out = value.toObject();
    }
    return true;
}

} // namespace

QZCourseQZ::~QZCourseQZ()
{
    // Only undo what this record set, and only while no newer record has
    // set its own: a dropped record must not clear the running class's.
    CourseOrigin::ClearFromEnv(m_originGeneration);
}

// Returns false when a required key, a time or the style node is refused. Members read before that
// point keep their new values, so after a false result the record is only partly filled.
bool QZCourseQZ::ParseEnterClassJson(const QJsonObject& json)
{
    // Collects what must reach the ini files, the report and the record context. Nothing in it
    // takes effect before ApplyEffects at the very end.
    Effects effects;
    QString startText;
    QString endText;
    // Steps 1 to 3: the required keys and the times.
    if (!ReadRequiredKeys(json, startText, endText) || !ReadTimes(json, startText, endText)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("JONS_CHECK FAILED."));
        QZ_LOG(LogLevel::Info, QStringLiteral("QZCourseQZ::ParseCourseJsonNode error."));
        return false;
    }
    ReadOptionalFlags(json);

    // Courseware player switch.
    qint32 isQzp = 0;
    const bool hasQzp = Read(json, QStringLiteral("is_qzp"), isQzp);
    // Any non-zero number switches the player on. A missing key leaves 0 and so switches it off,
    // and only the log tells the two cases apart.
    effects.supportQzp = isQzp != 0;
    if (effects.supportQzp) {
        QZ_LOG(LogLevel::Info, QStringLiteral(" is_qzp is %1, can use qzp.").arg(isQzp));
    } else if (hasQzp) {
        QZ_LOG(LogLevel::Info, QStringLiteral("is_qzp is %1, cannot use qzp.").arg(isQzp));
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("json not have is_qzp, cannot use qzp."));
    }

    // Controller and camera.
    ReadFlag(json, QStringLiteral("allowControl"), m_allowControl);
    // The controller key is built only when id, role and name could all be read. The chain stops
    // at the first one that fails, so the later ones are then not looked at.
    if (m_allowControl) {
        if (CheckJsonResult(Read(json, QStringLiteral("controllerId"), m_controllerId),
                            QStringLiteral("controllerId")) &&
            CheckJsonResult(Read(json, QStringLiteral("controllerRole"), m_controllerRole),
                            QStringLiteral("controllerRole")) &&
            CheckJsonResult(Read(json, QStringLiteral("controllerName"), m_controllerName),
                            QStringLiteral("controllerName"))) {
            m_controllerKey = MakeKey(m_controllerRole, m_controllerId);
        }
    }
    qint32 openCamera = 0;
    if (Read(json, QStringLiteral("isOpenCamera"), openCamera)) {
        // Only exactly 1 opens the camera, unlike is_qzp above: a value of 2 would enable the
        // player there but leave the camera closed here. Without the key the member keeps its
        // value.
        m_cameraOpen = openCamera == 1;
        QZ_LOG(LogLevel::Info, QStringLiteral("have isOpenCamera key."));
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("is open camera: %1").arg(m_cameraOpen ? 1 : 0));

    // Student courseware.
    const bool oneToOne = m_courseStyle == COURSE_STYLE_1V1;
    // One-to-one classes carry the student's courseware under keys of its own. The other styles
    // use the general courseSource keys, which ReadRequiredKeys may also have read as the URL of
    // the main courseware.
    const QString stuSourceKey =
        oneToOne ? QStringLiteral("stuCourseSource") : QStringLiteral("courseSource");
    const QString stuMd5Key =
        oneToOne ? QStringLiteral("stuCourseSourceMd5") : QStringLiteral("courseSourceMd5");
    if (Read(json, stuSourceKey, m_studentCoursewareSource)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("stuCourseSource:") + m_studentCoursewareSource);
    }
    if (Read(json, stuMd5Key, m_studentCoursewareMd5)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("stuCourseSourceMd5:") + m_studentCoursewareMd5);
    }

    // Next class.
    Read(json, QStringLiteral("next_relation_class_id"), m_nextClassId);
    Read(json, QStringLiteral("next_relation_class_style"), m_nextClassStyle);
    Read(json, QStringLiteral("jump_time"), m_jumpTime);
    Read(json, QStringLiteral("jump_waitTime"), m_jumpWaitTime);
    Read(json, QStringLiteral("jump_courseName"), m_jumpCourseName);

    // Has to run before the current book id is chosen below, since it fills m_courseId and sets
    // the first value of m_isH5ClassRoom.
    ReadCourseware(json, effects);
    ReadAffiliates(json);
    ReadFlag(json, QStringLiteral("answer"), m_answer);

    // Teacher uid and course role (the JSON role was kept in m_courseRole).
    CompleteTeacherUid(m_teacherUid == 0);
    // Replaces the JSON role in m_courseRole with the resolved one. The style parsers and
    // BuildRoleJson rely on the resolved value, so this must stay ahead of both.
    ResolveCourseRole(m_courseRole);

    // Origin, book type, country.
    QString javaCourseType;
    CheckJsonResult(Read(json, QStringLiteral("javaCourseType"), javaCourseType),
                    QStringLiteral("javaCourseType"));
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("QZCourseQZ::ParseEnterClassJson javaCourseType:%1").arg(javaCourseType));
    CheckJsonResult(Read(json, QStringLiteral("stuSetLevelUrl"), m_levelUrl),
                    QStringLiteral("stuSetLevelUrl"));
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("QZCourseQZ::ParseEnterClassJson stu_level_url_:%1").arg(m_levelUrl));
    CheckJsonResult(Read(json, QStringLiteral("fromEnv"), m_origin), QStringLiteral("fromEnv"));
    QZ_LOG(LogLevel::Plain, QStringLiteral("QZCourseQZ::ParseEnterClassJson str_from_env_:%1").arg(m_origin));
    // A missing bookType is kept as the text "-1", which tells it apart from a book type of 0.
    qint32 bookType = -1;
    CheckJsonResult(Read(json, QStringLiteral("bookType"), bookType), QStringLiteral("bookType"));
    m_bookType = QString::number(bookType);
    QZ_LOG(LogLevel::Plain, QStringLiteral("QZCourseQZ::ParseEnterClassJson bookType:%1").arg(m_bookType));
    const QJsonValue bookH5List = json.value(QStringLiteral("bookH5List"));
    // An empty array counts the same as no list at all.
    m_hasBookH5List = bookH5List.isArray() && !bookH5List.toArray().isEmpty();
    CheckJsonResult(Read(json, QStringLiteral("countryCode"), m_countryCode), QStringLiteral("countryCode"));

    // Current book id for the class report.
    QString currentBookId;
    if (m_courseStyle == COURSE_STYLE_1VMV) {
        // Set after ReadCourseware, so for this style it wins over both the JSON flag and the
        // test-mode setting.
        m_isH5ClassRoom = true;
        qint32 bookId = 0;
        CheckJsonResult(Read(json, QStringLiteral("book_id"), bookId), QStringLiteral("book_id"));
        QZ_LOG(LogLevel::Plain, QStringLiteral("QZCourseQZ::ParseEnterClassJson book_id:%1").arg(bookId));
        // Only positive ids are reported: a book_id of 37 becomes "37", while 0 or a missing key
        // leaves the text empty.
        if (bookId > 0) {
            currentBookId = QString::number(bookId);
        }
    } else if (m_courseId > 0) {
        currentBookId = QString::number(m_courseId);
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("QZCourseQZ::ParseEnterClassJson cur_book_id:%1").arg(currentBookId));

    // Only two styles have a suffix of their own; groups, B2S and the other lectures share
    // "_other". With an origin of "sg" a one-to-one class gives the key "sg_1v1".
    const QString suffix = m_courseStyle == COURSE_STYLE_1V1     ? QStringLiteral("_1v1")
                           : m_courseStyle == COURSE_STYLE_1VMLC ? QStringLiteral("_oc")
                                                                 : QStringLiteral("_other");
    effects.origin = m_origin;
    effects.virBkIniKey = m_origin + suffix;

    CheckJsonResult(Read(json, QStringLiteral("is_use_instruct"), m_useInstruction),
                    QStringLiteral("is_use_instruct"));
    effects.useInstruction = m_useInstruction;
    effects.startText = startText.toUtf8();
    effects.endText = endText.toUtf8();
    effects.javaCourseType = javaCourseType.toUtf8();
    effects.currentBookId = currentBookId.toUtf8();

    // The last step that can refuse the class. It comes before the stored JSON texts and the
    // effects, so a refusal here changes neither.
    if (!ParseStyleNode(json)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("QZCourseQZ::ParseCourseJsonNode error."));
        return false;
    }
    JsonHelper::ToJsonString(json, m_courseJson);
    // Built after the style node is accepted and from the resolved role, not only from the JSON.
    m_roleJson = BuildRoleJson(json);
    ApplyEffects(effects);
    QZ_LOG(LogLevel::Plain, QStringLiteral("ParseCourseJsonNode succeed, CID=%1.").arg(m_courseKey));
    return true;
}

// Reads the keys without which a class cannot be entered. The conditions stop at the first missing
// key, so keys listed after it are not read. The times come back as text, because ReadTimes still
// has to check them.
bool QZCourseQZ::ReadRequiredKeys(const QJsonObject& json, QString& startText, QString& endText)
{
    // The key name serves both for the lookup and for CheckJsonResult, so the two cannot drift
    // apart.
    auto required = [&json](const char* key, auto& target) {
        const QString name = QString::fromLatin1(key);
        return CheckJsonResult(Read(json, name, target), name);
    };
    if (!required("id", m_classId) || !required("courseName", m_courseName) ||
        !required("startTime", startText) || !required("endTime", endText) ||
        !required("courseTypeEx", m_courseTypeEx) || !required("courseStyle", m_courseStyle) ||
        !required("courseRole", m_courseRole) || !required("courseSourceType", m_coursewareSourceType)) {
        return false;
    }
    // Two spellings are accepted for the URL. The second is tried only when the first cannot be
    // read, and the class is refused only when both fail.
    if (!required("courseSourceURL", m_coursewareSourceUrl) &&
        !required("courseSource", m_coursewareSourceUrl)) {
        return false;
    }
    if (!required("courseSourceMd5", m_coursewareMd5) || !required("courseSourceScale", m_coursewareScale) ||
        !required("teaUID", m_teacherUid) || !required("teaId", m_teacherId) ||
        !required("teaRole", m_teacherRole) || !required("teaName", m_teacherName) ||
        !required("roomType", m_roomType) || !required("recordMode", m_recordMode) ||
        !required("sdkType", m_sdkType)) {
        return false;
    }
    // The same either-or rule as for the URL: sdkNumber stands in when sdkId cannot be read.
    if (!required("sdkId", m_sdkId) && !required("sdkNumber", m_sdkId)) {
        return false;
    }
    // Needs both the course style and the class id, so it is made only after all required keys
    // were read.
    m_courseKey = MakeKey(m_courseStyle, m_classId);
    return true;
}

// Checks all the texts before it stores any of them, so a bad one leaves the three time members as
// they were. Returns false only for a text that is present but unreadable.
bool QZCourseQZ::ReadTimes(const QJsonObject& json, const QString& startText, const QString& endText)
{
    QString classEndText;
    Read(json, QStringLiteral("classEndTime"), classEndText);
    // A start text and at least one end text are needed to form a schedule. Without them the class
    // is still accepted and the time members keep their values.
    if (startText.isEmpty() || (endText.isEmpty() && classEndText.isEmpty())) {
        return true;
    }
    qint64 start = 0;
    qint64 end = 0;
    qint64 classEnd = 0;
    // The back-end's texts come from outside: a time that cannot be read
    // refuses the class rather than entering it with a nonsense schedule.
    if (!CheckJsonResult(BeijingSeconds(startText, start), QStringLiteral("startTime")) ||
        !CheckJsonResult(endText.isEmpty() || BeijingSeconds(endText, end), QStringLiteral("endTime")) ||
        !CheckJsonResult(classEndText.isEmpty() || LocalSeconds(classEndText, classEnd),
                         QStringLiteral("classEndTime"))) {
        return false;
    }
    // Zero marks an end that was not given, and the other end fills the gap. If only endTime came,
    // classEnd takes its seconds; if only classEndTime came, the next step copies it the other
    // way. One of the two is known here because of the check at the top.
    if (classEnd == 0) {
        classEnd = end;
    }
    if (end == 0) {
        end = classEnd;
    }
    m_startTime = start;
    m_endTime = end;
    m_classEndTime = classEnd;
    return true;
}

// None of these keys can refuse the class, so the method has no result.
void QZCourseQZ::ReadOptionalFlags(const QJsonObject& json)
{
    ReadFlag(json, QStringLiteral("videoSwitch"), m_videoSwitch);
    ReadFlag(json, QStringLiteral("isDemoClassRoom"), m_isDemoClass);
    // A fresh local is used instead of the member, so that a second parse without the key does not
    // keep the id of the first.
    qint32 processId = 0;
    Read(json, QStringLiteral("processId"), processId);
    m_processId = processId;
    qint32 subProcessId = 0;
    Read(json, QStringLiteral("subProcessId"), subProcessId);
    m_subProcessId = subProcessId;
    ReadFlag(json, QStringLiteral("trackingEvent"), m_trackingEvent);
    QString mockType;
    Read(json, QStringLiteral("mockType"), mockType);
    m_mockType = mockType;

    // Each setting under recordConf is replaced only when its path is found; otherwise the member
    // keeps its earlier value.
    if (json.contains(QStringLiteral("recordConf"))) {
        QJsonValue value;
        if (JsonHelper::FindValue(json, QStringLiteral("recordConf\\isRecord"), value)) {
            // Only JSON numbers count. The number 1 turns recording on, but the string "1" or the
            // literal true turns it off.
            m_recordEnabled = value.isDouble() && value.toDouble() != 0;
        }
        if (JsonHelper::FindValue(json, QStringLiteral("recordConf\\maxTime"), value)) {
            // A string or a fraction gives 0, since toInt accepts whole numbers only: 90 stays 90,
            // while "90" and 90.5 both become 0.
            m_recordMaxTime = value.isDouble() ? value.toInt() : 0;
        }
        if (JsonHelper::FindValue(json, QStringLiteral("recordConf\\minTime"), value)) {
            m_recordMinTime = value.isDouble() ? value.toInt() : 0;
        }
    }
}

// Fills the courseware fields, with test-mode ini values taking precedence over the JSON for the
// class room flag, the URL, the page count and the controller. The page count also goes into the
// effects for the report.
void QZCourseQZ::ReadCourseware(const QJsonObject& json, Effects& effects)
{
    QString override;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/isH5ClassRoom"), QString(), override);
    // An empty setting means no override. A setting of "0" is an override too and forces the flag
    // off, whatever the JSON says.
    if (override.isEmpty()) {
        ReadFlag(json, QStringLiteral("isH5ClassRoom"), m_isH5ClassRoom);
    } else {
        m_isH5ClassRoom = override.toInt() != 0;
    }
    ReadFlag(json, QStringLiteral("isShowFt"), m_showFt);
    ReadFlag(json, QStringLiteral("isMath"), m_isMath);
    Read(json, QStringLiteral("use_point"), m_usePoint);
    Read(json, QStringLiteral("courseId"), m_courseId);

    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/CourseUrl"), QString(), override);
    if (!override.isEmpty()) {
        m_detail.h5Source = override;
    } else {
        Read(json, QStringLiteral("courseH5Source"), m_detail.h5Source);
    }

    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/CoursePage"), QString(), override);
    // Only a number from 1 upwards overrides the page count. An empty text, "0" or a word converts
    // to 0 or less than 1 and falls through to the JSON.
    if (override.toInt() >= 1) {
        m_detail.h5PageCount = override;
    } else {
        qint32 pages = 0;
        if (Read(json, QStringLiteral("h5PageCount"), pages)) {
            m_detail.h5PageCount = QString::number(pages);
        }
    }
    // A text that is not a number, or is still empty, is reported as 0 pages.
    effects.pageCount = m_detail.h5PageCount.toInt();

    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/CtrlUrl"), QString(), override);
    if (!override.isEmpty()) {
        m_detail.h5Controller = override;
    } else {
        Read(json, QStringLiteral("controller"), m_detail.h5Controller);
    }

    if (json.contains(QStringLiteral("H5Cdn"))) {
        FillCdnList(json.value(QStringLiteral("H5Cdn")));
    }
    // A fallback only: consulted when the list is still empty, whether H5Cdn was absent or gave no
    // entries.
    if (m_cdnList.isEmpty() && json.contains(QStringLiteral("teaH5Cdn"))) {
        FillCdnList(json.value(QStringLiteral("teaH5Cdn")));
    }

    // The default books are set before the hosts from courseData are applied, so that the JSON's
    // hosts have the later word.
    BuildBooks();

    const QJsonValue courseData = json.value(QStringLiteral("courseData"));
    if (courseData.isArray()) {
        ReplaceHostsFromCourseData(courseData.toArray());
    }
}

void QZCourseQZ::BuildBooks()
{
    SetDefaultBooks(true);
}

// Builds the map from texts of the form number:text. "12:ab" gives 12 and "ab"; "12" without a
// colon gives 12 and "12"; "12:ab:c" splits at the first colon only and gives "ab:c".
void QZCourseQZ::ReadAffiliates(const QJsonObject& json)
{
    // Cleared even when the key is missing, so that entries of an earlier parse do not linger.
    m_affiliates.clear();
    const QJsonValue affiliate = json.value(QStringLiteral("affiliate"));
    if (!affiliate.isArray()) {
        return;
    }
    for (const QJsonValue& item : affiliate.toArray()) {
        if (!item.isString()) {
            continue;
        }
        const QString text = item.toString();
        const int colon = text.indexOf(':');
        const QString numberPart = colon < 0 ? text : text.left(colon);
        const QString textPart = colon < 0 ? text : text.mid(colon + 1);
        // A part that is not a number becomes 0, so all such entries compete for the one key 0.
        const qint32 number = numberPart.toInt();
        // The first entry for a number wins; later duplicates are dropped.
        if (!m_affiliates.contains(number)) {
            m_affiliates.insert(number, textPart);
        }
    }
}

// Builds a uid only when the back-end sent 0; one that was sent is kept as it is.
void QZCourseQZ::CompleteTeacherUid(bool uidWasZero)
{
    if (!uidWasZero) {
        return;
    }
    m_teacherUid = MakeKey(m_teacherRole, m_teacherId);
    // Only one-to-one classes with the 2 bit in courseTypeEx go on to use the current user's role.
    // A value of 3 has that bit, a value of 5 does not and keeps the key from the JSON role.
    if (m_courseStyle != COURSE_STYLE_1V1 || (m_courseTypeEx & 2) == 0) {
        return;
    }
    // Remains only when there is no current user; otherwise both branches below overwrite it.
    m_teacherUid = MakeKey(6, m_teacherId);
    const IQZUser* user = CurrentUser();
    if (user == nullptr) {
        return;
    }
    // If the user is the listed teacher, the key must carry the user's own role style. Otherwise
    // the listed person is the other side: a student user gives a teacher key, and any other user
    // gives a student key.
    if (user->GetRelId() == m_teacherId) {
        m_teacherUid = MakeKey(user->GetRoleStyle(), m_teacherId);
    } else {
        m_teacherUid = MakeKey(
            user->GetRoleStyle() != roles::kQzStudent ? roles::kQzStudent : roles::kQzTeacher, m_teacherId);
    }
}

// Takes the role as sent in the JSON, not one already resolved. ReadRequiredKeys reads it anew on
// each parse, which keeps a second parse from resolving a resolved value.
void QZCourseQZ::ResolveCourseRole(int jsonRole)
{
    int role = RoleCodeOf(jsonRole, m_courseTypeEx);
    const IQZUser* user = CurrentUser();
    // With -1 from the mapping, the signed-in user's own role style is used. Without a user the
    // role stays -1.
    if (role == -1 && user != nullptr) {
        role = user->GetRoleStyle();
    }
    // Tested after the fallback above, so a student role that came from the user record is changed
    // as well. One-to-one classes are left out.
    if (m_courseStyle != COURSE_STYLE_1V1 && user != nullptr && user->GetIntValue(4) != 0 &&
        role == roles::kStudent) {
        role = 240;
    }
    m_courseRole = role;
}

// Passes on the role keys that are present in the JSON and leaves absent ones out. The copied
// courseRole is the value as received, while courseRole2 holds the resolved role.
QString QZCourseQZ::BuildRoleJson(const QJsonObject& json) const
{
    QJsonObject role;
    for (const char* key : {"courseRole", "courseRolePermission", "actId", "isBlack"}) {
        const QString name = QString::fromLatin1(key);
        if (json.contains(name)) {
            role.insert(name, json.value(name));
        }
    }
    role.insert(QStringLiteral("courseRole2"), QString::number(m_courseRole));
    // Keeps the low 32 bits and writes them as a signed number, so an id of 3000000000 appears as
    // -1294967296. A reader has to turn it back to unsigned to get the id.
    role.insert(QStringLiteral("sdkId"), static_cast<qint32>(static_cast<quint32>(m_sdkId & 0xFFFFFFFFu)));
    QJsonObject b2s;
    // Lifts handUp out of the b2s node to the top level of the role JSON; without the node or the
    // key it is simply left out.
    if (IsObject(json, QStringLiteral("b2s"), &b2s) && b2s.contains(QStringLiteral("handUp"))) {
        role.insert(QStringLiteral("handUp"), b2s.value(QStringLiteral("handUp")));
    }
    QString text;
    JsonHelper::ToJsonString(role, text);
    return text;
}

// The one place where a parse changes state outside the record.
void QZCourseQZ::ApplyEffects(const Effects& effects)
{
    const QString qzp = effects.supportQzp ? QStringLiteral("1") : QStringLiteral("0");
    IniManager::SetSubConfigIniValue(QStringLiteral("/Course/SupportQZP"), qzp);
    IniManager::SetQZPConfigIniValue(QStringLiteral("Course"), QStringLiteral("SupportQZP"), qzp);

    ReportRealLogManager* report = ReportRealLogManager::GetInstance();
    report->SetCourseBookTotalPage(effects.pageCount);

    // The generation is kept for the destructor, which uses it to tell this record's origin from
    // one set later.
    m_originGeneration = CourseOrigin::SetFromEnv(effects.origin);
    ConfigManager::GetInstance()->SetCourseIsAbroad(effects.origin == QLatin1String("sg"));

    RecordContext::SetVirBkIniKey(effects.virBkIniKey);
    RecordContext::SetInstructionVisible(effects.useInstruction);
    // Held in a local so that the pointer passed to SetCourseInfo stays valid for the whole call;
    // a temporary inside an earlier statement would already be gone.
    const QByteArray origin = effects.origin.toUtf8();
    report->SetCourseInfo(effects.startText.constData(), effects.endText.constData(),
                          effects.javaCourseType.constData(), effects.currentBookId.constData(),
                          origin.constData());
}

// --- style nodes ---

bool QZCourseQZ::ParseStyleNode(const QJsonObject& json)
{
    // Styles without a case of their own go to the common node, which accepts them.
    switch (m_courseStyle) {
    case COURSE_STYLE_1V1:
        return ParseCourseJsonNode1V1(json);
    case COURSE_STYLE_1VMLC:
        return ParseLectureNode(json, true);
    case COURSE_STYLE_GROUP:
    case COURSE_STYLE_1VMV:
    case COURSE_STYLE_1VMV_NEW:
        return ParseCourseJsonNodeGroup(json);
    case COURSE_STYLE_B2S:
        return ParseCourseJsonNodeB2S(json);
    case COURSE_STYLE_LECTURE:
        return ParseLectureNode(json, false);
    default:
        return ParseCourseJsonNodeCommon(json);
    }
}

// Needs a 1v1 object with all four student fields. Extra courseware in that node can replace the
// courseware read from the top level, but it also adds conditions of its own.
bool QZCourseQZ::ParseCourseJsonNode1V1(const QJsonObject& json)
{
    if (json.isEmpty()) {
        return false;
    }
    Read(json, QStringLiteral("courseClassName"), m_className);
    Read(json, QStringLiteral("courseClassNameEn"), m_classNameEn);
    Read(json, QStringLiteral("courseNameCn"), m_courseNameCn);
    Read(json, QStringLiteral("courseNameEn"), m_courseNameEn);
    QJsonObject node;
    if (!IsObject(json, QStringLiteral("1v1"), &node)) {
        return false;
    }
    const int role = m_courseRole;
    // Judged from the user's own resolved role: whoever does not teach faces a teacher. The
    // absence keys are read only in that case.
    m_detail.peerIsTeacher = !(roles::IsTeachingRole(role));
    if (m_detail.peerIsTeacher) {
        Read(node, QStringLiteral("is_absent"), m_detail.absent);
        Read(node, QStringLiteral("absent_info"), m_detail.absentInfo);
    }

    bool result = false;
    if (Read(node, QStringLiteral("stuId"), m_detail.studentId) &&
        Read(node, QStringLiteral("stuRole"), m_detail.studentRole) &&
        Read(node, QStringLiteral("stuUID"), m_detail.studentUid) &&
        Read(node, QStringLiteral("stuName"), m_detail.studentName)) {
        if (m_detail.studentUid == 0) {
            // The same rule as in CompleteTeacherUid: with the 2 bit set, the uid follows the
            // current user's role style, or the opposite role when the student is somebody else.
            // Without a user it stays 0.
            if ((m_courseTypeEx & 2) != 0) {
                if (const IQZUser* user = CurrentUser()) {
                    if (user->GetRelId() == m_detail.studentId) {
                        m_detail.studentUid = MakeKey(user->GetRoleStyle(), m_detail.studentId);
                    } else {
                        m_detail.studentUid = MakeKey(
                            user->GetRoleStyle() == roles::kQzStudent ? roles::kQzTeacher : roles::kQzStudent,
                            m_detail.studentId);
                    }
                }
            } else {
                m_detail.studentUid = MakeKey(m_detail.studentRole, m_detail.studentId);
            }
        }
        m_studentUid = m_detail.studentId;
        m_studentName = m_detail.studentName;
        result = true;
    }
    // Reset so that a size from an earlier parse cannot pass for the size of this courseware.
    m_detail.coursewareSize = 0;

    if (result && node.contains(QStringLiteral("metrialType"))) {
        // Once the node names a material type, the student fields alone no longer suffice: a
        // non-empty type and a non-empty URL are needed as well, or the result stays false.
        result = false;
        if (!Read(node, QStringLiteral("metrialType"), m_detail.materialType) ||
            m_detail.materialType.isEmpty()) {
            return false;
        }
        if (!Read(node, QStringLiteral("courseSourceURL"), m_detail.materialUrl) &&
            !Read(node, QStringLiteral("teaCourseSource"), m_detail.materialUrl)) {
            return false;
        }
        if (!m_detail.materialUrl.isEmpty()) {
            m_coursewareSourceUrl = m_detail.materialUrl;
            // The old checksum, type and scale belong to the previous URL. They are cleared first,
            // so that a value missing from the node ends up empty instead of describing the wrong
            // file.
            m_spareText1.clear();
            m_coursewareMd5.clear();
            m_coursewareSourceType.clear();
            m_coursewareScale = 0;
            if (Read(node, QStringLiteral("courseSourceMd5"), m_detail.materialMd5) ||
                Read(node, QStringLiteral("teaCourseSourceMd5"), m_detail.materialMd5)) {
                m_coursewareMd5 = m_detail.materialMd5;
            }
            if (Read(node, QStringLiteral("courseSourceType"), m_detail.materialSourceType) ||
                Read(node, QStringLiteral("teaCourseSourceType"), m_detail.materialSourceType)) {
                m_coursewareSourceType = m_detail.materialSourceType;
            }
            // The keys are tried from left to right and the first that can be read wins. If none
            // can, the scale keeps the 0 set above.
            if (Read(node, QStringLiteral("courseSize"), m_detail.coursewareSize) ||
                Read(node, QStringLiteral("courseSourceScale"), m_detail.coursewareSize) ||
                Read(node, QStringLiteral("teacourseSourceScale"), m_detail.coursewareSize)) {
                m_coursewareScale = static_cast<qint32>(m_detail.coursewareSize);
            }
            result = true;
        }
        // Comes after the replacement made in ReadCourseware, so the hosts in this node are
        // applied last.
        const QJsonValue hosts = node.value(QStringLiteral("tgCourseData"));
        if (hosts.isArray()) {
            ReplaceHostsFromCourseData(hosts.toArray());
        }
    }
    return result;
}

// Serves both lecture styles, which differ in whether a missing part refuses the class. The
// parameter open selects that outcome as well as the name used in the log.
bool QZCourseQZ::ParseLectureNode(const QJsonObject& json, bool open)
{
    const QString function = open ? QStringLiteral("QZCourseQZ::ParseCourseJsonNodeOpen")
                                  : QStringLiteral("QZCourseQZ::ParseCourseJsonNode1VMLC");
    // The open lecture enters the class whatever its node holds.
    const bool onRefusal = open;
    if (json.isEmpty()) {
        return onRefusal;
    }
    CheckJsonResult(Read(json, QStringLiteral("appoint_num"), m_appointNum), QStringLiteral("appoint_num"));
    CheckJsonResult(Read(json, QStringLiteral("chatSpanTime"), m_chatSpan), QStringLiteral("chatSpanTime"));
    QJsonObject node;
    if (!IsObject(json, QStringLiteral("1VMLC"), &node)) {
        return onRefusal;
    }
    // Reset first, because the key is optional and an old class type must not survive.
    m_classType = 0;
    Read(json, QStringLiteral("classType"), m_classType);
    ReadFlag(json, QStringLiteral("isExperience"), m_isExperience);
    // Without a sub class type there is no sub class to read, so even the stricter lecture is
    // accepted here.
    if (!CheckJsonResult(Read(node, QStringLiteral("sub_class_type"), m_subClassType),
                         QStringLiteral("sub_class_type"))) {
        return true;
    }
    // Only participants who are not the teacher are placed in a sub class, with its own key and
    // lecturer. The test needs the role already resolved by ResolveCourseRole.
    if (m_subClassType == 1 && m_courseRole != roles::kTeacher) {
        if (!CheckJsonResult(Read(node, QStringLiteral("sub_class_id"), m_subClassId),
                             QStringLiteral("sub_class_id"))) {
            return onRefusal;
        }
        m_subClassKey = MakeKey(m_courseStyle, m_subClassId);
        QJsonObject teacher;
        if (!IsObject(node, QStringLiteral("teacher_info"), &teacher)) {
            QZ_LOG_FN(function, LogLevel::Info,
                      QStringLiteral("teacher_info node not in class json, enter class fail"));
            return onRefusal;
        }
        ReadLecturer(teacher, QStringLiteral("tea_real_name"));
        CheckJsonResult(Read(node, QStringLiteral("sub_appoint_num"), m_subAppointNum),
                        QStringLiteral("sub_appoint_num"));
    }
    return true;
}

bool QZCourseQZ::ParseCourseJsonNodeB2S(const QJsonObject& json)
{
    if (json.isEmpty()) {
        return false;
    }
    // Its result can be ignored, as it returns true in all cases.
    ParseCourseJsonNodeCommon(json);
    Read(json, QStringLiteral("subCourseType"), m_subCourseType);
    QJsonObject node;
    if (!IsObject(json, QStringLiteral("b2s"), &node)) {
        return false;
    }
    ReadFlag(node, QStringLiteral("handUp"), m_handUp);
    // All four pop-up values are required, and reading stops at the first that fails. handUp
    // before them is optional.
    return Read(node, QStringLiteral("closePopUrlTime"), m_closePopUrlTime) &&
           Read(node, QStringLiteral("b2sPopUrlTime"), m_popUrlTime) &&
           Read(node, QStringLiteral("b2sPopUrl"), m_popUrl) &&
           Read(node, QStringLiteral("closePopUrl"), m_closePopUrl);
}

bool QZCourseQZ::ParseCourseJsonNodeCommon(const QJsonObject& json)
{
    Read(json, QStringLiteral("actId"), m_activityId);
    Read(json, QStringLiteral("chatSpanTime"), m_chatSpan);
    ReadFlag(json, QStringLiteral("isBlack"), m_black);
    ReadFlag(json, QStringLiteral("pdfPage"), m_pdfPage);
    return true;
}

// Wraps a plain student list in a group under the class's own teacher, so that both layouts end up
// as groups. The teacher uid must have been completed before.
QSharedPointer<QZGroup> QZCourseQZ::MakeVirtualGroup() const
{
    QSharedPointer<QZGroup> group(new QZGroup);
    // The id 0 cannot clash with a group from the JSON, since ParseGroup refuses that id.
    group->Init(0, QStringLiteral("VirtualGroup"), 0);
    QSharedPointer<QZGroupMember> teacher(new QZGroupMember);
    teacher->Init(m_teacherUid, m_teacherId, m_teacherRole, m_teacherName, 0);
    group->SetTeacher(teacher);
    return group;
}

// Chooses between a flat list and real groups by style and subCourseType. Flat lists go to
// m_virtualGroup, real groups to m_groupList.
bool QZCourseQZ::ParseCourseJsonNodeGroup(const QJsonObject& json)
{
    if (m_courseStyle == COURSE_STYLE_GROUP) {
        const QJsonValue students = json.value(QStringLiteral("stuData"));
        if (!students.isArray()) {
            return false;
        }
        // A second parse counts the students afresh.
        m_studentCount = 1;
        // ParseStudentList needs a group to fill, but this style keeps none. The group is dropped
        // on return, leaving the count and the uid and name of the last student read. With the
        // count starting at 1, three readable students give 4.
        QSharedPointer<QZGroup> unkept(new QZGroup);
        return ParseStudentList(students.toArray(), unkept);
    }

    // A second parse replaces the groups rather than adding them again.
    m_groupList.clear();
    m_virtualGroup.reset();
    m_studentCount = 0;
    QJsonObject node;
    if (!IsObject(json, QStringLiteral("1vmv"), &node) ||
        !Read(node, QStringLiteral("subCourseType"), m_subCourseType)) {
        return false;
    }
    const QJsonValue members = node.value(QStringLiteral("members"));
    // Here the members array holds students directly, whereas for 6 and 8 each element of it is a
    // whole group.
    if (m_subCourseType == 5) {
        if (!members.isArray()) {
            return false;
        }
        QSharedPointer<QZGroup> group = MakeVirtualGroup();
        m_virtualGroup = group;
        return ParseStudentList(members.toArray(), group);
    }
    if (m_subCourseType != 6 && m_subCourseType != 8) {
        return false;
    }
    if (node.contains(QStringLiteral("members"))) {
        if (members.isArray()) {
            const QJsonArray elements = members.toArray();
            bool failed = false;
            int appended = 0;
            for (int i = 0; i < elements.size(); ++i) {
                QSharedPointer<QZGroup> group;
                if (elements.at(i).isObject()) {
                    group = ParseGroup(elements.at(i).toObject(), i);
                }
                // One bad element does not stop the loop, so the good groups around it are still
                // stored. The result is false all the same: of three elements with a bad second
                // one, two groups are kept and the parse fails.
                if (group.isNull()) {
                    failed = true;
                    continue;
                }
                m_groupList.append(group);
                ++appended;
            }
            // An empty array fails as well, because no group was appended.
            return !failed && appended > 0;
        }
        // An object instead of an array means one flat list under stuData, handled like sub type
        // 5.
        if (members.isObject()) {
            const QJsonValue students = members.toObject().value(QStringLiteral("stuData"));
            if (!students.isArray()) {
                return false;
            }
            QSharedPointer<QZGroup> group = MakeVirtualGroup();
            m_virtualGroup = group;
            return ParseStudentList(students.toArray(), group);
        }
        return false;
    }
    // Reached only when the node has no members key at all; the list is then looked for at the top
    // level. A members key of the wrong type was already refused above.
    if (json.contains(QStringLiteral("stuData"))) {
        const QJsonValue students = json.value(QStringLiteral("stuData"));
        if (!students.isArray()) {
            return false;
        }
        QSharedPointer<QZGroup> group = MakeVirtualGroup();
        m_virtualGroup = group;
        return ParseStudentList(students.toArray(), group);
    }
    // Neither layout present: accepted with no groups and no students.
    return true;
}

// Returns null when the element cannot be used. The position is the index in the array, so groups
// keep their place even if an earlier element was refused.
QSharedPointer<QZGroup> QZCourseQZ::ParseGroup(const QJsonObject& element, int position)
{
    QJsonObject groupData;
    quint64 groupId = 0;
    QString groupName;
    if (!IsObject(element, QStringLiteral("groupData"), &groupData) ||
        !Read(groupData, QStringLiteral("groupid"), groupId) || groupId == 0 ||
        !Read(groupData, QStringLiteral("groupname"), groupName)) {
        return {};
    }
    QSharedPointer<QZGroupMember> teacher;
    QJsonObject teaData;
    // The teacher is optional, but a teaData object that lacks one of its four keys refuses the
    // whole group.
    if (IsObject(element, QStringLiteral("teaData"), &teaData)) {
        quint64 uid = 0;
        quint64 id = 0;
        qint32 role = 0;
        QString name;
        if (!Read(teaData, QStringLiteral("teaUID"), uid) || !Read(teaData, QStringLiteral("teaId"), id) ||
            !Read(teaData, QStringLiteral("teaRole"), role) ||
            !Read(teaData, QStringLiteral("teaName"), name)) {
            return {};
        }
        if (uid == 0) {
            uid = MakeKey(role, id);
        }
        teacher.reset(new QZGroupMember);
        teacher->Init(uid, id, role, name, 0);
        // A group name may be empty as long as its key is there, and the teacher's name then
        // replaces it. That is why the teacher is read before the group is initialised.
        if (groupName.isEmpty()) {
            groupName = name;
        }
    }
    QSharedPointer<QZGroup> group(new QZGroup);
    // Checked before the students are read, so a group refused here adds nothing to
    // m_studentCount.
    if (!group->Init(groupId, groupName, position)) {
        return {};
    }
    if (!teacher.isNull()) {
        group->SetTeacher(teacher);
    }
    // An empty array is fine and gives a group without students; a missing one refuses the group.
    const QJsonValue students = element.value(QStringLiteral("stuData"));
    if (!students.isArray() || !ParseStudentList(students.toArray(), group)) {
        return {};
    }
    return group;
}

// Adds the readable students to the group and skips the others, so the result is false only for a
// null group. The student count is not reset here but runs on across calls, which lets it add up
// over several groups; ParseCourseJsonNodeGroup sets its start.
bool QZCourseQZ::ParseStudentList(const QJsonArray& students, const QSharedPointer<QZGroup>& group)
{
    if (group.isNull()) {
        return false;
    }
    for (int i = 0; i < students.size(); ++i) {
        if (!students.at(i).isObject()) {
            continue;
        }
        const QJsonObject student = students.at(i).toObject();
        quint64 id = 0;
        qint32 role = -1;
        quint64 uid = 0;
        QString name;
        if (!Read(student, QStringLiteral("stuId"), id) || !Read(student, QStringLiteral("stuRole"), role) ||
            !Read(student, QStringLiteral("stuUID"), uid) ||
            !Read(student, QStringLiteral("stuName"), name)) {
            continue;
        }
        if (uid == 0) {
            uid = MakeKey(role, id);
        }
        // Overwritten for each student, so after the loop the uid and name are those of the last
        // one read.
        m_studentUid = uid;
        m_studentName = name;
        ++m_studentCount;
        QSharedPointer<QZGroupMember> member(new QZGroupMember);
        // The index is the place in the JSON array, skipped entries included: if entry 0 is
        // unreadable, the first member gets 1.
        member->Init(uid, id, role, name, i);
        group->AddMember(member);
    }
    return true;
}
