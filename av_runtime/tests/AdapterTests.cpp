// Call binders, the adapter base (feature store, events) and the delivery of
// its notices to the host's callback objects on the event worker.
#include "TestAdapter.h"
#include "base/ObjectCollection.h"
#include "runtime/AVRTFCall.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace avrt;
using namespace avrt::test;

namespace {

// ---------------------------------------------------------------- binders

struct Receiver
{
    // Returns the length of the text so that the test can see a result come back through Invoke:
    // "first" gives 5.
    long ByValue(std::string text)
    {
        seen = text;
        return static_cast<long>(text.size());
    }
    // Takes both arguments by const reference, the signature with which a binder could be tempted
    // to keep references to the caller's variables. The text and number are joined, so "first" and
    // 1 leave "first1" in seen.
    long ByReference(const std::string& text, const int& number)
    {
        seen = text + std::to_string(number);
        return 0;
    }
    // Has no lock: when a worker runs the call, read this only after that worker has been drained.
    std::string seen;
};

TEST(CallBinder, ArgumentsAreCopiedWhenTheCallIsBuilt)
{
    Receiver receiver;
    std::string text = "first";
    int number = 1;
    FCall* byValue = BindCall(&receiver, &Receiver::ByValue, text);
    FCall* byReference = BindCall(&receiver, &Receiver::ByReference, text, number);
    // Both variables change between building and invoking. A binder that held references would
    // make ByReference record "changed2" instead of "first1".
    text = "changed";
    number = 2;
    EXPECT_EQ(5, byValue->Invoke());
    EXPECT_EQ("first", receiver.seen);
    byReference->Invoke();
    EXPECT_EQ("first1", receiver.seen);
    // Neither call was posted, so the test still owns them and deletes them itself. The call
    // posted further down is left to the framework.
    delete byValue;
    delete byReference;

    // The same through a post that runs later on a worker.
    RunningFrameWork fw;
    std::atomic<bool> release{false};
    // Keeps the call worker busy until release is set, so the ByValue call posted next is still
    // queued when text changes. Without it the worker might run that call before the change, and
    // the test would prove nothing.
    fw->PostCall(kCallWorker, MakeCall([&] {
                     WaitUntil([&] { return release.load(); });
                     return 0L;
                 }));
    text = "posted";
    ASSERT_EQ(1, fw->PostCall(kCallWorker, BindCall(&receiver, &Receiver::ByValue, text)));
    text = "changed after the post";
    // Has to come before the drain, which waits for the worker this flag is holding up.
    release = true;
    Drain(*fw, kCallWorker);
    EXPECT_EQ("posted", receiver.seen);
}

TEST(CallBinder, OutParametersHoldTheValueWhenTheSendReturns)
{
    RunningFrameWork fw;
    TestAdapter adapter;
    ULONG volume = 0;
    // Starts at a value the call does not return, so the 0 checked below must have been written by
    // the send.
    long hr = -1;
    // The binder copies the pointer, not the number behind it, so the call on the worker writes
    // straight into the local volume. That works because SendCall returns only after the call has
    // run.
    ASSERT_EQ(1, fw->SendCall(kCallWorker, BindCall(&adapter, &CSDKBase::GetVolume, AVDeviceSpeaker, &volume),
                              &hr));
    EXPECT_EQ(0, hr);
    EXPECT_EQ(43u, volume);
    // Exactly one entry, and it is the call worker's thread: the method ran once and not on the
    // sending thread.
    EXPECT_EQ(std::vector<std::uint32_t>{fw.ThreadOf(kCallWorker)}, adapter.Threads());
}

// ---------------------------------------------------------------- feature store

TEST(AdapterBase, FeatureStore)
{
    // One set followed by one get of the same feature. setResult and getResult are the expected
    // codes, and stored is what the get must then deliver, which differs from value where the
    // adapter raises a value to a minimum.
    struct Case
    {
        bool video;
        std::int32_t feature;
        std::intptr_t value;
        HRESULT setResult;
        HRESULT getResult;
        std::int32_t stored; // read back (when getResult is S_OK)
    };
    // Video and audio accept different feature numbers: 8 fails for video but is stored for audio.
    // The audio rows 2999 and 3001 sit on either side of the 3000 minimum, so the first reads back
    // as 3000 and the second unchanged.
    const Case cases[] = {
        {true, 1, 0x02800168, com::S_OK, com::S_OK, 0x02800168},
        {true, 2, 15, com::S_OK, com::S_OK, 15},
        {true, 4, 100, com::S_OK, com::S_OK, 3000}, // check period floor
        {true, 4, 4000, com::S_OK, com::S_OK, 4000},
        {true, 16, 200000, com::S_OK, com::S_OK, 200000},
        {true, 8, 5, com::E_FAIL, com::E_FAIL, 0},
        {false, 1, 0, com::S_OK, com::S_OK, 0},
        {false, 8, 1, com::S_OK, com::S_OK, 1},
        {false, 32, 2999, com::S_OK, com::S_OK, 3000},
        {false, 32, 3001, com::S_OK, com::S_OK, 3001},
        {false, 64, 7, com::E_FAIL, com::E_FAIL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.video ? "video " : "audio ") + std::to_string(c.feature) + " = " +
                     std::to_string(c.value));
        // A new adapter for each row, so neither a stored value nor a recorded call carries over
        // from the row before.
        TestAdapter adapter;
        // The number itself travels in the pointer argument; it is not an address and must not be
        // dereferenced.
        void* value = reinterpret_cast<void*>(c.value);
        // A marker that no row stores. If it is still there after a failed get, the adapter left
        // the out parameter alone.
        std::int32_t read = -12345;
        if (c.video) {
            const auto feature = static_cast<EAVRoomVideoFeature>(c.feature);
            EXPECT_EQ(c.setResult, adapter.SetVideoFeature(9, feature, value));
            EXPECT_EQ(c.getResult, adapter.GetVideoFeature(9, feature, &read));
            // The null check applies to every row, so a null out pointer gives E_INVALIDARG for
            // unknown features too, not E_FAIL.
            EXPECT_EQ(com::E_INVALIDARG, adapter.GetVideoFeature(9, feature, nullptr));
        } else {
            const auto feature = static_cast<EAVRoomAudioFeature>(c.feature);
            EXPECT_EQ(c.setResult, adapter.SetAudioFeature(9, feature, value));
            EXPECT_EQ(c.getResult, adapter.GetAudioFeature(9, feature, &read));
            EXPECT_EQ(com::E_INVALIDARG, adapter.GetAudioFeature(9, feature, nullptr));
        }
        EXPECT_EQ(c.getResult == com::S_OK ? c.stored : -12345, read);
        // The adapter hears of every set, known feature or not.
        const std::string change = std::string(c.video ? "_ChangeVideoFeature " : "_ChangeAudioFeature ") +
                                   std::to_string(c.feature);
        // The list holds a single entry although three calls were made, so the two gets do not
        // notify the adapter.
        EXPECT_EQ(std::vector<std::string>{change}, adapter.Calls());
    }
    // Initial values.
    TestAdapter fresh;
    std::int32_t read = 0;
    fresh.GetVideoFeature(0, static_cast<EAVRoomVideoFeature>(1), &read);
    EXPECT_EQ(0x014000F0, read);
    fresh.GetAudioFeature(0, static_cast<EAVRoomAudioFeature>(32), &read);
    // The default lies above the 3000 minimum, so it is not a product of the raising seen in the
    // rows above.
    EXPECT_EQ(5000, read);
}

