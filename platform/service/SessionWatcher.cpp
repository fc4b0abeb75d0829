/*
 * Turns two login-manager signals on the system bus into sessionLogon. Start subscribes the slots,
 * and each slot hands the session's object path to IsOwnSession, which asks the manager for its
 * session list and compares the uid. The streaming operators and the registration in the
 * constructor have to be in place before that list can be decoded.
 */
#include "service/SessionWatcher.h"

#include "thread_marks/LibraryWork.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QList>
#include <unistd.h>

namespace {

const char* const kService = "org.freedesktop.login1";
const char* const kManagerPath = "/org/freedesktop/login1";
const char* const kManagerInterface = "org.freedesktop.login1.Manager";
const char* const kSessionInterface = "org.freedesktop.login1.Session";

// One row of Manager.ListSessions: a(susso).
struct LogindSession
{
    QString id;
    uint uid = 0;
    QString user;
    QString seat;
    QDBusObjectPath path;
};

} // namespace

Q_DECLARE_METATYPE(LogindSession)

namespace {

// Qt works out the D-Bus signature by running this operator on a default value, so the order and
// types of the fields here are what makes the row (susso). The reading operator below must follow
// the same order.
QDBusArgument& operator<<(QDBusArgument& arg, const LogindSession& s)
{
    arg.beginStructure();
    arg << s.id << s.uid << s.user << s.seat << s.path;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, LogindSession& s)
{
    arg.beginStructure();
    arg >> s.id >> s.uid >> s.user >> s.seat >> s.path;
    arg.endStructure();
    return arg;
}

// Qt D-Bus's bus thread makes a connection's last error and hands it over
// under Qt's own lock: its text is copied inside Qt's work, so the text we
// keep and log is made on this thread.
QString LastErrorText(const QDBusConnection& bus)
{
    return thread_checker::LibrarysOwnWork([&] {
        const QString text = bus.lastError().message();
        return QString(text.constData(), text.size());
    });
}

} // namespace

SessionWatcher::SessionWatcher(QObject* parent) : QObject(parent)
{
    // The row and the list are registered separately: QDBusReply compares the reply's signature
    // with that of the list type before it decodes anything.
    qDBusRegisterMetaType<LogindSession>();
    qDBusRegisterMetaType<QList<LogindSession>>();
}

bool SessionWatcher::Start(QString* error)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        *error = LastErrorText(bus);
        if (error->isEmpty()) {
            *error = QStringLiteral("no system bus");
        }
        return false;
    }
    // The Unlock match has an empty path, so it takes the signal from any session object and
    // leaves it to the slot to find out whose it was. If the first subscription fails, the second
    // is not tried.
    const bool heard = bus.connect(kService, kManagerPath, kManagerInterface, QStringLiteral("SessionNew"),
                                   this, SLOT(OnSessionNew(QString, QDBusObjectPath))) &&
                       bus.connect(kService, QString(), kSessionInterface, QStringLiteral("Unlock"), this,
                                   SLOT(OnUnlock(QDBusMessage)));
    if (!heard) {
        *error = LastErrorText(bus);
        return false;
    }
    return true;
}

void SessionWatcher::OnSessionNew(const QString&, const QDBusObjectPath& path)
{
    if (IsOwnSession(path.path())) {
        emit sessionLogon();
    }
}

void SessionWatcher::OnUnlock(const QDBusMessage& message)
{
    if (IsOwnSession(message.path())) {
        emit sessionLogon();
    }
}

bool SessionWatcher::IsOwnSession(const QString& path) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface,
                                                       QStringLiteral("ListSessions"));
    // Blocks the calling slot for up to 5 seconds while the manager answers.
    const QDBusReply<QList<LogindSession>> reply =
        QDBusConnection::systemBus().call(call, QDBus::Block, 5000);
    if (!reply.isValid()) {
        // Without a list the owner is unknown, so the session counts as not ours and no logon is
        // raised. The same holds below for a session that is no longer listed.
        return false;
    }
    for (const LogindSession& session : reply.value()) {
        if (session.path.path() == path) {
            return session.uid == static_cast<uint>(::getuid());
        }
    }
    return false;
}
