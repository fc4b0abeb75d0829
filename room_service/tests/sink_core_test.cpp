// The classroom sink's thread, lifecycle, re-posting, class entry and leave.

#include "common/AppPaths.h"
#include "helpers/SinkFixture.h"
#include "testsupport/Semaphore.h"
#include "utils/TimeUtils.h"
#include "utils/Tools.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSettings>
#include <QTimer>

namespace {

constexpr quint64 kUid = 1001;
// The top byte of the user id carries a 1 here, above the low part 2002. The full number is
// 72057594037929938, so the expected lines are built with QString::number instead of being spelled
// out.
constexpr quint64 kTeacher = (quint64(1) << 56) | 2002;

// Make hands back a sink that is already registered with classMgr. The tests call UninitQZRoom
// before the sink goes, and clear bus, calls and classMgr with Take between steps, because what is
// left over would show up in the next comparison.
class SinkCore : public SinkFixture
{
protected:
    SinkCourse course{0, 500};
    quint64 Key() const { return course.GetCourseKey(); }
};

// A course its owner frees while the sink's thread may still hold jobs: the
// test marks it freed instead of deleting it, and each read after that is
// counted where it would have touched freed memory.
class LentCourse final : public QZCourse
{
public:
    static constexpr qint64 kEnd = 1700003600;

    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    // Key and id give the same 500, the value that the reply, the chat line and the expected leave
    // in the last test are built with.
    quint64 GetCourseKey() const override { return Read(500); }
    quint64 GetId() const override { return Read(500); }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(Read(0)); }
    int GetIntValue(unsigned) const override { return int(Read(0)); }
    quint64 GetInt64Value(unsigned) const override { return Read(0); }
    QString GetStringValue(unsigned) const override { return QString::number(Read(0)); }
    qint64 GetEndTime() const override { return qint64(Read(quint64(kEnd))); }

    void Free() { m_freed = true; }
    int ReadsAfterFree() const { return m_readsAfterFree.load(); }

private:
    // The value is still returned after the free, so the sink carries on and the test ends with a
    // count instead of a crash. An override that skipped Read would go uncounted.
    quint64 Read(quint64 value) const
    {
        if (m_freed.load()) {
            ++m_readsAfterFree;
        }
        return value;
    }
    // Atomic because the test's thread frees while the sink's thread may read; the counter is
    // mutable because the getters are const.
    std::atomic<bool> m_freed{false};
    mutable std::atomic<int> m_readsAfterFree{0};
};

QJsonObject UserDataOf(const ClassEnter3_C2S& r)
{
    // Text that is not a JSON object yields an empty object, so a broken userData fails the key
    // comparison by its missing keys.
    return QJsonDocument::fromJson(QString::fromStdWString(r.userData).toUtf8()).object();
}

TEST_F(SinkCore, CallbacksCopyTheirRecordAndRunInOrderOnTheSinkThread)
{
    auto sink = Make<SinkManager>(course);
    ASSERT_EQ(classMgr.Sinks(), std::vector<IClassSink*>{sink.get()});
    for (int i = 0; i < 3; ++i) {
        // The library frees its record as soon as the callback returns.
        auto record = std::make_unique<ClassChatMsg>(Chat(Key(), kUid, QStringLiteral("m%1").arg(i), "f"));
        EXPECT_EQ(sink->OnRecvChatMsg(record.get()), 0);
        record.reset();
    }
    // Drain waits until the tasks queued so far have run; comparing before it would race with the
    // sink's thread.
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(bus.Take(),
              (QStringList{"Text(1001,me,0,1700000000,m0,f,0)", "Text(1001,me,0,1700000000,m1,f,0)",
                           "Text(1001,me,0,1700000000,m2,f,0)"}));
    // Chat lines are emitted straight from the sink's thread, unlike the member announcements of
    // an entry, which are heard on the main thread.
    EXPECT_EQ(bus.Threads(), (QStringList{"SinkManagerThread", "SinkManagerThread", "SinkManagerThread"}));

    // Already on the sink thread: the handler runs before the callback returns.
    QStringList inside;
    ASSERT_TRUE(sink->OnSink([&] {
        ClassChatMsg m = Chat(Key(), kUid, "now", "f");
        sink->OnRecvChatMsg(&m);
        // Taken inside the task: a handler that was merely queued would still be waiting here and
        // leave the list empty.
        inside = bus.Take();
    }));
    EXPECT_EQ(inside, QStringList{"Text(1001,me,0,1700000000,now,f,0)"});
    sink->UninitQZRoom();
}

