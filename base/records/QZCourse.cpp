#include "records/QZCourse.h"

#include "config/ConfigManager.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "records/QZBook.h"
#include "records/QZCourseHost.h"
#include "records/RecordContext.h"
#include "roles/ClassRoles.h"
#include "utils/TimeUtils.h"

#include "json/JsonHelper.h"

QZCourse::QZCourse()
    : m_createTime(TimeUtils::GetInstance()->GetCurrentCRTMSecond()), m_hostManager(new CQZCourseHostManager),
      m_bookManager(new CQZCourseBookManager)
{
}

QZCourse::~QZCourse() = default;

quint64 QZCourse::MakeKey(int kind, quint64 id)
{
    return (static_cast<quint64>(static_cast<qint64>(kind)) << 56) | id;
}

int QZCourse::StyleGroupOf(int style, int subType)
{
    switch (style) {
    case COURSE_STYLE_1V1:
        return 0;
    case COURSE_STYLE_1VMLC:
    case COURSE_STYLE_OPEN:
        return 1;
    case COURSE_STYLE_LECTURE:
        return 2;
    case COURSE_STYLE_1VMV_NEW:
        return 3;
    case COURSE_STYLE_1VMV:
        if (subType == 6 || subType == 8) {
            return 3;
        }
        return subType == 5 ? 4 : -1;
    default:
        return -1;
    }
}

int QZCourse::ClassTypeCodeOf(int style, int subType)
{
    switch (style) {
    case COURSE_STYLE_1V1:
        return 1;
    case COURSE_STYLE_1VMLC:
        return 6;
    case COURSE_STYLE_COMMON:
    case COURSE_STYLE_OPEN:
        return 16;
    case COURSE_STYLE_1VMV:
        if (subType == 5 || subType == 6) {
            return 23;
        }
        return subType == 8 ? 9 : subType;
    case COURSE_STYLE_B2S:
        return 11;
    case COURSE_STYLE_1VMV_NEW:
        return 22;
    case COURSE_STYLE_LECTURE:
        return 26;
    default:
        return 0;
    }
}

int QZCourse::RoleCodeOf(int code, int courseTypeEx)
{
    // The codes 1 to 5 of the enter-class data; the QZ kind's bit picks its
    // student and teacher.
    const bool qz = (courseTypeEx & 2) != 0;
    switch (code) {
    case 1:
        return qz ? roles::kQzStudent : roles::kStudent;
    case 2:
        return qz ? roles::kQzTeacher : roles::kTeacher;
    case 3:
        return roles::kAssistant;
    case 4:
        return roles::kAnonymous;
    case 5:
        return roles::kAdministrator;
    default:
        return roles::kNoRole;
    }
}

int QZCourse::GetCourseStyleGroup() const
{
    return StyleGroupOf(GetCourseStyle(), GetSubCourseType());
}

int QZCourse::GetClassTypeCode() const
{
    return ClassTypeCodeOf(GetCourseStyle(), GetSubCourseType());
}

bool QZCourse::IsCourseTypeExFlag() const
{
    if (RecordContext::IsStudyCenter()) {
        return true;
    }
    return (GetCourseTypeEx() & 4) != 0;
}

int QZCourse::Get1VMvSubCourseType() const
{
    if (m_courseStyle == COURSE_STYLE_1VMV || m_courseStyle == COURSE_STYLE_1VMV_NEW) {
        return m_subCourseType;
    }
    return -1;
}

