// The media manager's operations over the scripted runtime's control room:
// what reaches the AV room, on which thread, with and without an engine.
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "helpers/MediaHarness.h"
#include "helpers/RoomStrategy.h"
#include "helpers/StrategyRecordingEventLog.h"
#include "ping/ClassEventLog.h"
#include "room/IAVDataBridge.h"
#include "testsupport/TestEnv.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

// These four codes travel in the same int as an ordinary volume level. They sit far above the 0 to
// 100 range, so a level never looks like a code. The input codes mean something for the microphone
// alone: given to the speaker, kOpenInput is one more number above 100 and ends as level 100.
constexpr int kMute = 0x7FFFFFFF;
constexpr int kUnmute = 0x7FFFFFFE;
constexpr int kOpenInput = 0x7EFFFFFF;
constexpr int kCloseInput = 0x7EFFFFFE;

// Compares the whole recorded text, arguments included, and ignores position. It suits tests where
// other calls may be recorded in between; where the order matters, the tests compare the full list
// instead.
bool Has(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// A whiteboard frame with a real reference count; the frame's first word
// carries its number.
class TestRing final : public IRingBuffer
{
public:
    // Four bytes per pixel, so an 8 by 4 frame holds 128 bytes. The frame must have at least one
    // pixel, because the constructor writes the 4-byte number over the start of the filled buffer.
    TestRing(int width, int height, quint32 number) : m_data(size_t(width) * size_t(height) * 4, 0x5A)
    {
        std::memcpy(m_data.data(), &number, sizeof(number));
    }
    ~TestRing() override = default;
    long AddRef() override { return ++m_refs; }
    // The count never deletes the object: the test owns it, on the stack or through a unique_ptr,
    // and m_refs starts at 1 for that owner. A final Refs() of 1 therefore means that whoever took
    // a reference also gave it back, and a higher value shows a leak.
    long Release() override { return --m_refs; }
    const quint8* Data() override { return m_data.data(); }
    long Refs() const { return m_refs.load(); }
    int Size() const { return int(m_data.size()); }

private:
    std::vector<quint8> m_data;
    std::atomic<long> m_refs{1};
};

// Adds the scripted room controls and a shortcut into an entered room to the shared media fixture.
// Tests that need the state before an engine is loaded call Make and SwitchTo themselves instead
// of Enter.
class MediaOpsTest : public MediaTest
{
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        scripted::SetRoomControls(true);
    }

    // Builds a manager for the class style, enters with engine 8 and leaves an empty call list.
    // ASSERT_TRUE returns from the function it stands in, which is why this helper is void.
    void Enter(int style = 2)
    {
        Make(style);
        ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"))
            << bus.Lines().join('\n').toStdString();
        // The entry queues work on the media thread. It has to finish before the list is cleared,
        // or late entry calls would turn up among those the test itself causes.
        Drain();
        scripted::ClearCalls();
    }
};

// ---------------------------------------------------------------- video

TEST_F(MediaOpsTest, VideoStartPublishStopWithAndWithoutAnEngine)
{
    user.roleStyle = 1;
    Make(2);
    // The window is 0x51, which is 81 in decimal; it comes back as 81 in the preview call expected
    // after the engine has loaded.
    media->Video().SetPreviewWnd(user.uid, 0x51);
    media->Video().StartVideo(true);
    Drain();
    // State 0 stands for started and 1 for stopped. The state follows the user's request even
    // though no engine is there to carry it out, and the empty call list proves that nothing was
    // sent.
    EXPECT_EQ(media->Video().GetVideoState(), 0);
    EXPECT_TRUE(scripted::CallNames().empty());
    media->Video().StopVideo();
    Drain();
    EXPECT_EQ(media->Video().GetVideoState(), 1);

    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    Drain();
    // The entry makes calls of its own, so the list is emptied here to leave just those of the
    // start, publish, stop and resolution requests below.
    scripted::ClearCalls();
    // publishVideoWanted outlived the stop: the next start publishes. No
    // device page runs here, so the start restores the camera itself (the
    // engine waits for that before its first one-to-one preview).
    media->Video().StartVideo(true);
    media->Video().PublishVideo(false);
    media->Video().StopVideo();
    // The first two arguments, 7 and 0x99, leave no trace in the recorded call; the room receives
    // just the width and height.
    media->Video().ResetEncodeResolution(7, 0x99, 1280, 720);
    Drain();
    // One start accounts for four calls: preview window, start, publish, restore. The first
    // PublishVideo(0) comes from the explicit unpublish and the second from StopVideo, which stops
    // the camera and then withdraws the stream. Losing either one would change this list.
    EXPECT_EQ(
        ScriptedCalls("8."),
        (std::vector<std::string>{
            "8.SetVideoPreviewWnd(" + std::to_string(user.uid) + ",81)", "8.StartVideo()",
            "8.PublishVideo(1)",
            "8.OnRestoreLocalVideo(" + std::to_string(media->Devices().GetVideoDevice()) + ")",
            "8.PublishVideo(0)", "8.StopVideo()", "8.PublishVideo(0)", "8.ResetEncodeResolution(1280,720)"}));
    // The requests were made on the test's thread, yet the room must see them on the media thread.
    // The check covers the calls recorded since the last clear.
    for (const scripted::Call& c : scripted::Calls()) {
        EXPECT_EQ(c.thread, "MediaMainThread") << c.name;
    }
    EXPECT_EQ(media->Video().GetVideoState(), 1);

    // The leave stops audio (unpublish first) and video (stop first) before leaving.
    scripted::ClearCalls();
    media->QuitQZRoom();
    // Leaving is asynchronous, so the recorded calls are read after the event that reports its
    // end.
    ASSERT_TRUE(bus.WaitFor("OnFinishedQZRoom"));
    const auto calls = scripted::CallNames();
    // The std::min keeps the range inside the list when fewer than five calls were recorded; the
    // comparison below then fails with a readable difference instead of reading past the end.
    const std::vector<std::string> head(calls.begin(), calls.begin() + std::min<size_t>(5, calls.size()));
    EXPECT_EQ(head, (std::vector<std::string>{"8.PublishAudio(0)", "8.StopAudio()", "8.StopVideo()",
                                              "8.PublishVideo(0)", "8.LeaveRoom"}));
    // The private stop keeps the user's camera state.
    EXPECT_EQ(media->Video().GetVideoState(), 1);
}

