#include "signin/LoginPhoneNumberTask.h"

#include "config/ConfigManager.h"
#include "config/HostTable.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "signin/SigninFiles.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "utils/FolderHelper.h"
#include "utils/Tools.h"

#include "json/JsonHelper.h"
#include <QJsonDocument>
#include <QUrl>

namespace {

constexpr int kPostTimeoutMs = 10000;
constexpr int kStLoginTimeoutMs = 30000;
const char* const kUserAgent =
    "User-Agent:Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/50.0.2661.102 Safari/537.36/orvaneqz";
// The notice of a number the back-end would register first.
const char* const kNoticeNotRegistered = "qz_login_phone_not_registered";

bool ParseReply(const QByteArray& data, QJsonObject& reply, int& code, QString& message)
{
    return jsontext::Parse(data).isObject() && JsonHelper::ParseResponse(data, reply, &code, &message);
}

QString Text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isDouble()) {
        return QString::number(value.toVariant().toLongLong());
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return value.toString();
}

// Values from a reply go into the address encoded, so none can add a
// parameter of its own.
QString Enc(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A reply the request brought back as JSON; otherwise the failure is logged
// and announced (under the caller's name), and false.
bool AcceptReply(const char* caller, int resCode, const QByteArray& data, QJsonObject& reply, int& code,
                 QString& message)
{
    const QString function = QString::fromLatin1(caller);
    if (resCode != 0) {
        QZ_LOG_FN(function, LogLevel::Plain, QStringLiteral("OnloginJson() res_code = %1").arg(resCode));
        signin::AnnounceFailure(QString::fromLatin1(signin::kNoticeNetwork));
        return false;
    }
    if (!ParseReply(data, reply, code, message)) {
        QZ_LOG_FN(function, LogLevel::Plain,
                  QStringLiteral("OnloginJson() InvalidJson json=[%1]")
                      .arg(signin::RedactedForLog(QString::fromUtf8(data))));
        signin::AnnounceFailure(QString::fromLatin1(signin::kNoticeDataError));
        return false;
    }
    return true;
}

} // namespace

LoginPhoneNumberTask::LoginPhoneNumberTask(QObject* parent)
    : QObject(parent), m_tokenFilePath(signin::TokenFilePath()),
      m_referer(QStringLiteral("Referer:https://") + ConfigManager::GetInstance()->GetHostName(HOST_MAIN))
{
    FolderHelper::MakeDirExist(m_tokenFilePath, true);
}

QVector<QString> LoginPhoneNumberTask::Headers() const
{
    return {QString::fromLatin1(kUserAgent), m_referer};
}

void LoginPhoneNumberTask::SetCurrentAreaCode(const QString& areaCode, const QString& /*pattern*/)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("area_code:%1").arg(areaCode));
    m_areaCode = areaCode;
}

void LoginPhoneNumberTask::LoginQZGetIdentifyingCode(const QString& mobile)
{
    m_mobile = mobile;
    RequestTicket(signin::kCodeTicketRequest);
}

void LoginPhoneNumberTask::LoginQZPhoneNumber(const QString& mobile, const QString& code)
{
    m_mobile = mobile;
    m_code = code;
    RequestTicket(signin::kLoginTicketRequest);
}

void LoginPhoneNumberTask::RequestTicket(unsigned long requestId)
{
    QString url;
    QZUrlManager::GetInstance()->GetAccessTicketQZUrl(url);
    QVector<QString> headers = Headers();
    NetworkManager::GetInstance()->Post(url, QByteArray(), requestId, this, &headers, kPostTimeoutMs,
                                        QVariant());
}

void LoginPhoneNumberTask::PostSplit(const QString& url, unsigned long requestId)
{
    const int mark = url.indexOf('?');
    const QString address = mark < 0 ? url : url.left(mark);
    const QByteArray body = mark < 0 ? QByteArray() : url.mid(mark + 1).toUtf8();
    QVector<QString> headers = Headers();
    NetworkManager::GetInstance()->Post(address, body, requestId, this, &headers, kPostTimeoutMs, QVariant());
}

