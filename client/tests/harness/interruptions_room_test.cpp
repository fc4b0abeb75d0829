// The one-to-one class through the interruptions a user's machine brings:
// the student's client stopped and continued, the stand-in killed and
// started again on its ports and data folder, the student's client killed
// and started again at once. The seed lesson's teacher and student are real
// QZClient processes against tavlo-backend with the stand-in engine.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/types.h>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using roomharness::BoardReaches;
using roomharness::FramesKeepComing;

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;
const QString kUpper = QStringLiteral("above_mediawindow");
const QString kRoom = QStringLiteral("RoomDialog1V1");

std::string Text(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

bool StartStudent(const testsupport::BackendProcess& backend, const QString& folder,
                  roomharness::RoomClient& student)
{
    return student.EnterClass(backend, folder + QStringLiteral("/student"), QStringLiteral("student1"),
                              kLesson, kStudent, 0);
}

// Opens the sender's chat page, once.
void OpenChat(roomharness::RoomClient& sender)
{
    const QString edit = QStringLiteral("text_chat_edit");
    if (!sender.Find(edit).value("visible").toBool()) {
        ASSERT_TRUE(sender.Press(QStringLiteral("chat_pushButton")).value("ok").toBool());
        ASSERT_TRUE(sender.WaitShown(edit, kStepMs)) << sender.Logs().right(4000).toStdString();
    }
}

// Opens the sender's chat page (once) and sends the line.
void SendChat(roomharness::RoomClient& sender, const QString& line)
{
    const QString edit = QStringLiteral("text_chat_edit");
    ASSERT_NO_FATAL_FAILURE(OpenChat(sender));
    ASSERT_TRUE(sender.Type(edit, line).value("ok").toBool());
    ASSERT_TRUE(sender.Press(QStringLiteral("button_send_chat")).value("ok").toBool());
}

// Whether the line shows among the other member's chat lines.
bool HeardChat(roomharness::RoomClient& receiver, const QString& line, int timeoutMs)
{
    return testsupport::WaitFor([&]() { return roomharness::ChatLinesSeen(receiver, kRoom, line) > 0; },
                                timeoutMs);
}

bool BookShown(const QJsonObject& state)
{
    return state.value("ready").toBool() && state.value("count").toInt() >= 3;
}

// The teacher turns the book to page with the page's own button; the
// teacher's board shows it.
void TurnTo(roomharness::RoomClient& teacher, int page)
{
    QJsonObject state;
    ASSERT_TRUE(BoardReaches(teacher, BookShown, &state, kEnterMs)) << Text(state);
    while (state.value("page").toInt() < page) {
        const int next = state.value("page").toInt() + 1;
        const QJsonArray button = state.value("next").toArray();
        ASSERT_EQ(button.size(), 2) << Text(state);
        ASSERT_TRUE(
            teacher.Ask({{"cmd", "drag"}, {"name", "widget_whiteboard"}, {"points", QJsonArray{button}}})
                .value("ok")
                .toBool());
        ASSERT_TRUE(BoardReaches(
            teacher, [next](const QJsonObject& s) { return s.value("page").toInt() == next; }, &state))
            << Text(state);
    }
}

bool OnPage(roomharness::RoomClient& client, int page, QJsonObject* last, int timeoutMs = kStepMs)
{
    return BoardReaches(
        client, [page](const QJsonObject& s) { return BookShown(s) && s.value("page").toInt() == page; },
        last, timeoutMs);
}

// The process is held by the kernel (the state letter of /proc/<pid>/stat).
bool Stopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && (text.at(close + 2) == 'T' || text.at(close + 2) == 't');
}

// What the kernel says of a process's threads (their schedstat): the time
// they ran and the time they were ready to run but waited for a processor.
struct SchedTimes
{
    qint64 pid = 0;
    qint64 mainRunMs = 0;
    qint64 mainWaitMs = 0;
    qint64 runMs = 0;
    qint64 waitMs = 0;
};

SchedTimes SchedOf(qint64 pid)
{
    SchedTimes times;
    times.pid = pid;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(tid) + QStringLiteral("/schedstat"));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        if (fields.size() < 2) {
            continue;
        }
        const qint64 run = fields.at(0).toLongLong() / 1000000;
        const qint64 wait = fields.at(1).toLongLong() / 1000000;
        times.runMs += run;
        times.waitMs += wait;
        if (tid.toLongLong() == pid) {
            times.mainRunMs = run;
            times.mainWaitMs = wait;
        }
    }
    return times;
}

