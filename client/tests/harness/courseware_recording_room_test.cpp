// The courseware recording's off-screen renderer in a real class: the H5
// lesson's course asks for its courseware to be recorded (its AV room's
// client information), so student1's QZClient, entering it against
// tavlo-backend, starts the recording tool, whose frames reach the room
// service (read through the client's control socket). Killed, the tool
// comes back, is told the courseware again and frames flow again; the
// client's end ends it, in a class of two clients, and leaves no process of
// its own behind.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

constexpr quint64 kLesson = 900021;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 30000;

// The recording tool this client started: its pid, or 0. Known by its
// program and its command line, which names the client's own log folder.
qint64 ToolOf(const roomharness::RoomClient& client, QString* commandLine = nullptr)
{
    const QString profile = QFileInfo(client.ProfileDir()).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().section('/', -1) !=
            QLatin1String("QZRecordTool")) {
            continue;
        }
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QList<QByteArray> arguments = file.readAll().split('\0');
        for (const QByteArray& argument : arguments) {
            const QString text = QString::fromUtf8(argument);
            if (text.startsWith(QLatin1String("--log_path=")) &&
                QFileInfo(text.mid(11)).canonicalFilePath().startsWith(profile + '/')) {
                if (commandLine != nullptr) {
                    *commandLine = QString::fromUtf8(arguments.join(' '));
                }
                return pid;
            }
        }
    }
    return 0;
}

// The recording tools' logs in the client's profile, together.
QString ToolLogs(const roomharness::RoomClient& client)
{
    return roomharness::ProfileLogs(client.ProfileDir(), QStringLiteral("QZRecordTool_*.log"));
}

// The tool of pid was told to show the lesson's courseware page.
bool ToolLoadedTheLesson(const roomharness::RoomClient& client, qint64 pid)
{
    const QRegularExpression loaded(
        QStringLiteral("\\[%1\\] application will load this url : \\S+/h5course/%2/index\\.html")
            .arg(pid)
            .arg(kLesson));
    return ToolLogs(client).contains(loaded);
}

quint64 RenderFrames(roomharness::RoomClient& client)
{
    return roomharness::NumberOf(client.Ask({{"cmd", "recording"}}).value("renderFrames"));
}

// New off-screen frames keep arriving in the room service: more beyond
// those counted now.
bool FramesFlow(roomharness::RoomClient& client, quint64 more)
{
    const quint64 from = RenderFrames(client);
    return testsupport::WaitFor([&]() { return RenderFrames(client) >= from + more; }, kStepMs);
}

// The state letter and the parent of pid, from the kernel's line for it
// (after the program's name, which may hold anything).
bool StateOf(qint64 pid, char* state, qint64* parent)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = file.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty()) {
        return false;
    }
    *state = fields.at(0).at(0);
    *parent = fields.at(1).toLongLong();
    return true;
}

bool Alive(qint64 pid)
{
    char state = 0;
    qint64 parent = 0;
    return StateOf(pid, &state, &parent) && state != 'Z' && state != 'X';
}

// pid and every process below it now.
QList<qint64> ProcessTree(qint64 pid)
{
    QList<qint64> tree{pid};
    bool grew = true;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    while (grew) {
        grew = false;
        for (const QString& entry : entries) {
            bool numeric = false;
            const qint64 other = entry.toLongLong(&numeric);
            char state = 0;
            qint64 parent = 0;
            if (numeric && !tree.contains(other) && StateOf(other, &state, &parent) &&
                tree.contains(parent) && state != 'Z' && state != 'X') {
                tree << other;
                grew = true;
            }
        }
    }
    return tree;
}

// Those of pids still running, with their programs.
QString StillRunning(const QList<qint64>& pids)
{
    QString left;
    for (const qint64 pid : pids) {
        if (Alive(pid)) {
            left += QStringLiteral("%1 %2\n").arg(pid).arg(
                QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget());
        }
    }
    return left;
}

// The client's end, its tool's and every process it started, by pid.
void EndLeavesNothing(roomharness::RoomClient& client, qint64 tool)
{
    QList<qint64> tree = ProcessTree(client.Pid());
    if (tool != 0 && !tree.contains(tool)) {
        tree << ProcessTree(tool);
    }
    EXPECT_EQ(client.Quit(), 0);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return StillRunning(tree).isEmpty(); }, kStepMs))
        << "left behind:\n"
        << StillRunning(tree).toStdString();
    for (const qint64 pid : tree) {
        if (Alive(pid)) {
            ::kill(pid_t(pid), SIGKILL);
        }
    }
}

using CoursewareRecordingRoom = roomharness::RoomTest;

} // namespace

TEST_F(CoursewareRecordingRoom, TheClassStartsTheRecordingToolAndItsFramesReachTheRoomAgainAfterAKill)
{
    // The lesson's course asks for its courseware recorded.
    QString error;
    ASSERT_TRUE(testsupport::BackendProcess::SeedWithCourseMember(
        data.Path() + "/backend", kLesson, QStringLiteral("avClientInfo"),
        QStringLiteral(R"({"record_student_textbook_v4": "1"})"), &error))
        << error.toStdString();
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());

    ASSERT_NO_FATAL_FAILURE(EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)},
                                     QStringLiteral("RoomDialog1V1"), kEnterMs));

    // The room's message engine started the tool with its command line.
    qint64 tool = 0;
    QString commandLine;
    ASSERT_TRUE(testsupport::WaitFor([&]() { return (tool = ToolOf(student, &commandLine)) != 0; }, kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(commandLine.contains(QLatin1String("--server_unique_id=PI_HIW_03778666")))
        << commandLine.toStdString();
    EXPECT_TRUE(commandLine.contains(QLatin1String("--cef_width=1280 --cef_height=720")))
        << commandLine.toStdString();

    // It was told to show the lesson's courseware, and its frames reach the
    // room service, new ones again and again.
    EXPECT_TRUE(testsupport::WaitFor([&]() { return ToolLoadedTheLesson(student, tool); }, kStepMs))
        << ToolLogs(student).right(4000).toStdString();
    ASSERT_TRUE(FramesFlow(student, 3)) << RenderFrames(student) << "\n"
                                        << student.Logs().right(6000).toStdString();

    // Killed, it is started again, is told the kept order again, and frames
    // flow again.
    ASSERT_EQ(::kill(pid_t(tool), SIGKILL), 0);
    qint64 again = 0;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            again = ToolOf(student);
            return again != 0 && again != tool;
        },
        kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return ToolLoadedTheLesson(student, again); }, kStepMs))
        << ToolLogs(student).right(4000).toStdString();
    EXPECT_TRUE(FramesFlow(student, 3)) << RenderFrames(student) << "\n"
                                        << student.Logs().right(6000).toStdString();

    // The client's end is the tool's, and neither leaves a process behind;
    // nor does the other client's end, with or without a tool of its own.
    EndLeavesNothing(student, again);
    EXPECT_EQ(ToolOf(student), 0);
    EndLeavesNothing(teacher, ToolOf(teacher));
}
