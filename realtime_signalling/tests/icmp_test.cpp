// The route trace and the ping session: their loops over a scripted ICMP
// layer (hops, silence, stop, refusals) and over the system's sockets
// towards 127.0.0.1 where this machine lets us open one.
#include "LogCapture.h"
#include "net/StrellIcmp.h"
#include "net/fastrace.h"
#include "strell/StrellDetectionSession.h"
#include "strell/strell_api.h"
#include "testsupport/TestEnv.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>

namespace {

// Answers like a path whose routers sit at 10.0.0.<ttl> and whose end
// answers from `hop` on; hop 0: nothing ever answers.
class ScriptedLayer : public strell::IcmpEchoLayer
{
public:
    struct Script
    {
        int hop = 0;
        std::atomic<int> echoes{0};
        std::function<void(int echo)> onEcho; // before the answer
        std::function<bool(int echo)> answers = [](int) { return true; };
    };

    explicit ScriptedLayer(Script& script) : m_script(script) {}
    bool open(int, int&) override { return true; }
    Kind kind() const override { return Kind::Datagram; }
    bool echo(const sockaddr_storage& destination, int ttl, const uint8_t*, std::size_t, int,
              strell::IcmpReply& reply, int& error) override
    {
        const int n = ++m_script.echoes;
        if (m_script.onEcho) {
            m_script.onEcho(n);
        }
        if (m_script.hop == 0 || !m_script.answers(n)) {
            error = ETIMEDOUT;
            return false;
        }
        reply.rttMs = 1.5;
        if (ttl == 0 || ttl >= m_script.hop) {
            reply.from = destination;
            reply.status = strell::ICMP_ECHO_REPLY;
        } else {
            auto& in = reinterpret_cast<sockaddr_in&>(reply.from);
            in.sin_family = AF_INET;
            in.sin_addr.s_addr = htonl(0x0A000000u | static_cast<uint32_t>(ttl));
            reply.status = strell::ICMP_TTL_EXPIRED_TRANSIT;
        }
        reply.address = strell::AddressText(reply.from);
        return true;
    }

private:
    Script& m_script;
};

// The session's first round is in place (a round takes at most five echo
// time-outs per target).
bool FirstRound(const strell::StrellPingSession& ping)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(30000));
    while (ping.rounds() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    return ping.rounds() > 0;
}

class TraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        strell::SetIcmpLayerFactory([this]() { return std::make_unique<ScriptedLayer>(script); });
        fastrace_init_options(&options);
        options.quiet = true;
        options.timeout_ms = 10;
        std::memset(&result, 0, sizeof result);
    }
    void TearDown() override
    {
        fastrace_free_result(&result);
        strell::SetIcmpLayerFactory(nullptr);
    }

    ScriptedLayer::Script script;
    fastrace_options options;
    fastrace_result result;
};

TEST_F(TraceTest, ReachedAtHopFiveWithEveryProbeOfThatHop)
{
    script.hop = 5;
    EXPECT_EQ(fastrace_run(nullptr, &options, "127.0.0.1", &result), 0);
    EXPECT_TRUE(result.reached);
    EXPECT_EQ(result.num_hops, 5);
    EXPECT_EQ(result.ip_version, 4);
    EXPECT_STREQ(result.target, "127.0.0.1");
    EXPECT_STREQ(result.dest_ip, "127.0.0.1");
    EXPECT_EQ(result.probes_sent, 15);
    EXPECT_EQ(result.responses_received, 15);
    EXPECT_DOUBLE_EQ(result.response_rate, 100.0);
    EXPECT_EQ(result.hops[1].ttl, 2);
    EXPECT_STREQ(result.hops[1].probes[0].ip, "10.0.0.2");
    EXPECT_EQ(result.hops[4].probe_count, 3);
    EXPECT_STREQ(result.hops[4].probes[2].ip, "127.0.0.1");
    EXPECT_FALSE(result.hops[4].probes[2].timed_out);
    EXPECT_STREQ(result.hops[4].probes[2].hostname, "");
}

