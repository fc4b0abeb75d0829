#include "utils/SessionBus.h"

#include "utils/ProgramRun.h"

#include <QFile>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace sessionbus {

namespace {

// An address no transport takes: the library answers "no bus" at once.
constexpr char kNoBus[] = "disabled:";

std::mutex g_lock;
QString g_note;

} // namespace

QString Address()
{
    const QString given = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!given.isEmpty()) {
        return given;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        return QString();
    }
    // The library's own look-up takes this socket only when it is ours.
    const QString socket = runtime + QStringLiteral("/bus");
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(socket).constData(), &st) != 0 || !S_ISSOCK(st.st_mode) ||
        st.st_uid != ::getuid()) {
        return QString();
    }
    return QStringLiteral("unix:path=") + socket;
}

QString KeepFromLaunching()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_note.isEmpty() || !Address().isEmpty()) {
        return g_note;
    }
    ProgramRun::ChangeEnvironment([] { qputenv("DBUS_SESSION_BUS_ADDRESS", kNoBus); });
    g_note = QStringLiteral("no session bus (DBUS_SESSION_BUS_ADDRESS unset, no bus in the runtime folder): "
                            "none is launched; accessibility, the tray's status notifier and desktop "
                            "notices go without it");
    return g_note;
}

QString Note()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_note;
}

} // namespace sessionbus
