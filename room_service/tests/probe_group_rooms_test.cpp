// The group rooms end to end: the back-end stand-in and two qzroom-probe
// processes, teacher1 and student3, in the default seed's open class,
// lecture and one-to-N class.

#include "helpers/ProbeProcess.h"
#include "testsupport/BackendProcess.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

using probetest::Probe;
using probetest::Uid;

// Each test gets a new fixture, and so its own back end and its own two clients; no hand,
// microphone or chat carries over from one test to the next.
class GroupRooms : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body, so no probe is started against a back
    // end that is not running.
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    }
    // Both in the class: the student first, then the teacher, who sees it.
    void StartBoth(const QStringList& klass, const QStringList& teacherArgs, const QStringList& studentArgs)
    {
        // The class arguments are common to both clients; what only one of them needs is added at
        // the end.
        ASSERT_TRUE(student.StartWith(backend, QStringList{"--uid", "20003", "--nick", "student3"} + klass +
                                                   studentArgs));
        ASSERT_TRUE(
            teacher.StartWith(backend, QStringList{"--uid", "10001", "--nick", "teacher1", "--role", "1"} +
                                           klass + teacherArgs));
        student.Do({{"op", "enter"}});
        // The student must be in the class before the teacher enters, because the teacher's wait
        // below looks for a student who is already there.
        ASSERT_TRUE(student.Wait("OnUserEnterRoom", nullptr, Uid("20003"))) << student.Dump().toStdString();
        teacher.Do({{"op", "enter"}});
        ASSERT_TRUE(teacher.Wait("OnUserEnterRoom", nullptr, Uid("20003"))) << teacher.Dump().toStdString();
    }
    // Builds a filter for Wait that compares both lists whole: Lists({}, {"20003"}) accepts only
    // an event with nobody on the microphone and that one hand up. The arrays are captured by
    // value, so the filter does not depend on the caller's temporaries.
    static auto Lists(const QJsonArray& onMic, const QJsonArray& handUp)
    {
        return [onMic, handUp](const QJsonObject& l) { return l["onMic"] == onMic && l["handUp"] == handUp; };
    }

    // Declared before the probes, so it is destroyed after them and outlasts both clients.
    testsupport::BackendProcess backend;
    Probe teacher;
    Probe student;
};

TEST_F(GroupRooms, OpenClassHandUpReachesTheTeacherWhoGivesTheMicrophone)
{
    StartBoth({"--class", "900011", "--style", "3"}, {}, {});
    // With state 1 the student raises its own hand; the teacher's command below uses state 2 and a
    // uid to give the microphone.
    student.Do({{"op", "hand"}, {"state", 1}});
    ASSERT_TRUE(teacher.Wait("OnHandStateChanged", nullptr, Lists({}, {"20003"})))
        << teacher.Dump().toStdString();
    ASSERT_TRUE(student.Wait("OnHandupResNotify")) << student.Dump().toStdString();

    teacher.Do({{"op", "hand"}, {"state", 2}, {"uid", "20003"}});
    // Both sides must come to the same picture: 20003 has moved from the raised hands to the
    // microphone.
    for (Probe* p : {&teacher, &student}) {
        ASSERT_TRUE(p->Wait("OnHandStateChanged", nullptr, Lists({"20003"}, {}))) << p->Dump().toStdString();
        // The event shows what was announced; this asks the client for the lists it holds itself.
        p->Do({{"op", "lists"}});
        QJsonObject lists;
        ASSERT_TRUE(p->Wait("lists", &lists));
        EXPECT_EQ(lists["onMic"].toArray(), QJsonArray{"20003"});
        EXPECT_TRUE(lists["handUp"].toArray().isEmpty());
        // A teacher always speaks; the student was told it is on the microphone.
        EXPECT_EQ(lists["hand"].toInt(), 2) << p->Dump().toStdString();
    }
    // The student's microphone was opened for it.
    student.Do({{"op", "log"}, {"grep", "] EnableMic"}});
    QJsonObject log;
    ASSERT_TRUE(student.Wait("log", &log));
    // At least one line, as the log may hold the call more than once.
    EXPECT_GE(log["lines"].toArray().size(), 1) << student.Dump().toStdString();

    EXPECT_EQ(student.Quit(), 0);
    EXPECT_EQ(teacher.Quit(), 0);
}

