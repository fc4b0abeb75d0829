// tavlo-saved-signin: signs an account in once, through the sign-in address
// of the caller's settings, and leaves the sign-in behind the way the client
// keeps it between starts (the token file, written by the client's own
// code), so that the next start of QZClient in this profile signs in by
// itself. The agreement counts as accepted: the account has signed in.
//
//   tavlo-saved-signin --account NAME --password PASSWORD
//
// The profile is the caller's (HOME, XDG folders and the common config.ini
// the settings writer filled). The password is read from standard input
// when PASSWORD is "-". Exit 0 when the file was written, 1 otherwise.
#include "config/IniManager.h"
#include "http/HttpSettings.h"
#include "http/NetworkManager.h"
#include "jsontext/JsonText.h"
#include "signin/SigninFiles.h"
#include "urls/QZUrlManager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kSignInTimeoutMs = 30000;

int Refuse(const QString& text)
{
    std::fprintf(stderr, "tavlo-saved-signin: %s\n", text.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Leaves a saved sign-in in the caller's client profile."));
    parser.addHelpOption();
    const QCommandLineOption account(QStringLiteral("account"), QStringLiteral("The sign-in name."),
                                     QStringLiteral("name"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("The password; \"-\" reads it from standard input."),
                                      QStringLiteral("text"));
    parser.addOptions({account, password});
    if (!parser.parse(app.arguments())) {
        return Refuse(parser.errorText());
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }
    const QString name = parser.value(account).trimmed();
    QString secret = parser.value(password);
    if (secret == QLatin1String("-")) {
        secret = QTextStream(stdin).readLine();
    }
    if (name.isEmpty() || secret.isEmpty()) {
        return Refuse(QStringLiteral("--account and --password are required"));
    }

    QString caBundle;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"), QString(), caBundle);
    if (!caBundle.trimmed().isEmpty()) {
        HttpSettings::SetCaBundlePath(caBundle.trimmed());
    }
    QString url;
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Md5).toHex());
    QZUrlManager::GetInstance()->GetLoginQZUrl(name, digest, url);

    int exitCode = 1;
    QString failure = QStringLiteral("no answer within %1 ms").arg(kSignInTimeoutMs);
    auto answered = [&](const QString& body) {
        const QJsonObject reply = jsontext::Parse(body.toUtf8()).object();
        QJsonObject user =
            reply.value(QStringLiteral("res")).toObject().value(QStringLiteral("userInfo")).toObject();
        if (user.value(QStringLiteral("chatToken")).toString().isEmpty()) {
            failure = QStringLiteral("sign-in refused: %1").arg(body.left(200));
        } else {
            user.insert(QStringLiteral("pwdToken"), digest);
            const auto written = [&](bool ok, const QString& error) {
                if (ok) {
                    IniManager::SetSubConfigIniValue(QStringLiteral("/User/agreement"), QStringLiteral("1"));
                    exitCode = 0;
                } else {
                    failure = QStringLiteral("the token file was not written: %1 (%2)")
                                  .arg(signin::TokenFilePath(), error);
                }
                QCoreApplication::quit();
            };
            if (signin::WriteTokenFile(user, name, &app, written)) {
                return;
            }
            failure = QStringLiteral("the token file was not written: %1").arg(signin::TokenFilePath());
        }
        QCoreApplication::quit();
    };
    NetworkManager::GetInstance()->PostFor(
        &app, url, QByteArray(), answered,
        [&](const QString& error) {
            failure = QStringLiteral("sign-in request failed: %1").arg(error);
            QCoreApplication::quit();
        },
        nullptr, kSignInTimeoutMs);
    QTimer::singleShot(kSignInTimeoutMs + 5000, &app, &QCoreApplication::quit);
    app.exec();
    if (exitCode != 0) {
        return Refuse(failure);
    }
    std::printf("saved sign-in of %s in %s\n", name.toLocal8Bit().constData(),
                signin::TokenFilePath().toLocal8Bit().constData());
    return 0;
}
