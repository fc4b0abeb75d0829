// The one-to-one room end to end: the seed lesson's teacher and student,
// each a real QZClient with its own profile and saved sign-in, enter the
// lesson by launch payload against tavlo-backend with the stand-in engine.
// Each window's tile of the other member paints that member's frames, a
// chat line the teacher sends shows once on the student's side, the
// teacher's leave (past the early-leave warning) turns the student's
// teacher tile back to waiting, and both quit cleanly.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;

// A member's id without the role style a signed-in name carries on top.
quint64 MemberOf(const QJsonObject& tile)
{
    return roomharness::NumberOf(tile.value("member")) & 0x00FFFFFFFFFFFFFFULL;
}

quint64 FramesOf(roomharness::RoomClient& client, const QString& tile)
{
    return roomharness::NumberOf(client.Get(tile, {QStringLiteral("framesShown")}).value("framesShown"));
}

// The other member's tile counts frames on and on (not one picture).
bool FramesKeepComing(roomharness::RoomClient& client, const QString& tile)
{
    quint64 first = 0;
    return testsupport::WaitFor([&]() { return (first = FramesOf(client, tile)) > 0; }, kStepMs) &&
           testsupport::WaitFor([&]() { return FramesOf(client, tile) >= first + 10; }, kStepMs);
}

} // namespace

TEST(OneToOneRoom, TwoMembersSeeEachOtherChatOnceAndTheTeachersLeave)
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
        ASSERT_TRUE(client->WaitShown(QStringLiteral("RoomDialog1V1"), kEnterMs))
            << client->Logs().right(6000).toStdString();
    }

    // The upper tile shows the other member: the student on the teacher's
    // screen, the teacher on the student's; its frames keep coming.
    const QString upper = QStringLiteral("above_mediawindow");
    EXPECT_EQ(MemberOf(teacher.Get(upper, {QStringLiteral("member")})), kStudent);
    EXPECT_EQ(MemberOf(student.Get(upper, {QStringLiteral("member")})), kTeacher);
    EXPECT_TRUE(FramesKeepComing(teacher, upper)) << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(FramesKeepComing(student, upper)) << student.Logs().right(6000).toStdString();

    // The teacher opens the chat page, types a line and sends it; it shows
    // once on the student's side.
    const QString line = QStringLiteral("hello from the teacher <b>1</b>");
    EXPECT_TRUE(teacher.Press(QStringLiteral("chat_pushButton")).value("ok").toBool());
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("text_chat_edit"), kStepMs));
    EXPECT_TRUE(teacher.Type(QStringLiteral("text_chat_edit"), line).value("ok").toBool());
    EXPECT_TRUE(teacher.Press(QStringLiteral("button_send_chat")).value("ok").toBool());
    const auto linesOnStudent = [&]() {
        int count = 0;
        const QJsonArray lines =
            student.Get(QStringLiteral("RoomDialog1V1"), {QStringLiteral("otherChatLines")})
                .value("otherChatLines")
                .toArray();
        for (const QJsonValue& seen : lines) {
            count += seen.toString().endsWith(line) ? 1 : 0;
        }
        return count;
    };
    EXPECT_TRUE(testsupport::WaitFor([&]() { return linesOnStudent() >= 1; }, kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_EQ(linesOnStudent(), 1);

    // The teacher leaves during the class: past the early-leave warning.
    EXPECT_TRUE(teacher.PressQueued(QStringLiteral("button_close_room")).value("ok").toBool());
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("studentLeftButton"), kStepMs))
        << teacher.Logs().right(4000).toStdString();
    EXPECT_TRUE(teacher.Press(QStringLiteral("studentLeftButton")).value("ok").toBool());
    EXPECT_TRUE(teacher.WaitGone(QStringLiteral("RoomDialog1V1"), kStepMs));
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            return !student.Get(upper, {QStringLiteral("streamStarted")}).value("streamStarted").toBool();
        },
        kStepMs))
        << student.Logs().right(4000).toStdString();

    EXPECT_TRUE(student.Press(QStringLiteral("button_close_room")).value("ok").toBool());
    EXPECT_TRUE(student.WaitGone(QStringLiteral("RoomDialog1V1"), kStepMs));
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}
