// The room's controls over a recording adapter: which adapter slot each
// method reaches, with which arguments and on which thread; device
// selection, start/stop/publish flags and mode switches, wizards, data
// registrations, bad input; and the device objects.
#include "LogText.h"
#include "RecordingAdapter.h"
#include "base/LogBase.h"
#include "base/ObjectCollection.h"
#include "runtime/AVDevice.h"
#include "runtime/AVEndpoint.h"
#include "runtime/AVRoomObject.h"
#include "runtime/AVRuntimeObject.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace avrt;
using namespace avrt::test;

namespace {

// The smallest host that InitRuntime can be given. It offers no services and leaves the output
// pointer alone.
class Host : public com::ObjectRoot, public IAVRuntimeHost
{
public:
    using Interfaces = com::InterfaceMap<IAVRuntimeHost>;
    HRESULT QueryService(com::REFIID, com::REFIID, void**) override { return com::E_NOINTERFACE; }
};

// A whiteboard frame holder whose references can be counted.
class Ring : public com::ObjectRoot, public IRingBuffer
{
public:
    using Interfaces = com::InterfaceMap<IRingBuffer>;
    // Reports success without filling the buffer; the tests look at the reference count, not at
    // pixels.
    HRESULT Read(void*, std::int32_t, std::int32_t) override { return com::S_OK; }
    // The count is read with an atomic load, so the test may ask while the worker still holds or
    // releases a frame.
    com::ULONG References() const { return m_refCount.load(); }
};

// Its body is empty because the tests check whether the object is registered, not what it is told.
class NetworkSink : public com::ObjectRoot, public IAVRoomNetworkCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVRoomNetworkCallback>;
    void OnNetworkStateChanged(std::uint32_t, const std::int32_t*, const double*, const std::int32_t*,
                               const double*) override
    {
    }
};

// Implements two callback interfaces, so one object can serve both the audio level registration
// and the video data registration.
class LevelSink : public com::ObjectRoot, public IAVRoomAudioVisualDataCallback, public IAVVideoDataCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVRoomAudioVisualDataCallback, IAVVideoDataCallback>;
    void OnAudioWizard(bool, std::int32_t, std::int32_t) override {}
    void OnEndpointAudioLevel(bool, std::int32_t, std::uint64_t) override {}
    void OnVideoData(std::uint64_t, std::uint64_t, AVFrameRecord*, HRESULT*) override {}
};

// The room adds this id itself to the feature calls and to the video wizard's preview window,
// which is why 500 appears in lines whose callers did not pass it.
constexpr std::uint64_t kLocalUser = 500;

// A runtime over the recording adapter, initialised and logged in as user
// 500, with microphones 0 and 3, speakers 0 and 1 and cameras 0 and 2, and
// its room 31.
class RoomControls : public ::testing::Test
{
protected:
    // Works in a fixed order: initialise, log in, fill the device caches, create the room. A fatal
    // failure in here makes GoogleTest skip the test body, so a test may rely on the pointers
    // below being set.
    void SetUp() override
    {
        com::ComObject<CAVRuntimeObject>* runtime = nullptr;
        ASSERT_EQ(com::S_OK, com::ComObject<CAVRuntimeObject>::CreateInstance(&runtime, &m_adapter));
        m_runtime = runtime;
        m_framework = runtime->Framework();
        // The path is noted now because ReleaseAndReadLog opens the file after the runtime has
        // been released.
        m_logPath = CTextConvert(CLogBase::GetInstance().Path().c_str()).GetUtf8();
        auto host = Make<Host>();
        ASSERT_EQ(com::S_OK, m_runtime->InitRuntime(host.Get()));
        com::ComPtr<IAVEndpointLocal> endpoint;
        com::ComObject<CAVEndpointObject>::Create(IAVEndpointLocal::kIid, endpoint.PutVoid());
        endpoint->SetUserID(kLocalUser);
        // Has to be set before StartAVRuntime, whose result the next line checks. It is a member
        // of its own and not an entry of Answer, so the Clear at the end leaves it as it is.
        m_adapter.m_loginResult = com::S_OK;
        ASSERT_EQ(com::S_OK, m_runtime->StartAVRuntime(endpoint.Get(), 1, 0, 0, 0, 0));
        ASSERT_EQ(com::S_OK, m_runtime.As(m_deviceMgr));
        // Device ids are a base for the kind plus the index. Microphones 0 and 3 become 10000000
        // and 10000003, speakers start at 30000000 and cameras at 50000000. The gaps at microphone
        // 1 and camera 1 give the tests ids that look valid but are not in the list.
        Fill<CAVDeviceAudioMic>(AVDeviceMic, {0, 3});
        Fill<CAVDeviceAudioSpeaker>(AVDeviceSpeaker, {0, 1});
        Fill<CAVDeviceVideoCamera>(AVDeviceCamera, {0, 2});
        ASSERT_EQ(com::S_OK, m_runtime->CreateAVRoom(31, m_room.Put()));
        // The tests call methods from many interfaces, so they go through the class itself. The
        // pointer holds no reference; m_room keeps the object alive.
        m_object = static_cast<CAVRoomObject*>(m_room.Get());
        // Comes last, so lines recorded during set-up do not turn up in the exact comparisons of
        // the tests.
        m_adapter.Clear();
    }
    // Runs twice in tests that call ReleaseAndReadLog, once from there and once from GoogleTest.
    // The second run finds the pointers already empty. m_object and m_framework are not reset and
    // must not be used afterwards.
    void TearDown() override
    {
        m_room.Reset();
        m_deviceMgr.Reset();
        m_runtime.Reset();
    }
    // Builds devices of class T with the given engine indexes and makes them the cached list for
    // one kind. An ASSERT in here leaves just this function, but it still counts as a fatal
    // failure of the set-up.
    template <class T> void Fill(EAVDeviceType type, std::initializer_list<int> indexes)
    {
        com::ComPtr<IObjectCollection> list;
        ASSERT_EQ(com::S_OK, CreateObjectCollection(list.Put()));
        for (int index : indexes) {
            auto device = Make<T>();
            device->InitFromEngine(index, u"engine-id", u"name", 0, 0);
            // Has to be if constexpr, so that BindAdapter is not compiled for a class that lacks
            // the audio link, such as the camera.
            if constexpr (std::is_base_of_v<CAudioDeviceLink, T>) {
                device->BindAdapter(&m_adapter, m_framework);
            }
            list->AddObject(static_cast<IAVDevice*>(device.Get()));
        }
        AVDeviceCacheRecord record;
        record.type = type;
        // A plain pointer in the record; list keeps the collection alive until SetDeviceCache has
        // returned.
        record.devices = list.Get();
        ASSERT_EQ(com::S_OK, m_deviceMgr->SetDeviceCache(&record));
    }
    // Gives the id of the device the room has selected, or 0 for none. Ids start at the base of
    // their kind, so 0 cannot be mistaken for a device in the lists.
    std::uint64_t Selected(EAVDeviceType type)
    {
        com::ComPtr<IAVDevice> device;
        // Cameras need their own getter, because GetAudioDevice answers E_NOTIMPL for that kind.
        const HRESULT hr = type == AVDeviceCamera ? m_object->GetVideoCaptureDevice(device.Put())
                                                  : m_object->GetAudioDevice(type, device.Put());
        return com::Succeeded(hr) && device ? device->GetID() : 0;
    }
    // Blocks the call worker until the returned flag is set.
    std::shared_ptr<std::atomic<bool>> HoldCallWorker()
    {
        // Shared between the test and the queued job, so the flag lives as long as either of them
        // needs it.
        auto open = std::make_shared<std::atomic<bool>>(false);
        // Steps posted later queue up behind this job. Make just posting calls while it holds the
        // worker: a call that waits for the worker would be waiting for this job as well.
        m_framework->PostCall(kCallWorker, MakeCall([open] {
                                  WaitUntil([&] { return open->load(); });
                                  return 0L;
                              }));
        return open;
    }
    // Releases the room and the runtime before it reads the file, so it has to be the last step
    // that needs them.
    std::string ReleaseAndReadLog()
    {
        TearDown();
        return LogFileText(m_logPath);
    }
    std::uint32_t CallWorkerThread() { return m_framework->GetWorkerThreadId(kCallWorker); }

