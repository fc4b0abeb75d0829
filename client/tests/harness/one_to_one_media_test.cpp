// The one-to-one room's screen sharing end to end: the seed lesson's
// teacher and student as real QZClient processes against tavlo-backend with
// the stand-in engine under a virtual X server. The teacher's caption
// button shares the X screen; the teacher's shared-window tile previews
// it, and the student's tile of the teacher, whose video is now the
// screen, floats over the student's board until the share ends.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRect>
#include <gtest/gtest.h>

namespace {

using roomharness::FramesKeepComing;
using roomharness::FramesOf;
using roomharness::RectOf;

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;

QRect VideoRectOf(roomharness::RoomClient& client, const QString& tile)
{
    const QJsonArray r = client.Get(tile, {QStringLiteral("videoRect")}).value("videoRect").toArray();
    return r.size() == 4 ? QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()) : QRect();
}

bool Zoomed(roomharness::RoomClient& client, const QString& tile)
{
    return client.Get(tile, {QStringLiteral("zoomedIn")}).value("zoomedIn").toBool();
}

using OneToOneRoomMedia = roomharness::RoomTest;

} // namespace

TEST_F(OneToOneRoomMedia, TheTeachersSharedScreenShowsOverTheStudentsBoard)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    ASSERT_NO_FATAL_FAILURE(EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)},
                                     QStringLiteral("RoomDialog1V1"), kEnterMs));
    const QString upper = QStringLiteral("above_mediawindow");
    ASSERT_TRUE(FramesKeepComing(student, upper, kStepMs, 5)) << student.Logs().right(6000).toStdString();

    // The AV room's settings show the teacher's share button; the student
    // has none.
    const QString button = QStringLiteral("button_screen_sharing");
    ASSERT_TRUE(teacher.WaitShown(button, kStepMs)) << teacher.Logs().right(6000).toStdString();
    EXPECT_FALSE(student.Find(button).value("visible").toBool());

    // Sharing asks for the teacher's camera to be on: its own tile paints.
    ASSERT_TRUE(FramesKeepComing(teacher, QStringLiteral("blow_mediawindow"), kStepMs, 5))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(teacher.PressQueued(button).value("ok").toBool());
    // The teacher previews the share in the shared-window tile.
    const QString preview = QStringLiteral("middle_mediawindow");
    EXPECT_TRUE(teacher.WaitShown(preview, kStepMs)) << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(FramesKeepComing(teacher, preview, kStepMs, 5)) << teacher.Logs().right(6000).toStdString();

    // The student's tile of the teacher floats over the board and keeps
    // painting the teacher's video, now the screen.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return Zoomed(student, upper); }, kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(student.Logs().contains(QStringLiteral("ScreenSharingZoomInBigVideo")));
    const QRect board = RectOf(student.Find(QStringLiteral("widget_whiteboard")));
    const QRect video = VideoRectOf(student, upper);
    if (!board.isEmpty()) {
        EXPECT_TRUE(board.intersects(video))
            << video.x() << "," << video.y() << " " << video.width() << "x" << video.height();
        EXPECT_LE(video.width(), board.width());
    }
    EXPECT_TRUE(FramesKeepComing(student, upper, kStepMs, 5)) << student.Logs().right(6000).toStdString();

    // The second press ends the share: the tile goes back.
    EXPECT_TRUE(teacher.PressQueued(button).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !Zoomed(student, upper); }, kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(teacher.WaitGone(preview, kStepMs));

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}
