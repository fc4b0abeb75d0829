// The one-to-many video room end to end: the seed video class's teacher
// and one of its students, each a real QZClient with its own profile and
// saved sign-in, enter the class by launch payload against tavlo-backend
// with the stand-in engine. The student's window shows the teacher's
// counter in the teacher's tile and its own in its own tile; chat goes both
// ways through the control bar's chat window, the teacher's line popping up
// above the student's control bar; the teacher's mute-all reaches the
// student, whose microphone stays muted and answers a click with the
// teacher's notice.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <gtest/gtest.h>

namespace {

using roomharness::FramesKeepComing;
using roomharness::FramesOf;
using roomharness::MemberOf;
using roomharness::RectOf;
using roomharness::SendChat;

constexpr quint64 kClass = 900014;
constexpr int kStyle = 16;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;
const QString kRoom = QStringLiteral("RoomDialog1VMv");

int LinesSeen(roomharness::RoomClient& client, const QString& text)
{
    return roomharness::ChatLinesSeen(client, kRoom, text);
}

// With TAVLO_SHOTS_DIR set and an X display: the client's room window,
// raised, as name.png there (ffmpeg's X11 grab, what a user sees).
void Shot(roomharness::RoomClient& client, const QString& name)
{
    const QString folder = qEnvironmentVariable("TAVLO_SHOTS_DIR");
    const QString display = qEnvironmentVariable("DISPLAY");
    if (folder.isEmpty() || display.isEmpty()) {
        return;
    }
    client.Ask({{"cmd", "raise"}, {"name", kRoom}});
    const QRect window = RectOf(client.Find(kRoom));
    // The raise is a request to the X server; a round trip through the
    // client orders it before the grab.
    client.Find(kRoom);
    QProcess grab;
    grab.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-video_size"),
                QStringLiteral("%1x%2").arg(window.width() & ~1).arg(window.height() & ~1),
                QStringLiteral("-i"), QStringLiteral("%1+%2,%3").arg(display).arg(window.x()).arg(window.y()),
                QStringLiteral("-frames:v"), QStringLiteral("1"),
                folder + QLatin1Char('/') + name + QStringLiteral(".png")});
    EXPECT_TRUE(testsupport::Ended(grab, 20000) && grab.exitCode() == 0)
        << QString::fromLocal8Bit(grab.readAllStandardError()).toStdString();
}

// The chat page's text, as its script sees it; empty while it has none.
QString ChatPageText(roomharness::RoomClient& client)
{
    return client.PageText(QStringLiteral("room_chat_web"));
}

QString ToolTip(roomharness::RoomClient& client, const QString& name)
{
    return client.Get(name, {QStringLiteral("toolTip")}).value("toolTip").toString();
}

QStringList MemberRows(roomharness::RoomClient& client)
{
    QStringList rows;
    const QJsonArray shown = client.Get(QStringLiteral("member_list_table"), {QStringLiteral("shownRows")})
                                 .value("shownRows")
                                 .toArray();
    for (const QJsonValue& row : shown) {
        rows << row.toString();
    }
    return rows;
}

// Over TLS, as the demo runs: the board's courseware page (where the wall
// places its tiles) is refused over plain http. The class's teacher and
// student in its room.
class OneToManyRoom : public roomharness::RoomTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoomTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
        ASSERT_NO_FATAL_FAILURE(
            EnterAll(kClass, kStyle, {TeacherSeat(kTeacher), StudentSeat(kStudent)}, kRoom, kEnterMs));
    }
};

} // namespace

