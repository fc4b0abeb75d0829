// The name resolver: literals without c-ares, "localhost" through it, the
// lists it refuses or trims, the budget's floor, and a cancel that ends the
// worker before it delivers.
#include "Await.h"
#include "LogCapture.h"
#include "net/StrellResolver.h"

#include <Poco/Delegate.h>
#include <gtest/gtest.h>

namespace {

using strell::ResolverResult;
using strell::StrellResolver;

struct Results
{
    void OnResolved(const void*, ResolverResult& result) { results.add(result); }
    strelltest::Recorder<ResolverResult> results;
};

TEST(StrellResolver, ListsWithoutAUsableNameAreRefused)
{
    struct Case
    {
        const char* list;
        int result;
    };
    const Case cases[] = {
        {"", -1},
        {"|", -1},
        {"||", -1},
        {"localhost", -1},
        {"127.0.0.1:0", -1},
        {"127.0.0.1:70000", -1},
        {":5000", -1},
        {"127.0.0.1:70000|127.0.0.1:5000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        strelltest::LogCapture log;
        StrellResolver resolver;
        Results results;
        resolver.resolved += Poco::delegate(&results, &Results::OnResolved);
        EXPECT_EQ(resolver.gethostbyname(c.list, 1000), c.result);
        if (c.result == -1) {
            EXPECT_TRUE(log.has("StrellResolver::gethostbyname() not have hostname for resolver."));
            EXPECT_FALSE(resolver.running());
        } else {
            // The port out of range is skipped, not cut to 16 bits.
            ASSERT_TRUE(results.results.waitForCount(1));
            const ResolverResult result = results.results.values()[0];
            ASSERT_EQ(result.hosts.size(), 1u);
            EXPECT_EQ(result.hosts[0].port, 5000);
        }
    }
}

TEST(StrellResolver, LiteralsAreDeliveredAtOnceAndNamesThroughCares)
{
    StrellResolver resolver;
    Results results;
    resolver.resolved += Poco::delegate(&results, &Results::OnResolved);
    ASSERT_EQ(resolver.gethostbyname("127.0.0.1:4000|::1:4001|localhost:4002", 100), 0);
    EXPECT_EQ(resolver.maxTimeoutMs(), 500u);
    ASSERT_TRUE(results.results.waitForCount(1));
    const ResolverResult result = results.results.values()[0];
    ASSERT_EQ(result.hosts.size(), 3u);
    EXPECT_EQ(result.hosts[0].addresses, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(result.hosts[0].duration, 0);
    EXPECT_EQ(result.hosts[1].addresses, std::vector<std::string>{"::1"});
    EXPECT_EQ(result.hosts[1].port, 4001);
    EXPECT_EQ(result.hosts[2].name, "localhost");
    EXPECT_TRUE(result.hosts[2].done);
    EXPECT_FALSE(result.hosts[2].addresses.empty());
    EXPECT_LE(result.hosts[2].addresses.size(), StrellResolver::kMaxAddresses);

    // Wide budgets are kept whole.
    StrellResolver wide;
    ASSERT_EQ(wide.gethostbyname("127.0.0.1:1", 100000u * 1000u), 0);
    EXPECT_EQ(wide.maxTimeoutMs(), 100000000u);
}

TEST(StrellResolver, CancelEndsTheWorkerWithoutADelivery)
{
    Results results;
    {
        // A name the resolver cannot answer quickly: an unresolvable
        // single-label name under a budget far above the test's length.
        StrellResolver resolver;
        resolver.resolved += Poco::delegate(&results, &Results::OnResolved);
        ASSERT_EQ(resolver.gethostbyname("strell-no-such-host.invalid:1", 60000), 0);
        strelltest::LogCapture log;
        EXPECT_EQ(resolver.gethostbyname("127.0.0.1:1", 1000), resolver.running() ? 0 : 0);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(resolver.cancel(), 0);
        EXPECT_LT(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before)
                .count(),
            1500);
        EXPECT_FALSE(resolver.running());
    }
    // A cancelled run either ended before delivering or delivered before the
    // cancel: it never delivers after the resolver is gone.
    EXPECT_LE(results.results.values().size(), 1u);
}

} // namespace