// ---------------------------------------------------------------- events and deliveries

class TvSink : public com::ObjectRoot, public IAVRoomQZTVCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVRoomQZTVCallback>;
    // Writes "tv previous>current detail" into the borrowed journal, for example "tv 0>6 1".
    void OnStateChanged(std::int32_t previous, std::int32_t current, std::int32_t detail) override
    {
        journal->Add("tv " + std::to_string(previous) + ">" + std::to_string(current) + " " +
                     std::to_string(detail));
    }
    void OnTimePlayed(std::int32_t, std::int32_t) override {}
    void OnStreamStarted(std::int32_t, IAVStream*) override {}
    void OnStreamStopped(std::int32_t, IAVStream*) override {}
    // Not owned and not checked for null: set it before registering the sink, and keep the journal
    // alive until the sink is unregistered. Pointing it at the room sink's journal puts the
    // notices of both sinks in one sequence, so their relative order can be checked.
    Journal* journal = nullptr;
};

// A device manager that does nothing. The test that uses it needs only its presence under
// kObjDeviceMgr.
class DeviceMgrStandIn : public com::ObjectRoot, public IAVDeviceMgr
{
public:
    using Interfaces = com::InterfaceMap<IAVDeviceMgr>;
    HRESULT SetDeviceCache(const AVDeviceCacheRecord*) override { return com::S_OK; }
    HRESULT ClearDeviceCache() override { return com::S_OK; }
    HRESULT GetDevices(EAVDeviceType, IObjectArray**) override { return com::E_FAIL; }
    HRESULT RefreshDevices(EAVDeviceType) override { return com::S_OK; }
};

