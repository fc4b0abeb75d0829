// The device-test room's media manager: the test room's configuration, the
// wizards, the mode switch and the asynchronous device lists, over the
// scripted runtime.
#include "helpers/MediaHarness.h"
#include "media/MediaManagerTest.h"
#include "media/QZDevice.h"

#include <QSignalSpy>
#include <QTimer>
#include <functional>

namespace {

// The text after the fixed prefix is what the scripted runtime shows in its recorded calls:
// Mic("10000001") carries "Audio_Input_Device_10000001" and turns up as 10000001 in
// 8.StartAudioWizard(10000001,30000001). The first argument, 8, matches the engine the tests
// switch to.
DEVICEID Mic(const char* idText)
{
    return MakeDeviceId(8, QStringLiteral("Audio_Input_Device_%1").arg(QLatin1String(idText)));
}
DEVICEID Speaker(const char* idText)
{
    return MakeDeviceId(8, QStringLiteral("Audio_Output_Device_%1").arg(QLatin1String(idText)));
}
DEVICEID Camera(const char* idText)
{
    return MakeDeviceId(8, QStringLiteral("Video_Input_%1").arg(QLatin1String(idText)));
}

class TestRoomTest : public MediaTest
{
protected:
    // The base set-up runs first. A test that wants room controls off has to change the setting
    // after this and before it enters the room.
    void SetUp() override
    {
        MediaTest::SetUp();
        scripted::SetRoomControls(true);
    }
    // Builds the room but does not switch to an engine, so a test can look at the state before
    // entry. The course and its registered thread come first, because the manager is built on the
    // course and the thread is looked up by the course key.
    void MakeTestRoom()
    {
        course = std::make_unique<FakeCourse>(9999, 5301);
        course->typeEx = typeEx;
        MediaThreadRegistry::GetInstance().CreateThread(course->GetCourseKey());
        auto made = std::make_unique<MediaManagerTest>(&user, course.get());
        // The raw pointer has to be taken before the move empties made. The media member owns the
        // object, so test is valid only until media is reset, and the next MakeTestRoom sets it
        // again.
        test = made.get();
        media = std::move(made);
        media->SetStepTimeoutMs(5000);
        media->InitQZRoom(&sink);
    }
    // Goes on from MakeTestRoom to a finished entry on engine 8. Draining before the calls are
    // cleared and the log marked keeps late entry work out of what the test body then checks.
    void Enter()
    {
        MakeTestRoom();
        ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"))
            << bus.Lines().join('\n').toStdString();
        Drain();
        scripted::ClearCalls();
        log.Mark();
    }
    // Keeps the lines logged since the last mark under the MediaManagerTest prefix and cuts that
    // prefix off, so "MediaManagerTest::StopCameraPreview|[Info] " becomes
    // "StopCameraPreview|[Info] ". Lines logged under the MediaManager prefix are dropped.
    QStringList TestLines()
    {
        QStringList out;
        for (const QString& l : log.Since()) {
            if (l.startsWith("MediaManagerTest::")) {
                out << l.mid(int(strlen("MediaManagerTest::")));
            }
        }
        return out;
    }

    // Copied into the course by MakeTestRoom, so a change counts only if it is made before
    // MakeTestRoom or Enter.
    int typeEx = 0;
    MediaManagerTest* test = nullptr;
};

} // namespace

