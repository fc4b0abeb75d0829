/*
 * Checks how an echo's outcome is classified, and runs the real ping tool mostly against the
 * loopback address. A tool is used in steps: init resolves the host and opens the socket, then
 * sync_start makes one echo before it returns, or start runs a counted or endless series on a
 * thread of its own. The socket is closed when the echo or the run is over, so a further ping
 * needs another init. Tests that need an echo first find out whether the machine lets them open
 * the socket.
 */
#include "ping/NetPingToolImpl.h"
#include "testsupport/Icmp.h"
#include "testsupport/TestEnv.h"

#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

// delayBefore is the delay already in the record, which a slow or missing reply must leave alone.
struct ClassifyCase
{
    const char* name;
    int delayBefore;
    bool replied;
    uint32_t roundTripMs;
    int expectResult;
    int expectDelay;
    bool expectSucceeded;
};

// A reply under 1000 ms gives result 0 and its time becomes the delay. From 1000 ms on the result
// is 1, without a reply it is 2, and both keep the old delay: 42 stays 42 after a reply of 5000
// ms. The last row shows that a round trip of 17 counts for nothing when no reply came.
TEST(PingClassify, RoundTripDecidesTheOutcome)
{
    const ClassifyCase cases[] = {
        {"fast", -1, true, 0, 0, 0, true},
        {"just under a second", -1, true, 999, 0, 999, true},
        {"one second is slow", -1, true, 1000, 1, -1, false},
        {"slow keeps the last fast delay", 42, true, 5000, 1, 42, false},
        {"no reply keeps the last fast delay", 42, false, 0, 2, 42, false},
        {"no reply in a fresh record", -1, false, 17, 2, -1, false},
    };
    for (const auto& c : cases) {
        SPingInfo r;
        r.delay = c.delayBefore;
        // Starts as true, so the rows that expect false prove that the call clears it.
        r.succeeded = true;
        ClassifyEchoOutcome(r, c.replied, c.roundTripMs);
        EXPECT_EQ(r.ping_result, c.expectResult) << c.name;
        EXPECT_EQ(r.delay, c.expectDelay) << c.name;
        EXPECT_EQ(r.succeeded, c.expectSucceeded) << c.name;
    }
}

// Opens a tool on 127.0.0.1, or tells why the machine cannot.
bool InitLoopback(NetPingToolImpl& tool, std::vector<ENetPingToolError>* errors = nullptr)
{
    tool.setErrorCallback([errors](ENetPingToolError e) {
        if (errors) {
            errors->push_back(e);
        }
    });
    const bool ok = tool.init(QStringLiteral("127.0.0.1"));
    // The callback holds a pointer to the caller's list, which REQUIRE_ICMP drops right after this
    // call, so it must not stay in the tool.
    tool.setErrorCallback(nullptr);
    return ok;
}

// A macro and not a function, because a failed ASSERT returns from the function it stands in, and
// here that must be the test. A failure to open the socket is the one error put down to the
// machine; any other code fails the test.
#define REQUIRE_ICMP(tool)                                                                                   \
    do {                                                                                                     \
        std::vector<ENetPingToolError> errs;                                                                 \
        if (!InitLoopback(tool, &errs)) {                                                                    \
            ASSERT_EQ(errs, std::vector<ENetPingToolError>{PingErrOpenHandle});                              \
            ICMP_UNAVAILABLE("opening the loopback tool failed");                                            \
        }                                                                                                    \
    } while (0)

// A refused host reports exactly one error and leaves no socket open. Each row has a tool of its
// own, so nothing carries over from the row before.
TEST(PingTool, InitRefusesBadHostsWithTheirCodes)
{
    struct Case
    {
        const char* host;
        ENetPingToolError code;
    };
    // Neither host reaches a name server: the empty name fails locally and
    // the broadcast address is numeric.
    const Case cases[] = {{"", PingErrNoAddress}, {"255.255.255.255", PingErrBadAddress}};
    for (const auto& c : cases) {
        NetPingToolImpl tool;
        std::vector<ENetPingToolError> errors;
        tool.setErrorCallback([&](ENetPingToolError e) { errors.push_back(e); });
        EXPECT_FALSE(tool.init(QString::fromLatin1(c.host))) << c.host;
        EXPECT_EQ(errors, std::vector<ENetPingToolError>{c.code}) << c.host;
        EXPECT_FALSE(tool.hasOpenSocket()) << c.host;
    }
    NetPingToolImpl silent; // no error callback: only logged
    EXPECT_FALSE(silent.init(QString()));
}

// A name may have IPv6 addresses as well, so this expects the IPv4 one. An error in resolving the
// name fails the test, as it differs from the open error that is accepted.
TEST(PingTool, NameIsResolvedToItsFirstIPv4Address)
{
    NetPingToolImpl tool;
    std::vector<ENetPingToolError> errors;
    tool.setErrorCallback([&](ENetPingToolError e) { errors.push_back(e); });
    if (!tool.init(QStringLiteral("localhost"))) {
        ASSERT_EQ(errors, std::vector<ENetPingToolError>{PingErrOpenHandle});
        ICMP_UNAVAILABLE("opening a tool for localhost failed");
    }
    EXPECT_EQ(tool.addressText(), "127.0.0.1");
}

