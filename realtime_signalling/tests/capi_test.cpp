// The C interface's frame without a server: calls before and after
// initialisation, unknown and deleted handles, null texts, small buffers,
// the timers and the resolve time-out's floor.
#include "Await.h"
#include "LogCapture.h"
#include "core/StrellObjectLock.h"
#include "strell/strell_api.h"
#include "testsupport/TestEnv.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Every suite of this program ends by checking that no library object's
// lock was taken under the interface's: the order that closes a cycle with
// a callback (its delegate's lock, then the interface's) and an object
// raising under its own lock into that delegate's event.
class InterfaceLockStaysALeaf : public ::testing::Environment
{
public:
    void TearDown() override { EXPECT_EQ(strell::ObjectLocksTakenUnderInterface(), 0); }
};
::testing::Environment* const g_leafCheck = ::testing::AddGlobalTestEnvironment(new InterfaceLockStaysALeaf);

strelltest::Recorder<int>* g_ticks = nullptr;
std::atomic<bool> g_slowTick{false};

void Tick(void* data, int arg)
{
    if (g_slowTick.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Reads the caller's data: freed memory if the delete did not wait.
    g_ticks->add(*static_cast<int*>(data) + arg);
}

void OtherTick(void*, int) {}

int Init()
{
    return strell_core_init(nullptr, 6, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

strell_user_config Config(int32_t resolveTimeout)
{
    strell_user_config config{};
    config.key = "student1";
    config.password = "pw";
    config.lbs_addresses = "127.0.0.1:1";
    config.resolve_timeout_s = resolveTimeout;
    return config;
}

TEST(StrellCInterface, NothingWorksBeforeInitAndAfterTerminate)
{
    strell_core_terminate(); // before any init: nothing
    strell_core_stop();
    const strell_user_config config = Config(5);
    EXPECT_EQ(strell_user_new(&config, 1), nullptr);
    EXPECT_EQ(strell_core_timer_new(&OtherTick, nullptr, 100, 0), -1);
    EXPECT_EQ(strell_user_login(nullptr), -1);

    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Init(), -1);
    strell_core_run();
    strell_core_run();
    strell_user* user = strell_user_new(&config, 7);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->user_data, 7u);
    strell_core_terminate();
    // The handle went with the termination.
    EXPECT_EQ(strell_user_login(user), -1);
    EXPECT_EQ(strell_user_error(user), -1);
    EXPECT_EQ(strell_user_new(&config, 1), nullptr);
    // A new init starts clean.
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(strell_user_error(user), -1);
    strell_core_terminate();
}

TEST(StrellCInterface, HandlesAndArgumentsAreCheckedBeforeUse)
{
    ASSERT_EQ(Init(), 0);
    strell_core_run();
    const strell_user_config config = Config(5);
    strell_user* user = strell_user_new(&config, 1);
    strell_user stranger{1, nullptr};
    char buffer[8];
    struct Case
    {
        const char* what;
        strell_user* handle;
    };
    for (const Case& c : {Case{"null", nullptr}, Case{"unknown", &stranger}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(strell_user_setting(c.handle, "k", "v"), -1);
        EXPECT_EQ(strell_user_login(c.handle), -1);
        EXPECT_EQ(strell_user_info(c.handle, "ip", buffer, sizeof(buffer)), -1);
        EXPECT_EQ(strell_user_error(c.handle), -1);
        EXPECT_STREQ(strell_user_get_client_info(c.handle, "ip", "fallback"), "fallback");
        strell_user_logout(c.handle);
        strell_user_report(c.handle, nullptr);
        strell_user_delete(c.handle);
    }
    EXPECT_EQ(strell_user_setting(user, nullptr, "v"), -1);
    EXPECT_EQ(strell_user_setting(user, "k", nullptr), -1);
    EXPECT_EQ(strell_user_info(user, nullptr, buffer, sizeof(buffer)), -1);
    EXPECT_STREQ(strell_user_get_client_info(user, nullptr, "fallback"), "fallback");
    const strell_report noText{1, nullptr};
    strell_user_report(user, &noText);
    EXPECT_EQ(strell_user_new(nullptr, 1), nullptr);
    EXPECT_EQ(strell_user_setting(user, "k", "v"), 0);
    strell_user_delete(user);
    strell_user_delete(user);
    EXPECT_EQ(strell_user_setting(user, "k", "v"), -1);
    strell_core_terminate();
}

// Each export that reaches an agent or a session: the interface's lock is
// given up before the object's is taken.
TEST(StrellCInterface, NoExportTakesAnObjectsLockUnderTheInterfaceLock)
{
    ASSERT_EQ(Init(), 0);
    strell_core_run();
    const strell_user_config config = Config(5);
    strell_user* user = strell_user_new(&config, 1);
    ASSERT_NE(user, nullptr);
    strell_session* media = nullptr;
    strell_session* extended = nullptr;
    char buffer[32];
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"user setting", [&] { EXPECT_EQ(strell_user_setting(user, "platform", "linux"), 0); }},
        {"user info", [&] { strell_user_info(user, "ip", buffer, sizeof(buffer)); }},
        {"user error", [&] { EXPECT_EQ(strell_user_error(user), 0); }},
        {"user client info", [&] { strell_user_get_client_info(user, "ip", "none"); }},
        {"session new", [&] { media = strell_session_new(user, "media", 2); }},
        {"session info", [&] { strell_session_info(media, "sid", buffer, sizeof(buffer)); }},
        {"xsession new", [&] { extended = strell_xsession_new(user, "x", 3); }},
        {"xsession setting", [&] { EXPECT_EQ(strell_xsession_setting(extended, "k", "v"), 0); }},
        {"xsession delete", [&] { strell_xsession_delete(extended); }},
        {"session delete", [&] { strell_session_delete(media); }},
        {"user delete", [&] { strell_user_delete(user); }},
    };
    for (const auto& call : calls) {
        const int before = strell::ObjectLocksTakenUnderInterface();
        call.second();
        EXPECT_EQ(strell::ObjectLocksTakenUnderInterface(), before) << call.first;
    }
    EXPECT_NE(media, nullptr);
    EXPECT_NE(extended, nullptr);
    strell_core_terminate();
}

