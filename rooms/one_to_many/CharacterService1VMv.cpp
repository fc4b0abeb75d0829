/*
 * Asks the character service for the class's characters and turns its JSON reply into one avatar
 * number and a map of names. Request and Url keep no state, so no instance is needed to ask;
 * Request gives up silently when the settings can't be read or no address results. The answer
 * comes back later through the receiver, and only Read changes the object.
 */
#include "CharacterService1VMv.h"

#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "room_ui/CharacterService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr int kTimeoutMs = 30000;

} // namespace

QString CharacterService1VMv::Url(const QString& host, const QString& appKey, const QString& token)
{
    QString refusal;
    const QString url = characterservice::Address(host, appKey, token, refusal);
    // A refused address is logged here with its reason, so the caller only has to test for an
    // empty one.
    if (!refusal.isEmpty()) {
        QZ_LOG_FN(QStringLiteral("ModelVideoWall1VMv::RequestCharacters"), LogLevel::Info, refusal);
    }
    return url;
}

// The address carries the token: it is never logged.
void CharacterService1VMv::Request(QObject* receiver)
{
    QString host;
    QString appKey;
    QString token;
    if (!characterservice::ReadSettings(host, appKey, token)) {
        return;
    }
    const QString url = Url(host, appKey, token);
    if (!url.isEmpty()) {
        NetworkManager::GetInstance()->Get(url, kRequest, receiver, nullptr, kTimeoutMs, QVariant());
    }
}

void CharacterService1VMv::Read(int resultCode, const QByteArray& body, quint64 ownUserId)
{
    const char* where = "ModelVideoWall1VMv::OnNetworkResponse";
    // Cleared before the body is looked at, so a failed reply leaves 0 and an empty map, not the
    // values of an older one. The result code is only logged and doesn't decide whether the body
    // is read.
    m_ownAvatar = 0;
    m_characters.clear();
    if (body.isEmpty()) {
        QZ_LOG_FN(
            QLatin1String(where), LogLevel::Plain,
            QStringLiteral("REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL data empty, res_code = %1").arg(resultCode));
        return;
    }
    const QJsonDocument doc = jsontext::Parse(body);
    if (!doc.isObject()) {
        QZ_LOG_FN(QLatin1String(where), LogLevel::Info,
                  QStringLiteral("REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL read data fail, res_code"));
        return;
    }
    const QJsonObject reply = doc.object();
    const QString msg = reply.value(QStringLiteral("msg")).toString();
    QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
              QStringLiteral("REQUEST_ID_GET_USER_VIDEO_BEAUTIFUL msg is = %1")
                  .arg(msg.isEmpty() ? QStringLiteral("nullptr") : msg.left(200)));
    // Ids come as strings or numbers; anything else reads as empty.
    const auto text = [](const QJsonValue& value) {
        if (value.isString()) {
            return value.toString();
        }
        if (value.isDouble()) {
            // Through a whole number, so that 30001.0 becomes "30001" and can be compared as text.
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
        // When a user id appears twice, the later row wins.
        m_characters[userId.toULongLong()] = row.value(QStringLiteral("character")).toString();
    }
}
