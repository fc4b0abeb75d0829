// Local camera and microphone, members' windows and the remote media events
// (handed over as the engine's threads do), devices, and the configuration
// keys, on the stand-in engine without a session.

#include "EngineAdapterSupport.h"
#include "base/AppFolders.h"
#include "base/TextConvert.h"

#include <fstream>

namespace avrt::test {
namespace {

using namespace QZ::Media;

class MediaTest : public EngineAdapterTest
{
protected:
    void SetUp() override
    {
        EngineAdapterTest::SetUp();
        WriteEngineSettings(
            "{\"cameras\": [{\"id\": \"cam-0\", \"name\": \"Front\"}, {\"id\": \"cam-1\", \"name\": "
            "\"Side\"}, {\"id\": \"cam-2\", \"name\": \"Top\"}, {\"id\": \"cam-3\", \"name\": "
            "\"Desk\"}]}");
    }
    void Publish(const std::string& user, int mediaType, int status)
    {
        auto* event = new EngineMediaPublishStatusEvent;
        event->userId = user;
        event->mediaType = mediaType;
        event->publishStatus = status;
        Raise(event);
    }
    template <class E> void UserEvent(const std::string& user)
    {
        auto* event = new E;
        event->userId = user;
        Raise(event);
    }
    std::size_t Lines(const std::string& prefix)
    {
        std::size_t n = 0;
        for (const std::string& line : RoomLines()) {
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
    HRESULT Bind(std::uint64_t endpoint, AVWindow window)
    {
        return Call([&] { return m_adapter.SetVideoPreviewWnd(endpoint, window); });
    }
};

TEST_F(MediaTest, MembersWindowsFollowPublicationAndBinding)
{
    StartEngine(2, 0);
    CreateRoom();
    Window first(0x6101);
    Window second(0x6102);
    Window third(0x6103);

    // Published before a window is bound: no render until the binding.
    Publish("20002", kMediaVideo, 0);
    EXPECT_TRUE(Contains(RoomLines(), "start 20002 2:20002"));
    EXPECT_EQ(0u, Lines("subscribed 20002"));
    EXPECT_EQ(com::S_OK, Bind(20002, first.Id()));
    Settle();
    EXPECT_EQ(1u, Lines("subscribed 20002 2:20002 1"));

    // The same window again does not restart the render; a new one moves it
    // and asks the old window to repaint.
    EXPECT_EQ(com::S_OK, Bind(20002, first.Id()));
    Settle();
    EXPECT_EQ(1u, Lines("subscribed 20002"));
    const std::uint64_t repaints = first.Repaints();
    EXPECT_EQ(com::S_OK, Bind(20002, second.Id()));
    Settle();
    EXPECT_EQ(2u, Lines("subscribed 20002 2:20002 1"));
    EXPECT_EQ(repaints + 1, first.Repaints());

    // A member that does not publish keeps the binding for later.
    EXPECT_EQ(com::S_OK, Bind(30003, third.Id()));
    Settle();
    EXPECT_EQ(0u, Lines("subscribed 30003"));
    Publish("30003", kMediaVideo, 0);
    EXPECT_EQ(1u, Lines("subscribed 30003 2:30003 1"));

    AVWindow window = 99;
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.GetVideoPreviewWnd(20002, &window); }));
    EXPECT_EQ(second.Id(), window);
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.GetVideoPreviewWnd(40004, &window); }));
    EXPECT_EQ(0u, window);
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.GetVideoPreviewWnd(20002, nullptr); }));
    EXPECT_EQ(com::E_FAIL, Bind(0, first.Id()));

    // Withdrawn: the render stops, the window repaints, the stream goes.
    const std::uint64_t secondRepaints = second.Repaints();
    Publish("20002", kMediaVideo, 1);
    EXPECT_EQ(secondRepaints + 1, second.Repaints());
    EXPECT_TRUE(Contains(RoomLines(), "stop 20002 2 2:20002"));
}

