// The demo as a new user walks it: scripts/demo started as the README says
// (without its install and build steps, which the test's build already did),
// on a virtual X server; the agreement, the sign-in page, the lesson list and
// the class window driven with real pointer and key events (xdotool), the
// places to press found through the client's test-mode control socket; then
// the hand-over command the demo prints opens the class too.
#include "LogText.h"
#include "common/AppPaths.h"
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Responsive.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int kStartMs = 120000;
constexpr int kStepMs = 30000;
// How long a press or keys may take to show in the client.
constexpr int kTakeMs = 3000;

QString BuildDir()
{
    return QDir(testsupport::BinDir()).absoluteFilePath(QStringLiteral(".."));
}

// A process in a group of its own, so that a stop reaches what it started.
// What is left of the group once the process has gone is ended with it: a
// program's fork that never reached its exec (under the thread checker a
// fork of the browser engine's can hang in the checker's own lock before
// it, where a SIGTERM waits for a point the child never reaches), whose
// parent then ends without it.
class GroupProcess : public QProcess
{
public:
    GroupProcess()
    {
        connect(this, &QProcess::started, this, [this] { m_group = pid_t(processId()); });
    }
    ~GroupProcess() override { EndGroup(); }
    GroupProcess(const GroupProcess&) = delete;
    GroupProcess& operator=(const GroupProcess&) = delete;

    // To every process of the group (the pid is kept: processId() is 0 once
    // the process has ended, and a kill of group 0 is the caller's own).
    void SignalGroup(int signal)
    {
        if (m_group > 0) {
            ::kill(-m_group, signal);
        }
    }
    void EndGroup()
    {
        SignalGroup(SIGKILL);
        m_group = 0;
    }

protected:
    void setupChildProcess() override { ::setpgid(0, 0); }

private:
    pid_t m_group = 0;
};

// The demo script, its printed lines gathered as they come.
class Demo
{
public:
    ~Demo() { Stop(); }

    bool Start(const QString& dataDir, const QString& controlPath, const QStringList& arguments = {},
               const QList<QPair<QString, QString>>& settings = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& setting : settings) {
            env.insert(setting.first, setting.second);
        }
        env.insert(QStringLiteral("BUILD_DIR"), BuildDir());
        env.insert(QStringLiteral("TAVLO_DEMO_DATA"), dataDir);
        env.insert(QStringLiteral("TAVLO_DEMO_SKIP_BUILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("TAVLO_DEMO_CONTROL_SOCKET"), controlPath);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("bash"),
                        QStringList{testsupport::SourceDir() + QStringLiteral("/scripts/demo")} + arguments);
        return m_process.waitForStarted(testsupport::Patience(10000));
    }

    // Waits for a printed line matching pattern; its first capture.
    QString WaitForLine(const QString& pattern, int timeoutMs)
    {
        const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
        QString captured;
        testsupport::WaitFor(
            [&]() {
                m_output += QString::fromLocal8Bit(m_process.readAll());
                const QRegularExpressionMatch match = re.match(m_output);
                if (match.hasMatch()) {
                    captured = match.captured(1);
                    return true;
                }
                return m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return captured;
    }

    QString Output()
    {
        m_output += QString::fromLocal8Bit(m_process.readAll());
        return m_output;
    }

    bool Running() const { return m_process.state() != QProcess::NotRunning; }

    bool WaitFinished(int timeoutMs)
    {
        return testsupport::WaitFor(
            [&]() {
                Output();
                return !Running();
            },
            timeoutMs);
    }

    void Stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.SignalGroup(SIGTERM);
            if (!testsupport::Ended(m_process, 20000)) {
                m_process.SignalGroup(SIGKILL);
                testsupport::Ended(m_process, 5000);
            }
        }
        m_process.EndGroup();
    }

private:
    GroupProcess m_process;
    QString m_output;
};

// The client's control socket: where a named thing is on the screen. The
// path the demo was given is where the client puts it as it puts every
// socket (AppPaths::SocketPath): a deep profile's lies elsewhere.
class Control
{
public:
    explicit Control(const QString& path) : m_socket(Placed(path)) {}

    QJsonObject Ask(const QJsonObject& request) { return m_socket.Ask(request); }
    QJsonValue PageValue(const QString& name, const QString& script,
                         int timeoutMs = roomharness::kPageReadingMs)
    {
        return m_socket.PageValue(name, script, timeoutMs);
    }

    QJsonObject Find(const QString& name) { return Ask({{"cmd", "find"}, {"name", name}}); }

    // Waits until the named thing shows on the screen.
    QJsonObject WaitShown(const QString& name, int timeoutMs = kStepMs)
    {
        QJsonObject found;
        testsupport::WaitFor(
            [&]() {
                found = Find(name);
                return found.value("visible").toBool();
            },
            timeoutMs);
        return found;
    }

