// The one-to-four room end to end: the seed one-to-four class's teacher and
// two of its students (student1 and student3), each a real QZClient with its
// own profile and saved sign-in, enter the class by launch payload against
// tavlo-backend with the stand-in engine. Each window shows the teacher's counter in the teacher's
// tile and each student's in that student's strip tile; chat goes both ways
// through the control bar's chat window; the teacher's mute-all locks the
// students' microphones; student1's raised hand marks its tile on the
// teacher's client; the teacher's star to all is counted on student1's tile
// on the teacher's and student1's clients; the teacher's wall button puts
// the students' tiles on the board on every client; the teacher's camera
// button on student1's tile closes student1's camera.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRect>
#include <gtest/gtest.h>

namespace {

using roomharness::FramesKeepComing;
using roomharness::FramesOf;
using roomharness::MemberOf;
using roomharness::RectOf;
using roomharness::SendChat;

constexpr quint64 kClass = 900015;
constexpr int kStyle = 9;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr quint64 kThird = 20003;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;
const QString kRoom = QStringLiteral("RoomDialog1V4");

int LinesSeen(roomharness::RoomClient& client, const QString& text)
{
    return roomharness::ChatLinesSeen(client, kRoom, text);
}

// True once the tile's counter has stood still for a second and a half.
bool FramesStop(roomharness::RoomClient& client, const QString& tile)
{
    quint64 last = FramesOf(client, tile);
    QElapsedTimer still;
    still.start();
    return testsupport::WaitFor(
        [&]() {
            const quint64 now = FramesOf(client, tile);
            if (now != last) {
                last = now;
                still.restart();
            }
            return still.elapsed() >= 1500;
        },
        kStepMs);
}

using OneToFourRoom = roomharness::RoomTest;

} // namespace

