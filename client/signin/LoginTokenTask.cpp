#include "signin/LoginTokenTask.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "signin/SigninFiles.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "utils/AESDecoder.h"
#include "utils/FolderHelper.h"

#include "json/JsonHelper.h"
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

constexpr int kVerifyTimeoutMs = 30000;

const char* Presence(const QString& token)
{
    return token.isEmpty() ? "empty" : "exists";
}

} // namespace

LoginTokenTask::LoginTokenTask(QObject* parent) : QObject(parent), m_tokenFilePath(signin::TokenFilePath())
{
    FolderHelper::MakeDirExist(m_tokenFilePath, true);
}

bool LoginTokenTask::ReadAndDecryptTokenFile(QByteArray& out)
{
    QFile file(m_tokenFilePath);
    if (!file.exists()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("new_tok.dat file not exist: %1").arg(m_tokenFilePath));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("token file %1 cannot be read (%2): the saved sign-in is not used")
                   .arg(m_tokenFilePath, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("new_tok.dat file is empty"));
        return false;
    }
    QString damage;
    if (bytes.count('\0') == bytes.size()) {
        damage = QStringLiteral("holds only NUL bytes");
    } else {
        out = AESDecoder::Decrypt(bytes, signin::Passphrase());
        if (out.isEmpty()) {
            damage = QStringLiteral("does not decrypt");
        }
    }
    if (!damage.isEmpty()) {
        m_damaged = true;
        QZ_LOG(LogLevel::Error,
               QStringLiteral(
                   "token file %1 is damaged (%2): the saved sign-in is not used, the user signs in again")
                   .arg(m_tokenFilePath, damage));
        return false;
    }
    return true;
}

bool LoginTokenTask::ReadTokenAndVerify()
{
    QByteArray plain;
    if (!ReadAndDecryptTokenFile(plain)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Failed to read and decrypt token file"));
        signin::AnnounceFailure(m_damaged
                                    ? QStringLiteral("Your saved sign-in is damaged and cannot be used. "
                                                     "Please sign in again.")
                                    : QStringLiteral("Failed to read token file"));
        return false;
    }
    const int end = plain.indexOf('\0');
    if (end >= 0) {
        plain.truncate(end);
    }
    QJsonParseError error;
    const QJsonDocument document = jsontext::Parse(plain.trimmed(), &error);
    if (error.error != QJsonParseError::NoError) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("Failed to parse JSON from new_tok.dat: %1").arg(error.errorString()));
        signin::AnnounceFailure(QStringLiteral("Failed to parse token data"));
        return false;
    }
    if (!document.isObject()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("JSON in new_tok.dat is not an object"));
        signin::AnnounceFailure(QStringLiteral("Invalid token data format"));
        return false;
    }
    m_tokenJson = document.object();
    m_chatToken = m_tokenJson.value(QStringLiteral("chatToken")).toString();
    m_ssoToken = m_tokenJson.value(QStringLiteral("ssoToken")).toString();
    if (m_chatToken.isEmpty() || m_ssoToken.isEmpty()) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("Token incomplete - chatToken: %1, ssoToken: %2")
                   .arg(QLatin1String(Presence(m_chatToken)), QLatin1String(Presence(m_ssoToken))));
        signin::AnnounceFailure(QStringLiteral("Token incomplete"));
        return false;
    }
    if (!CheckAndParseUserInfo(m_tokenJson)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Failed to parse user info from token"));
        signin::AnnounceFailure(QStringLiteral("Failed to parse user info"));
        return false;
    }
    VerifyTokenValidity();
    return true;
}

bool LoginTokenTask::CheckAndParseUserInfo(const QJsonObject& object)
{
    IQZUser* record = SVCManager::GetInstance()->GetEditableQZUser();
    if (record == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Failed to get IQZUser instance"));
        return false;
    }
    if (!record->ParseUserInfo(object)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Failed to parse user info from token data"));
        return false;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("Successfully parsed user info from new_tok.dat"));
    return true;
}

void LoginTokenTask::VerifyTokenValidity()
{
    QString url;
    const IQZUser* user = SVCManager::GetInstance()->GetQZUser();
    if (user != nullptr) {
        const ConfigManager* config = ConfigManager::GetInstance();
        QZUrlManager::GetInstance()->GetQueryVersionUrl(
            user->GetRelId(), QString::number(user->GetRoleStyle()), user->GetType(), user->GetSsoToken(),
            config->GetBuildVersion(), config->GetLang(), user->GetChatToken(), url);
    }
    if (url.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Failed to get user info URL"));
        signin::AnnounceFailure(QStringLiteral("Failed to get verification URL"));
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("qs_url:%1").arg(signin::RedactedForLog(url)));
    NetworkManager::GetInstance()->Get(url, signin::kVerifyTokenRequest, this, nullptr, kVerifyTimeoutMs,
                                       QVariant());
}

void LoginTokenTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                       QVariant /*var_task_data*/)
{
    if (ul_task_id == signin::kVerifyTokenRequest) {
        OnVerifyTokenResponse(ul_task_id, res_code, data);
    }
}

void LoginTokenTask::OnVerifyTokenResponse(unsigned long /*requestId*/, int resCode, const QByteArray& data)
{
    QString notice;
    if (resCode != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("Token verify network error, res_code = %1").arg(resCode));
        notice = QString::fromLatin1(signin::kNoticeNetwork);
    } else {
        QJsonObject reply;
        int code = 0;
        QString message;
        if (!jsontext::Parse(data).isObject() || !JsonHelper::ParseResponse(data, reply, &code, &message)) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("Token verify JSON parse error, json=[%1]")
                                        .arg(signin::RedactedForLog(QString::fromUtf8(data))));
            notice = QString::fromLatin1(signin::kNoticeDataError);
        } else if (code == 1) {
            QZ_LOG(LogLevel::Info, QStringLiteral("Token verification successful, logging into QZ server"));
            signin::HandOverToSignalling();
            return;
        } else if (code == 20001 || code == 20002) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("Token invalid, error code: %1, clearing token file").arg(code));
            signin::RemoveTokenFile();
            notice = QStringLiteral("Token expired, please login again");
        } else if (code == 10401) {
            // Tokens the back end does not know (it lost its sessions, or
            // they were never its own): the user has to sign in again, and
            // should hear so rather than meet a bare sign-in page.
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("Token not accepted, error code: %1, message: %2").arg(code).arg(message));
            notice = QStringLiteral("Your sign-in was not accepted, please login again");
        } else {
            QZ_LOG(LogLevel::Plain, QStringLiteral("Token verify failed with error code: %1, message: %2")
                                        .arg(code)
                                        .arg(message));
            notice = message;
        }
    }
    signin::AnnounceFailure(notice);
}
