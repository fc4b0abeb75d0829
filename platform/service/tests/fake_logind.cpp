// logind for tests, on the bus DBUS_SYSTEM_BUS_ADDRESS names: the manager's
// ListSessions and SessionNew, and a session's Unlock. Lines on stdin:
//   new ID UID     a session ID of UID (SessionNew)
//   unlock ID      that session unlocked (Session.Unlock)
// It prints "ready" once it owns its name, then "ok" after each line.
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QList>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

// One row of the session list. The operators below stream the fields in the order (susso), which
// the reading side has to share, so a change here needs the same change there.
struct LogindSession
{
    QString id;
    uint uid = 0;
    QString user;
    QString seat;
    QDBusObjectPath path;
};
Q_DECLARE_METATYPE(LogindSession)
using LogindSessions = QList<LogindSession>;
Q_DECLARE_METATYPE(LogindSessions)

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

// Puts its slots and signals on the bus under the interface named in Q_CLASSINFO. It is a child of
// the object that main registers, and Qt D-Bus finds it through that object. Emitting SessionNew
// in main sends the signal out on the bus.
class Manager : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit Manager(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    // Only appended to, by the input handler in main, so an ID given twice is listed twice.
    LogindSessions sessions;

public slots:
    LogindSessions ListSessions() { return sessions; }

signals:
    void SessionNew(const QString& id, const QDBusObjectPath& path);
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<LogindSession>();
    qDBusRegisterMetaType<LogindSessions>();
    QDBusConnection bus = QDBusConnection::systemBus();
    QObject root;
    // Adaptors belong on the heap: root owns this one and deletes it.
    auto* manager = new Manager(&root);
    // The object is registered before the name is claimed, so a client that sees the name finds
    // the manager already there.
    if (!bus.isConnected() || !bus.registerObject("/org/freedesktop/login1", &root) ||
        !bus.registerService("org.freedesktop.login1")) {
        std::fprintf(stderr, "fake-logind: no bus\n");
        return 1;
    }
    std::printf("ready\n");
    // Output to a pipe is buffered; without the flush a waiting test would not see the line.
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&]() {
        char buffer[256];
        // End of input quits the event loop, so a test stops the program by closing its stdin.
        if (!std::fgets(buffer, sizeof buffer, stdin)) {
            QCoreApplication::quit();
            return;
        }
        const QStringList words = QString::fromUtf8(buffer).simplified().split(' ');
        if (words.value(0) == "new" && words.size() == 3) {
            LogindSession s;
            s.id = words[1];
            // Text that is no number gives uid 0. The line "new 7 1000" makes session 7 of uid
            // 1000, with the user name user1000 and a path ending in /session/7.
            s.uid = words[2].toUInt();
            s.user = QStringLiteral("user%1").arg(s.uid);
            s.seat = QStringLiteral("seat0");
            s.path = QDBusObjectPath("/org/freedesktop/login1/session/" + s.id);
            // Listed first, announced second: a client that calls ListSessions on hearing
            // SessionNew must find the row.
            manager->sessions.append(s);
            emit manager->SessionNew(s.id, s.path);
        } else if (words.value(0) == "unlock" && words.size() == 2) {
            // Sent straight from the session's path. No object is registered there, and the ID is
            // not looked up in the list.
            bus.send(QDBusMessage::createSignal("/org/freedesktop/login1/session/" + words[1],
                                                "org.freedesktop.login1.Session", "Unlock"));
        }
        // Lines that match neither command are answered too, so a sender can wait for one ok per
        // line.
        std::printf("ok\n");
        std::fflush(stdout);
    });
    return app.exec();
}

#include "fake_logind.moc"