    bool WaitGone(const QString& name, int timeoutMs = kStepMs)
    {
        return testsupport::WaitFor([&]() { return !Find(name).value("visible").toBool(); }, timeoutMs);
    }

private:
    static QString Placed(const QString& path)
    {
        const QFileInfo place(path);
        const QString folder = QDir(place.absolutePath()).canonicalPath();
        return AppPaths::SocketPath(folder.isEmpty() ? place.absolutePath() : folder, place.fileName());
    }

    roomharness::ControlSocket m_socket;
};

bool Xdotool(const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    return testsupport::Ended(tool, 10000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

// A real click in the middle of what the control socket found.
bool Click(const QJsonObject& at)
{
    if (!at.value("visible").toBool()) {
        return false;
    }
    const int x = at.value("x").toInt() + at.value("w").toInt() / 2;
    const int y = at.value("y").toInt() + at.value("h").toInt() / 2;
    // The pause lets the page see the pointer arrive before the press, as a
    // hand would; a press in the same instant as the move can miss a check box.
    return Xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                    QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"),
                    QStringLiteral("1")});
}

bool Type(const QString& text)
{
    return Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

// A press before the window is up and painted is lost, as a user's would
// be: each step presses again until it took.
// The device check the room opens over the classroom once the engine runs
// (modal: nothing else in the room takes a click while it shows), closed
// as a user would.
void DismissDeviceCheck(Control& control)
{
    if (control.Find(QStringLiteral("DeviceDetectDialog")).value("visible").toBool()) {
        Click(control.Find(QStringLiteral("DeviceDetectClose")));
        control.WaitGone(QStringLiteral("DeviceDetectDialog"), 2000);
    }
}

bool PressUntilGone(Control& control, const QString& name, int goneWithinMs = 2000)
{
    return testsupport::WaitFor(
        [&]() {
            DismissDeviceCheck(control);
            Click(control.Find(name));
            return control.WaitGone(name, goneWithinMs);
        },
        kStepMs);
}

// Pressed and typed into until the field holds the text (a press or keys
// before the field has the focus are lost; a busy client takes a while to
// show what it got, so each try waits for it before the next).
bool TypeInto(Control& control, const QString& field, const QString& text)
{
    return testsupport::WaitFor(
        [&]() {
            if (control.Find(field).value("text").toString() == text) {
                return true;
            }
            Click(control.WaitShown(field));
            Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
            Type(text);
            return testsupport::WaitFor(
                [&]() { return control.Find(field).value("text").toString() == text; }, kTakeMs);
        },
        kStepMs);
}

// The agreement, the form's fields and the sign-in press, word for word as
// the README, docs/DEMO.md and the demo's printout say them: "Agree and
// continue" ticks the agreement box under the form as well, so nobody
// presses it (a press would untick it and Login would refuse).
void SignIn(Control& control, const QString& form, const QString& account, const QString& password)
{
    const bool teacher = form == QLatin1String("teacher");
    ASSERT_TRUE(control.WaitShown(QStringLiteral("agreementOk"), kStartMs).value("visible").toBool());
    ASSERT_TRUE(PressUntilGone(control, QStringLiteral("agreementOk")));
    if (teacher) {
        ASSERT_TRUE(control.WaitShown(QStringLiteral("roleSwitch")).value("visible").toBool());
        // The bar toggles between the forms: pressed only while the
        // student's form shows.
        ASSERT_TRUE(testsupport::WaitFor(
            [&]() {
                if (control.Find(QStringLiteral("accountInput")).value("visible").toBool()) {
                    return true;
                }
                Click(control.Find(QStringLiteral("roleSwitch")));
                return control.WaitShown(QStringLiteral("accountInput"), kTakeMs).value("visible").toBool();
            },
            kStepMs));
    }
    const QString box = form + QStringLiteral("AgreementBox");
    ASSERT_TRUE(control.WaitShown(box).value("checked").toBool())
        << "the agreement box is not ticked after \"Agree and continue\"";
    ASSERT_TRUE(
        TypeInto(control, teacher ? QStringLiteral("accountInput") : QStringLiteral("phoneInput"), account));
    ASSERT_TRUE(TypeInto(control,
                         teacher ? QStringLiteral("teacherPasswordInput") : QStringLiteral("passwordInput"),
                         password));
    ASSERT_TRUE(control.Find(box).value("checked").toBool());
    ASSERT_TRUE(PressUntilGone(control, form + QStringLiteral("LoginButton"), 3000));
}

// README step 3: on a new profile the bar recommending the classic device
// check sits at the foot of the timetable window (the main window, before
// any class window exists); "Not now" closes it.
void DeclineDeviceCheckOffer(Control& control)
{
    const QJsonObject bar = control.WaitShown(QStringLiteral("ClassicCheckOffer"));
    ASSERT_TRUE(bar.value("visible").toBool()) << "no device check bar after sign-in";
    const QJsonObject timetable = control.WaitShown(QStringLiteral("enter0"));
    ASSERT_TRUE(timetable.value("visible").toBool());
    EXPECT_FALSE(control.Find(QStringLiteral("RoomDialog1V1")).value("visible").toBool());
    const QJsonObject frame = control.Find(QStringLiteral("MainFrame"));
    if (frame.value("visible").toBool()) {
        EXPECT_EQ(bar.value("y").toInt() + bar.value("h").toInt(),
                  frame.value("y").toInt() + frame.value("h").toInt())
            << "the bar is not at the foot of the timetable window";
    }
    ASSERT_TRUE(PressUntilGone(control, QStringLiteral("ClassicCheckOfferNo")));
    EXPECT_TRUE(control.WaitGone(QStringLiteral("ClassicCheckOffer"), kTakeMs));
}

// The keys of the test-mode files under a demo's profile: the demo itself
// writes none (no client of it runs in test mode); a test adds only its
// control socket and the switches it names.
QStringList TestModeKeys(const QString& profile)
{
    QStringList keys;
    QDirIterator it(profile, {QStringLiteral("TestMode.ini")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QSettings ini(it.next(), QSettings::IniFormat);
        keys += ini.allKeys();
    }
    keys.sort();
    return keys;
}

// Enter on the seeded lesson's card of the student's timetable until its
// class window shows.
bool EnterLesson(Control& control)
{
    return control.WaitShown(QStringLiteral("enter0")).value("visible").toBool() &&
           testsupport::WaitFor(
               [&]() {
                   Click(control.Find(QStringLiteral("enter0")));
                   return control.WaitShown(QStringLiteral("RoomDialog1V1"), 8000).value("visible").toBool();
               },
               kStepMs);
}

// Enter on the first lesson of the teacher's timetable page, clicked with
// the pointer where the page places it, until the class window shows.
bool EnterFromTimetable(Control& control)
{
    const QString page = QStringLiteral("TeacherTimetableWidget");
    const QString room = QStringLiteral("RoomDialog1V1");
    const QString where = QStringLiteral(
        "(function () { var b = document.getElementById('enter0'); if (!b) { return null; }"
        " var r = b.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    // Each try: the page shown, the button's place asked of it, a click there.
    const auto tryEnter = [&]() {
        if (control.Find(room).value("visible").toBool()) {
            return true;
        }
        const QJsonObject found = control.WaitShown(page, 2000);
        const QJsonArray point =
            found.value("visible").toBool() ? control.PageValue(page, where, 3000).toArray() : QJsonArray();
        if (point.size() != 2) {
            return false;
        }
        Click(QJsonObject{{"visible", true},
                          {"x", found.value("x").toInt() + int(point.at(0).toDouble())},
                          {"y", found.value("y").toInt() + int(point.at(1).toDouble())},
                          {"w", 0},
                          {"h", 0}});
        return control.WaitShown(room, 8000).value("visible").toBool();
    };
    if (testsupport::WaitFor(tryEnter, kStepMs)) {
        return true;
    }
    return control.Find(room).value("visible").toBool();
}

using roomharness::ClientLogs;

// Once the demo's clients are gone: none of them held its GUI thread
// longer than the stall limit.
struct StallCheck
{
    explicit StallCheck(const QString& dataDir) : folder(dataDir) {}
    ~StallCheck()
    {
        const QStringList over = testsupport::StallsOverTheLimit(ClientLogs(folder));
        EXPECT_TRUE(over.isEmpty()) << over.join(QLatin1Char('\n')).toStdString();
    }
    QString folder;
};

// As a test ends (after its demo stopped, before its folder goes): every
// window the demo's clients showed had its pictures.
class PicturesChecked
{
public:
    explicit PicturesChecked(QString dataDir) : m_dir(std::move(dataDir)) {}
    ~PicturesChecked()
    {
        const QStringList failures = roomharness::PictureFailures(ClientLogs(m_dir));
        EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    }

private:
    QString m_dir;
};

// The client holding the single-instance lock of the profile whose runtime
// folder this is; 0 when none runs.
qint64 ClientPid(const QString& runtimeDir)
{
    for (const QFileInfo& lock : QDir(runtimeDir).entryInfoList({QStringLiteral("*.lock")}, QDir::Files)) {
        QFile file(lock.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const qint64 pid = file.readLine().trimmed().toLongLong();
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (pid > 0 && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "QZClient") {
            return pid;
        }
    }
    return 0;
}

// The crash packages in the stand-in's object store.
QStringList CrashPackages(const QString& dataDir)
{
    QStringList found;
    QDirIterator it(dataDir + QStringLiteral("/oss"), {QStringLiteral("crash_*.zip")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found << it.next();
    }
    return found;
}

} // namespace

TEST(DemoRoad, SignInListEnterAndHandOverAsTheDemoPrintsThem)
{
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "needs the virtual X server of the test";
    const roomharness::TestFolder data;
    ASSERT_TRUE(data.IsValid());
    // TAVLO_TEST_KEEP=1 keeps the demo's folder (the client's logs) for a look.
    const PicturesChecked pictures(data.Path());
    // (The control socket lives in the client profile's runtime folder.)
    const QString controlPath = data.Path() + QStringLiteral("/first/runtime/control.sock");
    const StallCheck stalls(data.Path());

    Demo demo;
    ASSERT_TRUE(demo.Start(data.Path(), controlPath));
    const QString phone = demo.WaitForLine(QStringLiteral("phone \\+86 (\\d+),"), kStartMs);
    const QString password = demo.WaitForLine(QStringLiteral("phone \\+86 \\d+, password (\\S+)"), 1000);
    const QString handOver =
        demo.WaitForLine(QStringLiteral("hand a class over to it with:\\n\\s*(.+)$"), 1000);
    ASSERT_FALSE(phone.isEmpty()) << demo.Output().toStdString();
    ASSERT_FALSE(password.isEmpty()) << demo.Output().toStdString();
    ASSERT_FALSE(handOver.isEmpty()) << demo.Output().toStdString();
    // What a newcomer reads before the window shows: a screenful at most.
    ASSERT_FALSE(demo.WaitForLine(QStringLiteral("(demo: starting QZClient)"), 1000).isEmpty());
    const QString before =
        demo.Output().left(demo.Output().indexOf(QStringLiteral("demo: starting QZClient")));
    EXPECT_LE(before.count(QLatin1Char('\n')) + 1, 15) << before.toStdString();

    Control control(controlPath);
    // The agreement on first start, then the sign-in page: phone, password,
    // the agreement box, sign in.
    ASSERT_NO_FATAL_FAILURE(SignIn(control, QStringLiteral("student"), phone, password))
        << demo.Output().right(4000).toStdString();
    ASSERT_NO_FATAL_FAILURE(DeclineDeviceCheckOffer(control)) << demo.Output().right(4000).toStdString();
    EXPECT_EQ(TestModeKeys(data.Path() + QStringLiteral("/first")), QStringList{"TestMode/ControlSocket"});
    // The seeded lesson's card on the student's timetable; Enter opens its class window.
    ASSERT_TRUE(EnterLesson(control))
        << QJsonDocument(control.Ask({{"cmd", "windows"}})).toJson().toStdString()
        << demo.Output().right(4000).toStdString();
    // The caption's device-hint button, switched on by the stand-in's demo
    // strategy list as the real service would (no test-mode switch).
    EXPECT_TRUE(control.WaitShown(QStringLiteral("intellisense_ring")).value("visible").toBool());

    // Leave; then the printed hand-over command opens the class again. The
    // window goes first and the room a moment later: a class handed over
    // meanwhile is refused with the client's "already in class" notice, as
    // a user who clicks that quickly is told.
    const QString profile = data.Path() + QStringLiteral("/first");
    const QString roomGone = QStringLiteral("[leave class]OnDestroyRoomControllerSlot");
    const int roomsGone = ClientLogs(profile).count(roomGone);
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            DismissDeviceCheck(control);
            Click(control.Find(QStringLiteral("button_close_room")));
            return control.WaitGone(QStringLiteral("RoomDialog1V1"), 8000);
        },
        kStepMs));
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return ClientLogs(profile).count(roomGone) > roomsGone; }, kStepMs))
        << ClientLogs(profile).right(6000).toStdString();
    QProcess handOverRun;
    handOverRun.start(QStringLiteral("bash"), {QStringLiteral("-c"), handOver});
    ASSERT_TRUE(testsupport::Ended(handOverRun, kStepMs));
    EXPECT_EQ(handOverRun.exitCode(), 0) << handOverRun.readAll().toStdString();
    EXPECT_TRUE(control.WaitShown(QStringLiteral("RoomDialog1V1")).value("visible").toBool())
        << demo.Output().right(4000).toStdString()
        << QJsonDocument(control.Ask({{"cmd", "windows"}})).toJson().toStdString()
        << ClientLogs(profile).right(6000).toStdString();
}