TEST_F(OneToManyRoom, TilesChatBothWaysAndTheTeachersMuteAll)
{
    // The student: the teacher above, the own camera below; the teacher:
    // the own video, and no second tile.
    const QString above = QStringLiteral("above_mediawindow");
    const QString below = QStringLiteral("blow_mediawindow");
    EXPECT_TRUE(testsupport::WaitFor([&]() { return MemberOf(student, above) == kTeacher; }, kStepMs));
    EXPECT_TRUE(testsupport::WaitFor([&]() { return MemberOf(student, below) == kStudent; }, kStepMs));
    EXPECT_TRUE(FramesKeepComing(student, above)) << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(FramesKeepComing(student, below)) << student.Logs().right(6000).toStdString();
    EXPECT_EQ(MemberOf(teacher, above), kTeacher);
    EXPECT_TRUE(FramesKeepComing(teacher, above)) << teacher.Logs().right(6000).toStdString();
    EXPECT_FALSE(teacher.Find(below).value("visible").toBool());

    // The teacher's line: once on the student's side, the small window
    // right above the student's control bar, the chat button marked.
    const QString fromTeacher = QStringLiteral("hello from the teacher <b>1</b>");
    SendChat(teacher, QStringLiteral("button_open_chat_dialog"), fromTeacher);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return LinesSeen(student, fromTeacher) >= 1; }, kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_EQ(LinesSeen(student, fromTeacher), 1);
    ASSERT_TRUE(student.WaitShown(QStringLiteral("small_chat_window"), kStepMs))
        << student.Logs().right(6000).toStdString();
    const QRect bar = RectOf(student.Find(QStringLiteral("room_control_area")));
    const QRect tip = RectOf(student.Find(QStringLiteral("small_chat_window")));
    EXPECT_EQ(tip.bottom() + 1, bar.top()) << tip.y() << " " << bar.y();
    EXPECT_EQ(tip.left(), bar.left());
    EXPECT_EQ(tip.height(), 56);
    EXPECT_TRUE(student.WaitShown(QStringLiteral("button_open_chat_dialog1"), kStepMs));
    Shot(student, QStringLiteral("one_to_many_student_tip"));
    Shot(teacher, QStringLiteral("one_to_many_teacher_chat"));

    // And the student's line reaches the teacher.
    const QString fromStudent = QStringLiteral("a question from the student");
    // The marked button opens the chat window and takes the mark away; its
    // page shows the teacher's line as the text it is.
    SendChat(student, QStringLiteral("button_open_chat_dialog1"), fromStudent);
    EXPECT_TRUE(student.WaitShown(QStringLiteral("button_open_chat_dialog"), kStepMs));
    QString page;
    EXPECT_TRUE(
        testsupport::WaitFor([&]() { return (page = ChatPageText(student)).contains(fromTeacher); }, kStepMs))
        << page.toStdString();
    Shot(student, QStringLiteral("one_to_many_student_chat"));
    EXPECT_TRUE(testsupport::WaitFor([&]() { return LinesSeen(teacher, fromStudent) >= 1; }, kStepMs))
        << teacher.Logs().right(6000).toStdString();

    // Mute-all: the student's client takes the teacher's lock; its
    // microphone stays muted and a click shows the teacher's notice.
    EXPECT_TRUE(teacher.Press(QStringLiteral("ControlButtonMuteMicAll")).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return student.Logs().contains(QStringLiteral("Mute all is opened!")); }, kStepMs))
        << student.Logs().right(6000).toStdString();
    const QString muted = ToolTip(student, QStringLiteral("ControlButtonMicrophone"));
    EXPECT_TRUE(muted == QStringLiteral("click to open") || muted == QStringLiteral("打开麦克风"))
        << muted.toStdString();
    EXPECT_TRUE(student.Press(QStringLiteral("ControlButtonMicrophone")).value("ok").toBool());
    EXPECT_TRUE(student.WaitShown(QStringLiteral("mic_notice_tip"), kStepMs))
        << student.Logs().right(4000).toStdString();

    // The student's raised hand (its microphone closed) shows on its tile
    // in the teacher's list.
    EXPECT_TRUE(student.Press(QStringLiteral("ControlOptionHandup")).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            return teacher.Get(QStringLiteral("member_person_20001"), {QStringLiteral("handUp")})
                .value("handUp")
                .toBool();
        },
        kStepMs))
        << teacher.Logs().right(6000).toStdString();

    // The teacher's member list: Blue with student1 online, then Red.
    const QStringList expectedRows = {QStringLiteral("41 Blue: 20001+ 20002-"),
                                      QStringLiteral("42 Red: 20003-")};
    QStringList rows;
    EXPECT_TRUE(testsupport::WaitFor([&]() { return (rows = MemberRows(teacher)) == expectedRows; }, kStepMs))
        << rows.join(QStringLiteral(" | ")).toStdString();
    Shot(teacher, QStringLiteral("one_to_many_teacher_members"));

    // Opening Blue's microphones from its header releases the student's.
    EXPECT_TRUE(teacher.Press(QStringLiteral("group_mic_41")).value("ok").toBool())
        << teacher.Logs().right(4000).toStdString();
    QString released;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            released = ToolTip(student, QStringLiteral("ControlButtonMicrophone"));
            return released == QStringLiteral("click to mute") || released == QStringLiteral("关闭麦克风");
        },
        kStepMs))
        << released.toStdString() << "\n"
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            return teacher.Get(QStringLiteral("member_person_20001"), {QStringLiteral("micOpen")})
                .value("micOpen")
                .toBool();
        },
        kStepMs));

    // A star for Blue from its header counts once on both sides.
    const auto blueStars = [](roomharness::RoomClient& client) {
        return client.Get(QStringLiteral("member_group_41"), {QStringLiteral("starCount")})
            .value("starCount")
            .toInt();
    };
    EXPECT_TRUE(teacher.Press(QStringLiteral("group_star_41")).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor([&]() { return blueStars(student) == 1; }, kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return blueStars(teacher) == 1; }, kStepMs))
        << teacher.Logs().right(6000).toStdString();

    // A star from the panel on student1's tile counts on the student's own
    // tile and on the teacher's.
    const auto ownStars = [](roomharness::RoomClient& client) {
        return client.Get(QStringLiteral("member_person_20001"), {QStringLiteral("starCount")})
            .value("starCount")
            .toInt();
    };
    EXPECT_TRUE(teacher.Press(QStringLiteral("member_person_20001")).value("ok").toBool());
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("person_control_panel"), kStepMs))
        << teacher.Logs().right(4000).toStdString();
    Shot(teacher, QStringLiteral("one_to_many_teacher_panel"));
    EXPECT_TRUE(teacher.Press(QStringLiteral("person_panel_star")).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor([&]() { return ownStars(student) == 1; }, kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return ownStars(teacher) == 1; }, kStepMs))
        << teacher.Logs().right(6000).toStdString();

    // Blue on the wall from its header: the teacher gets a wall tile of
    // student1, and student1's own video goes on the wall on the student's
    // side; Blue off again takes both off.
    const QString wallTile = QStringLiteral("wall_mediawindow_%1").arg(kStudent);
    // The wall lays tiles out inside the courseware the board shows.
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return teacher.Logs().contains(QStringLiteral("ModelVideoWallBase::OnCourseAreaNotify")); },
        kEnterMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(teacher.Press(QStringLiteral("group_wall_41")).value("ok").toBool())
        << teacher.Logs().right(4000).toStdString();
    const auto onWall = [](roomharness::RoomClient& client, const QString& tile) {
        return client.Get(tile, {QStringLiteral("videoOnWall")}).value("videoOnWall").toBool();
    };
    ASSERT_TRUE(testsupport::WaitFor([&]() { return onWall(teacher, wallTile); }, kStepMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(
        testsupport::WaitFor([&]() { return onWall(student, QStringLiteral("blow_mediawindow")); }, kStepMs))
        << student.Logs().right(6000).toStdString();
    // The wall tile is made while student1 already publishes: it still
    // shows student1's moving picture.
    EXPECT_EQ(MemberOf(teacher, wallTile), kStudent);
    EXPECT_TRUE(FramesKeepComing(teacher, wallTile)) << teacher.Logs().right(6000).toStdString();
    Shot(teacher, QStringLiteral("one_to_many_teacher_wall"));
    EXPECT_TRUE(teacher.Press(QStringLiteral("group_wall_41")).value("ok").toBool());
    // Off the wall the teacher's tile of student1 is gone, not just hidden.
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return !teacher.Get(wallTile, {QStringLiteral("member")}).value("found").toBool(); },
        kStepMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(
        testsupport::WaitFor([&]() { return !onWall(student, QStringLiteral("blow_mediawindow")); }, kStepMs))
        << student.Logs().right(6000).toStdString();

    // The teacher's automatic beautify: the student's tiles show the
    // character service's names, and lose them again when it is off.
    const auto tileNames = [](roomharness::RoomClient& client) {
        return client.Get(kRoom, {QStringLiteral("tileNames")}).value("tileNames").toVariant().toStringList();
    };
    const QString ownCharacter = QStringLiteral("blow_mediawindow: Brave Fox");
    // The avatar goes on the own video as the student's decoration entry.
    const QString decoration = QStringLiteral("\"key\": \"videoBeautify_%1\"").arg(kStudent);
    const int decorationsBefore = student.Logs().count(decoration);
    EXPECT_TRUE(teacher.Press(QStringLiteral("button_auto_add_video_beautiful")).value("ok").toBool())
        << teacher.Logs().right(4000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return tileNames(student).contains(ownCharacter); }, kStepMs))
        << tileNames(student).join(QStringLiteral(" | ")).toStdString() << "\n"
        << student.Logs().right(6000).toStdString();
    // The avatar waits for the decoration catalogue, which a loaded machine
    // fetches late.
    EXPECT_TRUE(testsupport::WaitFor([&]() { return student.Logs().count(decoration) > decorationsBefore; },
                                     3 * kStepMs))
        << student.Logs().right(6000).toStdString();
    Shot(student, QStringLiteral("one_to_many_student_beautify"));
    EXPECT_TRUE(teacher.WaitShown(QStringLiteral("button_not_auto_add_video_beautiful"), kStepMs));
    EXPECT_TRUE(teacher.Press(QStringLiteral("button_not_auto_add_video_beautiful")).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !tileNames(student).contains(ownCharacter); }, kStepMs))
        << tileNames(student).join(QStringLiteral(" | ")).toStdString();

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}

