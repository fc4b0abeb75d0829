// What a user is told when a sign-in ends or fails without their doing: a
// teacher in class whose account signs in elsewhere sees why and comes
// back to the teacher's sign-in form; a sign-in (automatic or pressed)
// that cannot reach the server says so on the sign-in page.
#include "harness/Desktop.h"
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QTime>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr int kStepMs = 60000;
const QString kRoom = QStringLiteral("RoomDialog1V1");

// The text of the notice the client shows where the X server shows it (no
// window over it), once one shows; "" after timeoutMs, with a failure that
// lists what the looks saw. A notice shows for seconds only: it is polled
// for. The screen is kept as shot.
QString NoticeShown(roomharness::RoomClient& client, const QString& contains, int timeoutMs,
                    const QString& shot)
{
    QString seen;
    QStringList looks;
    client.WaitFor(
        [&]() {
            const QJsonObject found = client.Find(QStringLiteral("toastText"));
            QString look = found.value("visible").toBool() ? found.value("text").toString() : "none";
            if (found.value("visible").toBool() && found.value("text").toString().contains(contains)) {
                const QString covered = roomharness::CoveredAt(client, QStringLiteral("toastText"));
                if (covered.isEmpty()) {
                    seen = found.value("text").toString();
                    QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(shot);
                }
                look += " covered: " + covered;
            }
            if (looks.isEmpty() || !looks.last().endsWith(look)) {
                looks << QTime::currentTime().toString("hh:mm:ss.zzz ") + look;
            }
            return !seen.isEmpty();
        },
        timeoutMs);
    if (seen.isEmpty()) {
        ADD_FAILURE() << "what each look saw: " << looks.join(" | ").toStdString();
    }
    return seen;
}

class SignInNotices : public roomharness::RoomTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoomTest::SetUp());
        ASSERT_TRUE(windowManager.Start()) << windowManager.Error().toStdString();
    }
    roomharness::WindowManager windowManager;
};

} // namespace

TEST_F(SignInNotices, ATeacherSignedInElsewhereIsToldWhyAndGetsTheTeachersForm)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    ASSERT_NO_FATAL_FAILURE(EnterAll(kLesson, 0, {TeacherSeat(kTeacher)}, kRoom, kStepMs));

    roomharness::RoomClient elsewhere;
    ASSERT_TRUE(elsewhere.Start(backend, data.Path() + "/elsewhere", "teacher1",
                                backend.Password(QStringLiteral("teacher1")), {}))
        << elsewhere.Error().toStdString();
    const QString notice = NoticeShown(teacher, QStringLiteral("other device"), kStepMs,
                                       data.FilePath("signed-in-elsewhere.png"));
    EXPECT_EQ(notice, QStringLiteral("Login on other device, forced off! "))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(teacher.WaitGone(kRoom, kStepMs));
    EXPECT_TRUE(teacher.WaitShown(QStringLiteral("teacherForm"), kStepMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_FALSE(teacher.Find(QStringLiteral("studentForm")).value("visible").toBool());
}

TEST_F(SignInNotices, ASignInThatCannotReachTheServerSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    const QString network =
        QStringLiteral("The server cannot be reached. Please check your network and try again.");
    // The saved sign-in's automatic start finds the stand-in gone.
    teacher.SetBeforeLaunch([&]() { EXPECT_TRUE(backend.Stop()); });
    ASSERT_TRUE(teacher.Start(backend, data.Path() + "/teacher", "teacher1",
                              backend.Password(QStringLiteral("teacher1")), {}))
        << teacher.Error().toStdString();
    EXPECT_EQ(NoticeShown(teacher, network, kStepMs, data.FilePath("automatic.png")), network)
        << teacher.Logs().right(6000).toStdString();
    // Once that notice is gone, a pressed sign-in says it again.
    ASSERT_TRUE(teacher.WaitGone(QStringLiteral("toastText"), kStepMs));
    if (!teacher.Find(QStringLiteral("teacherForm")).value("visible").toBool()) {
        EXPECT_TRUE(teacher.Press(QStringLiteral("roleSwitch")).value("ok").toBool());
    }
    ASSERT_TRUE(teacher.WaitShown(QStringLiteral("teacherLoginButton"), kStepMs))
        << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(teacher.Type(QStringLiteral("accountInputText"), "teacher1").value("ok").toBool());
    if (!teacher.Find(QStringLiteral("teacherAgreementBox")).value("checked").toBool()) {
        EXPECT_TRUE(teacher.Press(QStringLiteral("teacherAgreementBox")).value("ok").toBool());
    }
    EXPECT_TRUE(teacher.Type(QStringLiteral("teacherPasswordInputText"), backend.Password("teacher1"))
                    .value("ok")
                    .toBool());
    EXPECT_TRUE(teacher.WaitFor(
        [&]() { return teacher.Find(QStringLiteral("teacherLoginButton")).value("enabled").toBool(); },
        kStepMs));
    EXPECT_TRUE(teacher.Press(QStringLiteral("teacherLoginButton")).value("ok").toBool());
    EXPECT_EQ(NoticeShown(teacher, network, kStepMs, data.FilePath("pressed.png")), network)
        << teacher.Logs().right(6000).toStdString();
}

TEST_F(SignInNotices, TheStudentClientsAutomaticSignInWithoutAServerSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    const QString network =
        QStringLiteral("The server cannot be reached. Please check your network and try again.");
    student.SetStudentClient(true);
    student.SetBeforeLaunch([&]() { EXPECT_TRUE(backend.Stop()); });
    ASSERT_TRUE(student.Start(backend, data.Path() + "/student", "student1",
                              backend.Password(QStringLiteral("student1")), {}))
        << student.Error().toStdString();
    EXPECT_EQ(NoticeShown(student, network, kStepMs, data.FilePath("student.png")), network)
        << student.Logs().right(6000).toStdString();
}
