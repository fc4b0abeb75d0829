// The runtime object, endpoints, streams and the device manager.
#include "LogText.h"
#include "TestAdapter.h"
#include "base/LogBase.h"
#include "base/ObjectCollection.h"
#include "com/ConnectionPoint.h"
#include "com/Module.h"
#include "runtime/AVDeviceMgr.h"
#include "runtime/AVEndpoint.h"
#include "runtime/AVRTFCall.h"
#include "runtime/AVRTFrameWork.h"
#include "runtime/AVRoomObject.h"
#include "runtime/AVRuntimeObject.h"
#include "runtime/AVStream.h"
#include "testsupport/TestEnv.h"

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace avrt;
using namespace avrt::test;

namespace {

com::ULONG ReferencesOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// Threads of this process whose name starts with the framework's.
int FrameWorkThreads()
{
    int count = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return -1;
    }
    while (dirent* entry = ::readdir(tasks)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        count += name.rfind("AVRTFrameWork", 0) == 0 ? 1 : 0;
    }
    ::closedir(tasks);
    return count;
}

class Host : public com::ObjectRoot, public IAVRuntimeHost
{
public:
    using Interfaces = com::InterfaceMap<IAVRuntimeHost>;
    HRESULT QueryService(com::REFIID, com::REFIID, void**) override { return com::E_NOINTERFACE; }
};

com::ComPtr<IAVEndpointLocal> MakeLocalEndpoint(std::uint64_t userId)
{
    com::ComPtr<IAVEndpointLocal> endpoint;
    com::ComObject<CAVEndpointObject>::Create(IAVEndpointLocal::kIid, endpoint.PutVoid());
    endpoint->SetUserID(userId);
    return endpoint;
}

// ---------------------------------------------------------------- runtime object

class RuntimeObject : public ::testing::Test
{
protected:
    void SetUp() override
    {
        com::ComObject<CAVRuntimeObject>* object = nullptr;
        ASSERT_EQ(com::S_OK, com::ComObject<CAVRuntimeObject>::CreateInstance(&object, &m_adapter));
        m_runtime = object;
        m_object = object;
        m_logPath = CTextConvert(CLogBase::GetInstance().Path().c_str()).GetUtf8();
    }
    // Releases the runtime (which closes its log) and gives the log's text.
    std::string ReleaseAndReadLog()
    {
        m_runtime.Reset();
        m_object = nullptr;
        return LogFileText(m_logPath);
    }
    CAVRoomObject* RoomObject(IAVRoom* room) { return static_cast<CAVRoomObject*>(room); }

    TestAdapter m_adapter;
    com::ComPtr<IAVRuntime> m_runtime;
    CAVRuntimeObject* m_object = nullptr;
    com::ComPtr<com::ComObject<Host>> m_host = Make<Host>();
    std::string m_logPath;
};

TEST_F(RuntimeObject, RoomBookkeeping)
{
    com::ComPtr<IAVRoom> first;
    com::ComPtr<IAVRoom> second;
    EXPECT_EQ(com::S_OK, m_runtime->CreateAVRoom(5, first.Put()));
    EXPECT_EQ(com::S_FALSE, m_runtime->CreateAVRoom(5, second.Put()));
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(5u, first->GetRoomID());

    IAVRoom* untouched = reinterpret_cast<IAVRoom*>(0x1);
    EXPECT_EQ(com::S_FALSE, m_runtime->GetAVRoom(6, &untouched));
    EXPECT_EQ(reinterpret_cast<IAVRoom*>(0x1), untouched);
    EXPECT_EQ(com::S_FALSE, m_runtime->DestroyAVRoom(6));
    com::ComPtr<IAVRoom> found;
    EXPECT_EQ(com::S_OK, m_runtime->GetAVRoom(5, found.Put()));
    EXPECT_EQ(first.Get(), found.Get());

    const com::ULONG held = ReferencesOf(first.Get());
    EXPECT_EQ(com::S_OK, m_runtime->DestroyAVRoom(5));
    EXPECT_EQ(held - 1, ReferencesOf(first.Get()));
    EXPECT_EQ(com::S_FALSE, m_runtime->GetAVRoom(5, found.Put()));

    EXPECT_EQ(com::E_INVALIDARG, m_runtime->CreateAVRoom(1, nullptr));
    EXPECT_EQ(com::E_INVALIDARG, m_runtime->GetAVRoom(1, nullptr));
    EXPECT_EQ(com::E_INVALIDARG, m_runtime->InitRuntime(nullptr));
    EXPECT_EQ(com::E_INVALIDARG, m_runtime->StartAVRuntime(nullptr, 1, 0, 0, 0, 0));
}

