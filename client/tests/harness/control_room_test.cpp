// Class control on the student's side end to end: the seed lesson's student
// as a real QZClient, and the class's named controller, a course consultant
// (course role 64), as a room probe in the same class. The controller's
// start puts its video in the student's middle tile instead of the
// teacher's tile; its end puts the teacher's tile back. The same key from
// the teacher's uid is no control.
#include "harness/TwoClients.h"
#include "helpers/ProbeProcess.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kStudent = 20001;
constexpr quint64 kConsultantId = 30001;
constexpr int kConsultantRole = 64;
const quint64 kConsultant = (quint64(kConsultantRole) << 56) | kConsultantId;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;

QJsonObject Tile(roomharness::RoomClient& client, const QString& name)
{
    return client.Get(name, {QStringLiteral("member"), QStringLiteral("visible")});
}

} // namespace

TEST(ControlRoom, TheControllersVideoTakesTheTeachersTileOnTheStudentsScreen)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    data.setAutoRemove(qEnvironmentVariableIsEmpty("TAVLO_TEST_KEEP"));
    // The seed's consultant cc1 is the lesson's named controller.
    const QString backendDir = data.path() + "/backend";
    QDir().mkpath(backendDir);
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    options.dataDir = backendDir;
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();

    roomharness::RoomClient student;
    ASSERT_TRUE(student.Start(
        backend, data.path() + "/student", "student1", "student1-pass",
        {QStringLiteral("tavlo://shellopen/data=") + roomharness::EnterClassPayload(kLesson, kStudent, 0)}))
        << student.Error().toStdString();
    ASSERT_TRUE(student.WaitShown(QStringLiteral("RoomDialog1V1"), kEnterMs))
        << student.Logs().right(6000).toStdString();

    probetest::Probe controller;
    ASSERT_TRUE(controller.Start(
        backend.SignallingPort(), kConsultant, "cc1", "",
        {"--role", QString::number(kConsultantRole), "--role-style", QString::number(kConsultantRole)}))
        << controller.Dump().toStdString();
    controller.Do({{"op", "enter"}});
    ASSERT_TRUE(controller.Wait("OnUserEnterRoom", nullptr, probetest::Uid("20001"), kEnterMs))
        << controller.Dump().toStdString();

    const QString start = QString::fromUtf8(
        QJsonDocument(QJsonObject{{"controllerId", QString::number(kConsultant)}, {"controllerName", "cc1"}})
            .toJson(QJsonDocument::Compact));
    controller.Do({{"op", "userdata"}, {"type", 144}, {"text", start}});
    QJsonObject middle;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            middle = Tile(student, QStringLiteral("middle_mediawindow"));
            return middle.value("visible").toBool() &&
                   roomharness::NumberOf(middle.value("member")) == kConsultant;
        },
        kStepMs))
        << QJsonDocument(middle).toJson().toStdString() << student.Logs().right(6000).toStdString();
    EXPECT_FALSE(Tile(student, QStringLiteral("above_mediawindow")).value("visible").toBool());

    controller.Do({{"op", "userdata"}, {"type", 145}, {"text", ""}});
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return Tile(student, QStringLiteral("above_mediawindow")).value("visible").toBool(); },
        kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_FALSE(Tile(student, QStringLiteral("middle_mediawindow")).value("visible").toBool());

    controller.Do({{"op", "leave"}});
    EXPECT_EQ(student.Quit(), 0) << student.Logs().right(4000).toStdString();
    EXPECT_EQ(controller.Quit(), 0);
}

// Three real clients: the consultant cc1 takes Class Control while the
// teacher is away, and the student's middle tile shows it; the teacher's
// entry puts the consultant back to Invisible and gives the student the
// teacher's tile again.
TEST(ControlRoom, TheConsultantTakesControlUntilTheTeacherComes)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    data.setAutoRemove(qEnvironmentVariableIsEmpty("TAVLO_TEST_KEEP"));
    const QString backendDir = data.path() + "/backend";
    QDir().mkpath(backendDir);
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    options.dataDir = backendDir;
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();

    roomharness::RoomClient student;
    ASSERT_TRUE(student.Start(
        backend, data.path() + "/student", "student1", "student1-pass",
        {QStringLiteral("tavlo://shellopen/data=") + roomharness::EnterClassPayload(kLesson, kStudent, 0)}))
        << student.Error().toStdString();
    ASSERT_TRUE(student.WaitShown(QStringLiteral("RoomDialog1V1"), kEnterMs))
        << student.Logs().right(6000).toStdString();

    roomharness::RoomClient consultant;
    ASSERT_TRUE(consultant.Start(backend, data.path() + "/cc1", "cc1", "cc1-pass",
                                 {QStringLiteral("tavlo://shellopen/data=") +
                                  roomharness::EnterClassPayload(kLesson, kConsultantId, kConsultantRole)}))
        << consultant.Error().toStdString();
    ASSERT_TRUE(consultant.WaitShown(QStringLiteral("CC1V1Widget"), kEnterMs))
        << consultant.Logs().right(6000).toStdString();

    // Class Control is offered once the student's client is known to follow
    // the controller's books.
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            consultant.Press(QStringLiteral("btn_select"));
            const bool chosen =
                consultant.Press(QStringLiteral("cc_status_item_3")).value("ok").toBool() &&
                consultant.Get(QStringLiteral("btn_select"), {QStringLiteral("text")}).value("text") ==
                    QStringLiteral("Class Control");
            return chosen;
        },
        kStepMs))
        << consultant.Logs().right(6000).toStdString();
    QJsonObject middle;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            middle = Tile(student, QStringLiteral("middle_mediawindow"));
            return middle.value("visible").toBool() &&
                   roomharness::NumberOf(middle.value("member")) == kConsultant;
        },
        kStepMs))
        << QJsonDocument(middle).toJson().toStdString() << student.Logs().right(6000).toStdString();
    EXPECT_FALSE(Tile(student, QStringLiteral("above_mediawindow")).value("visible").toBool());

    roomharness::RoomClient teacher;
    ASSERT_TRUE(teacher.Start(
        backend, data.path() + "/teacher", "teacher1", "teacher1-pass",
        {QStringLiteral("tavlo://shellopen/data=") + roomharness::EnterClassPayload(kLesson, 10001, 1)}))
        << teacher.Error().toStdString();
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("RoomDialog1V1"), kEnterMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            return consultant.Get(QStringLiteral("btn_select"), {QStringLiteral("text")}).value("text") ==
                   QStringLiteral("Invisible");
        },
        kStepMs))
        << consultant.Logs().right(6000).toStdString();
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() { return Tile(student, QStringLiteral("above_mediawindow")).value("visible").toBool(); },
        kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_FALSE(Tile(student, QStringLiteral("middle_mediawindow")).value("visible").toBool());

    EXPECT_EQ(teacher.Quit(), 0) << teacher.Logs().right(4000).toStdString();
    EXPECT_EQ(consultant.Quit(), 0) << consultant.Logs().right(4000).toStdString();
    EXPECT_EQ(student.Quit(), 0) << student.Logs().right(4000).toStdString();
}