TEST_F(SinkCore, EngineListIsHandedOnAtOnceEvenWhileTheSinkThreadIsBusy)
{
    auto sink = Make<SinkManager>(course);
    testsupport::Semaphore gate;
    // HoldThread keeps the sink's thread in a task until the gate is released, so whatever happens
    // before that cannot have come from that thread.
    ASSERT_TRUE(sink->HoldThread(gate));
    QZSDKListChangeNotify_New notice;
    notice.cid_ = static_cast<int64_t>(Key());
    notice.source_uid_ = 7;
    notice.sdk_num_ = 2;
    notice.vec_sdk_ = {12, 8};
    EXPECT_EQ(sink->OnAVSDKListChangeNotify_New(&notice), 0);
    // Read without a Drain, since the thread is held: the list has to be there when the callback
    // returns, with engines 12 and 8 in the order they came.
    EXPECT_EQ(calls.Take(),
              QStringList{QStringLiteral("OnAVSDKListChangeNotify(%1,7,2,12/8)").arg(qint64(Key()))});
    EXPECT_EQ(media.noticeThread.load(), QThread::currentThread());
    // Released before the room ends, because stopping the thread waits for the task that is
    // running.
    gate.release();
    sink->UninitQZRoom();
}

TEST_F(SinkCore, ReleaseUnregistersStopsTheThreadAndDropsLaterEvents)
{
    auto sink = Make<SinkManager>(course);
    ClassEnter_S2C reply = EnterReply(Key(), {Entry(kUid, "me"), Entry(kTeacher, "t", 0, 1)});
    sink->OnEnterClass(&reply);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(sink->Users().GetCount(), 2u);
    sink->UninitQZRoom();
    EXPECT_TRUE(classMgr.Sinks().empty());
    EXPECT_EQ(sink->Users().GetCount(), 0u);
    QSharedPointer<IQZRemoteUserList> list;
    sink->Users().GetAllUsers(list);
    EXPECT_TRUE(list);

    // Clears the entry's own announcements, so that the check at the end sees just what comes
    // after the release.
    bus.Take();
    ClassChatMsg late = Chat(Key(), kUid, "late", "f");
    sink->OnRecvChatMsg(&late);
    sink->EnterQZRoom();
    // The condition cannot come true, so this is a plain 50 ms pause in which a late event would
    // have time to show.
    testsupport::WaitFor([] { return false; }, 50);
    EXPECT_TRUE(bus.Take().isEmpty());
}

TEST_F(SinkCore, WithoutAClassManagerTheSinkStaysUnregisteredAndEntryFails)
{
    // Set before Make, since Make is where the sink registers.
    withClassMgr = false;
    auto sink = Make<SinkManager>(course);
    sink->EnterQZRoom();
    ASSERT_TRUE(sink->Drain());
    // The entry reports its failure as -1, printed in hex, instead of staying silent until a
    // time-out.
    EXPECT_EQ(bus.Take(), QStringList{"Enter(ffffffff)"});
    sink->UninitQZRoom();
    EXPECT_EQ(sink->Users().GetCount(), 0u);
}

// ---------------------------------------------------------------- entry

