// Entry points, transaction manager and manager base: command ranges,
// conversion on the parse thread, notification on the initialising thread.
#include "dispatch/TransactMgr.h"
#include "helpers/LogCapture.h"
#include "helpers/LoopbackServer.h"
#include "imora/ImoraSvc.h"
#include "imora/TransactBase.h"
#include "testsupport/TestEnv.h"
#include "transport/PeerSvc.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <thread>

namespace {

using svctest::LoopbackServer;

struct TPing
{
    std::string text;
};
IMORA_RECORD(TPing, "TPing", 0x50010, &TPing::text);

struct PingEvent : CSvcDataBase
{
    PingEvent() { ++alive; }
    ~PingEvent() override { --alive; }
    std::string text;
    static std::atomic<int> alive;
};
std::atomic<int> PingEvent::alive{0};

class TestConfMgr : public CTransacBase, public IRoutineTask
{
public:
    int Register()
    {
        AddCmdRange(0x50000, 0x5FFFF);
        RegisterCmdHandler(0x50010, MakeHandlerPair(&TestConfMgr::ConvertPing, &TestConfMgr::NotifyPing));
        // A command with a notify but no convert function.
        RegisterCmdHandler(0x50011, MakeHandlerPair<TestConfMgr>(nullptr, &TestConfMgr::NotifyPing));
        return 0;
    }
    int ConvertPing(SPacket* packet, CSvcDataBase** out)
    {
        TPing ping;
        imora::RecordRef<TPing> body(ping);
        if (OnRecvPacket(packet, &body) != 0) {
            return -1;
        }
        auto* event = new PingEvent();
        event->context = packet->head.context;
        event->text = ping.text;
        *out = event;
        convertThread = QThread::currentThread();
        return 0;
    }
    int NotifyPing(const CSvcDataBase* record)
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto* ping = static_cast<const PingEvent*>(record);
        notified.push_back(ping != nullptr ? ping->text : "<null>");
        contexts.push_back(ping != nullptr ? ping->context : 0);
        notifyThread = QThread::currentThread();
        return 0;
    }
    int OnRoutineStart() override { return 0; }
    int OnRoutineStop() override { return 0; }
    int OnRoutineTimer() override { return 0; }
    int OnRoutineIdle() override { return 0; }
    int OnOnlineStateChange(uint32_t) override { return 0; }

    std::mutex lock;
    std::vector<std::string> notified;
    std::vector<uint32_t> contexts;
    std::atomic<QThread*> convertThread{nullptr};
    std::atomic<QThread*> notifyThread{nullptr};
};

// Stands in for the connection manager: records every socket state with its
// thread.
class TestConnectMgr : public CTransacBase, public IRoutineTask
{
public:
    int Register()
    {
        AddCmdRange(0x100000, 0x11FFFF);
        AddCmdRange(0x1F0000, 0x1FFFFF);
        RegisterCmdHandler(0x110012, MakeHandlerPair<TestConnectMgr>(nullptr, &TestConnectMgr::NotifyLogin));
        return 0;
    }
    int NotifyLogin(const CSvcDataBase* record)
    {
        loginNotifies++;
        loginRecordWasNull = record == nullptr;
        return 0;
    }
    int OnSocketStateChange(ImoraSvcApi::IImoraSvc*, uint32_t* state)
    {
        std::lock_guard<std::mutex> guard(lock);
        states.emplace_back(*state, QThread::currentThread());
        return 0;
    }
    std::vector<std::pair<uint32_t, QThread*>> statesSeen()
    {
        std::lock_guard<std::mutex> guard(lock);
        return states;
    }
    int OnRoutineStart() override { return 0; }
    int OnRoutineStop() override { return 0; }
    int OnRoutineTimer() override { return 0; }
    int OnRoutineIdle() override { return 0; }
    int OnOnlineStateChange(uint32_t) override { return 0; }

    std::mutex lock;
    std::vector<std::pair<uint32_t, QThread*>> states;
    std::atomic<int> loginNotifies{0};
    std::atomic<bool> loginRecordWasNull{false};
};

