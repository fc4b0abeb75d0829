#include "urls/StudentUrlManager.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "urls/UrlText.h"
#include "utils/Tools.h"

namespace {

bool Missing(const char* function, const void* user, const void* course, bool needCourse)
{
    if (user != nullptr && (!needCourse || course != nullptr)) {
        return false;
    }
    QZ_LOG_FN(QString::fromLatin1(function), LogLevel::Warning,
              QStringLiteral("%1; no address built")
                  .arg(user == nullptr ? "no signed-in user" : "no current course"));
    return true;
}

QString N(qint64 value)
{
    return QString::number(value);
}
QString U(quint64 value)
{
    return QString::number(value);
}

} // namespace

StudentUrlManager* StudentUrlManager::GetInstance()
{
    static StudentUrlManager instance;
    return &instance;
}

StudentUrlManager::StudentUrlManager()
{
    QString flag;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/UseiPadPhp"), QStringLiteral("0"), flag);
    m_isIPadService = flag.trimmed().toLongLong() != 0;
}

QString StudentUrlManager::GetBaseUrl() const
{
    const QString host = ConfigManager::GetStudentApiHost();
    return ConfigManager::GetUrlScheme(host) + host;
}

void StudentUrlManager::MakeSignParamUrl(QMap<QString, QString> params, QString& query, const QString& url,
                                         QString& outUrl) const
{
    ConfigManager* config = ConfigManager::GetInstance();
    DataProvider* data = DataProvider::GetInstance();
    const quint64 userId = data->GetCurrentUserID();
    if (userId != 0) {
        const IQZUser* user = data->GetQZUser();
        if (user != nullptr && !user->GetSsoToken().isEmpty()) {
            params.insert(QStringLiteral("chatToken"), user->GetSsoToken());
        }
        params.insert(QStringLiteral("userId"), U(userId));
    }
    QString systemVer;
    config->GetOSVersion(systemVer);
    params.insert(QStringLiteral("systemVer"), systemVer);
    params.insert(QStringLiteral("phoneType"), m_isIPadService
                                                   ? QStringLiteral("iosKidPad")
                                                   : config->GetOSFamily() + QStringLiteral("Stu"));
    params.insert(QStringLiteral("deviceType"), config->GetOSFamily());
    params.insert(QStringLiteral("version"), config->GetBuildVersion());
    QString deviceId;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/Device/DEVID"), QString(), deviceId);
    params.insert(QStringLiteral("deviceId"), deviceId);

    UrlText::Pairs pairs;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        if (!it.value().isEmpty()) {
            pairs.append(qMakePair(it.key(), it.value()));
        }
    }
    const QString digest =
        Tools::GetStringMd5Value(UrlText::JoinRaw(pairs) + ConfigManager::GetLoginSignSalt()).toUpper();
    query = UrlText::JoinEncoded(pairs) + QStringLiteral("&tsign=") + digest;

    outUrl = url;
    if (m_isIPadService) {
        outUrl.replace(ConfigManager::GetStudentApiHost(), ConfigManager::GetStudentCenterHost(),
                       Qt::CaseSensitive);
    }
}

void StudentUrlManager::MakeSignUrl(const QString& url, QMap<QString, QString> params, QString& out) const
{
    QString query;
    QString outUrl;
    MakeSignParamUrl(std::move(params), query, url, outUrl);
    out = outUrl + "?" + query;
}

QString StudentUrlManager::MakeNativeUrl(const QString& path)
{
    QString text = path;
    text.replace('\\', '/');
    text.replace(' ', QStringLiteral("%20"));
    // An absolute path here already brings the slash of the empty host.
    return (text.startsWith('/') ? QStringLiteral("file://") : QStringLiteral("file:///")) + text;
}

QString StudentUrlManager::FindDomainFromUrl(const QString& url)
{
    const int start = url.indexOf(QLatin1String("www."));
    if (start < 0) {
        return QString();
    }
    const int com = url.indexOf(QLatin1String(".com"), start);
    if (com < 0) {
        return QString();
    }
    return url.mid(start, com + 4 - start);
}