TEST_F(SinkCore, EnterRequestCarriesRoleBytesEnginesAndNick)
{
    struct Case
    {
        int style;
        int courseRole;
        int admin;
        int roleStyle;
        int lectureByte;
        int roleCode;
        bool micCleared;
    };
    // Of these styles only 26 fills the lecture byte: 176 goes out as it is and 4 as 1, while
    // style 9 with 176 sends 0. A course role of -1 leaves the choice to the user's role style,
    // where 126 gives role code 1 and 5 gives 0. The microphone stays on just in the rows whose
    // role code is 1.
    const Case cases[] = {
        {26, 176, 0, 0, 176, 2, true}, {26, 4, 0, 0, 1, 1, false}, {9, 176, 0, 0, 0, 2, true},
        {0, 1, 1, 0, 0, 1, false},     {0, 64, 1, 0, 0, 15, true}, {0, -1, 0, 126, 0, 1, false},
        {0, -1, 0, 5, 0, 0, true},     {0, 7, 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("style %1 role %2 admin %3")
                         .arg(c.style)
                         .arg(c.courseRole)
                         .arg(c.admin)
                         .toStdString());
        SinkCourse cs(c.style, 77);
        cs.ints[10003] = c.courseRole;
        // 0x1FF does not fit the byte it is sent in; 0xFF is expected, so only the low eight bits
        // travel.
        cs.ints[1007] = 0x1FF;
        user.admin = c.admin;
        user.roleStyle = c.roleStyle;
        // Switched on again for each case, as the previous one may have cleared it.
        media.mic.enabled = true;
        auto sink = Make<SinkManager>(cs);
        sink->EnterQZRoom();
        ASSERT_TRUE(sink->Drain());
        const auto sent = classMgr.Of<ClassEnter3_C2S>();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].classId, static_cast<int64_t>(cs.GetCourseKey()));
        EXPECT_EQ(quint8(sent[0].courseValue), 0xFF);
        EXPECT_EQ(quint8(sent[0].classRole), c.lectureByte);
        EXPECT_EQ(sent[0].roleGroup, c.roleCode);
        EXPECT_EQ(sent[0].nickName, L"me");
        EXPECT_EQ(sent[0].avsdkTypes, (std::vector<int8_t>{8, 12}));
        EXPECT_EQ(!media.mic.enabled.load(), c.micCleared);
        EXPECT_EQ(calls.Take(),
                  (QStringList{"SetSVCSDKList()", "SetSwitchMode(1)", "UpdateAudioDetectConfig()"}));
        sink->UninitQZRoom();
        // Of leaves the records in place, so they have to be taken out here or the next case would
        // count two requests.
        classMgr.Take();
    }
}

TEST_F(SinkCore, UserDataCarriesFeaturesSupportKeysAndBothUserObjects)
{
    struct Case
    {
        const char* features;
        bool hasFeatures;
        const char* userJson;
        const char* user2Json;
        QStringList keys;
        QStringList featureList;
    };
    // These keys are there even with no features at all. "featrues" is the spelling that is sent,
    // so the test has to keep it.
    const QStringList base{"featrues", "qz_version", "wb_version"};
    // "Emoji;;changebook" shows that an empty piece is dropped, that the list keeps the given
    // spelling and that the support key is in lower case: Emoji gives support_emoji. videodress is
    // listed but gets no support key. In the last case the room reports no features, so "emoji" is
    // ignored, and neither "not json" nor the array "[1,2]" is a JSON object, so user and user2
    // are left out.
    const Case cases[] = {
        {"Emoji;;changebook",
         true,
         "",
         "",
         base + QStringList{"support_changebook", "support_emoji"},
         {"Emoji", "changebook"}},
        {"1v1h5book;VIDEO_ZOOMOUT;1v1_video_wall;videodress",
         true,
         "{\"a\":1}",
         "{\"b\":2}",
         base + QStringList{"support_1v1_video_wall", "support_1v1h5book", "support_video_zoomout", "user",
                            "user2"},
         {"1v1h5book", "VIDEO_ZOOMOUT", "1v1_video_wall", "videodress"}},
        {"emoji", false, "not json", "[1,2]", base, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.features);
        room.features = QString::fromLatin1(c.features);
        room.has = c.hasFeatures;
        user.infoJson = QString::fromLatin1(c.userJson);
        // Entry 10006 of the course supplies user2, while user comes from the user's own JSON.
        course.texts[10006] = QString::fromLatin1(c.user2Json);
        auto sink = Make<SinkManager>(course);
        sink->EnterQZRoom();
        ASSERT_TRUE(sink->Drain());
        const auto sent = classMgr.Of<ClassEnter3_C2S>();
        ASSERT_EQ(sent.size(), 1u);
        const QJsonObject data = UserDataOf(sent[0]);
        QStringList keys = data.keys();
        keys.sort();
        QStringList want = c.keys;
        want.sort();
        EXPECT_EQ(keys, want);
        QStringList features;
        for (const QJsonValue& v : data.value("featrues").toArray()) {
            features << v.toString();
        }
        EXPECT_EQ(features, c.featureList);
        // Compact: no white space between tokens.
        EXPECT_FALSE(QString::fromStdWString(sent[0].userData).contains(": "));
        sink->UninitQZRoom();
        classMgr.Take();
    }
}

