#include "records/QZUser.h"

#include "config/ConfigManager.h"
#include "log/LogManager.h"
#include "records/LentRecords.h"
#include "records/RecordContext.h"
#include "roles/ClassRoles.h"

#include "json/JsonHelper.h"
#include <QJsonDocument>

namespace {

// Reads an optional value into target; the target is untouched when absent.
template <typename T> bool Read(const QJsonObject& json, const char* key, T& target)
{
    return JsonHelper::GetValue(json, QString::fromLatin1(key), target);
}

} // namespace

quint64 QZUser::MakeUid(int role, quint64 id)
{
    return (static_cast<quint64>(static_cast<qint64>(role)) << 56) | id;
}

int QZUser::UserKindOfRole(int roleStyle)
{
    return static_cast<int>(roles::UserKindOf(roleStyle));
}

bool QZUser::ParseUserInfo(const QJsonObject& json)
{
    std::lock_guard<std::recursive_mutex> guard(lentrecords::Lock());
    if (json.isEmpty()) {
        return false;
    }
    const bool ok = RecordContext::IsStudyCenter() ? ParseStudentForm(json) : ParseTeacherForm(json);
    if (ok) {
        m_uid = MakeUid(m_roleStyle, m_relId);
        QZ_LOG(LogLevel::Plain, QStringLiteral("login succeed, make new uid, uid=%1").arg(m_uid));
        BuildUserJson();
    }
    return ok;
}

bool QZUser::ParseTeacherForm(const QJsonObject& json)
{
    Read(json, "loginName", m_loginName);
    Read(json, "pwdToken", m_pwdToken);
    Read(json, "ssoToken", m_ssoToken);
    Read(json, "user_occup", m_userOccup);
    Read(json, "tea_group", m_teacherGroup);
    Read(json, "is_buy", m_isBuy);

    if (!Read(json, "nickName", m_nickName) || !Read(json, "userImg", m_userImage) ||
        !Read(json, "type", m_type) || !Read(json, "chatToken", m_chatToken) ||
        !Read(json, "relId", m_relId) || !Read(json, "roleStyle", m_roleStyle)) {
        return false;
    }
    ConfigManager::GetInstance()->SetUserRole(m_roleStyle != roles::kStudent);

    int occup = 0;
    Read(json, "occup", occup);
    m_occup = occup == 0 ? 1 : occup;
    Read(json, "real_name", m_fullName);
    Read(json, "customerType", m_customerType);
    QString sex;
    if (Read(json, "sex", sex)) {
        m_sex = sex.compare(QLatin1String("man"), Qt::CaseInsensitive) == 0 ? 1 : 0;
    }
    Read(json, "accent_switch", m_accentSwitch);

    m_userKind = UserKindOfRole(m_roleStyle);
    if (roles::ReadsAdministratorType(m_roleStyle)) {
        QString adminType;
        if (Read(json, "adminType", adminType) &&
            adminType.compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0) {
            m_isAdmin = true;
        }
    }
    return true;
}

bool QZUser::ParseStudentForm(const QJsonObject& json)
{
    Read(json, "loginName", m_loginName);
    Read(json, "pwdToken", m_pwdToken);
    Read(json, "userId", m_relId);
    int roleStyle = 0;
    Read(json, "roleStyle", roleStyle);
    m_roleStyle = roleStyle;
    m_uid = MakeUid(m_roleStyle, m_relId);
    Read(json, "nickName", m_nickName);
    m_fullName = m_nickName;
    QString isBuy;
    Read(json, "isBuy", isBuy);
    SetIsBuy(isBuy == QLatin1String("buy"));
    QString chatToken;
    Read(json, "chatToken", chatToken);
    m_chatToken = chatToken;
    m_pwdToken = chatToken;
    m_ssoToken = chatToken;
    int group = 0;
    Read(json, "group", group);
    m_occup = group;
    m_userKind = 2;
    return true;
}

void QZUser::SetNickName(QString name)
{
    std::lock_guard<std::recursive_mutex> guard(lentrecords::Lock());
    m_nickName = std::move(name);
    BuildUserJson();
}

void QZUser::SetIsBuy(bool buy)
{
    std::lock_guard<std::recursive_mutex> guard(lentrecords::Lock());
    m_isBuy = buy;
    m_customerType = buy ? 1 : 2;
}

void QZUser::ResetAccentSwitch()
{
    std::lock_guard<std::recursive_mutex> guard(lentrecords::Lock());
    m_accentSwitch = 0;
}

int QZUser::GetIntValue(int kind) const
{
    switch (kind) {
    case 1:
        return m_customerType;
    case 4:
        return m_isAdmin ? 1 : 0;
    default:
        return 0;
    }
}

void QZUser::Reset()
{
    std::lock_guard<std::recursive_mutex> guard(lentrecords::Lock());
    m_uid = 0;
    m_relId = 0;
    m_isAdmin = false;
    m_loginName.clear();
    m_nickName.clear();
    m_fullName.clear();
    m_pwdToken.clear();
    m_headImage.clear();
    m_chatToken.clear();
    m_ssoToken.clear();
    m_userOccup.clear();
    m_userImage.clear();
    m_userJson.clear();
    m_type = RecordContext::IsStudyCenter() ? QStringLiteral("stu") : QStringLiteral("tea");
    m_roleStyle = -1;
    m_userKind = 0;
    m_customerType = 0;
    m_sex = 1;
    m_occup = 0;
    m_teacherGroup = QStringLiteral("0");
    m_isBuy = false;
}

void QZUser::BuildUserJson()
{
    QJsonObject json;
    json.insert(QStringLiteral("nickName"), GetNickName());
    json.insert(QStringLiteral("real_name"), GetNickName());
    json.insert(QStringLiteral("isB2s"), QStringLiteral("0"));
    json.insert(QStringLiteral("uid"), QString::number(m_uid));
    json.insert(QStringLiteral("role"), QString::number(m_roleStyle));
    JsonHelper::ToJsonString(json, m_userJson);
}
