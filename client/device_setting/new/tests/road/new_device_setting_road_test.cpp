// The new device setting dialog as the seeded student meets it: the real
// QZClient program signed in against the stand-in, over the stand-in
// engine's synthetic devices. The caption's device button opens the dialog;
// the camera tab shows the moving picture; the second camera flipped and
// the second microphone, confirmed with Sure, are in the device files and
// selected again by the next opening and by the next class (the room's
// device dialog starts on them); the engine library leaves the process with
// the dialog.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

constexpr int kStepMs = 60000;
constexpr quint64 kLesson = 900001;
constexpr quint64 kStudent = 20001;

using roomharness::RoomClient;

void Step(const char* what)
{
    std::fprintf(stderr, "new device setting road: %s\n", what);
}

bool EngineMapped(qint64 pid)
{
    return testsupport::CodeMapped(QStringLiteral("libAVRTStrell.so"), pid);
}

// The named device file of the program's per-user folder (mic.json,
// camera.json).
QJsonObject DeviceFile(RoomClient& client, const QString& name)
{
    const QProcessEnvironment env = client.Environment();
    const QString data = env.value(QStringLiteral("XDG_DATA_HOME"),
                                   env.value(QStringLiteral("HOME")) + QStringLiteral("/.local/share"));
    QDirIterator it(data, {name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            return QJsonDocument::fromJson(file.readAll()).object();
        }
    }
    return QJsonObject();
}

// The preview paints on and on: a first frame, then ten more.
bool PreviewMoves(RoomClient& client)
{
    const auto painted = [&client] {
        return client.Get(QStringLiteral("nds_camera_preview"), {QStringLiteral("framesPainted")})
            .value("framesPainted")
            .toVariant()
            .toULongLong();
    };
    quint64 first = 0;
    return testsupport::WaitFor([&] { return (first = painted()) > 0; }, kStepMs) &&
           testsupport::WaitFor([&] { return painted() >= first + 10; }, kStepMs);
}

// The pids of the program's children whose command is the named one.
QList<qint64> ChildrenNamed(qint64 parent, const QByteArray& name)
{
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (comm) state ppid ...": the command may hold spaces.
        const QByteArray text = stat.readAll();
        const int open = text.indexOf('(');
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (open > 0 && close > open && rest.size() > 1 && text.mid(open + 1, close - open - 1) == name &&
            rest.at(1).toLongLong() == parent) {
            pids << pid;
        }
    }
    return pids;
}

QString Text(RoomClient& client, const QString& name)
{
    return client.Get(name, {QStringLiteral("currentText")}).value("currentText").toString();
}

