// Rooms through the back-end's media relay: entry, a failed first entry, a
// lost session and its recovery on the adapter's backing-off timer, the
// test modes, and a second member (korbo-probe) moving real media.

#include "EngineAdapterSupport.h"
#include "korbo/TestPattern.h"
#include "testsupport/TestEnv.h"

#include <QProcess>
#include <QRegularExpression>
#include <functional>

namespace avrt::test {
namespace {

using namespace QZ::Media;

class SessionTest : public EngineAdapterTest
{
protected:
    void StartWith(const std::string& extra = std::string(), int lostAfterMs = 1500)
    {
        ASSERT_TRUE(StartBackend());
        WriteEngineSettings(RelaySettings(extra, lostAfterMs));
        StartEngine(2, 0);
    }
    std::size_t Entries() { return Count(RoomLines(), "audio state 0"); }
};

TEST_F(SessionTest, EnterRoomUsesTheCreatedRoomsSession)
{
    StartWith();
    CreateRoom();
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.EnterRoom(999); }));
    EXPECT_EQ("7001", m_adapter.SessionId());
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "enter 7001 0"); }));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.LeaveRoom(7001); }));
    Settle();
    EXPECT_TRUE(Contains(RoomLines(), "leave 7001 0"));
}

TEST_F(SessionTest, FailedFirstEntryReportsEnterFailureAndSchedulesNothing)
{
    StartWith(", \"faults\": [{\"fault\": \"joinRefused\", \"onCall\": \"EnterSession\"}]");
    CreateRoom();
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.EnterRoom(kRoom); }));
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "enter 7001 -1"); }));
    const std::size_t entries = Entries();
    AdvanceClock(kRecoverDelayMs * 2);
    EXPECT_EQ(entries, Entries()) << "no re-entry";
    EXPECT_FALSE(m_adapter.Reconnecting());
    EXPECT_EQ(std::vector<std::string>{"started 0"}, RuntimeLines());
}

TEST_F(SessionTest, LostSessionIsReenteredAtOnceThenBackingOffAndRestoresMedia)
{
    // The session drops when the test asks for an encode change; the first
    // re-entry is refused too.
    StartWith(
        ", \"faults\": [{\"fault\": \"sessionLost\", \"onCall\": \"SetEncodeResolution\", \"count\": 1}]");
    EnterRoom();
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.PublishAudio(1); }));
    Call([&] { return m_adapter.ResetEncodeResolution(640, 360); });
    ASSERT_TRUE(Eventually([&] { return Contains(RuntimeLines(), "reconnecting"); }));
    Settle();
    EXPECT_TRUE(m_adapter.Reconnecting());

    const std::size_t lostAt = Entries();
    AdvanceClock(kFirstRecoverDelayMs - 1);
    EXPECT_EQ(lostAt, Entries()) << "too early";
    AdvanceClock(1);
    EXPECT_EQ(lostAt + 1, Entries()) << "first re-entry";

    // The refused attempt schedules the next one; it comes up.
    for (int tick = 0; tick < 40 && Count(RuntimeLines(), "started 0") < 2; ++tick) {
        AdvanceClock(kRecoverDelayMs);
        Eventually([&] { return Count(RuntimeLines(), "started 0") == 2; }, 100);
    }
    Settle();
    EXPECT_EQ(2u, Count(RuntimeLines(), "started 0"));
    EXPECT_GE(Entries(), lostAt + 2);
    EXPECT_FALSE(m_adapter.Reconnecting());
    EXPECT_EQ(1u, Count(RoomLines(), "enter 7001 0")) << "recovery is not a second entry";
    EXPECT_EQ(2u, Count(RoomLines(), "open 2 1")) << "microphone published again";
}

