// The new device setting dialog as the seeded student meets it: the real
// QZClient program signed in against the stand-in, over the stand-in
// engine's synthetic devices. The caption's device button opens the dialog;
// the camera tab shows the moving picture; the second camera flipped and
// the second microphone, confirmed with Sure, are in the device files and
// selected again by the next opening; the engine library leaves the
// process with the dialog.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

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

using roomharness::RoomClient;

void Step(const char* what)
{
    std::fprintf(stderr, "new device setting road: %s\n", what);
}

bool EngineMapped(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libAVRTStrell.so");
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
    ASSERT_TRUE(student.Start(backend, data.path() + "/student", "student1", "student1-pass", {}))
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
}

} // namespace
