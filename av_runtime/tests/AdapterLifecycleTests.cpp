// The adapter's life on the stand-in engine: engine type, login, the log
// folder, the live-room configuration, the start report, logout, and the
// road of engine events to their handlers.

#include "EngineAdapterSupport.h"
#include "LogText.h"
#include "base/AppFolders.h"
#include "base/TextConvert.h"

#include <sys/stat.h>

namespace avrt::test {
namespace {

using namespace QZ::Media;

bool FolderExists(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

TEST_F(EngineAdapterTest, EngineTypeChosenBySetInternalSdkReachesTheLogAndTheEngine)
{
    struct Case
    {
        int stored;
        int accepted;
        const char* line;
    };
    const Case cases[] = {{8, 1, "InternalSDK:8/8"}, {12, 1, "InternalSDK:12/12"}, {5, 0, "InternalSDK:8/5"}};
    const std::string logPath = testsupport::TempHome().toStdString() + "/engine-type.log";
    ASSERT_EQ(com::S_OK, CLogBase::GetInstance().Start(CTextConvert(logPath.c_str()).GetWide()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.accepted, StoreEngineType(c.stored));
        ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.InitSDK(); }));
        // The stand-in runs only kinds 8 and 12: a stored 5 still runs as 8.
        EXPECT_NE(nullptr, MediaEngine::SDK());
        EXPECT_EQ(c.stored == 12 ? 12 : 8, EffectiveEngineType());
        Call([&] { return m_adapter.UnInitSDK(); });
    }
    CLogBase::GetInstance().Stop();
    const std::string text = LogFileText(logPath);
    for (const Case& c : cases) {
        EXPECT_NE(std::string::npos, text.find(c.line)) << c.line;
    }
}

TEST_F(EngineAdapterTest, LoginChecksItsEndpointAndBuildsTheEngineLogFolderFromTheLogsFolder)
{
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.Login(kLocal, 42, 0, 1, 0, 0); })) << "before InitSDK";
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.InitSDK(); }));
    EXPECT_EQ(com::E_INVALIDARG, Call([&] { return m_adapter.Login(0, 42, 0, 1, 0, 0); }));

    // 09:05:07 UTC on 3 March 2024.
    m_adapter.SetUtcClock([] { return static_cast<std::time_t>(1709456707); });
    const std::string logs = AppFolders::LogsDir();
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.Login(kLocal, 42, 0, 1, 0, 0); }));
    EXPECT_EQ(logs + "/strel_42/strel_20240303090507", m_adapter.EngineLogPath());
    // A second login (the engine refuses a second start) does not nest it.
    Call([&] { return m_adapter.Login(kLocal, 42, 0, 1, 0, 0); });
    EXPECT_EQ(logs + "/strel_42/strel_20240303090507", m_adapter.EngineLogPath());
    EXPECT_TRUE(FolderExists(logs + "/strel_42"));
    EXPECT_FALSE(FolderExists(logs + "/strel_42/strel_42")) << "nested by the second login";
    ASSERT_TRUE(Eventually([&] { return Contains(RuntimeLines(), "started 0"); }));
}

TEST_F(EngineAdapterTest, LiveRoomConfigurationOnlyForLargeRoomsOfEngineTwelve)
{
    struct Case
    {
        int engine;
        long classType;
        long role;
        const char* extra;
    };
    const Case cases[] = {
        {12, 12, 4, "{\"isLiveRoom\":true,\"isBroadCaster\":true}"},
        {12, 12, 0, "{\"isLiveRoom\":true,\"isBroadCaster\":false}"},
        {12, 9, 4, ""},
        {12, 0, 1, ""},
        {8, 12, 4, ""},
    };
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.InitSDK(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.engine) + " " + std::to_string(c.classType) + " " +
                     std::to_string(c.role));
        StoreEngineType(c.engine);
        Call([&] { return m_adapter.Login(kLocal, 1, c.classType, c.role, 0, 0); });
        EXPECT_EQ(c.extra, m_adapter.EngineExtraConfig());
    }
}

TEST_F(EngineAdapterTest, StartReportFollowsTheEngineInitialisationOutcome)
{
    WriteEngineSettings("{\"faults\": [{\"fault\": \"initializeFail\", \"onCall\": \"InitializeSdk\"}]}");
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.InitSDK(); }));
    // Logging out before a successful login terminates nothing.
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.Logout(); }));
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.Login(kLocal, 1, 0, 0, 0, 0); }));
    ASSERT_TRUE(Eventually([&] { return !RuntimeLines().empty(); }));
    Settle();
    EXPECT_EQ(std::vector<std::string>{"started 4294967295"}, RuntimeLines());
}