TEST_F(RuntimeObject, LifecycleReachesTheAdapterOnTheCallWorker)
{
    EXPECT_EQ(com::S_OK, m_runtime->InitRuntime(m_host.Get()));
    // Before the login a room gets the placeholder endpoint made at init.
    com::ComPtr<IAVRoom> early;
    m_runtime->CreateAVRoom(1, early.Put());
    ASSERT_NE(nullptr, RoomObject(early.Get())->Endpoint());
    EXPECT_EQ(0u, RoomObject(early.Get())->Endpoint()->GetUserID());

    auto endpoint = MakeLocalEndpoint(4242);
    EXPECT_EQ(com::S_OK, m_runtime->StartAVRuntime(endpoint.Get(), 99, 1, 2, 3, 4));
    com::ComPtr<IAVRoom> during;
    m_runtime->CreateAVRoom(2, during.Put());
    EXPECT_EQ(4242u, RoomObject(during.Get())->Endpoint()->GetUserID());

    EXPECT_EQ(com::S_OK, m_runtime->StopAVRuntime());
    com::ComPtr<IAVRoom> after;
    m_runtime->CreateAVRoom(3, after.Put());
    EXPECT_EQ(nullptr, RoomObject(after.Get())->Endpoint());
    EXPECT_EQ(com::S_OK, m_runtime->UninitRuntime());

    EXPECT_EQ((std::vector<std::string>{"InitSDK", "Login 4242 99 1 2 3 4", "Logout", "UnInitSDK"}),
              m_adapter.Calls());
    const std::uint32_t worker = m_object->Framework()->GetWorkerThreadId(kCallWorker);
    for (std::uint32_t thread : m_adapter.Threads()) {
        EXPECT_EQ(worker, thread);
    }
    char16_t version[16] = {};
    EXPECT_EQ(com::S_OK, m_runtime->GetVersion(version, 16));
    EXPECT_EQ(std::u16string(u"9.8.7"), version);
    EXPECT_EQ(com::E_FAIL, m_runtime->GetVersion(nullptr, 16));

    const std::string log = ReleaseAndReadLog();
    for (const char* line :
         {"[INFO] CAVRuntimeObject::InitRuntime", "[INFO] CAVRuntimeObject::StartAVRuntime",
          "[INFO] CAVRuntimeObject::CreateAVRoom", "UninitSDK() return 0", "RemoveObject(DeviceMgr)",
          "RemoveObject(RuntimeHost)", "Rlease(DeviceMgr)", "Rlease(Host)"}) {
        EXPECT_NE(std::string::npos, log.find(line)) << line;
    }
}