class DeviceSink : public com::ObjectRoot, public IAVDeviceMgrCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVDeviceMgrCallback>;
    void OnDeviceCacheEvent(std::int32_t, std::int32_t, std::int32_t) override {}
    void OnDeviceUpdated(EAVDeviceType, IObjectArray*) override { ++heard; }
    // Atomic because the event worker increments it while the test thread reads it.
    std::atomic<int> heard{0};
};

// Ignores its data; the test looks only at how many references are held on it.
class VideoSink : public com::ObjectRoot, public IAVVideoDataCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVVideoDataCallback>;
    void OnVideoData(std::uint64_t, std::uint64_t, AVFrameRecord*, HRESULT*) override {}
};

// An adapter attached to a running framework, with the runtime sink as
// object 2 and, when asked, a room sink as object 5.
class AttachedAdapter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(com::S_OK, m_adapter.AttachFramework(
                                 m_fw.Get(), static_cast<IAVRuntimeCallback*>(m_runtimeSink.Get())));
    }
    // Runs before the members are destroyed. Tests that detach on their own reach this a second
    // time, so DetachFramework has to accept an adapter that is already detached.
    void TearDown() override { m_adapter.DetachFramework(); }
    void RegisterRoomSink()
    {
        // Not part of SetUp, so that a test can also raise room notices while no room callback is
        // registered.
        m_fw->RegisterObject(kEventWorker, static_cast<IAVRoomCallback*>(m_roomSink.Get()), kObjRoomCallback);
    }
    // Runs body on the call worker, where the adapter raises its events.
    template <class F> void OnCallWorker(F body) { RunOn(*m_fw, kCallWorker, body); }
    // Call this before reading a journal: a notice is only queued when the adapter's method
    // returns, and the sinks hear it later on the event worker.
    void DrainEvents() { Drain(*m_fw, kEventWorker); }

    // Declared first and therefore destroyed last, after the sinks and the adapter that use it.
    RunningFrameWork m_fw;
    TestAdapter m_adapter;
    com::ComPtr<com::ComObject<RuntimeSink>> m_runtimeSink = Make<RuntimeSink>();
    com::ComPtr<com::ComObject<RoomSink>> m_roomSink = Make<RoomSink>();
};