    // Declared first and therefore destroyed last. The room, the runtime and the audio devices are
    // given its address without owning it.
    RecordingAdapter m_adapter;
    com::ComPtr<IAVRuntime> m_runtime;
    com::ComPtr<IAVDeviceMgr> m_deviceMgr;
    // Borrowed from the runtime, so it is of use just while m_runtime is held.
    CAVRTFrameWork* m_framework = nullptr;
    com::ComPtr<IAVRoom> m_room;
    CAVRoomObject* m_object = nullptr;
    std::string m_logPath;
};

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------- forwarding

enum class Runs
{
    // The method reaches the adapter on the call worker. The line is there when the method
    // returns, so the caller has waited for it.
    CallWorker,
    // The method calls the adapter directly on the thread of the test.
    Caller,
};

// One row of the forwarding table: a room method, the line it must leave, and the result it must
// give for two adapter answers.
struct Forwarded
{
    // The name handed to Answer. Several rows can share it, since different room methods lead to
    // one slot.
    const char* slot;
    std::function<HRESULT(CAVRoomObject&)> call;
    // The whole record expected after the call, so an additional slot call makes the row fail as
    // well.
    const char* line;
    Runs runs;
    // With the adapter answering S_FALSE, then a failure.
    HRESULT accepted;
    // E_FAIL where the room replaces the adapter's failure by its own, and the adapter's code
    // where it passes that through.
    HRESULT refused;
};

// Two by two pixels of four bytes, which is exactly the 16 bytes the frame rows pass.
const std::uint8_t kPixels[16] = {};
// Read as left, top, right, bottom and recorded as 1,2,3,4.
const std::int32_t kRegion[4] = {1, 2, 3, 4};
constexpr HRESULT kOk = com::S_OK;
constexpr HRESULT kFail = com::E_FAIL;
// Chosen to differ from E_FAIL, so a row can tell an answer passed through from the failure the
// room makes up itself.
constexpr HRESULT kAdapterFailure = com::E_UNEXPECTED;

// Rows that expect S_OK show S_FALSE being turned into plain success. The three rows for
// SetQZPlayerStatus, SetEnableAiDeNoise and SetEnableAiKrisp keep S_FALSE but still turn a failure
// into E_FAIL.
std::vector<Forwarded> ForwardedCalls()
{
    using R = CAVRoomObject;
    const Runs w1 = Runs::CallWorker;
    // Ids lose their base on the way: 50000002 arrives as camera 2. OnRestoreLocalVideo falls back
    // to 0 for an id it cannot turn into an index, as with 7 and 50001001, where
    // ChangeCameraDevice refuses an id below the base. The user id 0x1234567890 must arrive as
    // 78187493520; cut to 32 bits it would be 878082192.
    return {
        {"SetVideoPreviewWnd", [](R& r) { return r.SetVideoPreviewWnd(9, 0x10); }, "SetVideoPreviewWnd 9 16",
         w1, kOk, kFail},
        {"SetVideoPreviewWnd", [](R& r) { return r.SetVideoStreamPreviewWnd(9, 1234, 0x10); },
         "SetVideoPreviewWnd 9 16", w1, kOk, kFail},
        {"SetVideoPreviewWnd", [](R& r) { return r.SubscribeVideoStream(9, 0); }, "SetVideoPreviewWnd 9 0",
         w1, kOk, kFail},
        {"SetVideoFeature", [](R& r) { return r.SetVideoFeature(EAVRoomVideoFeature(4), 5000); },
         "SetVideoFeature 500 4 5000", w1, kOk, kFail},
        {"SetAudioFeature", [](R& r) { return r.SetAudioFeature(EAVRoomAudioFeature(32), 3000); },
         "SetAudioFeature 500 32 3000", w1, kOk, kFail},
        {"EnableMirrorMode", [](R& r) { return r.EnableMirrorMode(true); }, "EnableMirrorMode 1", w1, kOk,
         kFail},
        {"OnCameraHorMirror", [](R& r) { return r.OnCameraHorMirror(9, true); }, "OnCameraHorMirror 9 1", w1,
         kOk, kFail},
        {"OnCameraVerMirror", [](R& r) { return r.OnCameraVerMirror(9, false); }, "OnCameraVerMirror 9 0", w1,
         kOk, kFail},
        {"ChangeCameraDevice", [](R& r) { return r.ChangeCameraDevice(50000002); }, "ChangeCameraDevice 2",
         w1, kOk, kFail},
        {"OnRefreshLocalCameraList", [](R& r) { return r.OnRefreshLocalCameraList(); },
         "OnRefreshLocalCameraList", w1, kOk, kFail},
        {"OnRestoreLocalVideo", [](R& r) { return r.OnRestoreLocalVideo(50000003); }, "OnRestoreLocalVideo 3",
         w1, kOk, kFail},
        {"OnRestoreLocalVideo", [](R& r) { return r.OnRestoreLocalVideo(50001001); }, "OnRestoreLocalVideo 0",
         w1, kOk, kFail},
        {"OnRestoreLocalVideo", [](R& r) { return r.OnRestoreLocalVideo(7); }, "OnRestoreLocalVideo 0", w1,
         kOk, kFail},
        {"KaraokeSetup", [](R& r) { return r.KaraokeSetup(2, u"song.mp3"); }, "KaraokeSetup 2 song.mp3", w1,
         kOk, kFail},
        {"KaraokeReset", [](R& r) { return r.KaraokeReset(); }, "KaraokeReset", w1, kOk, kFail},
        {"ChangeMicDevice", [](R& r) { return r.ChangeMicDevice(10000001); }, "ChangeMicDevice 1", w1, kOk,
         kFail},
        {"ChangeSpeakerDevice", [](R& r) { return r.ChangeSpeakerDevice(30000000); }, "ChangeSpeakerDevice 0",
         w1, kOk, kFail},
        {"SetSystemSpeakerVolume", [](R& r) { return r.SetSystemSpeakerVolume(70); },
         "SetSystemSpeakerVolume 70", w1, kOk, kFail},
        {"GetSystemSpeakerVolume",
         [](R& r) {
             std::uint32_t volume = 0;
             const HRESULT hr = r.GetSystemSpeakerVolume(&volume);
             // A success with the wrong volume becomes E_UNEXPECTED, which matches no result in
             // this row. A failure is passed on whatever the variable holds, because without an
             // adapter it is still 0.
             return volume == 55 || com::Failed(hr) ? hr : com::E_UNEXPECTED;
         },
         "GetSystemSpeakerVolume", w1, kOk, kFail},
        {"GetVolume",
         [](R& r) {
             std::uint32_t volume = 0;
             // The volume itself is not checked here; the row is about the kind reaching the slot
             // as 3.
             return r.GetVolume(AVDeviceSpeaker, &volume);
         },
         "GetVolume 3", w1, kOk, kFail},
        {"SetQZPlayerStatus", [](R& r) { return r.SetQZPlayerStatus(1); }, "SetQZPlayerStatus 1", w1,
         com::S_FALSE, kFail},
        {"SetEnableAiDeNoise", [](R& r) { return r.SetEnableAiDeNoise(1); }, "SetEnableAiDeNoise 1", w1,
         com::S_FALSE, kFail},
        {"SetEnableAiKrisp", [](R& r) { return r.SetEnableAiKrisp(0); }, "SetEnableAiKrisp 0", w1,
         com::S_FALSE, kFail},
        {"SubscribeAudioStream", [](R& r) { return r.SubscribeAudioStream(0x1234567890ULL, 1); },
         "SubscribeAudioStream 78187493520 1", w1, kOk, kFail},
        {"StopMicrophoneWizard", [](R& r) { return r.StopMicrophoneWizard(); }, "StopMicrophoneWizard", w1,
         kOk, kFail},
        {"SetEnhanceLevel", [](R& r) { return r.SetMicEnhanceLevel(3); }, "SetEnhanceLevel 3", w1, kOk,
         kFail},
        {"StopSpeakerWizard", [](R& r) { return r.StopSpeakerWizard(); }, "StopSpeakerWizard", w1, kOk,
         kFail},
        {"StopCameraPreview", [](R& r) { return r.StopCameraPreview(); }, "StopCameraPreview", w1, kOk,
         kFail},
        {"StopTestCameraPreview", [](R& r) { return r.StopTestCameraPreview(); }, "StopTestCameraPreview", w1,
         kOk, kFail},
        {"GetRTTStatics",
         [](R& r) {
             // The second buffer is null with a count of 0, so the line proves that the two pairs
             // are not swapped.
             std::int32_t first[3] = {};
             return r.GetRTTStatics(first, 3, nullptr, 0);
         },
         "GetRTTStatics ptr 3 null 0", w1, kOk, kFail},
        {"StartRecord",
         [](R& r) {
             // StartRecord fails without a path, so the path is set inside the call, which runs
             // three times per row.
             r.SetRecordParam(0, u"/tmp/a.wav");
             return r.StartRecord();
         },
         "StartRecord 0 /tmp/a.wav", w1, kOk, kFail},
        {"StopRecord", [](R& r) { return r.StopRecord(); }, "StopRecord", w1, kOk, kFail},
        {"StartAudioVisualData", [](R& r) { return r.StartAudioVisualData(nullptr); }, "StartAudioVisualData",
         w1, kOk, kFail},
        {"StopAudioVisualData", [](R& r) { return r.StopAudioVisualData(); }, "StopAudioVisualData", w1, kOk,
         kFail},
        {"SetVideoDataCallback", [](R& r) { return r.StopVideoDataCallback(); }, "SetVideoDataCallback null",
         w1, kOk, kFail},
        {"SetAudioDataCallback", [](R& r) { return r.StartAudioDataCallback(nullptr, true); },
         "SetAudioDataCallback null 1", w1, kOk, kFail},
        {"SetAudioDataCallback", [](R& r) { return r.StopAudioDataCallback(false); },
         "SetAudioDataCallback null 0", w1, kOk, kFail},
        {"StartNetworkMonitor", [](R& r) { return r.StartNetworkMonitor(0x3FF, 3000, nullptr); },
         "StartNetworkMonitor 1023 3000", w1, kOk, kFail},
        {"StopNetworkMonitor", [](R& r) { return r.StopNetworkMonitor(); }, "StopNetworkMonitor", w1, kOk,
         kFail},
        {"SetConfig", [](R& r) { return r.SetValue(u"live", u"1"); }, "SetConfig live 1", w1, kOk, kFail},
        {"GetValue",
         [](R& r) {
             char16_t buffer[8] = {};
             return r.GetValue(u"live", buffer, 8);
         },
         "GetValue live 8", w1, kOk, kFail},
        {"OpenCapture", [](R& r) { return r.OpenCapture(); }, "OpenCapture", w1, kOk, kFail},
        {"CloseCapture", [](R& r) { return r.CloseCapture(); }, "CloseCapture", w1, kOk, kFail},
        {"StartScreenSharing",
         [](R& r) {
             std::int32_t first = 1;
             std::int32_t width = 640;
             std::int32_t height = 480;
             return r.StartScreenSharing(first, width, height);
         },
         "StartScreenSharing 1 640 480", w1, kOk, kFail},
        {"StopScreenSharing", [](R& r) { return r.StopScreenSharing(); }, "StopScreenSharing", w1, kOk,
         kFail},
        {"ResetEncodeResolution", [](R& r) { return r.ResetEncodeResolution(640, 360); },
         "ResetEncodeResolution 640 360", w1, kOk, kFail},
        {"ChangeRender", [](R& r) { return r.ChangeRender(u"s1", 0x20); }, "ChangeRender s1 32", w1, kOk,
         kFail},
        {"QZTVPlay", [](R& r) { return r.Play("v1"); }, "QZTVPlay v1", w1, kOk, kFail},
        {"QZTVPause", [](R& r) { return r.Pause("v1"); }, "QZTVPause v1", w1, kOk, kFail},
        {"QZTVResume", [](R& r) { return r.Resume("v1"); }, "QZTVResume v1", w1, kOk, kFail},
        {"QZTVStop", [](R& r) { return r.Stop("v1"); }, "QZTVStop v1", w1, kOk, kFail},
        {"QZTVSubscribeStream", [](R& r) { return r.SubscribeStream("tv", 5); }, "QZTVSubscribeStream tv 5",
         w1, kOk, kFail},
        {"BeginSpeechGrading", [](R& r) { return r.BeginSpeechGrading(u"hello"); },
         "BeginSpeechGrading hello", w1, kOk, kFail},
        {"EndSpeechGrading", [](R& r) { return r.EndSpeechGrading(u"hello"); }, "EndSpeechGrading hello", w1,
         kOk, kFail},
        {"StarPlayAudioFile", [](R& r) { return r.StarPlayAudioFile(u"a.mp3"); }, "StarPlayAudioFile a.mp3",
         w1, kOk, kFail},
        {"StopPlayAudioFile", [](R& r) { return r.StopPlayAudioFile(); }, "StopPlayAudioFile", w1, kOk,
         kFail},
        {"StarPlayAudioUrl", [](R& r) { return r.StarPlayAudioUrl(u"http://x"); },
         "StarPlayAudioUrl http://x", w1, kOk, kFail},
        {"StopPlayAudioUrl", [](R& r) { return r.StopPlayAudioUrl(); }, "StopPlayAudioUrl", w1, kOk, kFail},
        // On the caller's thread, with the adapter's own answer.
        {"DeliverRawFrame", [](R& r) { return r.DeliverRawFrame(5, kPixels, 16, 2, 2); },
         "DeliverRawFrame 5 ptr 16 2 2", Runs::Caller, com::S_FALSE, kAdapterFailure},
        {"SetCaptureSource", [](R& r) { return r.StartScreenShot(1, "win", 0, 0, 10, 10); },
         "SetCaptureSource 1 win 0 0 10 10", Runs::Caller, com::S_FALSE, kAdapterFailure},
        {"ClearCaptureSource", [](R& r) { return r.StopScreenShot(); }, "ClearCaptureSource", Runs::Caller,
         com::S_FALSE, kAdapterFailure},
        {"SetCaptureRegion", [](R& r) { return r.UpdateScreenShotRegion(kRegion); },
         "SetCaptureRegion 1,2,3,4", Runs::Caller, com::S_FALSE, kAdapterFailure},
        {"SendScreenFrame", [](R& r) { return r.DeliverScreenFrame(kPixels, 16, 2, 2); },
         "SendScreenFrame ptr 16 2 2", Runs::Caller, com::S_FALSE, kAdapterFailure},
    };
}