TEST_F(RuntimeObject, DeviceManagerAnswersThroughTheRuntimeWhileInitialised)
{
    com::ComPtr<IAVDeviceMgr> deviceMgr;
    EXPECT_EQ(com::E_NOINTERFACE, m_runtime.As(deviceMgr));
    ASSERT_EQ(com::S_OK, m_runtime->InitRuntime(m_host.Get()));
    ASSERT_EQ(com::S_OK, m_runtime.As(deviceMgr));
    // The manager's container answers too; the runtime's own point stays its own.
    com::ComPtr<com::IConnectionPointContainer> container;
    ASSERT_EQ(com::S_OK, m_runtime.As(container));
    com::ComPtr<com::IConnectionPoint> point;
    EXPECT_EQ(com::S_OK, container->FindConnectionPoint(IAVRuntimeCallback::kIid, point.Put()));
    const com::ULONG before = ReferencesOf(m_host.Get());
    EXPECT_EQ(com::S_OK, m_runtime->UninitRuntime());
    EXPECT_EQ(before - 2, ReferencesOf(m_host.Get())); // the runtime's and the registry's
    com::ComPtr<IAVDeviceMgr> afterwards;
    EXPECT_EQ(com::E_NOINTERFACE, m_runtime.As(afterwards));
}

TEST_F(RuntimeObject, FailuresAreLoggedAndStopWhereTheyHappen)
{
    // The adapter fails: the init stops before the device manager.
    m_adapter.m_initResult = com::E_FAIL;
    EXPECT_EQ(com::E_FAIL, m_runtime->InitRuntime(m_host.Get()));
    com::ComPtr<IAVDeviceMgr> deviceMgr;
    EXPECT_EQ(com::E_NOINTERFACE, m_runtime.As(deviceMgr));

    // A failed logout keeps the endpoint.
    auto endpoint = MakeLocalEndpoint(7);
    m_runtime->StartAVRuntime(endpoint.Get(), 1, 0, 0, 0, 0);
    m_adapter.m_logoutResult = com::E_UNEXPECTED;
    EXPECT_EQ(com::E_FAIL, m_runtime->StopAVRuntime());
    com::ComPtr<IAVRoom> room;
    m_runtime->CreateAVRoom(1, room.Put());
    EXPECT_EQ(7u, RoomObject(room.Get())->Endpoint()->GetUserID());

    // A failed uninit still lets go of the host.
    m_adapter.m_uninitResult = com::E_FAIL;
    EXPECT_EQ(com::S_OK, m_runtime->UninitRuntime());

    // A worker that takes no more calls refuses the send.
    m_object->Framework()->StopWorker(kCallWorker, 1000);
    EXPECT_EQ(com::E_FAIL, m_runtime->StopAVRuntime());

    const std::string log = ReleaseAndReadLog();
    EXPECT_NE(std::string::npos, log.find("[ERROR] CAVRuntimeObject::InitRuntime")) << log;
    EXPECT_NE(std::string::npos, log.find("hr_fail")) << log;
    EXPECT_NE(std::string::npos, log.find("UninitSDK() return 0X80004005")) << log;
    EXPECT_NE(std::string::npos, log.find("[ERROR] CAVRuntimeObject::StopAVRuntime")) << log;
    EXPECT_NE(std::string::npos, log.find("SendFrameTask_fail")) << log;
}

TEST_F(RuntimeObject, RuntimeNoticesReachItsSinksOnTheEventWorker)
{
    com::ComPtr<com::IConnectionPointContainer> container;
    ASSERT_EQ(com::S_OK, m_runtime.As(container));
    com::ComPtr<com::IConnectionPoint> point;
    ASSERT_EQ(com::S_OK, container->FindConnectionPoint(IAVRuntimeCallback::kIid, point.Put()));
    auto sink = Make<RuntimeSink>();
    com::ULONG cookie = 0;
    ASSERT_EQ(com::S_OK, point->Advise(static_cast<IAVRuntimeCallback*>(sink.Get()), &cookie));
    CAVRTFrameWork* framework = m_object->Framework();
    RunOn(*framework, kCallWorker, [&] {
        m_adapter.OnRuntimeStarted(0);
        m_adapter.OnRuntimeStoped(3);
    });
    Drain(*framework, kEventWorker);
    EXPECT_EQ((std::vector<std::string>{"started 0", "stopped 3"}), sink->journal.Lines());
    const std::uint32_t worker = framework->GetWorkerThreadId(kEventWorker);
    for (std::uint32_t thread : sink->journal.Threads()) {
        EXPECT_EQ(worker, thread);
    }
    point->Unadvise(cookie);
}