int QZCourse::GetIntValue(unsigned key) const
{
    switch (key) {
    case COURSE_KEY_COURSEWARE_SIZE:
        return static_cast<int>(m_detail.coursewareSize);
    case COURSE_KEY_PEER_ROLE: {
        const int role = m_detail.peerIsTeacher ? m_teacherRole : m_detail.studentRole;
        if (role == -1) {
            return m_detail.peerIsTeacher ? 1 : 0;
        }
        return role;
    }
    case COURSE_KEY_ABSENT:
        return m_detail.absent ? 1 : 0;
    case COURSE_KEY_LECTURER_ROLE:
        return m_lecturerRole;
    case COURSE_KEY_TEACHER_ROLE:
    case COURSE_KEY_TEACHER_ROLE_2:
        return m_teacherRole;
    case COURSE_KEY_SDK_TYPE:
        return static_cast<int>(m_sdkType);
    case COURSE_KEY_PDF_PAGE:
        return m_pdfPage ? 1 : 0;
    case COURSE_KEY_BLACK:
        return m_black ? 1 : 0;
    case COURSE_KEY_ACTIVITY_ID:
        return m_activityId;
    case COURSE_KEY_COURSE_ROLE:
        return m_courseRole;
    case COURSE_KEY_CHAT_SPAN:
        return m_chatSpan;
    case COURSE_KEY_JUMP_TIME:
        return m_jumpTime;
    case COURSE_KEY_JUMP_WAIT_TIME:
        return m_jumpWaitTime;
    case COURSE_KEY_NEXT_CLASS_STYLE:
        return m_nextClassStyle;
    case COURSE_KEY_POP_URL_TIME:
        return static_cast<int>(m_popUrlTime);
    case COURSE_KEY_CLOSE_POP_URL_TIME:
        return static_cast<int>(m_closePopUrlTime);
    case COURSE_KEY_HAND_UP:
        return m_handUp ? 1 : 0;
    case COURSE_KEY_AFFILIATE_COUNT:
        return m_affiliates.size();
    case COURSE_KEY_ANSWER:
        return m_answer ? 1 : 0;
    case COURSE_KEY_VIDEO_SWITCH:
        return m_videoSwitch ? 1 : 0;
    case COURSE_KEY_CONTROLLER_ROLE:
        return m_controllerRole;
    default:
        return 0;
    }
}

QString QZCourse::GetStringValue(unsigned key) const
{
    if (key >= COURSE_KEY_AFFILIATE_FIRST && key <= COURSE_KEY_AFFILIATE_LAST) {
        return m_affiliates.value(static_cast<qint32>(key - COURSE_KEY_AFFILIATE_FIRST));
    }
    switch (key) {
    case COURSE_KEY_PEER_NAME:
        return m_detail.peerIsTeacher ? m_teacherName : m_detail.studentName;
    case COURSE_KEY_MATERIAL_TYPE:
        return m_detail.materialType;
    case COURSE_KEY_CLASS_NAME:
        return m_className;
    case COURSE_KEY_ABSENT_INFO:
        return m_detail.absentInfo;
    case COURSE_KEY_CLASS_NAME_EN:
        return m_classNameEn;
    case COURSE_KEY_COURSE_NAME_EN:
        return m_courseNameEn;
    case COURSE_KEY_COURSE_NAME_CN:
        return m_courseNameCn;
    case COURSE_KEY_H5_CONTROLLER:
        return m_useExtraData ? m_extraData.text[CourseExtraData::TEXT_CONTROLLER_URL]
                              : m_detail.h5Controller;
    case COURSE_KEY_H5_SOURCE: {
        if (!m_useExtraData) {
            return m_detail.h5Source;
        }
        const int role = ClassRoleOfUser();
        const bool studentSide = roles::IsStudentRole(role);
        return m_extraData
            .text[studentSide ? CourseExtraData::TEXT_STUDENT_URL : CourseExtraData::TEXT_TEACHER_URL];
    }
    case COURSE_KEY_H5_PAGE_COUNT:
        return m_useExtraData ? m_extraData.text[CourseExtraData::TEXT_PAGE_COUNT] : m_detail.h5PageCount;
    case COURSE_KEY_LECTURER_NAME:
        return m_lecturerName;
    case COURSE_KEY_TEACHER_NAME:
    case COURSE_KEY_TEACHER_NAME_2:
        return m_teacherName;
    case COURSE_KEY_SECOND_COURSE_TEXT:
        return m_secondCourseText;
    case COURSE_KEY_COURSE_JSON:
        return m_courseJson;
    case COURSE_KEY_ROLE_JSON:
        return m_roleJson;
    case COURSE_KEY_JUMP_COURSE_NAME:
        return m_jumpCourseName;
    case COURSE_KEY_STUDENT_NAME:
        return m_detail.studentName;
    case COURSE_KEY_POP_URL:
        return m_popUrl;
    case COURSE_KEY_CLOSE_POP_URL:
        return m_closePopUrl;
    case COURSE_KEY_CONTROLLER_NAME:
        return m_controllerName;
    default:
        return QString();
    }
}

