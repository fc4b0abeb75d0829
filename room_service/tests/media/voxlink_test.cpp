// voxlink: the headerless link to voxmill over real loopback UDP, with the
// voxmill stand-in started by the link from the settings, and the
// pass-through processor.

#include "common/AppPaths.h"
#include "media/ChildPidFile.h"
#include "room/VoxLink.h"
#include "utils/DiskQueue.h"
#include "utils/Tools.h"

#include <QFile>
#include <arpa/inet.h>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Binding with port 0 lets the kernel pick an unused port, and getsockname reads the choice back.
// The socket is closed before returning, so the number is not reserved: the port stays free only
// until something binds it.
std::uint16_t FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // An in-out argument: it must hold the buffer's size before the call, and getsockname puts the
    // written size in its place.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A socket on the given address and port that plays voxmill's side.
class Peer
{
public:
    // A constructor cannot use ASSERT, so the result of bind is kept in bound for the test to
    // check.
    Peer(const char* host, std::uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, host, &address.sin_addr);
        bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Peer() { ::close(m_fd); }
    // Sends from the socket bound in the constructor, so the datagram carries that host and port
    // as its source. The target is always 127.0.0.1.
    void SendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // To be checked before SendTo: an unbound socket would send from a port of the kernel's
    // choice, not from the one asked for.
    bool bound = false;

private:
    int m_fd = -1;
};

// Copies the samples in host byte order, two bytes each and with no header: {1, 2, 3, 4, 5} gives
// a datagram of 10 bytes.
std::vector<std::uint8_t> Bytes(const std::vector<std::int16_t>& samples)
{
    std::vector<std::uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

class VoxLinkTest : public ::testing::Test
{
protected:
    // Runs before each test body, so the settings are in place before a link is created.
    void SetUp() override
    {
        m_send = FreeUdpPort();
        m_receive = FreeUdpPort();
        const QString ini = AppPaths::SettingsIniPath();
        AppPaths::EnsureDir(AppPaths::ConfigDir());
        Tools::WriteIni(ini, QStringLiteral("AudioProcessor/SendPort"), QString::number(m_send));
        Tools::WriteIni(ini, QStringLiteral("AudioProcessor/ReceivePort"), QString::number(m_receive));
        Tools::WriteIni(ini, QStringLiteral("AudioProcessor/Program"), QStringLiteral(VOXMILL_PATH));
        Tools::WriteIni(ini, QStringLiteral("AudioProcessor/Framing"), QStringLiteral("none"));
        // The halved samples expected by ProcessStartsVoxmillAndStopEndsIt follow from this gain.
        Tools::WriteIni(ini, QStringLiteral("AudioProcessor/Gain"), QStringLiteral("0.5"));
    }

    // The port of voxmill's side: a Peer binds it to answer in voxmill's place.
    std::uint16_t m_send = 0;
    // The port of the link's side, where the peers send their datagrams.
    std::uint16_t m_receive = 0;
};

} // namespace

TEST(VoxLinkHandles, NullHandlesFailWithTheHandleTextAndQueriesLeaveTheText)
{
    std::int16_t samples[4] = {1, 2, 3, 4};
    struct Row
    {
        const char* call;
        std::function<int()> run;
        // Calls that answer with a sample count fail with -1; start and stop fail with 0.
        int expected;
    };
    const std::vector<Row> failing = {
        {"send", [&] { return voxlink_send(nullptr, samples, 4); }, -1},
        {"receive", [&] { return voxlink_receive(nullptr, samples, 4, 10); }, -1},
        {"process_udp", [&] { return voxlink_process_udp(nullptr, samples, 4, samples, 4, 10); }, -1},
        {"process", [&] { return voxlink_process(nullptr, samples, 4, samples, 4); }, -1},
        {"start", [&] { return voxlink_start(nullptr); }, 0},
        {"stop", [&] { return voxlink_stop(nullptr); }, 0},
    };
    for (const Row& row : failing) {
        // Without this reset the text left by the row before would satisfy the check, and a call
        // that set no text would pass unnoticed.
        PassThroughProcessor* clear = voxlink_create(160); // clears the text
        voxlink_destroy(clear);
        EXPECT_EQ(row.expected, row.run()) << row.call;
        EXPECT_STREQ("Invalid audio processor handle", voxlink_last_error()) << row.call;
    }
    // Queries answer 0 and leave the text alone.
    EXPECT_EQ(0, voxlink_is_running(nullptr));
    EXPECT_EQ(0, voxlink_is_ready(nullptr));
    EXPECT_EQ(0, voxlink_frame_size(nullptr));
    EXPECT_EQ(0, voxlink_is_initialized(nullptr));
    // These calls return nothing, so the proof is that they come back and that the text set by the
    // last row, stop, is still there.
    voxlink_set_frame_size(nullptr, 10);
    voxlink_destroy(nullptr);
    voxlink_destroy_udp(nullptr);
    EXPECT_STREQ("Invalid audio processor handle", voxlink_last_error());
}

