#include "CharacterService1VMv.h"

#include "RoomLog1VMv.h"
#include "config/IniManager.h"
#include "config/SecretSettings.h"
#include "http/NetworkManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

namespace {

using room1vmv::Info;
using room1vmv::Log;
constexpr int kTimeoutMs = 30000;

} // namespace

QString CharacterService1VMv::Url(const QString& host, const QString& appKey, const QString& token)
{
    if (host.isEmpty() || appKey.isEmpty() || token.isEmpty()) {
        return QString();
    }
    QUrl url(host.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        Info("ModelVideoWall1VMv::RequestCharacters",
             QStringLiteral("character service %1 is not https, not asked")
                 .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
        return QString();
    }
    url.setPath(QStringLiteral("/service/okg/v1/simulation/character"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("appkey"), QString::fromLatin1(QUrl::toPercentEncoding(appKey)));
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// The address carries the token: it is never logged.
void CharacterService1VMv::Request(QObject* receiver)
{
    // Each setting is read only while the ones before it are set: a room
    // without the service reads no key or secret it has no use for.
    QString host;
    QString appKey;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/CharacterService/Host"), QString(), host);
    if (host.isEmpty()) {
        return;
    }
    IniManager::GetCommonConfigIniValue(QStringLiteral("/CharacterService/AppKey"), QString(), appKey);
    if (appKey.isEmpty()) {
        return;
    }
    const QString url = Url(host, appKey, SecretSettings::Read(QStringLiteral("/CharacterService/Token")));
    if (!url.isEmpty()) {
        NetworkManager::GetInstance()->Get(url, kRequest, receiver, nullptr, kTimeoutMs, QVariant());
    }
}

void CharacterService1VMv::Read(int resultCode, const QByteArray& body, quint64 ownUserId)
{
    const char* where = "ModelVideoWall1VMv::OnNetworkResponse";
    m_ownAvatar = 0;
    m_characters.clear();
    if (body.isEmpty()) {
        Log(where,
            QStringLiteral("REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL data empty, res_code = %1").arg(resultCode));
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) {
        Info(where, QStringLiteral("REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL read data fail, res_code"));
        return;
    }
    const QJsonObject reply = doc.object();
    const QString msg = reply.value(QStringLiteral("msg")).toString();
    Log(where, QStringLiteral("REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL msg is = %1")
                   .arg(msg.isEmpty() ? QStringLiteral("nullptr") : msg.left(200)));
    // Ids come as strings or numbers; anything else reads as empty.
    const auto text = [](const QJsonValue& value) {
        if (value.isString()) {
            return value.toString();
        }
        if (value.isDouble()) {
            return QString::number(qint64(value.toDouble()));
        }
        return QString();
    };
    const QString me = QString::number(ownUserId);
    for (const QJsonValue& entry : reply.value(QStringLiteral("data")).toArray()) {
        if (!entry.isObject()) {
            continue;
        }
        const QJsonObject row = entry.toObject();
        const QString userId = text(row.value(QStringLiteral("userId")));
        if (userId == me) {
            m_ownAvatar = text(row.value(QStringLiteral("avatar"))).toLongLong();
        }
        m_characters[userId.toULongLong()] = row.value(QStringLiteral("character")).toString();
    }
}
