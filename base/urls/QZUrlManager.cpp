/*
 * Builds the addresses of server requests from a host, a path and a query. The constructor fills
 * one path table per host type, GetConfigUrl joins a path with its configured host, and the
 * getters add values from the user, the course and the configuration. Results go into the caller's
 * string; a getter that lacks a record it requires logs a warning through Missing and leaves that
 * string empty. At a study center several getters hand the whole job to StudentUrlManager. Signed
 * requests add a digest made over the unencoded values.
 */
#include "urls/QZUrlManager.h"

#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/UploadUrls.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "urls/StudentUrlManager.h"
#include "urls/UrlText.h"
#include "utils/TimeUtils.h"
#include "utils/Tools.h"

namespace {

using UrlText::Encode;
using UrlText::Fill;

QString N(qint64 value)
{
    return QString::number(value);
}
// Kept apart from N for unsigned ids: passed through N, a value of 2^63 or more would come out
// negative, as 18446744073709551615 would become -1.
QString U(quint64 value)
{
    return QString::number(value);
}

// Logs and answers true when a record the builder reads is missing.
bool Missing(const char* function, const IQZUser* user, const IQZCourse* course = nullptr,
             bool needCourse = false)
{
    // The course counts only when needCourse is set: a user with a null course passes by default
    // and is refused when needCourse is true. A getter that reads through its course pointer
    // therefore has to pass true.
    if (user != nullptr && (!needCourse || course != nullptr)) {
        return false;
    }
    // The getter's name is passed in so that the log line points to the getter that gave up and
    // not to this helper.
    QZ_LOG_FN(QString::fromLatin1(function), LogLevel::Warning,
              QStringLiteral("%1; no address built")
                  .arg(user == nullptr ? "no signed-in user" : "no current course"));
    return true;
}

const ConfigManager* Config()
{
    return ConfigManager::GetInstance();
}

QString Hour12()
{
    return TimeUtils::GetHourlySystem() ? QStringLiteral("1") : QStringLiteral("0");
}

QString LoginRole()
{
    return QString::number(IniManager::GetSubConfigIniIntValue(QStringLiteral("/User/LoginRole"), 0));
}

// The OS version numbers; false when this machine's version is unknown.
bool OsVersion(long& major, long& minor)
{
    // Preset to -1, so that a GetOSVersion call that leaves them alone is read as an unknown
    // version below.
    major = -1;
    minor = -1;
    Config()->GetOSVersion(major, minor);
    if (major < 0) {
        // Callers that ignore the result then send 0.0 and not -1.-1. GetQueryVersionUrl looks at
        // the result and builds no address.
        major = 0;
        minor = 0;
        return false;
    }
    return true;
}

QString WithoutLeadingDot(const QString& ext)
{
    // Callers write the dot before the extension themselves, so .png and png both have to come out
    // as png. At most one dot goes: ..png becomes .png.
    return ext.startsWith('.') ? ext.mid(1) : ext;
}

// The length of the ":N" port (one digit or more) at text[from], 0 when
// there is none.
int PortLength(const QString& text, int from)
{
    // The size is compared first because at() must not get an index past the end. An empty path,
    // which some table entries have, ends here with 0.
    if (from >= text.size() || text.at(from) != QLatin1Char(':')) {
        return 0;
    }
    int end = from + 1;
    while (end < text.size() && text.at(end) >= QLatin1Char('0') && text.at(end) <= QLatin1Char('9')) {
        ++end;
    }
    // The length includes the colon. For :8010/queryid from 0, end stops at 5 and the answer is 5.
    // For a colon with no digit after it, end stays at from + 1 and the answer is 0.
    return end > from + 1 ? end - from : 0;
}

// The host ends with ":N" (a line break after it aside).
bool EndsWithPort(const QString& host)
{
    int end = host.size();
    if (end > 0 && host.at(end - 1) == QLatin1Char('\n')) {
        --end;
    }
    const int colon = host.lastIndexOf(QLatin1Char(':'), end - 1);
    return colon >= 0 && PortLength(host, colon) == end - colon;
}

bool StudyCenter()
{
    return DataProvider::GetInstance()->IsStudyCenter();
}

// The upload addresses for the layers below this table.
class TableUploadUrls final : public IUploadUrls
{
public:
    QString OssKeyUrl() const override { return Get(&QZUrlManager::GetOssKeyUrl); }
    QString TrackingEventUrl() const override { return Get(&QZUrlManager::GetTrackingEventUrl); }
    QString UploadVideoUrl() const override { return Get(&QZUrlManager::GetUploadVideoUrl); }

private:
    // The getters write into a reference while IUploadUrls answers by value; the member pointer
    // lets one function serve all three overrides. The text is built anew at each call and stays
    // empty when the getter gives up.
    static QString Get(void (QZUrlManager::*getter)(QString&) const)
    {
        QString url;
        (QZUrlManager::GetInstance()->*getter)(url);
        return url;
    }
};

const TableUploadUrls g_uploadUrls;
// Installs the object while this file's globals are initialised; the comma expression gives the
// bool its value. It has to stay below g_uploadUrls, because globals of one file are initialised
// in the order of their definitions. QZUrlManager is not created here but at the first GetInstance
// call.
const bool g_uploadUrlsInstalled = (UploadUrls::Install(&g_uploadUrls), true);

} // namespace

QZUrlManager* QZUrlManager::GetInstance()
{
    // A local static is built once, at the first call, even when several threads arrive together,
    // so the tables are complete before a caller gets the pointer.
    static QZUrlManager instance;
    return &instance;
}