// A re-entry that the engine refuses at once (no state change follows) is
// tried again on the timer, not given up.
TEST_F(SessionTest, ARefusedReentryIsTriedAgain)
{
    StartWith(", \"faults\": [{\"fault\": \"sessionLost\", \"onCall\": \"SetEncodeResolution\"}, "
              "{\"fault\": \"enterError\", \"onCall\": \"LeaveSession\"}]");
    EnterRoom();
    Call([&] { return m_adapter.ResetEncodeResolution(640, 360); });
    ASSERT_TRUE(Eventually([&] { return Contains(RuntimeLines(), "reconnecting"); }));
    Settle();
    const std::size_t lostAt = Entries();
    AdvanceClock(kFirstRecoverDelayMs);
    EXPECT_EQ(lostAt + 1, Entries()) << "the first re-entry, refused at once";
    EXPECT_TRUE(m_adapter.Reconnecting());
    // The next try waits twice as long.
    AdvanceClock(2 * kFirstRecoverDelayMs - 1);
    EXPECT_EQ(lostAt + 1, Entries()) << "too early";
    AdvanceClock(1);
    EXPECT_EQ(lostAt + 2, Entries()) << "tried again";
    for (int tick = 0; tick < 10 && Count(RuntimeLines(), "started 0") < 2; ++tick) {
        AdvanceClock(kRecoverDelayMs);
        Eventually([&] { return Count(RuntimeLines(), "started 0") == 2; }, 500);
    }
    Settle();
    EXPECT_EQ(2u, Count(RuntimeLines(), "started 0"));
    EXPECT_FALSE(m_adapter.Reconnecting());
}

TEST_F(SessionTest, TotalLossReconnectsAndResumesOnceTheNetworkIsBack)
{
    StartWith();
    EnterRoom();
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.PublishAudio(1); }));
    const auto impair = [&](int loss) {
        return m_backend.Post("/media/impair",
                              QString("{\"session\": \"7001\", \"kind\": 8, \"lossPercent\": %1, "
                                      "\"delayMs\": 0}")
                                  .arg(loss)
                                  .toUtf8());
    };
    ASSERT_EQ(200, impair(100));
    ASSERT_TRUE(Eventually([&] { return Contains(RuntimeLines(), "reconnecting"); }, 10000));
    ASSERT_EQ(200, impair(0));
    for (int tick = 0; tick < 40 && Count(RuntimeLines(), "started 0") < 2; ++tick) {
        AdvanceClock(kRecoverDelayMs);
        Eventually([&] { return Count(RuntimeLines(), "started 0") == 2; }, 500);
    }
    Settle();
    EXPECT_EQ(2u, Count(RuntimeLines(), "started 0"));
    EXPECT_EQ(2u, Count(RoomLines(), "open 2 1")) << "microphone published again";
    EXPECT_EQ(1u, Count(RoomLines(), "enter 7001 0"));
}

TEST_F(SessionTest, FailedAnswerToAModeSwitchStartsTheRecovery)
{
    // The switch's leave arms a refusal of the next entry: the new session
    // answers 1 -> 6, which in normal mode is a lost session.
    StartWith(", \"faults\": [{\"fault\": \"joinRefused\", \"onCall\": \"LeaveSession\"}]");
    EnterRoom();
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.SwitchRoomMode(AVRoomModeClass, 0, 0, 0); }));
    ASSERT_TRUE(Eventually([&] { return Contains(RuntimeLines(), "reconnecting"); }));
    Settle();
    EXPECT_TRUE(m_adapter.Reconnecting());
    for (int tick = 0; tick < 40 && Count(RuntimeLines(), "started 0") < 2; ++tick) {
        AdvanceClock(kRecoverDelayMs);
        Eventually([&] { return Count(RuntimeLines(), "started 0") == 2; }, 100);
    }
    EXPECT_EQ(2u, Count(RuntimeLines(), "started 0"));
    EXPECT_EQ(1u, Count(RoomLines(), "enter 7001 0"));
}