// The web pages' render process the client started (its child with
// --type=renderer); 0 when there is none.
qint64 RendererOf(qint64 client)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray text = stat.readAll();
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after.at(1).toLongLong() == client &&
            cmdline.readAll().contains("--type=renderer")) {
            return pid;
        }
    }
    return 0;
}

// The renderer's share of a stretch: how long its threads ran and waited
// for a processor between two looks, against the stretch's length.
std::string ShareOf(const SchedTimes& from, const SchedTimes& to, qint64 wallMs)
{
    if (from.pid == 0 || from.pid != to.pid) {
        return "no renderer seen";
    }
    return QStringLiteral("the renderer %1 in %2 ms: main thread ran %3 ms, waited for a processor %4 ms; "
                          "all its threads ran %5 ms, waited %6 ms")
        .arg(from.pid)
        .arg(wallMs)
        .arg(to.mainRunMs - from.mainRunMs)
        .arg(to.mainWaitMs - from.mainWaitMs)
        .arg(to.runMs - from.runMs)
        .arg(to.waitMs - from.waitMs)
        .toStdString();
}

void QuitBoth(roomharness::RoomClient& teacher, roomharness::RoomClient& student)
{
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}

// The lesson's teacher and student in the class, each seeing the other's
// video.
class ClassInterruptions : public roomharness::RoomTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoomTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartBackend());
        ASSERT_NO_FATAL_FAILURE(
            EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)}, kRoom, kEnterMs));
        ASSERT_TRUE(FramesKeepComing(teacher, kUpper)) << teacher.Logs().right(6000).toStdString();
        ASSERT_TRUE(FramesKeepComing(student, kUpper)) << student.Logs().right(6000).toStdString();
    }
};

// The same class on either engine road: the stand-in's media relay, or the
// real-time signalling library with its access and media servers.
class StandInRestartRoads : public roomharness::RoomTest, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoomTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartBackend());
        const QString road = QLatin1String(GetParam());
        for (roomharness::RoomClient* client : {&teacher, &student}) {
            client->AddWriterOptions({QStringLiteral("--engine-road"), road});
        }
        ASSERT_NO_FATAL_FAILURE(
            EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)}, kRoom, kEnterMs));
        ASSERT_TRUE(FramesKeepComing(teacher, kUpper)) << teacher.Logs().right(6000).toStdString();
        ASSERT_TRUE(FramesKeepComing(student, kUpper)) << student.Logs().right(6000).toStdString();
    }
};

// The same class, in runs of their own (each within its time-out): a
// student coming back, and the class away while the teacher works on.
class ClassReentry : public ClassInterruptions
{
};
class ClassAway : public ClassInterruptions
{
};

} // namespace

// The sign-ins a client tried and found refused.
int FailedSignIns(const roomharness::RoomClient& client)
{
    return client.Logs().count(QStringLiteral("login svc goback, failed"));
}