QZUrlManager::QZUrlManager()
{
    // GetConfigUrl puts the path straight after the host, so a path brings its own leading slash.
    // The key must match the getter's text letter for letter, odd spellings included: an unknown
    // key raises no error and gives the bare host.
    m_mainTable.insert("CONFIG_KEY_URL_LOGIN", "/Login/login");
    m_mainTable.insert("CONFIG_KEY_URL_QUERYCOURSEINFO", "/MyLesson/getSingleClassInfo");
    m_mainTable.insert("CONFIG_KEY_URL_COURSE_MYLIST", "/Qz/Timetable/index");
    m_mainTable.insert("CONFIG_KEY_URL_SYNC_STAR", "/StuStars/syncClassStars");
    m_mainTable.insert("CONFIG_KEY_URL_1V1AWARDSTAR", "/Credit/awardStar");
    m_mainTable.insert("CONFIG_KEY_URL_ADD_PERSON_STAR", "/StuStars/sendStarsToPerson");
    m_mainTable.insert("CONFIG_KEY_URL_SEND_GROUP_STAR", "/StuStars/sendStarsToGroup");
    m_mainTable.insert("CONFIG_KEY_URL_LOGIN_STLOGIN", "/Login/stLogin");
    m_mainTable.insert("CONFIG_KEY_URL_USER_GETUSERINFO", "/User/updateInfoAfterReg");
    m_mainTable.insert("1V1NewPdfList", "/Qz/MyLesson/getTrailBookList");
    m_mainTable.insert("ChangeBook", "/QzClass/updateAppointCoursePdfId");
    m_mainTable.insert("forcechangepdf", "/Qz/QzClass/qzForceUsePdf");
    m_mainTable.insert("CONFIG_KEY_URL_TXTMSGISEXIST", "/Upload/picExist");
    m_mainTable.insert("CONFIG_KEY_URL_TXTMSGUPLOAD", "/Upload/talkLogPic");
    m_mainTable.insert("CONFIG_KEY_URL_TXTMSGDWONLOAD", "/upload/talk_pic");
    m_mainTable.insert("CourseURLLessonConfig", "/QzPopup/getClassPopup");
    m_mainTable.insert("UrlKickUser", "/QzRule/kick_out");
    m_mainTable.insert("TranslateYoudaoURL", "/Qz/Trans/Trans_index");
    m_mainTable.insert("TranslateSougouURL", "/Qz/SoGouTrans/Trans_index");
    m_mainTable.insert("QZVideoBeautify", "/QzConf/getQzVideoDressInfo");
    m_mainTable.insert("CC_getBookList", "/CcFollowInQz/getBookList");
    m_mainTable.insert("WebLogLeaveRoom", "/Crit/Report/userLeaveClass");
    m_mainTable.insert("WebLogIntellisense", "/Crit/Report/intellisense");
    m_mainTable.insert("MagicExpression", "/Expression/getMagicExpression");
    m_mainTable.insert("1V1TeaAssistant", "/Timetable/assistant");
    m_mainTable.insert("UrlQueryTSConfig", "/QzTechnicalSupport/portal");
    m_mainTable.insert("UrlTSAddSheet", "/QzTechnicalSupport/call");
    m_mainTable.insert("QzH5CourseHostAction", "/Log/QzH5CourseHostActionLog");
    m_mainTable.insert("GetVerURL", "/QzConf/getUserUpdateInfo");
    m_mainTable.insert("QZBandWidth", "/Log/bandwidth");
    // Both device reports go to one path and differ in their queries: the one for QZBandWidth has
    // the net_ values, the one for QZDeviceSetting has hw_camera.
    m_mainTable.insert("QZDeviceSetting", "/Log/bandwidth");
    m_mainTable.insert("DeviceSettingAnimation", "/device_check/animation.html");
    m_mainTable.insert("openclassUB", "/index/OpenclassUB");
    m_mainTable.insert("1V1GetSubstitute", "/QzClass/getSubstituteData");
    m_mainTable.insert("1V1ReportSubstitute", "/QzClass/saveSubstituteData");
    m_mainTable.insert("SET_AUTO_SUBSTITUTE", "/User/setAllowSubstitute");
    m_mainTable.insert("CONFIG_KEY_URL_AREA_CODE", "/Internation/countryCodes");
    m_mainTable.insert("VerBackUrl", "/QzConf/qzQzRollbackVersionConf");
    m_mainTable.insert("VerBackUrlSubmit", "/Log/setQzRollbackVersionLog");
    m_mainTable.insert("LessonDetail", "/Mock/getLessonDetail");
    m_mainTable.insert("BrowerReqEnterRoom", "/QzService/getSingleClassInfo");
    m_mainTable.insert("Instruction", "/Qz/QzConf/getInstructList");
    // The device check service's base: its paths are the device check's own.
    m_mainTable.insert("DeviceCheckService", "");
    // The device check's graphics test page and the recruit auto-login page.
    m_mainTable.insert("DeviceCheckGpuTest",
                       "/content-resource/recruit/device-check/gpu-test/1.0.0/index.html");
    m_mainTable.insert("RecruitAutoLogin", "/Auth/qzAutoLogin");

    // This path already opens a query, so a further parameter has to be joined with & and not with
    // a second question mark.
    m_loginTable.insert("CONFIG_KEY_URL_ACCESS_TICKET", "/ajax/access/ticket?client=6");
    m_loginTable.insert("CONFIG_KEY_URL_MOBILE_MESSAGE", "/client/message");
    m_loginTable.insert("CONFIG_KEY_URL_QZ_REG", "/client/qz/reg");

    m_gatewayTable.insert("sensiword_v1_filter", "/text/sensiword/v1/filter");
    m_gatewayTable.insert("sensiword_v2_filter", "/text/sensiword/v2/filter");
    m_gatewayTable.insert("GetReportRealLogURL", "/teacher/v1/qa/classroom/report_data");
    m_gatewayTable.insert("OSSKey", "/user/image/get_temp_token");
    m_gatewayTable.insert("TrackingEvent", "/teacher_tracking/api/tracking/event");
    m_gatewayTable.insert("UploadUrl", "/orvaneplatform_prs_app/api/zod/audit/submit_demo_video_record");
    m_gatewayTable.insert("CocosEvent", "/midplatform_user_learning/user_event_log/add");
    // With an empty path GetConfigUrl answers the scheme and host alone, a base to which a path
    // can be added.
    m_gatewayTable.insert("TeacherDataGateway", "");

    m_checkerTable.insert("MsgPicCheck", "/MsgPicCheck");

    // The port stands before the slash because it has to follow the host name directly. Without
    // it, a host set with no port would be asked on the scheme's default one.
    m_playerClientTable.insert("UrlQueryQZPVideoInfos", ":8010/queryid");
    m_playerClientTable.insert("UrlQueryTokoAssisyClassify", ":8010/queryClassify");
    m_playerClientTable.insert("UrlQueryTokoAssistOption", ":8010/queryOption");

    m_crmTable.insert("PrivateChat", "/SendMessage/SendSvcMessage");

    m_saleTable.insert("SaleLink", "/agree/version");

    // The host tables go in last, once they are filled: m_table holds them by value, so an entry
    // added to m_mainTable after this line would not be found by GetConfigUrl.
    m_table.insert(HOST_MAIN, m_mainTable);
    m_table.insert(HOST_LOGIN, m_loginTable);
    m_table.insert(HOST_GATEWAY, m_gatewayTable);
    m_table.insert(HOST_CHECKER, m_checkerTable);
    m_table.insert(HOST_PLAYER_CLIENT, m_playerClientTable);
    m_table.insert(HOST_CRM, m_crmTable);
    m_table.insert(HOST_SALE, m_saleTable);
}

QString QZUrlManager::GetConfigUrl(const QString& key, EHostNameType type) const
{
    const auto inner = m_table.constFind(type);
    // A host type without a table gives an empty text, unlike an unknown key, which still gives
    // scheme and host.
    if (inner == m_table.constEnd()) {
        return QString();
    }
    const QString host = Config()->GetHostName(type);
    // value() answers an empty text for a key that is not in the table, so a misspelt key shows up
    // as an address without a path.
    QString path = inner.value().value(key);
    // A path may carry the production port (the player's); a host setting
    // that names its own port (a local stand-in's "127.0.0.1:N") keeps that.
    if (EndsWithPort(host)) {
        path.remove(0, PortLength(path, 0));
    }
    return ConfigManager::GetUrlScheme(host) + host + path;
}

// --- sign-in, timetable, class information ---

