// The one-to-N room end to end: the seed one-to-N class's teacher and two
// students (student3 and, as the classmate, student1), each a real QZClient
// with its own profile and saved sign-in, enter the class by launch payload
// against tavlo-backend with the stand-in engine. The students' teacher
// tiles paint the teacher's frames on and on, chat lines go both ways once;
// the student's raised hand makes the teacher's bar count it and blink, the
// teacher's tick in the hand-up window puts the student on the wall (both
// students' strips list the student, only the student's own with the "me"
// mark; the teacher's wall tile paints the student's frames), the teacher's
// zoom and screen share reach the student, and all quit cleanly.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/types.h>

namespace {

using roomharness::FramesKeepComing;
using roomharness::FramesOf;

constexpr quint64 kClass = 900012;
constexpr int kStyle = 1;
// The class's key at the stand-in: its style byte over its number.
constexpr quint64 kClassKey = (quint64(kStyle) << 56) | kClass;
constexpr quint64 kTeacher = 10001;
// The teacher's uid in the class: its role byte over its number.
constexpr quint64 kTeacherInClass = (quint64(1) << 56) | kTeacher;
constexpr quint64 kStudent = 20003;
constexpr quint64 kClassmate = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;
const QString kDialog = QStringLiteral("RoomDialog1VN");
const QString kTeacherTile = QStringLiteral("above_mediawindow");
const QString kChatPage = QStringLiteral("room_chat_web");

// How many of the other members' lines on client's dialog end with line.
int LinesSeen(roomharness::RoomClient& client, const QString& line)
{
    return roomharness::ChatLinesSeen(client, kDialog, line);
}

// How often text is on the chat page of client's room, where the user reads
// the class's lines (an earlier line given at entry has no pop-up).
int OnChatPage(roomharness::RoomClient& client, const QString& text)
{
    return client.PageText(kChatPage).count(text);
}

void Say(roomharness::RoomClient& client, const QString& line)
{
    EXPECT_TRUE(client.Type(QStringLiteral("text_chat_edit"), line).value("ok").toBool());
    EXPECT_TRUE(client.Press(QStringLiteral("button_send_chat")).value("ok").toBool());
}

// Holds client (kill -STOP) until the stand-in, missing its heartbeats, has
// let uid go; then meanwhile (what the class does while it is away, true
// once the class shows it), then lets the client go on.
void AwayWhile(const testsupport::BackendProcess& backend, roomharness::RoomClient& client, quint64 uid,
               const std::function<bool()>& meanwhile)
{
    ASSERT_TRUE(roomharness::InClass(backend, kClassKey, uid));
    const auto pid = static_cast<pid_t>(client.Pid());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const bool gone =
        testsupport::WaitFor([&]() { return !roomharness::InClass(backend, kClassKey, uid); }, kEnterMs);
    const bool done = gone && meanwhile();
    ASSERT_EQ(::kill(pid, SIGCONT), 0)
        << "the held member's process is gone: "
        << (client.Ended() ? client.EndText().toStdString() : std::string()) << "\n"
        << client.Logs().right(4000).toStdString();
    ASSERT_TRUE(gone) << "the stand-in kept the stopped member " << uid << " in the class";
    ASSERT_TRUE(done) << "what the class did meanwhile did not show";
}

// The member held by AwayWhile is in the class again and its chat page
// shows missed, the line sent while it was away, and with it each of
// shownBefore, once.
void ExpectBackWithEachOnce(const testsupport::BackendProcess& backend, roomharness::RoomClient& client,
                            quint64 uid, const QString& missed, const QStringList& shownBefore)
{
    EXPECT_TRUE(
        testsupport::WaitFor([&]() { return roomharness::InClass(backend, kClassKey, uid); }, kEnterMs))
        << client.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return OnChatPage(client, missed) > 0; }, kEnterMs))
        << client.PageText(kChatPage).toStdString() << client.Logs().right(6000).toStdString();
    const QStringList each = QStringList(shownBefore) << missed;
    for (const QString& line : each) {
        EXPECT_EQ(OnChatPage(client, line), 1) << line.toStdString() << "\n"
                                               << client.PageText(kChatPage).toStdString();
    }
}

