// The system's default speaker changed while the student is in the
// one-to-one room: the seed lesson's teacher and student as real QZClient
// processes against tavlo-backend with the stand-in engine, the student's
// speakers the devices of a sound server of the test's own. The new
// default reaches the student's in-room device page once, and the page
// puts that speaker first, marked as the system's.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/PulseServer.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;

using DefaultDeviceRoom = roomharness::RoomTest;

int Matches(const QString& logs, const QRegularExpression& line)
{
    int count = 0;
    for (auto it = line.globalMatch(logs); it.hasNext(); it.next()) {
        ++count;
    }
    return count;
}

TEST_F(DefaultDeviceRoom, ANewSystemSpeakerReachesTheStudentsDevicePageOnce)
{
    ASSERT_TRUE(testsupport::PulseServer::Available()) << "pulseaudio, pactl and pacat are needed";
    testsupport::PulseServer pulse;
    ASSERT_TRUE(pulse.Start(data.FilePath("pulse"),
                            {{"tavlo_speaker_a", "SpeakerA"}, {"tavlo_speaker_b", "SpeakerB"}}))
        << pulse.Error().toStdString();
    // The student's server alone: the teacher has none.
    qunsetenv("PULSE_SERVER");
    student.AddEnvironment(QStringLiteral("PULSE_SERVER"), pulse.Server());
    // The student's engine lists the server's speakers.
    const QString studentEngine = data.Path() + QStringLiteral("/student/.local/share/Tavlo/config");
    ASSERT_TRUE(QDir().mkpath(studentEngine));
    QFile engine(studentEngine + QStringLiteral("/media_engine.json"));
    ASSERT_TRUE(engine.open(QIODevice::WriteOnly));
    engine.write(R"({"speakers": [{"id": "tavlo_speaker_a", "name": "Speaker A"},
                                  {"id": "tavlo_speaker_b", "name": "Speaker B"}]})");
    engine.close();

    // The device page opens over the classroom with the engine's lists.
    student.AddTestModeValue(QStringLiteral("NoRoomDeviceDetect"), QStringLiteral("0"));
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    ASSERT_NO_FATAL_FAILURE(EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)},
                                     QStringLiteral("RoomDialog1V1"), kEnterMs));
    // The engine watches the server from its log-in, before the entry ends.
    const QRegularExpression entered(
        QStringLiteral(R"(\[MediaManager::FinishedEnterAVRoom\]\[\d+\] \[Info\] end)"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return Matches(student.Logs(), entered) >= 1; }, kEnterMs))
        << student.Logs().right(6000).toStdString();
    ASSERT_TRUE(student.WaitShown(QStringLiteral("DeviceDetectDialog"), kEnterMs))
        << student.Logs().right(6000).toStdString();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return student.Get(QStringLiteral("speaker_comboBox"), {QStringLiteral("count")})
                       .value("count")
                       .toInt() >= 2;
        },
        kStepMs));

    ASSERT_TRUE(pulse.SetDefaultSink(QStringLiteral("tavlo_speaker_b")));
    const QRegularExpression toldB(
        QStringLiteral("OnDefaultDeviceChanged speaker delay nType:2 guid:30000001"));
    const QRegularExpression pageB(
        QStringLiteral(R"(SetDefaultDevInfo end dev_type:2 ,name:[^,]*Speaker B[^,]*,guid:30000001)"));
    EXPECT_TRUE(testsupport::WaitFor([&] { return Matches(student.Logs(), pageB) >= 1; }, kStepMs))
        << student.Logs().right(6000).toStdString();
    // The server's events come in order: once the next change is through,
    // a second report of the first would be there too.
    ASSERT_TRUE(pulse.SetDefaultSink(QStringLiteral("tavlo_speaker_a")));
    const QRegularExpression toldA(
        QStringLiteral("OnDefaultDeviceChanged speaker delay nType:2 guid:30000000"));
    EXPECT_TRUE(testsupport::WaitFor([&] { return Matches(student.Logs(), toldA) >= 1; }, kStepMs));
    const QString logs = student.Logs();
    EXPECT_EQ(Matches(logs, toldB), 1);
    EXPECT_EQ(Matches(logs, pageB), 1);

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Logs().right(4000).toStdString();
    }
}

} // namespace