TEST(NewDeviceSettingRoad, TheStudentsChoicesAreKept)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    data.setAutoRemove(qEnvironmentVariableIsEmpty("TAVLO_TEST_KEEP"));
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    RoomClient student;
    ASSERT_TRUE(student.Start(backend, data.path() + "/student", "student1",
                              backend.Password(QStringLiteral("student1")), {}))
        << student.Error().toStdString();
    const auto logs = [&] { return student.Logs().right(8000).toStdString(); };
    const qint64 pid = student.Pid();
    ASSERT_TRUE(student.WaitShown(QStringLiteral("button_device_setting_"), kStepMs)) << logs();

    Step("caption device button");
    ASSERT_TRUE(student.PressQueued(QStringLiteral("button_device_setting_")).value("ok").toBool());
    ASSERT_TRUE(student.WaitShown(QStringLiteral("new_device_setting"), kStepMs)) << logs();
    EXPECT_TRUE(EngineMapped(pid));
    EXPECT_FALSE(Text(student, QStringLiteral("nds_mic_box")).isEmpty()) << "the microphones are listed";

    Step("camera tab");
    ASSERT_TRUE(student.Press(QStringLiteral("nds_tab_camera")).value("ok").toBool());
    ASSERT_TRUE(student.WaitShown(QStringLiteral("nds_camera_box"), kStepMs));
    ASSERT_TRUE(PreviewMoves(student)) << "the preview shows the moving picture\n" << logs();
    ASSERT_TRUE(student.Ask({{"cmd", "activate"}, {"name", "nds_camera_box"}, {"text", "Synthetic camera 2"}})
                    .value("ok")
                    .toBool());
    ASSERT_TRUE(student.Press(QStringLiteral("nds_flip_box")).value("ok").toBool());

    Step("voice tab");
    ASSERT_TRUE(student.Press(QStringLiteral("nds_tab_audio")).value("ok").toBool());
    ASSERT_TRUE(student.WaitShown(QStringLiteral("nds_mic_box"), kStepMs));
    ASSERT_TRUE(
        student.Ask({{"cmd", "activate"}, {"name", "nds_mic_box"}, {"text", "Synthetic microphone 2"}})
            .value("ok")
            .toBool());
    Step("sure");
    ASSERT_TRUE(student.Press(QStringLiteral("nds_sure")).value("ok").toBool());
    ASSERT_TRUE(student.WaitGone(QStringLiteral("new_device_setting"), kStepMs)) << logs();
    EXPECT_TRUE(testsupport::WaitFor([&] { return !EngineMapped(pid); }, kStepMs))
        << "the engine library is unloaded";
    // The program's disk writer puts the choices on disk after the close.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            for (const char* name : {"camera.json", "mic.json", "speaker.json"}) {
                if (DeviceFile(student, name).value("onlyid").toString().isEmpty()) {
                    return false;
                }
            }
            return true;
        },
        kStepMs));
    const QJsonObject camera = DeviceFile(student, "camera.json");
    EXPECT_EQ(camera.value("onlyid").toString(), "synthetic-camera-1");
    EXPECT_EQ(camera.value("ver_mirror").toInt(), 1);
    EXPECT_EQ(DeviceFile(student, "mic.json").value("onlyid").toString(), "synthetic-mic-1");
    EXPECT_FALSE(DeviceFile(student, "speaker.json").value("onlyid").toString().isEmpty());

    Step("next opening");
    ASSERT_TRUE(student.PressQueued(QStringLiteral("button_device_setting_")).value("ok").toBool());
    ASSERT_TRUE(student.WaitShown(QStringLiteral("new_device_setting"), kStepMs)) << logs();
    EXPECT_EQ(Text(student, QStringLiteral("nds_mic_box")), "Synthetic microphone 2");
    ASSERT_TRUE(student.Press(QStringLiteral("nds_tab_camera")).value("ok").toBool());
    ASSERT_TRUE(student.WaitShown(QStringLiteral("nds_camera_box"), kStepMs));
    EXPECT_EQ(Text(student, QStringLiteral("nds_camera_box")), "Synthetic camera 2");
    EXPECT_TRUE(
        student.Get(QStringLiteral("nds_flip_box"), {QStringLiteral("checked")}).value("checked").toBool());
    ASSERT_TRUE(student.Press(QStringLiteral("nds_cancel")).value("ok").toBool());
    ASSERT_TRUE(student.WaitGone(QStringLiteral("new_device_setting"), kStepMs)) << logs();
    EXPECT_EQ(student.Quit(), 0);

    // The next class: the same profile enters the seed lesson; the room's
    // device dialog opens on the devices chosen above.
    Step("next class");
    RoomClient again;
    again.AddTestModeValue(QStringLiteral("NoRoomDeviceDetect"), QStringLiteral("0"));
    ASSERT_TRUE(again.Start(
        backend, student.ProfileDir(), "student1", backend.Password(QStringLiteral("student1")),
        {QStringLiteral("tavlo://shellopen/data=") + roomharness::EnterClassPayload(kLesson, kStudent, 0)}))
        << again.Error().toStdString();
    ASSERT_TRUE(again.WaitShown(QStringLiteral("DeviceDetectDialog"), 2 * kStepMs))
        << again.Logs().right(8000).toStdString();
    const auto shows = [&](const QString& combo, const QString& text) {
        return testsupport::WaitFor([&] { return Text(again, combo) == text; }, kStepMs);
    };
    EXPECT_TRUE(shows(QStringLiteral("camera_comboBox"), QStringLiteral("Synthetic camera 2")))
        << Text(again, QStringLiteral("camera_comboBox")).toStdString();
    EXPECT_TRUE(shows(QStringLiteral("mic_comboBox"), QStringLiteral("Synthetic microphone 2")))
        << Text(again, QStringLiteral("mic_comboBox")).toStdString();
    EXPECT_TRUE(
        again.Get(QStringLiteral("tb_checkBox"), {QStringLiteral("checked")}).value("checked").toBool())
        << "the flip comes along";
    EXPECT_EQ(again.Quit(), 0) << again.Logs().right(4000).toStdString();
}

