#include "signin/LoginAccountOldTask.h"

#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "signin/SigninFiles.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "utils/FolderHelper.h"

#include "json/JsonHelper.h"
#include <QFile>
#include <QJsonDocument>
#include <QUrl>

namespace {

constexpr int kLoginTimeoutMs = 10000;

} // namespace

LoginAccountOldTask::LoginAccountOldTask(QObject* parent)
    : QObject(parent), m_tokenFilePath(signin::TokenFilePath())
{
    FolderHelper::MakeDirExist(m_tokenFilePath, true);
}

void LoginAccountOldTask::SetCurrentAreaCode(const QString& areaCode, const QString& pattern)
{
    m_areaCode = areaCode;
    m_pattern = pattern;
}

void LoginAccountOldTask::LoginQZAccount(const QString& user, const QString& password)
{
    QString url;
    QZUrlManager::GetInstance()->GetLoginQZUrl(user, password, url);
    m_userName = user;
    m_password = password;
    const ConfigManager* config = ConfigManager::GetInstance();
    // Encoded: the area code comes from a file or the form, and a value must
    // not add parameters of its own.
    url += QStringLiteral("&countryCode=") + QString::fromLatin1(QUrl::toPercentEncoding(m_areaCode));
    url += QStringLiteral("&resolution=") +
           QString::fromLatin1(QUrl::toPercentEncoding(config->GetComputeResolution()));
    url += QStringLiteral("&device_mod=") + config->GetDeviceMod();
    url += QStringLiteral("&device_firm=") + config->GetDeviceFirm();
    NetworkManager::GetInstance()->Post(url, QByteArray(), signin::kAccountLoginRequest, this, nullptr,
                                        kLoginTimeoutMs, QVariant());
}

void LoginAccountOldTask::OnTryLogin()
{
    LoginQZAccount(m_userName, m_password);
}

void LoginAccountOldTask::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                                            QVariant /*var_task_data*/)
{
    if (ul_task_id != signin::kAccountLoginRequest) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("res_code:%1").arg(res_code));
    QString notice;
    if (res_code != 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("OnloginJson() res_code = %1").arg(res_code));
        notice = QString::fromLatin1(signin::kNoticeNetwork);
    } else {
        QJsonObject reply;
        QString message;
        if (!jsontext::Parse(data).isObject() || !JsonHelper::ParseResponse(data, reply, nullptr, &message)) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("OnloginJson() InvalidJson json=[%1]")
                                        .arg(signin::RedactedForLog(QString::fromUtf8(data))));
            notice = QString::fromLatin1(signin::kNoticeDataError);
        } else if (CheckUserInfo(reply)) {
            signin::CheckHostList(reply, m_hosts, m_hostDescriptions,
                                  QStringLiteral("LoginAccountOldTask::CheckHostList"));
            signin::HandOverToSignalling();
            return;
        } else {
            QString remind;
            JsonHelper::GetValue(reply, QStringLiteral("res\\remindMsg"), remind);
            if (remind.isEmpty()) {
                QZ_LOG(LogLevel::Plain, QStringLiteral("OnloginJson() CheckUserInfo json=[%1]")
                                            .arg(signin::RedactedForLog(QString::fromUtf8(data))));
                notice = QString::fromLatin1(signin::kNoticeDataError);
            } else {
                QZ_LOG(LogLevel::Plain,
                       QStringLiteral("OnloginJson() CheckUserInfo remindMsg=[%1]").arg(remind));
                notice = message;
            }
        }
    }
    signin::AnnounceFailure(notice);
}

bool LoginAccountOldTask::CheckUserInfo(const QJsonObject& reply)
{
    QJsonValue found;
    if (!JsonHelper::FindValue(reply, QStringLiteral("res\\userInfo"), found) || !found.isObject()) {
        return false;
    }
    QJsonObject user = found.toObject();
    QZ_LOG(LogLevel::Plain, QStringLiteral("res_code:%1")
                                .arg(signin::RedactedForLog(
                                    QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)))));
    user.insert(QStringLiteral("loginName"), m_userName);
    user.insert(QStringLiteral("pwdToken"), m_password);
    DataProvider* data = DataProvider::GetInstance();
    qint32 recruitment = 0;
    JsonHelper::GetValue(user, QStringLiteral("recruitmentStatus"), recruitment);
    data->SetIsRecruit(recruitment == 2);
    QString group;
    JsonHelper::GetValue(user, QStringLiteral("tea_group"), group);
    data->SetTeaGroup(group);
    const QJsonValue roleStyle = user.value(QStringLiteral("roleStyle"));
    data->SetRoleType(roleStyle.isDouble() ? QString::number(roleStyle.toVariant().toLongLong())
                                           : roleStyle.toString());
    IQZUser* record = SVCManager::GetInstance()->GetEditableQZUser();
    if (record == nullptr || !record->ParseUserInfo(user)) {
        return false;
    }
    // An account sign-in leaves no token behind for the silent sign-in.
    signin::RemoveTokenFile();
    return true;
}