TEST_F(MediaOpsTest, SubscriptionsWithoutAnEngineAreAppliedAfterTheSwitch)
{
    Make(2);
    // Without an engine a subscription leaves two separate traces: a pending entry, applied at the
    // next switch, and a remembered window. The calls below change the two independently, so that
    // users 11 to 14 end in different combinations of both.
    media->Video().SubscribeVideo(11, 0x10, true);
    media->Video().SubscribeVideo(12, 0x20, true);
    media->Video().SubscribeVideo(12, 0x21, false); // drops 12's pending entry, keeps its window
    media->Video().SubscribeVideo(13, 0x30, false); // nothing pending, window remembered
    media->Video().SubscribeVideo(14, 0x40, true);
    media->Video().SubscribeVideo(14, 0, true); // forgets 14's window
    Drain();
    EXPECT_EQ(media->Video().GetPreviewWnd(12), 0x21u);
    EXPECT_EQ(media->Video().GetPreviewWnd(13), 0x30u);
    EXPECT_EQ(media->Video().GetPreviewWnd(14), 0u);
    // The window remembered when the switch applies the pending entry counts.
    media->Video().SetPreviewWnd(11, 0x15);
    // Nothing may reach a room before the switch; subscriptions and windows have so far been kept
    // inside the manager.
    EXPECT_TRUE(scripted::CallNames().empty());

    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    Drain();
    // The prefix takes in both SetVideoStreamPreviewWnd and SubscribeVideoStream, and other calls
    // that begin with S as well. That is why the checks below look for single calls and don't
    // compare the whole list.
    const auto calls = ScriptedCalls("8.S");
    // User 11 subscribed with window 0x10 (16) and the window was later set to 0x15 (21). The call
    // must carry 21, so the window is looked up when the entry is applied and not copied from the
    // subscription.
    EXPECT_TRUE(Has(calls, "8.SetVideoStreamPreviewWnd(11,11,21)"));
    EXPECT_TRUE(Has(calls, "8.SubscribeVideoStream(11,1)"));
    // The second subscription for 14 cleared its window but left the user pending, so the stream
    // is still subscribed, with window 0.
    EXPECT_TRUE(Has(calls, "8.SetVideoStreamPreviewWnd(14,14,0)"));
    EXPECT_TRUE(Has(calls, "8.SubscribeVideoStream(14,1)"));
    // 12 and 13 were not pending; the entry re-subscribes their remembered windows.
    EXPECT_TRUE(Has(calls, "8.SetVideoStreamPreviewWnd(12,12,33)"));
    // 16 is the window from 11's original subscription; seeing it here would mean that a stale
    // window had been sent to the room.
    EXPECT_FALSE(Has(calls, "8.SetVideoStreamPreviewWnd(11,11,16)"));

    // With the engine a subscription goes straight to the room.
    scripted::ClearCalls();
    // An unsubscribe with a window still sets that window first (0x50 is 80) and then subscribes
    // with 0. The order of the two calls is part of the check.
    media->Video().SubscribeVideo(15, 0x50, false);
    Drain();
    EXPECT_EQ(ScriptedCalls("8."), (std::vector<std::string>{"8.SetVideoStreamPreviewWnd(15,15,80)",
                                                             "8.SubscribeVideoStream(15,0)"}));
}

// ---------------------------------------------------------------- audio

TEST_F(MediaOpsTest, VolumesWithoutAnEngine)
{
    Make(2);
    // Both requests change the stored state without an engine: 150 is clamped to 100, and the mute
    // code sets the muted flag instead of being stored as a level.
    media->Audio().SetVolume(EDD_Input, 150);
    media->Audio().SetVolume(EDD_Output, kMute);
    Drain();
    // The records change; the getters answer 0 and the E_FAIL device.
    EXPECT_EQ(media->GetMicVolumeState()->level.load(), 100);
    EXPECT_TRUE(media->GetSpeakerVolumeState()->muted.load());
    // The stored level is already 100, but the getters answer 0 here. Code that wants the
    // remembered level without an engine has to read the volume state, as the lines above do.
    EXPECT_EQ(media->Audio().GetVolume(EDD_Input), 0);
    EXPECT_EQ(media->Audio().GetVolume(EDD_Output), 0);
    EXPECT_EQ(media->Audio().GetMgrVolume(EDD_Input), 0);
    // This is the 32-bit failure code 0x80004005 sign-extended to 64 bits: the negative HRESULT
    // was widened, so the upper half is all ones. A comparison with the plain 32-bit value would
    // not match.
    EXPECT_EQ(media->Devices().GetAudioDevice(EDD_Input), 0xFFFFFFFF80004005ULL);
    EXPECT_EQ(media->Devices().GetAudioDevice(EDD_Output), 0xFFFFFFFF80004005ULL);
    // -1 tells "no engine to ask" apart from the real levels, which start at 0. The set and the
    // audio start that follow must likewise leave no call behind.
    EXPECT_EQ(media->Audio().GetMicEnhanceLevel(), -1);
    media->Audio().SetMicEnhanceLevel(3);
    media->Audio().StartAudio(true, true);
    Drain();
    EXPECT_TRUE(scripted::CallNames().empty());
}

TEST_F(MediaOpsTest, SpecialVolumeCodesAndRoundTrips)
{
    Enter();
    // One step of the table: the values to set in turn on one device, and what the getter must
    // answer after the last of them.
    struct Row
    {
        EDeviceDirect dir;
        std::vector<int> sets;
        int expected;
    };
    // The rows build on each other and can't be reordered. For example, level 30 is set in the
    // sixth row, then the input is closed and muted; unmuting shows the closed code, and
    // kOpenInput finally brings back 30. This proves that mute, closed input and level are held
    // apart, with mute shown before closed and closed before the level.
    const Row rows[] = {
        {EDD_Input, {150}, 100},
        {EDD_Input, {-5}, 0},
        {EDD_Input, {40}, 40},
        {EDD_Input, {kMute}, kMute},
        {EDD_Input, {kUnmute, kCloseInput}, kCloseInput},
        {EDD_Input, {kOpenInput, 30}, 30},
        // Mute wins over a closed input; unmuting shows the closed input.
        {EDD_Input, {kCloseInput, kMute}, kMute},
        {EDD_Input, {kUnmute}, kCloseInput},
        {EDD_Input, {kOpenInput}, 30},
        {EDD_Output, {-5}, 0},
        {EDD_Output, {kOpenInput}, 100}, // an input code is a level for the speaker
        {EDD_Output, {kMute}, kMute},
        {EDD_Output, {kUnmute, 70}, 70},
    };
    for (const Row& row : rows) {
        for (int v : row.sets) {
            media->Audio().SetVolume(row.dir, v);
        }
        // Setting is handed to the media thread, so the getter is asked once the queue is empty.
        Drain();
        // The getter answers with the same codes the setter takes. A caller may therefore save the
        // answer and set it again later, which the second half of the loop checks for levels and
        // codes alike.
        const int got = media->Audio().GetVolume(row.dir);
        EXPECT_EQ(got, row.expected) << "dir " << row.dir << " last " << row.sets.back();
        // Re-applying what the getter answers changes nothing.
        media->Audio().SetVolume(row.dir, got);
        Drain();
        EXPECT_EQ(media->Audio().GetVolume(row.dir), got) << "round trip of " << got;
    }

    // A closed input mutes and closes the engine's microphone, keeping the level.
    media->Audio().SetVolume(EDD_Input, kCloseInput);
    Drain();
    scripted::ClearCalls();
    // A plain level on a closed input does not open it: the engine gets SetMute(1,1) again
    // together with the new level 50. The speaker mute that follows sends level 70, left over from
    // the last table row, so muting doesn't lose the level either.
    media->Audio().SetVolume(EDD_Input, 50);
    media->Audio().SetVolume(EDD_Output, kMute);
    Drain();
    EXPECT_EQ(ScriptedCalls("8."),
              (std::vector<std::string>{"8.Mic.SetMute(1,1)", "8.Mic.SetVolume(50)", "8.Speaker.SetMute(1,1)",
                                        "8.Speaker.SetVolume(70)"}));
    // GetMgrVolume gives the stored level even while the input is closed, where GetVolume would
    // answer the closed code.
    EXPECT_EQ(media->Audio().GetMgrVolume(EDD_Input), 50);
    // SetMgrVolume only clamps and stores.
    scripted::ClearCalls();
    // 300 is clamped to 100. The empty call list shows that the engine is not told, unlike with
    // SetVolume.
    media->Audio().SetMgrVolume(EDD_Output, 300);
    Drain();
    EXPECT_EQ(media->Audio().GetMgrVolume(EDD_Output), 100);
    EXPECT_TRUE(scripted::CallNames().empty());
}