TEST_F(RoomControls, EveryForwardedCallReachesItsSlotWithItsArgumentsOnItsThread)
{
    for (const Forwarded& row : ForwardedCalls()) {
        SCOPED_TRACE(row.line);
        // Asked for on each row, because the caller's rows and the worker's rows are mixed in one
        // table.
        const std::uint32_t thread = row.runs == Runs::CallWorker ? CallWorkerThread() : CurrentThreadId();

        m_adapter.Clear();
        // S_FALSE is a success code other than S_OK, so the result shows whether the room passes
        // it on or evens it out.
        m_adapter.Answer(row.slot, com::S_FALSE);
        EXPECT_EQ(row.accepted, row.call(*m_object));
        // Read right after the call without a Drain, which also checks that the method did not
        // merely post the step.
        EXPECT_EQ(Lines{row.line}, m_adapter.Lines());
        EXPECT_EQ(std::vector<std::uint32_t>{thread}, m_adapter.LineThreads());

        // Removes the first line and the S_FALSE answer together, so the second round starts from
        // nothing.
        m_adapter.Clear();
        m_adapter.Answer(row.slot, kAdapterFailure);
        EXPECT_EQ(row.refused, row.call(*m_object));
        EXPECT_EQ(Lines{row.line}, m_adapter.Lines());

        // Without an adapter nothing is reached.
        m_adapter.Clear();
        // The adapter is taken away for one call and put back at once, since the next row needs
        // it. The rows that run on the caller's thread must give E_FAIL here too, although they
        // pass other failures through.
        m_object->SetSDK(nullptr);
        EXPECT_EQ(com::E_FAIL, row.call(*m_object));
        m_object->SetSDK(&m_adapter);
        EXPECT_TRUE(m_adapter.Lines().empty());
    }
    // Releases the room, so the checks on m_object have to be finished by now.
    const std::string log = ReleaseAndReadLog();
    // The texts are looked for anywhere in the file, not together on one line. They cover a failed
    // result, a missing adapter and the index fallback of OnRestoreLocalVideo.
    for (const char* text : {"[ERROR] CAVRoomObject::KaraokeSetup", "hrfail", "m_pSDKnull",
                             "[INFO] CAVRoomObject::OnRestoreLocalVideo", "Invoke Return[index error]"}) {
        EXPECT_NE(std::string::npos, log.find(text)) << text;
    }
}

