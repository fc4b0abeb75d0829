// qzplayer-standin: stands in for the courseware player. It takes content
// the way the player does (its first argument, and the frames
// {"cmd": "74", "content": text} on the owner-only local socket
// "QZPlayerMainWindow"), and the engine type the room sends after each
// engine switch ({"cmd": "2987", "content": type}); it appends each one, as
// a JSON line {"via": "argument"|"socket", "cmd": text (socket only),
// "content": text, "pid": N}, to the file that the
// test-mode setting "/TestMode/QZPlayerContentFile" names, else to
// contents.jsonl in the folder it was installed into. It prints
// "ready" once it listens and runs until it is ended.
//
//   qzplayer-standin [CONTENT]
//   qzplayer-standin --install FOLDER [--version V]
//       installs it as a player would be: FOLDER/<V>/QZPlayer (a link to
//       this program) and the registry's version and launcher values
//       (V defaults to 2026.1.1.3), then ends.
#include "config/IniManager.h"
#include "ipc/CoursewarePlayer.h"
#include "ipc/LocalSocketServer.h"
#include "registry/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

bool Record(const QString& via, const QString& content, const QString& cmd = QString())
{
    QString path;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/QZPlayerContentFile"), QString(), path);
    if (path.isEmpty()) {
        // Started as an installed player, FOLDER/<version>/QZPlayer (the
        // link's own path, not the program it points at).
        const QFileInfo started(QCoreApplication::arguments().value(0));
        if (!started.isAbsolute() || started.fileName() != QLatin1String("QZPlayer")) {
            std::fprintf(stderr, "qzplayer-standin: no /TestMode/QZPlayerContentFile and not started as an "
                                 "installed player\n");
            return false;
        }
        path = QDir(started.absolutePath() + QStringLiteral("/.."))
                   .absoluteFilePath(QStringLiteral("contents.jsonl"));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "qzplayer-standin: cannot write %s\n", qPrintable(path));
        return false;
    }
    QJsonObject line{{QStringLiteral("via"), via},
                     {QStringLiteral("content"), content},
                     {QStringLiteral("pid"), QCoreApplication::applicationPid()}};
    if (!cmd.isEmpty()) {
        line.insert(QStringLiteral("cmd"), cmd);
    }
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    return true;
}

int Install(const QString& folder, const QString& version)
{
    const QString versionFolder = QDir(folder).absoluteFilePath(version);
    if (version.isEmpty() || version.contains(QLatin1Char('/')) || !QDir().mkpath(versionFolder)) {
        std::fprintf(stderr, "qzplayer-standin: cannot make %s\n", qPrintable(versionFolder));
        return 1;
    }
    const QString player = QDir(versionFolder).absoluteFilePath(QStringLiteral("QZPlayer"));
    QFile::remove(player);
    if (!QFile::link(QCoreApplication::applicationFilePath(), player)) {
        std::fprintf(stderr, "qzplayer-standin: cannot link %s\n", qPrintable(player));
        return 1;
    }
    using registry::Root;
    if (registry::WriteString(
            Root::LocalMachine,
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QZPlayer"),
            QStringLiteral("DisplayVersion"), version) != registry::Status::Ok ||
        registry::WriteString(
            Root::LocalMachine,
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\QZPlayer\\Launch.exe"),
            QString(), QDir(folder).absoluteFilePath(QStringLiteral("Launch"))) != registry::Status::Ok) {
        std::fprintf(stderr, "qzplayer-standin: cannot write the registry (%s)\n",
                     qPrintable(registry::StorePath(Root::LocalMachine)));
        return 1;
    }
    std::printf("installed %s\n", qPrintable(player));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 2 && args.at(1) == QLatin1String("--install")) {
        const int at = args.indexOf(QStringLiteral("--version"));
        return Install(args.at(2),
                       at > 0 && at + 1 < args.size() ? args.at(at + 1) : QStringLiteral("2026.1.1.3"));
    }
    if (args.size() > 1) {
        Record(QStringLiteral("argument"), args.at(1));
    }
    LocalSocketServer server;
    QObject::connect(&server, &LocalSocketServer::messageReceived,
                     [](const QString& cmd, const QString& content) {
                         if (cmd == QLatin1String(coursewareplayer::kContentCmd) ||
                             cmd == QLatin1String(coursewareplayer::kEngineTypeCmd)) {
                             Record(QStringLiteral("socket"), content, cmd);
                         } else {
                             std::fprintf(stderr, "qzplayer-standin: command %s ignored\n", qPrintable(cmd));
                         }
                     });
    if (!server.start(QString::fromLatin1(coursewareplayer::kServerName))) {
        std::fprintf(stderr, "qzplayer-standin: cannot listen\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