TEST_F(MediaTest, PublishedTwiceIsListedTwiceAndOneWithdrawalRemovesOne)
{
    StartEngine(2, 0);
    CreateRoom();
    Window window(0x6201);
    Publish("20002", kMediaVideo, 0);
    Publish("20002", kMediaVideo, 0);
    Publish("20002", kMediaVideo, 1);
    // Still a publisher: binding starts the engine's render at once (the
    // engine changes only a running render).
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.ChangeRender(u"20002", 0); }));
    EXPECT_EQ(com::S_OK, Bind(20002, window.Id()));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.ChangeRender(u"20002", 0); }));
}

TEST_F(MediaTest, SpecialAndMalformedUsersAndDeviceKinds)
{
    StartEngine(2, 0);
    CreateRoom();
    UserEvent<EngineFirstPictureEvent>("12345echo");
    UserEvent<EngineRecoverAudioEvent>("ittest_10001_5");
    Publish("abc", kMediaVideo, 0);
    Publish("abc", kMediaAudio, 0);
    auto* unknownKind = new EngineDeviceChangedEvent;
    unknownKind->deviceKind = 7;
    Raise(unknownKind);
    EXPECT_EQ(std::vector<std::string>{}, RoomLines());

    auto* camera = new EngineDeviceChangedEvent;
    camera->deviceKind = kDeviceCamera;
    camera->deviceIndex = 2;
    Raise(camera);
    UserEvent<EngineFirstAudioEvent>("20002");
    auto* message = new EngineSessionMessageEvent;
    message->sender = "20002";
    message->content = "héllo";
    message->messageType = 3;
    Raise(message);
    EXPECT_EQ((std::vector<std::string>{"device changed 1 2", "endpoint enter 20002", "start 20002 1:20002",
                                        "subscribed 20002 1:20002 1", "session 3 20002 héllo"}),
              RoomLines());
}

TEST_F(MediaTest, AutoTestRoomNumbersEveryPublicationAnew)
{
    StartEngine(2, 0);
    CreateRoom();
    Call([&] { return m_adapter.SetConfig(u"TESTROOM", u"0"); });
    Call([&] { return m_adapter.SetConfig(u"AutoTest", u"1"); });
    Publish("ittest_10001_7", kMediaVideo, 0);
    Publish("ittest_10001_7", kMediaVideo, 0);
    EXPECT_TRUE(Contains(RoomLines(), "start 1 2:1"));
    EXPECT_TRUE(Contains(RoomLines(), "start 2 2:2"));
}

TEST_F(MediaTest, LocalCameraAndMicrophone)
{
    StartEngine(2, 0);
    CreateRoom();
    m_adapter.SetLocalUserId(kLocal);
    Window local(0x6301);

    // No window bound for the local member: nothing to preview.
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.SubscribeVideo(1); }));
    EXPECT_EQ(com::S_OK, Bind(kLocal, local.Id()));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.PublishVideo(1); }));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.PublishVideo(1); })) << "already open";
    Settle();
    EXPECT_EQ(1u, Count(RoomLines(), "open 1 1"));
    EXPECT_EQ(0u, local.Frames()) << "no preview yet";
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StartVideo(1); }));
    EXPECT_TRUE(Eventually([&] { return local.Frames() > 2; })) << "preview runs";
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.StartVideo(9); })) << "no such camera";

    // Muted: publishing the microphone opens nothing.
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.SetMute(AVDeviceMic, 1, 0); }));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.PublishAudio(1); }));
    Settle();
    EXPECT_EQ(0u, Lines("open 2"));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.SetMute(AVDeviceMic, 0, 1); }));
    Settle();
    EXPECT_EQ(1u, Count(RoomLines(), "open 2 1"));

    const std::uint64_t repaints = local.Repaints();
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StopVideo(); }));
    Settle();
    EXPECT_EQ(repaints + 1, local.Repaints());
    EXPECT_TRUE(Contains(RoomLines(), "close 1 1"));
}