void QZUrlManager::GetLoginQZUrl(const QString& userName, const QString& password, QString& out) const
{
    long major = 0;
    long minor = 0;
    // The result is not looked at: an unknown version does not stop the sign-in, and the address
    // then carries osver=0.0.
    OsVersion(major, minor);
    const ConfigManager* c = Config();
    // The list gives the values in the order of the numbered marks, so %1 is the address and %12
    // the hour setting. A value added in the middle shifts the numbers of all that follow. Free
    // text passes through Encode first; texts from N and U are digits with at most a minus sign
    // and need no encoding.
    out = Fill("%1?user_name=%2&password=%3&version=%4&buildver=%5&lang=%6&ssoToken=%7&os=%8&osver=%9.%10"
               "&identity=%11&hour12=%12",
               {GetConfigUrl("CONFIG_KEY_URL_LOGIN", HOST_MAIN), Encode(userName), Encode(password),
                Encode(c->GetProductVersion()), Encode(c->GetBuildVersion()), Encode(c->GetLang()), QString(),
                c->GetOSFamily(), N(major), N(minor), LoginRole(), Hour12()});
}

void QZUrlManager::GetAccessTicketQZUrl(QString& out) const
{
    out = GetConfigUrl("CONFIG_KEY_URL_ACCESS_TICKET", HOST_LOGIN);
}

void QZUrlManager::GetTimeTableURL(const IQZUser* user, int phoneWidth, int phoneHeight, QString& out) const
{
    // Cleared before the check, so that a caller who passes a used string is not left with its old
    // address when the user is missing.
    out.clear();
    if (Missing("QZUrlManager::GetTimeTableURL", user)) {
        return;
    }
    const ConfigManager* c = Config();
    out =
        Fill("%1?relId=%2&type=%3&occup=%4&version=%5&buildver=%6&lang=%7&token=%8&ssoToken=%9&roleStyle=%10"
             "&hour12=%11",
             {GetConfigUrl("CONFIG_KEY_URL_COURSE_MYLIST", HOST_MAIN), U(user->GetRelId()),
              Encode(user->GetType()), N(user->GetOccup()), Encode(c->GetProductVersion()),
              Encode(c->GetBuildVersion()), Encode(c->GetLang()), Encode(user->GetChatToken()),
              Encode(user->GetSsoToken()), N(user->GetRoleStyle()), Hour12()});
    // The query is already open, so each later part starts with &. Parts are filled on their own
    // and appended, which keeps percent signs in the values placed above from being read as marks.
    out += "&resolution=" + Encode(c->GetComputeResolution());
    out += "&device_mod=" + c->GetDeviceMod();
    out += "&device_firm=" + c->GetDeviceFirm();
    QString enter;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/ShowEnterClassBtn"), QStringLiteral("0"),
                                    enter);
    // The setting is text. A 1 with spaces around it is trimmed and adds enter=1, while 0, or a
    // word such as yes that toLongLong turns into 0, adds nothing.
    if (enter.trimmed().toLongLong() != 0) {
        out += "&enter=1";
    }
    out += Fill("&from=pc&phoneWidth=%1&phoneHeight=%2", {N(phoneWidth), N(phoneHeight)});
    long major = 0;
    long minor = 0;
    // As in GetLoginQZUrl, an unknown version is sent as 0.0 and the page is still opened.
    OsVersion(major, minor);
    out += Fill("&timestamp=%1&os=%2&osver=%3.%4",
                {N(UrlText::ServerSeconds()), c->GetOSFamily(), N(major), N(minor)});
}

void QZUrlManager::GetQueryClassInfoJsonURL(quint64 id, ECourseStyle style, ECourseSubType /*subType*/,
                                            const IQZUser* user, QString& out) const
{
    out.clear();
    if (Missing("QZUrlManager::GetQueryClassInfoJsonURL", user)) {
        return;
    }
    const ConfigManager* c = Config();
    // The course subtype is accepted but not sent. The style goes out as its number, so
    // renumbering ECourseStyle would change what the server receives.
    out =
        Fill("%1?id=%2&style=%3&relId=%4&role=%5&token=%6&version=%7&buildver=%8&lang=%9&hour12=%10",
             {GetConfigUrl("CONFIG_KEY_URL_QUERYCOURSEINFO", HOST_MAIN), U(id), N(style), U(user->GetRelId()),
              N(user->GetRoleStyle()), Encode(user->GetChatToken()), Encode(c->GetProductVersion()),
              Encode(c->GetBuildVersion()), Encode(c->GetLang()), Hour12()});
    out += "&ssoToken=" + Encode(user->GetSsoToken());
}

void QZUrlManager::GetCourseConfigInfoUrl(const IQZUser* user, QString& out) const
{
    // Decided before out is cleared and the user is checked: StudentUrlManager gets both as they
    // came, a null user included. The other study center branches keep the same order.
    if (StudyCenter()) {
        StudentUrlManager::GetInstance()->GetCourseConfigInfoUrl(user, out);
        return;
    }
    out.clear();
    if (Missing("QZUrlManager::GetCourseConfigInfoUrl", user)) {
        return;
    }
    const ConfigManager* c = Config();
    out = Fill("%1?relId=%2&buildver=%3&lang=%4&token=%5&ssoToken=%6",
               {GetConfigUrl("CourseURLLessonConfig", HOST_MAIN), U(user->GetRelId()),
                Encode(c->GetBuildVersion()), Encode(c->GetLang()), Encode(user->GetChatToken()),
                Encode(user->GetSsoToken())});
}

void QZUrlManager::GetTeacherInstructionUrl(QString& out) const
{
    out.clear();
    const QString base = GetConfigUrl("Instruction", HOST_MAIN);
    DataProvider* data = DataProvider::GetInstance();
    const IQZUser* user = data->GetQZUser();
    // Held as a shared pointer to the end of the method, so the course is not freed while its id
    // is read, even if another one becomes current meanwhile.
    const QSharedPointer<IQZCourse> course = data->getCurrentCourse();
    const ConfigManager* c = Config();
    // Missing is not used here, because lacking a user or a course is an accepted case: it is
    // answered below with the same page and the language alone, and nothing is logged.
    if (user != nullptr && !course.isNull()) {
        out = Fill("%1?appoint_id=%2&relId=%3&role=%4&token=%5&ssoToken=%6&version=%7&buildver=%8&lang=%9",
                   {base, U(course->GetId()), U(user->GetRelId()), N(user->GetRoleStyle()),
                    Encode(user->GetChatToken()), Encode(user->GetSsoToken()), Encode(c->GetProductVersion()),
                    Encode(c->GetBuildVersion()), Encode(c->GetLang())});
        return;
    }
    out = base + "?lang=" + Encode(c->GetLang());
}

namespace {

QString AgreementLangCode()
{
    const ConfigManager* c = Config();
    const ELangType type = c->GetLangType();
    // The agreement pages are asked for in English when the program runs in LANG_TH or LANG_AR_SA.
    // Any other language sends its own code, so a language without a page of its own has to be
    // added to this condition.
    return (type == LANG_TH || type == LANG_AR_SA) ? QStringLiteral("en") : c->GetLang();
}

} // namespace

void QZUrlManager::GetUserAgreementProtectionPolicyUrl(QString& out) const
{
    // GetUserAgreement opens the same SaleLink path with the same language; v is the one
    // difference between the two addresses, so the numbers must not be exchanged.
    out = Fill("%1?v=20211209151728&langcode=%2",
               {GetConfigUrl("SaleLink", HOST_SALE), Encode(AgreementLangCode())});
}

