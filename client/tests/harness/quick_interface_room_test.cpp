// The interface never freezes on the roads every lesson takes: from the
// client's start through the sign-in, the class's entry and its start (the
// other member's video coming, and what the room does once it is in), no
// client's GUI thread is held longer than testsupport::ResponsiveLimitMs()
// by work of its own (the stall watch's processor and own-call time: the
// waits that grow with a busy machine's load are printed, not bounded),
// and once the class has started no Qt Quick widget of the client's own
// is left made but unshown (an engine built for nothing while it opened).
// The one-to-one road is the demo's (each signed in on its timetable,
// Enter pressed); in the one-to-N and one-to-four ones the class is
// handed over at the start.
#include "harness/StallNotes.h"
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace {

// The watch's threshold: the stalls under the bound
// (testsupport::ResponsiveLimitMs) are printed too.
constexpr int kNotedMs = 50;
constexpr int kEnterMs = 60000;
// Beats of the watch (20 ms each) without a new stall once the video
// comes: what the room put off until after its opening has been done.
constexpr int kQuietBeats = 50;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;

using roomharness::StallNotes;

// Waits for pred, looking at each client's stalls at every round.
bool WaitNoting(const std::function<bool()>& pred, std::initializer_list<StallNotes*> notes, int timeoutMs)
{
    return testsupport::WaitFor(
        [&]() {
            for (StallNotes* each : notes) {
                each->Look();
            }
            return pred();
        },
        timeoutMs);
}

// The client's own Qt Quick widgets made but not shown, by name and class,
// one a line: each is an engine of its own, made on the interface thread
// for nothing until it shows. A web view's delegate follows its view and
// is the web engine's, not counted.
std::string UnshownQuickWidgets(roomharness::RoomClient& client)
{
    std::string unshown;
    const QJsonArray widgets = client.Ask({{"cmd", "quick"}}).value("widgets").toArray();
    for (const QJsonValue& each : widgets) {
        const QJsonObject widget = each.toObject();
        const QString type = widget.value("class").toString();
        if (!widget.value("visible").toBool() && !type.startsWith(QLatin1String("QtWebEngineCore::"))) {
            unshown += (widget.value("name").toString() + QLatin1Char(' ') + type + QLatin1String(" in ") +
                        widget.value("window").toString() + QLatin1Char('\n'))
                           .toStdString();
        }
    }
    return unshown;
}

// A class handed over to a teacher and a student at their start: each
// signs in by itself and enters, until the student sees the teacher's
// video and the teacher's own tile paints.
struct HandedOver
{
    const char* road;
    quint64 classId;
    int style;
    const char* dialog;
    const char* studentAccount;
    quint64 studentUid;
    // Over TLS, as the demo runs (the one-to-four board's page is refused
    // over plain http).
    bool tls;
};

class QuickInterface : public roomharness::RoomTest
{
protected:
    void TakeTheRoad(const HandedOver& road);
};

} // namespace