TEST(VoxLinkPassThrough, CopiesItsInputAndRefusesBadParameters)
{
    PassThroughProcessor* p = voxlink_create(160);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0, voxlink_is_initialized(p));
    std::vector<std::int16_t> in = {5, -6, 7, 32767};
    std::vector<std::int16_t> out(4, 0);
    struct Row
    {
        const std::int16_t* in;
        int inCount;
        std::int16_t* out;
        int maxOut;
    };
    // In order: room for 3 of 4 samples, no input, no output, a zero count and a negative count.
    // Too little room refuses the whole call, whereas voxlink_receive shortens its copy to the
    // maximum.
    for (const Row& row :
         {Row{in.data(), 4, out.data(), 3}, Row{nullptr, 4, out.data(), 4}, Row{in.data(), 4, nullptr, 4},
          Row{in.data(), 0, out.data(), 4}, Row{in.data(), -1, out.data(), 4}}) {
        EXPECT_EQ(-1, voxlink_process(p, row.in, row.inCount, row.out, row.maxOut));
        EXPECT_STREQ("Invalid parameters", voxlink_last_error());
    }
    // A refused call writes nothing, not even the three samples that had room in the first row.
    EXPECT_EQ((std::vector<std::int16_t>(4, 0)), out);
    EXPECT_EQ(0, voxlink_is_initialized(p));
    EXPECT_EQ(4, voxlink_process(p, in.data(), 4, out.data(), 4));
    EXPECT_EQ(in, out);
    EXPECT_EQ(1, voxlink_is_initialized(p));

    // Lengths from 1 to 4800 are taken and others ignored. The two refused lengths come first,
    // while the 160 from creation still stands; after them both ends of the range are accepted.
    for (const auto& [length, kept] :
         std::vector<std::pair<int, int>>{{0, 160}, {4801, 160}, {4800, 4800}, {1, 1}}) {
        voxlink_set_frame_size(p, length);
        EXPECT_EQ(kept, voxlink_frame_size(p)) << length;
    }
    voxlink_destroy(p);
}