// The library's own entry for a trace of its own: the report the paths'
// traces give, cut only when the caller's buffer holds it whole.
TEST_F(TraceTest, TheEntryReportsTheTraceAsThePathsDo)
{
    script.hop = 2;
    char buffer[4096];
    const int length = strell_traceroute("127.0.0.1", 8, 1, 10, buffer, sizeof buffer);
    ASSERT_GT(length, 0);
    ASSERT_LT(length, int(sizeof buffer));
    Poco::JSON::Object::Ptr report =
        Poco::JSON::Parser().parse(std::string(buffer, size_t(length))).extract<Poco::JSON::Object::Ptr>();
    EXPECT_EQ(report->getValue<std::string>("target"), "127.0.0.1");
    EXPECT_TRUE(report->getValue<bool>("reached"));
    EXPECT_EQ(report->getValue<int>("num_hops"), 2);
    Poco::JSON::Array::Ptr hops = report->getArray("hops");
    ASSERT_EQ(hops->size(), 2u);
    EXPECT_EQ(hops->getObject(0)->getArray("probes")->getObject(0)->getValue<std::string>("ip"), "10.0.0.1");
    EXPECT_EQ(hops->getObject(1)->getArray("probes")->getObject(0)->getValue<std::string>("ip"), "127.0.0.1");

    // A second trace's report has the same fields; only its own trace time
    // (wall clock, in the report) may take a few more or fewer digits.
    char small[8] = "kept";
    const int needed = strell_traceroute("127.0.0.1", 8, 1, 10, small, sizeof small);
    EXPECT_GT(needed, int(sizeof small));
    EXPECT_NEAR(needed, length, 8);
    EXPECT_STREQ(small, "kept");
    EXPECT_EQ(strell_traceroute("127.0.0.1", 0, 1, 10, buffer, sizeof buffer), -1);
    EXPECT_EQ(strell_traceroute(nullptr, 8, 1, 10, buffer, sizeof buffer), -1);
}

TEST_F(TraceTest, SilentPathFillsEveryHopWithTimeOuts)
{
    options.max_hops = 4;
    options.probes_per_hop = 2;
    EXPECT_EQ(fastrace_run(nullptr, &options, "127.0.0.1", &result), 1);
    EXPECT_FALSE(result.reached);
    EXPECT_EQ(result.num_hops, 4);
    EXPECT_EQ(result.probes_sent, 8);
    EXPECT_EQ(result.responses_received, 0);
    EXPECT_DOUBLE_EQ(result.response_rate, 0.0);
    EXPECT_TRUE(result.hops[3].probes[1].timed_out);
    EXPECT_STREQ(result.hops[3].probes[1].ip, "");
}

TEST_F(TraceTest, StopEndsAfterTheCurrentEchoAndAStopSetBeforeIsKept)
{
    script.hop = 20;
    script.onEcho = [this](int n) {
        if (n == 4) {
            fastrace_stop(&options);
        }
    };
    EXPECT_EQ(fastrace_run(nullptr, &options, "127.0.0.1", &result), 1);
    EXPECT_EQ(script.echoes.load(), 4);
    EXPECT_EQ(result.probes_sent, 4);
    EXPECT_EQ(result.num_hops, 2);
    fastrace_free_result(&result);

    // A stop raised before the trace starts is not lost.
    script.onEcho = nullptr;
    script.echoes = 0;
    fastrace_init_options(&options);
    options.quiet = true;
    fastrace_stop(&options);
    EXPECT_EQ(fastrace_run(nullptr, &options, "127.0.0.1", &result), 1);
    EXPECT_EQ(script.echoes.load(), 0);
}