TEST_F(QuickInterface, OneToOneFromTheTimetablesSignInEntryAndStart)
{
    const QString room = QStringLiteral("RoomDialog1V1");
    const QString timetable = QStringLiteral("TeacherTimetableWidget");
    const QString tile = QStringLiteral("above_mediawindow");
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    student.SetStudentClient(true);
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        client->AddTestModeValue(QStringLiteral("StallThresholdMs"), QString::number(kNotedMs));
    }
    StallNotes teacherNotes(teacher, kQuietBeats, kEnterMs);
    StallNotes studentNotes(student, kQuietBeats, kEnterMs);
    ASSERT_NO_FATAL_FAILURE(SignInBoth());
    ASSERT_TRUE(WaitNoting([&]() { return roomharness::TimetableLessons(teacher) > 0; },
                           {&teacherNotes, &studentNotes}, kEnterMs))
        << teacher.Logs().right(6000).toStdString();
    ASSERT_TRUE(WaitNoting([&]() { return student.Find(QStringLiteral("enter0")).value("visible").toBool(); },
                           {&teacherNotes, &studentNotes}, kEnterMs))
        << student.Logs().right(6000).toStdString();
    // The sign-in's own work, the teacher's availability panel among it,
    // is done before the press.
    ASSERT_TRUE(teacherNotes.WaitQuiet());
    ASSERT_TRUE(studentNotes.WaitQuiet());

    EXPECT_TRUE(student.Press(QStringLiteral("enter0")).value("ok").toBool());
    EXPECT_GT(teacher.PageValue(timetable, QStringLiteral("window.teacherTimetable.enter(0)"), 5000).toInt(),
              0);
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        ASSERT_TRUE(WaitNoting([&]() { return client->Find(room).value("visible").toBool(); },
                               {&teacherNotes, &studentNotes}, kEnterMs))
            << client->Logs().right(6000).toStdString();
    }
    EXPECT_EQ(roomharness::MemberOf(teacher, tile), kStudent);
    EXPECT_EQ(roomharness::MemberOf(student, tile), kTeacher);
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_TRUE(WaitNoting([&]() { return roomharness::FramesOf(*client, tile) > 0; },
                               {&teacherNotes, &studentNotes}, kEnterMs))
            << client->Logs().right(6000).toStdString();
    }
    EXPECT_TRUE(teacherNotes.WaitQuiet());
    EXPECT_TRUE(studentNotes.WaitQuiet());
    teacherNotes.Check("one-to-one");
    studentNotes.Check("one-to-one");
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(UnshownQuickWidgets(*client), "");
    }
    EXPECT_EQ(student.Quit(), 0);
    EXPECT_EQ(teacher.Quit(), 0);
}

void QuickInterface::TakeTheRoad(const HandedOver& road)
{
    const QString room = QLatin1String(road.dialog);
    const QString tile = QStringLiteral("above_mediawindow");
    if (road.tls) {
        ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    } else {
        ASSERT_NO_FATAL_FAILURE(StartBackend());
    }
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        client->AddTestModeValue(QStringLiteral("StallThresholdMs"), QString::number(kNotedMs));
    }
    StallNotes teacherNotes(teacher, kQuietBeats, kEnterMs);
    StallNotes studentNotes(student, kQuietBeats, kEnterMs);
    const std::vector<roomharness::Seat> seats{
        TeacherSeat(kTeacher), StudentSeat(road.studentUid, QLatin1String(road.studentAccount))};
    for (const roomharness::Seat& seat : seats) {
        ASSERT_TRUE(seat.client->EnterClass(backend, data.Path() + QLatin1Char('/') + seat.profile,
                                            seat.account, road.classId, seat.uid, seat.role, road.style))
            << seat.client->Error().toStdString();
    }
    for (const roomharness::Seat& seat : seats) {
        ASSERT_TRUE(WaitNoting([&]() { return seat.client->Find(room).value("visible").toBool(); },
                               {&teacherNotes, &studentNotes}, kEnterMs))
            << seat.client->Logs().right(6000).toStdString();
    }
    for (roomharness::RoomClient* client : {&student, &teacher}) {
        EXPECT_TRUE(WaitNoting([&]() { return roomharness::FramesOf(*client, tile) > 0; },
                               {&teacherNotes, &studentNotes}, kEnterMs))
            << client->Logs().right(6000).toStdString();
    }
    EXPECT_TRUE(teacherNotes.WaitQuiet());
    EXPECT_TRUE(studentNotes.WaitQuiet());
    teacherNotes.Check(road.road);
    studentNotes.Check(road.road);
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(UnshownQuickWidgets(*client), "");
    }
    EXPECT_EQ(student.Quit(), 0);
    EXPECT_EQ(teacher.Quit(), 0);
}

TEST_F(QuickInterface, OneToNHandedOverSignInEntryAndStart)
{
    TakeTheRoad({"one-to-N", 900012, 1, "RoomDialog1VN", "student3", 20003, false});
}

TEST_F(QuickInterface, OneToFourHandedOverSignInEntryAndStart)
{
    TakeTheRoad({"one-to-four", 900015, 9, "RoomDialog1V4", "student1", kStudent, true});
}
