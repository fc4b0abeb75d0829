// The one-to-one room end to end: the seed lesson's teacher and student,
// each a real QZClient with its own profile and saved sign-in, enter the
// lesson by launch payload against tavlo-backend with the stand-in engine.
// Each window's tile of the other member paints that member's frames, a
// chat line the teacher sends shows once on the student's side, a stroke
// and a page turn on the teacher's board reach the student's, the
// teacher's leave (past the early-leave warning) turns the student's
// teacher tile back to waiting, and both quit cleanly.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointF>
#include <QProcess>
#include <QRect>
#include <functional>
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

// A member's id without the role style a signed-in name carries on top.
quint64 MemberOf(const QJsonObject& tile)
{
    return roomharness::NumberOf(tile.value("member")) & 0x00FFFFFFFFFFFFFFULL;
}

// Enters the lesson with the teacher's and the student's clients, each in
// a profile under folder.
bool EnterLesson(const testsupport::BackendProcess& backend, const QString& folder,
                 roomharness::RoomClient& teacher, roomharness::RoomClient& student)
{
    return teacher.EnterClass(backend, folder + QStringLiteral("/teacher"), QStringLiteral("teacher1"),
                              kLesson, kTeacher, 1) &&
           student.EnterClass(backend, folder + QStringLiteral("/student"), QStringLiteral("student1"),
                              kLesson, kStudent, 0);
}

using OneToOneRoom = roomharness::RoomTest;

QRect VideoRectOf(roomharness::RoomClient& client, const QString& tile)
{
    const QJsonArray r = client.Get(tile, {QStringLiteral("videoRect")}).value("videoRect").toArray();
    return r.size() == 4 ? QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()) : QRect();
}

bool TileFlag(roomharness::RoomClient& client, const QString& tile, const QString& flag)
{
    return client.Get(tile, {flag}).value(flag).toBool();
}

// The video's top left as a share of the board's width and height.
QPointF ShareOfBoard(const QRect& video, const QRect& board)
{
    return QPointF(double(video.left() - board.left()) / board.width(),
                   double(video.top() - board.top()) / board.height());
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
    client.Ask({{"cmd", "raise"}, {"name", "RoomDialog1V1"}});
    const QRect window = RectOf(client.Find(QStringLiteral("RoomDialog1V1")));
    // The raise is a request to the X server; a round trip through the
    // client orders it before the grab.
    client.Find(QStringLiteral("RoomDialog1V1"));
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

const QString kBoard = QStringLiteral("widget_whiteboard");

using roomharness::BoardReaches;

std::string Text(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The book on both boards; the teacher draws a stroke with the mouse and
// turns to page 3 with the page's own button; the student's board shows the
// stroke, then page 3 without it.
void StrokeAndPageTurnReachTheStudent(roomharness::RoomClient& teacher, roomharness::RoomClient& student)
{
    const auto ready = [](const QJsonObject& s) {
        return s.value("ready").toBool() && s.value("count").toInt() >= 3;
    };
    QJsonObject a;
    QJsonObject b;
    ASSERT_TRUE(BoardReaches(teacher, ready, &a, kEnterMs))
        << Text(a) << teacher.Logs().right(6000).toStdString();
    ASSERT_TRUE(BoardReaches(student, ready, &b, kEnterMs))
        << Text(b) << student.Logs().right(6000).toStdString();
    EXPECT_EQ(b.value("page").toInt(), 1);
    EXPECT_EQ(b.value("strokes").toInt(), 0);

    const QJsonArray ink = a.value("ink").toArray();
    ASSERT_EQ(ink.size(), 4) << Text(a);
    const double left = ink[0].toDouble();
    const double top = ink[1].toDouble();
    const double width = ink[2].toDouble();
    const double height = ink[3].toDouble();
    ASSERT_GT(width, 50) << Text(a);
    ASSERT_GT(height, 50) << Text(a);
    QJsonArray stroke;
    for (int i = 0; i <= 6; ++i) {
        stroke.append(QJsonArray{int(left + width * (0.3 + 0.05 * i)), int(top + height * (0.3 + 0.03 * i))});
    }
    EXPECT_TRUE(teacher.Ask({{"cmd", "drag"}, {"name", kBoard}, {"points", stroke}}).value("ok").toBool());
    EXPECT_TRUE(BoardReaches(
        teacher, [](const QJsonObject& s) { return s.value("strokes").toInt() == 1; }, &a))
        << Text(a);
    EXPECT_TRUE(BoardReaches(
        student,
        [](const QJsonObject& s) { return s.value("strokes").toInt() == 1 && s.value("inked").toInt() > 0; },
        &b))
        << Text(b) << student.Logs().right(6000).toStdString();

    // Two presses of the page's next button.
    for (const int page : {2, 3}) {
        const QJsonArray next = a.value("next").toArray();
        ASSERT_EQ(next.size(), 2) << Text(a);
        EXPECT_TRUE(teacher.Ask({{"cmd", "drag"}, {"name", kBoard}, {"points", QJsonArray{next}}})
                        .value("ok")
                        .toBool());
        ASSERT_TRUE(BoardReaches(
            teacher, [page](const QJsonObject& s) { return s.value("page").toInt() == page; }, &a))
            << Text(a);
    }
    // Page 3 on the student's board, clean: the stroke belonged to page 1.
    EXPECT_TRUE(BoardReaches(
        student,
        [](const QJsonObject& s) {
            return s.value("page").toInt() == 3 && s.value("strokes").toInt() == 0 &&
                   s.value("inked").toInt() == 0;
        },
        &b))
        << Text(b) << student.Logs().right(6000).toStdString();
}

} // namespace

TEST_F(OneToOneRoom, TwoMembersSeeEachOtherChatOnceAndTheTeachersLeave)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    ASSERT_NO_FATAL_FAILURE(EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)},
                                     QStringLiteral("RoomDialog1V1"), kEnterMs));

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
    // The student's own chat page shows it too, as the text it is.
    QString page;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return (page = student.PageText(QStringLiteral("room_chat_web"))).contains(line); }, kStepMs))
        << page.toStdString();

    StrokeAndPageTurnReachTheStudent(teacher, student);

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

