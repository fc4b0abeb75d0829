// Push batches of the signalling service as the façade handles them:
// acknowledgements, the next-batch request, parsing by type, repeats, the
// bus signals and the real-time log records; then the same path against
// the back-end stand-in through the real signalling library.
#include "bus/BroadcastSignalManager.h"
#include "imora/BusinessManagers.h"
#include "imora/ConnectMgr.h"
#include "imora/PushMgr.h"
#include "imora/TransactSvc.h"
#include "svc/QtDispatcher.h"
#include "svc/SVCServer.h"
#include "svc/SvcPushHandler.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bus = BroadcastSignalManager;

// Records what the handler asks of the push manager, in order.
struct RecordingPushMgr : IPushMsgMgr
{
    // Nothing is registered, because the tests call the handler directly and pass the manager
    // along with each batch.
    int AddSink(IPushSink*) override { return 0; }
    int RemoveSink(IPushSink*) override { return 0; }
    // The acknowledgement is copied, so a test can read it after the handler's own object is gone.
    // The shared call list shows its place relative to the next-batch requests.
    int ResPushCommUserMsg(const PushCommonUserMsgAck_C2S* ack) override
    {
        calls.push_back("ack");
        acks.push_back(*ack);
        return 0;
    }
    // Only notes the request and delivers nothing. A test that wants the following batch has to
    // pass it to the handler itself.
    int ReqPushCommUserMsg() override
    {
        calls.push_back("next");
        return 0;
    }
    std::vector<std::string> calls;
    std::vector<PushCommonUserMsgAck_C2S> acks;
};

// One real-time log record as the handler passes it on: the event's name and its fields.
struct Record
{
    std::string name;
    KVDict dict;
};

PushMsgItem Item(int64_t id, int16_t type, const QString& payload)
{
    PushMsgItem item;
    item.msgId = id;
    item.msgType = type;
    item.content = payload.toStdWString();
    return item;
}

// The count is read before the vector is moved from, since its size could not be relied on
// afterwards. It has only 8 bits, so 300 items give 300 - 256 = 44 while the vector keeps all 300.
// The long-batch test below therefore also shows that the handler goes by the vector.
PushCommonUserMsgNotify_S2C Batch(uint8_t more, std::vector<PushMsgItem> items)
{
    PushCommonUserMsgNotify_S2C batch;
    batch.moreMessages = more;
    batch.msgCount = static_cast<uint8_t>(items.size());
    batch.items = std::move(items);
    return batch;
}

// The id fills every %2, so Normal(2, 7) has the push id "7", the titles "cn7" and "en7" and a
// link ending in 7. The extra text is put in as a raw JSON member and must bring its own trailing
// comma, or the payload would not parse.
QString Normal(int display, quint64 pushId, const QString& extra = QString())
{
    return QStringLiteral(
               R"({"display": %1, "pushId": "%2", %3 "message": {"cnTitle": "cn%2", "cnSummary": "cs",
        "enTitle": "en%2", "enSummary": "es", "url": "https://u/%2"}})")
        .arg(display)
        .arg(pushId)
        .arg(extra);
}

class PushHandlerTest : public ::testing::Test
{
protected:
    // The language is passed as a function and not as a value, so a test can change lang after the
    // handler is built. lang and records are declared before the handler, because its callbacks
    // reach into them. The spies count from their construction on, so signals of earlier tests do
    // not show.
    PushHandlerTest()
        : handler(
              [this](const char* name, const KVDict& dict) {
                  records.push_back({name, dict});
              },
              [this] { return lang; }),
          normal(Bus::GetInstance(), &Bus::signal_IServicePushMsgCallback_OnNormalPushMessage),
          once(Bus::GetInstance(), &Bus::signal_IServicePushMsgCallback_OnOncePushMessage),
          course(Bus::GetInstance(), &Bus::signal_IServicePushMsgCallback_OnCoursePushMessage),
          notice(Bus::GetInstance(), &Bus::signal_IServicePushMsgCallback_OnNoticePushMessage)
    {
    }

    // Sums all four signals, for tests that expect silence whatever the type of the message.
    int raised() const { return normal.count() + once.count() + course.count() + notice.count(); }

    // 1 selects the cn fields of a message and 2 the en fields.
    int lang = 1;
    std::vector<Record> records;
    svc::SvcPushHandler handler;
    RecordingPushMgr mgr;
    QSignalSpy normal;
    QSignalSpy once;
    QSignalSpy course;
    QSignalSpy notice;
};

} // namespace

