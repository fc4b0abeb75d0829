/*
 * Takes one update from the command line to an exit code: check the arguments, download, verify,
 * run the installer, clean up. Run holds the whole sequence, and the two waiter objects turn Qt's
 * asynchronous results into fields that it reads once an event loop has ended. The two loops run
 * one after the other on the same QCoreApplication. The package becomes executable and is started
 * only after VerifyProductPackage has returned Verified, so that order must stay.
 */
#include "UpdaterMain.h"

#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "http/DownloadManager.h"
#include "http/HttpSettings.h"
#include "jsontext/JsonText.h"
#include "redact/LogLine.h"
#include "updater/PackageSignature.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QtEndian>
#include <cstdio>

namespace updater {

namespace {

// 1200000 ms is 20 minutes; the installer below gets 30.
constexpr int kDownloadTimeoutMs = 1200000;
constexpr int kInstallTimeoutMs = 1800000;
// Limit on the length a frame may announce; the one expected JSON object needs well under 100
// bytes.
constexpr int kMaxFrameBytes = 4096;
constexpr unsigned long kDownloadTaskId = 1;

// The file object lives for one line, so Run can return from any step without a log to close.
void Log(const QString& text)
{
    const QString line = QStringLiteral("%1 [QZUpdate] %2")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), text);
    logline::LineFile file;
    file.Open(QFile::encodeName(LogFilePath()).toStdString(), 0600, logline::Mirror::Err,
              logline::Folder::Make);
    file.Write(line.toStdString());
}

// Receives the downloader's result in the main thread.
class DownloadWaiter : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    bool ok = false;

public slots:
    // Both fields are set before quit, because Run reads ok as soon as its loop returns. The task
    // id is ignored: Run starts a single download.
    void OnDownloadResponse(unsigned long, bool res, QString, QVariant)
    {
        done = true;
        ok = res;
        QCoreApplication::quit();
    }
};

// Runs the verified installer silently and waits for its word.
class InstallWaiter : public QObject
{
    Q_OBJECT
public:
    bool listening = false;
    bool started = false;
    QString word; // "1", "0" or empty

    // Blocks until the installer has ended or its time is up, and needs a living QCoreApplication.
    // Afterwards started tells whether it ran at all, and an empty word means that it said
    // nothing. Use an object for one call: each call would add the connections again.
    void Run(const QString& package)
    {
        const QString path = InstallerSocketPath();
        // A socket file left by a run that died would make listen fail.
        QLocalServer::removeServer(path);
        // Has to come before listen, which creates the socket with these access rights.
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        listening = m_server.listen(path);
        if (!listening) {
            Log(QStringLiteral("cannot listen on %1: %2").arg(path, m_server.errorString()));
        }
        connect(&m_server, &QLocalServer::newConnection, this, &InstallWaiter::OnConnection);
        // Only a failed start is handled here. A crash also emits finished, and the handler below
        // deals with it.
        connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                QCoreApplication::quit();
            }
        });
        connect(&m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
                [this](int code, QProcess::ExitStatus) {
                    // The exit code is only logged; the outcome Run reports comes from the word on
                    // the socket.
                    Log(QStringLiteral("the installer ended with %1").arg(code));
                    // A frame written just before the end is still read.
                    QTimer::singleShot(200, qApp, &QCoreApplication::quit);
                });
        // On expiry a word already received still counts: an installer that said "1" and then hung
        // is killed, and Run reports success.
        QTimer::singleShot(kInstallTimeoutMs, qApp, [this] {
            Log(QStringLiteral("the installer did not end in time"));
            m_process.kill();
            QCoreApplication::quit();
        });
        m_process.setProgram(package);
        m_process.setArguments({QStringLiteral("/S")});
        // The installer writes straight to this process's output, so no pipe has to be drained
        // while it runs.
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start();
        // Waits here because Run must tell an installer that never started from one that started
        // and failed.
        started = m_process.waitForStarted(10000);
        if (!started) {
            return;
        }
        qApp->exec();
        m_server.close();
        QLocalServer::removeServer(path);
    }

private:
    void OnConnection()
    {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied.
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        }
    }

    // A frame is a 4-byte big-endian length and that many bytes of JSON. It may arrive in pieces,
    // so they are gathered for each socket: a prefix of 00 00 00 46 announces 70 bytes, and
    // nothing is parsed before 74 are there.
    void Read(QLocalSocket* socket)
    {
        QByteArray& in = m_buffers[socket];
        in += socket->readAll();
        if (in.size() < 4) {
            return;
        }
        const quint32 size = qFromBigEndian<quint32>(in.constData());
        // Tested before waiting for the body, so a huge announced length is never waited for; it
        // also keeps 4 + size from overflowing.
        if (size == 0 || size > kMaxFrameBytes) {
            Log(QStringLiteral("installer frame of %1 bytes refused").arg(size));
            socket->abort();
            return;
        }
        if (static_cast<quint32>(in.size()) < 4 + size) {
            return;
        }
        const QJsonObject frame = jsontext::Parse(in.mid(4, static_cast<int>(size))).object();
        // Bytes behind the frame are dropped as well: the exchange is a single frame.
        in.clear();
        const QString content = frame.value("content").toString();
        // A missing key, or a number 1 in place of the string "1", reads as an empty string and is
        // refused here too.
        if (frame.value("cmd").toString() != QLatin1String(kInstallerMessage) ||
            (content != QLatin1String("1") && content != QLatin1String("0"))) {
            Log(QStringLiteral("unknown installer frame refused"));
            return;
        }
        word = content;
        Log(QStringLiteral("the installer says %1").arg(word));
    }

    QLocalServer m_server;
    QProcess m_process;
    QMap<QLocalSocket*, QByteArray> m_buffers;
};

} // namespace

