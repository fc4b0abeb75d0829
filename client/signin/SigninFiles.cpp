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
#include <QSaveFile>
#include <QTextCodec>

namespace signin {
namespace {

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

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

bool WriteSecretFile(const QString& path, const QByteArray& bytes)
{
    if (!MakeParent(path)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("cannot make the folder of %1").arg(path));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        QZ_LOG(LogLevel::Error, QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));
        return false;
    }
    file.setPermissions(kOwnerOnly);
    // Flushed here: a failure while closing would not stop commit() from
    // putting a short file in place of the old one.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.size() != bytes.size() || !file.commit()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        file.cancelWriting();
        return false;
    }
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

bool WriteTokenFile(QJsonObject userInfo, const QString& loginName)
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
    return WriteSecretFile(TokenFilePath(), cipher);
}

} // namespace signin