TEST_F(RoomControls, ReadersHandBackWhatTheAdapterWrote)
{
    // The window comes back as the return value, so a failure can be shown just by 0.
    EXPECT_EQ(AVWindow{0x77}, m_object->GetVideoPreviewWnd(9));
    std::intptr_t value = -1; // every bit set: the whole word must be written
    // The adapter writes four bytes. If the room handed them straight into an eight-byte word full
    // of ones, the upper half would stay set and the value would not be 1234.
    EXPECT_EQ(com::S_OK, m_object->GetVideoFeature(EAVRoomVideoFeature(1), &value));
    EXPECT_EQ(1234, value);
    // Set back to all ones, because 1234 left over from the video call would hide a read that
    // wrote nothing.
    value = -1;
    EXPECT_EQ(com::S_OK, m_object->GetAudioFeature(EAVRoomAudioFeature(1), &value));
    EXPECT_EQ(1234, value);
    // The callers named just the feature; the room put the local user in front of it.
    EXPECT_EQ((Lines{"GetVideoPreviewWnd 9", "GetVideoFeature 500 1", "GetAudioFeature 500 1"}),
              m_adapter.Lines());

    m_adapter.Answer("GetVideoPreviewWnd", com::E_FAIL);
    // The adapter has written 0x77 even though it fails, so 0 proves that the room discards the
    // output of a failed call.
    EXPECT_EQ(AVWindow{0}, m_object->GetVideoPreviewWnd(9));
    m_object->SetSDK(nullptr);
    EXPECT_EQ(AVWindow{0}, m_object->GetVideoPreviewWnd(9));
}

// ---------------------------------------------------------------- bad input

TEST_F(RoomControls, BadInputIsRefusedWithoutReachingTheAdapter)
{
    using R = CAVRoomObject;
    std::uint32_t volume = 0;
    char16_t buffer[4] = {};
    // Four by four pixels of four bytes take 64, so 63 is one short. At 65536 by 65536 the pixel
    // count is 2 to the power 32, which wraps to 0 in 32 bits, and 64 bytes would then look like
    // enough.
    const std::uint8_t pixels[64] = {};
    // A real frame holder, so that the refused rows can be checked for a reference left behind.
    auto ring = Make<Ring>();
    IRingBuffer* frames = ring.Get();
    // Each row names a bad call and the exact code it must give. The rows share one room and run
    // in order, so none of them may leave a device selected that a later row needs to be missing.
    const struct
    {
        const char* what;
        std::function<HRESULT(R&)> call;
        HRESULT result;
    } rows[] = {
        {"mic id below its base", [](R& r) { return r.ChangeMicDevice(5); }, com::E_FAIL},
        {"speaker id below its base", [](R& r) { return r.ChangeSpeakerDevice(10000000); }, com::E_FAIL},
        {"camera id below its base", [](R& r) { return r.ChangeCameraDevice(0); }, com::E_FAIL},
        {"wizard mic below its base", [](R& r) { return r.StartMicrophoneWizard(5, 30000001); }, com::E_FAIL},
        {"wizard speaker below its base", [](R& r) { return r.StartSpeakerWizard(7, u"a.wav"); },
         com::E_FAIL},
        {"speaker wizard without a file", [](R& r) { return r.StartSpeakerWizard(30000001, nullptr); },
         com::E_FAIL},
        {"preview camera below its base", [](R& r) { return r.StartCameraPreview(3, 1); }, com::E_FAIL},
        {"test preview camera below its base", [](R& r) { return r.StartTestCameraPreview(3, 1); },
         com::E_FAIL},
        {"karaoke without a source", [](R& r) { return r.KaraokeSetup(1, nullptr); }, com::E_FAIL},
        {"volume of a camera", [&](R& r) { return r.GetVolume(AVDeviceCamera, &volume); }, com::E_FAIL},
        {"volume of every kind", [&](R& r) { return r.GetVolume(AVDeviceAll, &volume); }, com::E_FAIL},
        {"volume into null", [](R& r) { return r.GetVolume(AVDeviceMic, nullptr); }, com::E_FAIL},
        {"system volume into null", [](R& r) { return r.GetSystemSpeakerVolume(nullptr); }, com::E_FAIL},
        {"video feature into null", [](R& r) { return r.GetVideoFeature(EAVRoomVideoFeature(1), nullptr); },
         com::E_FAIL},
        {"audio feature into null", [](R& r) { return r.GetAudioFeature(EAVRoomAudioFeature(1), nullptr); },
         com::E_FAIL},
        {"config without a key", [](R& r) { return r.SetValue(nullptr, u"1"); }, com::E_FAIL},
        {"config without a value", [](R& r) { return r.SetValue(u"k", nullptr); }, com::E_FAIL},
        {"config read into null", [](R& r) { return r.GetValue(u"k", nullptr, 4); }, com::E_FAIL},
        {"config read into nothing", [&](R& r) { return r.GetValue(u"k", buffer, 0); }, com::E_FAIL},
        {"config read without a key", [&](R& r) { return r.GetValue(nullptr, buffer, 4); }, com::E_FAIL},
        {"raw frame without data", [](R& r) { return r.DeliverRawFrame(5, nullptr, 16, 2, 2); }, com::E_FAIL},
        {"raw frame of 0 bytes", [&](R& r) { return r.DeliverRawFrame(5, pixels, 0, 2, 2); }, com::E_FAIL},
        {"raw frame short of a pixel", [&](R& r) { return r.DeliverRawFrame(5, pixels, 15, 2, 2); },
         com::E_FAIL},
        {"raw frame without a width", [&](R& r) { return r.DeliverRawFrame(3, pixels, 16, 0, 2); },
         com::E_FAIL},
        {"screen frame without data", [](R& r) { return r.DeliverScreenFrame(nullptr, 16, 2, 2); },
         com::E_FAIL},
        {"screen frame of negative size", [&](R& r) { return r.DeliverScreenFrame(pixels, -4, 2, 2); },
         com::E_FAIL},
        {"screen frame short of a pixel", [&](R& r) { return r.DeliverScreenFrame(pixels, 63, 4, 4); },
         com::E_FAIL},
        {"screen frame whose size overflows",
         [&](R& r) { return r.DeliverScreenFrame(pixels, 64, 65536, 65536); }, com::E_FAIL},
        {"whiteboard frame without a ring", [](R& r) { return r.DeliverFrame(nullptr, 16, 2, 2); },
         com::E_FAIL},
        {"whiteboard frame of 0 bytes", [&](R& r) { return r.DeliverFrame(frames, 0, 2, 2); }, com::E_FAIL},
        {"whiteboard frame short of a pixel", [&](R& r) { return r.DeliverFrame(frames, 15, 2, 2); },
         com::E_FAIL},
        {"screen-shot region null", [](R& r) { return r.UpdateScreenShotRegion(nullptr); }, com::E_FAIL},
        {"video data without a callback", [](R& r) { return r.StartVideoDataCallback(nullptr); },
         com::E_INVALIDARG},
        {"record without a path", [](R& r) { return r.StartRecord(); }, com::E_FAIL},
        {"record path of another kind",
         [](R& r) {
             // Kind 1 does not become the recording path, and a null path for kind 0 leaves none
             // either, so StartRecord has nothing to record to.
             r.SetRecordParam(1, u"/tmp/x");
             r.SetRecordParam(0, nullptr);
             return r.StartRecord();
         },
         com::E_FAIL},
        {"render without a stream", [](R& r) { return r.ChangeRender(nullptr, 1); }, com::E_FAIL},
        {"grading without content", [](R& r) { return r.BeginSpeechGrading(nullptr); }, com::E_FAIL},
        {"grading end without content", [](R& r) { return r.EndSpeechGrading(nullptr); }, com::E_FAIL},
        {"audio file without a path", [](R& r) { return r.StarPlayAudioFile(nullptr); }, com::E_FAIL},
        {"audio url without an address", [](R& r) { return r.StarPlayAudioUrl(nullptr); }, com::E_FAIL},
        {"audio device of a camera", [](R& r) { return r.SetAudioDevice(AVDeviceCamera, 50000000); },
         com::E_FAIL},
        {"unknown microphone", [](R& r) { return r.SetAudioDevice(AVDeviceMic, 10000001); }, com::E_FAIL},
        {"unknown camera", [](R& r) { return r.SetVideoCaptureDevice(50000001); }, com::E_FAIL},
        {"audio device read of a camera",
         [](R& r) {
             IAVDevice* device = nullptr;
             // A camera is not an audio device: setting one this way gives E_FAIL, while reading
             // one gives E_NOTIMPL.
             return r.GetAudioDevice(AVDeviceCamera, &device);
         },
         com::E_NOTIMPL},
        {"capture stream", [](R& r) { return r.AddCaptureStream(1, 2, 3, 4, 5, 6); }, com::E_NOTIMPL},
        {"capture stream removal", [](R& r) { return r.DelCaptureStream(1, 2, 3, 4, 5, 6); }, com::E_NOTIMPL},
        {"subscribe audio without a microphone", [](R& r) { return r.SubscribeAudio(1); }, com::E_FAIL},
        {"subscribe video without a camera", [](R& r) { return r.SubscribeVideo(1); }, com::E_FAIL},
        {"publish audio without a microphone", [](R& r) { return r.PublishAudioPrivate(1); }, com::E_FAIL},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.result, row.call(*m_object)) << row.what;
    }
    // Waits until the worker has emptied its queue. Otherwise a step posted by mistake could reach
    // the adapter after the check below.
    Drain(*m_framework, kCallWorker);
    EXPECT_TRUE(m_adapter.Lines().empty());
    EXPECT_EQ(1u, ring->References()); // refused frames are let go
    // The refused selections of unknown devices must not have left one behind.
    EXPECT_EQ(0u, Selected(AVDeviceMic));
    EXPECT_EQ(0u, Selected(AVDeviceCamera));
}

