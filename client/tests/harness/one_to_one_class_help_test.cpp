// The one-to-one room's assistant page and class help end to end: the seed
// lesson's teacher and student as real QZClient processes. The teacher's
// assistant page (switched on through the test-mode file, the stand-in has
// no strategy service) shows the course the client hands it and has the
// tokens, on the stand-in's own https host; its Assist button opens the
// teaching videos the stand-in lists. The student's class help
// reconnects the class: the confirmation page, then the room is left and
// entered again.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;
const QString kAssistant = QStringLiteral("teacherAssistantWidget");

// How often the client's room window was shown.
int RoomsShown(const roomharness::RoomClient& client)
{
    return client.Logs().count(QStringLiteral("[enter class]show dialog"));
}

using OneToOneClassHelp = roomharness::RoomTest;

TEST_F(OneToOneClassHelp, TeachersAssistantShowsTheCourseAndStudentsReconnectReentersTheClass)
{
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    teacher.AddTestModeValue(QStringLiteral("teaassistant_enable"), QStringLiteral("1"));
    ASSERT_NO_FATAL_FAILURE(EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)},
                                     QStringLiteral("RoomDialog1V1"), kEnterMs));

    // The assistant page shows the lesson and has the tokens.
    ASSERT_TRUE(teacher.WaitShown(kAssistant, kStepMs)) << teacher.Logs().right(4000).toStdString();
    QJsonValue classId;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            classId = teacher.PageValue(kAssistant, "window.assistantPage ? assistantPage.classId : ''");
            return classId.toString() == QString::number(kLesson);
        },
        kStepMs))
        << classId.toString().toStdString() << "\n"
        << teacher.Logs().right(6000).toStdString();
    EXPECT_FALSE(
        teacher.PageValue(kAssistant, "document.getElementById('course').textContent").toString().isEmpty());
    EXPECT_EQ(teacher.PageValue(kAssistant, "assistantPage.tokens"), QJsonValue(true));
    EXPECT_FALSE(student.Find(kAssistant).value("found").toBool());

    // The teacher's Assist button comes with the stand-in's catalogue and
    // opens the list of teaching videos.
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("btnTokoAssist"), kStepMs))
        << teacher.Logs().right(4000).toStdString();
    EXPECT_TRUE(teacher.Press(QStringLiteral("btnTokoAssist")).value("ok").toBool());
    EXPECT_TRUE(teacher.WaitShown(QStringLiteral("TokoAssistOptionWnd"), kStepMs));

    // The student's class help: the window, the confirmation page, then
    // the class entered again.
    ASSERT_EQ(RoomsShown(student), 1) << student.Logs().right(4000).toStdString();
    ASSERT_TRUE(student.WaitShown(QStringLiteral("room_techsupport_btn"), kStepMs))
        << student.Logs().right(4000).toStdString();
    EXPECT_TRUE(student.Press(QStringLiteral("room_techsupport_btn")).value("ok").toBool());
    ASSERT_TRUE(student.WaitShown(QStringLiteral("TechSupportWnd"), kStepMs));
    EXPECT_TRUE(student.Press(QStringLiteral("button_reboot")).value("ok").toBool());
    ASSERT_TRUE(student.WaitShown(QStringLiteral("reconnect_tip_page"), kStepMs));
    EXPECT_TRUE(student.WaitGone(QStringLiteral("TechSupportWnd"), kStepMs));
    EXPECT_TRUE(student.Press(QStringLiteral("reconnect_tip_reconnect")).value("ok").toBool());
    EXPECT_TRUE(student.WaitGone(QStringLiteral("reconnect_tip_page"), kStepMs));
    EXPECT_TRUE(testsupport::WaitFor([&]() { return RoomsShown(student) == 2; }, kEnterMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(student.WaitShown(QStringLiteral("RoomDialog1V1"), kEnterMs));
    const QString logs = student.Logs();
    const int asked = logs.indexOf(QStringLiteral("class help: reconnecting the classroom"));
    EXPECT_GE(asked, 0);
    EXPECT_GT(logs.indexOf(QStringLiteral("ReStartRoom executed")), asked);
    EXPECT_GT(logs.lastIndexOf(QStringLiteral("[leave class]")), asked);
    // The teacher stays in the class throughout.
    EXPECT_EQ(RoomsShown(teacher), 1);

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Logs().right(4000).toStdString();
    }
}

} // namespace