TEST_F(MediaOpsTest, MicrophoneEnhancementAndAudioStreams)
{
    Enter();
    struct Row
    {
        long level;
        std::vector<std::string> calls;
    };
    // Levels 0 and 1 lead to the same two calls: the feature is off and the microphone gets level
    // 1. From level 2 on the feature is on and the level passes unchanged. The feature call comes
    // before the level in each row.
    const Row rows[] = {
        {0, {"8.SetAudioFeature(8,0)", "8.Mic.SetEnhanceLevel(1)"}},
        {1, {"8.SetAudioFeature(8,0)", "8.Mic.SetEnhanceLevel(1)"}},
        {2, {"8.SetAudioFeature(8,1)", "8.Mic.SetEnhanceLevel(2)"}},
        {3, {"8.SetAudioFeature(8,1)", "8.Mic.SetEnhanceLevel(3)"}},
    };
    for (const Row& row : rows) {
        scripted::ClearCalls();
        media->Audio().SetMicEnhanceLevel(row.level);
        Drain();
        EXPECT_EQ(scripted::CallNames(), row.calls) << row.level;
    }
    EXPECT_EQ(media->Audio().GetMicEnhanceLevel(), 3);

    scripted::ClearCalls();
    log.Mark();
    // MuteUser and ScribbleAudio end in the same room call, and their flag is passed on as it
    // stands: MuteUser with false subscribes with 0. For StartAudio the first argument chooses
    // between start and stop, and the second reaches the room just for a start, as the 0 in
    // StartAudio(0).
    media->Audio().MuteUser(21, false);
    media->Audio().ScribbleAudio(22, true);
    media->Audio().StartAudio(true, false);
    media->Audio().StartAudio(false, true);
    media->Audio().PublishAudio(true);
    Drain();
    EXPECT_EQ(scripted::CallNames(),
              (std::vector<std::string>{"8.SubscribeAudioStream(21,0)", "8.SubscribeAudioStream(22,1)",
                                        "8.StartAudio(0)", "8.StopAudio()", "8.PublishAudio(1)"}));
    // The result of the room call is logged under the method that asked for it, so the log shows
    // which request it belongs to even though two methods share the call.
    EXPECT_TRUE(log.Since().contains("MediaManager::MuteUser|[Info] SubscribeAudioStream res=0"));
}

TEST_F(MediaOpsTest, EntryStartsTheMicrophoneAndTheNetworkMonitor)
{
    Make(2);
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    Drain();
    const auto calls = scripted::CallNames();
    // Neither call was requested by the test: a successful entry makes both by itself. They are
    // looked up singly, as the entry records other calls too.
    EXPECT_TRUE(Has(calls, "8.StartNetworkMonitor(1023,3000,cb)"));
    EXPECT_TRUE(Has(calls, "8.StartAudio(1)"));

    // Role 192 starts no audio.
    media.reset();
    // The manager is destroyed first and its thread released second, because the manager's work
    // runs on that thread. The next Make then starts with neither of them left over.
    MediaThreadRegistry::GetInstance().ReleaseThread(course->GetCourseKey());
    scripted::ClearCalls();
    // The role is set before the manager is made and the room entered, since the choice whether to
    // start audio falls during the entry.
    user.roleStyle = 192;
    Make(2);
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    EXPECT_TRUE(ScriptedCalls("8.StartAudio").empty());
}

// ---------------------------------------------------------------- AI denoise and accent at entry

// A one-to-one class's teacher (not in a demo class) enters with the AI
// denoise they saved and the accent optimisation their switch and the
// class's start time choose; every entry then sets the audio data callback.
TEST_F(MediaOpsTest, EntrySetsTheTeachersAiDenoiseAndAccentOptimisation)
{
    // The values index slotTimes further down, so the two must keep the same order.
    enum Slot : int
    {
        OnTheHour = 0,
        OnTheHalfHour,
        Otherwise
    };
    // One entry into a room: the settings found on the way in, then the room calls, class events
    // and accent resets they must lead to.
    struct Row
    {
        const char* name;
        int style;
        bool demo;
        int role;
        bool denoiseUi;
        const char* saved; // "/ai_denoise/is_open"
        bool krispAllowed;
        int accent;
        Slot slot;
        std::vector<std::string> calls;
        QStringList courseLogs; // "event action text"
        // How often the entry must reset the user's accent switch: once when Krisp is not allowed,
        // otherwise not at all.
        int resets;
    };
    const std::string deNoiseOn = "8.SetEnableAiDeNoise(1)", deNoiseOff = "8.SetEnableAiDeNoise(0)";
    const std::string krispOn = "8.SetEnableAiKrisp(1)", krispOff = "8.SetEnableAiKrisp(0)";
    const std::string callback = "8.StartAudioDataCallback(0)";
    // Denoise opens for the exact text "1"; "true" closes it. Accent 1 applies on the hour, 2 on
    // the half hour, 3 at any time and 0 never. With 1 or 2 at the wrong time no Krisp call is
    // made, though events 77 and 76 are still logged. Event 75 has action 0 for open and 1 for
    // close, and event 76 carries the accent value, which is 0 after a reset.
    const Row rows[] = {
        {"denoise saved open, accent 1 on the hour",
         0,
         false,
         1,
         true,
         "1",
         true,
         1,
         OnTheHour,
         {deNoiseOn, krispOn, callback},
         {"75 0 open ai denosie", "77 1 1", "76 1 krisp status"},
         0},
        {"denoise saved closed, accent off",
         0,
         false,
         1,
         true,
         "0",
         true,
         0,
         Otherwise,
         {deNoiseOff, krispOff, callback},
         {"75 1 close ai denosie", "77 0 0", "76 0 krisp status"},
         0},
        {"any other saved text is closed; accent 2 on the half hour",
         0,
         false,
         1,
         true,
         "true",
         true,
         2,
         OnTheHalfHour,
         {deNoiseOff, krispOn, callback},
         {"75 1 close ai denosie", "77 1 1", "76 2 krisp status"},
         0},
        {"accent 1 off the hour: Krisp left as it is",
         0,
         false,
         1,
         true,
         "1",
         true,
         1,
         OnTheHalfHour,
         {deNoiseOn, callback},
         {"75 0 open ai denosie", "77 0 0", "76 1 krisp status"},
         0},
        {"accent 2 on the hour: Krisp left as it is",
         0,
         false,
         1,
         true,
         "1",
         true,
         2,
         OnTheHour,
         {deNoiseOn, callback},
         {"75 0 open ai denosie", "77 0 0", "76 2 krisp status"},
         0},
        {"accent 3 at any time",
         0,
         false,
         1,
         true,
         "1",
         true,
         3,
         Otherwise,
         {deNoiseOn, krispOn, callback},
         {"75 0 open ai denosie", "77 1 1", "76 3 krisp status"},
         0},
        {"Krisp not allowed resets the accent switch",
         0,
         false,
         1,
         true,
         "1",
         false,
         3,
         Otherwise,
         {deNoiseOn, krispOff, callback},
         {"75 0 open ai denosie", "77 0 0", "76 0 krisp status"},
         1},
        {"AI denoise not offered: no denoise call nor its log",
         0,
         false,
         1,
         false,
         "1",
         true,
         3,
         Otherwise,
         {krispOn, callback},
         {"77 1 1", "76 3 krisp status"},
         0},
        {"a demo class", 0, true, 1, true, "1", false, 3, Otherwise, {callback}, {}, 0},
        {"a student", 0, false, 0, true, "1", false, 3, Otherwise, {callback}, {}, 0},
        {"another course style's teacher", 2, false, 1, true, "1", false, 3, Otherwise, {callback}, {}, 0},
    };
    // The recorder replaces the process-wide class event log, so it has to be removed again at the
    // end. The test keeps its own shared pointer to read the entries.
    auto events = std::make_shared<StrategyRecordingEventLog>(0);
    ClassEventLog::Install(events);
    DataProvider* data = DataProvider::GetInstance();
    // Both settings live in a process-wide singleton. They are saved here and put back at the end,
    // so that later tests in the same process see them unchanged.
    const bool uiBefore = data->IsVisibleAiNosieUI();
    const bool krispBefore = data->GetAccessRuleKrispAllowed();
    // 10:00:00 and 10:30:00 hit the hour and the half hour exactly; 10:17:05 is neither.
    const QTime slotTimes[] = {QTime(10, 0, 0), QTime(10, 30, 0), QTime(10, 17, 5)};
    // The event log isn't cleared between rows. This index marks where the current row's entries
    // begin; without it each row would see the events of those before it.
    size_t seen = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first row has no manager yet. Later rows drop the previous manager and its thread,
        // so that each row enters with a fresh one.
        if (media) {
            media.reset();
            MediaThreadRegistry::GetInstance().ReleaseThread(course->GetCourseKey());
        }
        scripted::ClearCalls();
        bus.Clear();
        log.Mark();
        // All settings must be in place before the switch below, because the entry reads them.
        data->SetAiNosieUIVisible(row.denoiseUi);
        data->SetAccessRuleKrispAllowed(row.krispAllowed);
        IniManager::SetSubConfigIniValue(QStringLiteral("/ai_denoise/is_open"), row.saved);
        user.roleStyle = row.role;
        user.accentSwitch = row.accent;
        user.accentResets = 0;
        demoCourse = row.demo;
        Make(row.style, row.style == 0 ? ManagerKind::OneToOne : ManagerKind::Base);
        // QDateTime takes the date and time as local time and converts them to seconds since the
        // epoch. The hour or half hour is thus meant in the local time zone, and the test doesn't
        // depend on where it runs.
        course->SetStartTime(QDateTime(QDate(2027, 1, 2), slotTimes[row.slot]).toSecsSinceEpoch());
        ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
        Drain();
        std::vector<std::string> calls;
        // The entry also starts the microphone and the network monitor, among other things. Only
        // the AI switches and the audio callback are kept, in the order they were made, so a
        // callback set too early still fails the comparison.
        for (const std::string& c : scripted::CallNames()) {
            if (c.rfind("8.SetEnableAi", 0) == 0 || c.rfind("8.StartAudioDataCallback", 0) == 0) {
                calls.push_back(c);
            }
        }
        EXPECT_EQ(calls, row.calls);
        const auto entries = events->entries();
        QStringList logs;
        for (size_t i = seen; i < entries.size(); ++i) {
            const auto& e = entries[i];
            logs << QStringLiteral("%1 %2 %3").arg(e.event).arg(e.action).arg(e.reserved);
            EXPECT_EQ(e.operatorUid, user.uid);
            EXPECT_EQ(e.targetUid, 0u);
            EXPECT_EQ(e.courseId, 5001u);
            EXPECT_EQ(e.courseStyle, row.style);
            EXPECT_EQ(e.module, 2);
            EXPECT_EQ(e.status, 0);
        }
        // Moves the mark past this row's entries before the next row adds its own.
        seen = entries.size();
        EXPECT_EQ(logs, row.courseLogs);
        EXPECT_EQ(user.accentResets, row.resets);
        EXPECT_TRUE(log.Since().contains(
            "MediaManager::FinishedEnterAVRoom|[Info] Error: audio data callback not set."));
    }
    // The class kinds whose teacher's audio goes to the callback directly.
    media.reset();
    MediaThreadRegistry::GetInstance().ReleaseThread(course->GetCourseKey());
    scripted::ClearCalls();
    bus.Clear();
    log.Mark();
    demoCourse = false;
    user.roleStyle = 1;
    Make(1);
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    Drain();
    // Style 1 passes 1 to the callback start, where the table rows all pass 0. The log line
    // follows the same split: "set successful" here, "not set" there.
    EXPECT_EQ(ScriptedCalls("8.StartAudioDataCallback"),
              std::vector<std::string>{"8.StartAudioDataCallback(1)"});
    EXPECT_TRUE(ScriptedCalls("8.SetEnableAi").empty());
    EXPECT_TRUE(
        log.Since().contains("MediaManager::FinishedEnterAVRoom|[Info] audio data callback set successful."));
    // The count still equals the mark from the last row, so this entry logged no class event at
    // all.
    EXPECT_EQ(events->entries().size(), seen);

    // Removes the recorder before the test ends and restores the two saved settings.
    ClassEventLog::Install(nullptr);
    data->SetAiNosieUIVisible(uiBefore);
    data->SetAccessRuleKrispAllowed(krispBefore);
}