void LoginPhoneNumberTask::SendStLogin()
{
    const ConfigManager* config = ConfigManager::GetInstance();
    QString url;
    if (!config->GetHostName(HOST_MAIN).isEmpty()) {
        url = QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("CONFIG_KEY_URL_LOGIN_STLOGIN"),
                                                        HOST_MAIN);
    }
    if (url.isEmpty()) {
        const QString web = HostTable::Read(HostKey::MainWebHost);
        url = ConfigManager::GetUrlScheme(web) + web + QStringLiteral("/Login/stLogin");
    }
    long major = 0;
    long minor = 0;
    config->GetOSVersion(major, minor);
    url += QStringLiteral("?from=pc&lang=") + config->GetLang();
    url += QStringLiteral("&group=") + Enc(m_group);
    url += QStringLiteral("&os=windows&osver=") + QString::number(major) + QString::number(minor);
    url += QStringLiteral("&sign=") + Enc(m_sign);
    url += QStringLiteral("&st=") + Enc(m_st);
    url += QStringLiteral("&version=") + config->GetProductVersion();
    url += QStringLiteral("&buildver=") + config->GetBuildVersion();
    url += QStringLiteral("&appId=&sid=") + Enc(m_sid);
    url += QStringLiteral("&uid=") + Enc(m_uid);
    url += QStringLiteral("&ug=") + Enc(m_ug);
    url += QStringLiteral("&expires_time=") + Enc(m_expiresTime);
    url += QStringLiteral("&refresh_token=") + Enc(m_refreshToken);
    url += QStringLiteral("&counter=") + Enc(m_counter);
    url += QStringLiteral("&resolution=") + Enc(config->GetComputeResolution());
    url += QStringLiteral("&device_mod=") + config->GetDeviceMod();
    url += QStringLiteral("&device_firm=") + config->GetDeviceFirm();
    QVector<QString> headers = Headers();
    NetworkManager::GetInstance()->Get(url, signin::kStLoginRequest, this, &headers, kStLoginTimeoutMs,
                                       QVariant());
}

void LoginPhoneNumberTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                             QVariant /*var_task_data*/)
{
    switch (ul_task_id) {
    case signin::kCodeTicketRequest:
    case signin::kLoginTicketRequest:
        onGetTikNetworkResponse(ul_task_id, res_code, data);
        break;
    case signin::kMessageRequest:
        onGetMessageNetworkResponse(res_code, data);
        break;
    case signin::kRegisterRequest:
        onGetRegAndLoginNetworkResponse(res_code, data);
        break;
    case signin::kStLoginRequest:
    case signin::kAccountLoginRequest:
        OnLogin(res_code, data);
        break;
    default:
        break;
    }
}

void LoginPhoneNumberTask::onGetTikNetworkResponse(unsigned long requestId, int resCode,
                                                   const QByteArray& data)
{
    QJsonObject reply;
    int code = 0;
    QString message;
    if (!AcceptReply(__FUNCTION__, resCode, data, reply, code, message)) {
        return;
    }
    if (code != 10000) {
        signin::AnnounceFailure(message);
        return;
    }
    const QJsonObject res = reply.value(QStringLiteral("res")).toObject();
    if (res.isEmpty()) {
        return;
    }
    m_ticket = Text(res, "at");
    QString url;
    if (requestId == signin::kCodeTicketRequest) {
        QZUrlManager::GetInstance()->GetMobileMessageQZUrl(m_ticket, m_mobile, m_areaCode, url);
        PostSplit(url, signin::kMessageRequest);
    } else {
        QZUrlManager::GetInstance()->GetRegAndLoginQZUrl(m_ticket, m_mobile, m_code, m_areaCode, url);
        PostSplit(url, signin::kRegisterRequest);
    }
}

