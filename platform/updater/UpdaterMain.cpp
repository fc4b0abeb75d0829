#include "UpdaterMain.h"

#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "http/DownloadManager.h"
#include "http/HttpSettings.h"
#include "updater/PackageSignature.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace updater {

namespace {

constexpr int kDownloadTimeoutMs = 1200000;
constexpr unsigned long kDownloadTaskId = 1;

void Log(const QString& text)
{
    const QString line = QStringLiteral("%1 [QZUpdate] %2\n")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), text);
    QDir().mkpath(QFileInfo(LogFilePath()).absolutePath());
    QFile file(LogFilePath());
    if (file.open(QIODevice::Append | QIODevice::Text)) {
        file.write(line.toUtf8());
    }
    std::fputs(line.toLocal8Bit().constData(), stderr);
}

// Receives the downloader's result in the main thread.
class DownloadWaiter : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    bool ok = false;

public slots:
    void OnDownloadResponse(unsigned long, bool res, QString, QVariant)
    {
        done = true;
        ok = res;
        QCoreApplication::quit();
    }
};

} // namespace

QMap<QString, QString> ParseArguments(const QStringList& arguments)
{
    QMap<QString, QString> values;
    for (const QString& argument : arguments) {
        const int equals = argument.indexOf(QLatin1Char('='));
        if (!argument.startsWith(QLatin1Char('/')) || equals < 0) {
            continue;
        }
        values.insert(argument.mid(1, equals - 1), argument.mid(equals + 1));
    }
    return values;
}

QString PackageFolder()
{
    return AppPaths::UserDataDir() + QStringLiteral("/update_pack");
}

QString LogFilePath()
{
    return IniManager::GetlogFolderPath() + QStringLiteral("/QZUpdate.log");
}

int Run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QMap<QString, QString> args = ParseArguments(app.arguments().mid(1));
    const QUrl url(args.value(QStringLiteral("SoftURl")));
    Log(QStringLiteral("update to %1 (type %2) from %3")
            .arg(args.value(QStringLiteral("SoftVersion")), args.value(QStringLiteral("UpdateType")),
                 url.toString(QUrl::RemoveQuery)));

    const QString name = pkgsig::SafeFileNameOfUrl(url);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        name.isEmpty()) {
        Log(QStringLiteral("refused: the package address is not an http(s) file"));
        return kBadArguments;
    }
    const QString digest = args.value(QStringLiteral("SoftMD5"));
    const QString signature = args.value(QStringLiteral("SoftSign"));
    if (digest.size() != 64 || signature.isEmpty()) {
        Log(QStringLiteral("refused: no package digest or signature"));
        return kBadArguments;
    }

    QString caBundle;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"), QString(), caBundle);
    if (!caBundle.trimmed().isEmpty()) {
        HttpSettings::SetCaBundlePath(caBundle.trimmed());
    }
    QDir().mkpath(PackageFolder());
    const QString path = PackageFolder() + QLatin1Char('/') + name;
    QFile::remove(path);

    DownloadWaiter waiter;
    DownloadManager::GetInstance()->DownloadToFile(url.toString(QUrl::FullyEncoded), path, kDownloadTimeoutMs,
                                                   kDownloadTaskId, &waiter, QVariant(), false);
    app.exec();
    if (!waiter.ok) {
        Log(QStringLiteral("download failed"));
        return kDownloadFailed;
    }

    QString keyFile;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/UPDATE/PackageKeyFile"), QString(), keyFile);
    QString why;
    const pkgsig::Verdict verdict = pkgsig::VerifyPackage(path, digest, signature, keyFile.trimmed(), &why);
    if (verdict != pkgsig::Verdict::Verified) {
        // A package that does not verify is never kept where it could be run.
        QFile::remove(path);
        Log(QStringLiteral("refused package %1: %2 (%3)").arg(name, pkgsig::VerdictText(verdict), why));
        return kRefused;
    }
    Log(QStringLiteral("package %1 verified, installer not available").arg(name));
    return kInstallerMissing;
}

} // namespace updater

#include "UpdaterMain.moc"