TEST_F(TestRoomTest, EntersAsATestRoomWithTheAutoTestKeysFirst)
{
    MakeTestRoom();
    // Both settings go in before the switch, since the keys made from them are expected ahead of
    // the mode switch and the entry.
    test->SetAutoTest(true);
    test->SetAutoTestLang(QStringLiteral("en-US"));
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    Drain();
    std::vector<std::string> config;
    // Only key writes and mode switches are kept, in call order, so other entry calls cannot shift
    // the positions compared below.
    for (const std::string& c : scripted::CallNames()) {
        if (c.rfind("8.SetValue(", 0) == 0 || c.rfind("8.SwitchRoomMode", 0) == 0) {
            config.push_back(c);
        }
    }
    // Five leading entries are compared by position and at least one ordinary key must follow,
    // hence six. Stopping here also keeps begin() + 5 inside the vector.
    ASSERT_GE(config.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(config.begin(), config.begin() + 5),
              (std::vector<std::string>{"8.SetValue(TestRoom=1)", "8.SetValue(AutoTest=1)",
                                        "8.SetValue(ittest.lang=en-US)", "8.SetValue(ittest.version=1.0)",
                                        "8.SwitchRoomMode(1)"}));
    // Then the ordinary keys, before entering.
    EXPECT_NE(std::find(config.begin() + 5, config.end(), "8.SetValue(EnableQztv=1)"), config.end());
    // Both searches run over one snapshot of the full call list, so comparing the iterators
    // compares the order of the calls.
    const auto calls = scripted::CallNames();
    EXPECT_LT(std::find(calls.begin(), calls.end(), "8.SetValue(EnableQztv=1)"),
              std::find(calls.begin(), calls.end(), "8.EnterRoom"));
    // The camera starts after entry in a device-test room.
    EXPECT_FALSE(ScriptedCalls("8.StartVideo").empty());
}

TEST_F(TestRoomTest, WizardFamily)
{
    // One row is a step on the manager with the exact engine calls and log lines it must cause,
    // both in order.
    struct Row
    {
        const char* name;
        std::function<void(MediaManagerTest*)> run;
        std::vector<std::string> calls;
        QStringList lines;
    };
    // The runtime records window handles in decimal, so 0x42 is expected as 66 in the preview and
    // video wizard rows.
    const quint64 wnd = 0x42;
    // Ids that match no device, such as 77, 5 and 3, show the fallbacks: microphone 10000000,
    // speaker 30000001 and camera 50000001. The other ids must reach the engine unchanged.
    const Row rows[] = {
        {"mic wizard, unknown mic falls back to the default",
         [](MediaManagerTest* t) { t->StartMicrophoneWizard(77, Speaker("30000000")); },
         {"8.StartMicrophoneWizard(10000000,30000000)"},
         {"StartMicrophoneWizard|[Info] "}},
        {"stop mic wizard",
         [](MediaManagerTest* t) { t->StopMicrophoneWizard(); },
         {"8.StopMicrophoneWizard()"},
         {"StopMicrophoneWizard|[Info] "}},
        {"enhance level logs its result",
         [](MediaManagerTest* t) { t->SetMicWizardEnhanceLevel(3); },
         {"8.SetMicEnhanceLevel(3)"},
         {"SetMicWizardEnhanceLevel|[Info] ", "SetMicWizardEnhanceLevel|HRESULT hr0"}},
        {"speaker wizard",
         [](MediaManagerTest* t) { t->StartSpeakerWizard(Speaker("30000000"), QStringLiteral("/s/a.wav")); },
         {"8.StartSpeakerWizard(30000000,/s/a.wav)"},
         {"StartSpeakerWizard|[Info] ", "StartSpeakerWizard|HRESULT hr0"}},
        {"camera preview",
         [wnd](MediaManagerTest* t) { t->StartCameraPreview(Camera("50000000"), wnd); },
         {"8.StartCameraPreview(50000000,66)"},
         {"StartCameraPreview|[Info] "}},
        {"stop camera preview",
         [](MediaManagerTest* t) { t->StopCameraPreview(); },
         {"8.StopCameraPreview()"},
         {"StopCameraPreview|[Info] "}},
        {"audio wizard",
         [](MediaManagerTest* t) { t->StartAudioWizard(Mic("10000001"), 5); },
         {"8.StartAudioWizard(10000001,30000001)"},
         {"StartAudioWizard|[Info] "}},
        {"video wizard, unknown camera falls back to the default",
         [wnd](MediaManagerTest* t) { t->StartVideoWizard(3, wnd); },
         {"8.StartVideoWizard(50000001,66)"},
         {"StartVideoWizard|[Info] ", "StartVideoWizard|HRESULT hr0"}},
        {"stop wizards",
         [](MediaManagerTest* t) {
             t->StopAudioWizard();
             t->StopVideoWizard();
             t->StopSpeakerWizard();
         },
         {"8.StopAudioWizard()", "8.StopVideoWizard()", "8.StopSpeakerWizard()"},
         {"StopAudioWizard|[Info] ", "StopVideoWizard|[Info] ", "StopSpeakerWizard|[Info] "}},
    };
    Enter();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Calls and log start afresh for each row, so the equality checks below also catch extra
        // calls left by a step.
        scripted::ClearCalls();
        log.Mark();
        r.run(test);
        // The steps finish on the media thread, so the results are read only after the queue has
        // drained.
        Drain();
        EXPECT_EQ(RoomCalls(), r.calls);
        EXPECT_EQ(TestLines(), r.lines);
        // Engine calls must be made on the media thread even though the steps are started from the
        // test's thread.
        for (const scripted::Call& c : scripted::Calls()) {
            EXPECT_EQ(c.thread, "MediaMainThread") << c.name;
        }
    }

    // An empty microphone list ends the wizards that need one.
    scripted::SetDevices(2, {});
    QZDeviceList mics;
    // Reads the emptied list once before the calls are cleared and the log marked, so the read
    // itself leaves nothing in the results below.
    OffTheInterface([&] { media->Devices().GetAudioDeviceList(EDD_Input, &mics); });
    scripted::ClearCalls();
    log.Mark();
    // Microphone 10000001 was accepted in the table above. With the list empty there is neither a
    // match nor a default to fall back to, so both wizards stop after logging and make no room
    // call.
    test->StartAudioWizard(Mic("10000001"), Speaker("30000001"));
    test->StartMicrophoneWizard(Mic("10000001"), Speaker("30000001"));
    Drain();
    EXPECT_TRUE(RoomCalls().empty());
    EXPECT_EQ(TestLines(),
              (QStringList{"StartAudioWizard|[Info] ", "StartAudioWizard|[Info] spQZMicDev null",
                           "StartMicrophoneWizard|[Info] ", "StartMicrophoneWizard|[Info] spQZMicDev null"}));

    // The RTT read fills the caller's arrays on the caller's thread, which
    // waits for the runtime: off the window's thread.
    qint32 first[3] = {};
    qint32 second[3] = {};
    // The lambda writes into the local arrays by reference, and the checks read them straight
    // after, so the call has to be complete when OffTheInterface returns.
    OffTheInterface([&] { test->GetRTTStatics(first, 3, second, 3); });
    EXPECT_EQ(first[2], 3);
    EXPECT_EQ(second[0], 11);
}