TEST_F(AttachedAdapter, RoomNoticesBeforeTheRoomCallbackAreDroppedRuntimeNoticesArrive)
{
    OnCallWorker([&] {
        // The result 1 says that the notice was posted, not that a host heard it. The three room
        // notices below also return 1 and are dropped only at delivery, when no room callback is
        // found.
        EXPECT_EQ(1, m_adapter.OnRuntimeStarted(0));
        EXPECT_EQ(1, m_adapter.OnEnterRoom(77, 0));
        EXPECT_EQ(1, m_adapter.OnSessionMessage(3, com::SysAllocString(u"bob"), com::SysAllocString(u"hi")));
        EXPECT_EQ(1, m_adapter.NotifySpeechGradingResult(1, "good"));
    });
    DrainEvents();
    EXPECT_EQ(std::vector<std::string>{"started 0"}, m_runtimeSink->journal.Lines());
    EXPECT_EQ(std::vector<std::uint32_t>{m_fw.ThreadOf(kEventWorker)}, m_runtimeSink->journal.Threads());
    // Read after the drain, so an empty journal means the notices were dropped and not merely
    // late.
    EXPECT_EQ(0u, m_roomSink->journal.Size());
}

TEST_F(AttachedAdapter, EveryNoticeReachesTheHostOnTheEventWorkerInOrder)
{
    RegisterRoomSink();
    AVSpeedMonitorSample sample;
    // Two positions well apart, 0 and 12, are enough to show that the sample arrives as a whole:
    // the sink prints them as "speed 5 17".
    sample.values[0] = 5;
    sample.values[12] = 17;
    OnCallWorker([&] {
        m_adapter.OnRuntimeReconnecting();
        m_adapter.OnEnterRoom(77, 0);
        m_adapter.OnSdkErrorCode(8, 12);
        m_adapter.OnDeviceChanged(AVDeviceMic, 2);
        m_adapter.OnSessionMessage(3, com::SysAllocString(u"bob"), com::SysAllocString(u"hi"));
        m_adapter.OnSpeedMonitor(sample);
        sample.values[0] = 99; // the notice carries its own copy
        m_adapter.OnRoomIDChanged(com::SysAllocString(u"r-77"));
        m_adapter.OnLocalVideoState(true);
        m_adapter.OnLocalAudioState(false);
        m_adapter.OnDeviceOpenStatus(AVDeviceCamera, true);
        m_adapter.OnDeviceCloseStatus(AVDeviceMic, false);
        std::u16string mic = u"mic-1";
        m_adapter.OnCurDefaultDevice(mic.c_str(), u"spk-1");
        // Overwrites the buffer that was passed by pointer. The journal must still say "mic-1", so
        // the notice has to carry its own copy of the text.
        mic = u"changed";
        m_adapter.PostDefaultDeviceChanged(2, u"mic-2");
        m_adapter.NotifyDeviceListChanged(100, u"mic-3");
        m_adapter.OnVolumeChanged(AVDeviceSpeaker, 61);
        m_adapter.OnSnapletStateChanged(ScreenCaptureOpened);
        m_adapter.NotifySpeechGradingResult(1, "good");
        m_adapter.NotifyPlayAudioFileResult(0, "done");
        m_adapter.OnLeaveRoom(77, 4);
    });
    DrainEvents();
    // The reconnect notice goes to the runtime callback alone, which is why the room list below
    // starts with "enter".
    EXPECT_EQ((std::vector<std::string>{"reconnecting"}), m_runtimeSink->journal.Lines());
    // Compares the whole list, so a lost, doubled or reordered notice fails the test. The order is
    // that of the calls above.
    EXPECT_EQ((std::vector<std::string>{"enter 77 0", "sdk error 8 12", "device changed 2 2",
                                        "session 3 bob hi", "speed 5 17", "room id r-77", "video state 1",
                                        "audio state 0", "open 1 1", "close 2 0", "defaults mic-1 spk-1",
                                        "default 2 mic-2", "list 100 mic-3", "volume 3 61", "capture 1",
                                        "grading 1 good", "played 0 done", "leave 77 4"}),
              m_roomSink->journal.Lines());
    for (std::uint32_t thread : m_roomSink->journal.Threads()) {
        ASSERT_EQ(m_fw.ThreadOf(kEventWorker), thread);
    }
}

