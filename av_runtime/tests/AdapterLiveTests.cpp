// Live rooms and the automatic engine switch on the stand-in engine: live
// address announcements, the stop and the restart on the worker's clock,
// the switch thresholds of config.ini and the counting of switch reports,
// also those a local tool injects over UDP.

#include "EngineAdapterSupport.h"
#include "base/AppFolders.h"
#include "base/IniFile.h"

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace avrt::test {
namespace {

using namespace QZ::Media;

void SendDatagram(std::uint16_t port, const std::vector<std::uint8_t>& bytes)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
}

std::uint16_t FreeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class SwitchTest : public EngineAdapterTest
{
protected:
    void SetUp() override
    {
        EngineAdapterTest::SetUp();
        WriteEngineSettings("{}");
        QDir().mkpath(QString::fromStdString(AppFolders::ConfigDir()));
        // Each login logs into a folder of its own.
        m_adapter.SetUtcClock([this] { return static_cast<std::time_t>(1700000000 + m_logins++); });
        ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.InitSDK(); }));
        CreateRoom();
    }
    void Relogin()
    {
        Call([&] { return m_adapter.Logout(); });
        ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.Login(kLocal, 42, 2, 0, 0, 0); }));
    }
    void Report(std::int32_t type, std::int32_t code)
    {
        std::thread([&] { m_adapter.InjectSdkSwitchEvent(type, code); }).join();
        Settle();
    }
    std::size_t Reports(const std::string& typeAndCode)
    {
        return Count(RoomLines(), "sdk error " + typeAndCode);
    }

    std::atomic<int> m_logins{0};
};

TEST_F(SwitchTest, ReportsAreCountedPerCodeUpToTheMaximum)
{
    struct Case
    {
        const char* maximum;
        std::size_t fives; // of four reports with code 5
        std::size_t sixes; // of three with code 6
    };
    for (const Case c : {Case{"3", 1, 1}, Case{"1", 4, 3}, Case{"0", 0, 0}, Case{"junk", 0, 0}}) {
        SCOPED_TRACE(c.maximum);
        ASSERT_TRUE(WriteIni(AppFolders::SettingsIniPath(), "AutoSwitchSDK/MaxSDKErrorCodeTimes", c.maximum));
        Relogin();
        const std::size_t fives = Reports("2 5");
        const std::size_t sixes = Reports("2 6");
        for (const std::int32_t code : {5, 6, 5, 6, 5, 6, 5}) {
            Report(2, code);
        }
        EXPECT_EQ(fives + c.fives, Reports("2 5"));
        EXPECT_EQ(sixes + c.sixes, Reports("2 6"));
    }

    // A login starts every count again.
    ASSERT_TRUE(WriteIni(AppFolders::SettingsIniPath(), "AutoSwitchSDK/MaxSDKErrorCodeTimes", "3"));
    Relogin();
    Report(2, 7);
    Report(2, 7);
    Relogin();
    Report(2, 7);
    Report(2, 7);
    EXPECT_EQ(0u, Reports("2 7"));
    Report(2, 7);
    EXPECT_EQ(1u, Reports("2 7"));
}

TEST_F(SwitchTest, ThresholdsGoToTheEngineOnceWhenEnabled)
{
    const std::string ini = AppFolders::SettingsIniPath();
    ASSERT_TRUE(WriteIni(ini, "SdkAutoSwitchThreshold/enable", "1"));
    Relogin();
    const std::string log = FileText(m_adapter.EngineLogPath() + "/korbo.log");
    EXPECT_NE(std::string::npos,
              log.find("Engine::SetAutoSwitchThresholds 30,50,500,30,300,50,300,4,20,10000,10000"))
        << log;
    EXPECT_EQ("0", ReadIni(ini, "SdkAutoSwitchThreshold/enable", ""));

    // Given values replace the defaults; without "enable" nothing is sent.
    ASSERT_TRUE(WriteIni(ini, "SdkAutoSwitchThreshold/CallbackTime", "2"));
    ASSERT_TRUE(WriteIni(ini, "SdkAutoSwitchThreshold/VideoChoppyThreshold", "77"));
    Relogin();
    EXPECT_EQ(std::string::npos,
              FileText(m_adapter.EngineLogPath() + "/korbo.log").find("SetAutoSwitchThresholds"));
    ASSERT_TRUE(WriteIni(ini, "SdkAutoSwitchThreshold/enable", "1"));
    Relogin();
    EXPECT_NE(std::string::npos,
              FileText(m_adapter.EngineLogPath() + "/korbo.log")
                  .find("Engine::SetAutoSwitchThresholds 2,50,500,30,300,50,300,4,20,10000,77"));
}

TEST_F(SwitchTest, InjectedDatagramsReachTheCountingOnTheCallWorker)
{
    const std::uint16_t port = FreeUdpPort();
    const std::string testMode = AppFolders::TestModeIniPath();
    ASSERT_TRUE(WriteIni(testMode, "TestMode/TestSDKErrorEvent", "1"));
    ASSERT_TRUE(WriteIni(testMode, "TestMode/TestSDKErrorEventPort", std::to_string(port)));
    ASSERT_TRUE(WriteIni(AppFolders::SettingsIniPath(), "AutoSwitchSDK/MaxSDKErrorCodeTimes", "1"));
    Relogin();
    ASSERT_NE(nullptr, m_adapter.EventReceiver());
    ASSERT_TRUE(m_adapter.EventReceiver()->WaitReady(5000));
    EXPECT_EQ(port, m_adapter.EventReceiver()->Port());

    SendDatagram(port, {0x02, 0, 0, 0, 0x05, 0, 0, 0});
    ASSERT_TRUE(Eventually([&] { return Reports("2 5") == 1; }));
    SendDatagram(port, {0xFF, 0xFF, 0xFF, 0xFF, 0x06, 0x01, 0, 0});
    ASSERT_TRUE(Eventually([&] { return Reports("4294967295 262") == 1; }));
}