TEST_F(PushHandlerTest, AcknowledgesInOrderAsksAgainAndShowsTheNewestOnceAtTheEnd)
{
    // The push ids of the display 2 messages are 7, 9, 11 and 8. The 11 comes under the repeated
    // message id 31 and is skipped, which leaves 9 as the highest. It is not the last to arrive,
    // so the choice goes by push id and not by order.
    handler.HandleBatch(Batch(1, {Item(31, 1, Normal(2, 7)), Item(32, 3, "{}"), Item(33, 1, Normal(2, 9)),
                                  Item(31, 1, Normal(2, 11)), Item(34, 1, Normal(2, 8))}),
                        &mgr);
    EXPECT_EQ(mgr.calls, (std::vector<std::string>{"ack", "next"}));
    // The repeated id 31 is acknowledged and handled once; type 3 only acknowledged.
    EXPECT_EQ(mgr.acks[0].msgIds, (std::vector<int64_t>{31, 32, 33, 34}));
    EXPECT_EQ(mgr.acks[0].idCount, 4);
    EXPECT_EQ(once.count(), 0); // more wait: not yet
    EXPECT_TRUE(records.empty());

    // An empty batch with nothing more to come still closes the series. It is acknowledged with an
    // empty list, no further batch is asked for, and the message kept from the batch before is
    // shown now.
    handler.HandleBatch(Batch(0, {}), &mgr);
    EXPECT_EQ(mgr.calls, (std::vector<std::string>{"ack", "next", "ack"}));
    EXPECT_TRUE(mgr.acks[1].msgIds.empty());
    ASSERT_EQ(once.count(), 1);
    EXPECT_EQ(once[0][0].value<unsigned long>(), 9ul);
    EXPECT_EQ(once[0][1].toString(), "cn9");
    EXPECT_EQ(once[0][2].toString(), "cs");
    EXPECT_EQ(once[0][3].toString(), "https://u/9");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "svc_push_message");
    EXPECT_EQ(records[0].dict.Value("pushtype"), "once");
    EXPECT_EQ(records[0].dict.Value("id"), "9");

    handler.HandleBatch(Batch(0, {}), &mgr);
    EXPECT_EQ(once.count(), 1); // shown once, then forgotten
}

TEST_F(PushHandlerTest, NormalMessagesAreShownOncePerIdInTheInterfaceLanguage)
{
    // This is 4294967301, one more than 32 bits can hold plus 4, so its low 32 bits are 5. Cutting
    // it down too early would make the record and the title show 5 as well.
    const quint64 big = (1ULL << 32) + 5;
    lang = 2;
    handler.HandleBatch(Batch(0, {Item(1, 1, Normal(1, big))}), &mgr);
    // Message 2 has a new message id but the push id already shown, so it is dropped. Message 3
    // names the device "win10" and passes, where the "mac" in the bad-message test does not. That
    // makes two signals in all.
    handler.HandleBatch(
        Batch(0, {Item(2, 1, Normal(1, big)), Item(3, 1, Normal(1, 6, R"("device": "win10",)"))}), &mgr);
    ASSERT_EQ(normal.count(), 2);
    EXPECT_EQ(normal[0][0].value<unsigned long>(), 5ul); // low 32 bits on the bus
    EXPECT_EQ(normal[0][1].toString(), QString("en%1").arg(big));
    EXPECT_EQ(normal[0][2].toString(), "es");
    EXPECT_EQ(normal[1][0].value<unsigned long>(), 6ul);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "svc_push_normal");
    EXPECT_EQ(records[0].dict.Value("id"), std::to_string(big)); // all 64 bits in the record
    EXPECT_EQ(records[0].dict.Value("title"), "en" + std::to_string(big));
    EXPECT_EQ(records[0].dict.Value("content"), "es");
    EXPECT_EQ(records[0].dict.Value("link"), "https://u/" + std::to_string(big));
    EXPECT_EQ(mgr.acks.size(), 2u);
}

