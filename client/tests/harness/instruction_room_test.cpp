// Classroom instructions end to end: the H5 lesson's teacher and student,
// each a real QZClient against tavlo-backend over TLS, in the one-to-one
// room. The teacher's courseware page opens the instruction panel, the
// teacher picks an instruction and confirms, and the student's client
// shows the elf with the instruction's bubble and hands its audio address
// to the room service.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kLesson = 900021;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;
const QString kBoard = QStringLiteral("widget_whiteboard");

// One answer of the board's page to script; null while it has none.
QJsonValue PageValue(roomharness::RoomClient& client, const QString& script)
{
    return client.PageValue(kBoard, script);
}

using InstructionRoom = roomharness::RoomTest;

} // namespace

TEST_F(InstructionRoom, TeachersPanelFromTheCoursewareReachesTheStudentsElf)
{
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    ASSERT_NO_FATAL_FAILURE(EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)},
                                     QStringLiteral("RoomDialog1V1"), kEnterMs));

    // The teacher's courseware page holds the instruction list the client
    // handed over; its Assist button opens the panel.
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            return PageValue(teacher, "window.h5course ? h5course.state.instructions.length : 0").toInt() ==
                   3;
        },
        kEnterMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(PageValue(teacher, "document.getElementById('assist').click(), true").toBool());
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("instruction_page"), kStepMs))
        << teacher.Logs().right(6000).toStdString();

    // The teacher picks "Listen" and confirms.
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("instruction_item_listen"), kStepMs));
    EXPECT_TRUE(teacher.Press(QStringLiteral("instruction_item_listen")).value("ok").toBool());
    EXPECT_TRUE(teacher.Press(QStringLiteral("instruction_confirm")).value("ok").toBool());

    // The student's elf shows the bubble while the instruction's tone plays.
    QJsonObject seen;
    const bool shown = testsupport::WaitFor(
        [&]() {
            seen = student.Get(QStringLiteral("instruction_elf_page"),
                               {QStringLiteral("toastShown"), QStringLiteral("toastEnglish")});
            return seen.value("toastShown").toBool();
        },
        kStepMs);
    EXPECT_TRUE(shown) << QJsonDocument(seen).toJson().toStdString()
                       << student.Logs().right(6000).toStdString();
    EXPECT_EQ(seen.value("toastEnglish").toString(), QStringLiteral("Listen carefully"));
    EXPECT_TRUE(teacher.WaitGone(QStringLiteral("instruction_page"), kStepMs));
    const QString audio =
        QStringLiteral("audio_file:https://127.0.0.1:%1/Qz/instruct/listen.wav").arg(backend.HttpPort());
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return student.Logs().contains(audio) && student.Logs().contains("StarPlayAudioUrl"); },
        kStepMs))
        << student.Logs().right(6000).toStdString();

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Logs().right(4000).toStdString();
    }
}
