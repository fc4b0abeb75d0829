// The teacher's road into a class end to end: the teacher client (a real
// QZClient with its own profile and saved sign-in, no launch payload) shows
// the stand-in's timetable page over TLS and enters the seed one-to-one
// lesson with the page's Enter (a scripted action through the control
// socket); the lesson's student enters by launch payload. Each room window
// then paints the other member's video.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
const QString kTimetable = QStringLiteral("TeacherTimetableWidget");

// Runs script in the timetable page; its value, null when no answer came.
QJsonValue InPage(roomharness::RoomClient& client, const QString& script)
{
    return client.PageValue(kTimetable, script, 5000);
}

using TeacherTimetableRoom = roomharness::RoomTest;

} // namespace

TEST_F(TeacherTimetableRoom, TeacherEntersFromTheTimetableAndMeetsTheStudent)
{
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    ASSERT_TRUE(teacher.Start(backend, data.Path() + "/teacher", "teacher1",
                              backend.Password(QStringLiteral("teacher1")), {}))
        << teacher.Error().toStdString();
    // The timetable page with the teacher's lessons.
    QJsonValue lessons;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            lessons = InPage(
                teacher, QStringLiteral("window.teacherTimetable ? window.teacherTimetable.lessons() : -1"));
            return lessons.toInt() > 0;
        },
        kEnterMs))
        << teacher.Logs().right(6000).toStdString();

    ASSERT_TRUE(student.Start(backend, data.Path() + "/student", "student1",
                              backend.Password(QStringLiteral("student1")),
                              roomharness::EnterClassArguments(kLesson, kStudent, 0)))
        << student.Error().toStdString();
    // Enter on the first lesson, the seed one-to-one lesson.
    EXPECT_EQ(InPage(teacher, QStringLiteral("window.teacherTimetable.enter(0)")).toInt(), lessons.toInt());
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        ASSERT_TRUE(client->WaitShown(QStringLiteral("RoomDialog1V1"), kEnterMs))
            << client->Logs().right(6000).toStdString();
    }
    const QString upper = QStringLiteral("above_mediawindow");
    EXPECT_EQ(roomharness::MemberOf(teacher, upper), kStudent);
    EXPECT_TRUE(roomharness::FramesKeepComing(teacher, upper)) << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(roomharness::FramesKeepComing(student, upper)) << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(teacher.Logs().contains("TeacherTimetableWidget::OnEnterClass"));

    // Both leave; the student's main window, hidden through the class while
    // its timetable page rested, comes back with that page loaded.
    EXPECT_TRUE(teacher.PressQueued(QStringLiteral("button_close_room")).value("ok").toBool());
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("studentLeftButton"), kEnterMs))
        << teacher.Logs().right(4000).toStdString();
    EXPECT_TRUE(teacher.Press(QStringLiteral("studentLeftButton")).value("ok").toBool());
    EXPECT_TRUE(teacher.WaitGone(QStringLiteral("RoomDialog1V1"), kEnterMs));
    EXPECT_TRUE(student.Press(QStringLiteral("button_close_room")).value("ok").toBool());
    EXPECT_TRUE(student.WaitGone(QStringLiteral("RoomDialog1V1"), kEnterMs));
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            return InPage(student, QStringLiteral("window.teacherTimetable ? "
                                                  "window.teacherTimetable.lessons() : -1"))
                       .toInt() > 0;
        },
        kEnterMs))
        << student.Logs().right(6000).toStdString();

    EXPECT_EQ(student.Quit(), 0);
    EXPECT_EQ(teacher.Quit(), 0);
}