TEST_F(RoomControls, PlaceholdersAnswerWithoutWork)
{
    // Called through the interface references, as a client that queried for them would do.
    IAVRoomVideoCtrlEx& video = *m_object;
    IAVRoomAudioCtrlEx& audio = *m_object;
    EXPECT_EQ(com::E_NOTIMPL, video.ReservedVideoEx1(1, 2, 3, 4));
    EXPECT_EQ(com::E_NOTIMPL, video.ReservedVideoEx2(1, 2, 3));
    // Answers S_OK although the other video placeholders checked here answer E_NOTIMPL, so do not
    // bring them into line without thought.
    EXPECT_EQ(com::S_OK, video.ReservedVideoEx3(1, 2, 3, 4));
    EXPECT_EQ(com::E_NOTIMPL, video.ReservedVideoEx4(1, 2));
    EXPECT_EQ(com::E_NOTIMPL, video.ReservedVideoEx5(1, 2));
    EXPECT_EQ(com::E_NOTIMPL, video.ReservedVideoEx6(1, 2, 3));
    EXPECT_EQ(com::E_NOTIMPL, video.ReservedVideoEx8(1, 2, 3, 4));
    EXPECT_EQ(com::E_NOTIMPL, video.ReservedVideoEx9(1, 2, 3, 4));
    // Switching a stream on succeeds without an adapter call. Switching it off is real work: the
    // forwarding table expects SetVideoPreviewWnd 9 0 for it.
    EXPECT_EQ(com::S_OK, video.SubscribeVideoStream(9, 1));
    EXPECT_EQ(com::S_OK, audio.ReservedAudioEx1(1, 2, 3, 4, 5));
    EXPECT_EQ(com::S_OK, audio.ReservedAudioEx2(1, 2, 3, 4));
    EXPECT_EQ(com::S_OK, audio.ReservedAudioEx3(1, 2, 3, 4));
    EXPECT_EQ(com::S_OK, audio.ReservedAudioEx4(1, 2, 3, 4));
    EXPECT_EQ(com::S_OK, audio.ReservedAudioEx5(1, 2));
    EXPECT_EQ(com::S_OK, audio.ReservedAudioEx6(1, 2));
    EXPECT_EQ(com::S_OK, audio.ReservedAudioEx7(1, 2, 3));
    EXPECT_TRUE(m_adapter.Lines().empty());
}

TEST_F(RoomControls, AnswersItsNineteenInterfacesAndItsConnectionPoints)
{
    // Nineteen room interfaces and the connection point container, which makes twenty entries.
    const com::GUID iids[] = {IAVRoom::kIid,
                              IAVRoomVideoCtrl::kIid,
                              IAVRoomKaraokeCtrl::kIid,
                              IAVRoomAudioCtrl::kIid,
                              IAVRoomVideoCtrlEx::kIid,
                              IAVRoomAudioCtrlEx::kIid,
                              IAVRoomTest::kIid,
                              IAVRoomRecord::kIid,
                              IAVRoomAudioVisualData::kIid,
                              IAVDataControl::kIid,
                              IAVRoomNetwork::kIid,
                              IAVRoomConfig::kIid,
                              IAVRoomScreenCapture::kIid,
                              IAVRoomTestEx::kIid,
                              IAVRoomAutoTest::kIid,
                              IAVRoomVideoEncodeCtrl::kIid,
                              com::IConnectionPointContainer::kIid,
                              IAVRoomQZTV::kIid,
                              IAVRoomSpeechGrading::kIid,
                              IAVScreenSharing::kIid};
    // COM requires that a query for IUnknown gives the same pointer whichever interface it starts
    // from, so this pointer stands for the object.
    com::ComPtr<IUnknown> identity;
    ASSERT_EQ(com::S_OK, m_room->QueryInterface(IUnknown::kIid, identity.PutVoid()));
    for (const com::GUID& iid : iids) {
        // Declared inside the loop, so each interface is released before the next one is asked
        // for.
        com::ComPtr<IUnknown> face;
        ASSERT_EQ(com::S_OK, m_room->QueryInterface(iid, face.PutVoid()));
        // Every face leads back to the one object.
        com::ComPtr<IUnknown> back;
        ASSERT_EQ(com::S_OK, face->QueryInterface(IUnknown::kIid, back.PutVoid()));
        // Compares addresses. An interface served by a separate helper object would fail here even
        // if its query succeeded.
        EXPECT_EQ(identity.Get(), back.Get());
    }
}

// ---------------------------------------------------------------- devices, flags and modes

TEST_F(RoomControls, DeviceSelectionKeepsTheLastDeviceFound)
{
    // Before a selection the getter must fail and leave the pointer empty.
    com::ComPtr<IAVDevice> untouched;
    EXPECT_EQ(com::E_FAIL, m_object->GetVideoCaptureDevice(untouched.Put()));
    EXPECT_FALSE(untouched);

    EXPECT_EQ(com::S_OK, m_object->SetVideoCaptureDevice(50000002));
    EXPECT_EQ(50000002u, Selected(AVDeviceCamera));
    // Camera 9 is not in the list, and the failed call must not clear the earlier choice of camera
    // 2.
    EXPECT_EQ(com::E_FAIL, m_object->SetVideoCaptureDevice(50000009));
    EXPECT_EQ(50000002u, Selected(AVDeviceCamera));

    EXPECT_EQ(com::S_OK, m_object->SetAudioDevice(AVDeviceMic, 10000003));
    EXPECT_EQ(com::S_OK, m_object->SetAudioDevice(AVDeviceSpeaker, 30000001));
    // The id exists, but in the list of another kind; the search stays within the kind that was
    // asked for.
    EXPECT_EQ(com::E_FAIL, m_object->SetAudioDevice(AVDeviceSpeaker, 10000003)); // a microphone's id
    EXPECT_EQ(10000003u, Selected(AVDeviceMic));
    EXPECT_EQ(30000001u, Selected(AVDeviceSpeaker));
    // These two calls are refused until a microphone and a camera are selected, as the bad input
    // table shows.
    EXPECT_EQ(com::S_OK, m_object->SubscribeAudio(1));
    EXPECT_EQ(com::S_OK, m_object->SubscribeVideo(1));
    EXPECT_EQ((Lines{"SubscribeAudio 1", "SubscribeVideo 1"}), m_adapter.Lines());
}