namespace {

// The room service's lines that set the microphone's input (its level, its
// mute), in the client's logs.
int MicrophoneLines(roomharness::RoomClient& client)
{
    int count = 0;
    for (const QString& line : client.Logs().split(QLatin1Char('\n'))) {
        count +=
            line.contains(QStringLiteral("MediaManager::SetVolume")) && line.contains(QStringLiteral("(0, "))
                ? 1
                : 0;
    }
    return count;
}

bool TileFlag(roomharness::RoomClient& client, const QString& tile, const QString& flag)
{
    return client.Get(tile, {flag}).value(flag).toBool();
}

} // namespace

// The teacher puts the own tile on the wall and takes it off again. The
// wall's microphone locks are the students': nothing of it reaches the
// teacher's microphone, on the teacher's screen or on the student's.
TEST_F(OneToManyRoom, TheTeachersOwnTileOnAndOffTheWallLeavesTheTeachersMicrophoneAlone)
{
    const QString above = QStringLiteral("above_mediawindow");
    ASSERT_TRUE(testsupport::WaitFor([&]() { return MemberOf(student, above) == kTeacher; }, kStepMs));
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return teacher.Logs().contains(QStringLiteral("ModelVideoWallBase::OnCourseAreaNotify")); },
        kEnterMs))
        << teacher.Logs().right(6000).toStdString();
    // A chat line each way orders what came before it on both screens.
    const auto say = [](roomharness::RoomClient& client, const QString& line) {
        if (!client.Find(QStringLiteral("text_chat_edit")).value("visible").toBool()) {
            const QString button =
                client.Find(QStringLiteral("button_open_chat_dialog1")).value("visible").toBool()
                    ? QStringLiteral("button_open_chat_dialog1")
                    : QStringLiteral("button_open_chat_dialog");
            EXPECT_TRUE(client.Press(button).value("ok").toBool()) << client.Logs().right(4000).toStdString();
            EXPECT_TRUE(client.WaitShown(QStringLiteral("text_chat_edit"), kStepMs));
        }
        EXPECT_TRUE(client.Type(QStringLiteral("text_chat_edit"), line).value("ok").toBool());
        EXPECT_TRUE(client.Press(QStringLiteral("button_send_chat")).value("ok").toBool());
    };
    int round = 0;
    const auto settle = [&]() {
        ++round;
        const QString there = QStringLiteral("teacher line %1").arg(round);
        const QString back = QStringLiteral("student line %1").arg(round);
        say(teacher, there);
        EXPECT_TRUE(testsupport::WaitFor([&]() { return LinesSeen(student, there) >= 1; }, kStepMs));
        say(student, back);
        EXPECT_TRUE(testsupport::WaitFor([&]() { return LinesSeen(teacher, back) >= 1; }, kStepMs));
    };
    settle();
    const int teacherMicrophone = MicrophoneLines(teacher);
    // The teacher's open microphone reaches the student's tile some time
    // after the class came up: the state before the drags is the settled one.
    const bool studentSeesTheTeachersMicrophone =
        testsupport::WaitFor([&]() { return TileFlag(student, above, QStringLiteral("micOpen")); }, kStepMs);

    const QRect board = RectOf(teacher.Find(QStringLiteral("widget_whiteboard")));
    const QRect tile = RectOf(teacher.Find(above));
    ASSERT_FALSE(board.isEmpty());
    const QPoint drop = board.center();
    QJsonObject dragged =
        teacher.Ask({{"cmd", "dragto"}, {"name", above}, {"x", drop.x()}, {"y", drop.y()}, {"steps", 20}});
    ASSERT_TRUE(dragged.value("ok").toBool()) << dragged.value("error").toString().toStdString();
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return TileFlag(teacher, above, QStringLiteral("videoOnWall")); }, kStepMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return TileFlag(student, above, QStringLiteral("videoOnWall")); }, kStepMs))
        << student.Logs().right(6000).toStdString();

    // Off again: the floating video back over its place in the media column.
    const QString video =
        QStringLiteral("video_window_%1")
            .arg(roomharness::NumberOf(teacher.Get(above, {QStringLiteral("member")}).value("member")));
    dragged = teacher.Ask({{"cmd", "dragto"},
                           {"name", video},
                           {"x", tile.center().x()},
                           {"y", tile.center().y()},
                           {"steps", 20}});
    EXPECT_TRUE(dragged.value("ok").toBool()) << dragged.value("error").toString().toStdString();
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return !TileFlag(teacher, above, QStringLiteral("videoOnWall")); }, kStepMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return !TileFlag(student, above, QStringLiteral("videoOnWall")); }, kStepMs))
        << student.Logs().right(6000).toStdString();
    settle();

    EXPECT_EQ(MicrophoneLines(teacher), teacherMicrophone) << teacher.Logs().right(8000).toStdString();
    EXPECT_EQ(TileFlag(student, above, QStringLiteral("micOpen")), studentSeesTheTeachersMicrophone);
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}