TEST_F(GroupRooms, LectureStudentEntersItsSubClassAndChatsWithTheTeacher)
{
    // Only the student is given a sub-class and its teacher; the teacher enters with the class
    // arguments alone.
    StartBoth({"--class", "900013", "--style", "26", "--sub-class-type", "1"}, {},
              {"--sub-class", "31", "--teacher", "10001"});
    QJsonObject seen;
    // Entering the sub-class has its own result, apart from the class entry that StartBoth waited
    // for.
    ASSERT_TRUE(student.Wait("OnEnterQZSubRoom", &seen)) << student.Dump().toStdString();
    EXPECT_EQ(seen["result"].toString(), "0");
    // The group's switch word, fetched after the entry.
    ASSERT_TRUE(student.Wait("OnAllForbidTextChanged", &seen)) << student.Dump().toStdString();
    EXPECT_FALSE(seen["forbidden"].toBool());

    student.Do({{"op", "chat"}, {"text", "hi group"}, {"font", "f1"}});
    ASSERT_TRUE(teacher.Wait("OnRecvSubClassTextMessage", &seen, Uid("20003")))
        << teacher.Dump().toStdString();
    EXPECT_EQ(seen["name"].toString(), "student3");
    EXPECT_EQ(seen["text"].toString(), "hi group");
    EXPECT_EQ(seen["font"].toString(), "f1");
    // The line came live and was not replayed from the stored chat.
    EXPECT_FALSE(seen["history"].toBool());

    teacher.Do({{"op", "chat"}, {"text", "to everyone"}, {"font", "f2"}});
    // (A second entry of the student replays the group's latest chat, its own line too.)
    ASSERT_TRUE(student.Wait("OnRecvSubClassTextMessage", &seen, Uid("10001")))
        << student.Dump().toStdString();
    // The teacher names no group, yet the line reaches the student as sub-class chat.
    EXPECT_EQ(seen["text"].toString(), "to everyone");
    EXPECT_FALSE(seen["history"].toBool());

    student.Do({{"op", "leave"}});
    ASSERT_TRUE(student.Wait("OnLeaveQZSubRoom", &seen)) << student.Dump().toStdString();
    EXPECT_EQ(seen["result"].toString(), "0");
    ASSERT_TRUE(teacher.Wait("OnUserLeaveRoom", nullptr, Uid("20003"))) << teacher.Dump().toStdString();
    // Released only after the leave was answered and the teacher told, so the release does not cut
    // the leave short.
    student.Do({{"op", "release"}});
    ASSERT_TRUE(student.Wait("released"));
    EXPECT_EQ(student.Quit(), 0);
    EXPECT_EQ(teacher.Quit(), 0);
}

TEST_F(GroupRooms, OneToNChatRunsThroughTheSubClassManagerBothWays)
{
    // No sub-class arguments here, unlike the lecture, and still the chat arrives as sub-class
    // messages on both sides.
    StartBoth({"--class", "900012", "--style", "1"}, {}, {});
    QJsonObject seen;
    student.Do({{"op", "chat"}, {"text", "question"}, {"font", "f"}});
    // The uid filter keeps the teacher's wait to the student's line; the answer below is matched
    // by the teacher's uid in the same way.
    ASSERT_TRUE(teacher.Wait("OnRecvSubClassTextMessage", &seen, Uid("20003")))
        << teacher.Dump().toStdString();
    EXPECT_EQ(seen["text"].toString(), "question");
    teacher.Do({{"op", "chat"}, {"text", "answer"}, {"font", "f"}});
    ASSERT_TRUE(student.Wait("OnRecvSubClassTextMessage", &seen, Uid("10001")))
        << student.Dump().toStdString();
    EXPECT_EQ(seen["text"].toString(), "answer");
    // Nothing went through the class manager's chat.
    EXPECT_EQ(student.Count("OnRecvTextMessage") + teacher.Count("OnRecvTextMessage"), 0);
    EXPECT_EQ(student.Quit(), 0);
    EXPECT_EQ(teacher.Quit(), 0);
}

} // namespace