TEST_F(RoomControls, StartStopAndPublishReachTheEngineInClassModeOnly)
{
    // Microphone 3 and camera 2 are not the first in their lists, so the expected lines prove that
    // the selected index is sent and not a default.
    ASSERT_EQ(com::S_OK, m_object->SetAudioDevice(AVDeviceMic, 10000003));
    ASSERT_EQ(com::S_OK, m_object->SetVideoCaptureDevice(50000002));

    // Without a speaker the engine gets its first one; publish 0 only starts.
    EXPECT_EQ(com::S_OK, m_object->StartAudio(0));
    EXPECT_EQ(0, m_object->AudioPublishFlag());
    // Recorded as StartAudio 3 0 1: microphone 3, speaker 0 because none was selected, and
    // publishing on.
    EXPECT_EQ(com::S_OK, m_object->StartAudio(1));
    EXPECT_EQ(com::S_OK, m_object->StartVideo());
    EXPECT_EQ(com::S_OK, m_object->PublishVideo(1));
    m_adapter.Answer("PublishAudio", com::E_FAIL); // the private step's failure is not passed on
    EXPECT_EQ(com::S_OK, m_object->PublishAudio(1));
    // The failure configured above still applies to this call, and it is hidden as well.
    EXPECT_EQ(com::S_OK, m_object->PublishAudio(0));
    EXPECT_EQ(com::S_OK, m_object->StopAudio());
    EXPECT_EQ(com::S_OK, m_object->StopVideo());
    // Some of the steps are only posted, so the record is complete once the worker has caught up.
    Drain(*m_framework, kCallWorker);
    EXPECT_EQ((Lines{"StartAudio 3 0 0", "StartAudio 3 0 1", "StartVideo 2", "PublishVideo 1",
                     "PublishAudio 1", "PublishAudio 0", "StopAudio", "StopVideo"}),
              m_adapter.Lines());

    // In the echo test nothing reaches the engine; the flags go with the
    // switch back.
    m_adapter.Clear();
    // Gives SwitchRoomMode 1 0 1 0. The preview is off after StopVideo, but the video publish flag
    // survives it, and PublishAudio(0) has cleared the audio flag.
    EXPECT_EQ(com::S_OK, m_room->SwitchRoomMode(AVRoomModeEchoTest));
    EXPECT_EQ(com::S_OK, m_object->StartVideo());
    EXPECT_EQ(com::S_OK, m_object->PublishVideo(1));
    EXPECT_EQ(com::S_OK, m_object->StartAudio(1));
    // The three calls made in the echo test set flags and nothing else. The switch back delivers
    // them together as SwitchRoomMode 0 1 1 1.
    EXPECT_EQ(com::S_OK, m_room->SwitchRoomMode(AVRoomModeClass));
    EXPECT_EQ(com::S_OK, m_object->StopVideo());
    EXPECT_EQ(com::S_OK, m_object->PublishVideo(0));
    // Audio was not stopped in between, so its flag is still on and the line ends in 0 0 1.
    EXPECT_EQ(com::S_OK, m_room->SwitchRoomMode(AVRoomModeEchoTest));
    Drain(*m_framework, kCallWorker);
    EXPECT_EQ((Lines{"SwitchRoomMode 1 0 1 0", "SwitchRoomMode 0 1 1 1", "StopVideo", "PublishVideo 0",
                     "SwitchRoomMode 1 0 0 1"}),
              m_adapter.Lines());
}

TEST_F(RoomControls, TestRoomKeyInAnyCaseStopsModeSwitches)
{
    // The key alone decides: the value 0 makes a test room too.
    EXPECT_EQ(com::S_OK, m_object->SetValue(u"testroom", u"0"));
    EXPECT_TRUE(m_object->IsTestRoom());
    // The switch claims success but changes nothing, so a caller cannot tell from the result that
    // the mode stayed the same.
    EXPECT_EQ(com::S_OK, m_room->SwitchRoomMode(AVRoomModeEchoTest));
    EXPECT_EQ(AVRoomModeClass, m_object->RoomMode());
    // The setting itself still goes on to the adapter, and the ignored switch leaves no line.
    EXPECT_EQ(Lines{"SetConfig testroom 0"}, m_adapter.Lines());

    // A key that only starts like it does not make a test room.
    m_object->SetTestRoom(false);
    m_object->SetValue(u"TestRoomX", u"1");
    EXPECT_FALSE(m_object->IsTestRoom());
}

TEST_F(RoomControls, PostedStepsReturnBeforeTheAdapterRuns)
{
    ASSERT_EQ(com::S_OK, m_object->SetAudioDevice(AVDeviceMic, 10000000));
    auto ring = Make<Ring>();
    // From here on the worker is busy, so a method that waited for its step could not return
    // normally.
    auto open = HoldCallWorker();
    EXPECT_EQ(com::S_OK, m_object->StopVideo());
    EXPECT_EQ(com::S_OK, m_object->StopAudio());
    EXPECT_EQ(com::S_OK, m_object->PublishVideoPrivate(0));
    EXPECT_EQ(com::S_OK, m_object->PublishAudioPrivate(0));
    EXPECT_EQ(com::S_OK, m_object->DeliverFrame(ring.Get(), 16, 2, 2));
    // Five calls have returned S_OK, yet nothing has reached the adapter. Their result says that
    // the step was queued, not that it worked.
    EXPECT_TRUE(m_adapter.Lines().empty());
    EXPECT_EQ(2u, ring->References()); // held by the queued frame
    *open = true;
    // The flag is open by now; this lets the held job end and the five steps run.
    Drain(*m_framework, kCallWorker);
    // The order of the calls is kept, because one worker takes them from one queue.
    EXPECT_EQ(
        (Lines{"StopVideo", "StopAudio", "PublishVideo 0", "PublishAudio 0", "DeliverFrame ptr 16 2 2"}),
        m_adapter.Lines());
    for (std::uint32_t thread : m_adapter.LineThreads()) {
        EXPECT_EQ(CallWorkerThread(), thread);
    }
    // The queue has let go of its reference, and the test's own is left.
    EXPECT_EQ(1u, ring->References());

    // A stopped worker refuses them: E_FAIL, and the frame is let go.
    m_framework->StopWorker(kCallWorker, 1000);
    EXPECT_EQ(com::E_FAIL, m_object->StopVideoPrivate());
    EXPECT_EQ(com::E_FAIL, m_object->DeliverFrame(ring.Get(), 16, 2, 2));
    // A refused post must give back the reference it took for the queue, or the frame would leak.
    EXPECT_EQ(1u, ring->References());
    EXPECT_EQ(com::S_OK, m_object->StopVideoWizard()); // whatever the step answered
    const std::string log = ReleaseAndReadLog();
    EXPECT_NE(std::string::npos, log.find("[ERROR] CAVRoomObject::StopVideoPrivate"));
    EXPECT_NE(std::string::npos, log.find("[ERROR] CAVRoomObject::DeliverFrame"));
}

// ---------------------------------------------------------------- wizards

TEST_F(RoomControls, WizardsSelectTheirDevicesAndReachTheEngineInAnyMode)
{
    // Base ids come off both devices, so the line reads StartMicrophoneWizard 3 1.
    EXPECT_EQ(com::S_OK, m_object->StartMicrophoneWizard(10000003, 30000001));
    EXPECT_EQ(10000003u, Selected(AVDeviceMic));
    EXPECT_EQ(30000001u, Selected(AVDeviceSpeaker));
    EXPECT_EQ(com::S_OK, m_object->StartSpeakerWizard(30000000, u"ding.wav"));
    // Replaces speaker 30000001 chosen by the microphone wizard; the latest wizard wins.
    EXPECT_EQ(30000000u, Selected(AVDeviceSpeaker));
    EXPECT_EQ(com::S_OK, m_object->StartCameraPreview(50000002, 0x40));
    EXPECT_EQ(com::S_OK, m_object->StartTestCameraPreview(50000000, 0x41));
    EXPECT_EQ(50000000u, Selected(AVDeviceCamera));

    // Plain StartVideo and StartAudio would just set flags from here on, so the lines that follow
    // prove that the wizards bypass the mode.
    ASSERT_EQ(com::S_OK, m_room->SwitchRoomMode(AVRoomModeEchoTest));
    // Stops audio first and then starts it with publishing on: StopAudio, StartAudio 0 1 1.
    EXPECT_EQ(com::S_OK, m_object->StartAudioWizard(10000000, 30000001));
    // Leaves four lines in a fixed order: the preview window of user 500, StopVideo, StartVideo 2,
    // PublishVideo 1. Window 0x42 is printed as 66.
    EXPECT_EQ(com::S_OK, m_object->StartVideoWizard(50000002, 0x42));
    EXPECT_EQ(com::S_OK, m_object->StopAudioWizard());
    Drain(*m_framework, kCallWorker);
    EXPECT_EQ(
        (Lines{"StartMicrophoneWizard 3 1", "StartSpeakerWizard 0 ding.wav", "StartCameraPreview 2 64",
               "StartTestCameraPreview 0 65", "SwitchRoomMode 1 0 0 0", "StopAudio", "StartAudio 0 1 1",
               "SetVideoPreviewWnd 500 66", "StopVideo", "StartVideo 2", "PublishVideo 1", "StopAudio"}),
        m_adapter.Lines());
}

