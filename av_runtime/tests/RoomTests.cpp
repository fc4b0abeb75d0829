// The room object's core: forwarding to the adapter on the call worker, its
// mode switch, and its callbacks fanned out to its sinks on the event worker.
#include "LogText.h"
#include "TestAdapter.h"
#include "base/LogBase.h"
#include "runtime/AVRoomObject.h"
#include "runtime/AVRuntimeObject.h"

#include <gtest/gtest.h>

using namespace avrt;
using namespace avrt::test;

namespace {

// AddRef and then Release leaves the count unchanged and returns it, so the result includes the
// caller's own reference: a sink held by one smart pointer and nothing else gives 1. The object
// must already be held by someone, otherwise this Release would be the last one.
com::ULONG ReferencesOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// A sink whose interface map offers IAVRoomCallback alone, so a query for an optional callback
// interface on it fails. It journals the room id without the result, which is why its line reads
// "enter 31" where RoomSink writes "enter 31 0".
class RoomSinkNoAutoTest : public com::ObjectRoot, public IAVRoomCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVRoomCallback>;
    void OnEnterRoom(std::uint64_t roomId, std::int32_t) override
    {
        journal.Add("enter " + std::to_string(roomId));
    }
    void OnLeaveRoom(std::uint64_t, std::int32_t) override {}
    void OnEndpointEnterRoom(IAVEndpoint*) override {}
    void OnEndpointLeaveRoom(IAVEndpoint*) override {}
    void OnLocalEnterRoom(IAVEndpoint*) override {}
    void OnLocalLeaveRoom(IAVEndpoint*) override {}
    void OnReserved(std::int32_t, std::int32_t, std::int32_t) override {}
    void OnStreamStart(IAVEndpoint*, IAVStream*) override {}
    void OnStreamStop(IAVEndpoint*, EAVStreamType, IAVStream*) override {}
    void OnStreamPublished(IAVEndpoint*, IAVStream*, bool) override {}
    void OnStreamSubscribed(IAVEndpoint*, IAVStream*, bool) override {}
    void OnVideoDeviceState(bool) override {}
    void OnAudioDeviceState(bool) override {}
    void OnDeviceOpenStatus(std::int32_t, bool) override {}
    void OnDeviceCloseStatus(std::int32_t, bool) override {}
    void OnCurDefaultDevice(const char16_t*, const char16_t*) override {}
    void OnDefaultDeviceChanged(std::int32_t, const char16_t*) override {}
    void OnDeviceStateChanged(std::int32_t, const char16_t*) override {}
    void OnDeviceVolume(std::int32_t, std::int32_t) override {}
    Journal journal;
};

// A room made by a runtime over a test adapter, initialised.
class Room : public ::testing::Test
{
protected:
    // Builds a fresh runtime, framework and room for each test. The concrete runtime pointer is
    // needed to reach Framework(); afterwards the runtime is held through its interface.
    void SetUp() override
    {
        com::ComObject<CAVRuntimeObject>* runtime = nullptr;
        ASSERT_EQ(com::S_OK, com::ComObject<CAVRuntimeObject>::CreateInstance(&runtime, &m_adapter));
        m_runtime = runtime;
        m_framework = runtime->Framework();
        // The path is copied now because the log is read after the runtime has been released.
        m_logPath = CTextConvert(CLogBase::GetInstance().Path().c_str()).GetUtf8();
        ASSERT_EQ(com::S_OK, m_runtime->CreateAVRoom(31, m_room.Put()));
        // A borrowed pointer to the same object as m_room, used for setters and getters that tests
        // reach through the class. It holds no reference and relies on the runtime making its
        // rooms as CAVRoomObject.
        m_object = static_cast<CAVRoomObject*>(m_room.Get());
    }
    // The room goes before the runtime that made it. Tests that already released either one are
    // fine, since resetting an empty pointer does nothing.
    void TearDown() override
    {
        m_room.Reset();
        m_runtime.Reset();
    }
    // Subscribes the sink at the room's connection point for the given interface and returns the
    // cookie needed to unsubscribe. The checks are EXPECT because gtest's ASSERT macros need a
    // function returning void.
    com::ULONG Advise(IUnknown* sink, const com::IID& point)
    {
        com::ComPtr<com::IConnectionPoint> found;
        EXPECT_EQ(com::S_OK, m_object->FindConnectionPoint(point, found.Put()));
        com::ULONG cookie = 0;
        EXPECT_EQ(com::S_OK, found->Advise(sink, &cookie));
        return cookie;
    }
    void Unadvise(com::ULONG cookie, const com::IID& point)
    {
        com::ComPtr<com::IConnectionPoint> found;
        m_object->FindConnectionPoint(point, found.Put());
        found->Unadvise(cookie);
    }
    // Bodies capture locals of the test by reference, so this relies on RunOn returning after the
    // body has run.
    template <class F> void OnCallWorker(F body) { RunOn(*m_framework, kCallWorker, body); }
    // Releases the room and the runtime before reading, so lines written during their release are
    // in the text too. Treat m_object and m_framework as dangling afterwards.
    std::string ReleaseAndReadLog()
    {
        m_room.Reset();
        m_runtime.Reset();
        return LogFileText(m_logPath);
    }