void StudentUrlManager::Get1V1SubStituteUrl(const IQZUser* user, const IQZCourse* course, QString& out) const
{
    out.clear();
    if (Missing("StudentUrlManager::Get1V1SubStituteUrl", user, course, true)) {
        return;
    }
    MakeSignUrl(GetBaseUrl() + "/ClassRoom/getSubstituteData",
                {{"appointId", U(course->GetId())}, {"courseType", N(course->GetCourseStyle())}}, out);
}

void StudentUrlManager::Get1V1ReportSubStituteUrl(const IQZUser* user, const IQZCourse* course,
                                                  int isNeedSubstitute, QString& out) const
{
    out.clear();
    if (Missing("StudentUrlManager::Get1V1ReportSubStituteUrl", user, course, true)) {
        return;
    }
    MakeSignUrl(GetBaseUrl() + "/ClassRoom/saveSubstituteData",
                {{"courseType", N(course->GetCourseStyle())},
                 {"appointId", U(course->GetId())},
                 {"isNeedSubstitute", N(isNeedSubstitute)}},
                out);
}

void StudentUrlManager::Get1V1SubstituteSetAutoUrl(const IQZUser* /*user*/, const IQZCourse* /*course*/,
                                                   int isAllowSubstitute, QString& out) const
{
    MakeSignUrl(GetBaseUrl() + "/ClassRoom/setSubstitute", {{"isAllowSubstitute", N(isAllowSubstitute)}},
                out);
}

void StudentUrlManager::ReportInOrLeaveRoom(const IQZUser* user, const IQZCourse* course, const QString& type,
                                            QString& out) const
{
    out.clear();
    if (Missing("StudentUrlManager::ReportInOrLeaveRoom", user, course, true)) {
        return;
    }
    const quint64 subClassId = course->GetSubClassId();
    MakeSignUrl(
        GetBaseUrl() + "/Im/login_room",
        {{"type", type},
         {"user_type", user->GetType()},
         {"userId", U(user->GetRelId())},
         {"room_type", course->GetCourseStyle() != 0 ? QStringLiteral("open") : QStringLiteral("private")},
         {"room_id", U(subClassId != 0 ? subClassId : course->GetId())},
         {"class_id", U(course->GetId())}},
        out);
}

void StudentUrlManager::GetCourseConfigInfoUrl(const IQZUser* /*user*/, QString& out) const
{
    MakeSignUrl(GetBaseUrl() + "/Conf/getClassPopup", {}, out);
}

void StudentUrlManager::GetEmojiListUrl(quint64 appointId, QString& out) const
{
    MakeSignUrl(GetBaseUrl() + "/ClassRoom/getMagicExpression", {{"appointId", U(appointId)}}, out);
}

void StudentUrlManager::GetTechSupportUrl(quint64 appointId, ECourseStyle courseType, const IQZUser* /*user*/,
                                          quint64 /*unused*/, QString& out) const
{
    MakeSignUrl(GetBaseUrl() + "/TechnicalSupport/portal",
                {{"appointId", U(appointId)}, {"courseType", N(courseType)}}, out);
}

void StudentUrlManager::GetStarCountUrl(quint64 uid, quint64 cid, ECourseStyle ctype, quint64 gid,
                                        QString& out) const
{
    MakeSignUrl(GetBaseUrl() + "/User/syncClassStars",
                {{"uid", U(uid)}, {"cid", U(cid)}, {"ctype", N(ctype)}, {"gid", U(gid)}}, out);
}

void StudentUrlManager::GetVideoDecorateListUrl(const IQZUser* user, const IQZCourse* course,
                                                QString& out) const
{
    out.clear();
    if (Missing("StudentUrlManager::GetVideoDecorateListUrl", user, course, true)) {
        return;
    }
    const ConfigManager* config = ConfigManager::GetInstance();
    MakeSignUrl(GetBaseUrl() + "/Conf/getVideoDressInfo",
                {{"type", user->GetType()},
                 {"buildver", config->GetBuildVersion()},
                 {"lang", config->GetLang()},
                 {"classId", U(course->GetId())},
                 {"classType", N(course->GetCourseStyle())},
                 {"courseId", N(course->GetCourseId())}},
                out);
}

