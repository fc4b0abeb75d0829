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
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Responsive.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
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

QJsonObject StallReport(roomharness::RoomClient& client)
{
    return client.Ask({{"cmd", "stalls"}});
}

// Until the client's stall watch has taken kQuietBeats beats in a row
// without a new stall; the stall count then.
int QuietCount(roomharness::RoomClient& client)
{
    int count = -1;
    int beats = 0;
    testsupport::WaitFor(
        [&]() {
            const QJsonObject report = StallReport(client);
            const int now = report.value("count").toInt(-1);
            const int beatsNow = report.value("beats").toInt();
            if (now != count) {
                count = now;
                beats = beatsNow;
                return false;
            }
            return now >= 0 && beatsNow >= beats + kQuietBeats;
        },
        kEnterMs);
    return count;
}

// The stalls the client's watch noted after the first `before` of them,
// by their number, added to *stalls (the watch keeps its last 50).
void NoteStallsSince(roomharness::RoomClient& client, int before, std::map<int, QJsonObject>* stalls)
{
    const QJsonObject report = StallReport(client);
    const QJsonArray kept = report.value("stalls").toArray();
    const int first = report.value("count").toInt() - kept.size();
    for (int i = 0; i < kept.size(); ++i) {
        if (first + i >= before) {
            stalls->emplace(first + i, kept.at(i).toObject());
        }
    }
}

using ClassEntry = roomharness::RoomTest;

} // namespace

TEST_F(ClassEntry, AClickOnTheLessonHoldsNeitherWindowOverTheBound)
{
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    student.SetStudentClient(true);
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        client->AddTestModeValue(QStringLiteral("StallThresholdMs"), QString::number(kNotedStallMs));
    }
    ASSERT_TRUE(teacher.Start(backend, data.Path() + "/teacher", "teacher1",
                              backend.Password(QStringLiteral("teacher1")), {}))
        << teacher.Error().toStdString();
    ASSERT_TRUE(student.Start(backend, data.Path() + "/student", "student1",
                              backend.Password(QStringLiteral("student1")), {}))
        << student.Error().toStdString();
    // Each on its timetable with the lesson's Enter.
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            return teacher
                       .PageValue(
                           kTimetable,
                           QStringLiteral("window.teacherTimetable ? window.teacherTimetable.lessons() : -1"),
                           5000)
                       .toInt() > 0;
        },
        kEnterMs))
        << teacher.Logs().right(6000).toStdString();
    ASSERT_TRUE(student.WaitShown(QStringLiteral("enter0"), kEnterMs))
        << student.Logs().right(6000).toStdString();
    const int teacherBefore = QuietCount(teacher);
    const int studentBefore = QuietCount(student);
    ASSERT_GE(teacherBefore, 0);
    ASSERT_GE(studentBefore, 0);

    EXPECT_TRUE(student.Press(QStringLiteral("enter0")).value("ok").toBool());
    EXPECT_GT(teacher.PageValue(kTimetable, QStringLiteral("window.teacherTimetable.enter(0)"), 5000).toInt(),
              0);
    // Noted as each window shows too, so that a busy machine's many short
    // stalls afterwards do not push the build's out of the watch's list.
    struct Member
    {
        roomharness::RoomClient* client;
        int before;
        std::map<int, QJsonObject> stalls;
    };
    Member members[] = {{&teacher, teacherBefore, {}}, {&student, studentBefore, {}}};
    for (Member& member : members) {
        ASSERT_TRUE(member.client->WaitShown(kRoom, kEnterMs))
            << member.client->Logs().right(6000).toStdString();
        NoteStallsSince(*member.client, member.before, &member.stalls);
    }
    const QString upper = QStringLiteral("above_mediawindow");
    EXPECT_EQ(roomharness::MemberOf(teacher, upper), kStudent);
    EXPECT_EQ(roomharness::MemberOf(student, upper), kTeacher);
    EXPECT_TRUE(roomharness::FramesKeepComing(teacher, upper)) << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(roomharness::FramesKeepComing(student, upper)) << student.Logs().right(6000).toStdString();
    // The signalling call logger wrote the room's calls of the sub-class
    // manager to each client's signalling log, and no password.
    for (const Member& member : members) {
        const QString profile = member.client->ProfileDir();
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

    for (Member& member : members) {
        NoteStallsSince(*member.client, member.before, &member.stalls);
        qint64 longest = 0;
        QStringList lines;
        for (const auto& noted : member.stalls) {
            const QJsonObject& stall = noted.second;
            longest = std::max(longest, testsupport::OwnMs(stall));
            lines << QString::fromUtf8(QJsonDocument(stall).toJson(QJsonDocument::Compact));
        }
        const QString name = QDir(member.client->ProfileDir()).dirName();
        std::fprintf(stderr, "%s: longest own stall at class entry %lld ms of\n  %s\n", qPrintable(name),
                     static_cast<long long>(longest), qPrintable(lines.join(QStringLiteral("\n  "))));
        EXPECT_LE(longest, testsupport::ResponsiveLimitMs()) << name.toStdString() << ":\n"
                                                             << lines.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(student.Quit(), 0);
    EXPECT_EQ(teacher.Quit(), 0);
}