TEST_F(TraceTest, BadOptionsAndUnknownHostsSendNothing)
{
    struct Case
    {
        int maxHops;
        int probes;
    };
    for (const Case& c : {Case{0, 3}, Case{129, 3}, Case{30, 0}, Case{30, 11}}) {
        options.max_hops = c.maxHops;
        options.probes_per_hop = c.probes;
        EXPECT_EQ(fastrace_run(nullptr, &options, "127.0.0.1", &result), -1) << c.maxHops << "/" << c.probes;
    }
    fastrace_init_options(&options);
    EXPECT_EQ(fastrace_run(nullptr, &options, nullptr, &result), -1);
    EXPECT_EQ(fastrace_run(nullptr, nullptr, "127.0.0.1", &result), -1);

    options.quiet = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(fastrace_run(nullptr, &options, "no-such-host.invalid", &result), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    options.quiet = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(fastrace_run(nullptr, &options, "no-such-host.invalid", &result), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Cannot resolve host 'no-such-host.invalid'\n");
    EXPECT_EQ(script.echoes.load(), 0);
}

TEST_F(TraceTest, PingCountsAnsweredEchoesAndRefusesIpv6)
{
    strelltest::LogCapture log;
    script.hop = 1;
    script.answers = [](int n) { return n <= 3; }; // three of five
    strell::StrellPingSession ping({{"here", "127.0.0.1", 7}, {"six", "::1", 8}});
    ping.setRoundPauseMs(60000);
    ping.start_probing();
    ASSERT_TRUE(FirstRound(ping));
    ping.stop_probing();
    Poco::JSON::Array info = ping.getPingInfo();
    ASSERT_EQ(info.size(), 2u);
    auto first = info.getObject(0);
    EXPECT_EQ(first->getValue<std::string>("label"), "here");
    EXPECT_EQ(first->getValue<int>("port"), 7);
    EXPECT_EQ(first->getValue<int>("loss"), 40);
    EXPECT_EQ(first->getValue<int>("rtt"), 1);
    auto second = info.getObject(1);
    EXPECT_EQ(second->getValue<int>("rtt"), -1);
    EXPECT_EQ(second->getValue<int>("loss"), 100);
    bool warned = false;
    for (const std::string& line : log.lines()) {
        warned = warned || line.find("ICMP ping to ::1 failed (") == 0;
    }
    EXPECT_TRUE(warned);

    strell::StrellPingSession none({});
    none.start_probing(); // nothing to do
    none.stop_probing();
    EXPECT_EQ(none.rounds(), 0);
}

// Whether this machine lets a process open an ICMP socket of either kind,
// and which, for the log.
bool SystemIcmpUsable(std::string* why)
{
    std::ifstream range("/proc/sys/net/ipv4/ping_group_range");
    std::string low, high;
    range >> low >> high;
    auto layer = strell::MakeSystemIcmpLayer();
    int error = 0;
    if (!layer->open(AF_INET, error)) {
        *why = "no ICMP socket of either kind (ping_group_range " + low + " " + high + ", errno " +
               std::to_string(error) + ")";
        return false;
    }
    std::cout << "ICMP over a "
              << (layer->kind() == strell::IcmpEchoLayer::Kind::Datagram ? "datagram" : "raw")
              << " socket (ping_group_range " << low << " " << high << ")" << std::endl;
    return true;
}

TEST(StrellIcmpLoopback, TraceReachesLoopbackAtHopOneAndPingLosesNothing)
{
    std::string why;
    if (!SystemIcmpUsable(&why)) {
        GTEST_SKIP() << why;
    }
    fastrace_options options;
    fastrace_init_options(&options);
    options.quiet = true;
    fastrace_result result;
    std::memset(&result, 0, sizeof result);
    EXPECT_EQ(fastrace_run(nullptr, &options, "127.0.0.1", &result), 0);
    EXPECT_TRUE(result.reached);
    EXPECT_EQ(result.num_hops, 1);
    EXPECT_EQ(result.hops[0].probe_count, 3);
    EXPECT_STREQ(result.hops[0].probes[0].ip, "127.0.0.1");
    fastrace_free_result(&result);
    EXPECT_EQ(result.hops, nullptr);

    strell::StrellPingSession ping({{"loopback", "127.0.0.1", 0}});
    ping.setRoundPauseMs(60000);
    ping.start_probing();
    ASSERT_TRUE(FirstRound(ping));
    ping.stop_probing();
    Poco::JSON::Array info = ping.getPingInfo();
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info.getObject(0)->getValue<int>("loss"), 0);
    EXPECT_GE(info.getObject(0)->getValue<int>("rtt"), 0);
}

} // namespace