void StudentUrlManager::GetAddStarUrl(const IQZUser* user, const IQZCourse* course, quint64 studentId,
                                      int starNum, bool byTeacher, QString& out) const
{
    out.clear();
    if (Missing("StudentUrlManager::GetAddStarUrl", user, course, true)) {
        return;
    }
    QString os;
    ConfigManager::GetInstance()->GetOSInfo(os);
    MakeSignUrl(GetBaseUrl() + "/User/awardStar",
                {{"appoint_id", U(course->GetId())},
                 {"time", N(UrlText::ServerSeconds())},
                 {"terminal_os", os},
                 {"student_id", U(studentId)},
                 {"star_num", N(starNum)},
                 {"sender", byTeacher ? QStringLiteral("tea") : QStringLiteral("h5")}},
                out);
}

void StudentUrlManager::GetSendDeviceSettingUrl(
    quint64 /*relId*/, const QString& userRole, const QString& type, const QString& userGroup,
    const QString& userAccount, const QString& /*userNickname*/, const QString& hwCpu, quint64 hwMemory,
    const QString& hwGraphics, int hwCamera, int hwSpeaker, int hwMicrophone, int hwAnimVideo,
    const QString& terminalOs, const QString& terminalMac, quint64 /*addTime*/, const QString& /*token*/,
    const QString& /*ssoToken*/, const QString& /*buildver*/, QString& out) const
{
    MakeSignUrl(GetBaseUrl() + "/log/bandwidth",
                {{"user_group", userGroup},
                 {"type", type},
                 {"from", "pc"},
                 {"user_role", userRole},
                 {"user_account", userAccount},
                 {"hw_cpu", hwCpu},
                 {"hw_memory", U(hwMemory)},
                 {"hw_graphics", hwGraphics},
                 {"hw_camera", N(hwCamera)},
                 {"hw_speaker", N(hwSpeaker)},
                 {"hw_microphone", N(hwMicrophone)},
                 {"hw_anim_video", N(hwAnimVideo)},
                 {"terminal_os", terminalOs},
                 {"terminal_mac", terminalMac}},
                out);
}

void StudentUrlManager::GetSendBandwidthDetectUrl(
    quint64 /*relId*/, const QString& userRole, const QString& type, const QString& userGroup,
    const QString& userAccount, const QString& /*userNickname*/, const QString& hwCpu, quint64 hwMemory,
    const QString& hwGraphics, int downlinkBandwidth, int uplinkBandwidth, int uplinkDelay, int downlinkDelay,
    const QString& uplinkPacketLoss, const QString& downlinkPacketLoss, const QString& netIp,
    const QString& netConnection, const QString& terminalOs, const QString& terminalMac, quint64 /*addTime*/,
    const QString& /*token*/, const QString& /*ssoToken*/, const QString& /*buildver*/, QString& out) const
{
    MakeSignUrl(GetBaseUrl() + "/log/bandwidth",
                {{"user_group", userGroup},
                 {"type", type},
                 {"from", "pc"},
                 {"user_role", userRole},
                 {"user_account", userAccount},
                 {"hw_cpu", hwCpu},
                 {"hw_memory", U(hwMemory)},
                 {"hw_graphics", hwGraphics},
                 {"terminal_os", terminalOs},
                 {"terminal_mac", terminalMac},
                 {"net_bandwidth_downlink", N(downlinkBandwidth)},
                 {"net_bandwidth_uplink", N(uplinkBandwidth)},
                 {"net_uplink_delay", N(uplinkDelay)},
                 {"net_downlink_delay", N(downlinkDelay)},
                 {"net_uplink_packet_loss", uplinkPacketLoss},
                 {"net_downlink_packet_loss", downlinkPacketLoss},
                 {"net_ip", netIp},
                 {"net_connection", netConnection}},
                out);
}