TEST_F(RuntimeObject, ReleaseWithoutUninitStopsBothWorkers)
{
    m_runtime->InitRuntime(m_host.Get());
    EXPECT_EQ(2, FrameWorkThreads());
    m_runtime.Reset();
    // Joined, but a thread's entry under /proc can outlast the join a moment.
    EXPECT_TRUE(WaitUntil([] { return FrameWorkThreads() == 0; })) << FrameWorkThreads();
    EXPECT_EQ(1u, ReferencesOf(m_host.Get()));
}

// The last reference goes on the event worker while the call worker still
// has calls queued on the adapter and a room: nothing of them is freed
// before both workers stopped (a use after free under the address
// sanitizer otherwise), and the module stays held until the helper is done.
TEST(RuntimeRelease, OnItsOwnWorkerFreesNothingBeforeTheWorkersStopped)
{
    const long locksBefore = com::Module::Instance().LockCount();
    com::ComObject<CAVRuntimeObject>* object = nullptr;
    ASSERT_EQ(com::S_OK, com::ComObject<CAVRuntimeObject>::CreateInstance(&object)); // the embedded adapter
    com::ComPtr<IAVRuntime> runtime = object;
    com::ComPtr<IAVRoom> room;
    runtime->CreateAVRoom(7, room.Put());
    ASSERT_TRUE(room);
    CAVRTFrameWork* framework = object->Framework();
    CSDKBase* adapter = object->Adapter();
    std::atomic<bool> gate{false};
    std::atomic<int> ranLate{0};
    ASSERT_NE(0, framework->PostCall(kCallWorker, MakeCall([&] {
                                         WaitUntil([&] { return gate.load(); }, 20000);
                                         return 0L;
                                     })));
    ASSERT_NE(0, framework->PostCall(kCallWorker, BindCall(adapter, &CSDKBase::StopVideo)));
    IAVRoom* roomSeenLate = room.Get();
    ASSERT_NE(0, framework->PostCall(kCallWorker, MakeCall([&ranLate, roomSeenLate] {
                                         ranLate += roomSeenLate->GetRoomID() == 7 ? 1 : 0;
                                         return 0L;
                                     })));
    room.Reset();
    ManualEvent released;
    ASSERT_NE(0, framework->PostCall(kEventWorker, MakeCall([&] {
                                         runtime.Reset();
                                         released.Set();
                                         return 0L;
                                     })));
    ASSERT_TRUE(released.WaitForMs(5000));
    EXPECT_GT(com::Module::Instance().LockCount(), locksBefore) << "the helper holds the module";
    gate = true;
    EXPECT_TRUE(WaitUntil([&] { return FrameWorkThreads() == 0; }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return com::Module::Instance().LockCount() == locksBefore; }, 10000));
    EXPECT_EQ(1, ranLate.load());
}

// ---------------------------------------------------------------- endpoints and streams

