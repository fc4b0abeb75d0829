#include "signin/LoginAccountBaseTask.h"

#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/RequestLogRedactor.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "signin/SigninFiles.h"
#include "svc/RelayUser.h"
#include "svc/SVCManager.h"

#include "json/JsonHelper.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace signin {

void AnnounceFailure(const QString& noticeKey)
{
    const QString notice = QCoreApplication::translate("QObject", noticeKey.toUtf8().constData());
    emit BroadcastSignalManager::GetInstance()->signal_IServiceLoginCallback_OnLoginStateChanged(
        QZ_LOGIN_WEB_FAILED, notice);
}

QString RedactedForLog(const QString& text)
{
    return RequestLogRedactor::Redact(text);
}

void CheckHostList(const QJsonObject& reply, QStringList& hosts, QStringList& descriptions,
                   const QString& function)
{
    QJsonValue list;
    if (JsonHelper::FindValue(reply, QStringLiteral("res\\hostList"), list) && list.isArray() &&
        !list.toArray().isEmpty()) {
        QString testHost;
        IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/PHPHostName"), QString(), testHost);
        if (!testHost.isEmpty()) {
            hosts.append(testHost);
            descriptions.append(QStringLiteral("server"));
        }
        QJsonArray written;
        for (const QJsonValue& entry : list.toArray()) {
            if (!entry.isObject()) {
                continue;
            }
            QString host;
            QString name;
            JsonHelper::GetValue(entry.toObject(), QStringLiteral("host"), host);
            JsonHelper::GetValue(entry.toObject(), QStringLiteral("name"), name);
            if (host.isEmpty() || name.isEmpty()) {
                continue;
            }
            hosts.append(host);
            descriptions.append(name);
            MainHostInfo info;
            info.host = host;
            info.name = name;
            DataProvider::GetInstance()->SetCourseTableHostList(info);
            written.append(
                QJsonObject{{QStringLiteral("hostname"), host}, {QStringLiteral("hostdesc"), name}});
        }
        const QJsonObject file{{QStringLiteral("code"), 1}, {QStringLiteral("hostlist"), written}};
        QDir().mkpath(QFileInfo(HostListPath()).absolutePath());
        // A host list that cannot be written does not stop the sign-in.
        JsonHelper::WriteJsonFile(HostListPath(), QJsonDocument(file).toJson(QJsonDocument::Compact));
    }
    if (!hosts.isEmpty()) {
        QZ_LOG_FN(function, LogLevel::Plain, QStringLiteral("host_domain:%1").arg(hosts.first()));
        ConfigManager::GetInstance()->SetMainHostName(hosts.first());
    }
}

void HandOverToSignalling()
{
    SVCManager* svc = SVCManager::GetInstance();
    if (const IQZUser* user = svc->GetQZUser()) {
        RelayUser::Write(*user);
    }
    svc->LoginQZServer(false);
}

} // namespace signin