// From the media thread a switch answers the engine's result (S_FALSE,
// accepted, counts as success); from another thread it is handed to the
// media thread, the answer is that it was asked, and a refusal is logged.
TEST_F(MediaOpsTest, AudioSwitchesNeedAnEngineAndTakeSFalseAsSuccess)
{
    Make(2);
    // Without an engine the answer is false, even from a thread that would otherwise get "asked"
    // as true.
    EXPECT_FALSE(media->Audio().SetQZPlayerStatus(true));
    media->Audio().SetEnableAiKrisp(true);
    Drain();
    EXPECT_TRUE(scripted::CallNames().empty());
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    Drain();
    scripted::ClearCalls();
    // Runs the switch on the media thread and waits for it, to obtain the engine's real result.
    // The task writes into a local variable by reference, so the wait is what makes the value
    // ready before it is returned.
    const auto onMediaThread = [this](bool playing) {
        bool answer = false;
        EXPECT_TRUE(MediaThreadRegistry::GetInstance()
                        .GetThread(course->GetCourseKey())
                        ->AddTaskAndWait(
                            QStringLiteral("switch"),
                            [&] { answer = media->Audio().SetQZPlayerStatus(playing); }, 5000));
        return answer;
    };
    // The first field is the engine's result. 1 is S_FALSE: it is not 0, but it is no failure
    // either, so a comparison with 0 alone would wrongly report a refusal.
    scripted::SetReply("SetQZPlayerStatus", {1, 0, 0, false});
    EXPECT_TRUE(onMediaThread(true));
    // The cast gives a negative int, as a failing HRESULT is. The reply stays in force for later
    // calls too, which is why the request from the test's thread further down is refused as well.
    scripted::SetReply("SetQZPlayerStatus", {int(0x80004005), 0, 0, false});
    EXPECT_FALSE(onMediaThread(false));
    log.Mark();
    // Here true just says that the request was passed on. The engine refuses it afterwards, and
    // the log line checked below is the one trace of that.
    EXPECT_TRUE(media->Audio().SetQZPlayerStatus(false));
    media->Audio().SetEnableAiDeNoise(true);
    media->Audio().SetEnableAiKrisp(false);
    Drain();
    EXPECT_TRUE(log.Since().contains("MediaManager::SetQZPlayerStatus|[Info] refused (0)"));
    EXPECT_EQ(scripted::CallNames(),
              (std::vector<std::string>{"8.SetQZPlayerStatus(1)", "8.SetQZPlayerStatus(0)",
                                        "8.SetQZPlayerStatus(0)", "8.SetEnableAiDeNoise(1)",
                                        "8.SetEnableAiKrisp(0)"}));
}