TEST_F(RoomControls, WizardFailuresStopEarly)
{
    // An unknown microphone: nothing else is selected or started.
    ASSERT_EQ(com::S_OK, m_object->SetAudioDevice(AVDeviceSpeaker, 30000000));
    // Microphone 1 is missing from the list. The wizard looks for the microphone first, so speaker
    // 1, which does exist, is not selected.
    EXPECT_EQ(com::E_FAIL, m_object->StartAudioWizard(10000001, 30000001));
    EXPECT_EQ(30000000u, Selected(AVDeviceSpeaker));
    // Camera 1 is missing too, and the wizard gives up before it sets a preview window; the record
    // below has just one such line.
    EXPECT_EQ(com::E_FAIL, m_object->StartVideoWizard(50000001, 1));
    // A refused start ends the video wizard before it publishes.
    m_adapter.Answer("StartVideo", com::E_FAIL);
    // Camera 0 exists, so the wizard gets as far as StartVideo 0 and ends there. A PublishVideo
    // line would mean that it ignored the failure.
    EXPECT_EQ(com::E_FAIL, m_object->StartVideoWizard(50000000, 1));
    Drain(*m_framework, kCallWorker);
    EXPECT_EQ((Lines{"SetVideoPreviewWnd 500 1", "StopVideo", "StartVideo 0"}), m_adapter.Lines());

    // Without an adapter a preview still selects its camera.
    m_object->SetSDK(nullptr);
    EXPECT_EQ(com::E_FAIL, m_object->StartCameraPreview(50000002, 1));
    // The selection is made before the adapter is needed, so it stays even though the call failed.
    EXPECT_EQ(50000002u, Selected(AVDeviceCamera));
    // Stopping reports success with nothing to stop it on, so clean-up code need not check for an
    // adapter.
    EXPECT_EQ(com::S_OK, m_object->StopAudioWizard());
    EXPECT_EQ(com::S_OK, m_object->StopVideoWizard());
}

TEST_F(RoomControls, FeatureMethodsNeedTheLocalUser)
{
    // Without an endpoint there is no local user id to send, so the call must fail before it
    // reaches the adapter.
    m_object->SetEndpoint(nullptr);
    std::intptr_t value = 0;
    EXPECT_EQ(com::E_FAIL, m_object->SetVideoFeature(EAVRoomVideoFeature(1), 5));
    EXPECT_EQ(com::E_FAIL, m_object->GetAudioFeature(EAVRoomAudioFeature(1), &value));
    EXPECT_TRUE(m_adapter.Lines().empty());
}

// ---------------------------------------------------------------- data registrations

bool Registered(CAVRTFrameWork& framework, std::uint32_t kind)
{
    // Filled in by the job on the event worker. RunOn must have finished before the return, since
    // the job refers to this local variable.
    bool found = false;
    RunOn(framework, kEventWorker, [&] {
        IUnknown* object = nullptr;
        // Asks on the event worker, the thread these registrations are meant for. A found object
        // comes back with a reference.
        found = framework.QueryObject(kind, IUnknown::kIid, reinterpret_cast<void**>(&object)) != 0;
        if (found) {
            // Gives back the reference from QueryObject, so that asking does not keep a callback
            // alive.
            object->Release();
        }
    });
    return found;
}

TEST_F(RoomControls, DataCallbacksAreRegisteredForTheEventWorker)
{
    auto levels = Make<LevelSink>();
    auto network = Make<NetworkSink>();
    EXPECT_EQ(com::S_OK, m_object->StartAudioVisualData(levels.Get()));
    // The start call has to have finished registering by the time it returns, since the check
    // follows at once.
    EXPECT_TRUE(Registered(*m_framework, kObjAudioVisualDataCallback));
    EXPECT_EQ(com::S_OK, m_object->StopAudioVisualData());
    EXPECT_FALSE(Registered(*m_framework, kObjAudioVisualDataCallback));

    EXPECT_EQ(com::S_OK, m_object->StartVideoDataCallback(levels.Get()));
    EXPECT_TRUE(Registered(*m_framework, kObjVideoDataCallback));
    EXPECT_EQ(com::S_OK, m_object->StopVideoDataCallback());
    EXPECT_FALSE(Registered(*m_framework, kObjVideoDataCallback));

    // A monitor that failed to stop keeps its callback.
    EXPECT_EQ(com::S_OK, m_object->StartNetworkMonitor(3, 3000, network.Get()));
    EXPECT_TRUE(Registered(*m_framework, kObjNetworkCallback));
    // Makes the next stop fail at the adapter. The room must then keep the callback, because the
    // monitor may still be reporting to it.
    m_adapter.Answer("StopNetworkMonitor", com::E_FAIL);
    EXPECT_EQ(com::E_FAIL, m_object->StopNetworkMonitor());
    EXPECT_TRUE(Registered(*m_framework, kObjNetworkCallback));
    // Overrides the failure, which shows that a second attempt can finish the job.
    m_adapter.Answer("StopNetworkMonitor", com::S_OK);
    EXPECT_EQ(com::S_OK, m_object->StopNetworkMonitor());
    EXPECT_FALSE(Registered(*m_framework, kObjNetworkCallback));

    // The record mode goes with the path; the adapter judges it.
    m_adapter.Clear();
    EXPECT_EQ(com::S_OK, m_object->SetRecordMode(EAVRoomRecordMode(1)));
    EXPECT_EQ(com::S_OK, m_object->SetRecordParam(0, u"/tmp/r.wav"));
    // Accepted with S_OK but without effect on the path: the recording still goes to /tmp/r.wav.
    EXPECT_EQ(com::S_OK, m_object->SetRecordParam(1, u"/tmp/other.wav"));
    EXPECT_EQ(com::S_OK, m_object->StartRecord());
    // Mode 1 comes from SetRecordMode. The first argument of SetRecordParam is a kind of parameter
    // and does not change the mode.
    EXPECT_EQ(Lines{"StartRecord 1 /tmp/r.wav"}, m_adapter.Lines());
}

// ---------------------------------------------------------------- device objects

TEST(DeviceObjects, IdentityFromTheEngineListing)
{
    const struct
    {
        // A function per class, because the three classes are different types while the checks
        // below need one common interface.
        std::function<com::ComPtr<IAVDevice>(int index, int flag2)> make;
        EAVDeviceType type;
        // What the id must be at index 0; a higher index is added to it.
        std::uint64_t base;
        // True just for the microphone, whose default id is reported by GetDefaultMicID; the
        // speaker has its own column, and a camera has neither.
        bool defaultMic;
        bool defaultSpeaker;
    } kinds[] = {
        {[](int index, int flag2) {
             auto device = Make<CAVDeviceAudioMic>();
             device->InitFromEngine(index, u"{mic}", u"Mic", 7, flag2);
             return com::ComPtr<IAVDevice>(static_cast<IAVDevice*>(device.Get()));
         },
         AVDeviceMic, kMicIdBase, true, false},
        {[](int index, int flag2) {
             auto device = Make<CAVDeviceAudioSpeaker>();
             device->InitFromEngine(index, u"{mic}", u"Mic", 7, flag2);
             return com::ComPtr<IAVDevice>(static_cast<IAVDevice*>(device.Get()));
         },
         AVDeviceSpeaker, kSpeakerIdBase, false, true},
        {[](int index, int flag2) {
             auto device = Make<CAVDeviceVideoCamera>();
             device->InitFromEngine(index, u"{mic}", u"Mic", 7, flag2);
             return com::ComPtr<IAVDevice>(static_cast<IAVDevice*>(device.Get()));
         },
         AVDeviceCamera, kCameraIdBase, false, false},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.type);
        // Index 0 with the second flag off, to see the bare base and no default ids.
        com::ComPtr<IAVDevice> plain = kind.make(0, 0);
        // Index 12 with the second flag on, so a microphone must have the id 10000012 and name
        // itself as the default.
        com::ComPtr<IAVDevice> flagged = kind.make(12, 1);
        EXPECT_EQ(kind.base, plain->GetID());
        EXPECT_EQ(kind.type, plain->GetType());
        const std::string digits = std::to_string(kind.base);
        EXPECT_EQ(digits, Narrow(plain->GetIDText()));
        // The key joins the id and the name, for example 10000000-Mic, so devices with the same
        // name still differ.
        EXPECT_EQ(digits + "-Mic", Narrow(plain->GetKey()));
        EXPECT_EQ("{mic}", Narrow(plain->GetEngineDeviceID()));
        EXPECT_EQ(7, plain->GetDefaultFlag1());
        EXPECT_EQ(0u, plain->GetDefaultMicID());
        EXPECT_EQ(0u, plain->GetDefaultSpeakerID());
        // The second flag must not disturb the id, which is still base plus index.
        EXPECT_EQ(kind.base + 12, flagged->GetID());
        EXPECT_EQ(1, flagged->GetDefaultFlag2());
        // The flag counts for the device's own kind: a flagged speaker still reports 0 as its
        // default microphone.
        EXPECT_EQ(kind.defaultMic ? kind.base + 12 : 0u, flagged->GetDefaultMicID());
        EXPECT_EQ(kind.defaultSpeaker ? kind.base + 12 : 0u, flagged->GetDefaultSpeakerID());
        // The starting values of the two user fields, 1 and 0; the test has not set them.
        EXPECT_EQ(1, plain->GetUserData1());
        EXPECT_EQ(0, plain->GetUserData2());
    }
    // Made by class id alone it keeps its empty identity.
    auto preview = Make<CAVDeviceVideoRemotePreview>();
    // InitFromEngine was not called, so there is no id and no key, but the class still knows its
    // type.
    EXPECT_EQ(0u, preview->GetID());
    EXPECT_EQ(AVDeviceRemotePreview, preview->GetType());
    EXPECT_EQ("", Narrow(preview->GetKey()));
}