void QZUrlManager::GetUserAgreement(QString& out) const
{
    out = Fill("%1?v=20211209151849&langcode=%2",
               {GetConfigUrl("SaleLink", HOST_SALE), Encode(AgreementLangCode())});
}

// --- stars ---

void QZUrlManager::GetStarCountBaseURL(QString& out) const
{
    // The address alone, with no query, as in the two methods below. No user is read, so a missing
    // sign-in does not make the result empty.
    out = GetConfigUrl("CONFIG_KEY_URL_SYNC_STAR", HOST_MAIN);
}

void QZUrlManager::GetUploadAddStarCountBaseURL(QString& out) const
{
    out = GetConfigUrl("CONFIG_KEY_URL_ADD_PERSON_STAR", HOST_MAIN);
}

void QZUrlManager::GetUploadAddGroupStarBaseURL(QString& out) const
{
    out = GetConfigUrl("CONFIG_KEY_URL_SEND_GROUP_STAR", HOST_MAIN);
}

void QZUrlManager::GetAddStarUrl(const IQZUser* user, const IQZCourse* course, quint64 studentId, int starNum,
                                 bool fromTeacher, QString& out) const
{
    if (StudyCenter()) {
        StudentUrlManager::GetInstance()->GetAddStarUrl(user, course, studentId, starNum, fromTeacher, out);
        return;
    }
    out.clear();
    // The last argument makes the course required too, since its id is read through the pointer
    // below.
    if (Missing("QZUrlManager::GetAddStarUrl", user, course, true)) {
        return;
    }
    QString os;
    // terminal_os takes the text that GetOSInfo writes, not the GetOSFamily name that other
    // addresses send as os. It is encoded below like other free text.
    Config()->GetOSInfo(os);
    // sender is tea when fromTeacher is set and h5 otherwise. time is taken from ServerSeconds
    // while the address is built, so an address kept for later carries the older time.
    out = Fill(
        "%1?appoint_id=%2&token=%3&time=%4&ssoToken=%5&terminal_os=%6&student_id=%7&star_num=%8&sender=%9",
        {GetConfigUrl("CONFIG_KEY_URL_1V1AWARDSTAR", HOST_MAIN), U(course->GetId()),
         Encode(user->GetChatToken()), N(UrlText::ServerSeconds()), Encode(user->GetSsoToken()), Encode(os),
         U(studentId), N(starNum), fromTeacher ? QStringLiteral("tea") : QStringLiteral("h5")});
}

// --- courseware and the one-to-one room ---

void QZUrlManager::GetQuery1V1NewPdfListUrl(quint64 appointId, ECourseStyle courseType, quint64 bookId,
                                            const IQZUser* user, QString& out) const
{
    out.clear();
    if (Missing("QZUrlManager::GetQuery1V1NewPdfListUrl", user)) {
        return;
    }
    // Two kinds of type travel here: type is the user's own, as text, and courseType is the style
    // of the course, as a number.
    out = Fill("%1?appoint_id=%2&relId=%3&type=%4&bookId=%5&courseType=%6&role=%7&token=%8&ssoToken=%9",
               {GetConfigUrl("1V1NewPdfList", HOST_MAIN), U(appointId), U(user->GetRelId()),
                Encode(user->GetType()), U(bookId), N(courseType), N(user->GetRoleStyle()),
                Encode(user->GetChatToken()), Encode(user->GetSsoToken())});
}

void QZUrlManager::GetQuery1V1NewCocosListUrl(quint64 appointId, ECourseStyle courseType, quint64 bookId,
                                              const IQZUser* user, QString& out) const
{
    // The Cocos list has the same address as the PDF list. With no user, the warning in the log
    // therefore names GetQuery1V1NewPdfListUrl.
    GetQuery1V1NewPdfListUrl(appointId, courseType, bookId, user, out);
}

void QZUrlManager::Get1V1ChangeBookUrl(quint64 appointId, const IQZUser* user, const QString& courseId,
                                       QString& out) const
{
    out.clear();
    if (Missing("QZUrlManager::Get1V1ChangeBookUrl", user)) {
        return;
    }
    const ConfigManager* c = Config();
    // The key is spelt appointId here and appoint_id in GetQuery1V1NewPdfListUrl. The spellings
    // belong to the separate requests, so evening them out on this side alone would change what is
    // sent. courseId arrives as text and is encoded, unlike the numeric ids.
    out = Fill("%1?relId=%2&ssoToken=%3&token=%4&buildver=%5&lang=%6&appointId=%7&courseId=%8",
               {GetConfigUrl("ChangeBook", HOST_MAIN), U(user->GetRelId()), Encode(user->GetSsoToken()),
                Encode(user->GetChatToken()), Encode(c->GetBuildVersion()), Encode(c->GetLang()),
                U(appointId), Encode(courseId)});
}

void QZUrlManager::Get1V1ForceChangePdfUrl(quint64 id, const IQZUser* user, QString& out) const
{
    out.clear();
    if (Missing("QZUrlManager::Get1V1ForceChangePdfUrl", user)) {
        return;
    }
    const ConfigManager* c = Config();
    // The one id fills both courseId and appointId, the last two marks. from=pc is written into
    // the text and takes no mark, so it does not count in the numbering.
    out =
        Fill("%1?relId=%2&type=%3&buildver=%4&lang=%5&token=%6&ssoToken=%7&from=pc&courseId=%8&appointId=%9",
             {GetConfigUrl("forcechangepdf", HOST_MAIN), U(user->GetRelId()), Encode(user->GetType()),
              Encode(c->GetBuildVersion()), Encode(c->GetLang()), Encode(user->GetChatToken()),
              Encode(user->GetSsoToken()), U(id), U(id)});
}

void QZUrlManager::GetCCMaterialListUrl(const IQZUser* user, QString& out) const
{
    out.clear();
    if (Missing("QZUrlManager::GetCCMaterialListUrl", user)) {
        return;
    }
    const ConfigManager* c = Config();
    out = Fill("%1?relId=%2&ssoToken=%3&buildver=%4&lang=%5&token=%6&from=pc",
               {GetConfigUrl("CC_getBookList", HOST_MAIN), U(user->GetRelId()), Encode(user->GetSsoToken()),
                Encode(c->GetBuildVersion()), Encode(c->GetLang()), Encode(user->GetChatToken())});
}

void QZUrlManager::GetTeacherAssistantWeb(const IQZUser* user, QString& out) const
{
    out.clear();
    if (Missing("QZUrlManager::GetTeacherAssistantWeb", user)) {
        return;
    }
    const ConfigManager* c = Config();
    // The query matches the one in GetCCMaterialListUrl mark for mark and only the path key
    // differs. A parameter meant for both has to be added in both methods.
    out = Fill("%1?relId=%2&ssoToken=%3&buildver=%4&lang=%5&token=%6&from=pc",
               {GetConfigUrl("1V1TeaAssistant", HOST_MAIN), U(user->GetRelId()), Encode(user->GetSsoToken()),
                Encode(c->GetBuildVersion()), Encode(c->GetLang()), Encode(user->GetChatToken())});
}