TEST_F(PushHandlerTest, CoursePushesAreParsedAndExactRepeatsDropped)
{
    // The uid is 2^56 + 5 and is sent as a string, because a JSON number read as a double is exact
    // only up to 2^53 and would lose the last digits.
    const QString payload =
        QStringLiteral(R"({"type": 3, "course_tool": 2, "uid": "72057594037927941", "cid": 88,
        "tid": 9, "beg_tm": 1700000000, "course_name": "Maths \u4e2d", "other": "o"})");
    // The two items differ in message id but carry the same text. For courses the text of the
    // payload decides what is a repeat, so the signal comes once.
    handler.HandleBatch(Batch(0, {Item(1, 2, payload), Item(2, 2, payload)}), &mgr);
    ASSERT_EQ(course.count(), 1);
    EXPECT_EQ(course[0][0].value<unsigned long>(), 3ul);
    // The signal carries the payload as it was received, with the escape sequence still in it. The
    // parsed course_name further down has the character itself.
    EXPECT_EQ(course[0][1].toString(), payload);
    const auto info = course[0][2].value<QSharedPointer<PushNotifyInfo>>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type, 3);
    EXPECT_EQ(info->course_tool, 2);
    EXPECT_EQ(info->uid, 72057594037927941ULL);
    EXPECT_EQ(info->cid, 88u);
    EXPECT_EQ(info->tid, 9u);
    EXPECT_EQ(info->beg_tm, 1700000000u);
    EXPECT_EQ(info->course_name, QStringLiteral("Maths \u4e2d"));
    EXPECT_EQ(info->other, "o");
    // Both recorded, the repeat too.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].name, "svc_push_course");
    EXPECT_EQ(records[1].dict.Value("pushtype"), "course");
    EXPECT_EQ(records[1].dict.Value("id"), "3");
    EXPECT_EQ(records[1].dict.Value("content"), payload.toStdString());

    // A payload that differs only in letter case is another message.
    QString otherCase = payload;
    otherCase.replace("Maths", "MATHS");
    handler.HandleBatch(Batch(0, {Item(3, 2, otherCase)}), &mgr);
    ASSERT_EQ(course.count(), 2);

    // The content of this type is JSON text inside a JSON string and has to be parsed a second
    // time. Its class_room_id ends up in cid.
    const QString classRoom = QStringLiteral(R"({"type": 14, "content": "{\"class_room_id\": 4242}"})");
    handler.HandleBatch(Batch(0, {Item(4, 2, classRoom)}), &mgr);
    ASSERT_EQ(course.count(), 3);
    EXPECT_EQ(course[2][2].value<QSharedPointer<PushNotifyInfo>>()->cid, 4242u);
    EXPECT_EQ(course[2][2].value<QSharedPointer<PushNotifyInfo>>()->type, 14);
}

TEST_F(PushHandlerTest, NoticesAreRaisedEveryTime)
{
    const QString payload = QStringLiteral(R"({"type": 20, "text": "hello"})");
    // The same text twice gives two signals here, where a course would give one. The records share
    // the name of the course records and are told apart by pushtype.
    handler.HandleBatch(Batch(0, {Item(1, 4, payload), Item(2, 4, payload)}), &mgr);
    ASSERT_EQ(notice.count(), 2);
    EXPECT_EQ(notice[0][0].value<unsigned long>(), 20ul);
    EXPECT_EQ(notice[0][1].toString(), payload);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "svc_push_course");
    EXPECT_EQ(records[0].dict.Value("pushtype"), "notice");
    EXPECT_EQ(records[0].dict.Value("id"), "20");
}

TEST_F(PushHandlerTest, BadMessagesAreDroppedButAcknowledged)
{
    struct Case
    {
        int16_t type;
        QString payload;
    };
    // Covers text that is not JSON, an array in place of an object, a device that is not served,
    // and missing members: display, push id, class_room_id, other and type. The last payload is a
    // single character over the length limit.
    const std::vector<Case> cases = {
        {1, "not json"},
        {1, "[]"},
        {1, Normal(1, 5, R"("device": "mac",)")},
        {1, R"({"pushId": 5, "message": {}})"},
        {1, R"({"display": 1, "message": {}})"},
        {2, "{"},
        {2, R"({"type": 14, "content": "{\"other\": 1}"})"},
        {2, R"({"type": 15, "content": "not json"})"},
        {2,
         R"({"type": 3, "course_tool": 2, "uid": 1, "cid": 2, "tid": 3, "beg_tm": 4, "course_name": "n"})"},
        {4, R"({"text": "no type"})"},
        {4, QString(svc::SvcPushHandler::kMaxPayloadChars + 1, QChar('x'))},
    };
    std::vector<PushMsgItem> items;
    std::vector<int64_t> ids;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Ids run from 100 to 110 in the order of the cases, so the one acknowledgement can be
        // compared with the whole list. If a bad message were left out of it, the lists would
        // differ.
        items.push_back(Item(static_cast<int64_t>(100 + i), cases[i].type, cases[i].payload));
        ids.push_back(static_cast<int64_t>(100 + i));
    }
    handler.HandleBatch(Batch(0, items), &mgr);
    EXPECT_EQ(raised(), 0);
    EXPECT_TRUE(records.empty());
    ASSERT_EQ(mgr.acks.size(), 1u);
    EXPECT_EQ(mgr.acks[0].msgIds, ids);

    // Without a push manager the messages are still handled.
    handler.HandleBatch(Batch(1, {Item(1, 4, R"({"type": 5})")}), nullptr);
    EXPECT_EQ(notice.count(), 1);
    EXPECT_EQ(mgr.acks.size(), 1u);
}

