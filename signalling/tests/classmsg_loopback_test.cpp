// Two members of one class, each the signalling library in a program of its
// own, signed in to the back-end stand-in on loopback: chat, the consistent
// store, hand-up and the microphone queue, and a book change, each arriving
// on the right callback with the right sender.

#include "helpers/ClassPeer.h"
#include "imora/IClassMgr.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

constexpr qint64 kTeacher = 7001;
constexpr qint64 kStudent = 7002;
constexpr qint64 kClassId = 0x1A00000000003039; // style 26, course 12345

using svctest::Peer;

class ClassMsgLoopback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString dir = QDir(testsupport::TempHome()).filePath("classmsg-backend");
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile seed(QDir(dir).filePath("seed.json"));
        ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
        // Written as text: the class id needs all 64 bits.
        const QString text =
            QString("{\"accounts\": ["
                    "{\"name\": \"Teacher \u674E\", \"password\": \"t\", \"uid\": %1, \"role\": 1,"
                    " \"token\": \"token-%1\"},"
                    "{\"name\": \"Student \u5F20\", \"password\": \"s\", \"uid\": %2, \"role\": 0,"
                    " \"token\": \"token-%2\"}],"
                    " \"courses\": [{\"classId\": %3, \"members\": [%1, %2]}]}")
                .arg(kTeacher)
                .arg(kStudent)
                .arg(kClassId);
        seed.write(text.toUtf8());
        seed.close();

        testsupport::BackendProcess::Options options;
        options.dataDir = dir;
        ASSERT_TRUE(m_backend.Start(options)) << m_backend.Error().toStdString();
        ASSERT_TRUE(m_teacher.Start(m_backend, kTeacher, kClassId)) << m_teacher.Log().toStdString();
        ASSERT_TRUE(m_student.Start(m_backend, kStudent, kClassId)) << m_student.Log().toStdString();
    }

    testsupport::BackendProcess m_backend;
    Peer m_teacher;
    Peer m_student;
};

QString Id(qint64 v)
{
    return QString::number(v);
}

} // namespace

TEST_F(ClassMsgLoopback, ChatReachesTheOtherMemberWithItsSender)
{
    m_teacher.Do({{"op", "chat"}, {"text", "Good morning \u4E2D\u6587"}});
    QJsonObject got;
    ASSERT_TRUE(m_student.Wait("OnRecvChatMsg", &got));
    EXPECT_EQ(got["senderId"].toString(), Id(kTeacher));
    EXPECT_EQ(got["classId"].toString(), Id(kClassId));
    EXPECT_EQ(got["chatText"].toString(), "Good morning \u4E2D\u6587");

    m_student.Do({{"op", "chat"}, {"text", "hello"}});
    ASSERT_TRUE(m_teacher.Wait("OnRecvChatMsg", &got));
    EXPECT_EQ(got["senderId"].toString(), Id(kStudent));
    EXPECT_FALSE(m_student.Saw("OnRecvChatMsg")); // no echo to the sender
}

// The class service has a line once it answers the probe that followed
// it: the sender hears so under the line's own context, after the other
// member could have it, and the probe's answer reaches no sink.
TEST_F(ClassMsgLoopback, ALineIsDeliveredOnceTheClassServiceAnswersAfterIt)
{
    m_teacher.Do({{"op", "chat"}, {"text", "first"}, {"tag", 41}});
    m_teacher.Do({{"op", "chat"}, {"text", "second"}, {"tag", 42}});
    QJsonObject got;
    ASSERT_TRUE(m_teacher.Wait("OnKeptRecordOutcome", &got,
                               [](const QJsonObject& e) { return e["tag"].toInt() == 42; }));
    EXPECT_EQ(got["outcome"].toInt(), ClassKeptOutcome::kDelivered);
    EXPECT_EQ(got["classId"].toString(), Id(kClassId));
    ASSERT_TRUE(m_teacher.Wait("OnKeptRecordOutcome", &got,
                               [](const QJsonObject& e) { return e["tag"].toInt() == 41; }));
    EXPECT_EQ(got["outcome"].toInt(), ClassKeptOutcome::kDelivered);
    ASSERT_TRUE(m_student.Wait("OnRecvChatMsg", &got,
                               [](const QJsonObject& e) { return e["chatText"].toString() == "second"; }));
    EXPECT_FALSE(m_teacher.Saw("OnGetAVQualityReportInterval"));
}

