#include "http/RequestLogRedactor.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Names compared without letter case.
const QStringList& SecretKeys()
{
    static const QStringList keys = {
        QStringLiteral("token"),
        QStringLiteral("ssoToken"),
        QStringLiteral("sso_token"),
        QStringLiteral("chatToken"),
        QStringLiteral("pwdToken"),
        QStringLiteral("access_token"),
        QStringLiteral("accessToken"),
        QStringLiteral("refresh_token"),
        QStringLiteral("refreshToken"),
        QStringLiteral("password"),
        QStringLiteral("passwd"),
        QStringLiteral("pwd"),
        // The access ticket and the SMS code of the phone sign-in.
        QStringLiteral("at"),
        QStringLiteral("mobile_code"),
        // The session values the code sign-in hands to stLogin.
        QStringLiteral("st"),
        QStringLiteral("sid"),
        // A signed request can be replayed as it stands.
        QStringLiteral("sign"),
        QStringLiteral("tsign"),
        QStringLiteral("access_key_id"),
        QStringLiteral("accessKeyId"),
        QStringLiteral("access_key_secret"),
        QStringLiteral("accessKeySecret"),
        QStringLiteral("security_token"),
        QStringLiteral("securityToken"),
        QStringLiteral("x-oss-security-token"),
    };
    return keys;
}

QString KeyAlternation()
{
    QStringList escaped;
    for (const QString& k : SecretKeys()) {
        escaped << QRegularExpression::escape(k);
    }
    return escaped.join('|');
}

} // namespace

bool RequestLogRedactor::IsSecretKey(const QString& name)
{
    return SecretKeys().contains(name.trimmed(), Qt::CaseInsensitive);
}

QString RequestLogRedactor::Redact(const QString& text)
{
    if (text.isEmpty()) {
        return text;
    }
    const QString keys = KeyAlternation();
    // key=value in query strings and form bodies; an empty value stays
    // visible, since "token=" tells that none was sent.
    static const QRegularExpression param(
        QStringLiteral("(?<![A-Za-z0-9_.\\-])(%1)=[^&\\s,;\"'#<]+").arg(keys),
        QRegularExpression::CaseInsensitiveOption);
    // "key": "value" or "key": number in JSON (codes come as numbers too).
    static const QRegularExpression json(
        QStringLiteral("(\"(?:%1)\"\\s*:\\s*)(?:\"(?:[^\"\\\\]|\\\\.)*\"|-?[0-9][0-9.eE+\\-]*)").arg(keys),
        QRegularExpression::CaseInsensitiveOption);
    // Whole header lines, sent or received.
    static const QRegularExpression header(
        QStringLiteral(
            "^((?:HEADEROUT=|HEADERIN=)?[ \\t]*(?:Authorization|Proxy-Authorization|Cookie|Set-Cookie|"
            "x-oss-security-token)[ \\t]*:)[^\\r\\n]*"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);

    QString out = text;
    out.replace(param, QStringLiteral("\\1=") + Mask());
    out.replace(json, QStringLiteral("\\1\"") + Mask() + QStringLiteral("\""));
    out.replace(header, QStringLiteral("\\1 ") + Mask());
    return out;
}
