// The one-to-one room with the stand-in engine on its road over the
// real-time signalling library, once per engine kind: the seed lesson's
// teacher and student as real QZClient processes against tavlo-backend,
// each engine signed in through the stand-in's LBS and access server and
// joined to the lesson's extended session; each side's upper tile shows the
// other member and its frames keep coming, and the stand-in lists both in
// the session. In the seed one-to-N class, a live class, the student's
// engine is in live mode and sees the teacher through its pull of the
// teacher's live stream.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <gtest/gtest.h>

namespace {

using roomharness::FramesKeepComing;
using roomharness::MemberOf;

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;

// The members of the lesson's extended session of the engine kind as the
// stand-in lists them (uid without the role style), with the media packets
// each one sent there that reached another.
QMap<quint64, quint64> ForwardedBy(const testsupport::BackendProcess& backend, int kind)
{
    QByteArray body;
    QMap<quint64, quint64> forwarded;
    if (backend.Get(QStringLiteral("/_backend/rtsig/xsessions"), &body) != 200) {
        return forwarded;
    }
    for (const QJsonValue& value : QJsonDocument::fromJson(body).object().value("members").toArray()) {
        const QJsonObject member = value.toObject();
        if (member.value("classSession").toString() == QString::number(kLesson) &&
            member.value("kind").toInt() == kind && member.value("joined").toBool()) {
            forwarded[member.value("key").toString().toULongLong() & 0x00FFFFFFFFFFFFFFULL] =
                roomharness::NumberOf(member.value("forwarded"));
        }
    }
    return forwarded;
}

// The stand-in started.
class StrellRoad : public roomharness::RoomTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RoomTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartBackend());
    }
    // The seats' engines take the road over the library (of that kind; 0:
    // the course's own) as they enter the class.
    void EnterOverTheLibrary(quint64 classId, int style, const std::vector<roomharness::Seat>& seats,
                             const QString& room, int kind)
    {
        for (const roomharness::Seat& seat : seats) {
            seat.client->AddWriterOptions({QStringLiteral("--engine-road"), QStringLiteral("strell")});
            if (kind != 0) {
                seat.client->AddTestModeValue(QStringLiteral("ForceSDK"), QString::number(kind));
            }
        }
        EnterAll(classId, style, seats, room, kEnterMs);
    }
};

class StrellRoadRoom : public StrellRoad, public ::testing::WithParamInterface<int>
{
};
using StrellRoadLiveRoom = StrellRoad;

} // namespace

TEST_P(StrellRoadRoom, TeacherAndStudentSeeEachOtherOverTheSignallingLibrary)
{
    const int kind = GetParam();
    ASSERT_NO_FATAL_FAILURE(EnterOverTheLibrary(kLesson, 0, {TeacherSeat(kTeacher), StudentSeat(kStudent)},
                                                QStringLiteral("RoomDialog1V1"), kind));

    const QString upper = QStringLiteral("above_mediawindow");
    EXPECT_EQ(MemberOf(teacher, upper), kStudent);
    EXPECT_EQ(MemberOf(student, upper), kTeacher);
    EXPECT_TRUE(FramesKeepComing(teacher, upper)) << teacher.Logs().right(6000).toStdString();
    EXPECT_TRUE(FramesKeepComing(student, upper)) << student.Logs().right(6000).toStdString();
    // The pictures came over the library: both engines are members of the
    // lesson's extended session, and the media each sent reached the other.
    QMap<quint64, quint64> forwarded;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            forwarded = ForwardedBy(backend, kind);
            return forwarded.value(kTeacher) > 0 && forwarded.value(kStudent) > 0;
        },
        10000))
        << forwarded.size();

    for (roomharness::RoomClient* client : {&teacher, &student}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StrellRoadRoom, ::testing::Values(8, 12),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Kind" + std::to_string(info.param);
                         });

TEST_F(StrellRoadLiveRoom, TheStudentPullsTheTeachersLiveStreamOverTheSignallingLibrary)
{
    constexpr quint64 kClass = 900012;
    constexpr quint64 kLiveStudent = 20003;
    const QString tile = QStringLiteral("above_mediawindow");
    ASSERT_NO_FATAL_FAILURE(
        EnterOverTheLibrary(kClass, 1, {TeacherSeat(kTeacher), StudentSeat(kLiveStudent, "student3")},
                            QStringLiteral("RoomDialog1VN"), 0));

    EXPECT_EQ(MemberOf(student, tile), kTeacher);
    EXPECT_TRUE(FramesKeepComing(student, tile)) << student.Logs().right(6000).toStdString();
    // The stand-in's live service: the teacher broadcasts, the student is
    // in live mode and pulls that stream.
    QJsonObject teacherAt;
    QJsonObject studentAt;
    EXPECT_TRUE(testsupport::WaitFor(
        [&]() {
            QByteArray body;
            if (backend.Get(QStringLiteral("/_backend/rtsig/xsessions"), &body) != 200) {
                return false;
            }
            for (const QJsonValue& value :
                 QJsonDocument::fromJson(body).object().value("members").toArray()) {
                const QJsonObject member = value.toObject();
                const quint64 uid = member.value("key").toString().toULongLong() & 0x00FFFFFFFFFFFFFFULL;
                if (uid == kTeacher) {
                    teacherAt = member;
                } else if (uid == kLiveStudent) {
                    studentAt = member;
                }
            }
            const QString stream = teacherAt.value("liveStream").toString();
            return !stream.isEmpty() && studentAt.value("liveMode").toBool() &&
                   studentAt.value("livePulls").toArray().contains(stream);
        },
        10000))
        << QJsonDocument(teacherAt).toJson().toStdString() << QJsonDocument(studentAt).toJson().toStdString();
    EXPECT_FALSE(teacherAt.value("liveMode").toBool()) << "the broadcaster stays in realtime mode";

    for (roomharness::RoomClient* client : {&student, &teacher}) {
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString() << "\n"
                                     << client->Logs().right(4000).toStdString();
    }
}