void LoginPhoneNumberTask::onGetMessageNetworkResponse(int resCode, const QByteArray& data)
{
    if (resCode != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnloginJson() res_code = %1").arg(resCode));
        signin::AnnounceFailure(QString::fromLatin1(signin::kNoticeNetwork));
        return;
    }
    QJsonObject reply;
    int code = 0;
    QString message;
    if (!ParseReply(data, reply, code, message)) {
        return;
    }
    if (code != 10000) {
        signin::AnnounceFailure(message);
    }
}

void LoginPhoneNumberTask::onGetRegAndLoginNetworkResponse(int resCode, const QByteArray& data)
{
    QString notice;
    QJsonObject reply;
    int code = 0;
    QString message;
    if (resCode != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnloginJson() res_code = %1").arg(resCode));
        notice = QString::fromLatin1(signin::kNoticeNetwork);
    } else if (!ParseReply(data, reply, code, message)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnloginJson() InvalidJson json=[%1]")
                                    .arg(signin::RedactedForLog(QString::fromUtf8(data))));
        notice = QString::fromLatin1(signin::kNoticeDataError);
    } else if (code == 10000) {
        const QJsonObject res = reply.value(QStringLiteral("res")).toObject();
        bool isReg = false;
        if (!res.isEmpty()) {
            isReg = res.value(QStringLiteral("is_reg")).toBool(false);
            m_sid = Text(res, "sid");
            m_uid = Text(res, "uid");
            m_group = Text(res, "group");
            m_ug = Text(res, "ug");
            m_st = Text(res, "st");
            m_sign = Text(res, "sign");
            m_expiresTime = Text(res, "expires_time");
            m_refreshToken = Text(res, "refresh_token");
        }
        m_counter = Text(reply, "counter");
        if (!isReg) {
            SendStLogin();
            return;
        }
        // Nothing more would come for a number still to be registered: end
        // the attempt instead of leaving the page waiting.
        QZ_LOG(LogLevel::Info, QStringLiteral("the number is not registered yet"));
        signin::AnnounceFailure(QString::fromLatin1(kNoticeNotRegistered));
        return;
    } else {
        notice = message;
    }
    if (notice.isEmpty()) {
        notice = QString::fromLatin1(signin::kNoticePhoneOrCode);
    }
    signin::AnnounceFailure(notice);
}

void LoginPhoneNumberTask::OnLogin(int resCode, const QByteArray& data)
{
    QJsonObject reply;
    int code = 0;
    QString message;
    if (!AcceptReply(__FUNCTION__, resCode, data, reply, code, message)) {
        return;
    }
    if (CheckUserInfo(reply)) {
        signin::CheckHostList(reply, m_hosts, m_hostDescriptions,
                              QStringLiteral("LoginPhoneNumberTask::CheckHostList"));
        Tools::WriteIni(signin::AreaCodeIniPath(), QStringLiteral("/LASTAREACODE/ACC"), m_areaCode);
        signin::HandOverToSignalling();
        return;
    }
    QString remind;
    JsonHelper::GetValue(reply, QStringLiteral("res\\remindMsg"), remind);
    if (remind.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnloginJson() CheckUserInfo json=[%1]")
                                    .arg(signin::RedactedForLog(QString::fromUtf8(data))));
        signin::AnnounceFailure(QString::fromLatin1(signin::kNoticeDataError));
    } else {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnloginJson() CheckUserInfo remindMsg=[%1]").arg(remind));
        signin::AnnounceFailure(message);
    }
}

bool LoginPhoneNumberTask::CheckUserInfo(const QJsonObject& reply)
{
    QJsonValue found;
    if (!JsonHelper::FindValue(reply, QStringLiteral("res\\userInfo"), found) || !found.isObject()) {
        return false;
    }
    IQZUser* record = SVCManager::GetInstance()->GetEditableQZUser();
    if (record == nullptr || !record->ParseUserInfo(found.toObject())) {
        return false;
    }
    // A token file that cannot be written does not stop the sign-in.
    if (!signin::WriteTokenFile(found.toObject(), record->GetLoginName())) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("token file not written"));
    }
    return true;
}