TEST_F(TestRoomTest, VolumeStepsFollowTheCourseType)
{
    struct Row
    {
        int typeEx;
        bool volumeStep;
    };
    // Each row enters a room of its own, because the course type is fixed when the room is made.
    // Type 0 expects microphone volume steps, 0x8000 expects none for microphone or speaker.
    for (const Row r : {Row{0, true}, Row{0x8000, false}}) {
        SCOPED_TRACE(r.typeEx);
        typeEx = r.typeEx;
        Enter();
        test->StartMicrophoneWizard(Mic("10000000"), Speaker("30000000"));
        test->StartAudioWizard(Mic("10000000"), Speaker("30000000"));
        Drain();
        // Two views of the same run: mic holds just the microphone control calls, while all keeps
        // every call so their place relative to the wizards can be checked.
        const auto mic = ScriptedCalls("8.Mic.");
        const auto all = scripted::CallNames();
        if (!r.volumeStep) {
            EXPECT_TRUE(mic.empty());
            EXPECT_TRUE(ScriptedCalls("8.Speaker.").empty());
        } else {
            // Microphone left closed before the microphone wizard, opened after the audio wizard.
            ASSERT_EQ(mic.size(), 4u);
            EXPECT_EQ(mic[0], "8.Mic.SetMute(0,0)");
            EXPECT_EQ(mic[2], "8.Mic.SetMute(0,1)");
            const auto wizard =
                std::find(all.begin(), all.end(), "8.StartMicrophoneWizard(10000000,30000000)");
            const auto firstMic = std::find(all.begin(), all.end(), "8.Mic.SetMute(0,0)");
            const auto audioWizard =
                std::find(all.begin(), all.end(), "8.StartAudioWizard(10000000,30000000)");
            const auto secondMic = std::find(all.begin(), all.end(), "8.Mic.SetMute(0,1)");
            EXPECT_LT(firstMic, wizard);
            EXPECT_LT(audioWizard, secondMic);
        }
        // The order matters: the manager holds a plain pointer to the course, and releasing the
        // thread still needs the course key, so the course goes last. Clearing the bus keeps this
        // row's switch message from being taken for the next row's.
        media.reset();
        MediaThreadRegistry::GetInstance().ReleaseThread(course->GetCourseKey());
        course.reset();
        bus.Clear();
    }
}