void QZUrlManager::Get1V1SubStituteUrl(const IQZUser* user, const IQZCourse* course, QString& out) const
{
    if (StudyCenter()) {
        StudentUrlManager::GetInstance()->Get1V1SubStituteUrl(user, course, out);
        return;
    }
    out.clear();
    // Both records are required, because the id and style come from the course and the tokens from
    // the user.
    if (Missing("QZUrlManager::Get1V1SubStituteUrl", user, course, true)) {
        return;
    }
    out = Fill("%1?appointId=%2&relId=%3&type=%4&courseType=%5&role=%6&token=%7&ssoToken=%8",
               {GetConfigUrl("1V1GetSubstitute", HOST_MAIN), U(course->GetId()), U(user->GetRelId()),
                Encode(user->GetType()), N(course->GetCourseStyle()), N(user->GetRoleStyle()),
                Encode(user->GetChatToken()), Encode(user->GetSsoToken())});
}

void QZUrlManager::Get1V1ReportSubStituteUrl(const IQZUser* user, const IQZCourse* course,
                                             int isNeedSubstitute, QString& out) const
{
    if (StudyCenter()) {
        StudentUrlManager::GetInstance()->Get1V1ReportSubStituteUrl(user, course, isNeedSubstitute, out);
        return;
    }
    out.clear();
    if (Missing("QZUrlManager::Get1V1ReportSubStituteUrl", user, course, true)) {
        return;
    }
    // The values go in as they are, because JoinEncoded encodes them when it builds the query. An
    // Encode here, as the Fill lists need it, would encode them twice.
    const UrlText::Pairs pairs{{"appointId", U(course->GetId())},
                               {"relId", U(user->GetRelId())},
                               {"type", user->GetType()},
                               {"isNeedSubstitute", N(isNeedSubstitute)},
                               {"courseType", N(course->GetCourseStyle())},
                               {"role", N(user->GetRoleStyle())},
                               {"token", user->GetChatToken()},
                               {"ssoToken", user->GetSsoToken()}};
    out = GetConfigUrl("1V1ReportSubstitute", HOST_MAIN) + "?" + UrlText::JoinEncoded(pairs);
}

void QZUrlManager::Get1V1SubstituteSetAutoUrl(const IQZUser* user, const IQZCourse* course, int status,
                                              QString& out) const
{
    if (StudyCenter()) {
        StudentUrlManager::GetInstance()->Get1V1SubstituteSetAutoUrl(user, course, status, out);
        return;
    }
    out.clear();
    if (Missing("QZUrlManager::Get1V1SubstituteSetAutoUrl", user, course, true)) {
        return;
    }
    const ConfigManager* c = Config();
    // appoint_id carries the course's GetId and id its GetCourseKey. Both are sent as plain
    // numbers, so a swap would go unnoticed here. status is passed on without a range check.
    out =
        Fill("%1?appoint_id=%2&type=%3&id=%4&style=%5&relId=%6&role=%7&token=%8&ssoToken=%9&version=%10"
             "&buildver=%11&lang=%12&status=%13",
             {GetConfigUrl("SET_AUTO_SUBSTITUTE", HOST_MAIN), U(course->GetId()), Encode(user->GetType()),
              U(course->GetCourseKey()), N(course->GetCourseStyle()), U(user->GetRelId()),
              N(user->GetRoleStyle()), Encode(user->GetChatToken()), Encode(user->GetSsoToken()),
              Encode(c->GetProductVersion()), Encode(c->GetBuildVersion()), Encode(c->GetLang()), N(status)});
}

// --- chat, room tools ---

void QZUrlManager::GetPicturlExitsUrl(const QString& name, const QString& ext, QString& out) const
{
    // The dot between name and extension is part of the text, which is why the extension loses its
    // own: the name ab12 with .png or png gives fileName=ab12.png.
    out = Fill("%1?fileName=%2.%3", {GetConfigUrl("CONFIG_KEY_URL_TXTMSGISEXIST", HOST_MAIN), Encode(name),
                                     Encode(WithoutLeadingDot(ext))});
}

void QZUrlManager::GetUpdatePicturlUrl(QString& out) const
{
    out = GetConfigUrl("CONFIG_KEY_URL_TXTMSGUPLOAD", HOST_MAIN);
}

void QZUrlManager::GetDownloadPictureUrl(const QString& name, const QString& ext, QString& out) const
{
    // Pictures lie two folders deep, named after the first character of the file name and the next
    // two: abcdef with .png ends in /a/bc/abcdef.png. mid() gives a shorter or empty text when the
    // name runs out, so a name of one character leaves the second folder empty.
    out = Fill("%1/%2/%3/%4.%5",
               {GetConfigUrl("CONFIG_KEY_URL_TXTMSGDWONLOAD", HOST_MAIN), Encode(name.mid(0, 1)),
                Encode(name.mid(1, 2)), Encode(name), Encode(WithoutLeadingDot(ext))});
}

void QZUrlManager::GetKickUserOutUrl(quint64 kickedUserId, const IQZUser* user, quint64 courseId,
                                     ECourseStyle style, QString& out) const
{
    out.clear();
    if (Missing("QZUrlManager::GetKickUserOutUrl", user)) {
        return;
    }
    // u_id is the user to be removed and o_id the signed-in user who asks for it. Both are
    // unsigned ids, so the compiler would not notice an exchange that removes the wrong one.
    out = Fill("%1?token=%2&u_id=%3&o_id=%4&c_id=%5&c_type=%6",
               {GetConfigUrl("UrlKickUser", HOST_MAIN), Encode(user->GetChatToken()), U(kickedUserId),
                U(user->GetRelId()), U(courseId), N(style)});
}

void QZUrlManager::GetTanslateUrl(bool youdao, const QString& text, const IQZUser* user, QString& out,
                                  const QString& lang) const
{
    out.clear();
    if (Missing("QZUrlManager::GetTanslateUrl", user)) {
        return;
    }
    const QString key = youdao ? QStringLiteral("TranslateYoudaoURL") : QStringLiteral("TranslateSougouURL");
    // An empty lang means the program's own language. The two translation services take the same
    // query, so the key chosen above is all that differs between them.
    out = Fill("%1?q=%2&doctype=json&ssoToken=%3&lang=%4",
               {GetConfigUrl(key, HOST_MAIN), Encode(text), Encode(user->GetSsoToken()),
                Encode(lang.isEmpty() ? Config()->GetLang() : lang)});
}

void QZUrlManager::GetEmojiListUrl(quint64 appointId, const IQZUser* user, QString& out) const
{
    // Runs the maker at once, so the direct and the deferred way to this address share one piece
    // of code and give the same parameters.
    out = EmojiListUrlMaker(appointId, user)();
}