TEST_F(MediaTest, EchoTestKeepsThePreviewOffAndRepaintsTheSavedWindow)
{
    StartEngine(2, 0);
    CreateRoom();
    m_adapter.SetLocalUserId(kLocal);
    Window saved(0x6501);
    Window other(0x6502);
    Bind(kLocal, saved.Id());
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.PublishVideo(1); })); // the camera gives frames
    Call([&] { return m_adapter.SwitchRoomMode(AVRoomModeEchoTest, 0, 0, 0); });
    Bind(kLocal, other.Id());
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.SubscribeVideo(1); }));
    Settle();
    EXPECT_EQ(0u, other.Frames()) << "no preview in an echo test without auto-test";

    const std::uint64_t savedRepaints = saved.Repaints();
    const std::uint64_t otherRepaints = other.Repaints();
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StopVideo(); }));
    EXPECT_EQ(savedRepaints + 1, saved.Repaints());
    EXPECT_EQ(otherRepaints, other.Repaints());
}

TEST_F(MediaTest, UnpluggedCameraReachesTheHostAndRefreshesTheLists)
{
    WriteEngineSettings(
        "{\"faults\": [{\"fault\": \"deviceUnplugged\", \"onCall\": \"SetEncodeResolution\"}]}");
    StartEngine(2, 0);
    CreateRoom();
    m_adapter.SetLocalUserId(kLocal);
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.PublishVideo(1); }));
    Call([&] { return m_adapter.ResetEncodeResolution(640, 360); });
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "device changed 1 0"); }));
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "list 100 0"); }));
    ASSERT_TRUE(Eventually([&] { return Contains(RoomLines(), "list 3 0"); })) << "camera list refreshed";
}

TEST_F(MediaTest, FirstStartOfAOneToOneClassWaitsForTheRestore)
{
    ASSERT_TRUE(EnsureFolder(CTextConvert(AppFolders::ConfigDir().c_str()).GetWide(), false));
    std::ofstream(AppFolders::ConfigDir() + "/camera.json") << "{\"hor_mirror\": 1, \"hid\": \"50000003\"}";
    StartEngine(0, 1);
    CreateRoom();
    Window local(0x6401);
    Bind(kLocal, local.Id());
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.PublishVideo(1); })); // the camera gives frames
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StartVideo(0); }));
    Settle();
    EXPECT_EQ(0u, local.Frames()) << "deferred: no preview";
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.OnRestoreLocalVideo(0); }));
    EXPECT_TRUE(Eventually([&] { return local.Frames() > 2; }));
}

TEST_F(MediaTest, LiveRoomMuteSwitchesTheEngineToLiveAndKeepsTheMicrophone)
{
    StartEngine(2, 0);
    CreateRoom();
    Call([&] { return m_adapter.SetConfig(u"live", u"0"); });
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.PublishAudio(1); }));
    ASSERT_EQ(AV_MODE_REALTIME, MediaEngine::SDK()->GetCurrentMode());
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.SetMute(AVDeviceMic, 1, 0); }));
    Settle();
    EXPECT_EQ(AV_MODE_LIVE, MediaEngine::SDK()->GetCurrentMode());
    EXPECT_EQ(0u, Lines("close 2"));
}

TEST_F(MediaTest, VolumesMuteAndWizards)
{
    StartEngine(2, 0);
    ULONG volume = 0;
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.SetVolume(AVDeviceMic, 50); }));
    EXPECT_EQ(127, MediaEngine::SDK()->GetMicVolume());
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.GetVolume(AVDeviceMic, &volume); }));
    EXPECT_EQ(50u, volume);

    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.SetMute(AVDeviceSpeaker, 1, 0); }));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.SetVolume(AVDeviceSpeaker, 40); }));
    EXPECT_EQ(0, MediaEngine::SDK()->GetSpeakerVolume()) << "muted: not sent";
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.GetVolume(AVDeviceSpeaker, &volume); }));
    EXPECT_EQ(0u, volume);
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.SetMute(AVDeviceSpeaker, 0, 0); }));
    EXPECT_EQ(102, MediaEngine::SDK()->GetSpeakerVolume());

    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StopCameraPreview(); })) << "none running";
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StartMicrophoneWizard(0, 0); }));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StopMicrophoneWizard(); }));
}