TEST_F(AttachedAdapter, EnterAndLeaveSetStreamIdsAndCourseVideoStateFirst)
{
    RegisterRoomSink();
    auto tv = Make<TvSink>();
    // Shares the room sink's journal, since the test is about which of the two callbacks hears
    // first.
    tv->journal = &m_roomSink->journal;
    m_fw->RegisterObject(kEventWorker, static_cast<IAVRoomQZTVCallback*>(tv.Get()), kObjQZTVCallback);
    m_adapter.SetLocalUserId(12345);
    OnCallWorker([&] {
        // A failed entry, then a successful one, then a leave. The state moves 0>6 on error 5, 6>1
        // on success and 1>5 on leaving, each step starting where the one before ended.
        m_adapter.OnEnterRoom(77, 5);
        m_adapter.OnEnterRoom(77, 0);
        m_adapter.OnLeaveRoom(77, 0);
    });
    DrainEvents();
    // Both ids equal the local user id, and they are read after the leave, so leaving does not
    // reset them.
    EXPECT_EQ(12345u, m_adapter.LocalVideoStreamId());
    EXPECT_EQ(12345u, m_adapter.LocalAudioStreamId());
    // Each state change stands before its room notice, so a host asking for the state inside the
    // room callback already finds the new one.
    EXPECT_EQ((std::vector<std::string>{"tv 0>6 1", "enter 77 5", "tv 6>1 1", "enter 77 0", "tv 1>5 0",
                                        "leave 77 0"}),
              m_roomSink->journal.Lines());
    EXPECT_TRUE(m_adapter.Calls().empty()); // no device manager: no refresh
    // The framework belongs to the fixture and outlives this test body, so the local sink is taken
    // out of it here.
    m_fw->UnregisterObject(kEventWorker, kObjQZTVCallback);
}

TEST_F(AttachedAdapter, EnteringWithADeviceManagerRefreshesEveryList)
{
    auto deviceMgr = Make<DeviceMgrStandIn>();
    // Registered on the call worker, the thread on which OnEnterRoom runs, and not on the event
    // worker like the callbacks.
    m_fw->RegisterObject(kCallWorker, static_cast<IAVDeviceMgr*>(deviceMgr.Get()), kObjDeviceMgr);
    OnCallWorker([&] { m_adapter.OnEnterRoom(1, 0); });
    // One call covers all the lists. The previous test, without a device manager, expects no call
    // at all.
    EXPECT_EQ(std::vector<std::string>{"UpdateDeviceCache 255 0"}, m_adapter.Calls());
    m_fw->UnregisterObject(kCallWorker, kObjDeviceMgr);
}

// The owner detaches (a runtime's release) while the event worker still
// delivers what the engine's events queued: deliveries read the framework
// pointer the detach clears, so the thread checker sees both sides.
TEST_F(AttachedAdapter, DetachingWhileTheEventWorkerDeliversStopsTheDeliveries)
{
    RegisterRoomSink();
    OnCallWorker([&] {
        // Enough notices that the event worker is likely still delivering when the test thread
        // detaches.
        for (int i = 0; i < 200; ++i) {
            m_adapter.OnLeaveRoom(77, 0);
        }
    });
    m_adapter.DetachFramework();
    DrainEvents();
    // How many get through depends on timing, anywhere from none to all 200, so only the upper
    // bound can be checked.
    EXPECT_LE(m_roomSink->journal.Lines().size(), 200u);
    // Nothing is posted once detached.
    EXPECT_EQ(0, m_adapter.OnLeaveRoom(77, 0));
}

TEST_F(AttachedAdapter, RefreshDeviceListRunsOnTheCallWorkerThenReports)
{
    RegisterRoomSink();
    m_adapter.RefreshDeviceList(4, u"mic-9");
    m_adapter.RefreshDeviceList(7, u"other");
    // The call worker has to be drained first, because its calls are what post the notices to the
    // event worker. In the reverse order the event drain could finish before the notices exist.
    Drain(*m_fw, kCallWorker);
    DrainEvents();
    // The first argument selects the device type to refresh: 4 leads to type 2 and 7 to type 3.
    // The notices below carry the original 4 and 7, not the type.
    EXPECT_EQ((std::vector<std::string>{"UpdateDeviceCache 2 1", "UpdateDeviceCache 3 1"}),
              m_adapter.Calls());
    for (std::uint32_t thread : m_adapter.Threads()) {
        EXPECT_EQ(m_fw.ThreadOf(kCallWorker), thread);
    }
    EXPECT_EQ((std::vector<std::string>{"list 4 mic-9", "list 7 other"}), m_roomSink->journal.Lines());
}