// The teacher's zoom of the own video and its restore follow on the
// student's side. The teacher drags the student's tile onto the board: it
// floats there on the teacher's screen, and the student's screen places
// the student's tile at the same share of its own board (skipped while the
// room window has no board: the wall's area is the board's).
TEST_F(OneToOneRoom, TheTeachersDragFloatsTheStudentsTileOverTheBoardOnBothScreens)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    ASSERT_TRUE(EnterLesson(backend, data.Path(), teacher, student))
        << teacher.Error().toStdString() << student.Error().toStdString();
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        ASSERT_TRUE(client->WaitShown(QStringLiteral("RoomDialog1V1"), kEnterMs))
            << client->Logs().right(6000).toStdString();
    }
    const QString upper = QStringLiteral("above_mediawindow");
    const QString lower = QStringLiteral("blow_mediawindow");
    ASSERT_TRUE(FramesKeepComing(teacher, upper)) << teacher.Logs().right(6000).toStdString();
    ASSERT_TRUE(FramesKeepComing(student, upper)) << student.Logs().right(6000).toStdString();
    Shot(teacher, QStringLiteral("teacher_tiles"));
    Shot(student, QStringLiteral("student_tiles"));

    // The teacher zooms the own video and restores it; the student's tile
    // of the teacher follows.
    EXPECT_TRUE(teacher.Press(QStringLiteral("zoomInButton")).value("ok").toBool());
    EXPECT_TRUE(
        testsupport::WaitFor([&]() { return TileFlag(student, upper, QStringLiteral("zoomedIn")); }, kStepMs))
        << student.Logs().right(4000).toStdString();
    EXPECT_TRUE(teacher.Press(QStringLiteral("zoomOutButton")).value("ok").toBool());
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !TileFlag(student, upper, QStringLiteral("zoomedIn")); },
                                     kStepMs))
        << student.Logs().right(4000).toStdString();

    // The student's tile on the teacher's screen is the upper one; on the
    // student's own screen, the lower one.
    ASSERT_EQ(MemberOf(student.Get(lower, {QStringLiteral("member")})), kStudent);
    const QRect teacherBoard = RectOf(teacher.Find(QStringLiteral("widget_whiteboard")));
    const QRect studentBoard = RectOf(student.Find(QStringLiteral("widget_whiteboard")));
    if (teacherBoard.isEmpty() || studentBoard.isEmpty()) {
        // The wall's area is the board's: without a board the drop places
        // nothing.
        for (roomharness::RoomClient* client : {&teacher, &student}) {
            client->Quit();
        }
        GTEST_SKIP() << "no board in the room window";
    }
    // The wall's area comes with the board's book: a drop before it lands
    // nowhere.
    const auto bookShown = [](const QJsonObject& state) {
        return state.value("ready").toBool() && state.value("count").toInt() >= 3;
    };
    QJsonObject boardState;
    ASSERT_TRUE(BoardReaches(teacher, bookShown, &boardState, kEnterMs)) << Text(boardState);
    ASSERT_TRUE(BoardReaches(student, bookShown, &boardState, kEnterMs)) << Text(boardState);
    const QPoint drop = teacherBoard.topLeft() + QPoint(teacherBoard.width() / 3, teacherBoard.height() / 3);
    const QJsonObject dragged =
        teacher.Ask({{"cmd", "dragto"}, {"name", upper}, {"x", drop.x()}, {"y", drop.y()}, {"steps", 20}});
    ASSERT_TRUE(dragged.value("ok").toBool()) << dragged.value("error").toString().toStdString();

    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return TileFlag(teacher, upper, QStringLiteral("videoOnWall")); }, kStepMs))
        << teacher.Logs().right(6000).toStdString();
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() { return TileFlag(student, lower, QStringLiteral("videoOnWall")); }, kStepMs))
        << student.Logs().right(6000).toStdString();
    // The student's screen places the tile when the teacher's message comes;
    // it must come to rest at the teacher's share of the board.
    QRect onTeacher;
    QRect onStudent;
    const bool sameShare = testsupport::WaitFor(
        [&]() {
            onTeacher = VideoRectOf(teacher, upper);
            onStudent = VideoRectOf(student, lower);
            const QPointF gap = ShareOfBoard(onStudent, studentBoard) - ShareOfBoard(onTeacher, teacherBoard);
            return qAbs(gap.x()) <= 0.03 && qAbs(gap.y()) <= 0.03;
        },
        kStepMs);
    EXPECT_TRUE(sameShare) << "teacher " << onTeacher.x() << "," << onTeacher.y() << " on a board at "
                           << teacherBoard.x() << "," << teacherBoard.y() << " " << teacherBoard.width()
                           << "x" << teacherBoard.height() << "; student " << onStudent.x() << ","
                           << onStudent.y() << " on a board at " << studentBoard.x() << ","
                           << studentBoard.y() << " " << studentBoard.width() << "x" << studentBoard.height();
    EXPECT_TRUE(teacherBoard.intersects(onTeacher));
    EXPECT_TRUE(studentBoard.intersects(onStudent));
    Shot(teacher, QStringLiteral("teacher_tile_on_board"));
    Shot(student, QStringLiteral("student_tile_on_board"));

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}