// The stand-in killed and started again on its ports once each client's
// retries have found it gone five times (as a restart that takes seconds
// leaves them): the clients sign in again within their first retry period
// of the new stand-in (a retry that found nothing listening does not
// lengthen the wait; doubled waits had the fifth retry at 3.75 s and the
// next at 7.75 s), the engines join again at once (the new stand-in refuses
// their old sessions' keep-alives instead of dropping them, on both roads),
// so chat and video come back within a couple of seconds of the new
// stand-in.
TEST_P(StandInRestartRoads, ChatAndVideoAreBackWithinSecondsOfTheNewStandIn)
{
    const testsupport::BackendProcess::Options samePlace = backend.SamePlace();
    const int teacherFailed = FailedSignIns(teacher);
    const int studentFailed = FailedSignIns(student);
    const QString chatPage = QStringLiteral("room_chat_web");
    // The student's chat page notes the time its text first holds a line
    // sent after the restart: its readings come seconds apart on a busy
    // machine, its notes do not.
    ASSERT_TRUE(student
                    .PageValue(chatPage,
                               "(function () {"
                               " var mark = function () {"
                               "  if (!window.tavloLineShownAt && document.body &&"
                               "      document.body.innerText.indexOf('right after the restart') >= 0) {"
                               "   window.tavloLineShownAt = Date.now(); } };"
                               " if (!window.tavloLineWatch) {"
                               "  window.tavloLineWatch = new MutationObserver(mark);"
                               "  window.tavloLineWatch.observe(document.documentElement,"
                               "   {childList: true, subtree: true, characterData: true});"
                               "  var set = window.comm_chat_set;"
                               "  window.comm_chat_set = function (name, payload) {"
                               "   if (!window.tavloLineCameAt && String(payload).length > 0) {"
                               "    var text = ''; try { text = atob(payload); } catch (e) {}"
                               "    if (text.indexOf('right after the restart') >= 0) {"
                               "     window.tavloLineCameAt = Date.now(); } }"
                               "   return set.apply(this, arguments); }; }"
                               " return true; })()",
                               kStepMs)
                    .toBool());
    // The first line leaves at the new stand-in's start: each step of a
    // send is a round trip to a busy client, seconds before the first line
    // otherwise.
    ASSERT_NO_FATAL_FAILURE(OpenChat(teacher));
    backend.Kill();
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            return FailedSignIns(teacher) >= teacherFailed + 5 && FailedSignIns(student) >= studentFailed + 5;
        },
        kStepMs))
        << teacher.Logs().right(4000).toStdString() << student.Logs().right(4000).toStdString();
    ASSERT_TRUE(backend.Start(samePlace)) << backend.Error().toStdString();
    QElapsedTimer since;
    since.start();
    const qint64 renderer = RendererOf(student.Pid());
    const SchedTimes rendererBefore = SchedOf(renderer);
    // The renderer as each loop pass found it: the page's time is judged
    // without the time its thread was ready and the machine ran others.
    std::vector<std::pair<qint64, SchedTimes>> rendererLooks;
    SchedTimes rendererAfter;
    qint64 rendererWallMs = 0;
    // The times are the clients' own (their replies say when they read
    // what they answer): on a busy machine an answer takes a second to come
    // back, and a page's reading more.
    const qint64 sinceAt = QDateTime::currentMSecsSinceEpoch();
    const auto msOf = [&since, sinceAt](const QJsonObject& reply) {
        // Without the client's time, the time it reached this test.
        return reply.contains(QLatin1String("at"))
                   ? std::max<qint64>(0, qint64(reply.value("at").toDouble()) - sinceAt)
                   : since.elapsed();
    };
    const auto frames = [](roomharness::RoomClient& client) {
        return client.Ask({{"cmd", "get"}, {"name", kUpper}, {"props", QJsonArray{"framesShown"}}});
    };
    const auto framesIn = [](const QJsonObject& reply) {
        return roomharness::NumberOf(reply.value("props").toObject().value("framesShown"));
    };
    const auto line = [](int i) { return QStringLiteral("right after the restart %1.").arg(i); };
    int sent = 0;
    SendChat(teacher, line(++sent));
    const quint64 teacherFrames = framesIn(frames(teacher));
    const quint64 studentFrames = framesIn(frames(student));

    qint64 chatMs = -1;
    qint64 chatCameMs = -1; // when the page's script was handed a line
    qint64 teacherVideoMs = -1;
    qint64 studentVideoMs = -1;
    int reading = 0; // the page reading asked for and not yet come
    const bool back = testsupport::WaitFor(
        [&]() {
            rendererLooks.emplace_back(since.elapsed(), SchedOf(renderer));
            for (auto [client, base, ms] : {std::make_tuple(&teacher, teacherFrames, &teacherVideoMs),
                                            std::make_tuple(&student, studentFrames, &studentVideoMs)}) {
                if (*ms < 0) {
                    const QJsonObject reply = frames(*client);
                    if (framesIn(reply) >= base + 3) {
                        *ms = msOf(reply);
                    }
                }
            }
            if (chatMs < 0) {
                // One line every 200 ms, each its own: the first on the
                // student's chat page marks the chat back, whether it came
                // live or, sent before the student was in the class again,
                // with the class's last lines (shown on the page without a
                // pop-up: the page is where the user reads it).
                if (sent * 200 <= since.elapsed()) {
                    SendChat(teacher, line(++sent));
                }
                if (reading == 0) {
                    reading = student
                                  .Ask({{"cmd", "page"},
                                        {"name", chatPage},
                                        {"script", "({text: document.body ? document.body.innerText : '',"
                                                   " shownAt: window.tavloLineShownAt || 0, cameAt: "
                                                   "window.tavloLineCameAt || 0})"}})
                                  .value("seq")
                                  .toInt();
                } else {
                    const QJsonObject read =
                        student.Ask({{"cmd", "get"}, {"name", chatPage}, {"props", QJsonArray{"pageReply"}}})
                            .value("props")
                            .toObject()
                            .value("pageReply")
                            .toObject();
                    if (read.value("seq").toInt() >= reading) {
                        const QJsonObject value = read.value("value").toObject();
                        const QString page = value.value("text").toString();
                        const qint64 shownAt = qint64(value.value("shownAt").toDouble());
                        const qint64 cameAt = qint64(value.value("cameAt").toDouble());
                        if (cameAt > 0) {
                            chatCameMs = std::max<qint64>(0, cameAt - sinceAt);
                        }
                        for (int i = 1; i <= sent && chatMs < 0; ++i) {
                            if (page.contains(line(i))) {
                                // A page loaded again has no note: the
                                // reading's own time.
                                chatMs = shownAt > 0 ? std::max<qint64>(0, shownAt - sinceAt) : msOf(read);
                                rendererWallMs = since.elapsed();
                                rendererAfter = SchedOf(renderer);
                            }
                        }
                        reading = 0;
                    }
                }
            }
            return chatMs >= 0 && teacherVideoMs >= 0 && studentVideoMs >= 0;
        },
        30000);
    ASSERT_TRUE(back) << "chat " << chatMs << " ms (handed to the page at " << chatCameMs << " ms), video "
                      << teacherVideoMs << " and " << studentVideoMs << " ms\n"
                      << teacher.Logs().right(4000).toStdString() << student.Logs().right(4000).toStdString()
                      << "\nthe new stand-in:\n"
                      << backend.StdErr().right(8000).toStdString();
    // Seen here: the chat on the student's page within 0.25-0.5 s (the page
    // draws what came every 200 ms), video within 0.5-0.9 s on the relay
    // road and 1.1-1.2 s on the signalling road; with doubled retry waits
    // 4.2 s for the chat and up to 2.9 s for video, and 11 s and 22 s
    // before. Beside a load of 70 on 15 cores the page's thread waited for a
    // processor 0.6-2.4 s of such a stretch and ran 0.1-0.26 s.
    // The chat's time less what the page's thread waited for a processor
    // up to the last look before the line showed: a loaded machine's share,
    // not the product's (its thread ready, others run). A page that holds a
    // line back sleeps meanwhile and is still judged in full.
    qint64 machineMs = 0;
    for (const auto& [at, look] : rendererLooks) {
        if (at <= chatMs && look.pid == rendererBefore.pid && look.mainRunMs >= rendererBefore.mainRunMs) {
            machineMs = std::max<qint64>(machineMs, look.mainWaitMs - rendererBefore.mainWaitMs);
        }
    }
    EXPECT_LT(chatMs - machineMs, 2000)
        << "chat " << chatMs << " ms, of which the page's thread waited for a processor " << machineMs
        << " ms; the line handed to the page at " << chatCameMs << " ms; "
        << ShareOf(rendererBefore, rendererAfter, rendererWallMs);
    // Under the checkers every program answers several times slower, the
    // new stand-in too, so a road's first try after the restart can miss and
    // the video comes back a retry wait later (4.0-4.4 s under TSan).
    EXPECT_LT(teacherVideoMs, testsupport::Patience(2500));
    EXPECT_LT(studentVideoMs, testsupport::Patience(2500));
    if (HasFailure()) {
        std::cout << teacher.Logs().right(6000).toStdString() << student.Logs().right(6000).toStdString()
                  << std::endl;
    }
    std::cout << "back after the new stand-in: chat " << chatMs << " ms (handed to the page at " << chatCameMs
              << " ms, " << machineMs << " ms of it the page waiting for a processor), video "
              << teacherVideoMs << " / " << studentVideoMs << " ms; "
              << ShareOf(rendererBefore, rendererAfter, rendererWallMs) << std::endl;
    QuitBoth(teacher, student);
}