QZUrlManager::AddressMaker QZUrlManager::EmojiListUrlMaker(quint64 appointId, const IQZUser* user) const
{
    if (StudyCenter()) {
        // Made here: the student service signs with the signed-in user's
        // values, which belong to this thread.
        QString out;
        // The address is complete at this point; the function returned below just hands out the
        // copy it captured, whichever thread calls it and however late.
        StudentUrlManager::GetInstance()->GetEmojiListUrl(appointId, out);
        return [out]() { return out; };
    }
    // Checked and logged now, on the caller's thread, and not when the maker runs. The caller
    // still gets a function it can call, which answers an empty text.
    if (Missing("QZUrlManager::GetEmojiListUrl", user)) {
        return []() { return QString(); };
    }
    // The tokens are copied into the lambda and the user pointer is not, so the user may change or
    // go before the maker runs. Host, build version and language are read when it runs, so a
    // setting changed in between shows in the address.
    return [this, appointId, chatToken = user->GetChatToken(), ssoToken = user->GetSsoToken()]() {
        const ConfigManager* c = Config();
        return Fill("%1?appointId=%2&buildver=%3&lang=%4&token=%5&ssoToken=%6",
                    {GetConfigUrl("MagicExpression", HOST_MAIN), U(appointId), Encode(c->GetBuildVersion()),
                     Encode(c->GetLang()), Encode(chatToken), Encode(ssoToken)});
    };
}

void QZUrlManager::GetTechSupportUrl(quint64 courseId, ECourseStyle style, const IQZUser* user, quint64 time,
                                     QString& out) const
{
    if (StudyCenter()) {
        StudentUrlManager::GetInstance()->GetTechSupportUrl(courseId, style, user, time, out);
        return;
    }
    out.clear();
    if (Missing("QZUrlManager::GetTechSupportUrl", user)) {
        return;
    }
    // The course style goes out as type here and as ctype in GetTechSupportAddSheet. time is the
    // caller's value, not one read from ServerSeconds.
    out = Fill("%1?uid=%2&cid=%3&type=%4&token=%5&time=%6&ssoToken=%7&lang=%8",
               {GetConfigUrl("UrlQueryTSConfig", HOST_MAIN), U(user->GetRelId()), U(courseId), N(style),
                Encode(user->GetChatToken()), U(time), Encode(user->GetSsoToken()),
                Encode(Config()->GetLang())});
}

void QZUrlManager::GetTechSupportAddSheet(quint64 courseId, ECourseStyle style, const IQZUser* user,
                                          quint64 time, QString& out) const
{
    out.clear();
    if (Missing("QZUrlManager::GetTechSupportAddSheet", user)) {
        return;
    }
    // No study center branch, unlike GetTechSupportUrl: this address comes from the main host in
    // both cases.
    out = Fill("%1?uid=%2&cid=%3&token=%4&time=%5&ctype=%6&ssoToken=%7&lang=%8",
               {GetConfigUrl("UrlTSAddSheet", HOST_MAIN), U(user->GetRelId()), U(courseId),
                Encode(user->GetChatToken()), U(time), N(style), Encode(user->GetSsoToken()),
                Encode(Config()->GetLang())});
}

void QZUrlManager::GetH5HostActionUrl(quint64 classId, ECourseStyle classType, const IQZUser* user,
                                      quint64 actionTime, QString& out) const
{
    out.clear();
    if (Missing("QZUrlManager::GetH5HostActionUrl", user)) {
        return;
    }
    // position is fixed at 2, and from is qz where the other addresses of this table that have the
    // key send pc. action_time is the moment the caller reports, so a delayed report keeps its own
    // time.
    out = Fill("%1?user_id=%2&user_type=%3&class_id=%4&class_type=%5&position=%6&from=qz&action_time=%7",
               {GetConfigUrl("QzH5CourseHostAction", HOST_MAIN), U(user->GetRelId()), Encode(user->GetType()),
                U(classId), N(classType), N(2), U(actionTime)});
}

void QZUrlManager::GetLCUserConductUrl(QString& out) const
{
    out = GetConfigUrl("openclassUB", HOST_MAIN);
}

void QZUrlManager::GetQueryQZPVideoFileInfoActionUrl(QString& out) const
{
    out = GetConfigUrl("UrlQueryQZPVideoInfos", HOST_PLAYER_CLIENT);
}

void QZUrlManager::GetQueryTokoAssistClassifyInfoUrl(const QString& courseType, QString& out) const
{
    out = Fill("%1?course_type=%2",
               {GetConfigUrl("UrlQueryTokoAssisyClassify", HOST_PLAYER_CLIENT), Encode(courseType)});
}

void QZUrlManager::GetQueryTokoAssistOptionInfoUrl(const QString& classifyId, QString& out) const
{
    // Asks for page 1 with a page size of 999, so the options come in one request as long as there
    // are no more than that.
    out = Fill("%1?classify_id=%2&page_size=999&page_index=1",
               {GetConfigUrl("UrlQueryTokoAssistOption", HOST_PLAYER_CLIENT), Encode(classifyId)});
}

void QZUrlManager::GetVideoDecorateListUrl(const IQZUser* user, const IQZCourse* course, QString& out) const
{
    // The same scheme as GetEmojiListUrl: the maker holds the one text of this address and is run
    // on the spot.
    out = VideoDecorateListUrlMaker(user, course)();
}

QZUrlManager::AddressMaker QZUrlManager::VideoDecorateListUrlMaker(const IQZUser* user,
                                                                   const IQZCourse* course) const
{
    if (Missing("QZUrlManager::GetVideoDecorateListUrl", user, course, true)) {
        return []() { return QString(); };
    }
    // Everything needed from user and course is copied here, since both are plain pointers that
    // may be gone when the maker runs. A new parameter taken from either has to be captured in
    // this list and not read inside the body.
    return [this, relId = user->GetRelId(), type = user->GetType(), chatToken = user->GetChatToken(),
            ssoToken = user->GetSsoToken(), classId = course->GetId(), style = course->GetCourseStyle(),
            courseId = course->GetCourseId(), country = course->GetCountryCode()]() {
        // The configuration is read when the maker runs, not when it is made.
        const ConfigManager* c = Config();
        return Fill(
            "%1?relId=%2&type=%3&version=%4&buildver=%5&token=%6&ssoToken=%7&from=pc&lang=%8&classId=%9"
            "&classType=%10&courseId=%11&countryCode=%12",
            {GetConfigUrl("QZVideoBeautify", HOST_MAIN), U(relId), Encode(type),
             Encode(c->GetProductVersion()), Encode(c->GetBuildVersion()), Encode(chatToken),
             Encode(ssoToken), Encode(c->GetLang()), U(classId), N(style), N(courseId), Encode(country)});
    };
}

// --- signed requests ---

namespace {

QString LoginSigned(const QString& base, const UrlText::Pairs& pairs)
{
    // The digest is taken over the pairs joined without encoding, followed by the salt. The order
    // of the pairs is part of the signed text, so moving one changes the digest.
    const QString digest =
        Tools::GetStringMd5Value(UrlText::JoinRaw(pairs) + ConfigManager::GetLoginSignSalt());
    // The query is made from the same pairs, so a value cannot differ between the signed text and
    // the address. sign is added afterwards because it cannot be part of the text it signs.
    return base + "?" + UrlText::JoinEncoded(pairs) + "&sign=" + digest;
}

QString CommonIni(const char* key)
{
    // Turns the call that writes into a reference into a value, so that it can stand inside the
    // lists of pairs below.
    QString value;
    IniManager::GetCommonConfigIniValue(QString::fromLatin1(key), QString(), value);
    return value;
}

} // namespace