// The runtime runs these controls on its call worker and their caller waits
// for it, which an engine step (a log-in, an entry, a switch) holds for
// seconds: asked on the window's thread (a click on a noise filter, the
// player's start, the courseware recording's start and stop), they go to the
// media thread, and the window's thread waits for none of them.
TEST_F(MediaOpsTest, ControlsAskedOnTheWindowsThreadWaitNotForTheRuntimesWorker)
{
    Enter();
    struct Row
    {
        const char* call;
        std::function<void()> ask;
    };
    const Row rows[] = {
        {"8.SetEnableAiDeNoise(1)", [this] { media->Audio().SetEnableAiDeNoise(true); }},
        {"8.SetEnableAiKrisp(1)", [this] { media->Audio().SetEnableAiKrisp(true); }},
        {"8.SetQZPlayerStatus(1)", [this] { EXPECT_TRUE(media->Audio().SetQZPlayerStatus(true)); }},
        {"8.OpenCapture()", [this] { media->Capture().OpenScreenCapture(); }},
        {"8.CloseCapture()", [this] { media->Capture().CloseScreenCapture(); }},
    };
    std::vector<std::string> expected;
    // While the hold is on, the scripted runtime doesn't finish its controls. A request that
    // waited for one would block the test's thread and exceed the limit in the loop.
    scripted::HoldControls(true);
    for (const Row& row : rows) {
        QElapsedTimer asking;
        asking.start();
        row.ask();
        // The limit leaves plenty of room for a slow machine, since a request that is merely
        // queued returns at once.
        EXPECT_LT(asking.elapsed(), 2500) << row.call << ": the window's thread waited for the runtime";
        expected.push_back(row.call);
    }
    // The hold must end before Drain, which waits for the media thread, and that thread is busy
    // with the first held control.
    scripted::HoldControls(false);
    Drain();
    // The requests were queued while the first was stuck, so this also proves that they reach the
    // room in the order they were asked.
    EXPECT_EQ(ScriptedCalls("8."), expected);
    for (const scripted::Call& c : scripted::Calls()) {
        EXPECT_EQ(c.thread, "MediaMainThread") << c.name;
    }
}

// ---------------------------------------------------------------- karaoke, recording, speech grading,
// monitors

TEST_F(MediaOpsTest, RoomRequestsReachTheRoomOnlyWithAnEngine)
{
    // The same requests run twice, without and with an engine, so any difference comes from the
    // engine alone. Drain at the end lets the caller read the results right away.
    const auto runAll = [this] {
        media->Audio().SetKaraokeSetup(true, QStringLiteral("song.mp3"), true);
        media->Audio().ResetKaraoke();
        media->Audio().RecordAudio(true, QStringLiteral("/tmp/rec.wav"), QStringLiteral("ignored"));
        media->Audio().RecordAudio(false, QString(), QString());
        media->Audio().BeginSpeechGrading(QStringLiteral("{\"ref\":\"hello\"}"));
        media->Audio().EndSpeechGrading(QStringLiteral("done"));
        media->Audio().StarPlayAudioFile(QStringLiteral("a.wav"));
        media->Audio().StopPlayAudioFile();
        media->Audio().StarPlayAudioUrl(QStringLiteral("http://127.0.0.1/t.mp3"));
        media->Audio().StopPlayAudioUrl();
        media->Detection().StopRTTMonitor();
        media->Video().EnableMirrorMode(true);
        // A class room's manager forwards the auto-test message too.
        media->SendMsg(6, QStringLiteral("hello"), QStringLiteral("world"));
        Drain();
    };
    Make(2);
    log.Mark();
    runAll();
    EXPECT_TRUE(scripted::CallNames().empty());
    const QStringList lines = log.Since();
    // Without an engine the request is dropped but not silently: its log line must be there even
    // though no room call was made.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) {
        return l.startsWith("MediaManager::StarPlayAudioFile|");
    }));

    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    Drain();
    scripted::ClearCalls();
    runAll();
    // Thirteen requests give fifteen calls, because starting a recording takes three: mode,
    // parameters, start. Mode and file must be set before StartRecord. The second recording text,
    // "ignored", and the last karaoke flag appear in none of them.
    EXPECT_EQ(scripted::CallNames(),
              (std::vector<std::string>{
                  "8.KaraokeSetup(1,song.mp3)", "8.KaraokeReset()", "8.SetRecordMode(0)",
                  "8.SetRecordParam(0,/tmp/rec.wav)", "8.StartRecord()", "8.StopRecord()",
                  "8.BeginSpeechGrading({\"ref\":\"hello\"})", "8.EndSpeechGrading(done)",
                  "8.StarPlayAudioFile(a.wav)", "8.StopPlayAudioFile()",
                  "8.StarPlayAudioUrl(http://127.0.0.1/t.mp3)", "8.StopPlayAudioUrl()",
                  "8.StopNetworkMonitor()", "8.EnableMirrorMode(1)", "8.SendMsg(6,hello,world)"}));
    for (const scripted::Call& c : scripted::Calls()) {
        EXPECT_EQ(c.thread, "MediaMainThread") << c.name;
    }
}

TEST_F(MediaOpsTest, AudioDetectNeedsEngine8AndThePermission)
{
    WriteStrategyNodes(
        {{"SPEECHRECONGINATION", R"({"enabletest":1,"enabletestteacher":1,"enabletestcoursestyle":[0,2]})"}});
    Make(2);
    // A value other than "0" is planted, so that the "0" found at the end must have been written
    // by the detection start and can't have been there before.
    IniManager::SetSubConfigIniValue("/AudioDetectTest/ValidPhoneNum", "9");
    log.Mark();
    media->Detection().StartAudioDetect();
    Drain();
    // With no engine loaded the log names the current engine as 0, and the detection does not
    // start.
    EXPECT_TRUE(
        log.Since().contains("MediaManager::StartAudioDetect|CurrentSDK 0 Not Support:audio_data_callback"));

    // The role changed after the manager was made, so the permission has to be worked out again.
    // The node allows teachers in styles 0 and 2, and this class has style 2.
    user.roleStyle = 1;
    media->Detection().UpdateAudioDetectConfig();
    ASSERT_TRUE(media->Detection().IsAudioDetectEnabled());
    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    media->Detection().StartAudioDetect();
    Drain();
    QString value;
    IniManager::GetSubConfigIniValue("/AudioDetectTest/ValidPhoneNum", "", value);
    EXPECT_EQ(value, "0");
}

// ---------------------------------------------------------------- whiteboard stream