using OneToNRoom = roomharness::RoomTest;
using OneToNAway = roomharness::RoomTest;
using OneToNLeave = roomharness::RoomTest;

} // namespace

TEST_F(OneToNRoom, StudentsSeeTheTeacherChatRaiseHandsAndGoOnTheWall)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    roomharness::RoomClient classmate;
    ASSERT_NO_FATAL_FAILURE(EnterAll(kClass, kStyle,
                                     {TeacherSeat(kTeacher),
                                      StudentSeat(kStudent, "student3"),
                                      {&classmate, "classmate", "student1", kClassmate, 0}},
                                     kDialog, kEnterMs));

    // Both windows' upper tile is the teacher's; on the student's screen
    // the teacher's frames keep coming.
    for (roomharness::RoomClient* client : {&teacher, &student, &classmate}) {
        EXPECT_EQ(
            roomharness::NumberOf(client->Get(kTeacherTile, {QStringLiteral("member")}).value("member")) &
                0x00FFFFFFFFFFFFFFULL,
            kTeacher);
    }
    EXPECT_TRUE(FramesKeepComing(classmate, kTeacherTile)) << classmate.Logs().right(6000).toStdString();
    EXPECT_TRUE(FramesKeepComing(student, kTeacherTile))
        << QJsonDocument(student.Get(kTeacherTile, {"streamStarted", "framesShown", "member"}))
               .toJson()
               .toStdString()
        << QJsonDocument(teacher.Get(kTeacherTile, {"streamStarted", "framesShown", "member"}))
               .toJson()
               .toStdString();

    // A line each way, each shown once on the other side (markup as text).
    const QString question = QStringLiteral("a question from the student <b>2</b>");
    const QString answer = QStringLiteral("the teacher's answer");
    Say(student, question);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return LinesSeen(teacher, question) >= 1; }, kStepMs))
        << teacher.Logs().right(6000).toStdString();
    Say(teacher, answer);
    EXPECT_TRUE(testsupport::WaitFor([&]() { return LinesSeen(student, answer) >= 1; }, kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_EQ(LinesSeen(teacher, question), 1);
    EXPECT_EQ(LinesSeen(student, answer), 1);

    // The student raises a hand: the teacher's bar counts it and blinks.
    const QString bar = QStringLiteral("room_mid_widget_container_handup_onmic");
    const auto barValue = [&](const QString& name) { return teacher.Get(bar, {name}).value(name); };
    EXPECT_TRUE(student.Press(QStringLiteral("button_handup")).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor([&]() { return barValue("handUpCount").toInt() == 1; }, kStepMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_EQ(barValue("onMicCount").toInt(), 0);
    EXPECT_TRUE(barValue("blinking").toBool());

    // The teacher opens the hand-up window and ticks the student.
    EXPECT_TRUE(teacher.Press(QStringLiteral("button_handup_list")).value("ok").toBool());
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("checkbox_onmic"), kStepMs));
    EXPECT_TRUE(teacher.Press(QStringLiteral("checkbox_onmic")).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor([&]() { return barValue("onMicCount").toInt() == 1; }, kStepMs))
        << teacher.Logs().right(6000).toStdString();
    const QString strip = QStringLiteral("StudentHandUpListWidget");
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return student.Get(strip, {QStringLiteral("meShown")}).value("meShown").toBool(); }, kStepMs))
        << student.Logs().right(6000).toStdString();
    const QJsonArray names = student.Get(strip, {QStringLiteral("names")}).value("names").toArray();
    EXPECT_EQ(names.size(), 1);
    // The own row sits above the chat's page, not over its first lines.
    const QRect stripRect = roomharness::RectOf(student.Find(strip));
    const QRect chatRect = roomharness::RectOf(student.Find(QStringLiteral("room_chat_web")));
    EXPECT_FALSE(stripRect.isEmpty());
    EXPECT_FALSE(stripRect.intersects(chatRect))
        << stripRect.y() << "+" << stripRect.height() << " over the chat at " << chatRect.y();
    const QString wallTile = QStringLiteral("wall_mediawindow_%1").arg(kStudent);
    // (In a style-1 class the wall's framework shows a student's wall video
    // to the teacher and that student only.)
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() {
                return client->Get(wallTile, {QStringLiteral("videoOnWall")}).value("videoOnWall").toBool();
            },
            kStepMs))
            << client->Logs().right(6000).toStdString();
    }
    EXPECT_TRUE(FramesKeepComing(teacher, wallTile)) << teacher.Logs().right(6000).toStdString();
    // The classmate's strip lists the student, without the "me" mark.
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            return classmate.Get(strip, {QStringLiteral("names")}).value("names").toArray().size() == 1;
        },
        kStepMs));
    EXPECT_FALSE(classmate.Get(strip, {QStringLiteral("meShown")}).value("meShown").toBool());

    // The teacher's zoom of the own video and its restore reach the
    // student's teacher tile.
    const auto zoomed = [&]() {
        return student.Get(kTeacherTile, {QStringLiteral("zoomedIn")}).value("zoomedIn").toBool();
    };
    EXPECT_TRUE(teacher.Press(QStringLiteral("zoomInButton")).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor(zoomed, kStepMs)) << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(teacher.Press(QStringLiteral("zoomOutButton")).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !zoomed(); }, kStepMs))
        << student.Logs().right(6000).toStdString();

    // The teacher's share button in the caption: the students' teacher tile
    // (the screen now) floats over the board until the share stops.
    const QString share = QStringLiteral("button_screen_sharing");
    ASSERT_TRUE(teacher.WaitShown(share, kStepMs)) << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(teacher.Press(share).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor(zoomed, kStepMs)) << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(teacher.Press(share).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !zoomed(); }, kStepMs))
        << student.Logs().right(6000).toStdString();

    for (roomharness::RoomClient* client : {&classmate, &student, &teacher}) {
        EXPECT_TRUE(client->Press(QStringLiteral("button_close_room")).value("ok").toBool());
        EXPECT_TRUE(client->WaitGone(kDialog, kStepMs)) << client->Logs().right(4000).toStdString();
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}