TEST_F(MediaTest, EveryOperationFailsCleanlyWithoutAnEngine)
{
    ULONG volume = 0;
    AVWindow window = 0;
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.StartVideo(0); }));
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.StopVideo(); }));
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.PublishAudio(1); }));
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.SetMute(AVDeviceMic, 1, 1); }));
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.GetVolume(AVDeviceMic, &volume); }));
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.SetVideoPreviewWnd(5, 6); }));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.GetVideoPreviewWnd(5, &window); }));
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.EnterRoom(1); }));
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.LeaveRoom(1); }));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.SwitchRoomMode(AVRoomModeEchoTest, 0, 0, 0); }));
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.KaraokeReset(); }));
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.ChangeRender(u"5", 1); }));
    const AVRect region;
    EXPECT_EQ(com::E_FAIL, m_adapter.SetCaptureSource(2, "screen", 0, 0, 10, 10));
    EXPECT_EQ(com::E_FAIL, m_adapter.ClearCaptureSource());
    EXPECT_EQ(com::E_FAIL, m_adapter.SetCaptureRegion(&region));
    const std::uint8_t pixels[16] = {};
    EXPECT_EQ(com::E_FAIL, m_adapter.SendScreenFrame(pixels, 16, 2, 2));
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.StartScreenSharing(15, 2, 2); }));
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.StopScreenSharing(); }));
    // The two texts are the adapter's even when it refuses (a leak under the address sanitizer).
    EXPECT_EQ(com::E_FAIL, Call([&] {
                  return m_adapter.SendMsg(1, com::SysAllocString(u"first"), com::SysAllocString(u"second"));
              }));
}

// The capture source, its text and region reach the engine from the
// caller's thread; an inverted region or a null one is refused.
TEST_F(MediaTest, CaptureSourceAndRegionReachTheEngine)
{
    StartEngine(2, 0);
    MediaEngine* engine = MediaEngine::SDK();
    ASSERT_NE(nullptr, engine);
    EXPECT_EQ(com::S_OK, m_adapter.SetCaptureSource(2, "screen:0", 0, 0, 640, 360));
    EXPECT_EQ(2, engine->GetCaptureSource());
    EXPECT_EQ(com::E_FAIL, m_adapter.SetCaptureSource(1, "window", 10, 10, 5, 20)) << "inverted";
    EXPECT_EQ(com::E_FAIL, m_adapter.SetCaptureSource(7, "unknown kind", 0, 0, 1, 1));
    EXPECT_EQ(2, engine->GetCaptureSource()) << "a refusal keeps the source";
    AVRect region;
    region.right = 320;
    region.bottom = 180;
    EXPECT_EQ(com::S_OK, m_adapter.SetCaptureRegion(&region));
    region.bottom = -1;
    EXPECT_EQ(com::E_FAIL, m_adapter.SetCaptureRegion(&region));
    EXPECT_EQ(com::E_FAIL, m_adapter.SetCaptureRegion(nullptr));
    EXPECT_EQ(com::S_OK, m_adapter.ClearCaptureSource());
    EXPECT_EQ(0, engine->GetCaptureSource());
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StopPlayAudioUrl(); }));
}

class CountingNetworkSink : public com::ObjectRoot, public IAVRoomNetworkCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVRoomNetworkCallback>;
    void OnNetworkStateChanged(std::uint32_t, const std::int32_t*, const double*, const std::int32_t*,
                               const double*) override
    {
        ++reports;
    }
    std::atomic<int> reports{0};
};

