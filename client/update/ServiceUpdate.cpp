/*
 * Turns the back-end's version reply into stored update fields and builds the address that asks
 * for it. Parse takes a value when it has the expected JSON type, tells DataProvider whether the
 * automatic device check may show, and then marks the object as parsed. MakeQueryUrl draws on the
 * signed-in user and the configuration.
 */
#include "update/ServiceUpdate.h"

#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "records/IQZUser.h"
#include "urls/QZUrlManager.h"

#include <QJsonObject>
#include <QStringList>

namespace {

// Fills all three lines: missing pieces become empty, pieces past the third are dropped. "a&&&&c"
// gives "a", "" and "c"; empty parts are kept so that a blank middle line does not shift the last
// one.
void SplitLines(const QString& text, QString (&lines)[3])
{
    const QStringList parts = text.split(QStringLiteral("&&"), Qt::KeepEmptyParts, Qt::CaseSensitive);
    for (int i = 0; i < 3; ++i) {
        lines[i] = i < parts.size() ? parts[i] : QString();
    }
}

// Leaves field untouched when the key is absent or its value is no string, such as null or a
// number.
void ReadText(const QJsonObject& object, const char* key, QString& field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isString()) {
        field = value.toString();
    }
}

} // namespace

CServiceUpdate* CServiceUpdate::GetInstance()
{
    static CServiceUpdate instance;
    return &instance;
}

void CServiceUpdate::Parse(const QJsonValue& res)
{
    if (res.isNull() || res.isUndefined()) {
        return;
    }
    const QJsonObject update = res.toObject().value(QStringLiteral("update")).toObject();
    const QJsonValue isUpdate = update.value(QStringLiteral("isUpdate"));
    if (isUpdate.isDouble() && isUpdate.toDouble() == 1) {
        m_isUpdate = true;
    }
    const QJsonValue type = update.value(QStringLiteral("updateType"));
    // Kept as text, 2 as "2", because the update manager compares the type with strings and passes
    // it on as one.
    if (type.isDouble()) {
        m_updateType = QString::number(type.toInt());
    }
    ReadText(update, "updateVersion", m_updateVersion);
    ReadText(update, "packageurl", m_packageUrl);
    ReadText(update, "latestVersion", m_latestVersion);
    ReadText(update, "latestPackageUrl", m_latestPackageUrl);
    ReadText(update, "packageSha256", m_packageSha256);
    ReadText(update, "packageSignature", m_packageSignature);
    ReadText(update, "latestPackageSha256", m_latestPackageSha256);
    ReadText(update, "latestPackageSignature", m_latestPackageSignature);
    if (update.value(QStringLiteral("upgradeInfo")).isString()) {
        SplitLines(update.value(QStringLiteral("upgradeInfo")).toString(), m_upgradeInfo);
    }
    if (update.value(QStringLiteral("latestUpgradeInfo")).isString()) {
        SplitLines(update.value(QStringLiteral("latestUpgradeInfo")).toString(), m_latestUpgradeInfo);
    }
    // A forced or optional update waits with the automatic device check; a
    // silent one does not.
    DataProvider::GetInstance()->SetIsShowAutoDeviceCheck(!(m_isUpdate && m_updateType.toInt() != 2));
    // From here on the manager's Check answers from these fields instead of sending another query.
    m_parsed = true;
}

QString CServiceUpdate::MakeQueryUrl() const
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // Check sends nothing when the address is empty.
    if (user == nullptr) {
        return QString();
    }
    const ConfigManager* config = ConfigManager::GetInstance();
    QString url;
    QZUrlManager::GetInstance()->GetQueryVersionUrl(
        user->GetRelId(), QString::number(user->GetRoleStyle()), user->GetType(), user->GetSsoToken(),
        config->GetBuildVersion(), config->GetLang(), user->GetChatToken(), url);
    return url;
}