// A logout queues the cancel of the agent's timer tasks; the delete that
// follows at once stops the timer while that cancel may still run.
TEST(StrellCInterface, ADeleteRightAfterTheLogoutEnds)
{
    ASSERT_EQ(Init(), 0);
    strell_core_run();
    const strell_user_config config = Config(5);
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> rounds = ended->get_future();
    std::thread([config, ended]() {
        for (int i = 0; i < 200; ++i) {
            strell_user* user = strell_user_new(&config, static_cast<uintptr_t>(i));
            strell_user_logout(user);
            strell_user_delete(user);
        }
        ended->set_value();
    }).detach();
    if (rounds.wait_for(std::chrono::milliseconds(testsupport::Patience(60000))) !=
        std::future_status::ready) {
        // A delete waits for a timer that will never stop: nothing can end
        // this process cleanly.
        ADD_FAILURE() << "a user's delete did not end";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    strell_core_terminate();
}

TEST(StrellCInterface, SystemInfoFitsOrIsRefused)
{
    char probe[1024];
    const int length = strell_core_system_info(probe, sizeof(probe));
    ASSERT_GT(length, 0);
    const std::string text(probe, static_cast<std::size_t>(length));
    EXPECT_EQ(text.rfind("{\"did\":\"", 0), 0u) << text;
    EXPECT_NE(text.find("\"os\":\"linux\""), std::string::npos);
    std::vector<char> exact(static_cast<std::size_t>(length), '#');
    EXPECT_EQ(strell_core_system_info(exact.data(), length), -1);
    EXPECT_EQ(exact[0], '#');
    std::vector<char> room(static_cast<std::size_t>(length) + 1, '#');
    EXPECT_EQ(strell_core_system_info(room.data(), length + 1), length);
    EXPECT_EQ(room[static_cast<std::size_t>(length)], '#');
    EXPECT_EQ(strell_core_system_info(nullptr, 0), -1);
}

TEST(StrellCInterface, TimersAreOnePerPairAndTheirDeleteWaitsForARunningCallback)
{
    strelltest::Recorder<int> ticks;
    g_ticks = &ticks;
    ASSERT_EQ(Init(), 0);
    strell_core_run();
    auto* data = new int(40);
    int other = 0;
    EXPECT_EQ(strell_core_timer_new(&Tick, data, 20, 2), 0);
    EXPECT_EQ(strell_core_timer_new(&Tick, data, 20, 2), -1);
    EXPECT_EQ(strell_core_timer_new(&Tick, &other, 20, 0), 0);
    EXPECT_EQ(strell_core_timer_delete(&Tick, &other), 0);
    EXPECT_EQ(strell_core_timer_delete(&OtherTick, data), -1);
    ASSERT_TRUE(ticks.waitForValue(42));

    g_slowTick = true;
    ASSERT_TRUE(ticks.waitFor([](const std::vector<int>&) { return true; }));
    const std::size_t before = ticks.values().size();
    // Lands in the middle of a slow run, most of the time; either way the
    // data is freed only after the last run.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(strell_core_timer_delete(&Tick, data), 0);
    delete data;
    const std::size_t after = ticks.values().size();
    EXPECT_FALSE(ticks.waitForCount(after + 1, 400));
    EXPECT_GE(after, before);
    g_slowTick = false;
    strell_core_terminate();
    g_ticks = nullptr;
}

void TerminateTick(void*, int)
{
    strell_core_terminate();
    g_ticks->add(1); // reached only if the termination did not wait for this thread
}

TEST(StrellCInterface, ATimerCallbackMayTerminateTheLibrary)
{
    strelltest::Recorder<int> ticks;
    g_ticks = &ticks;
    ASSERT_EQ(Init(), 0);
    strell_core_run();
    ASSERT_EQ(strell_core_timer_new(&TerminateTick, nullptr, 20, 0), 0);
    ASSERT_TRUE(ticks.waitForCount(1));
    // The teardown ends after the callback: the next init waits for it and
    // finds the library clean.
    ASSERT_EQ(Init(), 0);
    EXPECT_FALSE(ticks.waitForCount(2, 200));
    EXPECT_EQ(strell_core_timer_new(&OtherTick, nullptr, 100, 0), 0);
    strell_core_terminate();
    g_ticks = nullptr;
}

TEST(StrellCInterface, TheResolveTimeOutHasAFloorAndIsNotCut)
{
    struct Case
    {
        int32_t seconds;
        const char* budget;
    };
    const Case cases[] = {{0, "5000"}, {4, "5000"},   {-1, "5000"},
                          {5, "5000"}, {30, "30000"}, {100000, "100000000"}};
    ASSERT_EQ(Init(), 0);
    strell_core_run();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        strelltest::LogCapture log;
        const strell_user_config config = Config(c.seconds);
        strell_user* user = strell_user_new(&config, 1);
        ASSERT_EQ(strell_user_login(user), 0);
        EXPECT_TRUE(
            log.has(std::string("StrellResolver::gethostbyname() hostname: 127.0.0.1:1 maxTimeoutMs: ") +
                    c.budget + " ."));
        strell_user_delete(user);
    }
    strell_core_terminate();
}

} // namespace