TEST_F(OneToFourRoom, TilesChatMuteAllHandUpAndAStarToAll)
{
    // Over TLS, as the demo runs: the board's courseware page is refused
    // over plain http.
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    roomharness::RoomClient third;
    third.SetCaFile(ca);
    ASSERT_NO_FATAL_FAILURE(
        EnterAll(kClass, kStyle,
                 {TeacherSeat(kTeacher), StudentSeat(kStudent), {&third, "student3", "student3", kThird, 0}},
                 kRoom, kEnterMs));

    // Every client: the teacher above, a tile per student of the class in
    // the strip (student2's stays empty), the present members' counters
    // rising.
    const QString above = QStringLiteral("above_mediawindow");
    const QString own = QStringLiteral("student_%1").arg(kStudent);
    const QString other = QStringLiteral("student_%1").arg(kThird);
    for (roomharness::RoomClient* client : {&teacher, &student, &third}) {
        EXPECT_TRUE(testsupport::WaitFor([&]() { return MemberOf(*client, above) == kTeacher; }, kStepMs));
        EXPECT_TRUE(testsupport::WaitFor([&]() { return MemberOf(*client, own) == kStudent; }, kStepMs));
        EXPECT_TRUE(testsupport::WaitFor([&]() { return MemberOf(*client, other) == kThird; }, kStepMs));
        EXPECT_TRUE(client->Find(QStringLiteral("student_20002")).value("ok").toBool());
        for (const QString& tile : {above, own, other}) {
            EXPECT_TRUE(FramesKeepComing(*client, tile)) << tile.toStdString() << "\n"
                                                         << client->Logs().right(6000).toStdString();
        }
    }

    // The teacher's line: once on the student's side, the small window
    // right above the student's control bar, the chat button marked.
    const QString fromTeacher = QStringLiteral("hello from the teacher <b>1</b>");
    SendChat(teacher, QStringLiteral("button_open_chat_dialog"), fromTeacher);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return LinesSeen(student, fromTeacher) >= 1; }, kStepMs))
        << student.Logs().right(6000).toStdString();
    ASSERT_TRUE(student.WaitShown(QStringLiteral("small_chat_window"), kStepMs))
        << student.Logs().right(6000).toStdString();
    const QRect bar = RectOf(student.Find(QStringLiteral("room_control_area")));
    const QRect tip = RectOf(student.Find(QStringLiteral("small_chat_window")));
    EXPECT_EQ(tip.bottom() + 1, bar.top()) << tip.y() << " " << bar.y();
    EXPECT_EQ(tip.height(), 56);
    EXPECT_TRUE(student.WaitShown(QStringLiteral("button_open_chat_dialog1"), kStepMs));

    // The student's line through the marked button reaches the teacher.
    const QString fromStudent = QStringLiteral("a question from the student");
    SendChat(student, QStringLiteral("button_open_chat_dialog1"), fromStudent);
    EXPECT_TRUE(student.WaitShown(QStringLiteral("button_open_chat_dialog"), kStepMs));
    EXPECT_TRUE(testsupport::WaitFor([&]() { return LinesSeen(teacher, fromStudent) >= 1; }, kStepMs))
        << teacher.Logs().right(6000).toStdString();

    // Mute-all: the student's microphone takes the teacher's lock; a click
    // on it shows the notice.
    EXPECT_TRUE(teacher.Press(QStringLiteral("button_1v4_mute_all_student_microphone")).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            return student.Logs().contains(QStringLiteral("micDisabledByTeaFlag_%1, 1)").arg(kStudent));
        },
        kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return third.Logs().contains(QStringLiteral("micDisabledByTeaFlag_%1, 1)").arg(kThird)); },
        kStepMs))
        << third.Logs().right(6000).toStdString();
    EXPECT_TRUE(student.Press(QStringLiteral("button_1v4_student_microphone")).value("ok").toBool());
    EXPECT_TRUE(student.WaitShown(QStringLiteral("mic_notice_tip"), kStepMs))
        << student.Logs().right(4000).toStdString();

    // The student's raised hand marks the student's tile on the teacher's
    // client (the class storage tells the other members, not the writer).
    EXPECT_TRUE(student.Press(QStringLiteral("button_1v4_student_handup")).value("ok").toBool());
    const QString marked = QStringLiteral("hand-up mark on the tile of %1").arg(kStudent);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return teacher.Logs().contains(marked); }, kStepMs))
        << teacher.Logs().right(6000).toStdString();

    // A star to everyone: counted on the student's tile on both clients.
    EXPECT_TRUE(teacher.Press(QStringLiteral("button_1v4_send_all_star")).value("ok").toBool());
    const QString counted = QStringLiteral("1 star(s) added on the tile of %1").arg(kStudent);
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_TRUE(testsupport::WaitFor([&]() { return client->Logs().contains(counted); }, kStepMs))
            << client->Logs().right(6000).toStdString();
    }

    // The teacher closes student1's camera from its tile: the flag reaches
    // student1, whose camera closes: its tile stops on every client.
    EXPECT_TRUE(teacher.Hover(own + QStringLiteral("/mediaToolbar_%1").arg(kStudent)).value("ok").toBool());
    const QJsonObject pressed = teacher.Press(own + QStringLiteral("/cameraOnButton"));
    EXPECT_TRUE(pressed.value("ok").toBool()) << QJsonDocument(pressed).toJson().toStdString();
    for (roomharness::RoomClient* client : {&teacher, &student, &third}) {
        EXPECT_TRUE(FramesStop(*client, own)) << client->Logs().right(4000).toStdString();
        EXPECT_TRUE(FramesKeepComing(*client, other));
    }

    // The wall button sends every student present onto the wall on every
    // client: student1's video leaves the strip on the right for the
    // board's courseware area.
    const auto onWall = [&](roomharness::RoomClient& client, QRect& video) {
        const QJsonObject tile =
            client.Get(own, {QStringLiteral("videoOnWall"), QStringLiteral("videoRect")});
        const QJsonArray r = tile.value("videoRect").toArray();
        video = QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt());
        return tile.value("videoOnWall").toBool();
    };
    QMap<roomharness::RoomClient*, QRect> inStrip;
    for (roomharness::RoomClient* client : {&teacher, &student, &third}) {
        inStrip[client] = RectOf(client->Find(own));
    }
    EXPECT_TRUE(teacher.Press(QStringLiteral("button_all_user_off_wall")).value("ok").toBool());
    for (roomharness::RoomClient* client : {&teacher, &student, &third}) {
        QRect video;
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() { return onWall(*client, video) && video.right() < inStrip[client].left(); }, kStepMs))
            << video.x() << "," << video.y() << " " << video.width() << "x" << video.height() << " strip at "
            << inStrip[client].x() << "\n"
            << client->Logs().right(6000).toStdString();
    }

    for (roomharness::RoomClient* client : {&teacher, &student, &third}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}