TEST_F(SinkCore, UserDataOfExactly1024BytesIsSentAnd1025IsRefusedWithAFailure)
{
    room.features.clear();
    auto sizeWith = [&](int pad) {
        // Each x adds one byte in UTF-8. If the request with an empty p took 300 bytes, 724 of
        // them would make 1024 and 725 would make 1025.
        user.infoJson = QStringLiteral("{\"p\":\"%1\"}").arg(QString(pad, QLatin1Char('x')));
        auto sink = Make<SinkManager>(course);
        // No reply is given, so a request that was sent ends in the time-out after 20 ms; the
        // pause of 100 ms below leaves room for it to arrive.
        sink->SetEnterTimeoutMs(20);
        sink->EnterQZRoom();
        EXPECT_TRUE(sink->Drain());
        const auto sent = classMgr.Of<ClassEnter3_C2S>();
        classMgr.Take();
        // Long enough for a time-out that should not come.
        testsupport::WaitFor([] { return false; }, 100);
        sink->UninitQZRoom();
        return sent.empty() ? -1 : QString::fromStdWString(sent[0].userData).toUtf8().size();
    };
    const int plain = sizeWith(0);
    ASSERT_GT(plain, 0);
    bus.Take();
    EXPECT_EQ(sizeWith(1024 - plain), 1024);
    // Exactly at the limit the request goes out and later times out; one byte over, it fails at
    // once and no time-out follows.
    EXPECT_EQ(bus.Take(), QStringList{"Timeout(fffffffb)"});
    EXPECT_EQ(sizeWith(1025 - plain), -1);
    EXPECT_EQ(bus.Take(), QStringList{"Enter(ffffffff)"});
    EXPECT_TRUE(log.Since().contains("SinkManager::EnterClass|[Info] EnterSVCClassRoomFailed\r"));
}

TEST_F(SinkCore, ARefusedReplyFailsWithoutMembers)
{
    auto sink = Make<SinkManager>(course);
    // Result 3 comes out as 80000003, the code with the top bit set. The reply also lists a
    // member, who must not reach the list.
    ClassEnter_S2C reply = EnterReply(Key(), {Entry(kUid, "me")}, 3);
    sink->OnEnterClass(&reply);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(bus.Take(), QStringList{"Enter(80000003)"});
    EXPECT_EQ(sink->Users().GetCount(), 0u);
    EXPECT_FALSE(sink->IsClassEntered());
    EXPECT_TRUE(classMgr.Names().isEmpty());
    sink->UninitQZRoom();
}