    // Declared first and so destroyed last: the runtime is given the address of this member and
    // has to be gone before it.
    TestAdapter m_adapter;
    com::ComPtr<IAVRuntime> m_runtime;
    CAVRTFrameWork* m_framework = nullptr;
    com::ComPtr<IAVRoom> m_room;
    CAVRoomObject* m_object = nullptr;
    std::string m_logPath;
};

TEST_F(Room, CoreCalls)
{
    EXPECT_EQ(31u, m_room->GetRoomID());
    IUnknown* extra = nullptr;
    EXPECT_EQ(com::E_INVALIDARG, m_room->GetRoomExtraInfo(nullptr));
    // With a valid out pointer the failure means that no extra information has been set, which is
    // the case until InitRoom.
    EXPECT_EQ(com::E_FAIL, m_room->GetRoomExtraInfo(&extra));

    auto info = MakeCounted();
    ASSERT_EQ(com::S_OK, m_room->InitRoom(info.Get()));
    ASSERT_EQ(com::S_OK, m_room->GetRoomExtraInfo(&extra));
    EXPECT_EQ(static_cast<IUnknown*>(info.Get()), extra);
    // The getter hands out a reference of its own, which the caller has to give back.
    extra->Release();
    // The adapter's event side finds the endpoint map and both proxies.
    bool found[3] = {};
    // The results go into an array and are checked on the test thread after the lookups. Each
    // successful QueryObject returns a counted reference, hence the Release calls.
    RunOn(*m_framework, kEventWorker, [&] {
        IUnknown* object = nullptr;
        found[0] =
            m_framework->QueryObject(kObjEndpointMap, IObjectMap::kIid, reinterpret_cast<void**>(&object));
        if (found[0]) {
            object->Release();
        }
        found[1] = m_framework->QueryObject(kObjRoomCallback, IAVRoomCallback::kIid,
                                            reinterpret_cast<void**>(&object));
        if (found[1]) {
            object->Release();
        }
        found[2] = m_framework->QueryObject(kObjQZTVCallback, IAVRoomQZTVCallback::kIid,
                                            reinterpret_cast<void**>(&object));
        if (found[2]) {
            object->Release();
        }
    });
    EXPECT_TRUE(found[0] && found[1] && found[2]);

    EXPECT_EQ(com::S_OK, m_room->EnterRoom());
    std::int32_t bitrate = 10;
    std::int32_t rate = 20;
    std::int32_t capture = 30;
    // The three values go in and out by reference and the test adapter adds one to each: 10, 20,
    // 30 become 11, 21, 31. S_FALSE also comes back when there is no adapter, so the changed
    // values are the proof that the call arrived.
    EXPECT_EQ(com::S_FALSE, m_room->SetTriaClassBitrate(bitrate, rate, capture));
    EXPECT_EQ(11 + 21 + 31, bitrate + rate + capture);
    EXPECT_EQ("info:Key", m_room->GetClientInfo("Key"));
    com::ComPtr<IAVRoomAutoTest> autoTest;
    ASSERT_EQ(com::S_OK, m_room.As(autoTest));
    EXPECT_EQ(com::S_OK, autoTest->SendMsg(4, com::SysAllocString(u"x"), com::SysAllocString(u"y")));
    EXPECT_EQ(com::S_OK, m_room->LeaveRoom());
    EXPECT_EQ(com::S_OK, m_room->UninitRoom());
    // InitRoom and UninitRoom reach the adapter as CreateRoom and DestroyRoom. GetClientInfo is
    // answered by the adapter but leaves no entry in this list.
    EXPECT_EQ((std::vector<std::string>{"CreateRoom 31", "EnterRoom 31", "SetTriaClassBitrate",
                                        "SendMsg 4 x y", "LeaveRoom 31", "DestroyRoom 31"}),
              m_adapter.Calls());
    // Forwarded calls ran on the call worker; the direct ones on this thread.
    const std::vector<std::uint32_t> threads = m_adapter.Threads();
    // Thread entries run parallel to the call list: index 0 is CreateRoom, index 2 is
    // SetTriaClassBitrate.
    EXPECT_EQ(m_framework->GetWorkerThreadId(kCallWorker), threads[0]);
    EXPECT_EQ(CurrentThreadId(), threads[2]);
    EXPECT_EQ(0u, m_framework->RegistryWorkerCount() > 1 ? 1u : 0u); // only the runtime's own entries left
}