// Two members through the class road with real media: the demo's student
// and, from scripts/demo --second, the seed lesson's teacher, each signed in
// and entered as the demo prints it; each one-to-one room's upper tile
// shows the other member's video moving.
TEST(DemoRoad, StudentAndTeacherSeeEachOthersVideo)
{
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "needs the virtual X server of the test";
    const roomharness::TestFolder data;
    ASSERT_TRUE(data.IsValid());
    const PicturesChecked pictures(data.Path());
    const QString studentControl = data.Path() + QStringLiteral("/first/runtime/student.sock");
    const QString teacherControl = data.Path() + QStringLiteral("/second/runtime/teacher.sock");
    const StallCheck stalls(data.Path());

    Demo student;
    ASSERT_TRUE(student.Start(data.Path(), studentControl));
    const QString phone = student.WaitForLine(QStringLiteral("phone \\+86 (\\d+),"), kStartMs);
    const QString password = student.WaitForLine(QStringLiteral("phone \\+86 \\d+, password (\\S+)"), 1000);
    ASSERT_FALSE(student.WaitForLine(QStringLiteral("(scripts/demo --second)"), 1000).isEmpty())
        << student.Output().toStdString();
    Control studentUi(studentControl);
    ASSERT_NO_FATAL_FAILURE(SignIn(studentUi, QStringLiteral("student"), phone, password))
        << student.Output().right(4000).toStdString();
    ASSERT_TRUE(EnterLesson(studentUi)) << student.Output().right(4000).toStdString();

    Demo teacher;
    ASSERT_TRUE(teacher.Start(data.Path(), teacherControl, {QStringLiteral("--second")}));
    const QString account = teacher.WaitForLine(QStringLiteral("account (\\S+), password"), kStepMs);
    const QString teacherPassword =
        teacher.WaitForLine(QStringLiteral("account \\S+, password (\\S+)"), 1000);
    ASSERT_FALSE(account.isEmpty()) << teacher.Output().toStdString();
    Control teacherUi(teacherControl);
    ASSERT_NO_FATAL_FAILURE(SignIn(teacherUi, QStringLiteral("teacher"), account, teacherPassword))
        << teacher.Output().right(4000).toStdString();
    ASSERT_TRUE(EnterFromTimetable(teacherUi)) << teacher.Output().right(4000).toStdString();
    EXPECT_EQ(TestModeKeys(data.Path() + QStringLiteral("/second")), QStringList{"TestMode/ControlSocket"});

    // The seed lesson's members: teacher1 (10001) and student1 (20001).
    // Moving video: frames go on coming, not one picture.
    constexpr quint64 kTeacher = 10001;
    constexpr quint64 kStudent = 20001;
    constexpr quint64 kMovingFrames = 100;
    const QString studentProfile = data.Path() + QStringLiteral("/first");
    const QString teacherProfile = data.Path() + QStringLiteral("/second");
    // The upper tile of each room shows the other member.
    const auto seesOther = [](Control& ui, quint64 other) {
        const QJsonObject tile = ui.Ask({{"cmd", "get"},
                                         {"name", "above_mediawindow"},
                                         {"props", QJsonArray{"member", "framesShown"}}})
                                     .value("props")
                                     .toObject();
        const QJsonValue member = tile.value("member");
        const quint64 uid = member.isString() ? member.toString().toULongLong() : quint64(member.toDouble());
        return (uid & 0x00FFFFFFFFFFFFFFULL) == other &&
               quint64(tile.value("framesShown").toDouble()) >= kMovingFrames;
    };
    EXPECT_TRUE(testsupport::WaitFor([&]() { return seesOther(studentUi, kTeacher); }, kStepMs))
        << ClientLogs(studentProfile).right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return seesOther(teacherUi, kStudent); }, kStepMs))
        << ClientLogs(teacherProfile).right(6000).toStdString();

    // Both leave (a client asked to quit inside a class stays in it); the
    // teacher's windows cover the student's until its client has gone.
    // The teacher leaves during the class: past the early-leave warning.
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            DismissDeviceCheck(teacherUi);
            Click(teacherUi.Find(QStringLiteral("button_close_room")));
            return teacherUi.WaitShown(QStringLiteral("studentLeftButton"), kTakeMs)
                .value("visible")
                .toBool();
        },
        kStepMs));
    EXPECT_TRUE(PressUntilGone(teacherUi, QStringLiteral("studentLeftButton"), kTakeMs));
    EXPECT_TRUE(teacherUi.WaitGone(QStringLiteral("RoomDialog1V1")));
    teacher.Stop();
    EXPECT_TRUE(PressUntilGone(studentUi, QStringLiteral("button_close_room"), kTakeMs));
}

