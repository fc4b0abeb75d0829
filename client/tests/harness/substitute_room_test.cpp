// Teacher substitution end to end: the seed lesson's student, a real
// QZClient against tavlo-backend, gets the stand-in's course push 11 and
// sees the choice; Agree reaches the stand-in; after push 10 the stand-in's
// state names the new teacher, the student's window shows it and the room
// is entered again.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;

int CoursePush(const testsupport::BackendProcess& backend, int id, int type)
{
    const QJsonObject push{{"type", type},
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
                      {"id", id},
                      {"type", 2},
                      {"content", QString::fromUtf8(QJsonDocument(push).toJson(QJsonDocument::Compact))}}}}};
    return backend.Post(QStringLiteral("/_backend/signalling/push"),
                        QJsonDocument(request).toJson(QJsonDocument::Compact));
}

using SubstituteRoom = roomharness::RoomTest;

} // namespace

TEST_F(SubstituteRoom, TheStudentsChoiceReachesTheStandInAndTheNewTeacherRestartsTheClass)
{
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    options.dataDir = data.Path() + "/backend";
    QDir().mkpath(options.dataDir + "/substitute");
    ASSERT_NO_FATAL_FAILURE(StartBackend(options));

    ASSERT_NO_FATAL_FAILURE(
        EnterAll(kLesson, 0, {StudentSeat(kStudent)}, QStringLiteral("RoomDialog1V1"), kEnterMs));

    // Push 11: the choice; Agree goes to the stand-in.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return CoursePush(backend, 6711, 11) == 200; }, kStepMs));
    ASSERT_TRUE(student.WaitShown(QStringLiteral("btnSubstituteAgree"), kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(student.Press(QStringLiteral("btnSubstituteAgree")).value("ok").toBool());
    QJsonArray choices;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            QByteArray body;
            backend.Get(QStringLiteral("/_backend/substitute"), &body);
            choices = QJsonDocument::fromJson(body).object().value("choices").toArray();
            return !choices.isEmpty();
        },
        kStepMs));
    ASSERT_EQ(choices.size(), 1);
    EXPECT_EQ(choices.at(0).toObject().value("uid").toInt(), int(kStudent));
    EXPECT_EQ(choices.at(0).toObject().value("isNeedSubstitute").toInt(), 1);

    // The back-end found a teacher: push 10, the state names the new one;
    // the agreed page counts down and the class is entered again.
    QFile state(options.dataDir + QStringLiteral("/substitute/%1.json").arg(kLesson));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write(
        R"({"status": 1, "substituteData": {"originalTeaInfo": {"teaNickName": "teacher1", "teaId": 10001},
                    "nowTeaInfo": {"teaNickName": "Nova", "teaId": 10009}}})");
    state.close();
    ASSERT_EQ(CoursePush(backend, 6712, 10), 200);
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return student.Logs().count("ViewCourseSubstitute1V1::ShowTeaSubstituteWnd") >= 2; },
        kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(
        testsupport::WaitFor([&]() { return student.Logs().contains("ReStartRoom executed"); }, kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(student.WaitShown(QStringLiteral("RoomDialog1V1"), kEnterMs));
    EXPECT_EQ(student.Quit(), 0) << student.Logs().right(4000).toStdString();
}