TEST_F(SinkCore, AnotherClassesReplyIsIgnoredAndOursStillEnters)
{
    // Two rooms of the process (a device-test room beside a class) hear
    // both replies; each acts on its own only.
    SinkCourse other(2, 7007);
    auto sink = Make<SinkManager>(course);
    auto second = Make<SinkManager>(other);
    log.Mark();
    ClassEnter_S2C foreign = EnterReply(other.GetCourseKey(), {Entry(kUid, "me")});
    sink->OnEnterClass(&foreign);
    ASSERT_TRUE(sink->Drain());
    EXPECT_TRUE(bus.Take().isEmpty());
    EXPECT_EQ(sink->Users().GetCount(), 0u);
    EXPECT_FALSE(sink->IsClassEntered());
    EXPECT_TRUE(classMgr.Names().isEmpty());
    EXPECT_TRUE(log.Since().contains(
        QStringLiteral("SinkManager::OnEnterClass_Sync|[Info] enter reply of class %1 ignored")
            .arg(other.GetCourseKey())));

    ClassEnter_S2C ours = EnterReply(Key(), {Entry(kUid, "me")});
    // Both sinks get the same reply. For the second it is another class's, which it must pass over
    // in silence: Enter(ffffffff) would tell its owner that the entry had failed.
    second->OnEnterClass(&ours);
    sink->OnEnterClass(&ours);
    ASSERT_TRUE(second->Drain());
    ASSERT_TRUE(sink->Drain());
    EXPECT_FALSE(second->IsClassEntered());
    EXPECT_TRUE(sink->IsClassEntered());
    EXPECT_FALSE(bus.Take().contains("Enter(ffffffff)"));
    second->UninitQZRoom();
    sink->UninitQZRoom();
}

// The entry's request and reply run on the caller's thread while the sink's
// thread is idle, without waiting for it to wake; they still run one at a
// time and in order with its tasks, and the members are announced after
// the class manager's call, in order, from the bus's thread.
TEST_F(SinkCore, AnIdleSinksEntryRunsOnTheCallerAndAnnouncesAfterTheCallInOrder)
{
    auto sink = Make<SinkManager>(course);
    // Makes sure the sink is idle, the condition for the entry to run on the caller's thread; the
    // request is then counted without a Drain.
    ASSERT_TRUE(sink->Drain());
    sink->EnterQZRoom();
    EXPECT_EQ(classMgr.Of<ClassEnter3_C2S>().size(), 1u);

    // Set around the callback, so that a member announced from within it would be recorded as
    // in=1.
    bool inCall = false;
    QStringList heard;
    QObject receiver;
    // A direct connection, so the lambda runs on the thread that emits and the thread it records
    // is the emitter's.
    QObject::connect(
        BroadcastSignalManager::GetInstance(),
        &BroadcastSignalManager::signal_IServiceQZRoomUserCallback2_OnUserEnterRoom, &receiver,
        [&](QSharedPointer<IQZRemoteUser> member) {
            heard << QStringLiteral("%1 in=%2 main=%3")
                         .arg(member ? member->GetUID() : 0)
                         .arg(inCall)
                         .arg(QThread::currentThread() == qApp->thread());
        },
        Qt::DirectConnection);
    ClassEnter_S2C reply =
        EnterReply(Key(), {Entry(kTeacher, "tea", 0, 1), Entry(kUid, "me"), Entry(3003, "b")});
    inCall = true;
    sink->OnEnterClass(&reply);
    inCall = false;
    // Handled before the call returned; heard on the next turn.
    EXPECT_TRUE(sink->IsClassEntered());
    EXPECT_EQ(sink->Users().GetCount(), 3u);
    EXPECT_TRUE(heard.isEmpty());
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(heard, (QStringList{QStringLiteral("%1 in=0 main=1").arg(kTeacher), "1001 in=0 main=1",
                                  "3003 in=0 main=1"}));
    EXPECT_EQ(bus.Take(), (QStringList{QStringLiteral("TeacherEnter(%1)").arg(kTeacher),
                                       QStringLiteral("UserEnter(%1)").arg(kTeacher), "UserEnter(1001)",
                                       "UserEnter(3003)"}));
    // What the class is told after the reply follows it from the sink's thread.
    EXPECT_EQ(classMgr.Names(), (QStringList{"EnterClass3", "ChangeUserRight", "EnterClassComplete",
                                             "GetAVQualityReportInterval"}));

    // A busy sink keeps its order: the entry waits behind the running task.
    sink->LeaveQZRoom();
    ASSERT_TRUE(sink->Drain());
    classMgr.Take();
    testsupport::Semaphore release;
    std::atomic<int> ran{0};
    // The task holds the sink's thread, so the sink is not idle and the entry below has to queue
    // behind it; nothing may be sent until the semaphore is released.
    sink->Queue([&] {
        release.acquire();
        ran.store(1);
    });
    sink->EnterQZRoom();
    EXPECT_TRUE(classMgr.Of<ClassEnter3_C2S>().empty());
    release.release();
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(classMgr.Of<ClassEnter3_C2S>().size(), 1u);
    sink->UninitQZRoom();
}