namespace {

// The stand-in's list of what it issued in this run, and the seed's passwords.
QStringList IssuedSecrets(const QString& dataDir)
{
    QFile ready(dataDir + QStringLiteral("/ready.json"));
    if (!ready.open(QIODevice::ReadOnly)) {
        return {};
    }
    const int port = QJsonDocument::fromJson(ready.readLine()).object().value("http").toInt();
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-sf"), QStringLiteral("--cacert"), dataDir + QStringLiteral("/tls/ca.pem"),
                QStringLiteral("-H"), QStringLiteral("@") + dataDir + QStringLiteral("/admin-secret"),
                QStringLiteral("https://127.0.0.1:%1/_backend/issued_secrets").arg(port)});
    if (!testsupport::Ended(curl, kStepMs) || curl.exitCode() != 0) {
        return {};
    }
    QStringList out;
    for (const QJsonValue& value :
         QJsonDocument::fromJson(curl.readAllStandardOutput()).object()["secrets"].toArray()) {
        out << value.toString();
    }
    return out;
}

// A file's text as someone reading it would see it: the runtime's record
// logs decoded, anything else as its bytes.
QString ReadableText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray head = file.peek(4);
    if (head == QByteArray("\x00\x77\xFE\xFF", 4)) {
        return QString::fromStdString(avrt::test::LogFileText(QFile::encodeName(path).toStdString()));
    }
    return QString::fromLatin1(file.readAll());
}