TEST_F(MediaOpsTest, WhiteboardFramesFlowOnlyWhileCapturing)
{
    Make(2);
    log.Mark();
    // No engine 8 is loaded, so opening is turned down at once, without going through the media
    // thread: state and log line are checked with no Drain. The log shows the state as number 7.
    media->Capture().OpenWBStreamSender(ESnapshotReason(1));
    EXPECT_EQ(media->Capture().GetSenderState(), WB_SENDER_NOT_SUPPORTED);
    EXPECT_TRUE(
        log.Since().contains("MediaManager::ChangeSenderState|Change SenderState [0 -> 7][NotStrell8]"));

    ASSERT_TRUE(SwitchTo({8}, SDK_SWITCH_ENTRY, "OnAVSDKSwitched 1 8 0"));
    Drain();
    TestRing ring(8, 4, 1);
    // Refused capture: state 5, frames dropped.
    scripted::SetReply("OpenCapture", {int(0x80004005), 0, 0, false});
    media->Capture().OpenWBStreamSender(ESnapshotReason(1));
    // The sender has failed to open, so the frame goes nowhere. The reference taken for it must
    // still come back, which the count of 1 below confirms.
    media->Capture().SendWBStream(&ring, ring.Size(), 8, 4);
    Drain();
    EXPECT_EQ(media->Capture().GetSenderState(), WB_SENDER_FAILED);
    EXPECT_EQ(scripted::FrameCount(), 0);
    EXPECT_EQ(ring.Refs(), 1);

    // The capture opens; its stage 1 lets frames through from any thread.
    scripted::SetReply("OpenCapture", {});
    media->Capture().OpenWBStreamSender(ESnapshotReason(1));
    // The stage arrives from the runtime's thread: wait for it, not for a
    // number of rounds.
    testsupport::WaitFor(
        [&] {
            Drain();
            return media->Capture().GetSenderState() == WB_SENDER_CAPTURING;
        },
        5000);
    ASSERT_EQ(media->Capture().GetSenderState(), WB_SENDER_CAPTURING);
    // The test owns the frames until it ends, because the media thread may still hold references
    // long after SendWBStream has returned.
    std::vector<std::unique_ptr<TestRing>> frames;
    for (quint32 n = 1; n <= 20; ++n) {
        frames.push_back(std::make_unique<TestRing>(8, 4, n));
    }
    std::thread producer([&] {
        for (auto& f : frames) {
            media->Capture().SendWBStream(f.get(), f->Size(), 8, 4);
        }
    });
    producer.join();
    // Delivery happens after the producer has finished, so the test waits for the count and not
    // just for the thread.
    ASSERT_TRUE(scripted::WaitForFrames(20, testsupport::Patience(5000)));
    // The first word of a frame is its number, so 20 here means that the frame sent last was also
    // delivered last.
    EXPECT_EQ(scripted::LastFrameWord(), 20u);
    // A null frame is ignored even while capturing; the count stays at 20.
    media->Capture().SendWBStream(nullptr, 128, 8, 4);
    Drain();
    EXPECT_EQ(scripted::FrameCount(), 20);

    log.Mark();
    media->Capture().CloseWBStreamSender();
    Drain();
    const QStringList lines = log.Since();
    // Closing goes through state 3 and is logged twice: once when it is asked for, 1 to 3, and
    // once when the room accepts it, 3 to 3. State 0 comes later, which is why the test waits for
    // it below.
    EXPECT_TRUE(lines.contains(
        "MediaManager::ChangeSenderState|Change SenderState [1 -> 3][MediaManager::SetWBCaptureEnabled()]"));
    EXPECT_TRUE(lines.contains(
        "MediaManager::ChangeSenderState|Change SenderState [3 -> 3][Disable OpenCapture() Success]"));
    EXPECT_TRUE(
        lines.contains("MediaManager::SetWBCaptureEnabled|[Info] SetWBCaptureEnabled(0,1) Successed"));
    testsupport::WaitFor(
        [&] {
            Drain();
            return media->Capture().GetSenderState() == 0;
        },
        5000);
    // The frame is valid and was delivered before; it is dropped now just because the sender is
    // closed, and the count stays at 20.
    media->Capture().SendWBStream(frames[1].get(), frames[1]->Size(), 8, 4);
    Drain();
    EXPECT_EQ(scripted::FrameCount(), 20);
    // Every reference taken on the way was released once.
    for (auto& f : frames) {
        EXPECT_EQ(f->Refs(), 1);
    }
    EXPECT_EQ(ring.Refs(), 1);
}

TEST_F(MediaOpsTest, QueuedWhiteboardFramesAreReleasedWhenTheManagerGoes)
{
    Make(2);
    TestRing ring(8, 4, 1);
    auto thread = MediaThreadRegistry::GetInstance().GetThread(course->GetCourseKey());
    std::mutex gate;
    // The gate is locked before the blocking task is queued, or the media thread could pass
    // through and handle the frames at once.
    std::unique_lock<std::mutex> hold(gate);
    // The media thread waits at the gate, so the frames stay queued.
    thread->AddTask(QStringLiteral("block"), [&] { std::lock_guard<std::mutex> wait(gate); });
    for (int i = 0; i < 5; ++i) {
        media->Capture().SendWBStream(&ring, ring.Size(), 8, 4);
    }
    // One reference belongs to the test and one to each of the five queued frames, so references
    // are taken when a frame is queued and not when it is handled.
    EXPECT_EQ(ring.Refs(), 6);
    // Queued frames outlive their manager and are released, never delivered.
    media.reset();
    // Opened after the manager is gone, so the five queued tasks run without it. They must still
    // give back their references, which brings the count from 6 to 1.
    hold.unlock();
    Drain();
    EXPECT_EQ(ring.Refs(), 1);
}

// ---------------------------------------------------------------- screen sharing

TEST_F(MediaOpsTest, ScreenSharingBufferAndFrames)
{
    Enter();
    int first = 7;
    int width = 4;
    int height = 2;
    media->Capture().StartScreenSharing(first, width, height);
    Drain();
    // 4 by 2 pixels at four bytes each make 32 bytes. The buffer is sized by the start request,
    // before any frame arrives.
    EXPECT_EQ(media->Capture().ScreenFrameBufferBytes(), 32u);

    std::vector<quint8> fits(32, 1);
    std::vector<quint8> larger(64, 2);
    // The frames come from a foreign thread, as a capture source would send them. The second, 64
    // bytes, is larger than the 32-byte buffer and must still arrive whole; the null one must not
    // arrive at all.
    std::thread source([&] {
        media->Capture().OnCameraDeliverFrame(fits.data(), int(fits.size()), 4, 2);
        media->Capture().OnCameraDeliverFrame(larger.data(), int(larger.size()), 8, 2);
        media->Capture().OnCameraDeliverFrame(nullptr, 16, 4, 2);
        media->Capture().OnRecordPlayBackData(5, fits.data(), int(fits.size()), 4, 2);
    });
    source.join();
    media->Capture().StopScreenSharing();
    Drain();
    // The sums prove that the contents were copied: 32 bytes of 1 give 32, and 64 bytes of 2 give
    // 128. The audio callback mode is switched to 0 before sharing starts and back to 1 before it
    // stops.
    EXPECT_EQ(
        scripted::CallNames(),
        (std::vector<std::string>{"8.ChangeAudioCallbackMode(0)", "8.StartScreenSharing(7,4,2)",
                                  "8.DeliverScreenFrame(32,4,2,sum=32)",
                                  "8.DeliverScreenFrame(64,8,2,sum=128)", "8.DeliverRawFrame(5,data,32,4,2)",
                                  "8.ChangeAudioCallbackMode(1)", "8.StopScreenSharing()"}));
    EXPECT_EQ(media->Capture().ScreenFrameBufferBytes(), 0u);
    // Three frames reached the room, but the count is 1, so it is no total of delivered frames.
    EXPECT_EQ(media->Capture().GetCaptureFrameCount(), 1u);

    // A stop with no engine loaded still frees the buffer.
    media->Capture().StartScreenSharing(first, width, height);
    Drain();
    ASSERT_EQ(media->Capture().ScreenFrameBufferBytes(), 32u);
    // Leaving the room unloads the engine while the 32-byte buffer still exists. The stop that
    // follows then has no room to call and must free the buffer all the same.
    media->QuitQZRoom();
    ASSERT_TRUE(bus.WaitFor("OnFinishedQZRoom"));
    scripted::ClearCalls();
    media->Capture().StopScreenSharing();
    Drain();
    EXPECT_EQ(media->Capture().ScreenFrameBufferBytes(), 0u);
    EXPECT_TRUE(scripted::CallNames().empty());
}