TEST(Endpoints, LocalAndRemote)
{
    auto local = MakeLocalEndpoint(0);
    EXPECT_EQ(0u, local->GetUserID());
    IUnknown* attached = nullptr;
    EXPECT_EQ(com::E_FAIL, local->GetAttachedObject(&attached));
    EXPECT_EQ(com::E_INVALIDARG, local->GetAttachedObject(nullptr));
    local->SetUserID(123);
    EXPECT_EQ(123u, local->GetUserID());
    IObjectCollection* streams = nullptr;
    EXPECT_EQ(com::E_NOTIMPL, local->GetStreams(AVStreamAudio, &streams));
    auto thing = MakeCounted();
    local->SetAttachedObject(thing.Get());
    EXPECT_EQ(com::S_OK, local->GetAttachedObject(&attached));
    EXPECT_EQ(static_cast<IUnknown*>(thing.Get()), attached);
    attached->Release();
    local->SetAttachedObject(nullptr);
    EXPECT_EQ(1u, thing->References());

    auto remote = Make<CAVEndpointRemoteObject>();
    auto audio = Make<CAVStreamAudioRemote>();
    audio->SetId(11);
    auto video = Make<CAVStreamVideoRemote>();
    video->SetId(22);
    auto unnumbered = Make<CAVStreamVideoRemote>();
    struct Case
    {
        const char* name;
        HRESULT result;
        HRESULT expected;
    };
    IAVStream* found = nullptr;
    const Case cases[] = {
        {"stream id 0", remote->AddStream(static_cast<IAVStreamRemote*>(unnumbered.Get())),
         com::E_INVALIDARG},
        {"null stream", remote->AddStream(nullptr), com::E_INVALIDARG},
        {"an only video stream is not empty",
         (remote->AddStream(static_cast<IAVStreamRemote*>(video.Get())), remote->IsEmpty()), com::S_FALSE},
        {"audio stream", remote->AddStream(static_cast<IAVStreamRemote*>(audio.Get())), com::S_OK},
        {"audio stream again", remote->AddStream(static_cast<IAVStreamRemote*>(audio.Get())), com::S_FALSE},
        {"video id asked as audio", remote->GetStream(22, AVStreamAudio, &found), com::E_FAIL},
        {"video id asked as video", remote->GetStream(22, AVStreamVideo, &found), com::S_OK},
        {"unknown type", remote->GetStream(22, static_cast<EAVStreamType>(3), &found), com::E_FAIL},
        {"streams of type 3", remote->GetStreams(static_cast<EAVStreamType>(3), &streams), com::E_FAIL},
        {"null out", remote->GetStreams(AVStreamAudio, nullptr), com::E_INVALIDARG},
        {"remove never added", remote->RemoveStream(99, AVStreamAudio), com::S_FALSE},
        {"remove of type 3", remote->RemoveStream(11, static_cast<EAVStreamType>(3)), com::E_FAIL},
        {"attached on a remote", remote->GetAttachedObject(&attached), com::E_FAIL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, c.result) << c.name;
    }
    ASSERT_EQ(static_cast<IAVStream*>(static_cast<IAVStreamRemote*>(video.Get())), found);
    found->Release();
    ASSERT_EQ(com::S_OK, remote->GetStreams(AVStreamAudio, &streams));
    std::uint32_t count = 0;
    streams->GetCount(&count);
    EXPECT_EQ(1u, count);
    streams->Release();
    EXPECT_EQ(com::S_OK, remote->RemoveStream(11, AVStreamAudio));
    EXPECT_EQ(com::S_FALSE, remote->IsEmpty());
    EXPECT_EQ(com::S_OK, remote->RemoveStream(22, AVStreamVideo));
    EXPECT_EQ(com::S_OK, remote->IsEmpty());

    // The endpoint's maps let go of their streams with it.
    remote->AddStream(static_cast<IAVStreamRemote*>(video.Get()));
    EXPECT_LT(1u, ReferencesOf(static_cast<IAVStreamRemote*>(video.Get())));
    remote.Reset();
    EXPECT_EQ(1u, ReferencesOf(static_cast<IAVStreamRemote*>(video.Get())));
}

