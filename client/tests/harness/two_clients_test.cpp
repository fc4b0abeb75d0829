// The two-client harness on today's class window: the seed lesson's teacher
// and student, each a real QZClient with its own profile and saved sign-in,
// enter the lesson by launch payload and each window is read through its
// client's control socket; both quit cleanly.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 90000;

} // namespace

TEST(TwoClients, BothEnterTheSeedLessonAndEachWindowIsRead)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    data.setAutoRemove(qEnvironmentVariableIsEmpty("TAVLO_TEST_KEEP"));
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();

    roomharness::RoomClient teacher;
    roomharness::RoomClient student;
    ASSERT_TRUE(teacher.Start(
        backend, data.path() + QStringLiteral("/teacher"), QStringLiteral("teacher1"),
        QStringLiteral("teacher1-pass"),
        {QStringLiteral("tavlo://shellopen/data=") + roomharness::EnterClassPayload(kLesson, kTeacher, 1)}))
        << teacher.Error().toStdString();
    ASSERT_TRUE(student.Start(
        backend, data.path() + QStringLiteral("/student"), QStringLiteral("student1"),
        QStringLiteral("student1-pass"),
        {QStringLiteral("tavlo://shellopen/data=") + roomharness::EnterClassPayload(kLesson, kStudent, 0)}))
        << student.Error().toStdString();

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        ASSERT_TRUE(client->WaitShown(QStringLiteral("PlaceholderRoomWindow"), kEnterMs))
            << client->Logs().right(6000).toStdString();
        EXPECT_EQ(client->Get(QStringLiteral("courseId"), {QStringLiteral("text")}).value("text").toString(),
                  QString::number(kLesson));
    }
    // Each window's tile of the other member, with its frame counter.
    const QJsonObject teacherTile =
        teacher.Get(QStringLiteral("remoteVideo"), {QStringLiteral("member"), QStringLiteral("framesShown")});
    const QJsonObject studentTile =
        student.Get(QStringLiteral("remoteVideo"), {QStringLiteral("member"), QStringLiteral("framesShown")});
    // (A member's id may carry its role style in the top byte.)
    const auto member = [](const QJsonObject& tile) {
        return roomharness::NumberOf(tile.value("member")) & 0x00FFFFFFFFFFFFFFULL;
    };
    EXPECT_EQ(member(teacherTile), kStudent);
    EXPECT_EQ(member(studentTile), kTeacher);
    EXPECT_TRUE(teacherTile.value("framesShown").isDouble());
    EXPECT_TRUE(studentTile.value("framesShown").isDouble());

    // Each leaves through the window's own button; then both quit.
    for (roomharness::RoomClient* client : {&student, &teacher}) {
        EXPECT_TRUE(client->Press(QStringLiteral("leave")).value("ok").toBool());
        EXPECT_TRUE(client->WaitGone(QStringLiteral("PlaceholderRoomWindow"), 30000));
    }
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}
