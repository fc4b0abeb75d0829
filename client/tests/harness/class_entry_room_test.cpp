// Class entry as the demo's two clients take it (scripts/demo --both): the
// seed lesson's teacher and student, each a real QZClient signed in on its
// timetable, press Enter on the lesson; each room window comes up and paints
// the other member's video. Over the whole entry, from the press to the
// other member's frames coming, neither client's GUI thread is held longer
// than the entry's bound by work of its own (the stall watch's processor
// and own-call time, as the harness's watchdog counts it; the waits that
// grow with a busy machine's load are printed, not bounded). The entry's
// calls of the sub-class manager show in the signalling call logger's
// lines, with no secret in them.
#include "harness/StallNotes.h"
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
// Every stall over this is noted, so that the output shows what the entry
// holds the interface for below the bound (testsupport::ResponsiveLimitMs)
// too.
constexpr int kNotedStallMs = 50;
// Beats of the stall watch (20 ms each) a client takes without a stall
// before the press: what its start left for later is done.
constexpr int kQuietBeats = 50;
const QString kRoom = QStringLiteral("RoomDialog1V1");
const QString kTimetable = QStringLiteral("TeacherTimetableWidget");

using ClassEntry = roomharness::RoomTest;

} // namespace

TEST_F(ClassEntry, AClickOnTheLessonHoldsNeitherWindowOverTheBound)
{
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    student.SetStudentClient(true);
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        client->AddTestModeValue(QStringLiteral("StallThresholdMs"), QString::number(kNotedStallMs));
    }
    ASSERT_NO_FATAL_FAILURE(SignInBoth());
    // Each on its timetable with the lesson's Enter.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return roomharness::TimetableLessons(teacher) > 0; }, kEnterMs))
        << teacher.Logs().right(6000).toStdString();
    ASSERT_TRUE(student.WaitShown(QStringLiteral("enter0"), kEnterMs))
        << student.Logs().right(6000).toStdString();
    // Until each client's start is done with: only the stalls from then on
    // count.
    roomharness::StallNotes teacherNotes(teacher, kQuietBeats, kEnterMs);
    roomharness::StallNotes studentNotes(student, kQuietBeats, kEnterMs);
    for (roomharness::StallNotes* notes : {&teacherNotes, &studentNotes}) {
        notes->WaitQuiet();
        const int before = notes->Look();
        ASSERT_GE(before, 0);
        notes->From(before);
    }

    EXPECT_TRUE(student.Press(QStringLiteral("enter0")).value("ok").toBool());
    EXPECT_GT(teacher.PageValue(kTimetable, QStringLiteral("window.teacherTimetable.enter(0)"), 5000).toInt(),
              0);
    // Noted as each window shows too, so that a busy machine's many short
    // stalls afterwards do not push the build's out of the watch's list.
    const std::pair<roomharness::RoomClient*, roomharness::StallNotes*> members[] = {
        {&teacher, &teacherNotes}, {&student, &studentNotes}};
    for (const auto& [client, notes] : members) {
        ASSERT_TRUE(client->WaitShown(kRoom, kEnterMs)) << client->Logs().right(6000).toStdString();
        notes->Look();
    }
    const QString upper = QStringLiteral("above_mediawindow");
    EXPECT_EQ(roomharness::MemberOf(teacher, upper), kStudent);
    EXPECT_EQ(roomharness::MemberOf(student, upper), kTeacher);
    EXPECT_TRUE(roomharness::FramesKeepComing(teacher, upper)) << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(roomharness::FramesKeepComing(student, upper)) << student.Logs().right(6000).toStdString();
    // The signalling call logger wrote the room's calls of the sub-class
    // manager to each client's signalling log, and no password.
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        const QString profile = client->ProfileDir();
        EXPECT_TRUE(testsupport::WaitFor(
            [&]() {
                return roomharness::ProfileLogs(profile, QStringLiteral("QZSvc_*.log"))
                    .contains(QLatin1String("SVCClassMgrLCLogger::AddSink"));
            },
            10000))
            << roomharness::ProfileLogs(profile, QStringLiteral("QZSvc_*.log")).right(4000).toStdString();
        const QString logs = roomharness::ProfileLogs(profile, QStringLiteral("QZSvc_*.log"));
        for (const char* account : {"teacher1", "student1"}) {
            EXPECT_FALSE(logs.contains(backend.Password(QLatin1String(account)))) << account;
        }
    }

    // Stalls the watch dropped between the looks are not seen: the bound
    // is on those it kept.
    teacherNotes.Check("class entry", roomharness::StallNotes::Missed::Allowed);
    studentNotes.Check("class entry", roomharness::StallNotes::Missed::Allowed);
    EXPECT_EQ(student.Quit(), 0);
    EXPECT_EQ(teacher.Quit(), 0);
}