TEST(Streams, FreshValuesAndSetters)
{
    auto audioLocal = Make<CAVStreamAudioLocal>();
    auto videoLocal = Make<CAVStreamVideoLocal>();
    auto audioRemote = Make<CAVStreamAudioRemote>();
    auto videoRemote = Make<CAVStreamVideoRemote>();
    struct Case
    {
        IUnknown* stream;
        std::int32_t kind;
    };
    const Case cases[] = {
        {static_cast<IAVStreamLocal*>(audioLocal.Get()), AVStreamAudio},
        {static_cast<IAVStreamLocal*>(videoLocal.Get()), AVStreamVideo},
        {static_cast<IAVStreamRemote*>(audioRemote.Get()), AVStreamAudio},
        {static_cast<IAVStreamRemote*>(videoRemote.Get()), AVStreamVideo},
    };
    for (const Case& c : cases) {
        com::ComPtr<IUnknown> unknown(c.stream);
        com::ComPtr<IAVStream> stream;
        com::ComPtr<IAVStream2> extra;
        ASSERT_EQ(com::S_OK, unknown.As(stream));
        ASSERT_EQ(com::S_OK, unknown.As(extra));
        EXPECT_EQ(0u, stream->GetStreamID());
        EXPECT_EQ(c.kind, stream->GetStreamType());
        EXPECT_EQ(std::u16string(), extra->GetExtraText());
        EXPECT_EQ(0, extra->GetExtraValue());
    }
    com::ComPtr<IAVSetStreamLocal> setter;
    ASSERT_EQ(com::S_OK, com::ComPtr<IUnknown>(cases[1].stream).As(setter));
    EXPECT_EQ(com::S_OK, setter->SetStreamID(77));
    EXPECT_EQ(com::S_OK, setter->SetStreamState(1));
    EXPECT_EQ(com::S_FALSE, setter->SetStreamOption(5));
    EXPECT_EQ(77u, videoLocal->GetStreamID());
    EXPECT_EQ(1, videoLocal->GetStreamState());
    EXPECT_EQ(AVStreamVideo, videoLocal->GetStreamType());
    com::ComPtr<IAVSetStreamRemote> subscribed;
    ASSERT_EQ(com::S_OK, com::ComPtr<IUnknown>(cases[2].stream).As(subscribed));
    EXPECT_EQ(com::S_OK, subscribed->SetSubscribed(1));
    EXPECT_EQ(1, audioRemote->GetStreamState());
    com::ComPtr<IAVSetStreamLocal> none;
    EXPECT_EQ(com::E_NOINTERFACE, com::ComPtr<IUnknown>(cases[2].stream).As(none));
}

// ---------------------------------------------------------------- device manager

class DeviceSink : public com::ObjectRoot, public IAVDeviceMgrCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVDeviceMgrCallback>;
    void OnDeviceCacheEvent(std::int32_t, std::int32_t, std::int32_t) override {}
    void OnDeviceUpdated(EAVDeviceType type, IObjectArray* devices) override
    {
        std::uint32_t count = 0;
        devices->GetCount(&count);
        journal.Add("updated " + std::to_string(type) + " " + std::to_string(count));
    }
    Journal journal;
};

class NotASink : public com::ObjectRoot, public IAVRuntimeCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVRuntimeCallback>;
    HRESULT OnRuntimeStarted(std::uint32_t) override { return com::S_OK; }
    HRESULT OnRuntimeStoped(std::uint32_t) override { return com::S_OK; }
    HRESULT OnRuntimeReconnecting() override { return com::S_OK; }
};

com::ComPtr<IObjectCollection> ListOf(int devices)
{
    IObjectCollection* list = nullptr;
    CreateObjectCollection(&list);
    for (int i = 0; i < devices; ++i) {
        list->AddObject(MakeCounted().Get());
    }
    return com::ComPtr<IObjectCollection>::Adopt(list);
}