// A frame handed over while the media thread is busy waits for it, until
// a cut (a capture source's stop): then it returns, and the frame is never
// delivered, even once the thread is free again.
TEST_F(MediaOpsTest, AFrameWaitingForABusyMediaThreadEndsAtACutUndelivered)
{
    Enter();
    int first = 7;
    int width = 4;
    int height = 2;
    media->Capture().StartScreenSharing(first, width, height);
    Drain();
    scripted::ClearCalls();
    auto thread = MediaThreadRegistry::GetInstance().GetThread(course->GetCourseKey());
    std::mutex gate;
    // Locked before the task is queued, so that the media thread is certain to get stuck on it.
    std::unique_lock<std::mutex> hold(gate);
    thread->AddTask(QStringLiteral("busy"), [&] { std::lock_guard<std::mutex> wait(gate); });
    std::vector<quint8> frame(32, 1);
    std::atomic<bool> returned{false};
    std::thread source([&] {
        media->Capture().OnCameraDeliverFrame(frame.data(), int(frame.size()), 4, 2);
        returned = true;
    });
    // If the call returned early, the flag would turn true within these 200 ms. The check shows
    // that the source really is waiting before the cut is made.
    EXPECT_TRUE(testsupport::StaysFalse([&] { return returned.load(); }, 200))
        << "it waits for the media thread";
    QElapsedTimer cut;
    cut.start();
    media->Capture().CutFrameWaits();
    EXPECT_TRUE(testsupport::WaitFor([&] { return returned.load(); }, 5000));
    // The gate is still closed at this point, so the return can come from the cut alone and not
    // from a media thread that became free.
    EXPECT_LT(cut.elapsed(), 2000);
    source.join();
    // The thread is freed after the source has returned. This gives an abandoned frame its chance
    // to be delivered, and the empty list below shows that it wasn't.
    hold.unlock();
    Drain();
    // The text after << is built just when the check fails, and then the list isn't empty, so
    // front() has an element to show.
    EXPECT_TRUE(scripted::CallNames().empty()) << scripted::CallNames().front();

    // A frame after the cut is delivered as before.
    std::thread next([&] { media->Capture().OnCameraDeliverFrame(frame.data(), int(frame.size()), 4, 2); });
    // No Drain is needed before the check: the call waits for the media thread, so the frame has
    // been delivered by the time the source ends.
    next.join();
    EXPECT_EQ(scripted::CallNames(), (std::vector<std::string>{"8.DeliverScreenFrame(32,4,2,sum=32)"}));
    media->Capture().StopScreenSharing();
    Drain();
}

TEST_F(MediaOpsTest, ScreenShotControlsBelongToEngine12)
{
    Enter();
    media->Capture().StartScreenShot(3, "shot", 1, 2, 3, 4);
    media->Capture().UpdateScreenShotRegion({1, 2, 3, 4});
    media->Capture().StopScreenShot();
    // With engine 8 the three screenshot requests change nothing in the room. The same requests
    // are repeated after the switch to engine 12.
    EXPECT_TRUE(scripted::CallNames().empty());
    ASSERT_TRUE(SwitchTo({12}, SDK_SWITCH_IN_CLASS, "OnAVSDKSwitched 2 12 0"));
    Drain();
    scripted::ClearCalls();
    // A window id is opaque and 64 bits wide all the way to the room.
    media->Capture().StartScreenShot(0x1234567890ABCDEFull, "shot", 1, 2, 3, 4);
    media->Capture().UpdateScreenShotRegion({5, 6, 7, 8});
    media->Capture().StopScreenShot();
    std::vector<quint8> frame(32, 1);
    // Engine 12 gets no raw frame from this call, and the capture count stays at 0; with engine 8
    // the same call is delivered.
    media->Capture().OnRecordPlayBackData(5, frame.data(), 32, 4, 2);
    // The long number is 0x1234567890ABCDEF in decimal. Narrowing the id to 32 bits on the way
    // would change it.
    EXPECT_EQ(scripted::CallNames(),
              (std::vector<std::string>{"12.StartScreenShot(1311768467294899695,shot,1,2,3,4)",
                                        "12.UpdateScreenShotRegion(5,6,7,8)", "12.StopScreenShot()"}));
    EXPECT_EQ(media->Capture().GetCaptureFrameCount(), 0u);
}

// ---------------------------------------------------------------- trial-class camera settings

TEST_F(MediaOpsTest, TrialClassCameraSettings)
{
    user.roleStyle = 1;
    Enter();
    struct Row
    {
        const char* name;
        std::string camera, frame, capture;
        QString overrides[3];
        QString usePoint;
        std::string expected; // empty: nothing reaches the room
    };
    // Remote values need usePoint "free", readable numbers and a bitrate in range: 5 passes, 1 and
    // 11 don't. Fractions are cut, so 2.9 becomes 2. Overrides count if all three are set; they
    // then skip the "free" and range checks, and "x" becomes 0, which gives (3,0,4). The remote
    // texts must be present even then: an empty frame text stops the call.
    const Row rows[] = {
        {"remote values truncated", "5", "2.9", "8", {}, "free", "8.SetTriaClassBitrate(5,2,8)"},
        {"camera bitrate too low", "1", "2", "8", {}, "free", ""},
        {"camera bitrate too high", "11", "2", "8", {}, "free", ""},
        {"capture bitrate below 1", "5", "2", "0.5", {}, "free", ""},
        {"not a number", "x", "2", "8", {}, "free", ""},
        {"empty text", "", "2", "8", {}, "free", ""},
        {"not a free course", "5", "2", "8", {}, "paid", ""},
        {"all overrides", "1", "", "1", {"3", "x", "4"}, "paid", ""},
        {"all overrides, texts present",
         "1",
         "9",
         "1",
         {"3", "x", "4"},
         "paid",
         "8.SetTriaClassBitrate(3,0,4)"},
        {"some overrides ignored", "5", "2", "8", {"3", "", "4"}, "free", "8.SetTriaClassBitrate(5,2,8)"},
    };
    const char* keys[] = {"/TestMode/camera_bit_value", "/TestMode/camera_frame_value",
                          "/TestMode/capture_bit_value"};
    for (const Row& row : rows) {
        // Each row writes all three keys, empty ones included, so that no override from an earlier
        // row stays in force.
        for (int i = 0; i < 3; ++i) {
            IniManager::SetTestmodeIniValue(keys[i], row.overrides[i]);
        }
        course->usePoint = row.usePoint;
        scripted::ClearCalls();
        media->OnTriaClassCameraInfo(row.camera, row.frame, row.capture);
        const auto calls = ScriptedCalls("8.SetTriaClassBitrate");
        if (row.expected.empty()) {
            EXPECT_TRUE(calls.empty()) << row.name;
        } else {
            EXPECT_EQ(calls, std::vector<std::string>{row.expected}) << row.name;
        }
    }
    // Only the teacher's role style sets them.
    for (const char* key : keys) {
        // The overrides are emptied so that the role alone decides the check below. The values 5,
        // 2 and 8 were accepted in the table for role 1, and the course is still "free" from the
        // last row.
        IniManager::SetTestmodeIniValue(key, QString());
    }
    user.roleStyle = 0;
    scripted::ClearCalls();
    media->OnTriaClassCameraInfo("5", "2", "8");
    EXPECT_TRUE(scripted::CallNames().empty());
}

// ---------------------------------------------------------------- audio-detect permission