QString QZUrlManager::WebLogSign(const QString& signedText)
{
    // The text goes first and the salt last. A caller has to pass the joined pairs without the
    // salt, or it would be counted twice.
    return Tools::GetStringMd5Value(signedText + ConfigManager::GetWebLogSignSalt());
}

void QZUrlManager::GetMobileMessageQZUrl(const QString& at, const QString& mobile, const QString& countryCode,
                                         QString& out) const
{
    long major = 0;
    long minor = 0;
    OsVersion(major, minor);
    const ConfigManager* c = Config();
    // Used as it is for device_type and platform, and behind the letters QZ for phone_type.
    const QString os = c->GetOSFamily();
    // Keys in ascending order; the signature covers the values as they are.
    const UrlText::Pairs pairs{{"at", at},
                               {"client", "6"},
                               {"countryCode", countryCode},
                               {"device_id", CommonIni("/Device/DEVID")},
                               {"device_type", os},
                               {"group", "0"},
                               {"lang", c->GetLang()},
                               {"mac", CommonIni("/MAC/ADDRESS")},
                               {"mobile", mobile},
                               {"phone_type", "QZ" + os},
                               {"platform", os},
                               {"platform_version", N(major) + "." + N(minor)},
                               {"sms_code", "1"},
                               {"t", N(UrlText::LocalSeconds())},
                               {"user_type", "0"},
                               {"version", c->GetBuildVersion()}};
    out = LoginSigned(GetConfigUrl("CONFIG_KEY_URL_MOBILE_MESSAGE", HOST_LOGIN), pairs);
}

void QZUrlManager::GetRegAndLoginQZUrl(const QString& at, const QString& mobile, const QString& mobileCode,
                                       const QString& countryCode, QString& out) const
{
    long major = 0;
    long minor = 0;
    OsVersion(major, minor);
    const ConfigManager* c = Config();
    const QString os = c->GetOSFamily();
    // Again in ascending key order, which a new key has to respect. Against GetMobileMessageQZUrl
    // this list adds identity and mobile_code, has no sms_code and sends phone_type without the QZ
    // in front. version holds the build version in both, whereas GetLoginQZUrl sends the product
    // version under that key.
    const UrlText::Pairs pairs{{"at", at},
                               {"client", "6"},
                               {"countryCode", countryCode},
                               {"device_id", CommonIni("/Device/DEVID")},
                               {"device_type", os},
                               {"group", "0"},
                               {"identity", LoginRole()},
                               {"lang", c->GetLang()},
                               {"mac", CommonIni("/MAC/ADDRESS")},
                               {"mobile", mobile},
                               {"mobile_code", mobileCode},
                               {"phone_type", os},
                               {"platform", os},
                               {"platform_version", N(major) + "." + N(minor)},
                               {"t", N(UrlText::LocalSeconds())},
                               {"user_type", "0"},
                               {"version", c->GetBuildVersion()}};
    out = LoginSigned(GetConfigUrl("CONFIG_KEY_URL_QZ_REG", HOST_LOGIN), pairs);
}

void QZUrlManager::GetReportLeaveQZRoomWebUrl(quint64 courseId, ECourseStyle courseType, const IQZUser* user,
                                              quint64 timestamp, QString& out) const
{
    out.clear();
    if (Missing("QZUrlManager::GetReportLeaveQZRoomWebUrl", user)) {
        return;
    }
    // The signed text lists the keys in ascending order with unencoded values, while the address
    // below uses another order and encodes. The order matters for the digest, not for the query.
    const UrlText::Pairs signedPairs{{"appid", "1000"},
                                     {"course_id", U(courseId)},
                                     {"course_type", N(courseType)},
                                     {"ssoToken", user->GetSsoToken()},
                                     {"timestamp", U(timestamp)},
                                     {"token", user->GetChatToken()},
                                     {"user_id", U(user->GetRelId())},
                                     {"user_type", user->GetType()}};
    const QString digest = WebLogSign(UrlText::JoinRaw(signedPairs));
    // The values are written a second time here. A parameter added or changed, the fixed appid
    // included, has to be changed in both lists, or the digest no longer covers what is sent.
    out = Fill("%1?appid=1000&ssoToken=%2&token=%3&course_id=%4&course_type=%5&user_id=%6&user_type=%7"
               "&timestamp=%8&sign=%9",
               {GetConfigUrl("WebLogLeaveRoom", HOST_MAIN), Encode(user->GetSsoToken()),
                Encode(user->GetChatToken()), U(courseId), N(courseType), U(user->GetRelId()),
                Encode(user->GetType()), U(timestamp), digest});
}

void QZUrlManager::GetReportIntellisenseUrl(const IQZUser* user, const IQZCourse* course,
                                            const QString& equipmentMac, unsigned deviceType,
                                            unsigned deviceStatus, const QString& deviceContent,
                                            quint64 timestamp, const QString& sign, QString& out) const
{
    out.clear();
    if (Missing("QZUrlManager::GetReportIntellisenseUrl", user, course, true)) {
        return;
    }
    // sign comes from the caller and is neither made nor compared here. The caller has to sign the
    // same values that this address gets, above all the same timestamp, as nothing below would
    // notice a difference.
    out = Fill("%1?appid=1000&ssoToken=%2&token=%3&course_id=%4&course_type=%5&class_start_time=%6"
               "&class_end_time=%7&user_id=%8&user_type=%9&equipment_mac=%10&equipment=%11&device_type=%12"
               "&device_status=%13&device_content=%14&timestamp=%15&version=%16&sign=%17",
               {GetConfigUrl("WebLogIntellisense", HOST_MAIN), Encode(user->GetSsoToken()),
                Encode(user->GetChatToken()), U(course->GetId()), N(course->GetCourseStyle()),
                N(course->GetStartTime()), N(course->GetEndTime()), U(user->GetRelId()),
                Encode(user->GetType()), Encode(equipmentMac), "pc", U(deviceType), U(deviceStatus),
                Encode(deviceContent), U(timestamp), Encode(Config()->GetBuildVersion()), Encode(sign)});
}

// --- reports, uploads, local files ---

void QZUrlManager::GetQueryVersionUrl(quint64 relId, const QString& role, const QString& type,
                                      const QString& ssoToken, const QString& buildver, const QString& lang,
                                      const QString& token, QString& out) const
{
    out.clear();
    const QString base = GetConfigUrl("GetVerURL", HOST_MAIN);
    long major = 0;
    long minor = 0;
    // Here an unknown version stops the request, where the other callers of OsVersion go on with
    // 0.0. out was cleared above, so the caller sees an empty address.
    if (!OsVersion(major, minor)) {
        QZ_LOG(LogLevel::Warning, "the OS version is unknown; no address built");
        return;
    }
    // The user's values arrive as arguments and not through an IQZUser, so Missing has no part
    // here and an empty token is sent as an empty parameter.
    out = base + "?relId=" + U(relId) + "&role=" + Encode(role) + "&type=" + Encode(type) +
          "&ssoToken=" + Encode(ssoToken) + "&buildver=" + Encode(buildver) + "&lang=" + Encode(lang) +
          "&token=" + Encode(token) + "&from=pc&os=" + Config()->GetOSFamily() +
          "&osver=" + Fill("%1.%2", {N(major), N(minor)});
}