TEST_F(SessionTest, EngineCrashEndsTheRuntimeCleanly)
{
    StartWith(", \"faults\": [{\"fault\": \"crash\", \"onCall\": \"SetEncodeResolution\"}]");
    EnterRoom();
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.PublishAudio(1); }));
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.ResetEncodeResolution(640, 360); }));
    // Every later engine call fails; leaving and shutting down still end.
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.PublishVideo(1); }));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.LeaveRoom(kRoom); }));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.Logout(); }));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.UnInitSDK(); }));
    Settle();
    EXPECT_TRUE(Contains(RoomLines(), "leave 7001 0"));
    EXPECT_TRUE(Contains(RuntimeLines(), "stopped 0"));
}

TEST_F(SessionTest, EchoAndAutoTestModesEnterTheirOwnSessionsAndComeBack)
{
    StartWith();
    Window local(0x5101);
    EnterRoom();
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.SetVideoPreviewWnd(kLocal, local.Id()); }));
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.PublishVideo(1); })); // the camera gives frames

    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.SwitchRoomMode(AVRoomModeEchoTest, 0, 0, 0); }));
    EXPECT_EQ("echo", m_adapter.SessionId());

    Call([&] { return m_adapter.SetConfig(u"AutoTest", u"1"); });
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.SwitchRoomMode(AVRoomModeEchoTest, 0, 0, 0); }));
    const std::string autoTest = m_adapter.SessionId();
    EXPECT_EQ(0u, autoTest.rfind("ittest_10001_", 0)) << autoTest;
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "room id " + autoTest); }));

    // Back to the class: preview and audio restored, video not published.
    const std::uint64_t framesBefore = local.Frames();
    const std::size_t cameraOpens = Count(RoomLines(), "open 1 1");
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.SwitchRoomMode(AVRoomModeClass, 1, 0, 1); }));
    EXPECT_EQ("7001", m_adapter.SessionId());
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "open 2 1"); }));
    EXPECT_EQ(cameraOpens, Count(RoomLines(), "open 1 1")) << "video not published again";
    EXPECT_TRUE(Eventually([&] { return local.Frames() > framesBefore + 3; })) << "local preview runs";
}

// Reads the counter of the newest frame in a target; false when none reads.
bool LatestCounter(const Window& window, std::uint32_t* counter, std::uint32_t* sender)
{
    render::Frame frame;
    return window.Target()->CopyLatest(&frame) &&
           ReadCounterPattern(frame.bgra.data(), frame.width, frame.height, frame.width * 4, counter, sender);
}