QString InstallerSocketPath()
{
    return AppPaths::RuntimeSocket(QStringLiteral("OrvaneQZUpdate_MainWindow"));
}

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
    // The query is left out of the log, since it may carry a token.
    Log(QStringLiteral("update to %1 (type %2) from %3")
            .arg(args.value(QStringLiteral("SoftVersion")), args.value(QStringLiteral("UpdateType")),
                 url.toString(QUrl::RemoveQuery)));

    // The name becomes part of a local path, so it is checked before anything is created or
    // fetched.
    const QString name = pkgsig::SafeFileNameOfUrl(url);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        name.isEmpty()) {
        Log(QStringLiteral("refused: the package address is not an http(s) file"));
        return kBadArguments;
    }
    // Despite its key this is the SHA-256, 64 hex digits. The test spares a pointless download;
    // VerifyPackageWithKeys does the full check.
    const QString digest = args.value(QStringLiteral("SoftMD5"));
    const QString signature = args.value(QStringLiteral("SoftSign"));
    if (digest.size() != 64 || signature.isEmpty()) {
        Log(QStringLiteral("refused: no package digest or signature"));
        return kBadArguments;
    }

    // Has to be set before the download starts. An empty setting leaves the HTTP settings
    // untouched.
    QString caBundle;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"), QString(), caBundle);
    if (!caBundle.trimmed().isEmpty()) {
        HttpSettings::SetCaBundlePath(caBundle.trimmed());
    }
    QDir().mkpath(PackageFolder());
    const QString path = PackageFolder() + QLatin1Char('/') + name;
    // Clears a leftover of the same name, which must not pass for this download.
    QFile::remove(path);

    DownloadWaiter waiter;
    DownloadManager::GetInstance()->DownloadToFile(url.toString(QUrl::FullyEncoded), path, kDownloadTimeoutMs,
                                                   kDownloadTaskId, &waiter, QVariant(), false);
    app.exec();
    if (!waiter.ok) {
        Log(QStringLiteral("download failed"));
        return kDownloadFailed;
    }

    // May stay empty; the built-in key is then the only one tried.
    QString keyFile;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/UPDATE/PackageKeyFile"), QString(), keyFile);
    QString why;
    const pkgsig::Verdict verdict = pkgsig::VerifyProductPackage(path, digest, signature, keyFile, &why);
    if (verdict != pkgsig::Verdict::Verified) {
        // A package that does not verify is never kept where it could be run.
        QFile::remove(path);
        Log(QStringLiteral("refused package %1: %2 (%3)").arg(name, pkgsig::VerdictText(verdict), why));
        return kRefused;
    }
    // The execute right comes only now, after the verdict, and for the owner alone.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The installer checks the package again before it unpacks anything,
    // from the digest and signature beside it.
    const QStringList beside{path + QStringLiteral(".sha256"), path + QStringLiteral(".sig")};
    // The first text has the layout of sha256sum: digest, two spaces, file name. The second is the
    // Base64 signature on a line of its own.
    const QByteArray texts[] = {digest.toLatin1() + "  " + name.toUtf8() + '\n', signature.toLatin1() + '\n'};
    for (int i = 0; i < 2; ++i) {
        QFile out(beside[i]);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(texts[i]) != texts[i].size()) {
            Log(QStringLiteral("cannot write %1").arg(beside[i]));
        }
    }
    // The installer's socket lies in this folder, so it must exist before Run listens.
    AppPaths::EnsureDir(AppPaths::RuntimeDir());
    InstallWaiter install;
    install.Run(path);
    // The package has done its work (or failed it): nothing of it stays in
    // the user's data folder.
    QFile::remove(path);
    for (const QString& file : beside) {
        QFile::remove(file);
    }
    // rmdir removes an empty folder only, so other files in it would keep it.
    QDir().rmdir(PackageFolder());
    // Asked before the word, which is empty in this case as well and would read as a failed
    // install.
    if (!install.started) {
        Log(QStringLiteral("package %1 verified, installer not available").arg(name));
        return kInstallerMissing;
    }
    if (install.word == QLatin1String("1")) {
        Log(QStringLiteral("package %1 installed").arg(name));
        return 0;
    }
    Log(QStringLiteral("package %1 was not installed").arg(name));
    return kInstallFailed;
}

} // namespace updater

#include "UpdaterMain.moc"