namespace {

strelltest::Recorder<int>* g_userStates = nullptr;
strelltest::Recorder<std::string>* g_resolveDetails = nullptr;

void RecordState(strell_user*, int state)
{
    g_userStates->add(state);
}

void RecordEvent(strell_user*, int type, int, std::string detail)
{
    if (type == 1) {
        g_resolveDetails->add(detail);
    }
}

TEST(StrellCInterfaceLbsList, ListsWithoutAnAddressEndTheLogin)
{
    strelltest::Recorder<int> states;
    strelltest::Recorder<std::string> details;
    g_userStates = &states;
    g_resolveDetails = &details;
    ASSERT_EQ(strell_core_init(nullptr, 6, &RecordState, &RecordEvent, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    strell_core_run();
    // Nothing to resolve: refused at once.
    for (const char* list : {"", "|", "localhost", "127.0.0.1:0|127.0.0.1:65536"}) {
        SCOPED_TRACE(list);
        strell_user_config config = Config(5);
        config.lbs_addresses = list;
        strell_user* user = strell_user_new(&config, 1);
        EXPECT_EQ(strell_user_login(user), -1);
        EXPECT_EQ(strell_user_error(user), 4002);
        strell_user_delete(user);
    }
    // A name nobody knows: the resolution ends without an address.
    strelltest::Recorder<int> later;
    g_userStates = &later;
    strell_user_config config = Config(5);
    config.lbs_addresses = "strell-no-such-host.invalid:5000";
    strell_user* user = strell_user_new(&config, 1);
    ASSERT_EQ(strell_user_login(user), 0);
    ASSERT_TRUE(later.waitForValue(4, 15000));
    EXPECT_EQ(strell_user_error(user), 4002);
    EXPECT_EQ(later.values(), std::vector<int>{4});
    ASSERT_TRUE(details.waitForCount(1));
    const std::string detail = details.values()[0];
    EXPECT_EQ(detail.rfind("{\"hosts\":[{\"name\":\"strell-no-such-host.invalid\",\"status\":", 0), 0u)
        << detail;
    EXPECT_EQ(detail.find("\"status\":0,"), std::string::npos) << detail;
    strell_core_terminate();
    g_userStates = nullptr;
    g_resolveDetails = nullptr;
}

} // namespace