TEST_F(ClassMsgLoopback, ConsistentStoreIsSharedWithItsOwners)
{
    m_teacher.Do({{"op", "store"}, {"key", "penColor_7002"}, {"value", "1e88e5"}});
    QJsonObject got;
    ASSERT_TRUE(m_teacher.Wait("OnAddConsistentStorage", &got));
    EXPECT_EQ(got["result"].toInt(), 0);
    ASSERT_TRUE(m_student.Wait("OnConsistentStorageNotify", &got));
    ASSERT_EQ(got["items"].toArray().size(), 1);
    const QJsonObject item = got["items"].toArray()[0].toObject();
    EXPECT_EQ(item["key"].toString(), "penColor_7002");
    EXPECT_EQ(item["value"].toString(), "1e88e5");
    EXPECT_EQ(item["owner"].toString(), Id(kTeacher));
    // The writer hears its own entry too.
    ASSERT_TRUE(m_teacher.Wait("OnConsistentStorageNotify", &got));
    EXPECT_EQ(got["items"].toArray()[0].toObject()["key"].toString(), "penColor_7002");

    // A member reads the store through the notice's callback.
    m_student.Do({{"op", "store"}, {"key", "toolbox"}, {"value", "open"}});
    ASSERT_TRUE(m_teacher.Wait("OnConsistentStorageNotify", &got));
    EXPECT_EQ(got["items"].toArray()[0].toObject()["key"].toString(), "toolbox");
    ASSERT_TRUE(m_student.Wait("OnConsistentStorageNotify", &got));
    EXPECT_EQ(got["items"].toArray()[0].toObject()["key"].toString(), "toolbox");
    m_student.Do({{"op", "fetch"}});
    ASSERT_TRUE(m_student.Wait("OnConsistentStorageNotify", &got));
    const QJsonArray all = got["items"].toArray();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].toObject()["key"].toString(), "penColor_7002");
    EXPECT_EQ(all[0].toObject()["owner"].toString(), Id(kTeacher));
    EXPECT_EQ(all[1].toObject()["key"].toString(), "toolbox");
    EXPECT_EQ(all[1].toObject()["owner"].toString(), Id(kStudent));
}

TEST_F(ClassMsgLoopback, HandUpAndMicrophoneQueue)
{
    m_student.Do({{"op", "handup"}});
    QJsonObject got;
    ASSERT_TRUE(m_student.Wait("OnHandUp", &got));
    EXPECT_EQ(got["result"].toInt(), 0);
    for (Peer* peer : {&m_teacher, &m_student}) {
        ASSERT_TRUE(peer->Wait("OnMicQueueChangeNotify3", &got));
        EXPECT_EQ(got["operation"].toInt(), 1);
        EXPECT_EQ(got["userId"].toString(), Id(kStudent));
        EXPECT_EQ(got["speakerCount"].toInt(), 0);
        EXPECT_EQ(got["memberCount"].toInt(), 1);
        EXPECT_EQ(got["members"].toArray()[0].toObject()["name"].toString(), "Student \u5F20");
    }

    // The teacher gives the student the microphone.
    m_teacher.Do({{"op", "mic"}, {"operation", 3}, {"userId", kStudent}});
    ASSERT_TRUE(m_teacher.Wait("OnChangeMicQueue", &got));
    EXPECT_EQ(got["result"].toInt(), 0);
    EXPECT_EQ(got["userId"].toString(), Id(kStudent));
    for (Peer* peer : {&m_teacher, &m_student}) {
        ASSERT_TRUE(peer->Wait("OnMicQueueChangeNotify3", &got));
        EXPECT_EQ(got["operation"].toInt(), 3);
        EXPECT_EQ(got["speakerCount"].toInt(), 1);
        ASSERT_EQ(got["memberCount"].toInt(), 1);
        EXPECT_EQ(got["members"].toArray()[0].toObject()["userId"].toString(), Id(kStudent));
    }

    // An operation the server does not know changes nothing.
    m_teacher.Do({{"op", "mic"}, {"operation", 9}, {"userId", kStudent}});
    ASSERT_TRUE(m_teacher.Wait("OnChangeMicQueue", &got));
    EXPECT_NE(got["result"].toInt(), 0);
    m_teacher.Do({{"op", "mic"}, {"operation", 2}, {"userId", kStudent}});
    ASSERT_TRUE(m_student.Wait("OnMicQueueChangeNotify3", &got));
    EXPECT_EQ(got["operation"].toInt(), 2);
    EXPECT_EQ(got["memberCount"].toInt(), 0);
}