// Every place in one file where one of the secrets stands, as "name: line".
QStringList SecretsFoundIn(const QString& path, const QString& name, const QStringList& secrets)
{
    QStringList found;
    const QString text = ReadableText(path);
    for (const QString& secret : secrets) {
        // Text files as UTF-8 bytes seen as Latin-1: the secrets are ASCII.
        int at = text.indexOf(secret);
        if (at < 0) {
            continue;
        }
        const int from = text.lastIndexOf('\n', at) + 1;
        const int to = text.indexOf('\n', at);
        found << QStringLiteral("%1: %2").arg(name, text.mid(from, to < 0 ? -1 : to - from).left(400));
    }
    return found;
}

// Every place in the files under folder where one of the secrets stands,
// as "file: line". The secret stores themselves (owner-only files that are
// no logs: saved sign-in, token file, report settings, the browser engine's
// own stores) and sockets are left out: they are where secrets belong.
QStringList SecretsFoundUnder(const QString& folder, const QStringList& secrets)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (!info.isFile() || info.isSymLink()) {
            continue;
        }
        const bool ownerOnly = (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) == 0;
        if (ownerOnly && !info.fileName().contains(QLatin1String("log"), Qt::CaseInsensitive)) {
            continue;
        }
        found += SecretsFoundIn(path, QDir(folder).relativeFilePath(path), secrets);
    }
    return found;
}

} // namespace

