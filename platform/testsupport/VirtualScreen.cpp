/*
 * Starts an Xvfb server that admits clients by a random cookie, and builds the environment that
 * lets a program connect to it. Start writes the cookie for the server, launches it, learns its
 * display number, writes the same cookie for clients and probes the display before it reports
 * success. Environment depends on the display and cookie file that Start stores. Servers from
 * failed attempts stay in m_servers beside the good one, so Kill and the destructor reach them
 * too.
 */
#include "testsupport/VirtualScreen.h"

#include "testsupport/TestEnv.h"

#include <QFile>
#include <QRandomGenerator>

namespace testsupport {
namespace {

// xauth's answer, or its error.
bool Xauth(const QStringList& args, QString* error)
{
    QProcess xauth;
    // Merged, so that readAll below also returns what xauth wrote to its standard error.
    xauth.setProcessChannelMode(QProcess::MergedChannels);
    xauth.start(QStringLiteral("xauth"), args);
    if (!Ended(xauth, 10000) || xauth.exitStatus() != QProcess::NormalExit || xauth.exitCode() != 0) {
        *error = QStringLiteral("xauth %1 failed: %2 %3")
                     .arg(args.join(QLatin1Char(' ')), xauth.errorString(),
                          QString::fromLocal8Bit(xauth.readAll()));
        return false;
    }
    return true;
}

} // namespace

VirtualScreen::VirtualScreen() : m_dir(TempHome() + QStringLiteral("/screen-XXXXXX")) {}

VirtualScreen::~VirtualScreen()
{
    for (const auto& server : m_servers) {
        // A polite end comes first, which gives Xvfb the chance to remove its lock file and
        // socket; only a server that outlasts the wait is killed.
        server->terminate();
        if (!Ended(*server, 5000)) {
            server->kill();
            Ended(*server, 5000);
        }
    }
}

bool VirtualScreen::Start(const QString& size, QString* error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no folder for the screen's cookie");
        return false;
    }
    // The cookie is 16 bytes, filled as four 32-bit words, and becomes 32 hex digits for xauth.
    QByteArray cookie(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(cookie.data()), 4);
    const QString hex = QString::fromLatin1(cookie.toHex());
    const QString serverAuth = m_dir.filePath(QStringLiteral("server"));
    // The server reads its file at start, before its number is known: the
    // entry's display is any.
    if (!Xauth({QStringLiteral("-q"), QStringLiteral("-f"), serverAuth, QStringLiteral("add"),
                QStringLiteral(":0"), QStringLiteral("MIT-MAGIC-COOKIE-1"), hex},
               error)) {
        return false;
    }
    // Another attempt follows only when a server announces no display or cannot be reached. A
    // program that does not start, or a failing xauth, ends Start at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto server = std::make_unique<QProcess>();
        // -noreset: the server would start over each time its last client
        // leaves (a probe, a short xdotool), refusing whoever connects
        // meanwhile, so a program started just then finds no display.
        server->start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-auth"),
                       serverAuth});
        if (!server->waitForStarted(Patience(10000))) {
            *error = QStringLiteral("Xvfb did not start: ") + server->errorString();
            return false;
        }
        // With -displayfd 1 the server picks a free display and writes its number and a line break
        // to standard output. Output may arrive in pieces, so the line break marks the number as
        // whole: without it, a 1 could be the start of 12. A server that exits ends the wait
        // early.
        QByteArray number;
        WaitFor(
            [&] {
                number += server->readAllStandardOutput();
                return number.contains('\n') || server->state() == QProcess::NotRunning;
            },
            20000);
        // The plain pointer stays valid after the move, since only ownership passes to m_servers
        // and the process object stays where it is.
        QProcess* started = server.get();
        m_servers.push_back(std::move(server));
        if (!number.contains('\n')) {
            *error = QStringLiteral("Xvfb announced no display: ") +
                     QString::fromLocal8Bit(started->readAllStandardError());
            continue;
        }
        const QString display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        // Clients look their cookie up by display, so this entry needs the real number, unlike the
        // server's. Each attempt writes a file of its own.
        const QString clientAuth = m_dir.filePath(QStringLiteral("client%1").arg(attempt));
        if (!Xauth({QStringLiteral("-q"), QStringLiteral("-f"), clientAuth, QStringLiteral("add"), display,
                    QStringLiteral("MIT-MAGIC-COOKIE-1"), hex},
                   error)) {
            return false;
        }
        // Both members must be set before Environment is called, because it copies them into the
        // probe's variables.
        m_display = display;
        m_clientAuth = clientAuth;
        const QProcessEnvironment env = Environment(QProcessEnvironment::systemEnvironment());
        const bool reached = WaitFor(
            [&] {
                if (started->state() != QProcess::Running) {
                    return false;
                }
                QProcess probe;
                probe.setProcessEnvironment(env);
                probe.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
                // xdotool can answer only after it has connected, so success proves the cookie as
                // well as the display.
                return Ended(probe, 5000) && probe.exitStatus() == QProcess::NormalExit &&
                       probe.exitCode() == 0;
            },
            10000);
        if (reached) {
            return true;
        }
        *error = QStringLiteral("display %1 announced by Xvfb could not be reached").arg(display);
        qWarning("%s; another server is started beside it", qPrintable(*error));
        // Cleared so that Environment does not hand out a display that failed its probe.
        m_display.clear();
        m_clientAuth.clear();
    }
    return false;
}

bool VirtualScreen::Kill()
{
    bool ended = true;
    for (const auto& server : m_servers) {
        if (server->state() != QProcess::NotRunning) {
            server->kill();
            // Ended stands left of the && so that each killed server is waited for even after an
            // earlier one has failed to end.
            ended = Ended(*server, 5000) && ended;
        }
    }
    return ended;
}

QProcessEnvironment VirtualScreen::Environment(QProcessEnvironment base) const
{
    // Toolkits that prefer Wayland would otherwise open their windows in the desktop session
    // instead of on this screen.
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    base.insert(QStringLiteral("DISPLAY"), m_display);
    base.insert(QStringLiteral("XAUTHORITY"), m_clientAuth);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return base;
}

} // namespace testsupport