TEST(EngineEventUdpReceiverTest, ADatagramOfAnotherSizeEndsTheReceiver)
{
    for (const std::size_t size : {7u, 9u, 0u}) {
        SCOPED_TRACE(size);
        std::atomic<int> reports{0};
        EngineEventUdpReceiver receiver(
            [&](std::int32_t type, std::int32_t code) { reports += type * 10 + code; }, 0);
        ASSERT_TRUE(receiver.WaitReady(5000));
        const std::uint16_t port = receiver.Port();
        SendDatagram(port, {1, 0, 0, 0, 2, 0, 0, 0});
        ASSERT_TRUE(Eventually([&] { return reports.load() == 12; }));
        SendDatagram(port, std::vector<std::uint8_t>(size, 0));
        ASSERT_TRUE(Eventually([&] { return receiver.Ended(); }));
        SendDatagram(port, {1, 0, 0, 0, 2, 0, 0, 0});
        receiver.Stop();
        EXPECT_EQ(12, reports.load());
    }
}

TEST(EngineEventUdpReceiverTest, StopEndsAWaitingReceiverAndABusyPortEndsIt)
{
    EngineEventUdpReceiver first([](std::int32_t, std::int32_t) {}, 0);
    ASSERT_TRUE(first.WaitReady(5000));
    EngineEventUdpReceiver second([](std::int32_t, std::int32_t) {}, first.Port());
    EXPECT_FALSE(second.WaitReady(5000));
    EXPECT_TRUE(second.Ended());
    first.Stop();
    EXPECT_TRUE(first.Ended());
}

class LiveTest : public EngineAdapterTest
{
protected:
    void SetUp() override
    {
        EngineAdapterTest::SetUp();
        WriteEngineSettings("{}");
        StartEngine(2, 0);
        CreateRoom();
        SetMode(AV_MODE_LIVE);
    }
    void SetMode(int mode)
    {
        Call([&] { return MediaEngine::SDK()->ChangeMode(mode) == 0 ? com::S_OK : com::E_FAIL; });
    }
    void Announce(const std::string& text)
    {
        auto* event = new EngineLiveUrlUpdateEvent;
        event->text = text;
        Raise(event);
    }
    static std::string Announcement(const char* version, const char* room, const char* action)
    {
        return std::string("{\"version\":\"") + version + "\",\"user_id\":\"20002\",\"room_id\":\"" + room +
               "\",\"action\":\"" + action + "\",\"url\":\"live://20002\"}";
    }
    void LiveEvent(int value)
    {
        auto* event = new EngineLiveEvent;
        event->userId = "20002";
        event->value = value;
        Raise(event);
    }
    std::size_t Running() { return m_adapter.VideoPublisherEntries(20002, true); }
    std::size_t Stopped() { return m_adapter.VideoPublisherEntries(20002, false); }
};

TEST_F(LiveTest, AnnouncementsStartAndWithdrawAMembersStream)
{
    // Not an object, another version, another room: ignored.
    for (const std::string& text :
         {std::string("[1]"), std::string("not json"), Announcement("2", "7001", "start"),
          Announcement("1", "7002", "start"), std::string("{\"version\":1}")}) {
        Announce(text);
        EXPECT_EQ(0u, Running()) << text;
    }
    Announce(Announcement("1", "7001", "START"));
    EXPECT_EQ(1u, Running());
    EXPECT_EQ("20002", m_adapter.RenderUser());
    Announce(Announcement("1", "7001", "start"));
    EXPECT_EQ(2u, Running());
    Announce(Announcement("1", "7001", "stop"));
    EXPECT_EQ(0u, Running());
    EXPECT_TRUE(m_adapter.RenderUser().empty());
}

TEST_F(LiveTest, AStoppedStreamRestartsFiveSecondsLater)
{
    Announce(Announcement("1", "7001", "start"));
    LiveEvent(2);
    EXPECT_EQ(1u, Stopped());
    EXPECT_TRUE(m_adapter.RenderUser().empty());
    // A second stop while the restart is pending does nothing.
    LiveEvent(2);
    AdvanceClock(4999);
    EXPECT_EQ(1u, Stopped());
    AdvanceClock(1);
    EXPECT_EQ(1u, Running());
    EXPECT_EQ("20002", m_adapter.RenderUser());

    // Picture changes stop nothing.
    LiveEvent(0);
    LiveEvent(7);
    EXPECT_EQ(1u, Running());

    // In realtime mode the stop does nothing, the restart finds nothing.
    SetMode(AV_MODE_REALTIME);
    LiveEvent(2);
    EXPECT_EQ(1u, Running());
    AdvanceClock(5000);
    EXPECT_EQ(1u, Running());
    // The pending restart was used up: live again, a stop works at once.
    SetMode(AV_MODE_LIVE);
    LiveEvent(2);
    EXPECT_EQ(1u, Stopped());
}

} // namespace
} // namespace avrt::test