TEST_F(SessionTest, TwoMembersMoveRealMediaThroughTheRelay)
{
    // Under 10 % loss three keep-alive answers in a row go missing now and
    // then, and a loaded machine delays them further: the short loss time of
    // the recovery tests would drop the session. This test is about media.
    StartWith(std::string(), 10000);
    constexpr std::uint64_t kPeer = 20002;
    Window local(0x5201);
    Window peerWindow(0x5202);
    EnterRoom();
    Call([&] { return m_adapter.SetVideoPreviewWnd(kLocal, local.Id()); });
    Call([&] { return m_adapter.SetVideoPreviewWnd(kPeer, peerWindow.Id()); });
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.SubscribeVideo(1); }));
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.PublishVideo(1); }));
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.PublishAudio(1); }));

    QProcess probe;
    probe.setProgram(testsupport::BinDir() + "/korbo-probe");
    probe.setArguments({"--user", "20002", "--session", "7001", "--relay",
                        QString("127.0.0.1:%1").arg(m_backend.MediaPort()), "--seconds", "30"});
    m_backend.GiveProbeToken(probe, 20002);
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start();
    ASSERT_TRUE(probe.waitForStarted(testsupport::Patience(5000)));

    // The peer's streams reach the host and its video is rendered in order.
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "start 20002 2:20002"); }, 10000));
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "start 20002 1:20002"); }, 10000));
    std::uint32_t previous = 0;
    int increases = 0;
    ASSERT_TRUE(Eventually(
        [&] {
            std::uint32_t counter = 0;
            std::uint32_t sender = 0;
            if (LatestCounter(peerWindow, &counter, &sender) && counter != previous) {
                EXPECT_EQ(kPeer, sender);
                EXPECT_GT(counter, previous);
                previous = counter;
                ++increases;
            }
            return increases >= 5;
        },
        10000));

    // Our media reached the peer: it prints our frame counters.
    QByteArray heard;
    ASSERT_TRUE(Eventually(
        [&] {
            probe.waitForReadyRead(testsupport::Patience(20));
            heard += probe.readAllStandardOutput();
            return heard.contains("frame from 10001: counter");
        },
        10000))
        << heard.toStdString();

    // Statistics: with exactly two bound members the other one is the peer.
    std::int32_t rtt = -1;
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.GetAudioRTT(&rtt); }));
    EXPECT_GE(rtt, 0);
    std::int32_t peerRtt = -1;
    EXPECT_TRUE(Eventually(
        [&] { return Call([&] { return m_adapter.GetPeerVideoP2PRTT(&peerRtt); }) == com::S_OK; }));
    Window third(0x5203);
    Call([&] { return m_adapter.SetVideoPreviewWnd(30003, third.Id()); });
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.GetPeerVideoP2PRTT(&peerRtt); }))
        << "three members: no peer";
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.GetVideoRTT(&rtt); }));
    std::int32_t figures[3] = {-7, -7, -7};
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.GetRTTStatics(figures, 2, nullptr, 3); }));
    EXPECT_GE(figures[0], 0);
    EXPECT_EQ(-7, figures[2]) << "only as many figures as asked for";

    // Loss on the relay shows in the loss figures.
    const auto impair = [&](int loss) {
        return m_backend.Post(
            "/media/impair",
            QString("{\"session\": \"7001\", \"kind\": 8, \"lossPercent\": %1, \"delayMs\": 0}")
                .arg(loss)
                .toUtf8());
    };
    ASSERT_EQ(200, impair(10));
    double lossDown = 0;
    EXPECT_TRUE(Eventually(
        [&] {
            return Call([&] { return m_adapter.GetVideoLossDown(&lossDown); }) == com::S_OK &&
                   lossDown > 0.01;
        },
        10000));
    ASSERT_EQ(200, impair(0));
    ASSERT_FALSE(Contains(RuntimeLines(), "reconnecting")) << "light loss keeps the session";

    // The peer leaves: its streams stop.
    probe.terminate();
    ASSERT_TRUE(testsupport::Ended(probe, 5000));
    EXPECT_TRUE(Eventually([&] { return Contains(RoomLines(), "stop 20002 2 2:20002"); }, 10000));
    Call([&] { return m_adapter.LeaveRoom(kRoom); });
}

// The microphone the room publishes is heard by the other member, and the
// microphone chosen in class is the one it hears (the stand-in's second one
// plays 660 Hz, the first 440 Hz).
TEST_F(SessionTest, APublishedMicrophoneIsHeardAndAChangedOneChangesTheTone)
{
    StartWith(R"(, "microphones": [{"id": "mic-a", "name": "Microphone A"},
                                   {"id": "mic-b", "name": "Microphone B", "toneHz": 660}])",
              10000);
    EnterRoom();
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.StartAudio(0, 0, 1); }));

    QProcess probe;
    probe.setProgram(testsupport::BinDir() + "/korbo-probe");
    probe.setArguments({"--user", "20002", "--session", "7001", "--relay",
                        QString("127.0.0.1:%1").arg(m_backend.MediaPort()), "--seconds", "40"});
    m_backend.GiveProbeToken(probe, 20002);
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start();
    ASSERT_TRUE(probe.waitForStarted(testsupport::Patience(5000)));

    // The last tone levels the peer printed: 440 Hz and 660 Hz.
    QByteArray heard;
    const QRegularExpression levels(R"(tone level ([0-9.]+) \(440 Hz\) ([0-9.]+) \(660 Hz\))");
    // Waits until the peer's latest levels (440 Hz, 660 Hz) pass the check.
    const auto hears = [&](const std::function<bool(double, double)>& check) {
        return Eventually(
            [&] {
                probe.waitForReadyRead(testsupport::Patience(20));
                heard += probe.readAllStandardOutput();
                const int end = heard.lastIndexOf('\n');
                const int start = heard.lastIndexOf("tone level", end);
                if (start < 0) {
                    return false;
                }
                const auto match = levels.match(QString::fromLatin1(heard.mid(start, end - start)));
                return match.hasMatch() && check(match.captured(1).toDouble(), match.captured(2).toDouble());
            },
            15000);
    };
    EXPECT_TRUE(hears([](double low, double high) { return low > 0.01 && low > 10 * high; }))
        << heard.right(2000).toStdString();
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.ChangeMicDevice(1); }));
    heard.clear();
    EXPECT_TRUE(hears([](double low, double high) { return high > 0.01 && high > 10 * low; }))
        << heard.right(2000).toStdString();

    // Muted, the peer hears neither.
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.PublishAudio(0); }));
    heard.clear();
    EXPECT_TRUE(hears([](double low, double high) { return low < 0.001 && high < 0.001; }))
        << heard.right(2000).toStdString();
    probe.terminate();
    ASSERT_TRUE(testsupport::Ended(probe, 5000));
    Call([&] { return m_adapter.LeaveRoom(kRoom); });
}