// Mind the order of the arguments: the bandwidths come downlink first, the delays and packet
// losses uplink first. They are plain ints and texts, so a call with two of them swapped still
// compiles and reports the wrong direction.
void QZUrlManager::GetSendBandwidthDetectUrl(
    quint64 relId, const QString& userRole, const QString& type, const QString& userGroup,
    const QString& userAccount, const QString& userNickname, const QString& hwCpu, quint64 hwMemory,
    const QString& hwGraphics, int downlinkBandwidth, int uplinkBandwidth, int uplinkDelay, int downlinkDelay,
    const QString& uplinkPacketLoss, const QString& downlinkPacketLoss, const QString& netIp,
    const QString& netConnection, const QString& terminalOs, const QString& terminalMac, quint64 addTime,
    const QString& token, const QString& ssoToken, const QString& buildver, QString& out) const
{
    // Unencoded values again, left for JoinEncoded. The packet losses are sent as the texts the
    // caller formatted.
    const UrlText::Pairs pairs{{"relId", U(relId)},
                               {"user_role", userRole},
                               {"type", type},
                               {"user_group", userGroup},
                               {"user_account", userAccount},
                               {"user_nickname", userNickname},
                               {"hw_cpu", hwCpu},
                               {"hw_memory", U(hwMemory)},
                               {"hw_graphics", hwGraphics},
                               {"net_bandwidth_downlink", N(downlinkBandwidth)},
                               {"net_bandwidth_uplink", N(uplinkBandwidth)},
                               {"net_uplink_delay", N(uplinkDelay)},
                               {"net_downlink_delay", N(downlinkDelay)},
                               {"net_uplink_packet_loss", uplinkPacketLoss},
                               {"net_downlink_packet_loss", downlinkPacketLoss},
                               {"net_ip", netIp},
                               {"net_connection", netConnection},
                               {"terminal_os", terminalOs},
                               {"terminal_mac", terminalMac},
                               {"add_time", U(addTime)},
                               {"token", token},
                               {"ssoToken", ssoToken},
                               {"buildver", buildver},
                               {"from", "pc"}};
    out = GetConfigUrl("QZBandWidth", HOST_MAIN) + "?" + UrlText::JoinEncoded(pairs);
}

// The three unnamed ints after hwCamera are accepted and not sent. They still hold their places in
// the argument list, so a caller has to pass them to get terminalOs into the right one.
void QZUrlManager::GetSendDeviceSettingUrl(quint64 relId, const QString& userRole, const QString& type,
                                           const QString& userGroup, const QString& userAccount,
                                           const QString& userNickname, const QString& hwCpu,
                                           quint64 hwMemory, const QString& hwGraphics, int hwCamera, int,
                                           int, int, const QString& terminalOs, const QString& terminalMac,
                                           quint64 addTime, const QString& token, const QString& ssoToken,
                                           const QString& buildver, QString& out) const
{
    const UrlText::Pairs pairs{{"relId", U(relId)},
                               {"user_role", userRole},
                               {"type", type},
                               {"user_group", userGroup},
                               {"user_account", userAccount},
                               {"user_nickname", userNickname},
                               {"hw_cpu", hwCpu},
                               {"hw_memory", U(hwMemory)},
                               {"hw_graphics", hwGraphics},
                               {"hw_camera", N(hwCamera)},
                               {"terminal_os", terminalOs},
                               {"terminal_mac", terminalMac},
                               {"add_time", U(addTime)},
                               {"token", token},
                               {"ssoToken", ssoToken},
                               {"buildver", buildver}};
    // Ends at the same path as the bandwidth report, see the table, though under a key of its own,
    // so either can be moved without touching the other.
    out = GetConfigUrl("QZDeviceSetting", HOST_MAIN) + "?" + UrlText::JoinEncoded(pairs);
}

namespace {

// The query every gateway upload carries; empty without a signed-in user.
QString GatewayQuery(const char* function, const char* firstPair)
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // The name of the calling getter is handed on, so the warning names that getter.
    if (Missing(function, user)) {
        return QString();
    }
    // firstPair opens the query and is placed as given, without encoding, so it has to be a
    // finished pair such as client_type=pc. The question mark is left to the caller.
    return Fill("%1&timestamp=%2&relId=%3&type=%4&appkey=qz&token=%5&ssoToken=%6",
                {QString::fromLatin1(firstPair), N(UrlText::ServerSeconds()), U(user->GetRelId()),
                 Encode(user->GetType()), Encode(user->GetChatToken()), Encode(user->GetSsoToken())});
}

} // namespace

void QZUrlManager::GetOssKeyUrl(QString& out) const
{
    out.clear();
    const QString base = GetConfigUrl("OSSKey", HOST_GATEWAY);
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (Missing("QZUrlManager::GetOssKeyUrl", user)) {
        return;
    }
    // Written out here and not taken from GatewayQuery, because it starts with business_type and
    // sends client_type as 1, where the callers of GatewayQuery send pc.
    out = Fill(
        "%1?business_type=%2&client_type=%3&timestamp=%4&relId=%5&type=%6&appkey=%7&token=%8&ssoToken=%9",
        {base, "pd-classrecord", N(1), N(UrlText::ServerSeconds()), U(user->GetRelId()),
         Encode(user->GetType()), "qz", Encode(user->GetChatToken()), Encode(user->GetSsoToken())});
}

void QZUrlManager::GetCocosEventUrl(QString& out) const
{
    out.clear();
    const QString query = GatewayQuery("QZUrlManager::GetCocosEventUrl", "client_type=pc");
    // Without this check a missing user would give an address that ends in a bare question mark,
    // which a caller testing for an empty text would take for usable.
    if (!query.isEmpty()) {
        out = GetConfigUrl("CocosEvent", HOST_GATEWAY) + "?" + query;
    }
}

void QZUrlManager::GetUploadVideoUrl(QString& out) const
{
    // Gives the query alone, with no host, path or question mark; it is empty when nobody is
    // signed in.
    out = GatewayQuery("QZUrlManager::GetUploadVideoUrl", "client_type=pc");
}

void QZUrlManager::GetTrackingEventUrl(QString& out) const
{
    // Joined without a slash in between and not taken from the tables, whose paths start with one:
    // the host text has to bring the slash at its end. No user is read here.
    out = DataProvider::GetInstance()->GetIgatewayHost() + "teacher_tracking/api/tracking/event";
}

QString QZUrlManager::MakeNativeUrl(const QString& path)
{
    return StudentUrlManager::MakeNativeUrl(path);
}

QString QZUrlManager::getInitSettingURL() const
{
    // This host comes from its own setting and not through GetConfigUrl, so the tables have no
    // entry for it. The address ends with the question mark, ready for the caller to append the
    // first parameter.
    const QString host = ConfigManager::GetInitSettingHost();
    return ConfigManager::GetUrlScheme(host) + host + "/QzConf/getInitSetting?";
}