INSTANTIATE_TEST_SUITE_P(Roads, StandInRestartRoads, ::testing::Values("relay", "strell"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A suspended client (kill -STOP, then -CONT after 3 s) keeps its class
// signalling: chat goes both ways afterwards.
TEST_F(ClassInterruptions, AStudentStoppedAndContinuedChatsBothWays)
{
    const auto pid = static_cast<pid_t>(student.Pid());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return Stopped(pid); }, 5000));
    // The length of the stop is the case itself, not a wait for something.
    QThread::msleep(3000);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);

    const QString down = QStringLiteral("after the stop, from the teacher");
    SendChat(teacher, down);
    EXPECT_TRUE(HeardChat(student, down, kStepMs)) << student.Logs().right(6000).toStdString();
    const QString up = QStringLiteral("after the stop, from the student");
    SendChat(student, up);
    EXPECT_TRUE(HeardChat(teacher, up, kStepMs)) << teacher.Logs().right(6000).toStdString();
    QuitBoth(teacher, student);
}

// The stand-in killed and started again on the same ports and data folder:
// both clients come back to the class by themselves, without a new sign-in:
// chat, the board's page turns and video again.
TEST_F(ClassInterruptions, AStandInRestartGivesTheClassBackWithoutANewSignIn)
{
    QJsonObject state;
    ASSERT_TRUE(BoardReaches(student, BookShown, &state, kEnterMs)) << Text(state);

    const testsupport::BackendProcess::Options samePlace = backend.SamePlace();
    backend.Kill();
    ASSERT_TRUE(backend.Start(samePlace)) << backend.Error().toStdString();

    // The reconnects take their retry periods: a generous bound, yet far
    // short of "never".
    constexpr int kBackMs = 60000;
    const QString line = QStringLiteral("after the restart, from the teacher");
    const bool heard = testsupport::WaitFor(
        [&]() {
            SendChat(teacher, line);
            return HeardChat(student, line, 3000);
        },
        kBackMs);
    EXPECT_TRUE(heard) << teacher.Logs().right(4000).toStdString()
                       << student.Logs().right(4000).toStdString();
    const QString reply = QStringLiteral("after the restart, from the student");
    SendChat(student, reply);
    EXPECT_TRUE(HeardChat(teacher, reply, kStepMs)) << teacher.Logs().right(6000).toStdString();
    TurnTo(teacher, 2);
    EXPECT_TRUE(OnPage(student, 2, &state)) << Text(state) << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(FramesKeepComing(teacher, kUpper, kBackMs)) << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(FramesKeepComing(student, kUpper, kBackMs)) << student.Logs().right(6000).toStdString();
    // Still in the class: no sign-in page came in between.
    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_TRUE(client->Find(kRoom).value("visible").toBool());
        EXPECT_FALSE(client->Find(QStringLiteral("loginQuickWidget")).value("visible").toBool());
    }

    // The student's client started again after the restart signs in with
    // the sign-in it kept from before (no new one is saved) and enters.
    EXPECT_EQ(student.Quit(), 0) << student.Error().toStdString();
    roomharness::RoomClient again;
    ASSERT_TRUE(again.Start(backend, data.Path() + QStringLiteral("/student"), QString(), QString(),
                            roomharness::EnterClassArguments(kLesson, kStudent, 0)))
        << again.Error().toStdString();
    EXPECT_TRUE(again.WaitShown(kRoom, kEnterMs)) << again.Logs().right(6000).toStdString();
    QuitBoth(teacher, again);
}