TEST(PingTool, SyncEchoToLoopbackThenSocketIsClosed)
{
    NetPingToolImpl tool;
    REQUIRE_ICMP(tool);
    std::shared_ptr<SPingInfo> first;
    // The callback has run by the time sync_start returns, so the local can be captured by
    // reference and checked at once.
    tool.sync_start([&](std::shared_ptr<SPingInfo> r) { first = r; });
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ping_result, 0);
    EXPECT_TRUE(first->succeeded);
    EXPECT_GE(first->delay, 0);
    EXPECT_LT(first->delay, 1000);
    EXPECT_EQ(first->ip, "127.0.0.1");
    EXPECT_EQ(first->real_ip, "127.0.0.1");
    EXPECT_EQ(first->domain, "127.0.0.1");
    EXPECT_FALSE(tool.hasOpenSocket());

    std::shared_ptr<SPingInfo> second;
    // There is no init since the first echo closed the socket. The callback is still called, and
    // the record says 2, the same as for no reply.
    tool.sync_start([&](std::shared_ptr<SPingInfo> r) { second = r; });
    ASSERT_TRUE(second);
    EXPECT_EQ(second->ping_result, 2);
    EXPECT_FALSE(second->succeeded);
}

TEST(PingTool, CountedRunEndsByItselfAndReusesOneRecord)
{
    NetPingToolImpl tool;
    tool.setIntervalMs(20);
    REQUIRE_ICMP(tool);
    std::mutex lock;
    // The run hands out the same record each time, so a result is copied out as it arrives. Read
    // from seen afterwards, the three entries would show the last ping's values.
    std::vector<std::shared_ptr<SPingInfo>> seen;
    std::vector<int> results;
    tool.start(3, [&](std::shared_ptr<SPingInfo> r) {
        std::lock_guard<std::mutex> g(lock);
        seen.push_back(r);
        results.push_back(r->ping_result);
    });
    // Nobody calls stop here: the run has to end by itself after its third ping.
    ASSERT_TRUE(testsupport::WaitFor([&] { return tool.isStopped(); }, 8000));
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(results, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(seen[0].get(), seen[2].get());
    EXPECT_FALSE(tool.hasOpenSocket());
}

TEST(PingTool, EndlessRunPingsUntilStop)
{
    NetPingToolImpl tool;
    tool.setIntervalMs(10);
    REQUIRE_ICMP(tool);
    std::atomic<int> calls{0};
    // A count of 0 means no end, so the run goes on until stop is called.
    tool.start(0, [&](std::shared_ptr<SPingInfo>) { ++calls; });
    ASSERT_TRUE(testsupport::WaitFor([&] { return calls.load() >= 4; }, 8000));
    EXPECT_TRUE(tool.stop());
    EXPECT_TRUE(tool.isStopped());
    const int afterStop = calls.load();
    EXPECT_FALSE(tool.hasOpenSocket());
    // The thread has ended: nothing more arrives.
    EXPECT_TRUE(testsupport::StaysFalse([&] { return calls.load() != afterStop; }, 100));
}

// A stop (a push's end, on the window's thread) waits for no echo in
// progress: the run ends by itself after it, and nothing more is reported.
TEST(PingTool, AStopDuringAnEchoReturnsAtOnceAndNothingFollowsIt)
{
    NetPingToolImpl tool;
    // Without a pause between echoes, the next one is under way almost as soon as a result is
    // told, so the stop below falls inside an echo.
    tool.setIntervalMs(0);
    REQUIRE_ICMP(tool);
    // A documentation address: nobody answers, so each echo runs its
    // time-out, and the next one starts as the last one's result is told.
    ASSERT_TRUE(tool.init(QStringLiteral("203.0.113.1")));
    std::atomic<int> calls{0};
    QElapsedTimer clock;
    clock.start();
    tool.start(0, [&](std::shared_ptr<SPingInfo>) { ++calls; });
    ASSERT_TRUE(testsupport::WaitFor([&] { return calls.load() >= 1; }, 8000));
    // A first result this early means that echoes do not run their full time-out here, and the
    // stop could not be caught during one. The run is ended before the test is skipped.
    if (clock.elapsed() < NetPingToolImpl::kEchoTimeoutMs / 2) {
        tool.stop();
        GTEST_SKIP() << "an echo here is answered or refused at once: no silent route";
    }
    // Started again so that the time measured is the stop's alone.
    clock.restart();
    EXPECT_TRUE(tool.stop());
    EXPECT_LT(clock.elapsed(), NetPingToolImpl::kEchoTimeoutMs / 2) << "the stop waited for the echo";
    EXPECT_TRUE(tool.isStopped());
    const int afterStop = calls.load();
    // Watches for longer than a whole time-out, so the echo left behind by the stop ends within it
    // and a late report would be counted.
    EXPECT_TRUE(testsupport::StaysFalse([&] { return calls.load() != afterStop; },
                                        NetPingToolImpl::kEchoTimeoutMs + 500));
}

// The new init comes while the endless run still uses the old socket. The end of that run must not
// close the new one, and the echo at the end proves that it still works.
TEST(PingTool, InitDuringARunLeavesTheNewSocketOpen)
{
    NetPingToolImpl tool;
    tool.setIntervalMs(10);
    REQUIRE_ICMP(tool);
    std::atomic<int> calls{0};
    tool.start(0, [&](std::shared_ptr<SPingInfo>) { ++calls; });
    ASSERT_TRUE(testsupport::WaitFor([&] { return calls.load() >= 1; }, 8000));
    ASSERT_TRUE(tool.init(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(tool.hasOpenSocket());
    std::shared_ptr<SPingInfo> r;
    tool.sync_start([&](std::shared_ptr<SPingInfo> info) { r = info; });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ping_result, 0);
}

} // namespace
