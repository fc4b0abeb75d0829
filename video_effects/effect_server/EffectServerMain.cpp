#include "EffectServerMain.h"

#include "VideoEffectServerDual.h"
#include "effect_block/EffectShm.h"
#include "qt_lines/QtLines.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Qt's messages of the server, to its log file and its standard output.
logline::LineFile g_log;
int g_signalPipe[2] = {-1, -1};

// The server's lines, as the room and its tests read them.
const logline::QtLineForm kServerLines{"[%1] [%2] %3", {{"DEBUG", "INFO", "WARNING", "CRITICAL", "FATAL"}}};

void CloseLog()
{
    g_log.Close();
    g_log.SetMirror(logline::Mirror::Out);
}

void OnTerminate(int)
{
    const char byte = 1;
    (void)!::write(g_signalPipe[1], &byte, 1);
}

QString DefaultBackground()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../BKImg/1_1.jpg");
}

} // namespace

int RunEffectServer(int argc, char** argv)
{
    // The room kills the server when it is done; a room that died first
    // would leave it waiting for ever.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) {
        return 1;
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("YUV420 Video Effect Server (Dual Buffer)"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    qDebug() << "YUV420 Shared Memory Server (Qt Console - Dual Buffer)";
    qDebug() << QByteArray(56, '=').constData();

    if (const char* suffix = std::getenv("TAVLO_SHM_SUFFIX"); suffix != nullptr) {
        EffectShm::SetNameSuffix(suffix);
    }
    QString logPath;
    QString backgroundPath;
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() >= 3) {
        logPath = arguments.at(1);
        backgroundPath = arguments.at(2);
    }
    if (logPath.isEmpty()) {
        logPath = QStringLiteral("./QZVideoEffectApp.log");
    }
    const bool defaultBackground = backgroundPath.isEmpty();
    if (defaultBackground) {
        backgroundPath = DefaultBackground();
    }
    // Without its file the lines go to standard error.
    const bool opened = g_log.Open(QFile::encodeName(logPath).toStdString(), 0600, logline::Mirror::Out);
    if (!opened) {
        g_log.SetMirror(logline::Mirror::Err);
    }
    logline::InstallQtHandler(g_log, kServerLines);
    if (opened) {
        qInfo() << "Log file opened:" << logPath;
    } else {
        qWarning() << "Failed to open log file:" << logPath;
    }
    qInfo() << QByteArray(40, '=').constData();
    qInfo() << "Starting IPC Server for YUV data...";
    qInfo() << QByteArray(40, '=').constData();
    if (defaultBackground) {
        qInfo() << "Using default background image path:" << backgroundPath;
    } else {
        qInfo() << "Using custom background image path:" << backgroundPath;
    }

    // SIGTERM (the parent's end among them) leaves the event loop, so the
    // blocks are removed on the way out.
    // A room that died took the read end of our output with it: the lines
    // on the way out must not end the program before it removed its blocks.
    std::signal(SIGPIPE, SIG_IGN);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
        std::signal(SIGTERM, OnTerminate);
        std::signal(SIGINT, OnTerminate);
    }
    QSocketNotifier terminated(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&terminated, &QSocketNotifier::activated, &app, [] {
        qInfo() << "Terminated: leaving the event loop";
        QCoreApplication::exit(0);
    });

    auto* server = new VideoEffectServerDual();
    QObject::connect(
        server, &VideoEffectServerDual::exitApplicationRequested, server,
        [server] {
            qInfo() << "[SERVER] ========================================";
            qInfo() << "[SERVER] Received exit request from client";
            qInfo() << "[SERVER] ========================================";
            server->cleanup();
            QCoreApplication::exit(0);
            CloseLog();
            std::fflush(stdout);
            ::_exit(0);
        },
        Qt::DirectConnection);

    if (!server->init(backgroundPath.toLocal8Bit(), logPath.toLocal8Bit())) {
        qCritical() << "Failed to initialize server";
        delete server;
        CloseLog();
        return 1;
    }
    const std::int32_t code = server->enableEffect();
    if (code != 0) {
        qCritical().noquote() << "[VideoEffect]"
                              << QStringLiteral("Failed to enable video effect, code: %1").arg(code);
        qCritical() << "Failed to enable video effect!";
        delete server;
        CloseLog();
        return 1;
    }
    const int result = QCoreApplication::exec();
    qInfo() << "Server shutting down...";
    delete server;
    if (g_log.IsOpen()) {
        qInfo() << "Closing log file...";
    }
    CloseLog();
    return result;
}