// A student who raised a hand and then quit (an orderly end) is no longer
// counted or listed on the teacher's side, and the button stops blinking.
TEST_F(OneToNLeave, AHandRaisedIsNoLongerCountedOnceItsStudentHasQuit)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    ASSERT_NO_FATAL_FAILURE(EnterAll(
        kClass, kStyle, {TeacherSeat(kTeacher), StudentSeat(kStudent, "student3")}, kDialog, kEnterMs));
    const QString bar = QStringLiteral("room_mid_widget_container_handup_onmic");
    const QString list = QStringLiteral("TeacherHandUpListWidget");
    const auto barValue = [&](const QString& name) { return teacher.Get(bar, {name}).value(name); };
    const auto rows = [&]() { return teacher.Get(list, {QStringLiteral("names")}).value("names").toArray(); };
    // The hand goes down by itself after its seconds: the student quits
    // before that, so only the leave can take it off.
    EXPECT_TRUE(student.Press(QStringLiteral("button_handup")).value("ok").toBool());
    ASSERT_TRUE(testsupport::WaitFor([&]() { return barValue("handUpCount").toInt() == 1; }, kStepMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_EQ(rows().size(), 1) << "the window listed no raised hand before the leave";
    EXPECT_EQ(student.Quit(), 0) << student.Error().toStdString();

    EXPECT_TRUE(testsupport::WaitFor([&]() { return barValue("handUpCount").toInt() == 0; }, kStepMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(rows().isEmpty()) << QJsonDocument(rows()).toJson().toStdString();
    EXPECT_EQ(barValue("onMicCount").toInt(), 0);
    EXPECT_FALSE(barValue("blinking").toBool());
    EXPECT_FALSE(teacher.Logs().contains(QStringLiteral("still names")))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_EQ(teacher.Quit(), 0) << teacher.Error().toStdString();
}

// A student away from the class (its client held with kill -STOP until the
// stand-in, missing its heartbeats, has let it go) while the teacher sends a
// line, and a classmate who enters only after it: each is shown that line
// on its chat page once it is in, and the line the student showed before it
// went away once, not again. The same for the teacher away while the
// classmate speaks, its own lines once.
TEST_F(OneToNAway, ALineSentWhileAMemberWasAwayIsShownOnceOnceItIsIn)
{
    testsupport::BackendProcess::Options quickDead;
    // Heartbeats every 2 s; a client silent for 10 s is gone.
    quickDead.extraArgs << QStringLiteral("--heartbeat") << QStringLiteral("2,4,10")
                        << QStringLiteral("--client-dead-ms") << QStringLiteral("10000");
    ASSERT_NO_FATAL_FAILURE(StartBackend(quickDead));
    roomharness::RoomClient classmate;
    const roomharness::Seat classmateSeat{&classmate, "classmate", "student1", kClassmate, 0};
    ASSERT_NO_FATAL_FAILURE(
        EnterAll(kClass, kStyle, {TeacherSeat(kTeacher), StudentSeat(kStudent, "student3"), classmateSeat},
                 kDialog, kEnterMs));
    const QString before = QStringLiteral("a line the student saw live");
    const QString away = QStringLiteral("a line sent while the student was away");
    Say(teacher, before);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return OnChatPage(student, before) == 1; }, kStepMs))
        << student.Logs().right(6000).toStdString();

    // The student away while the teacher speaks; the classmate shown the
    // line, the stand-in has it before the student is back.
    ASSERT_NO_FATAL_FAILURE(AwayWhile(backend, student, kStudent, [&]() {
        Say(teacher, away);
        return testsupport::WaitFor([&]() { return LinesSeen(classmate, away) == 1; }, kStepMs);
    }));
    ExpectBackWithEachOnce(backend, student, kStudent, away, {before});

    // The classmate enters again with a new client: both lines, once each.
    EXPECT_EQ(classmate.Quit(), 0) << classmate.Error().toStdString();
    roomharness::RoomClient late;
    ASSERT_NO_FATAL_FAILURE(
        EnterAll(kClass, kStyle, {{&late, "classmate", "student1", kClassmate, 0}}, kDialog, kEnterMs));
    EXPECT_TRUE(testsupport::WaitFor([&]() { return OnChatPage(late, away) > 0; }, kEnterMs))
        << late.PageText(kChatPage).toStdString() << late.Logs().right(6000).toStdString();
    EXPECT_EQ(OnChatPage(late, before), 1) << late.PageText(kChatPage).toStdString();
    EXPECT_EQ(OnChatPage(late, away), 1) << late.PageText(kChatPage).toStdString();

    // The teacher away while the classmate speaks: back, it is shown that
    // line, and its own lines once each (it sent them; the class's batch
    // holds them too).
    const QString toTeacher = QStringLiteral("a line sent while the teacher was away");
    ASSERT_NO_FATAL_FAILURE(AwayWhile(backend, teacher, kTeacherInClass, [&]() {
        Say(late, toTeacher);
        return testsupport::WaitFor([&]() { return LinesSeen(student, toTeacher) == 1; }, kStepMs);
    }));
    ExpectBackWithEachOnce(backend, teacher, kTeacherInClass, toTeacher, {before, away});
    for (roomharness::RoomClient* client : {&late, &student, &teacher}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}