// The demo's whole road as its users take it, then a look through every file
// the two clients, their report programs, their media engines, the relay
// service and the notice program wrote, and the stand-in's own log: no seeded
// password, no code and no token the stand-in issued in this run stands in
// any of them.
TEST(DemoSecrets, NoSecretOfTheRoadReachesAFileOfTheClients)
{
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "needs the virtual X server of the test";
    const roomharness::TestFolder data;
    ASSERT_TRUE(data.IsValid());
    QString error;
    // The lesson marked as scripts/demo --class marks it (a young learners'
    // trial class: the caption's stars), before the demo starts, which keeps it.
    ASSERT_TRUE(testsupport::BackendProcess::SeedWithEnterClass(
        data.Path(), 900001, QStringLiteral("{\"courseTypeEx\": 5, \"isShowFt\": 1, \"courseId\": 7001}"),
        &error))
        << error.toStdString();
    const QString studentControl = data.Path() + QStringLiteral("/first/runtime/student.sock");
    const QString teacherControl = data.Path() + QStringLiteral("/second/runtime/teacher.sock");
    const StallCheck stalls(data.Path());
    const PicturesChecked pictures(data.Path());

    // The student and the teacher through the sign-in pages and their timetables.
    Demo student;
    ASSERT_TRUE(student.Start(data.Path(), studentControl));
    const QString phone = student.WaitForLine(QStringLiteral("phone \\+86 (\\d+),"), kStartMs);
    const QString password = student.WaitForLine(QStringLiteral("phone \\+86 \\d+, password (\\S+)"), 1000);
    // The relay service and the web notice as docs/DEMO.md starts and pushes
    // them, from the demo's environment file.
    const QString env = QStringLiteral(". '%1/demo.env' && ").arg(data.Path());
    const QString relayStart =
        env + QStringLiteral("(. \"$DEMO_DATA/first/env.sh\" && \"$DEMO_BIN/HostServiceModule\" -e)");
    const QString noticePush =
        env +
        QStringLiteral(
            "curl --cacert \"$DEMO_CA\" -H \"$DEMO_ADMIN\" -X POST -d \"@$DEMO_DATA/pushes/notice.json\" "
            "$DEMO_HTTP/_backend/signalling/push");
    ASSERT_TRUE(QFileInfo::exists(data.Path() + QStringLiteral("/demo.env")))
        << student.Output().toStdString();
    Control studentUi(studentControl);
    ASSERT_NO_FATAL_FAILURE(SignIn(studentUi, QStringLiteral("student"), phone, password))
        << student.Output().right(4000).toStdString();
    ASSERT_TRUE(EnterLesson(studentUi)) << student.Output().right(4000).toStdString();

    Demo teacher;
    ASSERT_TRUE(teacher.Start(data.Path(), teacherControl, {QStringLiteral("--second")}));
    const QString account = teacher.WaitForLine(QStringLiteral("account (\\S+), password"), kStepMs);
    const QString teacherPassword =
        teacher.WaitForLine(QStringLiteral("account \\S+, password (\\S+)"), 1000);
    Control teacherUi(teacherControl);
    ASSERT_NO_FATAL_FAILURE(SignIn(teacherUi, QStringLiteral("teacher"), account, teacherPassword))
        << teacher.Output().right(4000).toStdString();
    ASSERT_TRUE(EnterFromTimetable(teacherUi)) << teacher.Output().right(4000).toStdString();
    const QString studentProfile = data.Path() + QStringLiteral("/first");
    const QString teacherProfile = data.Path() + QStringLiteral("/second");

    // In the class: a chat line, a star and a page turn from the teacher.
    DismissDeviceCheck(teacherUi);
    DismissDeviceCheck(studentUi);
    const QString line = QStringLiteral("secrets stay home");
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            teacherUi.Ask({{"cmd", "press"}, {"name", "chat_pushButton"}});
            return teacherUi.WaitShown(QStringLiteral("text_chat_edit"), kTakeMs).value("visible").toBool();
        },
        kStepMs));
    teacherUi.Ask({{"cmd", "type"}, {"name", "text_chat_edit"}, {"text", line}, {"enter", false}});
    teacherUi.Ask({{"cmd", "press"}, {"name", "button_send_chat"}});
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            const QJsonArray lines =
                studentUi
                    .Ask({{"cmd", "get"}, {"name", "RoomDialog1V1"}, {"props", QJsonArray{"otherChatLines"}}})
                    .value("props")
                    .toObject()
                    .value("otherChatLines")
                    .toArray();
            return std::any_of(lines.begin(), lines.end(),
                               [&](const QJsonValue& seen) { return seen.toString().endsWith(line); });
        },
        kStepMs))
        << ClientLogs(studentProfile).right(6000).toStdString();
    const auto awardsPlayed = [](Control& ui) {
        return ui
            .Ask({{"cmd", "get"},
                  {"name", "room_mid_widget_container_star"},
                  {"props", QJsonArray{"starAwardsPlayed"}}})
            .value("props")
            .toObject()
            .value("starAwardsPlayed")
            .toInt(0);
    };
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            teacherUi.Ask({{"cmd", "press"}, {"name", "room_star_button"}});
            return testsupport::WaitFor([&]() { return awardsPlayed(teacherUi) >= 1; }, 2000);
        },
        kStepMs))
        << ClientLogs(teacherProfile).right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return awardsPlayed(studentUi) >= 1; }, kStepMs))
        << ClientLogs(studentProfile).right(6000).toStdString();
    // The page's own next button, pressed where the board's page places it.
    const QString board = QStringLiteral("widget_whiteboard");
    const QString pageState =
        QStringLiteral("window.wbState && wbState.ready ? {page: wbState.page, next: (function () {"
                       " var r = document.getElementById('next').getBoundingClientRect();"
                       " return [r.left + r.width / 2, r.top + r.height / 2]; })()} : null");
    const auto boardState = [&](Control& ui) { return ui.PageValue(board, pageState).toObject(); };
    QJsonObject state;
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return (state = boardState(teacherUi)).contains("next"); }, kStartMs))
        << ClientLogs(teacherProfile).right(6000).toStdString();
    const int firstPage = state.value("page").toInt();
    const QJsonArray next = state.value("next").toArray();
    EXPECT_TRUE(
        teacherUi.Ask({{"cmd", "drag"}, {"name", board}, {"points", QJsonArray{next}}}).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return boardState(studentUi).value("page").toInt() == firstPage + 1; }, kStepMs))
        << ClientLogs(studentProfile).right(6000).toStdString();

    // The relay service of the student's profile and a pushed web notice, as
    // the demo prints them.
    GroupProcess relay;
    relay.setProcessChannelMode(QProcess::MergedChannels);
    relay.start(QStringLiteral("bash"), {QStringLiteral("-c"), relayStart});
    ASSERT_TRUE(relay.waitForStarted(testsupport::Patience(10000)));
    const auto logsOf = [&](const QString& pattern) {
        return roomharness::ProfileLogs(studentProfile, pattern);
    };
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            return logsOf(QStringLiteral("HostServiceModule*.log"))
                .contains("Logging in to SVC for configured user 20001");
        },
        kStepMs))
        << logsOf(QStringLiteral("HostServiceModule*.log")).right(4000).toStdString();
    // The push waits for the service's session at the stand-in.
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            QProcess push;
            push.start(QStringLiteral("bash"),
                       {QStringLiteral("-c"), noticePush + QStringLiteral(" -sf -o /dev/null")});
            return testsupport::Ended(push, kStepMs) && push.exitCode() == 0 &&
                   testsupport::WaitFor(
                       [&]() {
                           return logsOf(QStringLiteral("AssistPanel*.log"))
                               .contains("web window displayed, message_id=n1");
                       },
                       5000);
        },
        kStepMs))
        << logsOf(QStringLiteral("AssistPanel*.log")).right(4000).toStdString();

    // What the stand-in issued, asked while it runs; then everything stops
    // and writes what it still holds.
    const QStringList secrets = IssuedSecrets(data.Path());
    EXPECT_TRUE(secrets.contains(password));
    EXPECT_TRUE(secrets.contains(teacherPassword));
    EXPECT_GE(secrets.size(), 8) << secrets.join(' ').toStdString();
    QProcess relayStop;
    relayStop.start(
        QStringLiteral("bash"),
        {QStringLiteral("-c"), QString(relayStart).replace(QStringLiteral("-e)"), QStringLiteral("-t)"))});
    testsupport::Ended(relayStop, kStepMs);
    if (!testsupport::Ended(relay, kStepMs)) {
        relay.SignalGroup(SIGKILL);
        testsupport::Ended(relay, 5000);
    }
    teacher.Stop();
    student.Stop();

    // The look finds a secret where one is: a plain log line and a record of
    // the runtime's log.
    ASSERT_GE(secrets.size(), 2);
    const QString canary = data.Path() + QStringLiteral("/canary");
    ASSERT_TRUE(QDir().mkpath(canary));
    QFile plain(canary + QStringLiteral("/QZClient_canary.log"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write(("url?token=" + secrets.at(0) + "&uid=1\n").toUtf8());
    plain.close();
    const std::u16string recordText = (QStringLiteral("join ") + secrets.at(1)).toStdU16String();
    const std::vector<unsigned char> record =
        avrt::BuildLogRecord(avrt::kRecordLine, 0x1234567u, recordText.data(),
                             std::uint32_t(recordText.size() * sizeof(char16_t)));
    QFile runtime(canary + QStringLiteral("/AVRTStrell8_canary.log"));
    ASSERT_TRUE(runtime.open(QIODevice::WriteOnly));
    runtime.write(reinterpret_cast<const char*>(record.data()), qint64(record.size()));
    runtime.close();
    EXPECT_EQ(SecretsFoundUnder(canary, secrets).size(), 2)
        << SecretsFoundUnder(canary, secrets).join('\n').toStdString();

    QStringList found;
    for (const QString& profile : {studentProfile, teacherProfile}) {
        found += SecretsFoundUnder(profile, secrets);
    }
    // The stand-in's own log too.
    found +=
        SecretsFoundIn(data.Path() + QStringLiteral("/backend.log"), QStringLiteral("backend.log"), secrets);
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

// A crash after the client's first minute (for the test the demo's restart
// setting makes the minute three seconds): the client restarts by itself and
// signs in again, its crash package reaches the stand-in's store while the
// demo keeps the stand-in, and the demo ends when the restarted client quits.
TEST(DemoRoad, ACrashRestartsTheClientSignedInAndItsPackageReachesTheStore)
{
    ASSERT_FALSE(qEnvironmentVariable("DISPLAY").isEmpty()) << "needs the virtual X server of the test";
    const roomharness::TestFolder data;
    ASSERT_TRUE(data.IsValid());
    const PicturesChecked pictures(data.Path());
    const QString controlPath = data.Path() + QStringLiteral("/first/runtime/control.sock");
    // (The single-instance lock lives in the client's own runtime folder.)
    const QString runtime = data.Path() + QStringLiteral("/first/runtime/tavlo");
    constexpr int kMinUptimeSec = 3;

    Demo demo;
    ASSERT_TRUE(demo.Start(data.Path(), controlPath, {},
                           {{QStringLiteral("TAVLO_DEMO_RESTART_UPTIME"), QString::number(kMinUptimeSec)}}));
    const QString phone = demo.WaitForLine(QStringLiteral("phone \\+86 (\\d+),"), kStartMs);
    const QString password = demo.WaitForLine(QStringLiteral("phone \\+86 \\d+, password (\\S+)"), 1000);
    ASSERT_FALSE(password.isEmpty()) << demo.Output().toStdString();
    Control control(controlPath);
    ASSERT_NO_FATAL_FAILURE(SignIn(control, QStringLiteral("student"), phone, password))
        << demo.Output().right(4000).toStdString();
    ASSERT_TRUE(control.WaitShown(QStringLiteral("enter0")).value("visible").toBool())
        << demo.Output().right(4000).toStdString();

    const qint64 crashed = ClientPid(runtime);
    ASSERT_GT(crashed, 0);
    // Past the restart's minimum running time, counted from when the
    // client was seen at the latest.
    QElapsedTimer seen;
    seen.start();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return seen.elapsed() > (kMinUptimeSec + 1) * 1000; },
                                     (kMinUptimeSec + 5) * 1000));
    ASSERT_EQ(::kill(static_cast<pid_t>(crashed), SIGSEGV), 0);

    qint64 restarted = 0;
    // The restarted client is not the test's child: never left behind.
    std::shared_ptr<void> reaper(nullptr, [&](void*) {
        if (restarted > 0 && ClientPid(runtime) == restarted) {
            ::kill(static_cast<pid_t>(restarted), SIGKILL);
        }
    });
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !CrashPackages(data.Path()).isEmpty(); }, kStartMs))
        << demo.Output().right(4000).toStdString()
        << ClientLogs(data.Path() + "/first").right(4000).toStdString();
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            restarted = ClientPid(runtime);
            return restarted > 0 && restarted != crashed;
        },
        kStartMs))
        << demo.Output().right(4000).toStdString()
        << ClientLogs(data.Path() + "/first").right(6000).toStdString();
    // Signed in again with its saved sign-in: the timetable, no sign-in page.
    EXPECT_TRUE(control.WaitShown(QStringLiteral("enter0"), kStartMs).value("visible").toBool())
        << ClientLogs(data.Path() + "/first").right(6000).toStdString();
    EXPECT_FALSE(control.Find(QStringLiteral("studentLoginButton")).value("visible").toBool());
    EXPECT_TRUE(demo.Running()) << demo.Output().right(4000).toStdString();

    // The last client quits: the demo ends and takes the stand-in with it.
    ASSERT_EQ(::kill(static_cast<pid_t>(restarted), SIGTERM), 0);
    EXPECT_TRUE(demo.WaitFinished(kStepMs)) << demo.Output().right(4000).toStdString();
    EXPECT_FALSE(QFileInfo::exists(data.Path() + QStringLiteral("/backend.pid")));
}