TEST_F(PushHandlerTest, LongBatchesAreAcknowledgedInPartsOf255)
{
    std::vector<PushMsgItem> items;
    for (int64_t id = 1; id <= 300; ++id) {
        // Type 9 raises nothing, so the test is about acknowledgements alone. 300 ids become one
        // part of 255 and one of 45, in order and without a gap.
        items.push_back(Item(id, 9, "{}"));
    }
    handler.HandleBatch(Batch(0, items), &mgr);
    ASSERT_EQ(mgr.acks.size(), 2u);
    EXPECT_EQ(mgr.acks[0].msgIds.size(), 255u);
    EXPECT_EQ(mgr.acks[0].msgIds.front(), 1);
    EXPECT_EQ(mgr.acks[1].msgIds.size(), 45u);
    EXPECT_EQ(mgr.acks[1].msgIds.back(), 300);
}

TEST_F(PushHandlerTest, ClearingForgetsWhatTheLastUserSaw)
{
    const QString coursePayload = QStringLiteral(R"({"type": 14, "content": "{\"class_room_id\": 1}"})");
    // Leaves three things behind in the handler: a normal push id already shown, a course payload
    // already seen, and a once message held back because more batches were announced.
    handler.HandleBatch(
        Batch(1, {Item(1, 1, Normal(1, 5)), Item(2, 2, coursePayload), Item(3, 1, Normal(2, 6))}), &mgr);
    handler.Clear();
    EXPECT_EQ(handler.PendingOnce().pushId, 0u);
    handler.HandleBatch(Batch(0, {Item(1, 1, Normal(1, 5)), Item(2, 2, coursePayload)}), &mgr);
    // The counts include the first batch, so 2 means that the same messages were shown again after
    // Clear. Without it both would have been dropped as repeats.
    EXPECT_EQ(normal.count(), 2);
    EXPECT_EQ(course.count(), 2);
    EXPECT_EQ(once.count(), 0); // the pending message went with the old user
}

// The façade's sink object: batches go through the handler with its push
// manager, and a sign-out forgets what the signed-out user was shown.
TEST(PushSinkTest, SinkAcknowledgesAndForgetsAtSignOut)
{
    // Declared before the server, which keeps a pointer to it and must be destroyed first. No
    // connection manager is set in the deps.
    RecordingPushMgr mgr;
    SVCServer::Deps deps;
    deps.push = &mgr;
    SVCServer server(deps);
    QSignalSpy normal(Bus::GetInstance(), &Bus::signal_IServicePushMsgCallback_OnNormalPushMessage);
    CLoginInfoEx signedIn;
    signedIn.onlineState = 0;
    server.OnLogin(&signedIn);

    const PushCommonUserMsgNotify_S2C batch = Batch(1, {Item(8, 1, Normal(1, 5))});
    server.OnPushCommonUserMsgNotify(&batch);
    // The same batch again is acknowledged and followed by a request as before, but its message is
    // not shown a second time.
    server.OnPushCommonUserMsgNotify(&batch);
    EXPECT_EQ(normal.count(), 1);
    EXPECT_EQ(mgr.calls, (std::vector<std::string>{"ack", "next", "ack", "next"}));

    // The sign-out empties the handler's memory, so the next user sees the message although its
    // ids are unchanged.
    server.OnLogout();
    server.OnLogin(&signedIn);
    server.OnPushCommonUserMsgNotify(&batch);
    EXPECT_EQ(normal.count(), 2);
}

