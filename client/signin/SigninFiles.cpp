#include "signin/SigninFiles.h"

#include "config/IniManager.h"
#include "config/SecretSettings.h"
#include "log/LogManager.h"
#include "utils/AESDecoder.h"
#include "utils/Tools.h"

#include "json/JsonHelper.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTextCodec>

namespace signin {
namespace {

bool MakeParent(const QString& path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

} // namespace

QString ConfigFolder()
{
    QString base;
    IniManager::GetCommonConfigPath(base);
    return base + QStringLiteral("/config");
}

QString AccIniPath()
{
    return ConfigFolder() + QStringLiteral("/acc.ini");
}

QString AreaCodeIniPath()
{
    return ConfigFolder() + QStringLiteral("/area_code.ini");
}

QString HostListPath()
{
    return ConfigFolder() + QStringLiteral("/hostlist.json");
}

QString TokenFilePath()
{
    return ConfigFolder() + QStringLiteral("/new_tok.dat");
}

QByteArray Passphrase()
{
    QString value;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/SIGN/login_passphrase"), QString(), value);
    return value.isEmpty() ? QByteArrayLiteral("mowbrt") : value.toUtf8();
}

bool WriteSecretFile(const QString& path, const QByteArray& bytes, QObject* context, diskqueue::Done done)
{
    if (!MakeParent(path)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("cannot make the folder of %1").arg(path));
        return false;
    }
    diskqueue::ReplaceSecret(path, bytes, context, std::move(done));
    return true;
}

void WriteSecretIni(const QString& path, const QString& key, const QString& value)
{
    SecretSettings::WriteIniKey(path, key, value);
}

QString EncryptPassword(const QString& password)
{
    // UTF-8 whatever the locale: a local code page would lose what it
    // cannot hold (LANG=C), and the password would not come back.
    const QByteArray cipher = AESDecoder::Encrypt(password.toUtf8(), Passphrase());
    return cipher.isEmpty() ? QString() : QString::fromLatin1(cipher.toBase64());
}

bool DecryptPassword(const QString& field, QString* password)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(field.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % 16 != 0) {
        return false;
    }
    QByteArray plain = AESDecoder::Decrypt(decoded.decoded, Passphrase());
    if (plain.isEmpty()) {
        return false;
    }
    const int end = plain.indexOf('\0');
    if (end >= 0) {
        plain.truncate(end);
    }
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(plain.constData(), plain.size(), &state);
    // Saved by an older build in the local code page.
    *password = state.invalidChars > 0 ? QString::fromLocal8Bit(plain) : text;
    return true;
}

bool WriteTokenFile(QJsonObject userInfo, const QString& loginName, QObject* context, diskqueue::Done done)
{
    qint64 regTime = 0;
    if (!JsonHelper::GetValue(userInfo, QStringLiteral("time"), regTime)) {
        regTime = 0;
    }
    userInfo.insert(QStringLiteral("tokenRegTime"), regTime);
    userInfo.insert(QStringLiteral("loginName"), loginName);
    const QByteArray text = QJsonDocument(userInfo).toJson(QJsonDocument::Compact);
    if (text.isEmpty()) {
        return true;
    }
    const QByteArray cipher = AESDecoder::Encrypt(text, Passphrase());
    if (cipher.isEmpty()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("token data not encrypted; the token file is kept as it was"));
        return false;
    }
    return WriteSecretFile(TokenFilePath(), cipher, context, std::move(done));
}

void RemoveTokenFile(QObject* context, diskqueue::Done done)
{
    const QString path = TokenFilePath();
    diskqueue::Remove(path, context, [path, done](bool ok, const QString& error) {
        if (ok) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("token file cleared: %1").arg(path));
        }
        if (done) {
            done(ok, error);
        }
    });
}

} // namespace signin