quint64 QZCourse::GetInt64Value(unsigned key) const
{
    switch (key) {
    case COURSE_KEY_PEER:
        return m_detail.peerIsTeacher ? m_teacherUid : m_detail.studentUid;
    case COURSE_KEY_LECTURER_KEY:
        return m_lecturerKey;
    case COURSE_KEY_LECTURER_ID:
        return m_lecturerId;
    case COURSE_KEY_NEXT_CLASS_ID:
        return m_nextClassId;
    case COURSE_KEY_NEXT_CLASS_KEY:
        return MakeKey(m_nextClassStyle, m_nextClassId);
    case COURSE_KEY_STUDENT_UID:
        return m_detail.studentUid;
    case COURSE_KEY_TEACHER_UID:
        return m_teacherUid;
    case COURSE_KEY_TEACHER_ID:
        return m_teacherId;
    case COURSE_KEY_CONTROLLER_KEY:
        return m_controllerKey;
    case COURSE_KEY_CONTROLLER_ID:
        return m_controllerId;
    default:
        return 0;
    }
}

const IQZUser* QZCourse::CurrentUser()
{
    return RecordContext::CurrentUser();
}

int QZCourse::ClassRoleOfUser() const
{
    const IQZUser* user = CurrentUser();
    if (user == nullptr) {
        return -1;
    }
    return roles::CourseRole(m_courseRole, user->GetRoleStyle(), user->GetIntValue(4) != 0);
}

bool QZCourse::CheckCourseSourceValid() const
{
    const int style = m_courseStyle;
    const bool styleWithSource = style == COURSE_STYLE_GROUP || style == COURSE_STYLE_COMMON ||
                                 style == COURSE_STYLE_1VMV || style == COURSE_STYLE_1VMV_NEW ||
                                 style == COURSE_STYLE_126 || (style == COURSE_STYLE_1V1 && m_isH5ClassRoom);
    if (!styleWithSource) {
        return false;
    }
    const QString controller = GetStringValue(COURSE_KEY_H5_CONTROLLER);
    const QString source = GetStringValue(COURSE_KEY_H5_SOURCE);
    const QString pages = GetStringValue(COURSE_KEY_H5_PAGE_COUNT);
    if (controller.isEmpty() || source.isEmpty() || pages.isEmpty()) {
        return false;
    }
    bool ok = false;
    const int count = pages.toInt(&ok);
    return ok && count >= 1;
}

void QZCourse::SetCourseId(qint64 id)
{
    Written([&] { m_courseId = id; });
}

void QZCourse::SetRuntimeFlag(bool flag)
{
    Written([&] { m_runtimeFlag = flag; });
}

void QZCourse::SetRuntimeFlag2(bool flag)
{
    Written([&] { m_runtimeFlag2 = flag; });
}

void QZCourse::SetUsingCourseExtraData(bool use)
{
    Written([&] { m_useExtraData = use; });
}

void QZCourse::SetCameraOpen(bool open)
{
    Written([&] { m_cameraOpen = open; });
}

void QZCourse::SetCourseExtraData(const CourseExtraData* data)
{
    if (data != nullptr) {
        Written([&] { m_extraData = *data; });
    }
}

