#pragma once

// The shared part of the one-member programs that the two-process tests and
// the benches drive (chat-probe, tools-probe, chat-bench-member): their
// "--name value" options, the course and room records of their class, the
// sign-in against a running back-end stand-in, one JSON line per event out
// on stdout and one JSON command per line in on stdin.
//
// Options every member takes: --signalling N --http N --uid U --nick NAME
// --class C --role-style R --token T --teacher U, and --ca FILE for a
// stand-in over TLS. Commands every member takes: {"op":"quit"}. Lines
// every member prints: {"signal":"ready"} once signed in and its room is
// built, "member" (uid) for each member seen entering, "error" (what).
#include "bus/BroadcastSignalManager.h"
#include "http/HttpSettings.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "records/IQZUser.h"
#include "records/QZCourse.h"
#include "room/IQZRoom.h"
#include "standin/SettingsWriter.h"
#include "svc/SVCManager.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <utility>

namespace probe {

inline void Print(const QJsonObject& line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

// The member's class: its id and teacher. With a course role the course
// answers that role (10003) and 0 for its other numbers.
class Course final : public QZCourse
{
public:
    Course(quint64 id, quint64 teacher, int role = -1) : m_id(id), m_teacher(teacher), m_role(role) {}
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return m_id; }
    quint64 GetId() const override { return m_id; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(0); }
    int GetIntValue(unsigned key) const override
    {
        if (m_role < 0) {
            return QZCourse::GetIntValue(key);
        }
        return key == 10003 ? m_role : 0;
    }
    quint64 GetInt64Value(unsigned key) const override
    {
        return key == 30002 ? m_teacher : key == 30003 ? (m_teacher & 0x00FFFFFFFFFFFFFFull) : 0;
    }

private:
    quint64 m_id;
    quint64 m_teacher;
    int m_role;
};

// The room's feature list, as the room service reads it.
class Room final : public IQZRoom
{
public:
    explicit Room(QString features = QString()) : m_features(std::move(features)) {}
    bool GetFeatures(QString& out) override
    {
        out = m_features;
        return true;
    }

private:
    QString m_features;
};

class Member : public QObject
{
public:
    // False without the uid, the class, both ports or one of the further
    // options required.
    bool Configure(const QStringList& args, const QStringList& required = {})
    {
        for (int i = 1; i + 1 < args.size(); i += 2) {
            m_options.insert(args[i], args[i + 1]);
        }
        for (const QString& option : required) {
            if (Option(option).isEmpty()) {
                return false;
            }
        }
        return Option("--uid").toULongLong() != 0 && Option("--class").toULongLong() != 0 &&
               Option("--signalling").toUShort() != 0 && Option("--http").toUShort() != 0;
    }

    QString Option(const QString& name, const QString& fallback = QString()) const
    {
        return m_options.value(name, fallback);
    }

    // Points the profile at the stand-in, starts the browser engine and
    // signs in; the room is built once signed in, and commands are read
    // from then on.
    void Start()
    {
        standin::Settings settings;
        settings.ports.signalling = Option("--signalling").toUShort();
        settings.ports.http = Option("--http").toUShort();
        settings.caFile = Option("--ca");
        QString error;
        if (!standin::Write(settings, &error)) {
            Print({{"signal", "error"}, {"what", error}});
            QCoreApplication::exit(1);
            return;
        }
        if (!settings.caFile.isEmpty()) {
            HttpSettings::SetCaBundlePath(settings.caFile);
        }
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
        BeforeSignIn();
        using B = BroadcastSignalManager;
        B* bus = B::GetInstance();
        connect(bus, &B::signal_IServiceLoginCallback_OnLoginStateChanged, this,
                [this](QZLoginState state, QString) {
                    if (state == QZ_LOGIN_SIGNED_IN && !m_built) {
                        m_built = true;
                        BuildRoom();
                    }
                });
        // The class is entered once the other member is seen there.
        const auto member = [](QSharedPointer<IQZRemoteUser> user) {
            if (user) {
                Print({{"signal", "member"}, {"uid", QString::number(user->GetUID())}});
            }
        };
        connect(bus, &B::signal_IServiceQZRoomUserCallback2_OnUserEnterRoom, this, member);
        connect(bus, &B::signal_IServiceQZRoomUserCallback2_OnTeacherEnterRoom, this, member);
        const quint64 uid = Option("--uid").toULongLong();
        const int roleStyle = RoleStyle();
        const QString token = Option("--token");
        const QJsonObject user{{"nickName", Option("--nick", QString::number(uid))},
                               {"userImg", ""},
                               {"type", roleStyle == 1 ? "tea" : "stu"},
                               {"chatToken", token},
                               {"ssoToken", token},
                               {"relId", qint64(uid & 0x00FFFFFFFFFFFFFFull)},
                               {"roleStyle", roleStyle}};
        SVCManager* facade = SVCManager::GetInstance();
        if (!facade->GetEditableQZUser()->ParseUserInfo(user) || !facade->LoginQZServer(false)) {
            Print({{"signal", "error"}, {"what", "sign-in not started"}});
            QCoreApplication::exit(1);
            return;
        }
        m_stdin = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        connect(m_stdin.get(), &QSocketNotifier::activated, this, &Member::OnCommand);
    }

protected:
    int RoleStyle() const { return Option("--role-style").toInt(); }
    std::unique_ptr<Course> MakeCourse(int role = -1) const
    {
        return std::make_unique<Course>(Option("--class").toULongLong(), Option("--teacher").toULongLong(),
                                        role);
    }

    // What the member connects before the sign-in starts.
    virtual void BeforeSignIn() {}
    // Once signed in: the room of the member, then the "ready" line.
    virtual void BuildRoom() = 0;
    // Each command but "quit".
    virtual void Run(const QJsonObject& command) = 0;

private:
    void OnCommand()
    {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            m_stdin->setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        m_buffer.append(chunk, int(n));
        int end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end).trimmed();
            m_buffer.remove(0, end + 1);
            if (line.isEmpty()) {
                continue;
            }
            const QJsonObject command = QJsonDocument::fromJson(line).object();
            if (command.value("op").toString() == QLatin1String("quit")) {
                QCoreApplication::exit(0);
                return;
            }
            Run(command);
        }
    }

    QMap<QString, QString> m_options;
    bool m_built = false;
    std::unique_ptr<QSocketNotifier> m_stdin;
    QByteArray m_buffer;
};

// The main() of a member program.
template <typename M> int Main(int argc, char** argv, const QStringList& required, const char* usage)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    LogManager::InitInstance(
        {LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER});
    M member;
    if (!member.Configure(app.arguments(), required)) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 1;
    }
    member.Start();
    return app.exec();
}

} // namespace probe