TEST_F(SinkCore, EntryDoesNotWaitForTheRestartRecordToReachTheDisk)
{
    // Entry 10004 is the text that is expected in the restart record at the end.
    course.texts[10004] = QStringLiteral(R"({"classId":500,"name":"c"})");
    const QString record = AppPaths::OldProductIniPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(record).path()));
    auto sink = Make<SinkManager>(course);
    // The record's file held as a slow disk holds its writer (declared
    // after the sink: released first, so a failing run still ends).
    QLockFile busy(record + ".lock");
    // QSettings locks an ini file under this same name while it writes, so holding the lock stalls
    // the write.
    ASSERT_TRUE(busy.tryLock(0));

    // The record goes out from the interface thread, whose loop turns as
    // the program's does: neither the entry nor that loop waits for the disk.
    QEventLoop loop;
    // The checks in here are EXPECT, since a failed ASSERT would leave the lambda before
    // loop.quit() and exec() would not return.
    QTimer::singleShot(0, &loop, [&] {
        sink->EnterQZRoom();
        EXPECT_TRUE(sink->Drain());
        EXPECT_EQ(classMgr.Of<ClassEnter3_C2S>().size(), 1u);
        ClassEnter_S2C reply = EnterReply(Key(), {Entry(kUid, "me")});
        sink->OnEnterClass(&reply);
        EXPECT_TRUE(sink->Drain());
        EXPECT_TRUE(bus.Take().contains("UserEnter(1001)"));
        EXPECT_TRUE(sink->IsClassEntered());
        loop.quit();
    });
    loop.exec();

    // Written once the file is free.
    busy.unlock();
    sink->UninitQZRoom();
    // The entry did not wait for the record's write, so the flush has to finish before the file is
    // read.
    EXPECT_EQ(Tools::FlushIni(record), 0);
    QSettings file(record, QSettings::IniFormat);
    EXPECT_EQ(file.value("RESTARTINFO/enterclassjson").toString(), course.texts[10004]);
}

TEST_F(SinkCore, TimeOutThenLateReplyStillEntersTheClass)
{
    auto sink = Make<SinkManager>(course);
    sink->SetEnterTimeoutMs(30);
    sink->EnterQZRoom();
    QStringList seen;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            seen << bus.Take();
            return seen.contains("Timeout(fffffffb)");
        },
        5000));
    classMgr.Take();
    // The order numbers are 2, 1 and 0xFFFFFFFF. Read as signed, the last would be -1 and put 3003
    // in front; unsigned, it comes last. TeacherEnter goes ahead of the ordered UserEnter lines,
    // in which the teacher is second.
    ClassEnter_S2C reply = EnterReply(Key(), {Entry(kTeacher, "t", 0, 1, 2), Entry(kUid, "me", 0, 0, 1),
                                              Entry(3003, "s2", 0, 0, 0xFFFFFFFF)});
    sink->OnEnterClass(&reply);
    ASSERT_TRUE(sink->Drain());
    // Members in order number order (unsigned), the teacher announced first.
    const QString t = QString::number(kTeacher);
    EXPECT_EQ(bus.Take(), (QStringList{"TeacherEnter(" + t + ")", "UserEnter(1001)", "UserEnter(" + t + ")",
                                       "UserEnter(3003)"}));
    EXPECT_EQ(classMgr.Names(),
              (QStringList{"ChangeUserRight", "EnterClassComplete", "GetAVQualityReportInterval"}));
    const auto complete = classMgr.Of<ClassEnterComplete>();
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_EQ(complete[0].firstId, 11u);
    EXPECT_EQ(complete[0].classId, Key());
    EXPECT_EQ(complete[0].thirdId, 33u);
    EXPECT_TRUE(sink->IsClassEntered());
    sink->UninitQZRoom();
}