void QZCourse::UpdateCourseExtraData()
{
    Written([&] { UpdateOwnExtraData(); });
}

void QZCourse::UpdateOwnExtraData()
{
    const bool english = ConfigManager::GetInstance()->GetLangType() == LANG_EN;
    m_ownExtraData.text[CourseExtraData::TEXT_NAME] =
        GetStringValue(english ? COURSE_KEY_COURSE_NAME_EN : COURSE_KEY_COURSE_NAME_CN);
    if (m_isH5ClassRoom) {
        m_ownExtraData.id = static_cast<quint64>(m_courseId);
        return;
    }
    IQZBook* book = nullptr;
    if (!GetDefaultBook(QZ_BOOK_PDF, &book) || book == nullptr) {
        return;
    }
    m_ownExtraData.id = book->GetBookId();
    if (book->GetBookName().compare(QLatin1String("Default"), Qt::CaseInsensitive) != 0) {
        m_ownExtraData.text[CourseExtraData::TEXT_NAME] = book->GetBookName();
    }
}

void QZCourse::GetStudentInfo(quint64& uid, QString& name) const
{
    uid = m_studentUid;
    name = m_studentName;
}

QString QZCourse::GetStudentUserInfoJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("nickName"), m_studentName);
    json.insert(QStringLiteral("real_name"), m_studentName);
    json.insert(QStringLiteral("isB2s"), QStringLiteral("0"));
    json.insert(QStringLiteral("uid"), QString::number(m_studentUid));
    json.insert(QStringLiteral("role"), QStringLiteral("0"));
    QString text;
    JsonHelper::ToJsonString(json, text);
    return text;
}

QString QZCourse::ExtractUrlHost(const QString& url)
{
    const QLatin1String scheme("http://");
    const int at = url.indexOf(scheme);
    if (at < 0) {
        return QString();
    }
    const int start = at + scheme.size();
    const int slash = url.indexOf('/', start);
    return slash < 0 ? url.mid(start) : url.mid(start, slash - start);
}

bool QZCourse::CheckJsonResult(bool ok, const QString& key)
{
    if (!ok) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("json node [%1] parse fail ").arg(key));
    }
    return ok;
}

void QZCourse::ReadLecturer(const QJsonObject& teacher, const QString& nameKey)
{
    if (CheckJsonResult(JsonHelper::GetValue(teacher, QStringLiteral("tea_id"), m_lecturerId),
                        QStringLiteral("tea_id")) &&
        CheckJsonResult(JsonHelper::GetValue(teacher, QStringLiteral("tea_role"), m_lecturerRole),
                        QStringLiteral("tea_role")) &&
        CheckJsonResult(JsonHelper::GetValue(teacher, nameKey, m_lecturerName), nameKey)) {
        m_lecturerKey = MakeKey(m_lecturerRole, m_lecturerId);
    }
}

bool QZCourse::ReadFlag(const QJsonObject& json, const QString& key, bool& target)
{
    qint32 value = 0;
    const bool ok = JsonHelper::GetValue(json, key, value);
    target = value != 0;
    return ok;
}

void QZCourse::ReplaceHostsFromCourseData(const QJsonArray& array)
{
    m_hostManager->ClearHosts(1);
    for (int i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject()) {
            continue;
        }
        const QJsonObject item = array.at(i).toObject();
        QSharedPointer<CQZCourseHost> host(new CQZCourseHost);
        if (!JsonHelper::GetValue(item, QStringLiteral("host"), host->m_host) ||
            !JsonHelper::GetValue(item, QStringLiteral("name"), host->m_name)) {
            continue;
        }
        host->m_index = i;
        m_hostManager->AddHost(1, host);
    }
}