// The student's client killed and started again within 4 s, before the
// relay's silence window forgets it: the teacher's tile of the student
// paints again (the new, lower-numbered frames are not taken for late
// ones) and the student's board opens on the teacher's page.
TEST_F(ClassInterruptions, AStudentBackWithinSecondsIsSeenAgainOnTheTeachersPage)
{
    QJsonObject state;
    ASSERT_TRUE(BoardReaches(student, BookShown, &state, kEnterMs)) << Text(state);
    TurnTo(teacher, 3);
    ASSERT_TRUE(OnPage(student, 3, &state)) << Text(state);

    // The profile is made ready first (the settings, the trusted CA, the
    // saved sign-in: helper programs that take seconds on a busy machine);
    // the kill comes just before the new client's launch. The old client's
    // teardown is the kernel's (seconds for a large process on a loaded
    // machine), so the time away is counted from its end.
    QElapsedTimer away;
    QElapsedTimer killing;
    qint64 killMs = -1;
    roomharness::RoomClient back;
    back.SetBeforeLaunch([&]() {
        killing.start();
        student.Kill();
        killMs = killing.elapsed();
        away.start();
    });
    ASSERT_TRUE(StartStudent(backend, data.Path(), back)) << back.Error().toStdString();
    ASSERT_TRUE(away.isValid());
    EXPECT_LT(away.elapsed(), 4000) << "the old client took " << killMs << " ms to end";
    ASSERT_TRUE(back.WaitShown(kRoom, kEnterMs)) << back.Logs().right(6000).toStdString();
    EXPECT_TRUE(OnPage(back, 3, &state, kEnterMs)) << Text(state) << back.Logs().right(6000).toStdString();
    // Once the student's own camera paints, the teacher's tile counts its
    // frames again within seconds (it stayed frozen for minutes).
    ASSERT_TRUE(FramesKeepComing(back, QStringLiteral("blow_mediawindow"), kStepMs, 5))
        << back.Logs().right(6000).toStdString();
    EXPECT_TRUE(FramesKeepComing(teacher, kUpper, 10000, 10)) << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(OnPage(teacher, 3, &state)) << "the teacher's own page stays";
    QuitBoth(teacher, back);
}