TEST(DeviceManager, CacheTable)
{
    auto deviceMgr = Make<CAVDeviceMgrObject>();
    IObjectArray* out = nullptr;
    EXPECT_EQ(com::E_INVALIDARG, deviceMgr->GetDevices(static_cast<EAVDeviceType>(9), nullptr));
    EXPECT_EQ(com::E_FAIL, deviceMgr->GetDevices(AVDeviceMic, &out));
    EXPECT_EQ(com::E_FAIL, deviceMgr->RefreshDevices(AVDeviceMic)); // no framework

    auto cameras = ListOf(1);
    auto mics = ListOf(2);
    auto newer = ListOf(3);
    AVDeviceCacheRecord record;
    record.type = AVDeviceCamera;
    record.devices = cameras.Get();
    EXPECT_EQ(com::S_OK, deviceMgr->SetDeviceCache(&record));
    record.type = AVDeviceMic;
    record.devices = mics.Get();
    EXPECT_EQ(com::S_OK, deviceMgr->SetDeviceCache(&record));
    record.type = AVDeviceAll;
    EXPECT_EQ(com::E_FAIL, deviceMgr->SetDeviceCache(&record));

    ASSERT_EQ(com::S_OK, deviceMgr->GetDevices(AVDeviceMic, &out));
    EXPECT_EQ(static_cast<IUnknown*>(mics.Get()), static_cast<IUnknown*>(out));
    // A later update replaces only its own kind; the reader keeps its list.
    record.type = AVDeviceMic;
    record.devices = newer.Get();
    EXPECT_EQ(com::S_OK, deviceMgr->SetDeviceCache(&record));
    std::uint32_t count = 0;
    out->GetCount(&count);
    EXPECT_EQ(2u, count);
    out->Release();
    EXPECT_EQ(1u, ReferencesOf(mics.Get()));
    ASSERT_EQ(com::S_OK, deviceMgr->GetDevices(AVDeviceCamera, &out));
    out->Release();
    EXPECT_EQ(com::E_FAIL, deviceMgr->GetDevices(AVDeviceSpeaker, &out));

    EXPECT_EQ(com::S_OK, deviceMgr->ClearDeviceCache());
    EXPECT_EQ(com::E_FAIL, deviceMgr->GetDevices(AVDeviceCamera, &out));
    EXPECT_EQ(1u, ReferencesOf(cameras.Get()));
    EXPECT_EQ(1u, ReferencesOf(newer.Get()));
}

TEST(DeviceManager, ReadersNeverSeeAListHalfReplaced)
{
    auto deviceMgr = Make<CAVDeviceMgrObject>();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            IObjectArray* out = nullptr;
            if (deviceMgr->GetDevices(AVDeviceMic, &out) == com::S_OK) {
                std::uint32_t count = 0;
                out->GetCount(&count);
                EXPECT_EQ(2u, count);
                out->Release();
                ++reads;
            }
        }
    });
    // Replaced until the reader has read often enough (a slow start would
    // otherwise leave nothing checked).
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(10000));
    for (int i = 0; i < 2000 || (reads.load() < 200 && std::chrono::steady_clock::now() < deadline); ++i) {
        auto list = ListOf(2);
        AVDeviceCacheRecord record;
        record.type = AVDeviceMic;
        record.devices = list.Get();
        deviceMgr->SetDeviceCache(&record);
    }
    done = true;
    reader.join();
    EXPECT_GE(reads.load(), 200) << "the reader read while the lists were replaced";
}

TEST(DeviceManager, ConnectionPoint)
{
    auto deviceMgr = Make<CAVDeviceMgrObject>();
    com::ComPtr<com::IConnectionPoint> point;
    EXPECT_EQ(com::CONNECT_E_NOCONNECTION,
              deviceMgr->FindConnectionPoint(IAVRoomCallback::kIid, point.Put()));
    EXPECT_EQ(com::E_POINTER, deviceMgr->FindConnectionPoint(IAVDeviceMgrCallback::kIid, nullptr));
    ASSERT_EQ(com::S_OK, deviceMgr->FindConnectionPoint(IAVDeviceMgrCallback::kIid, point.Put()));
    auto wrong = Make<NotASink>();
    com::ULONG cookie = 0;
    EXPECT_EQ(com::CONNECT_E_CANNOTCONNECT,
              point->Advise(static_cast<IAVRuntimeCallback*>(wrong.Get()), &cookie));
    EXPECT_EQ(com::CONNECT_E_NOCONNECTION, point->Unadvise(0));
    auto sink = Make<DeviceSink>();
    IUnknown* asSink = static_cast<IAVDeviceMgrCallback*>(sink.Get());
    ASSERT_EQ(com::S_OK, point->Advise(asSink, &cookie));
    EXPECT_EQ(1u, cookie);
    EXPECT_EQ(com::S_OK, point->Unadvise(1));
    ASSERT_EQ(com::S_OK, point->Advise(asSink, &cookie));
    EXPECT_EQ(1u, cookie);
}