// Role style 1 with the common config.ini's TeacherDialog: the device
// button opens the dialog with its Performance tab; Start runs the real
// pico-speed as the program's child and Stop ends it.
TEST(NewDeviceSettingRoad, TheTeachersPerformanceTab)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    data.setAutoRemove(qEnvironmentVariableIsEmpty("TAVLO_TEST_KEEP"));
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    RoomClient teacher;
    teacher.AddWriterOptions({QStringLiteral("--teacher-device-dialog")});
    ASSERT_TRUE(teacher.Start(backend, data.path() + "/teacher", "teacher1",
                              backend.Password(QStringLiteral("teacher1")), {}))
        << teacher.Error().toStdString();
    const auto logs = [&] { return teacher.Logs().right(8000).toStdString(); };
    const qint64 pid = teacher.Pid();
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("button_device_setting_"), kStepMs)) << logs();

    Step("teacher's device button");
    ASSERT_TRUE(teacher.PressQueued(QStringLiteral("button_device_setting_")).value("ok").toBool());
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("new_device_setting"), kStepMs)) << logs();
    ASSERT_TRUE(teacher.Press(QStringLiteral("nds_tab_performance")).value("ok").toBool()) << logs();
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("omniperf_stages"), kStepMs));
    EXPECT_FALSE(teacher.Find(QStringLiteral("omniperf_result")).value("visible").toBool());

    Step("start and stop");
    // (The silent detection may run a pico-speed of its own.)
    const QList<qint64> before = ChildrenNamed(pid, "pico-speed");
    ASSERT_TRUE(teacher.Press(QStringLiteral("omniperf_start")).value("ok").toBool());
    qint64 probe = 0;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            for (const qint64 child : ChildrenNamed(pid, "pico-speed")) {
                if (!before.contains(child)) {
                    probe = child;
                }
            }
            return probe != 0;
        },
        kStepMs))
        << "pico-speed runs as the program's child\n"
        << logs();
    ASSERT_TRUE(teacher.Press(QStringLiteral("omniperf_start")).value("ok").toBool());
    EXPECT_TRUE(
        testsupport::WaitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(probe)); }, kStepMs))
        << "Stop ends it";
    ASSERT_TRUE(teacher.Press(QStringLiteral("nds_cancel")).value("ok").toBool());
    ASSERT_TRUE(teacher.WaitGone(QStringLiteral("new_device_setting"), kStepMs)) << logs();
    EXPECT_EQ(teacher.Quit(), 0);
}

} // namespace

// A class handed over (a second start of the program, as the browser does)
// while the dialog holds the engine: the dialog closes and gives the engine
// back before the room is made.
TEST(NewDeviceSettingRoad, AClassHandedOverWhileTheDialogIsOpenClosesItFirst)
{
    // A short folder: the instance socket's path must fit an address.
    QTemporaryDir data(QDir::tempPath() + QStringLiteral("/nds-XXXXXX"));
    ASSERT_TRUE(data.isValid());
    data.setAutoRemove(qEnvironmentVariableIsEmpty("TAVLO_TEST_KEEP"));
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    RoomClient student;
    ASSERT_TRUE(student.Start(backend, data.path() + "/student", "student1",
                              backend.Password(QStringLiteral("student1")), {}))
        << student.Error().toStdString();
    const auto logs = [&] { return student.Logs().right(8000).toStdString(); };
    ASSERT_TRUE(student.WaitShown(QStringLiteral("button_device_setting_"), kStepMs)) << logs();
    ASSERT_TRUE(student.PressQueued(QStringLiteral("button_device_setting_")).value("ok").toBool());
    ASSERT_TRUE(student.WaitShown(QStringLiteral("new_device_setting"), kStepMs)) << logs();
    ASSERT_TRUE(EngineMapped(student.Pid()));

    Step("hand-over");
    ASSERT_TRUE(student.RunHelper(
        QStringLiteral("QZClient"),
        {QStringLiteral("tavlo://shellopen/data=") + roomharness::EnterClassPayload(kLesson, kStudent, 0)},
        nullptr))
        << student.Error().toStdString();
    ASSERT_TRUE(student.WaitGone(QStringLiteral("new_device_setting"), kStepMs)) << logs();
    ASSERT_TRUE(student.WaitShown(QStringLiteral("RoomDialog1V1"), kStepMs)) << logs();
    EXPECT_TRUE(student.Logs().contains("a class takes the media engine: the dialog closes")) << logs();
    EXPECT_EQ(student.Quit(), 0);
}
