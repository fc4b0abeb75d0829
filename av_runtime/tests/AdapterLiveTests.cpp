// Live rooms and the automatic engine switch on the stand-in engine: live
// address announcements, the stop and the restart on the worker's clock,
// a member's broadcast pulled through the relay, announcements the adapter
// must refuse, the switch thresholds of config.ini and the counting of
// switch reports, also those a local tool injects over UDP.

#include "EngineAdapterSupport.h"
#include "LogText.h"
#include "base/AppFolders.h"
#include "base/IniFile.h"
#include "base/TextConvert.h"
#include "korbo/MediaWire.h"
#include "korbo/TestPattern.h"
#include "testsupport/TestEnv.h"

#include <QProcess>
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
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

// The runtime log of one test, read once the writer stopped.
class RuntimeLog
{
public:
    RuntimeLog() : m_path(testsupport::TempHome().toStdString() + "/live-runtime.log")
    {
        std::remove(m_path.c_str());
        EXPECT_EQ(com::S_OK, CLogBase::GetInstance().Start(CTextConvert(m_path.c_str()).GetWide()));
    }
    ~RuntimeLog() { CLogBase::GetInstance().Stop(); }
    std::string Text()
    {
        CLogBase::GetInstance().Stop();
        return LogFileText(m_path);
    }

private:
    std::string m_path;
};

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

class LiveStreamTest : public EngineAdapterTest
{
protected:
    std::size_t Entries(std::uint64_t member, bool active)
    {
        std::size_t n = 0;
        Call([&] {
            n = m_adapter.VideoPublisherEntries(member, active);
            return com::S_OK;
        });
        return n;
    }
    // A live room of engine 8 entered with a window bound to the member.
    void EnterLiveRoom(const Window& window, std::uint64_t member)
    {
        StartEngine(2, 0);
        Call([&] { return m_adapter.SetConfig(u"live", u"1"); });
        CreateRoom();
        Call([&] { return m_adapter.SetVideoPreviewWnd(member, window.Id()); });
        ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.EnterRoom(kRoom); }));
    }
};

// A second member (korbo-probe) publishes in the live room: the relay
// announces its stream, the adapter pulls it into the member's window and
// the first picture starts the member's video stream for the room; when
// the member leaves, the stream's end reaches the adapter as live event 2
// and the withdrawal removes the member's entry and stops its stream.
TEST_F(LiveStreamTest, AMembersBroadcastIsPulledIntoItsWindowUntilItStops)
{
    RuntimeLog log;
    ASSERT_TRUE(StartBackend());
    WriteEngineSettings(RelaySettings());
    Window peer(0x5301);
    EnterLiveRoom(peer, 20002);
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "enter 7001 0"); }));

    QProcess probe;
    probe.setProgram(testsupport::BinDir() + "/korbo-probe");
    probe.setArguments({"--user", "20002", "--session", "7001", "--relay",
                        QString("127.0.0.1:%1").arg(m_backend.MediaPort()), "--seconds", "30"});
    m_backend.GiveProbeToken(probe, 20002);
    probe.start();
    ASSERT_TRUE(probe.waitForStarted(testsupport::Patience(5000)));

    ASSERT_TRUE(Eventually([&] { return Entries(20002, true) == 1; }, 10000));
    std::uint32_t previous = 0;
    int increases = 0;
    ASSERT_TRUE(Eventually(
        [&] {
            render::Frame frame;
            std::uint32_t counter = 0;
            std::uint32_t sender = 0;
            if (peer.Target()->CopyLatest(&frame) &&
                ReadCounterPattern(frame.bgra.data(), frame.width, frame.height, frame.width * 4, &counter,
                                   &sender) &&
                counter != previous) {
                EXPECT_EQ(20002u, sender);
                EXPECT_GT(counter, previous);
                previous = counter;
                ++increases;
            }
            return increases >= 5;
        },
        10000));
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "start 20002 2:20002"); }, 10000));

    probe.terminate();
    ASSERT_TRUE(testsupport::Ended(probe, 10000));
    ASSERT_TRUE(Eventually([&] { return Entries(20002, true) + Entries(20002, false) == 0; }, 10000));
    EXPECT_TRUE(Eventually([&] { return Contains(RoomLines(), "stop 20002 2 2:20002"); }, 10000));
    AdvanceClock(5000); // the restart finds no entry
    EXPECT_EQ(0u, Entries(20002, true));
    const std::string text = log.Text();
    EXPECT_EQ(1u, Occurrences(text, "UID:20002, Event:0")) << "the picture showed";
    EXPECT_EQ(1u, Occurrences(text, "UID:20002, Event:2")) << "the stream's end";
}

