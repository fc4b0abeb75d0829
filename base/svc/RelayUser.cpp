#include "svc/RelayUser.h"

#include "config/IniManager.h"
#include "config/SecretSettings.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"

namespace {

const QString kTokenKey = QStringLiteral("/UserInfo/chatToken");

} // namespace

namespace RelayUser {

bool WriteToken(const QString& token)
{
    if (!SecretSettings::Write(kTokenKey, token)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("the relay service's sign-in token could not be kept in %1")
                                    .arg(SecretSettings::Path()));
        return false;
    }
    return true;
}

void Write(const IQZUser& user)
{
    WriteToken(user.GetChatToken());
    IniManager::SetConfigIniValues(
        {{QStringLiteral("/UserInfo/uid"), QString::number(user.GetRelId())},
         {QStringLiteral("/UserInfo/role"), QString::number(user.GetRoleStyle())}});
}

QString Token()
{
    return SecretSettings::Read(kTokenKey);
}

} // namespace RelayUser