namespace {

// The teacher's stroke across the middle of its drawing area, with the
// mouse.
void DrawStroke(roomharness::RoomClient& teacher, double at)
{
    QJsonObject state;
    ASSERT_TRUE(BoardReaches(teacher, BookShown, &state, kEnterMs)) << Text(state);
    const QJsonArray ink = state.value("ink").toArray();
    ASSERT_EQ(ink.size(), 4) << Text(state);
    QJsonArray points;
    for (int i = 0; i <= 6; ++i) {
        points.append(QJsonArray{int(ink[0].toDouble() + ink[2].toDouble() * (0.2 + 0.08 * i)),
                                 int(ink[1].toDouble() + ink[3].toDouble() * at)});
    }
    ASSERT_TRUE(teacher.Ask({{"cmd", "drag"}, {"name", "widget_whiteboard"}, {"points", points}})
                    .value("ok")
                    .toBool());
}

// The board on page with that many strokes drawn in ink.
std::function<bool(const QJsonObject&)> PageWithStrokes(int page, int strokes)
{
    return [page, strokes](const QJsonObject& s) {
        return BookShown(s) && s.value("page").toInt() == page && s.value("strokes").toInt() == strokes &&
               s.value("inked").toInt() > 0;
    };
}

// Leaves the class by the window's close button, through the early-leave
// question when one comes.
void LeaveByCloseButton(roomharness::RoomClient& member)
{
    ASSERT_TRUE(member.PressQueued(QStringLiteral("button_close_room")).value("ok").toBool());
    const QString leave = QStringLiteral("studentLeftButton");
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            if (member.Find(leave).value("visible").toBool()) {
                member.Press(leave);
            }
            return !member.Find(kRoom).value("visible").toBool();
        },
        kStepMs))
        << member.Logs().right(4000).toStdString();
}

} // namespace

// The teacher draws on page 3; the student's board shows the page with
// every stroke on it when its client is killed and started again (the
// teacher drawing meanwhile, so the new board never saw that stroke: a late
// joiner's case).
TEST_F(ClassReentry, AStudentBackInTheClassSeesThePageWithAllItsStrokes)
{
    QJsonObject state;
    ASSERT_TRUE(BoardReaches(student, BookShown, &state, kEnterMs)) << Text(state);
    TurnTo(teacher, 3);
    DrawStroke(teacher, 0.3);
    ASSERT_TRUE(BoardReaches(student, PageWithStrokes(3, 1), &state)) << Text(state);

    // A crash, a stroke while it is away, a new start.
    student.Kill();
    DrawStroke(teacher, 0.5);
    ASSERT_TRUE(BoardReaches(teacher, PageWithStrokes(3, 2), &state)) << Text(state);
    roomharness::RoomClient back;
    ASSERT_TRUE(StartStudent(backend, data.Path(), back)) << back.Error().toStdString();
    ASSERT_TRUE(back.WaitShown(kRoom, kEnterMs)) << back.Logs().right(6000).toStdString();
    EXPECT_TRUE(BoardReaches(back, PageWithStrokes(3, 2), &state, kEnterMs))
        << Text(state) << back.Logs().right(6000).toStdString();
    QuitBoth(teacher, back);
}

// The class window closed, a stroke meanwhile, the class entered again in
// the same client by its link at once, while the closed room still ends its
// leave: the room opens once that is done, and the board shows every
// stroke.
TEST_F(ClassReentry, AStudentWhoEntersAgainByTheLinkSeesEveryStroke)
{
    QJsonObject state;
    ASSERT_TRUE(BoardReaches(student, BookShown, &state, kEnterMs)) << Text(state);
    TurnTo(teacher, 3);
    DrawStroke(teacher, 0.3);
    ASSERT_TRUE(BoardReaches(student, PageWithStrokes(3, 1), &state)) << Text(state);
    ASSERT_NO_FATAL_FAILURE(LeaveByCloseButton(student));
    DrawStroke(teacher, 0.7);
    ASSERT_TRUE(BoardReaches(teacher, PageWithStrokes(3, 2), &state)) << Text(state);
    QByteArray out;
    EXPECT_TRUE(student.RunHelper(QStringLiteral("QZClient"),
                                  roomharness::EnterClassArguments(kLesson, kStudent, 0), &out))
        << out.toStdString();
    ASSERT_TRUE(student.WaitShown(kRoom, kEnterMs)) << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(BoardReaches(student, PageWithStrokes(3, 2), &state, kEnterMs))
        << Text(state) << student.Logs().right(6000).toStdString();
    QuitBoth(teacher, student);
}