namespace {

// The seed with the one-to-one lesson made a young learners' class (its
// enter-class JSON carries "courseTypeEx" 4): the stand-in writes its
// default seed into folder, which gets the course's "enterClass" object.
bool YoungLearnersSeed(const QString& folder, QString* error)
{
    return testsupport::BackendProcess::SeedWithEnterClass(folder, kLesson,
                                                           QStringLiteral(R"({"courseTypeEx": 4})"), error);
}

int StandInStars(const testsupport::BackendProcess& backend, quint64 uid)
{
    QByteArray body;
    if (backend.Get(QStringLiteral("/_backend/stars?classId=%1").arg(kLesson), &body) != 200) {
        return -1;
    }
    return QJsonDocument::fromJson(body)
        .object()
        .value("stars")
        .toObject()
        .value(QString::number(uid))
        .toInt(0);
}

int AwardsPlayed(roomharness::RoomClient& client)
{
    return client.Get(QStringLiteral("room_mid_widget_container_star"), {QStringLiteral("starAwardsPlayed")})
        .value("starAwardsPlayed")
        .toInt(0);
}

QString StarCount(roomharness::RoomClient& client)
{
    return client.Find(QStringLiteral("room_star_count")).value("text").toString();
}

} // namespace

// In a young learners' one-to-one class the teacher's star button plays the
// award on both screens, and both captions show the student's total as the
// stand-in keeps it.
TEST_F(OneToOneRoom, TheTeachersStarPlaysOnBothScreensAndBothCountersShowTheStandInsTotal)
{
    QString error;
    const QString folder = data.Path() + QStringLiteral("/backend");
    ASSERT_TRUE(YoungLearnersSeed(folder, &error)) << error.toStdString();
    testsupport::BackendProcess::Options options;
    options.dataDir = folder;
    ASSERT_NO_FATAL_FAILURE(StartBackend(options));
    ASSERT_TRUE(EnterLesson(backend, data.Path(), teacher, student))
        << teacher.Error().toStdString() << student.Error().toStdString();
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        ASSERT_TRUE(client->WaitShown(QStringLiteral("room_star_button"), kEnterMs))
            << client->Logs().right(6000).toStdString();
        EXPECT_TRUE(testsupport::WaitFor([&]() { return StarCount(*client) == "0"; }, kStepMs))
            << StarCount(*client).toStdString();
    }

    // Pressed until the teacher's room takes it (the student must be in the
    // room first); a second award within 10 s is refused, so at most one
    // goes out.
    const bool taken = testsupport::WaitFor(
        [&]() {
            teacher.Press(QStringLiteral("room_star_button"));
            return testsupport::WaitFor([&]() { return AwardsPlayed(teacher) >= 1; }, 2000);
        },
        kStepMs);
    ASSERT_TRUE(taken) << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return AwardsPlayed(student) >= 1; }, kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return StandInStars(backend, kStudent) == 1; }, kStepMs))
        << StandInStars(backend, kStudent) << teacher.Logs().right(6000).toStdString();
    const QString total = QString::number(StandInStars(backend, kStudent));
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_TRUE(testsupport::WaitFor([&]() { return StarCount(*client) == total; }, kStepMs))
            << StarCount(*client).toStdString() << " vs " << total.toStdString();
        EXPECT_EQ(AwardsPlayed(*client), 1);
    }
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}