class NetworkSink : public com::ObjectRoot, public IAVRoomNetworkCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVRoomNetworkCallback>;
    // The arrays hold 2, 3, 2 and 3 entries, ten values in all. The doubles are printed times ten
    // so that one decimal survives the conversion to int: 20.5 becomes 205, and an unfilled -1
    // becomes -10.
    void OnNetworkStateChanged(std::uint32_t mask, const std::int32_t* a, const double* b,
                               const std::int32_t* c, const double* d) override
    {
        std::string line = std::to_string(mask) + ":";
        for (int i = 0; i < 2; ++i) {
            line += " " + std::to_string(a[i]);
        }
        for (int i = 0; i < 3; ++i) {
            line += " " + std::to_string(static_cast<int>(b[i] * 10));
        }
        for (int i = 0; i < 2; ++i) {
            line += " " + std::to_string(c[i]);
        }
        for (int i = 0; i < 3; ++i) {
            line += " " + std::to_string(static_cast<int>(d[i] * 10));
        }
        journal.Add(line);
    }
    Journal journal;
};

TEST_F(AttachedAdapter, NetworkReportFillsOnlyWhatTheMaskAsks)
{
    auto sink = Make<NetworkSink>();
    m_fw->RegisterObject(kEventWorker, static_cast<IAVRoomNetworkCallback*>(sink.Get()), kObjNetworkCallback);
    // No bits, two single bits, all ten value bits, and only bits above those ten.
    for (std::uint32_t mask : {0x0u, 0x21u, 0x3FFu, 0xFC00u}) {
        m_adapter.SetNetworkMonitor(mask, 3000);
        OnCallWorker([&] { EXPECT_EQ(1, m_adapter.ReportNetworkStatistics()); });
    }
    DrainEvents();
    // Each mask bit selects one value in array order, and the rest stay at -1. Mask 0x21 (33) has
    // bits 0 and 5, the first entry of a and the first of c, hence 18 and 23. Mask 0xFC00 (64512)
    // has none of the lower ten bits, so nothing is filled, yet the report is still delivered.
    EXPECT_EQ((std::vector<std::string>{
                  "0: -1 -1 -10 -10 -10 -1 -1 -10 -10 -10",
                  "33: 18 -1 -10 -10 -10 23 -1 -10 -10 -10",
                  "1023: 18 19 205 215 225 23 24 255 265 275",
                  "64512: -1 -1 -10 -10 -10 -1 -1 -10 -10 -10",
              }),
              sink->journal.Lines());
    m_fw->UnregisterObject(kEventWorker, kObjNetworkCallback);
}

// A device list whose references the test can count.
com::ComPtr<IObjectCollection> MakeList()
{
    IObjectCollection* list = nullptr;
    CreateObjectCollection(&list);
    // Adopt takes over the reference that the creation returned without adding another, so a new
    // list counts exactly 1. The reference checks below build on that.
    return com::ComPtr<IObjectCollection>::Adopt(list);
}

// Reads the count from what Release returns after a balancing AddRef. The number means something
// only while no other thread is taking or dropping references.
com::ULONG ReferencesOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

