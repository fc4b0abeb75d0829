#include "QzPlayerHandOff.h"

#include "config/HostTable.h"
#include "ipc/CoursewarePlayer.h"
#include "ipc/LocalSocketServer.h"
#include "log/LogManager.h"
#include "registry/Registry.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>
#include <memory>

namespace qzplayer {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QZPlayer";
const char kAppPathKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QZPlayer\\Launch.exe";

namespace {

const char kFunction[] = "TeacherOutclassWidget::OnQzpContentInfo";

QString ReadLimited(const char* key, const QString& name)
{
    const std::optional<QString> value =
        registry::ReadString(registry::Root::LocalMachine, QString::fromLatin1(key), name);
    if (!value) {
        return QString();
    }
    // The value and its terminator fit the 260-character buffer, or it is refused.
    if (value->size() >= kMaxPathChars) {
        QZ_LOG_FN(QLatin1String(kFunction), LogLevel::Info,
                  QStringLiteral("registry value %1 of %2 is longer than %3 characters: ignored")
                      .arg(name.isEmpty() ? QStringLiteral("(default)") : name, QString::fromLatin1(key))
                      .arg(kMaxPathChars - 1));
        return QString();
    }
    return *value;
}

} // namespace

bool PlayerRunning()
{
    QLocalSocket probe;
    probe.connectToServer(LocalSocketServer::ServerPath(QString::fromLatin1(kServerName)));
    // A local socket connects at once or is refused at once.
    const bool connected = probe.waitForConnected(kProbeTimeoutMs);
    probe.abort();
    return connected;
}

void ProbePlayer(QObject* context, std::function<void(bool)> done)
{
    auto* probe = new QLocalSocket(context);
    auto* limit = new QTimer(probe);
    limit->setSingleShot(true);
    auto pending = std::make_shared<std::function<void(bool)>>(std::move(done));
    const auto finish = [context, probe, pending](bool running) {
        if (!*pending) {
            return;
        }
        std::function<void(bool)> callback = std::move(*pending);
        *pending = nullptr;
        probe->disconnect();
        probe->abort();
        probe->deleteLater();
        // From the event loop, never inside the socket's own call: the
        // answer may open a modal prompt, whose loop would delete the
        // socket under that call.
        QMetaObject::invokeMethod(
            context, [callback, running]() { callback(running); }, Qt::QueuedConnection);
    };
    QObject::connect(probe, &QLocalSocket::connected, probe, [finish]() { finish(true); });
    QObject::connect(probe, &QLocalSocket::errorOccurred, probe, [finish]() { finish(false); });
    // A player whose socket takes no more connections (it hangs) counts
    // as not running once the wait is over.
    QObject::connect(limit, &QTimer::timeout, probe, [finish]() { finish(false); });
    limit->start(kProbeTimeoutMs);
    probe->connectToServer(LocalSocketServer::ServerPath(QString::fromLatin1(kServerName)));
}

bool SendToRunningPlayer(const QString& content, int timeoutMs)
{
    const bool started =
        coursewareplayer::Send(QString::fromLatin1(kCopyDataCmd), content, timeoutMs, [timeoutMs](bool sent) {
            if (!sent) {
                QZ_LOG_FN(
                    QLatin1String(kFunction), LogLevel::Info,
                    QStringLiteral("the courseware player did not take the content in %1 ms").arg(timeoutMs));
            }
        });
    if (!started) {
        QZ_LOG_FN(QLatin1String(kFunction), LogLevel::Info,
                  QStringLiteral("no thread for the courseware player's send"));
    }
    return started;
}

Install ReadInstall()
{
    Install install;
    install.version = ReadLimited(kUninstallKey, QStringLiteral("DisplayVersion"));
    install.launcher = ReadLimited(kAppPathKey, QString());
    return install;
}

QString ExecutablePath(const Install& install)
{
    if (install.version.isEmpty() || install.launcher.isEmpty()) {
        return QString();
    }
    const QString path = QFileInfo(install.launcher).absolutePath() + QLatin1Char('/') + install.version +
                         QStringLiteral("/QZPlayer");
    if (path.size() >= kMaxPathChars) {
        QZ_LOG_FN(QLatin1String(kFunction), LogLevel::Info,
                  QStringLiteral("the courseware player's path is longer than %1 characters")
                      .arg(kMaxPathChars - 1));
        return QString();
    }
    return path;
}

QString DownloadUrl()
{
    return QStringLiteral("https://%1/qz/win/Orvane-QZPlayer.2026.1.1.3.exe")
        .arg(HostTable::Read(HostKey::QZPlayerDownloadHost));
}

} // namespace qzplayer
