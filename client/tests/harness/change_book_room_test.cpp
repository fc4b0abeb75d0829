// The trial class's book change end to end: the seed one-to-one lesson made
// a trial class whose teacher may change books, its teacher and student
// each a real QZClient against tavlo-backend. The teacher's board
// shows its change-book entry once the student is in; the entry opens the
// book list the stand-in gives, the chosen book reaches the student's
// board, the stand-in takes the teacher's report, and a switch push makes
// the student re-enter the class on the new book.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 30000;
const QString kBoard = QStringLiteral("widget_whiteboard");

// The seed with the lesson made a young learners' trial class whose
// teacher may change books, on the first of its two books (7001).
bool TrialSeed(const QString& folder, QString* error)
{
    return testsupport::BackendProcess::SeedWithEnterClass(
        folder, kLesson, QStringLiteral(R"({"courseTypeEx": 5, "isShowFt": 1, "courseId": 7001})"), error);
}

// One answer of the board's page to script; null while it has none.
QJsonValue PageValue(roomharness::RoomClient& client, const QString& script)
{
    return client.PageValue(kBoard, script);
}

// The board's pages once its book is shown; 0 before.
int BoardPages(roomharness::RoomClient& client)
{
    return PageValue(client, "window.wbState && wbState.ready ? wbState.count : 0").toInt();
}

using ChangeBookRoom = roomharness::RoomTest;

} // namespace

TEST_F(ChangeBookRoom, TheTeachersChosenBookReachesTheStudentWhoReentersOnIt)
{
    QString error;
    const QString backendDir = data.Path() + "/backend";
    QDir().mkpath(backendDir);
    ASSERT_TRUE(TrialSeed(backendDir, &error)) << error.toStdString();
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    options.dataDir = backendDir;
    ASSERT_NO_FATAL_FAILURE(StartBackend(options));
    ASSERT_NO_FATAL_FAILURE(EnterAll(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)},
                                     QStringLiteral("RoomDialog1V1"), kEnterMs));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return BoardPages(student) == 5; }, kEnterMs))
        << student.Logs().right(6000).toStdString();

    // With the student in, the teacher's board shows its change-book entry;
    // it opens the list of the class's other book.
    const QString entryShown =
        QStringLiteral("getComputedStyle(document.getElementById('changebook')).display "
                       "!== 'none'");
    ASSERT_TRUE(testsupport::WaitFor([&]() { return PageValue(teacher, entryShown).toBool(); }, kEnterMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_FALSE(PageValue(student, entryShown).toBool());
    EXPECT_TRUE(PageValue(teacher, "document.getElementById('changebook').click(), true").toBool());
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("ChangeBookWindow"), kStepMs))
        << teacher.Logs().right(6000).toStdString();
    const QJsonObject name = teacher.Get(QStringLiteral("labelBookName"), {QStringLiteral("text")});
    EXPECT_EQ(name.value("text").toString(), QStringLiteral("Numbers 1 to 3"));

    // The choice: the student's board turns to the three-page book and the
    // stand-in takes the teacher's report (its list is then fetched again).
    EXPECT_TRUE(teacher.Press(QStringLiteral("btnSwitch")).value("ok").toBool());
    EXPECT_TRUE(teacher.WaitGone(QStringLiteral("ChangeBookWindow"), kStepMs));
    EXPECT_TRUE(testsupport::WaitFor([&]() { return BoardPages(student) == 3; }, kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return teacher.Logs().contains("slot1V1ChangeBook RequestNewCoursePdfList"); }, kStepMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(teacher.Logs().contains("OnReportChangeBook id:7002"));

    // A switch push: the student fetches the class information again and
    // re-enters the class, whose book is now the new one: a board page of
    // the new room (without the old page's mark) shows it.
    EXPECT_TRUE(PageValue(student, "window.oldRoom = true").toBool());
    const QJsonObject push{{"type", 3},
                           {"course_tool", 0},
                           {"uid", qint64(kStudent)},
                           {"cid", qint64(kLesson)},
                           {"tid", qint64(kTeacher)},
                           {"beg_tm", 0},
                           {"course_name", "Lesson"},
                           {"other", ""}};
    const QJsonObject request{
        {"uid", qint64(kStudent)},
        {"items", QJsonArray{QJsonObject{
                      {"id", 6701},
                      {"type", 2},
                      {"content", QString::fromUtf8(QJsonDocument(push).toJson(QJsonDocument::Compact))}}}}};
    EXPECT_EQ(backend.Post(QStringLiteral("/_backend/signalling/push"),
                           QJsonDocument(request).toJson(QJsonDocument::Compact)),
              200);
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return student.Logs().contains("response to RequestClassInfoJson"); }, kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            return PageValue(student,
                             "!window.oldRoom && window.wbState && wbState.ready ? wbState.count : 0")
                       .toInt() == 3;
        },
        kEnterMs))
        << student.Logs().right(6000).toStdString();

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Logs().right(4000).toStdString();
    }
}