// A member who goes with a hand up or the microphone is out of the queue:
// the members left are sent the queue without it, and it does not come
// back raised.
TEST_F(ClassMsgLoopback, AMemberWhoGoesIsOutOfTheQueue)
{
    const auto queueWith = [](int operation) {
        return [operation](const QJsonObject& line) { return line["operation"].toInt() == operation; };
    };
    QJsonObject got;
    m_student.Do({{"op", "handup"}});
    ASSERT_TRUE(m_teacher.Wait("OnMicQueueChangeNotify3", &got, queueWith(1)));
    ASSERT_EQ(got["memberCount"].toInt(), 1);
    m_student.Do({{"op", "quit"}});
    ASSERT_TRUE(m_teacher.Wait("OnMicQueueChangeNotify3", &got, queueWith(2)))
        << "no queue after the hand went";
    EXPECT_EQ(got["userId"].toString(), Id(kStudent));
    EXPECT_EQ(got["memberCount"].toInt(), 0);

    // Back, the student is not raised: the teacher's own hand is the queue.
    Peer back;
    ASSERT_TRUE(back.Start(m_backend, kStudent, kClassId)) << back.Log().toStdString();
    m_teacher.Do({{"op", "handup"}});
    ASSERT_TRUE(m_teacher.Wait("OnMicQueueChangeNotify3", &got, queueWith(1)));
    ASSERT_EQ(got["memberCount"].toInt(), 1);
    EXPECT_EQ(got["members"].toArray()[0].toObject()["userId"].toString(), Id(kTeacher));

    // The same for the microphone.
    m_teacher.Do({{"op", "mic"}, {"operation", 3}, {"userId", kStudent}});
    ASSERT_TRUE(m_teacher.Wait("OnMicQueueChangeNotify3", &got, queueWith(3)));
    ASSERT_EQ(got["speakerCount"].toInt(), 1);
    back.Do({{"op", "quit"}});
    ASSERT_TRUE(m_teacher.Wait("OnMicQueueChangeNotify3", &got, queueWith(2)))
        << "no queue after the speaker went";
    EXPECT_EQ(got["speakerCount"].toInt(), 0);
    EXPECT_EQ(got["memberCount"].toInt(), 1);
}

TEST_F(ClassMsgLoopback, BookChangeCrossesBetweenTeacherAndStudent)
{
    m_teacher.Do({{"op", "book"}, {"book", "{\"bookId\":12,\"page\":3}"}});
    QJsonObject got;
    ASSERT_TRUE(m_student.Wait("OnChangeBookRequest", &got));
    EXPECT_EQ(got["userId"].toString(), Id(kTeacher));
    EXPECT_EQ(got["book"].toString(), "{\"bookId\":12,\"page\":3}");
    EXPECT_EQ(got["context"].toInt(), 0);

    m_student.Do({{"op", "confirm"}, {"userId", kTeacher}});
    ASSERT_TRUE(m_teacher.Wait("OnChangeBookConfirm", &got));
    EXPECT_EQ(got["result"].toInt(), 0);
    EXPECT_EQ(got["userId"].toString(), Id(kTeacher));
    EXPECT_FALSE(m_student.Saw("OnChangeBookConfirm"));
}

// Bad requests change nothing and reach nobody: a chat naming another class,
// transfer data with a broadcast type the server does not know.
TEST_F(ClassMsgLoopback, RequestsOutsideTheClassOrItsAddressingAreRefused)
{
    m_teacher.Do({{"op", "chat"}, {"classId", Id(kClassId + 1)}, {"text", "elsewhere"}});
    m_teacher.Do({{"op", "transfer"}, {"context", 5}, {"broadcastType", 7}, {"key", "k"}, {"value", "v"}});
    QJsonObject got;
    ASSERT_TRUE(m_teacher.Wait("OnClassTransferDataResponse", &got));
    EXPECT_NE(got["result"].toInt(), 0);
    EXPECT_EQ(got["context"].toInt(), 5);

    // The next good ones arrive, and nothing arrived before them.
    m_teacher.Do({{"op", "transfer"},
                  {"context", 6},
                  {"broadcastType", 3},
                  {"targetUserId", kStudent},
                  {"key", "video"},
                  {"value", "play"}});
    ASSERT_TRUE(m_teacher.Wait("OnClassTransferDataResponse", &got));
    EXPECT_EQ(got["result"].toInt(), 0);
    EXPECT_EQ(got["context"].toInt(), 6);
    ASSERT_TRUE(m_student.Wait("OnClassTransferDataNotify", &got));
    EXPECT_EQ(got["srcUserId"].toString(), Id(kTeacher));
    EXPECT_EQ(got["key"].toString(), "video");
    EXPECT_EQ(got["value"].toString(), "play");
    EXPECT_EQ(got["context"].toInt(), 0); // the server's, not the sender's
    m_teacher.Do({{"op", "chat"}, {"text", "here"}});
    ASSERT_TRUE(m_student.Wait("OnRecvChatMsg", &got));
    EXPECT_EQ(got["chatText"].toString(), "here");
    EXPECT_FALSE(m_student.Saw("OnRecvChatMsg"));
    EXPECT_FALSE(m_student.Saw("OnClassTransferDataNotify"));
}