// The stand-in killed and started again on its ports while the teacher
// turns two pages and sends a chat line: once the class is back both
// boards show the teacher's page and the line reaches the student (it was
// held while the class was away, not shown as gone out and lost, whether it
// went while the connection was down, into a connection the server had
// already closed, or on the new connection before the class was entered
// again).
TEST_F(ClassAway, PageTurnsAndChatWhileTheClassIsAwayArriveOnceItIsBack)
{
    QJsonObject state;
    ASSERT_TRUE(BoardReaches(student, BookShown, &state, kEnterMs)) << Text(state);
    TurnTo(teacher, 2);
    ASSERT_TRUE(OnPage(student, 2, &state)) << Text(state);

    const testsupport::BackendProcess::Options samePlace = backend.SamePlace();
    backend.Kill();
    TurnTo(teacher, 4);
    const QString line = QStringLiteral("sent while the class was away");
    SendChat(teacher, line);
    ASSERT_TRUE(backend.Start(samePlace)) << backend.Error().toStdString();

    // The reconnects take their retry periods.
    constexpr int kBackMs = 60000;
    EXPECT_TRUE(OnPage(student, 4, &state, kBackMs))
        << Text(state) << student.Logs().right(6000).toStdString();
    // A student back after the line went out gets it with the class's last
    // lines, shown on the chat page as an earlier line (no pop-up): the page
    // is where the user reads it.
    const auto onPage = [&]() { return student.PageText(QStringLiteral("room_chat_web")).count(line); };
    EXPECT_TRUE(testsupport::WaitFor([&]() { return onPage() > 0; }, kBackMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_EQ(onPage(), 1);
    EXPECT_TRUE(OnPage(teacher, 4, &state)) << "the teacher's own page stays";
    QuitBoth(teacher, student);
}

// The client's lines of its board's pages and its class entries, for a
// failure.
std::string PageLines(const roomharness::RoomClient& client)
{
    QStringList lines;
    for (const QString& line : client.Logs().split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("[Page:")) || line.contains(QLatin1String("SendDocPage")) ||
            line.contains(QLatin1String("this member")) || line.contains(QLatin1String("older page")) ||
            line.contains(QLatin1String("login svc")) || line.contains(QLatin1String("EnterClass")) ||
            line.contains(QLatin1String("held"))) {
            lines << line.left(240);
        }
    }
    return lines.mid(qMax(0, lines.size() - 80)).join(QLatin1Char('\n')).toStdString();
}

// The teacher's link cut by the stand-in (each sign-in of it ending its
// connection until it is let go), the class's page kept: the teacher, who
// drew on page 3, turns to 4 while away. On its re-entry the class replays
// its page, the teacher's own turn to 3, and that page's stroke before it
// takes the held turn to 4; every board ends on 4, the last turn made, with
// no stroke of page 3 on it.
TEST_F(ClassReentry, ATurnDuringTheTeachersReentryIsEveryBoardsPage)
{
    QJsonObject state;
    ASSERT_TRUE(BoardReaches(student, BookShown, &state, kEnterMs)) << Text(state);
    TurnTo(teacher, 3);
    DrawStroke(teacher, 0.4);
    ASSERT_TRUE(BoardReaches(student, PageWithStrokes(3, 1), &state)) << Text(state);

    const auto hold = [&](bool held) {
        const QByteArray body = QJsonDocument(QJsonObject{{"uid", qint64(kTeacher)}, {"held", held}})
                                    .toJson(QJsonDocument::Compact);
        return backend.Post(QStringLiteral("/_backend/signalling/hold"), body);
    };
    ASSERT_EQ(hold(true), 200);
    // The class names the teacher with its role byte.
    const quint64 inClass = (quint64(1) << 56) | kTeacher;
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return !roomharness::InClass(backend, kLesson, inClass); }, kStepMs))
        << PageLines(teacher);
    const int replays = teacher.Logs().count(QStringLiteral("[Page:2/"));
    const QString turned = QStringLiteral("SendDocPage CurrentPage= 4 ");
    TurnTo(teacher, 4);
    // The page hands its turn to the board after it shows it.
    ASSERT_TRUE(teacher.WaitFor([&]() { return teacher.Logs().contains(turned); }, kStepMs))
        << PageLines(teacher);
    ASSERT_EQ(hold(false), 200);

    constexpr int kBackMs = 60000;
    EXPECT_TRUE(OnPage(student, 4, &state, kBackMs)) << Text(state) << PageLines(student);
    // The replay of the class's page 3 reached the teacher; its board has
    // stayed on 4 after it.
    ASSERT_TRUE(teacher.WaitFor([&]() { return teacher.Logs().count(QStringLiteral("[Page:2/")) > replays; },
                                kBackMs))
        << PageLines(teacher);
    EXPECT_TRUE(testsupport::StaysFalse(
        [&]() {
            state = roomharness::BoardState(teacher);
            return BookShown(state) && state.value("page").toInt() != 4;
        },
        testsupport::Quiet(3000)))
        << Text(state) << PageLines(teacher);
    const auto cleanFour = [](const QJsonObject& s) {
        return BookShown(s) && s.value("page").toInt() == 4 && s.value("strokes").toInt() == 0;
    };
    EXPECT_TRUE(BoardReaches(teacher, cleanFour, &state)) << Text(state) << PageLines(teacher);
    EXPECT_TRUE(BoardReaches(student, cleanFour, &state)) << Text(state);
    QuitBoth(teacher, student);
}