TEST_F(Room, ForwardingFailures)
{
    // The room reduces the adapter's result to success or failure: E_UNEXPECTED comes back as
    // E_FAIL, and S_FALSE, a success code, as S_OK.
    m_adapter.m_roomResult = com::E_UNEXPECTED;
    EXPECT_EQ(com::E_FAIL, m_room->EnterRoom());
    m_adapter.m_roomResult = com::S_FALSE;
    EXPECT_EQ(com::S_OK, m_room->LeaveRoom());

    // Without an adapter: nothing is sent, the extra information is kept,
    // and the strings handed to SendMsg are freed by the room.
    m_object->SetSDK(nullptr);
    auto info = MakeCounted();
    // InitRoom stores the extra information even though it then fails for want of an adapter; the
    // getter below still returns it.
    EXPECT_EQ(com::E_FAIL, m_room->InitRoom(info.Get()));
    IUnknown* extra = nullptr;
    EXPECT_EQ(com::E_INVALIDARG, m_room->GetRoomExtraInfo(nullptr));
    ASSERT_EQ(com::S_OK, m_room->GetRoomExtraInfo(&extra));
    extra->Release();
    EXPECT_EQ(31u, m_room->GetRoomID());
    com::ComPtr<IAVRoomAutoTest> autoTest;
    m_room.As(autoTest);
    EXPECT_EQ(com::E_FAIL, autoTest->SendMsg(1, com::SysAllocString(u"a"), com::SysAllocString(u"b")));
    EXPECT_EQ("", m_room->GetClientInfo("Key"));
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    EXPECT_EQ(com::S_FALSE, m_room->SetTriaClassBitrate(a, b, c));
    m_object->SetSDK(&m_adapter);
    // The adapter is back, but without a framework there is no worker to forward to, so the call
    // fails before reaching it.
    m_object->SetFramework(nullptr);
    EXPECT_EQ(com::E_FAIL, m_room->EnterRoom());
    m_object->SetFramework(m_framework);

    // A stopped call worker refuses the call; the strings are still freed.
    m_framework->StopWorker(kCallWorker, 1000);
    EXPECT_EQ(com::E_FAIL, m_room->LeaveRoom());
    EXPECT_EQ(com::E_FAIL, autoTest->SendMsg(1, com::SysAllocString(u"a"), com::SysAllocString(u"b")));
    // This interface pointer is another reference to the room. It has to go first, or resetting
    // m_room would not release the last one.
    autoTest.Reset();

    const std::string log = ReleaseAndReadLog();
    // Each fragment is searched for on its own, so neither order nor number of occurrences matters
    // here.
    for (const char* line : {"[ERROR] CAVRoomObject::EnterRoom", "hrfail", "[ERROR] CAVRoomObject::InitRoom",
                             "m_pSDKnull", "m_pFrameworknull", "[ERROR] CAVRoomObject::LeaveRoom",
                             "SendFrameTaskfail", "Invoke Return[RoomID:31]"}) {
        EXPECT_NE(std::string::npos, log.find(line)) << line;
    }
    // One line for two calls: a null out pointer logs nothing.
    const auto first = log.find("CAVRoomObject::GetRoomExtraInfo");
    // Has to be fatal: npos + 1 wraps to 0, and the second search would then start from the
    // beginning.
    ASSERT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, log.find("CAVRoomObject::GetRoomExtraInfo", first + 1));
}