// One process per row: the strategy engine reads its nodes once.
struct AudioDetectRow
{
    const char* name;
    const char* node;
    int role;
    int style;
    bool enabled;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AudioDetectRow. Without it a failure would print the row as raw bytes.
void PrintTo(const AudioDetectRow& row, std::ostream* out)
{
    *out << row.name;
}

// Does not build on the media fixture: the test makes its own user, course and manager, because
// role, style and node differ from row to row.
class MediaAudioDetectConfig : public ::testing::TestWithParam<AudioDetectRow>
{
};

TEST_P(MediaAudioDetectConfig, ByRoleGroupAndCourseStyle)
{
    const AudioDetectRow& row = GetParam();
    // Written before the manager exists, because the strategy nodes are read once and a later
    // change would not be seen.
    WriteStrategyNodes({{"SPEECHRECONGINATION", row.node}});
    RoomLog log;
    FakeUser user;
    FakeCourse course(row.style, 5301);
    course.ints[10003] = row.role;
    // The thread for this class key must exist before the manager and outlast it. The inner block
    // ends the manager's life before the thread is released.
    MediaThreadRegistry::GetInstance().CreateThread(course.GetCourseKey());
    {
        MediaManager media(&user, &course);
        log.Mark();
        media.Detection().UpdateAudioDetectConfig();
        EXPECT_EQ(media.Detection().IsAudioDetectEnabled(), row.enabled);
        const bool disabledLine =
            log.Since().contains("MediaManager::UpdateAudioDetectConfig|[Info] VRN disable AudioDetect");
        // The disable line is expected just for a node that is an array and not an object. The
        // first character tells the two apart, as the other rows' nodes start with a brace.
        EXPECT_EQ(disabledLine, QByteArray(row.node).startsWith('['));
    }
    MediaThreadRegistry::GetInstance().ReleaseThread(course.GetCourseKey());
}

// Roles 7 and 1 count as the teacher's side, 240 as the student's and 2 as neither, so role 2
// stays disabled with both keys on. The style must be in the list as a number: in ["1",1] the text
// is skipped and the 1 matches. GoogleTest allows just letters, digits and underscores in the row
// names.
INSTANTIATE_TEST_SUITE_P(
    Rows, MediaAudioDetectConfig,
    ::testing::Values(
        AudioDetectRow{"TeacherInListedStyle",
                       R"({"enabletest":1,"enabletestteacher":1,"enabletestcoursestyle":[0,1]})", 7, 1, true},
        AudioDetectRow{"TeacherInOtherStyle",
                       R"({"enabletest":1,"enabletestteacher":1,"enabletestcoursestyle":[0,1]})", 7, 14,
                       false},
        AudioDetectRow{
            "StudentSideWithTeacherKey",
            R"({"enabletest":1,"enabletestteacher":1,"enableteststudent":0,"enabletestcoursestyle":[1]})",
            240, 1, false},
        AudioDetectRow{"StudentSideSkipsNonNumbers",
                       R"({"enabletest":1,"enableteststudent":1,"enabletestcoursestyle":["1",1]})", 240, 1,
                       true},
        AudioDetectRow{
            "NeitherSide",
            R"({"enabletest":1,"enabletestteacher":1,"enableteststudent":1,"enabletestcoursestyle":[1]})", 2,
            1, false},
        AudioDetectRow{"TestSwitchedOff",
                       R"({"enabletest":0,"enabletestteacher":1,"enabletestcoursestyle":[1]})", 1, 1, false},
        AudioDetectRow{"StylesNotAnArray",
                       R"({"enabletest":1,"enabletestteacher":1,"enabletestcoursestyle":{"a":1}})", 1, 1,
                       false},
        AudioDetectRow{"NodeNotAnObject", R"([1,2])", 1, 1, false}),
    [](const ::testing::TestParamInfo<AudioDetectRow>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- data bridge

TEST(AVDataBridge, OneInstanceAndNothingWithoutACallback)
{
    auto bridge = IAVDataBridge::instance();
    // Two calls must give the same object, since producers and consumers meet through it without
    // knowing each other.
    EXPECT_EQ(bridge.get(), IAVDataBridge::instance().get());
    unsigned char byte = 0;
    // An empty callback means nobody is listening; the notification right after it must simply
    // return.
    bridge->setVideoDataCallback({});
    bridge->notifyVideoDataArrived(&byte, 1, 1);
    int teacher = 0;
    // Sums what it receives, so that a second or wrong call would change the result. The one
    // expected call gives 4 + 1 * 10 + 2 + 3 = 19.
    bridge->setTeacherVideoDataCallback(
        [&](unsigned char* d, int size, int w, int h) { teacher += *d + size * 10 + w + h; });
    byte = 4;
    bridge->notifyTeacherVideoDataArrived(&byte, 1, 2, 3);
    // The plain video channel is separate from the teacher's: this call must not reach the teacher
    // callback, and neither must the one made after it is cleared.
    bridge->notifyVideoDataArrived(&byte, 2, 3);
    bridge->setTeacherVideoDataCallback({});
    bridge->notifyTeacherVideoDataArrived(&byte, 1, 2, 3);
    EXPECT_EQ(teacher, 19);
}

TEST(AVDataBridge, ClearingWhileProducersCallIsSafe)
{
    auto bridge = IAVDataBridge::instance();
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    // Counts calls that run after their callback has been cleared. One such call would mean that a
    // consumer could be used after it had been torn down.
    std::atomic<long> afterClear{0};
    // Two threads run this loop, and both notify video and audio, so each callback can be entered
    // from two threads while it is being replaced.
    auto produce = [&] {
        unsigned char frame[16] = {};
        while (!stop.load()) {
            bridge->notifyVideoDataArrived(frame, 4, 1);
            bridge->notifyAudioDataArrived(frame, 16, 1, 16000, 2);
        }
    };
    std::thread video(produce);
    std::thread audio(produce);
    std::thread consumer([&] {
        for (int round = 0; round < 200; ++round) {
            // What the callback uses lives only while it is registered.
            auto alive = std::make_shared<std::atomic<bool>>(true);
            // The flag is captured by value as a shared pointer, so a late call can still read it
            // and be counted instead of touching freed memory.
            bridge->setVideoDataCallback([&, alive](unsigned char*, int, int) {
                ++calls;
                if (!alive->load()) {
                    ++afterClear;
                }
            });
            bridge->setAudioDataCallback([&, alive](unsigned char*, int, int, int, int) {
                if (!alive->load()) {
                    ++afterClear;
                }
            });
            // Setting an empty callback has to wait for calls still running. The flag turns false
            // right after, so a call that outlived the clearing would find it false and be
            // counted.
            bridge->setVideoDataCallback({});
            bridge->setAudioDataCallback({});
            alive->store(false);
        }
    });
    consumer.join();
    // The producers stop after the consumer has finished its 200 rounds, so that they keep calling
    // through every replacement. The result is read once both have ended.
    stop.store(true);
    video.join();
    audio.join();
    EXPECT_EQ(afterClear.load(), 0);
}

TEST_F(MediaOpsTest, RoomAudioReachesTheBridgeOnTheRuntimeThread)
{
    Enter();
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<int> values;
    std::string thread;
    auto bridge = IAVDataBridge::instance();
    // Runs on the runtime's own thread while the test waits, so the values and the thread name are
    // written under the lock.
    bridge->setAudioDataCallback([&](unsigned char* data, int size, int channels, int rate, int bytes) {
        std::lock_guard<std::mutex> guard(lock);
        std::int16_t firstSamples[2] = {};
        // Copied instead of read through a cast pointer, as the data is a byte buffer with no
        // promise of alignment for 16-bit samples.
        std::memcpy(firstSamples, data, sizeof(firstSamples));
        values = {size, channels, rate, bytes, firstSamples[0], firstSamples[1]};
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        thread = name;
        arrived.notify_all();
    });
    ASSERT_TRUE(scripted::Inject("audiodata", 1, 16000));
    std::unique_lock<std::mutex> guard(lock);
    // The audio may arrive before the wait begins. The predicate looks at the stored values first,
    // so an early notification isn't lost and a spurious wake-up doesn't end the wait.
    const bool got = arrived.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(5000)),
                                      [&] { return !values.empty(); });
    // The lock is given up before the callback is cleared: clearing waits for a running call, and
    // that call needs this lock, so holding it could block both for good.
    guard.unlock();
    // Cleared before the first assertion that can leave the test, because the callback refers to
    // local variables that would then be gone.
    bridge->setAudioDataCallback({});
    ASSERT_TRUE(got);
    // 320 bytes of mono 16-bit samples are 160 samples, which is 10 ms at 16000 Hz. The last two
    // values are the first samples, 1 and 2, and show that the data itself arrived.
    EXPECT_EQ(values, (std::vector<int>{320, 1, 16000, 2, 1, 2}));
    EXPECT_EQ(thread, "ScriptEvents");
}

} // namespace