TEST_F(EngineAdapterTest, LogoutTerminatesTheEngineAndReportsTheStopOnce)
{
    StartEngine();
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.Logout(); }));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.Logout(); }));
    Settle();
    EXPECT_EQ((std::vector<std::string>{"started 0", "stopped 0"}), RuntimeLines());
    // A second uninitialisation finds nothing left to free.
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.UnInitSDK(); }));
    EXPECT_EQ(nullptr, m_adapter.DenoiseHandle());
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.UnInitSDK(); }));
}

// An adapter destroyed without its uninitialisation hands the engine back:
// the engine keeps no listener pointing at freed memory and the next
// adapter initialises.
TEST_F(EngineAdapterTest, AnAdapterDestroyedWithoutUninitialisingHandsTheEngineBack)
{
    auto first = std::make_unique<CStrelSDK>();
    ASSERT_EQ(com::S_OK, Call([&] { return first->InitSDK(); }));
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.InitSDK(); })) << "one engine per process";
    first.reset();
    EXPECT_EQ(nullptr, MediaEngine::SDK());
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.InitSDK(); }));
    EXPECT_NE(nullptr, MediaEngine::SDK());
}

// Events of the right name but another class, unknown names, and events
// before the adapter has its target are handed back to the engine.
class CountedEvent : public EngineEvent
{
public:
    CountedEvent(const char* name, std::atomic<int>* deleted) : m_name(name), m_deleted(deleted) {}
    ~CountedEvent() override { ++*m_deleted; }
    const char* TypeName() const override { return m_name; }

private:
    const char* m_name;
    std::atomic<int>* m_deleted;
};

class CountedSessionEvent : public EngineSessionStateEvent
{
public:
    explicit CountedSessionEvent(std::atomic<int>* deleted) : m_deleted(deleted) {}
    ~CountedSessionEvent() override { ++*m_deleted; }

private:
    std::atomic<int>* m_deleted;
};

class CountedTask : public EngineTask
{
public:
    CountedTask(std::atomic<int>* ran, std::atomic<int>* deleted, std::uint32_t* thread)
        : m_ran(ran), m_deleted(deleted), m_thread(thread)
    {
    }
    ~CountedTask() override { ++*m_deleted; }
    void Run() override
    {
        ++*m_ran;
        *m_thread = CurrentThreadId();
    }

private:
    std::atomic<int>* m_ran;
    std::atomic<int>* m_deleted;
    std::uint32_t* m_thread;
};

TEST_F(EngineAdapterTest, DispatchHandsEveryEventBackAndRunsOnlyItsOwnClass)
{
    std::atomic<int> deleted{0};
    // No target yet: handed back at once.
    Raise(new CountedEvent("EngineSessionStateEvent", &deleted));
    EXPECT_EQ(1, deleted.load());

    StartEngine();
    CreateRoom();
    m_adapter.SetLocalUserId(kLocal);
    Raise(new CountedEvent("NoSuchEngineEvent", &deleted));
    Raise(new CountedEvent("EngineSessionStateEvent", &deleted)); // not of its class
    auto* failed = new CountedSessionEvent(&deleted);
    failed->OldState = kSessionEntering;
    failed->NewState = kSessionFailed;
    Raise(failed);
    EXPECT_EQ(4, deleted.load());
    EXPECT_EQ(std::vector<std::string>{"enter 7001 -1"}, RoomLines());

    std::atomic<int> ran{0};
    std::uint32_t thread = 0;
    std::thread engineThread([&] { m_adapter.OnTask(new CountedTask(&ran, &deleted, &thread)); });
    engineThread.join();
    Settle();
    EXPECT_EQ(1, ran.load());
    EXPECT_EQ(5, deleted.load());
    EXPECT_EQ(m_fw->GetWorkerThreadId(kCallWorker), thread);
}

TEST(EngineAdapterText, EndpointsAndLevels)
{
    const std::pair<const char*, std::uint64_t> endpoints[] = {
        {"12345", 12345},
        {"12345echo", 12345},
        {"abc", 0},
        {"", 0},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 0},
        {"7_x", 7},
    };
    for (const auto& e : endpoints) {
        EXPECT_EQ(e.second, ParseEndpoint(e.first)) << e.first;
    }
    EXPECT_EQ("18446744073709551615", EndpointText(18446744073709551615ull));
    const std::pair<int, int> levels[] = {{12, 100}, {-3, 0}, {5, 56}, {0, 0}, {9, 100}, {1, 11}};
    for (const auto& l : levels) {
        EXPECT_EQ(l.second, AudioLevelPercent(l.first)) << l.first;
    }
}

} // namespace
} // namespace avrt::test