TEST_F(SinkCore, ReentryAfterReconnectionRebuildsTheMemberList)
{
    auto sink = Make<SinkManager>(course);
    ClassEnter_S2C first =
        EnterReply(Key(), {Entry(kUid, "me"), Entry(kTeacher, "t", 0, 1), Entry(3003, "s")});
    sink->OnEnterClass(&first);
    ASSERT_TRUE(sink->Drain());
    bus.Take();
    classMgr.Take();

    // Going offline sends nothing; the single EnterClass3 comes from going online.
    sink->OnOnlineStateChanged(ONLINE_STATE_OFFLINE);
    sink->OnOnlineStateChanged(ONLINE_STATE_ONLINE);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(classMgr.Names(), QStringList{"EnterClass3"});
    // The teacher and 3003 are missing from the new reply and are announced as gone, the teacher
    // with TeacherLeave in place of UserLeave. 1001 stayed, yet is announced again along with
    // 4004.
    ClassEnter_S2C again = EnterReply(Key(), {Entry(kUid, "me"), Entry(4004, "new")});
    sink->OnEnterClass(&again);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(bus.Take(), (QStringList{"TeacherLeave(" + QString::number(kTeacher) + ")", "UserLeave(3003)",
                                       "UserEnter(1001)", "UserEnter(4004)"}));
    EXPECT_EQ(sink->Users().GetCount(), 2u);
    sink->UninitQZRoom();
}

TEST_F(SinkCore, OnlineStateFromTheBusReentersThroughTheSlot)
{
    auto sink = Make<SinkManager>(course);
    BroadcastSignalManager::GetInstance()->signal_IServiceQZCallback_OnOnlineStateChanged(
        ONLINE_STATE_ONLINE);
    ASSERT_TRUE(testsupport::WaitFor([&] { return classMgr.Names() == QStringList{"EnterClass3"}; }, 5000));
    // After the release the same signal must bring no request, so the sink may no longer act on
    // the bus.
    sink->UninitQZRoom();
    classMgr.Take();
    BroadcastSignalManager::GetInstance()->signal_IServiceQZCallback_OnOnlineStateChanged(
        ONLINE_STATE_ONLINE);
    testsupport::WaitFor([] { return false; }, 50);
    EXPECT_TRUE(classMgr.Names().isEmpty());
}

TEST_F(SinkCore, LeaveIsSentOnceAndSwitchMessagesCarryTheirKind)
{
    auto sink = Make<SinkManager>(course);
    sink->LeaveQZRoom();
    // The second call finds the sink already leaving and sends nothing, nor does it quit the media
    // room again.
    sink->LeaveQZRoom();
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(calls.Take(), QStringList{"QuitQZRoom()"});
    const auto leaves = classMgr.Of<ClassLeave_C2S>();
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].firstId, Key());
    EXPECT_EQ(leaves[0].classId, Key());
    EXPECT_EQ(leaves[0].thirdId, 500u);
    EXPECT_TRUE(sink->IsLeaving());
    EXPECT_TRUE(log.Since().contains(
        "SinkManager::LeaveQZRoom|[Info] [leave class]leave qz room, b_leaving is true"));
    classMgr.Take();

    sink->ResponseSwitchAVSDK(SDK_AGORA);
    sink->ResponseSwitchAVSDK(SDK_NONE);
    sink->RequestSwitchAVSDK(SDK_STRELL8);
    ASSERT_TRUE(sink->Drain());
    EXPECT_EQ(calls.Take(), QStringList{"SetSwitchMode(2)"});
    const auto sent = classMgr.Take();
    ASSERT_EQ(sent.size(), 3u);
    const char* ops[] = {"SendSwitchAVSDKResponse", "SendSwitchAVSDKResponse", "SendSwitchAVSDKRequest"};
    const int engines[] = {12, 0, 8};
    const int kinds[] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].op, ops[i]);
        // any_cast throws if the call carried another record type, so this checks the type as
        // well.
        const auto& r = std::any_cast<const SwitchAVSDK_C2S&>(sent[i].record);
        EXPECT_EQ(r.classId, static_cast<int64_t>(Key()));
        EXPECT_EQ(r.sdkType, engines[i]);
        EXPECT_EQ(r.requestFlag, kinds[i]);
    }
    sink->UninitQZRoom();
}