// A student's client killed (as a crash ends it): the teacher's window shows
// the student gone within the class's heartbeat dead time (the stand-in's
// 60 s; a killed client's connection closes at once, so far sooner), its
// tile no longer the student's stream; started again, the student is back
// on the teacher's screen.
TEST_F(ClassReentry, ACrashedStudentIsShownGoneThenBack)
{
    constexpr int kHeartbeatDeadMs = 60000;
    const QString streaming = QStringLiteral("streamStarted");
    ASSERT_TRUE(teacher.Get(kUpper, {streaming}).value(streaming).toBool());
    student.Kill();
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return !teacher.Get(kUpper, {streaming}).value(streaming).toBool(); }, kHeartbeatDeadMs))
        << teacher.Logs().right(6000).toStdString();

    roomharness::RoomClient back;
    ASSERT_TRUE(StartStudent(backend, data.Path(), back)) << back.Error().toStdString();
    ASSERT_TRUE(back.WaitShown(kRoom, kEnterMs)) << back.Logs().right(6000).toStdString();
    EXPECT_TRUE(FramesKeepComing(teacher, kUpper, kEnterMs)) << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(teacher.Get(kUpper, {streaming}).value(streaming).toBool());
    QuitBoth(teacher, back);
}

namespace {

constexpr quint64 kWebLesson = 900021;

// The web courseware page's strokes of its shown page; -1 while it is not
// ready.
int WebStrokes(roomharness::RoomClient& client)
{
    const QJsonValue n = client.PageValue(
        QStringLiteral("widget_whiteboard"),
        QStringLiteral("window.h5course && h5course.state.ready ? h5course.strokes().length : -1"));
    return n.isDouble() ? n.toInt() : -1;
}

// The H5 lesson's teacher and student in the class (the courseware pages
// come over TLS).
class WebBoardReentry : public roomharness::RoomTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoomTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
        ASSERT_NO_FATAL_FAILURE(
            EnterAll(kWebLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)}, kRoom, kEnterMs));
    }
};

} // namespace

// On the web board too: the teacher's stroke is on the student's page when
// its client, killed, comes back.
TEST_F(WebBoardReentry, AStudentBackSeesTheTeachersStroke)
{
    ASSERT_TRUE(testsupport::WaitFor([&]() { return WebStrokes(teacher) == 0; }, kEnterMs))
        << teacher.Logs().right(6000).toStdString();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return WebStrokes(student) == 0; }, kEnterMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(teacher
                    .PageValue(QStringLiteral("widget_whiteboard"),
                               QStringLiteral("h5course.addStroke([[40, 40], [120, 80], [200, 90]]), true"))
                    .toBool());
    ASSERT_TRUE(testsupport::WaitFor([&]() { return WebStrokes(student) == 1; }, kStepMs))
        << student.Logs().right(6000).toStdString();

    student.Kill();
    roomharness::RoomClient back;
    back.SetCaFile(ca);
    ASSERT_TRUE(back.EnterClass(backend, data.Path() + QStringLiteral("/student"), QStringLiteral("student1"),
                                kWebLesson, kStudent, 0))
        << back.Error().toStdString();
    ASSERT_TRUE(back.WaitShown(kRoom, kEnterMs)) << back.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return WebStrokes(back) == 1; }, kEnterMs))
        << WebStrokes(back) << back.Logs().right(6000).toStdString();
    QuitBoth(teacher, back);
}