// A zero period (the host's RTT monitor passes its own) is raised to the
// minimum: one report per 10 ms of the worker's clock, not a flood.
TEST_F(MediaTest, AZeroNetworkMonitorPeriodIsRaisedToTheMinimum)
{
    StartEngine(2, 0);
    auto sink = Make<CountingNetworkSink>();
    m_fw->RegisterObject(kEventWorker, static_cast<IAVRoomNetworkCallback*>(sink.Get()), kObjNetworkCallback);
    ASSERT_EQ(com::S_OK, Call([&] { return m_adapter.StartNetworkMonitor(0x3FF, 0); }));
    Settle();
    EXPECT_EQ(0, sink->reports.load());
    AdvanceClock(kMinTimerPeriodMs);
    EXPECT_EQ(1, sink->reports.load());
    AdvanceClock(kMinTimerPeriodMs);
    EXPECT_EQ(2, sink->reports.load());
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StopNetworkMonitor(); }));
    m_fw->UnregisterObject(kEventWorker, kObjNetworkCallback);
}

TEST_F(MediaTest, ConfigurationKeys)
{
    StartEngine(2, 0);
    CreateRoom();
    EXPECT_EQ(com::E_FAIL, Call([&] { return m_adapter.SetConfig(nullptr, u"1"); }));
    Call([&] { return m_adapter.SetConfig(u"AutoTest", u"true"); });
    Call([&] { return m_adapter.SetConfig(u"roomtype", u"a"); });
    Call([&] { return m_adapter.SetConfig(u"other", u"b"); });
    Call([&] { return m_adapter.SetConfig(u"roomtype", u"second"); });
    char16_t buffer[17] = {};
    struct Case
    {
        const char16_t* key;
        ULONG capacity;
        HRESULT result;
        const char16_t* value;
    };
    const Case cases[] = {
        {u"roomtype", 16, com::S_OK, u"second"},      {u"roomtype", 7, com::S_OK, u"second"},
        {u"roomtype", 6, com::E_FAIL, u"untouched"}, // no room for the end
        {u"ROOMTYPE", 16, com::E_FAIL, u"untouched"}, {u"AutoTest", 16, com::E_FAIL, u"untouched"},
        {u"missing", 16, com::E_FAIL, u"untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CTextConvert(c.key).GetUtf8());
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(c.result, Call([&] { return m_adapter.GetValue(c.key, buffer, c.capacity); }));
        if (c.result == com::S_OK) {
            EXPECT_EQ(std::u16string(c.value), std::u16string(buffer));
        }
        EXPECT_EQ(u'#', buffer[c.capacity]) << "nothing written past the buffer";
    }

    char16_t version[8] = {};
    EXPECT_EQ(com::E_FAIL, m_adapter.GetVersion(version, 8)) << "the version text does not fit";
    char16_t fullVersion[64] = {};
    EXPECT_EQ(com::S_OK, m_adapter.GetVersion(fullVersion, 64));
    EXPECT_EQ(0u, std::u16string(fullVersion).find(u"korbo"));

    EXPECT_EQ(com::E_FAIL,
              Call([&] { return m_adapter.StartRecord(static_cast<EAVRoomRecordMode>(1), u"x"); }));
    EXPECT_EQ(com::S_OK, Call([&] { return m_adapter.StopRecord(); }));

    auto* speed = new EngineSpeedMonitorEvent;
    speed->values[0] = 40;
    speed->values[12] = 3;
    Raise(speed);
    Call([&] { return m_adapter.SetConfig(u"live", u"0"); });
    speed = new EngineSpeedMonitorEvent;
    speed->values[0] = 40;
    Raise(speed);
    EXPECT_EQ((std::vector<std::string>{"speed 40 3", "speed 0 0"}), RoomLines());
}

} // namespace
} // namespace avrt::test