// A new room is in class mode. The requested mode is compared with the stored one, and the adapter
// is called on a difference.
TEST_F(Room, ModeSwitch)
{
    EXPECT_EQ(com::S_OK, m_room->SwitchRoomMode(AVRoomModeClass)); // already there
    EXPECT_TRUE(m_adapter.Calls().empty());
    m_adapter.m_roomResult = com::E_FAIL;
    EXPECT_EQ(com::E_FAIL, m_room->SwitchRoomMode(AVRoomModeEchoTest));
    EXPECT_EQ(AVRoomModeEchoTest, m_object->RoomMode());              // kept although it failed
    // The failed switch already stored the new mode, so the same request now counts as done and
    // returns S_OK without a second adapter call.
    EXPECT_EQ(com::S_OK, m_room->SwitchRoomMode(AVRoomModeEchoTest)); // no retry
    EXPECT_EQ((std::vector<std::string>{"SwitchRoomMode 1 0 0 0"}), m_adapter.Calls());

    m_object->SetTestRoom(true);
    // The adapter is still set to fail, so S_OK shows that a test room accepts the request without
    // forwarding it; mode and call count stay as they were.
    EXPECT_EQ(com::S_OK, m_room->SwitchRoomMode(AVRoomModeClass));
    EXPECT_EQ(AVRoomModeEchoTest, m_object->RoomMode());
    EXPECT_EQ(1u, m_adapter.Calls().size());
}

TEST_F(Room, CallbacksReachEverySinkOnTheEventWorkerInOrder)
{
    ASSERT_EQ(com::S_OK, m_room->InitRoom(nullptr));
    auto first = Make<RoomSink>();
    auto second = Make<RoomSink>();
    auto plain = Make<RoomSinkNoAutoTest>();
    Advise(static_cast<IAVRoomCallback*>(first.Get()), IAVRoomCallback::kIid);
    Advise(static_cast<IAVRoomCallback*>(plain.Get()), IAVRoomCallback::kIid);
    Advise(static_cast<IAVRoomCallback*>(second.Get()), IAVRoomCallback::kIid);
    // Just the second sink subscribes to SDK errors, so "sdk error 8 12" appears in its journal
    // alone.
    Advise(static_cast<IAVSDKErrorCallback*>(second.Get()), IAVSDKErrorCallback::kIid);
    Advise(static_cast<IAVRoomSpeechGradingCallback*>(first.Get()), IAVRoomSpeechGradingCallback::kIid);
    Advise(static_cast<IAVRoomSpeechGradingCallback*>(second.Get()), IAVRoomSpeechGradingCallback::kIid);
    OnCallWorker([&] {
        m_adapter.OnEnterRoom(31, 0);
        // Session messages have no Advise of their own here: they reach the two RoomSinks through
        // their IAVRoomCallback subscription.
        m_adapter.OnSessionMessage(2, com::SysAllocString(u"teacher"), com::SysAllocString(u"hello"));
        m_adapter.OnSdkErrorCode(8, 12);
        m_adapter.NotifySpeechGradingResult(90, "fine");
        m_adapter.OnLeaveRoom(31, 0);
    });
    // The adapter's events are queued for the event worker, so the journals are complete only once
    // that queue has been drained.
    Drain(*m_framework, kEventWorker);
    EXPECT_EQ(
        (std::vector<std::string>{"enter 31 0", "session 2 teacher hello", "grading 90 fine", "leave 31 0"}),
        first->journal.Lines());
    EXPECT_EQ((std::vector<std::string>{"enter 31 0", "session 2 teacher hello", "sdk error 8 12",
                                        "grading 90 fine", "leave 31 0"}),
              second->journal.Lines());
    // No auto-test callback, no session message.
    EXPECT_EQ((std::vector<std::string>{"enter 31"}), plain->journal.Lines());
    const std::uint32_t worker = m_framework->GetWorkerThreadId(kEventWorker);
    for (std::uint32_t thread : second->journal.Threads()) {
        EXPECT_EQ(worker, thread);
    }
}