class IConfMgr;
class IConnectMgr;

ManagerParts MakeConf()
{
    auto* m = new TestConfMgr();
    ManagerParts parts;
    parts.manager = m;
    parts.routine = m;
    parts.registerCommands = [m]() { return m->Register(); };
    return parts;
}

ManagerParts MakeConnect()
{
    auto* m = new TestConnectMgr();
    ManagerParts parts;
    parts.manager = m;
    parts.routine = m;
    parts.registerCommands = [m]() { return m->Register(); };
    parts.socketState = [m](ImoraSvcApi::IImoraSvc* c, uint32_t* s) { return m->OnSocketStateChange(c, s); };
    return parts;
}

class DispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the two stand-ins below: the library's own managers stay out.
        for (int slot = 1; slot <= kManagerSlots; ++slot) {
            CTransactSvc::RegisterManagerFactory(static_cast<ManagerSlot>(slot), nullptr);
        }
        CTransactSvc::RegisterManagerFactory(ManagerSlot::Conf, &MakeConf);
        CTransactSvc::RegisterManagerFactory(ManagerSlot::Connect, &MakeConnect);
    }
    void TearDown() override
    {
        EXPECT_EQ(CTransactSvc::Uninit(), 0);
        CTransactSvc::RegisterManagerFactory(ManagerSlot::Conf, nullptr);
        CTransactSvc::RegisterManagerFactory(ManagerSlot::Connect, nullptr);
    }
    static CTransactMgr* mgr() { return dynamic_cast<CTransactMgr*>(CTransactSvc::m_pTransactMgr); }
    // The stand-ins are no IConfMgr or IConnectMgr: reached through their slots.
    static TestConfMgr* conf()
    {
        CTransactSvc::Init();
        return dynamic_cast<TestConfMgr*>(mgr()->manager(ManagerSlot::Conf));
    }
    static TestConnectMgr* connect()
    {
        CTransactSvc::Init();
        return dynamic_cast<TestConnectMgr*>(mgr()->manager(ManagerSlot::Connect));
    }
    static bool connectTo(LoopbackServer& server)
    {
        mgr()->connection()->Connect(server.port(), INADDR_LOOPBACK, 1);
        return testsupport::WaitFor([]() {
            for (const auto& s : connect()->statesSeen()) {
                if (s.first == ImoraSvcApi::SocketConnected) {
                    return true;
                }
            }
            return false;
        });
    }
};

TEST_F(DispatchTest, EntryPointsCreateOnceAndAgainAfterUninit)
{
    EXPECT_EQ(CTransactSvc::Uninit(), 0); // nothing to tear down
    TestConfMgr* first = conf();
    ASSERT_NE(first, nullptr);
    ITansactMgr* instance = CTransactSvc::m_pTransactMgr;
    ASSERT_NE(mgr()->connection(), nullptr);
    EXPECT_EQ(mgr()->managerList().size(), 2u);
    EXPECT_EQ(mgr()->routineTaskList().size(), 2u);
    EXPECT_EQ(CTransactSvc::GetChatMgr(), nullptr); // no factory for that slot
    EXPECT_EQ(CTransactSvc::Init(), 0);
    EXPECT_EQ(CTransactSvc::m_pTransactMgr, instance);

    EXPECT_EQ(CTransactSvc::Uninit(), 0);
    EXPECT_EQ(CTransactSvc::m_pTransactMgr, nullptr);
    EXPECT_NE(conf(), nullptr);
    EXPECT_NE(CTransactSvc::m_pTransactMgr, nullptr);
}