TEST(DeviceObjects, VideoWindowKeepsItsRectangle)
{
    auto camera = Make<CAVDeviceVideoCamera>();
    AVRect rect;
    rect.left = 1;
    rect.top = 2;
    rect.right = 30;
    rect.bottom = 40;
    // A null rectangle is allowed, and before the first SetVideoWindow the window is 0.
    EXPECT_EQ(AVWindow{0}, camera->GetVideoWindow(nullptr));
    // The window value needs more than 32 bits, so a cut on the way in or out would show.
    EXPECT_EQ(com::S_OK, camera->SetVideoWindow(0x1234567890ULL, &rect));
    AVRect read;
    EXPECT_EQ(AVWindow{0x1234567890ULL}, camera->GetVideoWindow(&read));
    EXPECT_EQ(30, read.right);
    // A null rectangle clears the stored one instead of keeping it, while the window is still
    // replaced.
    EXPECT_EQ(com::S_OK, camera->SetVideoWindow(0x99, nullptr));
    EXPECT_EQ(AVWindow{0x99}, camera->GetVideoWindow(&read));
    // The old edges add up to 73 and none is negative, so a stale edge would make the sum differ
    // from 0.
    EXPECT_EQ(0, read.right + read.bottom + read.left + read.top);
}

TEST(DeviceObjects, AudioSettersStoreOnlyWhatTheAdapterAccepted)
{
    RunningFrameWork framework;
    RecordingAdapter adapter;
    auto mic = Make<CAVDeviceAudioMic>();
    auto speaker = Make<CAVDeviceAudioSpeaker>();
    mic->InitFromEngine(2, u"m", u"Mic", 0, 0);
    speaker->InitFromEngine(1, u"s", u"Speaker", 0, 0);

    // Not bound to an adapter yet.
    EXPECT_EQ(com::E_FAIL, speaker->SetMute(1, 0));
    EXPECT_EQ(1, speaker->IsUnmuted());
    EXPECT_EQ(com::E_FAIL, mic->SetVolume(20));
    // 100 is the starting volume; the refused 20 must not have been stored.
    EXPECT_EQ(100u, mic->GetVolume());

    mic->BindAdapter(&adapter, framework.Get());
    speaker->BindAdapter(&adapter, framework.Get());
    adapter.Answer("SetVolume", com::E_FAIL);
    // 150 is sent on as it is, without a limit in the device. It is the adapter's refusal that
    // keeps it from being stored.
    EXPECT_EQ(com::E_FAIL, mic->SetVolume(150));
    EXPECT_EQ(100u, mic->GetVolume());
    adapter.Answer("SetVolume", com::S_FALSE);
    // S_FALSE counts as accepted: the volume is stored and the caller gets a plain S_OK.
    EXPECT_EQ(com::S_OK, speaker->SetVolume(30));
    EXPECT_EQ(30u, speaker->GetVolume());
    EXPECT_EQ(com::S_OK, mic->SetMute(1, 1));
    EXPECT_EQ(0, mic->IsUnmuted());
    adapter.Answer("SetEnhanceLevel", com::S_FALSE);
    // Unlike SetVolume, this setter passes S_FALSE through, and it stores the level all the same.
    EXPECT_EQ(com::S_FALSE, mic->SetEnhanceLevel(4));
    EXPECT_EQ(4u, mic->GetEnhanceLevel());
    // Changes the stored state alone, which is why the lines below hold a single SetMute.
    EXPECT_EQ(com::S_OK, speaker->SetMuteState(1)); // no engine call
    EXPECT_EQ(0, speaker->IsUnmuted());
    // The calls made before BindAdapter are absent. Microphones are printed as kind 2 and speakers
    // as kind 3.
    EXPECT_EQ((Lines{"SetVolume 2 150", "SetVolume 3 30", "SetMute 2 1 1", "SetEnhanceLevel 4"}),
              adapter.Lines());
    // The setters were called from the test's thread, yet the slots must have run on the call
    // worker.
    for (std::uint32_t thread : adapter.LineThreads()) {
        EXPECT_EQ(framework.ThreadOf(kCallWorker), thread);
    }
}

TEST(DeviceObjects, EachClassAnswersItsOwnFacesOnly)
{
    auto mic = Make<CAVDeviceAudioMic>();
    auto speaker = Make<CAVDeviceAudioSpeaker>();
    auto camera = Make<CAVDeviceVideoCamera>();
    auto preview = Make<CAVDeviceVideoRemotePreview>();
    const com::GUID all[] = {IAVDevice::kIid,
                             IAVDeviceAudio::kIid,
                             IAVDeviceAudioMic::kIid,
                             IAVDeviceAudioSpeaker::kIid,
                             IAVDeviceVideo::kIid,
                             IAVDeviceVideoCamera::kIid,
                             IAVDeviceVideoRemotePreview::kIid};
    const struct
    {
        IUnknown* object;
        // A camera has 0, 4 and 5: the device, video and camera interfaces. The numbers depend on
        // the order of the list above, so a new entry belongs at its end.
        std::vector<int> answers; // indexes into all
    } rows[] = {
        {static_cast<IAVDevice*>(mic.Get()), {0, 1, 2}},
        {static_cast<IAVDevice*>(speaker.Get()), {0, 1, 3}},
        {static_cast<IAVDevice*>(camera.Get()), {0, 4, 5}},
        {static_cast<IAVDevice*>(preview.Get()), {0, 4, 6}},
    };
    for (const auto& row : rows) {
        // Goes through all seven interfaces for each object. An interface too many fails just like
        // a missing one.
        for (int i = 0; i < 7; ++i) {
            com::ComPtr<IUnknown> face;
            const bool expected = std::find(row.answers.begin(), row.answers.end(), i) != row.answers.end();
            EXPECT_EQ(expected, row.object->QueryInterface(all[i], face.PutVoid()) == com::S_OK) << i;
        }
    }
    // Aggregated, the outer object owns the count.
    auto outer = MakeCounted();
    com::ComPtr<IUnknown> inner;
    // An aggregated object has to be asked for IUnknown at creation, which is the COM rule. That
    // pointer is the inner object's own and does not touch the outer count.
    ASSERT_EQ(com::S_OK, com::CreateObject<CAVDeviceAudioMic>(outer.Get(), IUnknown::kIid, inner.PutVoid()));
    com::ComPtr<IAVDeviceAudioMic> face;
    ASSERT_EQ(com::S_OK, inner->QueryInterface(IAVDeviceAudioMic::kIid, face.PutVoid()));
    // One reference is the test's own and the other is face, whose AddRef went to the outer
    // object.
    EXPECT_EQ(2u, outer->References());
}

} // namespace