TEST(DeviceManager, UpdatesFanOutOnTheEventWorkerAndRefreshIsQueued)
{
    RunningFrameWork fw;
    TestAdapter adapter;
    CSDKBase* slot = &adapter;
    auto runtimeSink = Make<RuntimeSink>();
    adapter.AttachFramework(fw.Get(), static_cast<IAVRuntimeCallback*>(runtimeSink.Get()));
    auto deviceMgr = Make<CAVDeviceMgrObject>();
    deviceMgr->SetFramework(fw.Get());
    deviceMgr->SetAdapterSlot(&slot);
    EXPECT_EQ(com::S_FALSE, deviceMgr->SetDeviceCache(nullptr)); // registers the proxy

    com::ComPtr<com::IConnectionPoint> point;
    deviceMgr->FindConnectionPoint(IAVDeviceMgrCallback::kIid, point.Put());
    auto twice = Make<DeviceSink>();
    auto once = Make<DeviceSink>();
    com::ULONG cookie = 0;
    point->Advise(static_cast<IAVDeviceMgrCallback*>(twice.Get()), &cookie);
    point->Advise(static_cast<IAVDeviceMgrCallback*>(once.Get()), &cookie);
    point->Advise(static_cast<IAVDeviceMgrCallback*>(twice.Get()), &cookie);

    auto list = ListOf(2);
    RunOn(*fw, kCallWorker, [&] {
        list->AddRef();
        adapter.OnDeviceUpdated(AVDeviceSpeaker, list.Get());
    });
    Drain(*fw, kEventWorker);
    EXPECT_EQ((std::vector<std::string>{"updated 3 2", "updated 3 2"}), twice->journal.Lines());
    EXPECT_EQ((std::vector<std::string>{"updated 3 2"}), once->journal.Lines());
    EXPECT_EQ(fw.ThreadOf(kEventWorker), once->journal.Threads().at(0));
    EXPECT_EQ(1u, ReferencesOf(list.Get()));

    // A refresh returns before the adapter runs it on the call worker.
    std::atomic<bool> release{false};
    fw->PostCall(kCallWorker, MakeCall([&] {
                     WaitUntil([&] { return release.load(); });
                     return 0L;
                 }));
    EXPECT_EQ(com::S_OK, deviceMgr->RefreshDevices(AVDeviceCamera));
    EXPECT_TRUE(adapter.Calls().empty());
    release = true;
    Drain(*fw, kCallWorker);
    EXPECT_EQ(std::vector<std::string>{"UpdateDeviceCache 1 1"}, adapter.Calls());
    EXPECT_EQ(fw.ThreadOf(kCallWorker), adapter.Threads().at(0));

    // Cleared: the proxy is no longer registered, updates go nowhere.
    deviceMgr->ClearDeviceCache();
    RunOn(*fw, kCallWorker, [&] {
        list->AddRef();
        adapter.OnDeviceUpdated(AVDeviceSpeaker, list.Get());
    });
    Drain(*fw, kEventWorker);
    EXPECT_EQ(1u, once->journal.Size());
    EXPECT_EQ(1u, ReferencesOf(list.Get()));
    adapter.DetachFramework();
}

} // namespace