TEST_F(TestRoomTest, NoEngineMessages)
{
    // The room is made but not entered, so no engine is current when the three methods run.
    MakeTestRoom();
    log.Mark();
    test->StopCameraPreview();
    test->StopMicrophoneWizard();
    test->StartVideoWizard(1, 2);
    Drain();
    // Each method logs its entry line and then names the thing it found absent. The three texts
    // differ, so they are pinned one by one.
    EXPECT_EQ(TestLines(),
              (QStringList{"StopCameraPreview|[Info] ",
                           "StopCameraPreview|[Info] p_sdk_manager_ GetCurrentSDK SK_NONE",
                           "StopMicrophoneWizard|[Info] ", "StopMicrophoneWizard|[Info] p_sdk_manager_ null",
                           "StartVideoWizard|[Info] ", "StartVideoWizard|[Info] m_spAVRoom null"}));
}

TEST_F(TestRoomTest, SwitchToTestModeSequences)
{
    MakeTestRoom();
    // The spy is connected before the first request, otherwise the count of zero below would prove
    // nothing.
    QSignalSpy modes(BroadcastSignalManager::GetInstance(),
                     &BroadcastSignalManager::signal_IServiceQZRoomCallback_OnRoomModeChanged);
    // Before the engine is ready: nothing reaches a room and no signal; the
    // request is not recorded, so it can be made again later.
    test->SwitchToTestMode(true);
    Drain();
    EXPECT_FALSE(test->TestMode());
    EXPECT_EQ(modes.size(), 0);

    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    Drain();
    // Gives the user a window of their own before test mode starts. It is the one expected back on
    // leaving, where 0x31 is recorded as 49.
    media->Video().SetPreviewWnd(user.uid, 0x31);
    scripted::ClearCalls();
    test->SwitchToTestMode(true);
    test->SwitchToTestMode(true); // logs and does nothing
    Drain();
    EXPECT_EQ(RoomCalls(), (std::vector<std::string>{"8.SwitchRoomMode(1)"}));
    // Two requests were made but only one signal may arrive, just as only one mode switch reached
    // the room.
    ASSERT_EQ(modes.size(), 1);
    EXPECT_EQ(modes[0][0].value<ERoomType>(), ROOM_TYPE_DEVICE_TEST);

    // Leaving test mode puts back the volumes, the own window and the saved devices.
    scripted::ClearCalls();
    test->SwitchToTestMode(false);
    Drain();
    // The mode switch and the preview window are checked by position, as they must come first and
    // in that order. The camera is searched for instead, so its place among the later calls is
    // left open.
    const auto calls = RoomCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "8.SwitchRoomMode(0)");
    EXPECT_EQ(calls[1], "8.SetVideoPreviewWnd(" + std::to_string(user.uid) + ",49)");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "8.SetVideoCaptureDevice(50000001)"), calls.end());
    EXPECT_FALSE(ScriptedCalls("8.Mic.SetVolume").empty());
    // The spy is not cleared between the switches, so the count is a running total and index 1 is
    // the signal for leaving.
    ASSERT_EQ(modes.size(), 2);
    EXPECT_EQ(modes[1][0].value<ERoomType>(), ROOM_TYPE_NORMAL);
}