// A relay of the test's own sends announcements that the adapter refuses,
// then a good one as a fence: each refused one leaves a log line and
// nothing else (no entry, no pull), the fence is pulled.
TEST_F(LiveStreamTest, RefusedAnnouncementsLeaveALogLineAndNothingElse)
{
    using korbo::wire::Type;
    using korbo::wire::Writer;
    const int relay = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(relay, reinterpret_cast<sockaddr*>(&address), sizeof address));
    socklen_t length = sizeof address;
    getsockname(relay, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t port = ntohs(address.sin_port);
    struct Closer
    {
        int fd;
        ~Closer() { close(fd); }
    } closer{relay};
    sockaddr_in engine{};
    // The next datagram of the type, remembering who sent it; empty when none came in time.
    const auto receive = [&](Type wanted) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(8000));
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd fd{relay, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0) {
                continue;
            }
            std::vector<std::uint8_t> bytes(2048);
            socklen_t size = sizeof engine;
            const ssize_t n =
                recvfrom(relay, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&engine), &size);
            if (n > 4 && static_cast<Type>(bytes[4]) == wanted) {
                bytes.resize(static_cast<std::size_t>(n));
                return bytes;
            }
        }
        return std::vector<std::uint8_t>();
    };
    const auto send = [&](const std::vector<std::uint8_t>& bytes) {
        sendto(relay, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&engine), sizeof engine);
    };

    RuntimeLog log;
    WriteEngineSettings("{\"relay\": \"127.0.0.1:" + std::to_string(port) + "\", \"lostAfterMs\": 60000}");
    Window peer(0x5302);
    EnterLiveRoom(peer, 20002);
    ASSERT_FALSE(receive(Type::Join).empty());
    send(Writer(Type::JoinOk, 8).Str16("{}").U16(0).Bytes());
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "enter 7001 0"); }));

    const auto announcement = [](const std::string& version, const std::string& room,
                                 const std::string& user) {
        return "{\"version\":" + version + ",\"user_id\":\"" + user + "\",\"room_id\":" + room +
               ",\"action\":\"start\",\"url\":\"korbo-live://127.0.0.1:1/live/1\"}";
    };
    struct Case
    {
        std::string text;
        const char* line;
    };
    const Case refused[] = {
        {"[1]", "not a JSON object: ignored"},
        {"not json", "not a JSON object: ignored"},
        {"", "not a JSON object: ignored"},
        {announcement("\"2\"", "\"7001\"", "20002"), "version [2] not handled"},
        {announcement("1", "\"7001\"", "20002"), "version [] not handled"},
        {announcement("\"1\"", "\"7002\"", "20002"), "room 7002 is not this room: ignored"},
        {announcement("\"1\"", "7001", "20002"), "room  is not this room: ignored"},
    };
    for (const Case& c : refused) {
        send(Writer(Type::LiveAnnounce, 8).Str16(c.text).Bytes());
    }
    // Cut short on the wire: the engine drops it.
    std::vector<std::uint8_t> cut =
        Writer(Type::LiveAnnounce, 8).Str16(announcement("\"1\"", "\"7001\"", "20002")).Bytes();
    cut.resize(cut.size() - 3);
    send(cut);
    const std::string fence =
        "{\"version\":\"1\",\"user_id\":\"30003\",\"room_id\":\"7001\",\"action\":\"start\","
        "\"url\":\"korbo-live://127.0.0.1:" +
        std::to_string(port) + "/live/5\"}";
    send(Writer(Type::LiveAnnounce, 8).Str16(fence).Bytes());

    const std::vector<std::uint8_t> pull = receive(Type::LivePull);
    ASSERT_FALSE(pull.empty());
    EXPECT_EQ(Writer(Type::LivePull, 8).Str8("5").Bytes(), pull) << "only the fence is pulled";
    EXPECT_EQ(1u, Entries(30003, true));
    EXPECT_EQ(0u, Entries(20002, true));
    EXPECT_TRUE(m_adapter.RenderUser() == "30003");

    const std::string engineLog = FileText(m_adapter.EngineLogPath() + "/korbo.log");
    EXPECT_EQ(1u, Occurrences(engineLog, "Engine::StartLive")) << engineLog;
    EXPECT_EQ(1u, Occurrences(engineLog, "dropped a malformed datagram of type 12")) << engineLog;
    const std::string text = log.Text();
    EXPECT_EQ(std::size(refused) + 1, Occurrences(text, "Invoke Start[url:"));
    for (const Case& c : refused) {
        const auto same = std::count_if(std::begin(refused), std::end(refused),
                                        [&](const Case& o) { return std::string(o.line) == c.line; });
        EXPECT_EQ(static_cast<std::size_t>(same), Occurrences(text, c.line)) << c.text;
    }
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

// Stops at every point of the loop's life, with the descriptors counted:
// the loop alone closes its socket (under the thread sanitizer a close from
// Stop races the loop's receive).
TEST(EngineEventUdpReceiverTest, StopAtAnyPointClosesTheSocketOnce)
{
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    const auto before = openDescriptors();
    for (int round = 0; round < 40; ++round) {
        EngineEventUdpReceiver receiver([](std::int32_t, std::int32_t) {}, 0);
        if (round % 2 == 1) {
            ASSERT_TRUE(receiver.WaitReady(5000));
        }
        receiver.Stop();
        EXPECT_TRUE(receiver.Ended());
        EXPECT_EQ(0, receiver.Port());
    }
    EXPECT_EQ(before, openDescriptors());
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