// The real library and the stand-in: a batch pushed on command reaches the
// handler, is acknowledged on the wire, and "more" brings the next batch.
TEST(PushBackendTest, BatchFromTheServiceIsAcknowledgedAndFollowed)
{
    const QString keys = testsupport::BinDir() + "/default_keys.txt";
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.keysFile = keys;
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    qputenv("TAVLO_SVC_KEYS", keys.toUtf8());
    qputenv("TAVLO_SVC_LBS_FALLBACKS", "");
    // The port is known only once the back end has started. All the variables are set before the
    // library is first used.
    qputenv("TAVLO_SVC_LBS_PORTS", QByteArray::number(backend.SignallingPort()));

    struct Sink : IConnectSink, IPushSink
    {
        void OnLogin(const CLoginInfoEx*) override { ++logins; }
        void OnPushCommonUserMsgNotify(const PushCommonUserMsgNotify_S2C* batch) override
        {
            ++batches;
            // The manager is fetched from the library for each batch, so the acknowledgement and
            // the next-batch request go out over the real connection.
            handler.HandleBatch(*batch, CTransactSvc::GetPushService());
        }
        int logins = 0;
        int batches = 0;
        svc::SvcPushHandler handler{[](const char*, const KVDict&) {}, [] { return 1; }};
    } sink;

    imora::RegisterBusinessManagers();
    CTransactSvc::SetDispatcher(std::make_shared<QtDispatcher>());
    IConnectMgr* connect = CTransactSvc::GetConnectMgr();
    IPushMsgMgr* push = CTransactSvc::GetPushService();
    // The calls that follow go through both pointers, so the test has to stop here if one is null.
    ASSERT_NE(connect, nullptr);
    ASSERT_NE(push, nullptr);
    connect->AddSink(&sink);
    push->AddSink(&sink);
    connect->SetLbsHostName(nullptr, L"127.0.0.1");

    CLoginInfo info;
    info.account = L"20001";
    info.text1 = QString::fromUtf8(backend.MemberToken(20001)).toStdWString();
    int result = -1;
    // Login answers -1001 while the library's network side is not yet running, so it is called
    // again until it gives another result. The assignment inside the condition keeps that last
    // result for the check below.
    ASSERT_TRUE(testsupport::WaitFor([&] { return (result = connect->Login(&info)) != -1001; }));
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return sink.logins == 1; }, 10000));

    QSignalSpy notice(Bus::GetInstance(), &Bus::signal_IServicePushMsgCallback_OnNoticePushMessage);
    // Item 72 has no content and a type that is only acknowledged, so two ids go back but one
    // notice is raised. Because "more" is 1, the handler asks again and gets an empty batch. That
    // explains the "acknowledged 0" line expected further down.
    EXPECT_EQ(backend.Post("/_backend/signalling/push",
                           R"({"uid": 20001, "more": 1, "items": [{"id": 71, "type": 4,
                               "content": "{\"type\": 20, \"text\": \"\u4e2d\"}"}, {"id": 72, "type": 3}]})"),
              200);
    // The second batch is the service's answer to the next-batch request.
    ASSERT_TRUE(testsupport::WaitFor([&] { return sink.batches == 2; }, 10000));
    ASSERT_EQ(notice.count(), 1);
    EXPECT_EQ(notice[0][0].value<unsigned long>(), 20ul);
    // The escapes belong to the posted JSON and are resolved on the way, so the payload arrives
    // with plain quotes and the character itself.
    EXPECT_EQ(notice[0][1].toString(), QStringLiteral(R"({"type": 20, "text": "中"})"));
    // The back end is a process of its own and writes its log at its own pace, so the output is
    // polled until both lines are there.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            return backend.StdErr().contains("acknowledged 2 pushed messages") &&
                   backend.StdErr().contains("acknowledged 0 pushed messages");
        },
        5000))
        << backend.StdErr().toStdString();

    // The sink is a local object and the managers hold its address, so it is taken out of both
    // before the library is shut down and before the object goes away.
    connect->RemoveSink(&sink);
    push->RemoveSink(&sink);
    CTransactSvc::Uninit();
    qunsetenv("TAVLO_SVC_LBS_FALLBACKS");
    qunsetenv("TAVLO_SVC_LBS_PORTS");
}
