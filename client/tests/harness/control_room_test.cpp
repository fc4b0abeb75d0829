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

// The pages of the book the client's board shows; 0 before one is shown.
int BoardPages(roomharness::RoomClient& client)
{
    return client
        .PageValue(QStringLiteral("widget_whiteboard"),
                   QStringLiteral("window.wbState && wbState.ready ? wbState.count : 0"))
        .toInt();
}

using ControlRoom = roomharness::RoomTest;

} // namespace

TEST_F(ControlRoom, TheControllersVideoTakesTheTeachersTileOnTheStudentsScreen)
{
    // The seed's consultant cc1 is the lesson's named controller.
    const QString backendDir = data.Path() + "/backend";
    QDir().mkpath(backendDir);
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    options.dataDir = backendDir;
    ASSERT_NO_FATAL_FAILURE(StartBackend(options));

    ASSERT_NO_FATAL_FAILURE(
        EnterAll(kLesson, 0, {StudentSeat(kStudent)}, QStringLiteral("RoomDialog1V1"), kEnterMs));

    probetest::Probe controller;
    ASSERT_TRUE(controller.Start(
        backend, kConsultant, "cc1", "",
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

// Three real clients over TLS, as the demo runs them: the consultant cc1
// takes Class Control while the teacher is away, and the student's middle
// tile shows it; the consultant's material window switches the student's
// board to the lecture material the stand-in offers; the teacher's entry
// puts the consultant back to Invisible and gives the student the
// teacher's tile and the course's own book again.
TEST_F(ControlRoom, TheConsultantTakesControlUntilTheTeacherComes)
{
    ASSERT_NO_FATAL_FAILURE(StartBackendOverTls());
    roomharness::RoomClient consultant;
    consultant.SetCaFile(ca);
    ASSERT_NO_FATAL_FAILURE(
        EnterAll(kLesson, 0, {StudentSeat(kStudent)}, QStringLiteral("RoomDialog1V1"), kEnterMs));
    // The course's own book: the stand-in's five pages.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return BoardPages(student) == 5; }, kEnterMs))
        << student.Logs().right(6000).toStdString();

    ASSERT_TRUE(consultant.Start(backend, data.Path() + "/cc1", "cc1",
                                 backend.Password(QStringLiteral("cc1")),
                                 roomharness::EnterClassArguments(kLesson, kConsultantId, kConsultantRole)))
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

    // The student's card shows the consultant, visible now.
    QJsonObject card;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            card = student.Get(
                QStringLiteral("CC1V1Widget"),
                {QStringLiteral("shownUid"), QStringLiteral("nickName"), QStringLiteral("headStatus")});
            return roomharness::NumberOf(card.value("shownUid")) == kConsultant;
        },
        kStepMs))
        << QJsonDocument(card).toJson().toStdString() << student.Logs().right(6000).toStdString();
    EXPECT_EQ(card.value("nickName").toString(), QStringLiteral("cc1"));
    EXPECT_EQ(card.value("headStatus").toInt(), 0);

    // The caption's switch button opens the materials: the course's book
    // (in use) and the stand-in's lecture material on its three-page book.
    ASSERT_TRUE(consultant.WaitShown(QStringLiteral("btnCCSwitchMaterial"), kStepMs))
        << consultant.Logs().right(6000).toStdString();
    EXPECT_TRUE(consultant.Press(QStringLiteral("btnCCSwitchMaterial")).value("ok").toBool());
    ASSERT_TRUE(consultant.WaitShown(QStringLiteral("CCSwitchMaterialWnd"), kStepMs))
        << consultant.Logs().right(6000).toStdString();
    EXPECT_EQ(consultant.Get(QStringLiteral("cc_material_8001"), {QStringLiteral("materialName")})
                  .value("materialName")
                  .toString(),
              QStringLiteral("Numbers 1 to 3 (lecture)"));
    EXPECT_TRUE(consultant.Press(QStringLiteral("button_switch")).value("ok").toBool());
    EXPECT_TRUE(consultant.WaitGone(QStringLiteral("CCSwitchMaterialWnd"), kStepMs));
    EXPECT_TRUE(testsupport::WaitFor([&]() { return BoardPages(student) == 3; }, kStepMs))
        << student.Logs().right(6000).toStdString();
    EXPECT_TRUE(consultant.Get(QStringLiteral("cc_material_8001"), {QStringLiteral("current")})
                    .value("current")
                    .toBool());

    ASSERT_NO_FATAL_FAILURE(
        EnterAll(kLesson, 0, {TeacherSeat(10001)}, QStringLiteral("RoomDialog1V1"), kEnterMs));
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
    EXPECT_TRUE(testsupport::WaitFor([&]() { return BoardPages(student) == 5; }, kStepMs))
        << student.Logs().right(6000).toStdString();
    // Hidden again: gone from the student's card.
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            return roomharness::NumberOf(
                       student.Get(QStringLiteral("CC1V1Widget"), {QStringLiteral("shownUid")})
                           .value("shownUid")) == 0;
        },
        kStepMs));

    EXPECT_EQ(teacher.Quit(), 0) << teacher.Logs().right(4000).toStdString();
    EXPECT_EQ(consultant.Quit(), 0) << consultant.Logs().right(4000).toStdString();
    EXPECT_EQ(student.Quit(), 0) << student.Logs().right(4000).toStdString();
}
