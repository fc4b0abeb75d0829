// The device hints in the one-to-one room end to end: the seed lesson's
// teacher and student as real QZClient processes with the hints switched on
// through their test-mode files (the stand-in has no strategy service). The
// student's status button shows normal after the first report, its monitor
// window shows the processor, memory, delay and loss figures and the loss
// the stand-in's impairment makes, and the first report's changes reach the
// stand-in's log server as signed web logs. A student whose sound server
// hangs in class (SIGSTOP) keeps a window that turns: the hints' speaker
// check reads the system volume without waiting on the server.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/PulseServer.h"
#include "testsupport/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;

const QString kRing = QStringLiteral("intellisense_ring");
const QString kMonitor = QStringLiteral("intellisense_monitor");

int Prop(roomharness::RoomClient& client, const QString& name, const QString& property)
{
    return client.Get(name, {property}).value(property).toInt(-1);
}

class OneToOneIntellisense : public roomharness::RoomTest
{
protected:
    // Both enter the seed lesson with the hints on (the first report a
    // second after entering instead of 31 s), and the first report turns
    // the student's button from loading to normal.
    void EnterWithHints()
    {
        for (roomharness::RoomClient* client : {&teacher, &student}) {
            client->AddTestModeValue(QStringLiteral("intellisense_enable"), QStringLiteral("1"));
            client->AddTestModeValue(QStringLiteral("intellisense_uienable"), QStringLiteral("1"));
            client->AddTestModeValue(QStringLiteral("intellisense_first_report_sec"), QStringLiteral("1"));
        }
        ASSERT_NO_FATAL_FAILURE(EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)},
                                         QStringLiteral("RoomDialog1V1"), kEnterMs));
        ASSERT_TRUE(student.WaitShown(kRing, kStepMs)) << student.Logs().right(4000).toStdString();
        ASSERT_TRUE(testsupport::WaitFor([&]() { return Prop(student, kRing, QStringLiteral("state")) == 1; },
                                         kStepMs))
            << "state " << Prop(student, kRing, QStringLiteral("state")) << "\n"
            << student.Logs().right(6000).toStdString();
    }
};

TEST_F(OneToOneIntellisense, StudentsButtonMonitorFiguresLossAndWebLogs)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    ASSERT_NO_FATAL_FAILURE(EnterWithHints());

    // Its monitor window: processor and memory at once, delay and loss with
    // the engine's speed samples.
    EXPECT_TRUE(student.Press(QStringLiteral("button_normal")).value("ok").toBool());
    ASSERT_TRUE(student.WaitShown(kMonitor, kStepMs)) << student.Logs().right(4000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            return Prop(student, kMonitor, QStringLiteral("memory")) > 0 &&
                   Prop(student, kMonitor, QStringLiteral("cpu")) > 0;
        },
        kStepMs))
        << "cpu " << Prop(student, kMonitor, QStringLiteral("cpu")) << " memory "
        << Prop(student, kMonitor, QStringLiteral("memory"));
    for (int kind : {8, 12}) {
        ASSERT_EQ(backend.Post(
                      QStringLiteral("/media/impair"),
                      QStringLiteral(R"({"session": "900001", "kind": %1, "lossPercent": 30, "delayMs": 40})")
                          .arg(kind)
                          .toUtf8()),
                  200);
    }
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            return Prop(student, kMonitor, QStringLiteral("loss")) >= 5 &&
                   Prop(student, kMonitor, QStringLiteral("delay")) >= 30;
        },
        kStepMs))
        << "loss " << Prop(student, kMonitor, QStringLiteral("loss")) << " delay "
        << Prop(student, kMonitor, QStringLiteral("delay"));
    for (int kind : {8, 12}) {
        backend.Post(QStringLiteral("/media/impair"),
                     QStringLiteral(R"({"session": "900001", "kind": %1, "lossPercent": 0, "delayMs": 0})")
                         .arg(kind)
                         .toUtf8());
    }

    // The first report's changes reached the log server as the student's,
    // signed as the stand-in checks it.
    const auto studentLogs = [this]() {
        QByteArray body;
        backend.Get(QStringLiteral("/_backend/crit/reports"), &body);
        QStringList contents;
        for (const QJsonValue& r : QJsonDocument::fromJson(body).object().value("reports").toArray()) {
            const QJsonObject report = r.toObject();
            if (report.value("kind").toString() == QLatin1String("intellisense") &&
                report.value("user_id").toString() == QString::number(kStudent)) {
                contents << report.value("device_content").toString();
            }
        }
        return contents;
    };
    EXPECT_TRUE(
        testsupport::WaitFor([&]() { return studentLogs().contains(QStringLiteral("mic")); }, kStepMs))
        << studentLogs().join(',').toStdString();

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Logs().right(4000).toStdString();
    }
}

TEST_F(OneToOneIntellisense, AHungSoundServerDoesNotHoldTheStudentsWindow)
{
    ASSERT_TRUE(testsupport::PulseServer::Available()) << "pulseaudio, pactl and pacat are needed";
    testsupport::PulseServer pulse;
    ASSERT_TRUE(pulse.Start(data.FilePath("pulse"), {{"tavlo_speaker", "Speaker"}}))
        << pulse.Error().toStdString();
    // The student's server alone: the teacher has none.
    qunsetenv("PULSE_SERVER");
    student.AddEnvironment(QStringLiteral("PULSE_SERVER"), pulse.Server());
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    // The first report has read the speaker (and the volume) once.
    ASSERT_NO_FATAL_FAILURE(EnterWithHints());

    // Hung through two of the hints' 6 s checks: the student's window keeps
    // taking the stall watch's 20 ms beats (about 650 in 13 s), and no
    // stall of its own passes the limit (the harness checks as it quits).
    ASSERT_EQ(::kill(pid_t(pulse.Pid()), SIGSTOP), 0);
    const auto beats = [&]() { return student.Ask({{"cmd", "stalls"}}).value("beats").toInt(-1); };
    const int before = beats();
    ASSERT_GE(before, 0);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return beats() >= before + 650; }, 60000))
        << "beats " << beats() - before;
    ASSERT_EQ(::kill(pid_t(pulse.Pid()), SIGCONT), 0);

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Logs().right(4000).toStdString();
    }
}

} // namespace