// The owner asks to leave, lets go and frees the course at once, while the
// sink's thread is still busy: letting go does not wait for that thread, and
// the jobs queued before (the leave, a class event, a chat line) read nothing
// of the freed course. The leave the close asked for still reaches the class,
// once, whether its turn comes after the owner let go or the release stops
// the thread before it; its line still names the course's end and the user.
TEST_F(SinkCore, JobsQueuedBeforeTheOwnerLetsGoReadNothingItFrees)
{
    enum class Release
    {
        AfterTheQueueRan = 1, // the busy job ends, then the room ends' thread releases
        WhileTheThreadIsBusy, // the release stops the thread with the leave still queued
    };
    for (const Release release : {Release::AfterTheQueueRan, Release::WhileTheThreadIsBusy}) {
        SCOPED_TRACE(release == Release::AfterTheQueueRan ? "released after the queue ran"
                                                          : "released while the thread is busy");
        classMgr.Take();
        calls.Take();
        log.Mark();
        // Declared before the sink, so that it still exists when the sink is destroyed; Free just
        // marks it.
        LentCourse lent;
        auto sink = std::make_unique<Testable<SinkManager>>(&user, &lent, &room);
        sink->InitQZRoom(&media);
        testsupport::Semaphore gate;
        std::atomic<bool> done{false};
        ASSERT_TRUE(sink->HoldThread(gate, &done));
        // Queued in this order behind the held task: the leave, the entry reply, the chat line and
        // a text to send. Of these only the leave may still have an effect once the owner has let
        // go.
        sink->LeaveQZRoom();
        ClassEnter_S2C reply = EnterReply(500, {Entry(kUid, "me"), Entry(kTeacher, "t", 0, 1)});
        sink->OnEnterClass(&reply);
        ClassChatMsg chat = Chat(500, kUid, "bye", "f");
        sink->OnRecvChatMsg(&chat);
        sink->SendTextMessage2(QStringLiteral("late"), QStringLiteral("f"));

        sink->LeaveOwnerThread();
        // The held task is still running, so LeaveOwnerThread returned without waiting for it.
        EXPECT_FALSE(done.load());
        lent.Free();
        if (release == Release::AfterTheQueueRan) {
            gate.release();
            ASSERT_TRUE(sink->Drain());
            sink->UninitQZRoom();
        } else {
            // As the room ends' thread does: the stop waits for the busy job.
            const auto end = sink->EndWhileHeld(gate);
            // EndWhileHeld starts the release with the gate still closed. The release must not
            // finish while the task runs, and it must have got as far as stopping the thread;
            // otherwise the leave would not have been overtaken by the stop and this case would
            // prove nothing.
            EXPECT_FALSE(end.endedWhileHeld);
            ASSERT_TRUE(end.stopping);
        }
        EXPECT_EQ(lent.ReadsAfterFree(), 0);
        EXPECT_EQ(calls.Take().count("QuitQZRoom()"), 1);
        // Nothing but the leave goes out once the owner has let go.
        EXPECT_EQ(classMgr.Names(), QStringList{"LeaveClass"});
        const auto leaves = classMgr.Of<ClassLeave_C2S>();
        ASSERT_EQ(leaves.size(), 1u);
        EXPECT_EQ(leaves[0].firstId, 500u);
        EXPECT_EQ(leaves[0].classId, 500u);
        EXPECT_EQ(leaves[0].thirdId, 500u);
        QString end;
        // The leave ran after the course was freed, with no read counted, so the end time and the
        // user in its line come from what the sink kept beforehand.
        TimeUtils::CRTSecondToString(LentCourse::kEnd, end);
        EXPECT_EQ(log.Since().count(
                      QStringLiteral("SinkManager::LeaveQZRoom|LeaveClass (CID:500,UID:1001, EndTime:%1)")
                          .arg(end)),
                  1)
            << log.Since().join('\n').toStdString();
    }
}

} // namespace