TEST_F(AttachedAdapter, NoticesQueuedAfterDetachFreeWhatTheyOwn)
{
    RegisterRoomSink();
    auto deviceSink = Make<DeviceSink>();
    m_fw->RegisterObject(kEventWorker, static_cast<IAVDeviceMgrCallback*>(deviceSink.Get()),
                         kObjDeviceMgrCallback);
    auto list = MakeList();
    std::atomic<bool> release{false};
    // Holds the event worker so that everything raised below is still queued when the adapter
    // detaches.
    m_fw->PostCall(kEventWorker, MakeCall([&] {
                       WaitUntil([&] { return release.load(); });
                       return 0L;
                   }));
    OnCallWorker([&] {
        list->AddRef(); // the reference handed to the notice
        m_adapter.OnDeviceUpdated(AVDeviceCamera, list.Get());
        m_adapter.OnSessionMessage(1, com::SysAllocString(u"a"), com::SysAllocString(u"b"));
        m_adapter.OnRoomIDChanged(com::SysAllocString(u"r"));
        m_adapter.SetNetworkMonitor(0x3FF, 3000);
        m_adapter.ReportNetworkStatistics();
    });
    // One reference is the test's and one belongs to the queued notice. The count is stable
    // because the event worker is still held.
    EXPECT_EQ(2u, ReferencesOf(list.Get()));
    // Detaching before the worker is released makes every queued notice find a detached adapter.
    // The other way round, some could still reach the sinks.
    m_adapter.DetachFramework();
    release = true;
    DrainEvents();
    // The notice gave up its reference although the sink never heard of the device list.
    EXPECT_EQ(1u, ReferencesOf(list.Get()));
    EXPECT_EQ(0, deviceSink->heard.load());
    EXPECT_EQ(0u, m_roomSink->journal.Size());
    // Detached: events post nothing and still free what they were handed.
    list->AddRef();
    // A result of 0 still means that the adapter took over the reference: the caller must not
    // release it again after a failed post.
    EXPECT_EQ(0, m_adapter.OnDeviceUpdated(AVDeviceCamera, list.Get()));
    EXPECT_EQ(0, m_adapter.OnSessionMessage(1, com::SysAllocString(u"a"), com::SysAllocString(u"b")));
    EXPECT_EQ(1u, ReferencesOf(list.Get()));
    m_fw->UnregisterObject(kEventWorker, kObjDeviceMgrCallback);
}

class AudioSink : public com::ObjectRoot, public IAVAudioDataCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVAudioDataCallback>;
    void OnAudioData(std::uint64_t endpoint, std::uint64_t, AVFrameRecord*, HRESULT*) override
    {
        endpoints.push_back(endpoint); // on worker 2 only
    }
    // Has no lock, so the test reads it only after DrainEvents.
    std::vector<std::uint64_t> endpoints;
};

// Builds a record from three separate allocations: the record, its data and its format. Ownership
// passes to the adapter with OnAudioData, so the test frees none of them.
AVFrameRecord* NewRecord()
{
    auto* record = static_cast<AVFrameRecord*>(com::CoTaskMemAlloc(sizeof(AVFrameRecord)));
    *record = AVFrameRecord();
    // The buffers are attached after the record got its default value, which would otherwise
    // overwrite the pointers.
    record->data = com::CoTaskMemAlloc(320);
    record->dataBytes = 320;
    record->format = com::CoTaskMemAlloc(18);
    record->formatBytes = 18;
    return record;
}