// The device-check page asks for its lists on the interface thread: a busy
// media thread holds neither the asks nor the interface, and the lists
// reach the page once the media thread has read them.
TEST_F(TestRoomTest, AsyncListsSendMsgAndLeaving)
{
    Enter();
    media->Devices().SetDeviceListWaitMs(300);
    LockedSpy audio(BroadcastSignalManager::GetInstance(),
                    &BroadcastSignalManager::signal_IServiceQZRoomAudioCallback_OnAudioDeviceList);
    LockedSpy video(BroadcastSignalManager::GetInstance(),
                    &BroadcastSignalManager::signal_IServiceQZRoomVideoCallback_OnVideoDeviceList);
    // The media thread is held before the lists are asked for, so the requests can only queue up
    // until Release.
    ThreadHold busy(MediaThreadRegistry::GetInstance().GetThread(course->GetCourseKey()));
    test->AsyncGetAudioDeviceList(EDD_Input);
    test->AsyncGetAudioDeviceList(EDD_Output);
    test->AsyncGetVideoDeviceList();
    // The interface's own events still run while the media thread is held.
    bool ticked = false;
    // A zero timer fires only when this thread's event loop turns, so the tick shows the interface
    // is not blocked by the three requests.
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(testsupport::WaitFor([&] { return ticked; }, 5000));
    // The thread is still held here, so a list that had already arrived would not have been read
    // on it.
    EXPECT_EQ(audio.size(), 0);
    EXPECT_EQ(video.size(), 0);
    busy.Release();
    ASSERT_TRUE(testsupport::WaitFor([&] { return audio.size() == 2 && video.size() == 1; }, 5000));
    // The audio lists arrive in the order they were asked for, input before output, and each
    // signal carries its direction.
    EXPECT_EQ(audio[0][0].value<EDeviceDirect>(), EDD_Input);
    EXPECT_EQ(audio[0][1].value<QList<QSharedPointer<IQZDevice>>>().size(), 2);
    EXPECT_EQ(audio[1][0].value<EDeviceDirect>(), EDD_Output);
    const auto speakers = audio[1][1].value<QList<QSharedPointer<IQZDevice>>>();
    ASSERT_EQ(speakers.size(), 2);
    EXPECT_EQ(speakers[1]->GetName(), "Headphones");
    ASSERT_EQ(video.size(), 1);
    EXPECT_EQ(video[0][0].value<QList<QSharedPointer<IQZDevice>>>().size(), 3);

    test->SendMsg(4, QStringLiteral("first"), QStringLiteral("second"));
    Drain();
    // Calls were last cleared in Enter, so this exact match also shows that reading the device
    // lists adds nothing to the room calls.
    EXPECT_EQ(RoomCalls(), (std::vector<std::string>{"8.SendMsg(4,first,second)"}));

    // Leaving stops the wizards and the preview, not the engine's audio.
    scripted::ClearCalls();
    media->QuitQZRoom();
    // Leaving is asynchronous. The calls are read only after the finished message, as the check
    // that 8.StopAudio() is absent would mean little before then.
    ASSERT_TRUE(bus.WaitFor("OnFinishedQZRoom"));
    const auto calls = RoomCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "8.StopMicrophoneWizard()"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "8.StopSpeakerWizard()"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "8.StopCameraPreview()"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "8.StopAudio()"), calls.end());
}

TEST_F(TestRoomTest, SendMsgWithoutAnAutoTestRoomAllocatesNothing)
{
    // Overrides the fixture's setting and must come before Enter, so the room is entered with the
    // controls off.
    scripted::SetRoomControls(false);
    Enter();
    log.Mark();
    test->SendMsg(4, QStringLiteral("first"), QStringLiteral("second"));
    Drain();
    // This line is logged under the MediaManager prefix, which TestLines would filter out, so the
    // raw log is searched.
    EXPECT_TRUE(log.Since().contains("MediaManager::SendMsg|[Info] "));
    // Looks at every recorded call, not just the room's, and Enter left that list empty, so
    // SendMsg must not have touched the runtime at all.
    EXPECT_TRUE(scripted::CallNames().empty());
}
