/*
 * Builds the environment for programs started in the user's graphical session. Read begins with
 * the process's own environment, asks the systemd user manager through systemctl for its
 * variables, and copies over the session keys that the process lacks. ParseShowEnvironment turns
 * the tool's output into a lookup table. Without the tool, or when its run fails, the process's
 * own values are the result.
 */
#include "service/SessionEnvironment.h"

#include "utils/ProgramRun.h"

#include <QFileInfo>
#include <QProcessEnvironment>

namespace session_env {
namespace {

constexpr int kManagerWaitMs = 3000;

QString SystemctlPath()
{
    // Absolute paths tried in order, so PATH has no say in which program runs.
    for (const char* path : {"/usr/bin/systemctl", "/bin/systemctl"}) {
        if (QFileInfo(QString::fromLatin1(path)).isExecutable()) {
            return QString::fromLatin1(path);
        }
    }
    return QString();
}

} // namespace

QStringList SessionVariables()
{
    return {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("XAUTHORITY"),
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("XDG_RUNTIME_DIR")};
}

QProcessEnvironment ParseShowEnvironment(const QByteArray& text)
{
    QProcessEnvironment out;
    for (const QByteArray& line : text.split('\n')) {
        const int eq = line.indexOf('=');
        // Skips lines without '=' or with nothing before it, such as the empty piece that split
        // leaves after the last newline. Only the first '=' divides: A=b=c gives A the value b=c.
        if (eq <= 0) {
            continue;
        }
        out.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return out;
}

QProcessEnvironment Read(bool* hasDisplay)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString systemctl = SystemctlPath();
    if (!systemctl.isEmpty()) {
        ProgramRun::Options options;
        options.timeoutMs = kManagerWaitMs;
        options.stopGraceMs = 0;
        const ProgramRun::Result manager = ProgramRun::RunAndWait(
            systemctl, {QStringLiteral("--user"), QStringLiteral("show-environment")}, options);
        if (manager.Ok()) {
            const QProcessEnvironment session = ParseShowEnvironment(manager.output);
            for (const QString& key : SessionVariables()) {
                // Tests for presence, not content: a variable that the process has set to an empty
                // string is kept, and counts as no display below.
                if (!env.contains(key) && session.contains(key)) {
                    env.insert(key, session.value(key));
                }
            }
        }
    }
    // A session that runs its programs offscreen (a headless desktop, the
    // demo without a display) counts as one too.
    *hasDisplay = !env.value(QStringLiteral("DISPLAY")).isEmpty() ||
                  !env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
                  env.value(QStringLiteral("QT_QPA_PLATFORM")) == QLatin1String("offscreen");
    return env;
}

} // namespace session_env