// A host that is slow to take its audio records (worker 2 busy): the
// records wait in a bounded queue, the oldest go (freed, counted), the
// newest reach the host in order, and worker 2 holds one drain, not a call
// per record.
TEST_F(AttachedAdapter, DataRecordsForASlowHostAreBoundedAndTheOldestDropped)
{
    auto sink = Make<AudioSink>();
    m_fw->RegisterObject(kEventWorker, static_cast<IAVAudioDataCallback*>(sink.Get()), kObjAudioDataCallback);
    std::atomic<bool> busy{false};
    std::atomic<bool> release{false};
    m_fw->PostCall(kEventWorker, MakeCall([&] {
                       busy = true;
                       WaitUntil([&] { return release.load(); });
                       return 0L;
                   }));
    // Until the worker has taken the blocking call it is still pending too.
    ASSERT_TRUE(WaitUntil([&] { return busy.load(); }));
    // Must be greater than kMaxPendingDataRecords: otherwise nothing is dropped, and the unsigned
    // subtractions below could wrap around.
    constexpr std::uint64_t kRecords = 300;
    // Delivers from a thread that is neither worker. Each call returns 1, even when an older
    // record had to go to make room.
    std::thread media([&] {
        for (std::uint64_t i = 1; i <= kRecords; ++i) {
            EXPECT_EQ(1, m_adapter.OnAudioData(i, 0, NewRecord()));
        }
    });
    media.join();
    // At most the one drain is waiting. A call posted for each record would show up here as 300.
    EXPECT_LE(m_fw.Worker(kEventWorker)->PendingMessages(), 1u);
    release = true;
    DrainEvents();
    std::vector<std::uint64_t> newest;
    // The survivors are the last kMaxPendingDataRecords numbers. With a limit of 64, for example,
    // they would be 237 to 300, and the dropped count would be 236.
    for (std::uint64_t i = kRecords - kMaxPendingDataRecords + 1; i <= kRecords; ++i) {
        newest.push_back(i);
    }
    EXPECT_EQ(newest, sink->endpoints);
    EXPECT_EQ(kRecords - kMaxPendingDataRecords, m_adapter.DroppedDataRecords(DataKind::Audio));
    // Drops are counted separately for each kind of data, so lost audio does not show up as lost
    // video.
    EXPECT_EQ(0u, m_adapter.DroppedDataRecords(DataKind::Video));
    m_fw->UnregisterObject(kEventWorker, kObjAudioDataCallback);
}

TEST(AdapterBase, WithoutAFrameworkNothingIsPostedAndHandedDataIsFreed)
{
    TestAdapter adapter;
    auto list = MakeList();
    list->AddRef();
    EXPECT_EQ(0, adapter.OnDeviceUpdated(AVDeviceMic, list.Get()));
    // Back to the test's own reference, so the one handed over was released even though nothing
    // could be posted.
    EXPECT_EQ(1u, ReferencesOf(list.Get()));
    EXPECT_EQ(0, adapter.OnSessionMessage(2, com::SysAllocString(u"x"), com::SysAllocString(u"y")));
    EXPECT_EQ(0, adapter.OnRoomIDChanged(com::SysAllocString(u"r")));
    EXPECT_EQ(0, adapter.ReportNetworkStatistics());
    EXPECT_EQ(0, adapter.RefreshDeviceList(4, u"id"));
    // RefreshDeviceList does not fall back to updating the cache on the calling thread when there
    // is no worker to run it.
    EXPECT_TRUE(adapter.Calls().empty());

    // A null argument leaves the adapter unattached.
    RunningFrameWork fw;
    EXPECT_EQ(com::E_INVALIDARG, adapter.AttachFramework(fw.Get(), nullptr));
    // The failed attach keeps nothing of the valid framework it was given, so later events return
    // 0 as before.
    EXPECT_EQ(nullptr, adapter.Framework());
    EXPECT_EQ(0, adapter.OnRuntimeStarted(0));
}

TEST_F(AttachedAdapter, DataCallbackSwitchesRegisterOnTheEventWorker)
{
    auto sink = Make<VideoSink>();
    m_adapter.SetVideoDataCallback(sink.Get());
    // Checked without a drain, so the registration must be complete when SetVideoDataCallback
    // returns. One reference is the test's, the other is held for the registration.
    EXPECT_EQ(2u, ReferencesOf(static_cast<IAVVideoDataCallback*>(sink.Get())));
    // Null removes the callback: the held reference is given back and the adapter is told to
    // switch the video data off.
    m_adapter.SetVideoDataCallback(nullptr);
    EXPECT_EQ(1u, ReferencesOf(static_cast<IAVVideoDataCallback*>(sink.Get())));
    EXPECT_EQ((std::vector<std::string>{"EnableVideoDataCallBack 1", "EnableVideoDataCallBack 0"}),
              m_adapter.Calls());
    // Attaching kept both workers' threads.
    EXPECT_EQ(m_fw.ThreadOf(kCallWorker), m_adapter.WorkThreadId());
    EXPECT_EQ(m_fw.ThreadOf(kEventWorker), m_adapter.CallbackThreadId());
}

} // namespace