TEST_F(DispatchTest, FirstInitFromSeveralThreadsMakesOneManager)
{
    std::vector<std::thread> threads;
    std::vector<void*> seen(4, nullptr);
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i]() { seen[i] = conf(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (void* p : seen) {
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(p, seen[0]);
    }
}

TEST_F(DispatchTest, ReceivedRecordReachesSinksOnTheInitialisingThread)
{
    LoopbackServer server;
    ASSERT_NE(conf(), nullptr);
    ASSERT_TRUE(connectTo(server));
    ASSERT_TRUE(server.waitForClients(1));

    // An id outside every range, and one whose range has no convert
    // function: both dropped on the parse thread; then a handled one.
    std::vector<uint8_t> orphan = svctest::PackBytes(TPing{"lost"}, 1);
    orphan[14] = 0x00;
    orphan[13] = 0x00;
    orphan[12] = 0x30; // cmd_id 0x300000
    ASSERT_TRUE(server.sendRaw(orphan));
    std::vector<uint8_t> noConvert = svctest::PackBytes(TPing{"lost"}, 2);
    noConvert[14] = 0x11; // cmd_id 0x50011
    ASSERT_TRUE(server.sendRaw(noConvert));
    ASSERT_TRUE(server.sendRecord(TPing{"hello"}, 42));

    // The manager is looked up before its lock is taken: the look-up takes
    // the service's locks, which the delivery holds while it takes this one.
    TestConfMgr* sink = conf();
    ASSERT_TRUE(testsupport::WaitFor([sink]() {
        std::lock_guard<std::mutex> guard(sink->lock);
        return !sink->notified.empty();
    }));
    EXPECT_EQ(conf()->notified, (std::vector<std::string>{"hello"}));
    EXPECT_EQ(conf()->contexts, (std::vector<uint32_t>{42}));
    EXPECT_EQ(conf()->notifyThread.load(), QThread::currentThread());
    EXPECT_NE(conf()->convertThread.load(), QThread::currentThread());
    EXPECT_EQ(PingEvent::alive.load(), 0); // deleted after its notify
}

TEST_F(DispatchTest, PostedRecordsAreNotifiedOrDroppedAndAlwaysFreed)
{
    ASSERT_NE(conf(), nullptr);
    // A null record for an id the connect manager handles.
    mgr()->PostToUIThread(0x110012, nullptr);
    // A record for an id nobody claims.
    mgr()->PostToUIThread(0x300000, std::make_unique<PingEvent>());
    ASSERT_TRUE(testsupport::WaitFor([]() { return connect()->loginNotifies.load() == 1; }));
    EXPECT_TRUE(connect()->loginRecordWasNull.load());
    EXPECT_TRUE(testsupport::WaitFor([]() { return PingEvent::alive.load() == 0; }));
    // A record still queued when the manager goes is freed too.
    mgr()->PostToUIThread(0x50010, std::make_unique<PingEvent>());
    EXPECT_EQ(CTransactSvc::Uninit(), 0);
    EXPECT_EQ(PingEvent::alive.load(), 0);
}

TEST_F(DispatchTest, SendMsgFillsTheHeaderFromTheOwnerAndTarget)
{
    LoopbackServer server;
    ASSERT_NE(conf(), nullptr);
    ASSERT_TRUE(connectTo(server));
    mgr()->setOwnUserId(0x1122334455ull);
    TPing ping{"out"};
    imora::RecordRef<TPing> body(ping);
    EXPECT_EQ(conf()->SendMsg(&body, 9, 0xAABBCCDD, 0x01020304), 0);
    ASSERT_TRUE(server.waitForPackets(0x50010, 1));
    const auto packet = server.packets(0x50010)[0];
    EXPECT_EQ(packet.head.context, 9u);
    EXPECT_EQ(packet.head.src_id, 0x1122334455ull);
    EXPECT_EQ(packet.head.dst_id, 0x01020304AABBCCDDull);
    // Not connected: dropped, and the caller hears so.
    mgr()->connection()->Close(0);
    EXPECT_EQ(conf()->SendMsg(&body, 9, 0, 0), -1);
}

TEST(TransacBaseTest, HandlerTablesGrowAndReplace)
{
    TestConfMgr m;
    m.AddCmdRange(0x50000, 0x5FFFF);
    ASSERT_EQ(m.cmd_ranges()[0].handlerCount, 256);
    HandlerPair pair = MakeHandlerPair(&TestConfMgr::ConvertPing, &TestConfMgr::NotifyPing);
    EXPECT_EQ(m.RegisterCmdHandler(0x50000 + 300, pair), 0);
    EXPECT_EQ(m.cmd_ranges()[0].handlerCount, 332);
    EXPECT_EQ(m.cmd_ranges()[0].handlers.size(), 332u);
    EXPECT_EQ(m.cmd_ranges()[0].handlers[301].convert, nullptr);
    HandlerPair second = MakeHandlerPair<TestConfMgr>(nullptr, &TestConfMgr::NotifyPing);
    EXPECT_EQ(m.RegisterCmdHandler(0x50000 + 300, second), 0);
    EXPECT_EQ(m.cmd_ranges()[0].handlers[300].convert, nullptr);
    EXPECT_EQ(m.RegisterCmdHandler(0x60000, pair), -1);
    EXPECT_EQ(m.FindCmdHandler(0x4FFFF), -1);
    EXPECT_EQ(m.FindCmdHandler(0x60000), -1);
    EXPECT_EQ(m.FindCmdHandler(0x5FFFF), 0);

    svctest::LogCapture log;
    SPacket packet;
    packet.head.cmd_id = 0x50000 + 300;
    CSvcDataBase* out = nullptr;
    EXPECT_EQ(m.ConvertPacket(&packet, &out, 0), -1);
    EXPECT_TRUE(log.contains("orphan cmd_id 6, drop it, cmd_id = 5012c"));
    packet.head.cmd_id = 0x50000 + 400;
    EXPECT_EQ(m.ConvertPacket(&packet, &out, 0), -1);
    EXPECT_TRUE(log.contains("orphan cmd_id 5, drop it, cmd_id = 50190"));
    EXPECT_EQ(m.ConvertPacket(&packet, &out, 3), -1);
    EXPECT_EQ(m.NotifyRecord(0x50000 + 1, nullptr, 0), -1);
}

TEST(TransacBaseTest, TheLastIdOfABandCountsEveryEntryUpToIt)
{
    TestConfMgr m;
    m.AddCmdRange(0x50000, 0x5FFFF);
    const HandlerPair pair = MakeHandlerPair(&TestConfMgr::ConvertPing, &TestConfMgr::NotifyPing);
    EXPECT_EQ(m.RegisterCmdHandler(0x50010, pair), 0);
    EXPECT_EQ(m.RegisterCmdHandler(0x5FFFF, pair), 0);
    const CmdRange& range = m.cmd_ranges()[0];
    EXPECT_EQ(range.handlerCount, 0xFFFF + 32);
    EXPECT_EQ(range.handlers.size(), size_t(0xFFFF + 32));
    EXPECT_NE(range.handlers[0xFFFF].convert, nullptr);
    EXPECT_NE(range.handlers[0x10].notify, nullptr);
    EXPECT_EQ(range.handlers[0xFFFE].convert, nullptr);
    EXPECT_EQ(range.handlers[0x10000 + 40].convert, nullptr);
}

TEST(TransacBaseTest, SinksKeepTheirPlaces)
{
    TestConfMgr m;
    int a = 0;
    int b = 0;
    int c = 0;
    m.AddSink(&a);
    m.AddSink(&a);
    m.AddSink(&b);
    EXPECT_EQ(m.sinks(), (std::vector<void*>{&a, &b}));
    m.RemoveSink(&a);
    EXPECT_EQ(m.sinks(), (std::vector<void*>{nullptr, &b}));
    m.AddSink(&c);
    EXPECT_EQ(m.sinks(), (std::vector<void*>{&c, &b}));
}

TEST(TransacBaseTest, NoHostExportMeansNoDump)
{
    TransactHooks::ResetForTest();
    EXPECT_FALSE(TransactHooks::DumpEnabled());
}

} // namespace