// Unadvises itself from inside the first callback it hears.
class LeavingSink : public RoomSink
{
public:
    void OnEnterRoom(std::uint64_t roomId, std::int32_t result) override
    {
        // Journals the event before unsubscribing, so the test can see that it was heard.
        RoomSink::OnEnterRoom(roomId, result);
        // The connection point holds the sink and the sink holds the point. Unadvise and Reset
        // drop both links, and the empty pointer keeps a later event from unadvising twice.
        if (point) {
            point->Unadvise(cookie);
            point.Reset();
        }
    }
    com::ComPtr<com::IConnectionPoint> point;
    com::ULONG cookie = 0;
};

TEST_F(Room, SinkThatUnadvisesItselfMidFanOut)
{
    ASSERT_EQ(com::S_OK, m_room->InitRoom(nullptr));
    auto leaving = Make<LeavingSink>();
    auto staying = Make<RoomSink>();
    // The leaving sink subscribes first, so its entry disappears while the staying sink is still
    // to be visited. A loop that indexed into the shrinking list would skip the staying one.
    leaving->cookie = Advise(static_cast<IAVRoomCallback*>(leaving.Get()), IAVRoomCallback::kIid);
    m_object->FindConnectionPoint(IAVRoomCallback::kIid, leaving->point.Put());
    Advise(static_cast<IAVRoomCallback*>(staying.Get()), IAVRoomCallback::kIid);
    OnCallWorker([&] {
        m_adapter.OnEnterRoom(31, 0);
        m_adapter.OnLeaveRoom(31, 0);
    });
    Drain(*m_framework, kEventWorker);
    // Both events may already be queued when the sink unsubscribes, so a missing "leave" requires
    // the sinks to be looked up at delivery, not when the event is queued.
    EXPECT_EQ((std::vector<std::string>{"enter 31 0"}), leaving->journal.Lines());
    EXPECT_EQ((std::vector<std::string>{"enter 31 0", "leave 31 0"}), staying->journal.Lines());
}

TEST_F(Room, RoomReleasedWithANoticeStillQueued)
{
    ASSERT_EQ(com::S_OK, m_room->InitRoom(nullptr));
    auto sink = Make<RoomSink>();
    Advise(static_cast<IAVRoomCallback*>(sink.Get()), IAVRoomCallback::kIid);
    // Atomic because the test thread sets it while the event worker polls it.
    std::atomic<bool> release{false};
    // Keeps the event worker busy so that the notices raised next stay queued behind this call
    // while the room is released.
    m_framework->PostCall(kEventWorker, MakeCall([&] {
                              WaitUntil([&] { return release.load(); });
                              return 0L;
                          }));
    OnCallWorker([&] {
        m_adapter.OnEnterRoom(31, 0);
        m_adapter.OnSessionMessage(1, com::SysAllocString(u"a"), com::SysAllocString(u"b"));
    });
    // The proxies stay registered with the adapter; the room goes.
    m_room.Reset();
    m_object = nullptr;
    EXPECT_EQ(com::S_OK, m_runtime->DestroyAVRoom(31));
    // Checked while the worker is still blocked. A count of 1 is the test's own pointer: the room
    // has let go of its sink, and the waiting notices keep neither alive.
    EXPECT_EQ(1u, ReferencesOf(static_cast<IAVRoomCallback*>(sink.Get())));
    release = true;
    // Also needed for lifetime: the blocking call refers to the local flag, so it must have
    // finished before the test returns.
    Drain(*m_framework, kEventWorker);
    EXPECT_EQ(0u, sink->journal.Size());
}

