// The download speed test's files of the stand-in: the size the name asks
// for, byte for byte, and refusals for other names and sizes.
#include "BackendHttpTest.h"
#include "SpeedTestRoutes.h"

#include <gtest/gtest.h>

namespace {

// StartIn is called before each test with its own directory name, so Send talks to a running
// server. The name parser is tested by itself further down, through SizeOfName and without a
// server.
class BackendSpeedTest : public backendtest::BackendTest
{
protected:
    void SetUp() override { StartIn("speedtest"); }
};

TEST_F(BackendSpeedTest, ServesTheAskedSizeAndRefusesOthers)
{
    // 65537 is one more than 2^16, so a body cut or wrapped at 16 bits would show as a wrong size.
    for (const size_t bytes : {size_t(1), size_t(65537), size_t(5000000)}) {
        const auto reply = Send("GET", "/speedtest/" + std::to_string(bytes) + ".bin");
        EXPECT_EQ(reply.status, 200) << bytes;
        EXPECT_EQ(reply.body.size(), bytes);
    }
    const auto same = Send("GET", "/speedtest/70000.bin?nocache=1");
    EXPECT_EQ(same.body, Send("GET", "/speedtest/70000.bin").body) << "a fixed pattern, queries ignored";

    // Digits that name too large a size get 400, even when they overflow 64 bits. Zero and names
    // not made of plain digits and .bin get 404.
    const struct
    {
        const char* target;
        int status;
    } refused[] = {
        {"/speedtest/67108865.bin", 400}, {"/speedtest/99999999999999999999999.bin", 400},
        {"/speedtest/0.bin", 404},        {"/speedtest/12.txt", 404},
        {"/speedtest/-5.bin", 404},       {"/speedtest/1e6.bin", 404},
        {"/speedtest/.bin", 404},         {"/speedtest/", 404},
        {"/speedtest/..%2F1.bin", 404},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(Send("GET", c.target).status, c.status) << c.target;
    }
    EXPECT_EQ(Send("POST", "/speedtest/10.bin").status, 405);
}

TEST(SpeedTestNames, TheLimitIsSixtyFourMebibytes)
{
    EXPECT_EQ(backend::SpeedTestRoutes::SizeOfName("67108864.bin"), 67108864u);
    // Only "above the limit" is promised here, not the exact number.
    EXPECT_GT(backend::SpeedTestRoutes::SizeOfName("67108865.bin"), backend::SpeedTestRoutes::kMaxBytes);
    // Leading zeros don't count: ten digits still give 67108864, which is 64 * 1024 * 1024.
    EXPECT_EQ(backend::SpeedTestRoutes::SizeOfName("0067108864.bin"), 67108864u);
}

} // namespace