void QZCourse::FillCdnList(const QJsonValue& value)
{
    m_cdnList.clear();
    if (!value.isArray()) {
        return;
    }
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isObject()) {
            continue;
        }
        H5CdnEntry entry;
        const QJsonObject object = item.toObject();
        if (JsonHelper::GetValue(object, QStringLiteral("name"), entry.name) &&
            JsonHelper::GetValue(object, QStringLiteral("host"), entry.host) && !entry.name.isEmpty() &&
            !entry.host.isEmpty()) {
            m_cdnList.append(entry);
        }
    }
}

// --- forwarding to the owned managers ---

bool QZCourse::GetHostList(int kind, QList<QSharedPointer<IQZCourseHost>>& out) const
{
    return m_hostManager->GetHostList(kind, out);
}

void QZCourse::SelectHost(int kind, int index)
{
    Written([&] { m_hostManager->SelectHost(kind, index); });
}

bool QZCourse::GetSelectedHost(int kind, IQZCourseHost** out) const
{
    return m_hostManager->GetSelectedHost(kind, out);
}

bool QZCourse::GetDefaultBook(int kind, IQZBook** out) const
{
    return m_bookManager->GetDefaultBook(kind, out);
}

bool QZCourse::SelectBook(int kind, quint64 id)
{
    return Written([&] { return m_bookManager->SelectBook(kind, id); });
}

IQZBook* QZCourse::GetCurrentBook(int kind) const
{
    return m_bookManager->GetCurrentBook(kind);
}

bool QZCourse::FindBook(int kind, quint64 id, IQZBook** out) const
{
    return m_bookManager->FindBook(kind, id, out);
}

bool QZCourse::GetBookList(int kind, QList<QSharedPointer<IQZBook>>& out) const
{
    return m_bookManager->GetBookList(kind, out);
}

bool QZCourse::FindSecondBook(int kind, quint64 id, IQZBook** out) const
{
    return m_bookManager->FindSecondBook(kind, id, out);
}

bool QZCourse::CreateBookCreator(int kind, QSharedPointer<IQZBookCreator>& out)
{
    return Written([&] { return m_bookManager->CreateBookCreator(kind, out); });
}

bool QZCourse::AddBook(int kind, QSharedPointer<IQZBook> book, QSharedPointer<IQZBook> second)
{
    return Written([&] { return m_bookManager->AddBook(kind, std::move(book), std::move(second)); });
}

bool QZCourse::ReservedSlot8(int kind, quint64 id, void* data)
{
    return Written([&] { return m_bookManager->ReservedSlot8(kind, id, data); });
}

int QZCourse::ReservedSlot9()
{
    return Written([&] { return m_bookManager->ReservedSlot9(); });
}

bool QZCourse::ReservedSlot10()
{
    return Written([&] { return m_bookManager->ReservedSlot10(); });
}

bool QZCourse::ReservedSlot11()
{
    return Written([&] { return m_bookManager->ReservedSlot11(); });
}

void QZCourse::SetDefaultBooks(bool withStudent)
{
    QSharedPointer<CQZPDFBook> pdf(new CQZPDFBook);
    pdf->m_bookId = static_cast<quint64>(m_courseId);
    pdf->m_name = QStringLiteral("Default");
    pdf->m_url = m_coursewareSourceUrl;
    pdf->m_fileKey = m_coursewareMd5;
    if (withStudent && !m_studentCoursewareSource.isEmpty()) {
        pdf->m_studentBookId = static_cast<quint64>(m_courseId);
        pdf->m_studentName = QStringLiteral("Default");
        pdf->m_studentUrl = m_studentCoursewareSource;
        pdf->m_studentFileKey = m_studentCoursewareMd5;
    }
    BookManager().SetDefaultBook(QZ_BOOK_PDF, pdf);

    QSharedPointer<CQZH5Book> h5(new CQZH5Book);
    h5->SetBookInfo(static_cast<quint64>(m_courseId), QStringLiteral("Default"), m_detail.h5Source,
                    m_detail.h5PageCount, m_detail.h5Controller, true);
    BookManager().SetDefaultBook(QZ_BOOK_H5, h5);
}