TEST_F(Room, StreamEventsKeepTheEndpointMapAndReachBothSinksInOrder)
{
    ASSERT_EQ(com::S_OK, m_room->InitRoom(nullptr));
    auto first = Make<RoomSink>();
    auto second = Make<RoomSink>();
    Advise(static_cast<IAVRoomCallback*>(first.Get()), IAVRoomCallback::kIid);
    Advise(static_cast<IAVRoomCallback*>(second.Get()), IAVRoomCallback::kIid);
    // Set before any stream event, since this id decides whether a member is announced as "local
    // enter" or "endpoint enter".
    m_adapter.SetLocalUserId(500);
    OnCallWorker([&] {
        m_adapter.OnEnterRoom(31, 0);
        m_adapter.OnAddVideoStream(7, 7);     // a new member
        m_adapter.OnAddVideoStream(7, 7);     // known: only the start again
        m_adapter.OnAddAudioStream(500, 500); // the local member's own stream
        m_adapter.OnAddVideoStream(500, 500);
        // The argument means cancelled, the opposite of the flag sinks receive: true here is
        // reported as "subscribed 7 2:7 0".
        m_adapter.OnSubscribeVideoStream(7, 7, true);  // cancelled
        m_adapter.OnSubscribeVideoStream(7, 8, false); // never added: nothing
        m_adapter.OnStopSubscribeVideoStream(7, 7);
        m_adapter.OnStopPublishVideoStream();
        // Removal differs by kind and reason. Video with the default reason gives "published ...
        // 0" and then "stop"; audio with NoUnpublish gives "stop" and then "published ... 0";
        // video with NoUnpublish, further down, gives "stop" alone.
        m_adapter.OnDelVideoStream(500, 500, DelAVStreamReasonDefault);
        m_adapter.OnDelAudioStream(500, 500, DelAVStreamReasonNoUnpublish);
        m_adapter.OnAddVideoStream(500, 500);
        m_adapter.OnDelVideoStream(500, 500, DelAVStreamReasonNoUnpublish);
        // The member is known but stream 9 is not, so sinks still hear a stop, with a null stream:
        // "stop 7 2 null".
        m_adapter.OnDelVideoStream(7, 9, DelAVStreamReasonDefault); // not held
        m_adapter.OnDelAudioStream(8, 8, DelAVStreamReasonDefault); // unknown member: nothing
    });
    Drain(*m_framework, kEventWorker);
    // Streams are written as type:id, 1 for audio and 2 for video, and a final 1 or 0 is the state
    // flag. "published 500 2:500 1" is thus member 500 publishing video stream 500.
    const std::vector<std::string> expected = {
        "enter 31 0",
        "endpoint enter 7",
        "start 7 2:7",
        "start 7 2:7",
        "local enter 500",
        "start 500 1:500",
        "published 500 1:500 1",
        "start 500 2:500",
        "published 500 2:500 1",
        "subscribed 7 2:7 0",
        "subscribed 7 2:7 0",
        "published 500 2:500 0",
        "published 500 2:500 0",
        "stop 500 2 2:500",
        "stop 500 1 1:500",
        "published 500 1:500 0",
        "start 500 2:500",
        "published 500 2:500 1",
        "stop 500 2 2:500",
        "stop 7 2 null",
    };
    EXPECT_EQ(expected, first->journal.Lines());
    EXPECT_EQ(expected, second->journal.Lines());

    // The map holds both members; the remote one still has its video stream,
    // unsubscribed, and the local one has none left.
    com::ComPtr<IAVEndpointEx> remote;
    ASSERT_EQ(com::S_OK, m_object->EndpointMap()->QueryByKey(7, IAVEndpointEx::kIid, remote.PutVoid()));
    com::ComPtr<IAVStream> stream;
    ASSERT_EQ(com::S_OK, remote->GetStream(7, AVStreamVideo, stream.Put()));
    com::ComPtr<IAVStreamRemote> state;
    ASSERT_EQ(com::S_OK, stream.As(state));
    // State 0 is what the cancelled and stopped subscriptions leave behind; the stream object
    // itself stays in the map until it is deleted.
    EXPECT_EQ(0, state->GetStreamState());
    com::ComPtr<IAVEndpointStreamControl> local;
    ASSERT_EQ(com::S_OK,
              m_object->EndpointMap()->QueryByKey(500, IAVEndpointStreamControl::kIid, local.PutVoid()));
    // S_OK is the answer "yes, empty". Compare with the exact code, since S_FALSE would count as
    // success as well.
    EXPECT_EQ(com::S_OK, local->IsEmpty());
}

} // namespace