// One member shares its screen through the adapter: the frames it hands
// over (a counter pattern with a sender id of their own, no camera open)
// reach the other member's render target, in order.
TEST_F(SessionTest, SharedScreenFramesReachTheOtherMembersWindow)
{
    StartWith(std::string(), 10000);
    EnterRoom();
    const int frameRate = 15;
    const int width = kPatternWidth;
    const int height = kPatternHeight;
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.StartScreenSharing(frameRate, width, height); }));

    QProcess probe;
    probe.setProgram(testsupport::BinDir() + "/korbo-probe");
    probe.setArguments({"--user", "20002", "--session", "7001", "--relay",
                        QString("127.0.0.1:%1").arg(m_backend.MediaPort()), "--seconds", "30"});
    m_backend.GiveProbeToken(probe, 20002);
    probe.start();
    ASSERT_TRUE(probe.waitForStarted(testsupport::Patience(5000)));

    constexpr std::uint32_t kScreenSender = 777001;
    std::vector<std::uint8_t> luma(static_cast<std::size_t>(width * height));
    std::vector<std::uint8_t> bgra(luma.size() * 4);
    std::uint32_t pushed = 0;
    std::vector<std::uint32_t> seen;
    QByteArray printed;
    const QRegularExpression line("frame from 10001: counter (\\d+) \\(sender (\\d+)\\)");
    ASSERT_TRUE(Eventually(
        [&] {
            // A new screen picture each look, as a capture thread would give them.
            DrawCounterPattern(luma.data(), width, width, height, ++pushed, kScreenSender);
            for (std::size_t i = 0; i < luma.size(); ++i) {
                std::fill_n(bgra.begin() + static_cast<std::ptrdiff_t>(i * 4), 3, luma[i]);
                bgra[i * 4 + 3] = 255;
            }
            EXPECT_EQ(com::S_OK,
                      m_adapter.SendScreenFrame(bgra.data(), static_cast<int>(bgra.size()), width, height));
            probe.waitForReadyRead(testsupport::Patience(30));
            printed += probe.readAllStandardOutput();
            for (auto it = line.globalMatch(QString::fromUtf8(printed)); it.hasNext();) {
                const auto match = it.next();
                EXPECT_EQ(kScreenSender, match.captured(2).toUInt()) << "only the screen is sent";
                const std::uint32_t counter = match.captured(1).toUInt();
                if (seen.empty() || counter != seen.back()) {
                    seen.push_back(counter);
                }
            }
            printed = printed.mid(printed.lastIndexOf('\n') + 1);
            return seen.size() >= 5;
        },
        20000))
        << printed.toStdString();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(seen.back(), pushed);

    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StopScreenSharing(); }));
    probe.terminate();
    ASSERT_TRUE(testsupport::Ended(probe, 5000));
    Call([&] { return m_adapter.LeaveRoom(kRoom); });
}

} // namespace
} // namespace avrt::test