TEST_F(VoxLinkTest, ReceiveTakesOnlyVoxmillsAnswersAndBoundsTheCopy)
{
    VoxmillLink* link = voxlink_create_udp(160);
    ASSERT_NE(nullptr, link);
    std::vector<std::int16_t> out(8, 0);
    // A time-out is no failure: 0, and the process-wide text stays.
    EXPECT_EQ(0, voxlink_receive(link, out.data(), 8, 20));
    EXPECT_STREQ("", voxlink_last_error());

    Peer voxmill("127.0.0.1", m_send);
    // Both peers use the same port and differ only in address, so the link has to compare the
    // sender's address to tell them apart.
    Peer stranger("127.0.0.2", m_send);
    ASSERT_TRUE(voxmill.bound);
    ASSERT_TRUE(stranger.bound) << "127.0.0.2 is a loopback address on Linux";
    // Another sender is dropped; voxmill's answer behind it is taken.
    stranger.SendTo(m_receive, Bytes({9, 9, 9}));
    voxmill.SendTo(m_receive, Bytes({1, 2, 3, 4, 5}));
    // Five samples came and three fit. The other two go with the datagram: the next receive has
    // room for eight and still answers 0.
    EXPECT_EQ(3, voxlink_receive(link, out.data(), 3, 1000));
    EXPECT_EQ((std::vector<std::int16_t>{1, 2, 3, 0, 0, 0, 0, 0}), out);
    stranger.SendTo(m_receive, Bytes({9}));
    EXPECT_EQ(0, voxlink_receive(link, out.data(), 8, 50)) << "the stranger's datagram is never taken";
    // One byte: nothing to copy, at once. A negative maximum copies nothing.
    voxmill.SendTo(m_receive, {0x7f});
    EXPECT_EQ(0, voxlink_receive(link, out.data(), 8, 1000));
    voxmill.SendTo(m_receive, Bytes({7, 7}));
    EXPECT_EQ(0, voxlink_receive(link, out.data(), -5, 1000));
    // Still the 1 of the first receive; a 7 would mean that the negative maximum had let a copy
    // through.
    EXPECT_EQ(1, out[0]);
    // Too long for the 4096-byte buffer: an error.
    voxmill.SendTo(m_receive, std::vector<std::uint8_t>(4098, 1));
    EXPECT_EQ(-1, voxlink_receive(link, out.data(), 8, 1000));
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // text is left open.
    EXPECT_EQ(0, std::string(voxlink_last_error()).rfind("Failed to receive UDP data: ", 0));
    // Receiving alone does not start voxmill.
    EXPECT_EQ(0, voxlink_is_running(link));
    voxlink_destroy_udp(link);
}

TEST_F(VoxLinkTest, ProcessStartsVoxmillAndStopEndsIt)
{
    VoxmillLink* link = voxlink_create_udp(160);
    ASSERT_NE(nullptr, link);
    EXPECT_EQ(0, voxlink_is_ready(link));
    std::vector<std::int16_t> in(160);
    for (int i = 0; i < 160; ++i) {
        // A ramp from -8000 to 7900 in even steps, so halving is exact: the first sample becomes
        // -4000 and the last 3950. A shifted or shortened answer would show at one of the ends.
        in[i] = std::int16_t(i * 100 - 8000);
    }
    std::vector<std::int16_t> out(160, 0);
    // No voxlink_start comes before this: the call starts the program itself, sends the samples
    // and waits for the answer.
    EXPECT_EQ(160, voxlink_process_udp(link, in.data(), 160, out.data(), 160, 2000)) << voxlink_last_error();
    EXPECT_EQ(in[0] / 2, out[0]);
    EXPECT_EQ(in[159] / 2, out[159]);
    EXPECT_EQ(1, voxlink_is_running(link));
    EXPECT_EQ(1, voxlink_is_ready(link));
    // The pid file is written through the disk queue, so the queue has to run empty before the
    // file is looked for.
    ASSERT_TRUE(diskqueue::Drain(20000));
    EXPECT_TRUE(QFile::exists(ChildPidFile::Path(QStringLiteral("voxmill"))));

    EXPECT_EQ(1, voxlink_stop(link));
    EXPECT_EQ(0, voxlink_is_running(link));
    // The removal is queued as well; looking sooner could still find the file.
    ASSERT_TRUE(diskqueue::Drain(20000));
    EXPECT_FALSE(QFile::exists(ChildPidFile::Path(QStringLiteral("voxmill"))));
    voxlink_destroy_udp(link);
}

TEST_F(VoxLinkTest, AMissingProgramFailsEverySend)
{
    // Replaces the path written by SetUp, and has to come before the link is created.
    Tools::WriteIni(AppPaths::SettingsIniPath(), QStringLiteral("AudioProcessor/Program"),
                    QStringLiteral("/nonexistent/voxmill"));
    VoxmillLink* link = voxlink_create_udp(160);
    std::int16_t samples[2] = {1, 2};
    EXPECT_EQ(-1, voxlink_send(link, samples, 2));
    EXPECT_EQ(0, std::string(voxlink_last_error()).rfind("Failed to start voxmill: ", 0))
        << voxlink_last_error();
    // The failed send leaves nothing half started: a direct start fails too, and so does the
    // combined call.
    EXPECT_EQ(0, voxlink_start(link));
    EXPECT_EQ(-1, voxlink_process_udp(link, samples, 2, samples, 2, 10));
    voxlink_destroy_udp(link);
}
