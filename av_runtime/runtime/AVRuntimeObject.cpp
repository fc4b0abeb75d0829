/*
 * Builds, drives and dismantles one runtime. FinalConstruct makes the framework, its two workers
 * and the callback proxy and attaches them to the adapter; InitRuntime then starts the engine and
 * creates the device manager and a first endpoint. Engine operations are packed with BindCall and
 * sent to the call worker, whose result decides whether the members change. A room is given the
 * framework, device manager, adapter and endpoint that the members hold when it is created, so the
 * order of the earlier calls matters. FinalRelease moves what is left into one bundle, which is
 * finished on the releasing thread or on a helper.
 */
#include "runtime/AVRuntimeObject.h"

#include "base/LogBase.h"
#include "com/Module.h"
#include "runtime/AVDeviceMgr.h"
#include "runtime/AVEndpoint.h"
#include "runtime/AVRTFCall.h"
#include "runtime/AVRTFrameWork.h"
#include "runtime/AVRoomObject.h"
#include "runtime/AVRuntimeCallbackProxy.h"
#include "runtime/NewObject.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace avrt {

namespace {

// Passed for two workers in turn, so the timed waits can add up to about 2 seconds before
// RemoveWorker joins.
constexpr std::uint32_t kWorkerStopMs = 1000;
const SendTexts kRuntimeTexts{"SendFrameTask_fail", "hr_fail"};

// Helper threads that finish runtimes released on their own workers. Joined
// when the library goes (this object's destructor runs inside dlclose, before
// the code is unmapped), so that none is still returning through it.
class TeardownHelpers
{
public:
    static TeardownHelpers& Instance()
    {
        // Built on the first call, which C++ makes thread-safe; a process that never releases a
        // runtime on a worker never creates it.
        static TeardownHelpers helpers;
        return helpers;
    }
    ~TeardownHelpers()
    {
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // The threads are taken out under the lock and joined without it, so m_lock is not
            // held for as long as a teardown may last.
            threads.swap(m_threads);
        }
        for (std::thread& thread : threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }
    template <class F> void Start(F work)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A thread stays in the list after its work has ended: it is still joinable then, and
        // destroying a joinable std::thread would terminate the process, so the destructor
        // collects it.
        m_threads.emplace_back(std::move(work));
    }

private:
    std::mutex m_lock;
    std::vector<std::thread> m_threads;
};

std::uint32_t TickCountMs()
{
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days: 4294967301 ms
    // gives 5. Here it only helps to tell log names apart.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace

// m_ownAdapter is declared before m_adapter and so is initialised first; swapping the two
// declarations would make m_adapter read an unset pointer. An adapter passed in is borrowed and
// never deleted here.
CAVRuntimeObject::CAVRuntimeObject(CSDKBase* adapter)
    : m_ownAdapter(adapter == nullptr ? std::make_unique<CStrelSDK>() : nullptr),
      m_adapter(adapter != nullptr ? adapter : m_ownAdapter.get())
{
    InitConnectionPoints(ObjectLock(), {IAVRuntimeCallback::kIid});
}

// After FinalRelease the map is already empty, because the rooms were swapped into the bundle; the
// clear matters for an object destroyed without that step.
CAVRuntimeObject::~CAVRuntimeObject()
{
    // Rooms hold the adapter and the framework: they go before either.
    m_mapRooms.clear();
}

HRESULT CAVRuntimeObject::FinalConstruct()
{
    char name[64] = {};
    // Process 1234 at tick 56789 gives "AVRTStrell8_P1234_56789.log". Even the longest numbers fit
    // well within 64 characters.
    std::snprintf(name, sizeof(name), "AVRTStrell8_P%d_%u.log", static_cast<int>(::getpid()), TickCountMs());
    std::u16string wideName;
    for (const char* c = name; *c != '\0'; ++c) {
        // Widening character by character is correct because the name is pure ASCII.
        wideName.push_back(static_cast<char16_t>(*c));
    }
    CLogBase::GetInstance().Start(GetLogFilePath(u"Tavlo/logs", wideName.c_str()));

    m_spAVRTFramwork = new CAVRTFrameWork();
    for (std::uint32_t worker : {kCallWorker, kEventWorker}) {
        // Zero means failure for both calls, and the short circuit keeps a worker that was not
        // added from being started.
        if (m_spAVRTFramwork->AddWorker(worker, new CFCallWorker()) == 0 ||
            m_spAVRTFramwork->StartWorker(worker, nullptr) == 0) {
            return com::E_FAIL;
        }
    }

    const auto proxy = NewObject<CAVRuntimeCallbackProxy>();
    if (!proxy) {
        return com::E_FAIL;
    }
    m_spRuntimeCallback = proxy.Get();
    // The proxy keeps a plain link back to this object, so FinalRelease has to clear it: the
    // adapter may hold the proxy for longer.
    proxy->SetOwner(this, static_cast<IAVRuntime*>(this));

    // Attaching comes last, when the workers run and the proxy has its owner, since the adapter
    // may use both from here on. Its result decides whether construction succeeds.
    return m_adapter->AttachFramework(m_spAVRTFramwork, m_spRuntimeCallback.Get());
}

void CAVRuntimeObject::FinalRelease()
{
    CLogBase::GetInstance().Stop();
    if (m_spRuntimeCallback) {
        // The cast holds because FinalConstruct is the one place that sets this member, and it
        // stores a CAVRuntimeCallbackProxy. The link is cut before the adapter is detached, so a
        // late callback no longer reaches this object.
        static_cast<CAVRuntimeCallbackProxy*>(m_spRuntimeCallback.Get())->ClearOwner();
    }
    m_spRuntimeCallback.Reset();
    if (m_spDevMgr) {
        // The device manager may outlive this object: its slot points into it.
        static_cast<CAVDeviceMgrObject*>(m_spDevMgr.Get())->SetAdapterSlot(nullptr);
    }
    // What the workers' queued calls may still use, freed only after they stopped.
    struct Remains
    {
        // Owned although it is a raw pointer: Finish deletes it last.
        CAVRTFrameWork* framework = nullptr;
        // Not owned: it points to ownAdapter or to the adapter given to the constructor, so it
        // must not be used once ownAdapter is reset.
        CSDKBase* adapter = nullptr;
        std::unique_ptr<CStrelSDK> ownAdapter;
        std::map<std::uint64_t, com::ComPtr<IAVRoom>> rooms;
        com::ComPtr<IAVDeviceMgr> deviceMgr;
        com::ComPtr<IAVEndpoint> endpoint;
        com::ComPtr<IAVRuntimeHost> host;

        void Finish()
        {
            adapter->DetachFramework();
            // Null when FinalConstruct never got as far as creating the framework.
            if (framework != nullptr) {
                framework->StopWorker(kCallWorker, kWorkerStopMs);
                framework->StopWorker(kEventWorker, kWorkerStopMs);
                framework->RemoveWorker(kCallWorker); // joins a worker that outlived its stop time-out
                framework->RemoveWorker(kEventWorker);
            }
            // Rooms hold the adapter and the framework: they go before either.
            rooms.clear();
            deviceMgr.Reset();
            endpoint.Reset();
            host.Reset();
            ownAdapter.reset();
            delete framework;
        }
    };
    // Shared so that the helper's lambda can keep the bundle alive after this function has
    // returned and the object is gone.
    auto remains = std::make_shared<Remains>();
    remains->framework = m_spAVRTFramwork;
    remains->adapter = m_adapter;
    remains->ownAdapter = std::move(m_ownAdapter);
    remains->rooms.swap(m_mapRooms);
    remains->deviceMgr = std::move(m_spDevMgr);
    remains->endpoint = std::move(m_spEndpoint);
    remains->host = std::move(m_spHost);
    m_spAVRTFramwork = nullptr;
    m_adapter = nullptr;

    const std::uint32_t self = CurrentThreadId();
    CAVRTFrameWork* framework = remains->framework;
    if (framework == nullptr || (self != framework->GetWorkerThreadId(kCallWorker) &&
                                 self != framework->GetWorkerThreadId(kEventWorker))) {
        // Off the workers the teardown runs in place, so the release returns only after both
        // workers have been removed.
        remains->Finish();
        return;
    }
    // The last reference went on a worker (a delivery held it): a worker
    // cannot end and free itself, so a helper does all of it once this
    // message is done, holding the module until then.
    com::Module::Instance().Lock();
    TeardownHelpers::Instance().Start([remains]() mutable {
        remains->Finish();
        // The helper drops its share while the module is still locked. Finish has emptied the
        // bundle by then, so it does not matter which thread frees the shell.
        remains.reset();
        com::Module::Instance().Unlock(); // last: the library waits for this thread before it goes
    });
}

HRESULT CAVRuntimeObject::QueryDeviceMgr(com::REFIID iid, void** out)
{
    if (out == nullptr) {
        return com::E_POINTER;
    }
    *out = nullptr;
    // This extra reference keeps the manager alive during the query even if the member is reset
    // meanwhile.
    com::ComPtr<IAVDeviceMgr> deviceMgr = m_spDevMgr;
    if (!deviceMgr) {
        return com::E_NOINTERFACE;
    }
    const HRESULT hr = deviceMgr->QueryInterface(iid, out);
    if (hr == com::S_OK && *out != nullptr) {
        // The device manager lives as long as this object holds it.
        static_cast<IUnknown*>(*out)->Release();
    }
    return hr;
}

long CAVRuntimeObject::SendToAdapter(FCall* call, const char* caller)
{
    return SendAdapterCall(m_spAVRTFramwork, call, caller, kRuntimeTexts);
}

HRESULT CAVRuntimeObject::InitRuntime(IAVRuntimeHost* host)
{
    if (host == nullptr) {
        return com::E_INVALIDARG;
    }
    AVRT_LOG_INFO("Invoke Start");
    m_spHost = host;
    if (!m_spHost) {
        return com::E_FAIL;
    }
    if (m_spAVRTFramwork == nullptr) {
        AVRT_LOG_ERROR("m_spAVRTFramwork_null");
        return com::E_FAIL;
    }
    // Registered before InitSDK is sent, so the host is already in place while that call runs on
    // the worker.
    m_spAVRTFramwork->RegisterObject(kCallWorker, m_spHost.Get(), kObjRuntimeHost);
    if (com::Failed(SendToAdapter(BindCall(m_adapter, &CSDKBase::InitSDK), __PRETTY_FUNCTION__))) {
        return com::E_FAIL;
    }

    const auto deviceMgr = NewObject<CAVDeviceMgrObject>();
    if (!deviceMgr) {
        AVRT_LOG_ERROR("CreateObject CAVDeviceMgrObject");
        return com::E_FAIL;
    }
    m_spDevMgr = deviceMgr.Get();
    deviceMgr->SetFramework(m_spAVRTFramwork);
    deviceMgr->SetAdapterSlot(&m_adapter);
    m_spDevMgr->SetDeviceCache(nullptr);
    m_spAVRTFramwork->RegisterObject(kCallWorker, m_spDevMgr.Get(), kObjDeviceMgr);

    // A first endpoint, held until StartAVRuntime replaces it with the caller's.
    if (com::Failed(com::ComObject<CAVEndpointObject>::Create(IAVEndpoint::kIid, m_spEndpoint.PutVoid()))) {
        AVRT_LOG_ERROR("CreateObject CAVEndpointObject");
        return com::E_FAIL;
    }
    return com::S_OK;
}

HRESULT CAVRuntimeObject::UninitRuntime()
{
    AVRT_LOG_INFO("Invoke Start");
    if (m_spAVRTFramwork == nullptr) {
        AVRT_LOG_ERROR("m_spAVRTFramwork_null");
        return com::E_FAIL;
    }
    // Preset to failure, so a result that was never written does not read as success.
    long result = com::E_FAIL;
    // Sent directly and not through SendToAdapter, because the cleanup below depends on whether
    // the call was delivered, not on what the adapter answered.
    FCall* call = BindCall(m_adapter, &CSDKBase::UnInitSDK);
    if (call == nullptr) {
        return com::E_FAIL;
    }
    if (m_spAVRTFramwork->SendCall(kCallWorker, call, &result) == 0) {
        AVRT_LOG_ERROR("SendFrameTask_fail");
        // A call that could not be sent still belongs to this function; after a successful send it
        // must not be touched.
        delete call;
        return com::E_FAIL;
    }
    // The cast logs the low 32 bits in hex: -1 appears as 0XFFFFFFFF.
    AVRT_LOG_INFO("UninitSDK() return %#X", static_cast<unsigned>(result));
    // Whatever the adapter answered, the host and the device manager are let
    // go: the host is on its way out and would otherwise stay registered.
    m_spAVRTFramwork->UnregisterObject(kCallWorker, kObjDeviceMgr);
    AVRT_LOG_INFO("RemoveObject(DeviceMgr)");
    m_spAVRTFramwork->UnregisterObject(kCallWorker, kObjRuntimeHost);
    AVRT_LOG_INFO("RemoveObject(RuntimeHost)");
    // The references go after the registrations, which were made with plain pointers, so the
    // objects are still alive while they are being unregistered.
    m_spDevMgr.Reset();
    AVRT_LOG_INFO("Rlease(DeviceMgr)");
    m_spHost.Reset();
    AVRT_LOG_INFO("Rlease(Host)");
    return com::S_OK;
}

HRESULT CAVRuntimeObject::StartAVRuntime(IAVEndpoint* endpoint, std::uint64_t loginId, long loginParam1,
                                         long loginParam2, long loginParam3, std::int32_t loginParam4)
{
    if (endpoint == nullptr) {
        return com::E_INVALIDARG;
    }
    AVRT_LOG_INFO("Invoke Start");
    m_spEndpoint = endpoint;
    if (!m_spEndpoint) {
        return com::E_FAIL;
    }
    if (m_spAVRTFramwork == nullptr) {
        AVRT_LOG_ERROR("m_spAVRTFramwork_null");
        return com::E_FAIL;
    }
    // The id is read on the caller's thread and bound by value, so the queued login does not need
    // the endpoint object.
    const std::uint64_t endpointId = m_spEndpoint->GetUserID();
    return SendToAdapter(BindCall(m_adapter, &CSDKBase::Login, endpointId, loginId, loginParam1, loginParam2,
                                  loginParam3, static_cast<int>(loginParam4)),
                         __PRETTY_FUNCTION__);
}

HRESULT CAVRuntimeObject::StopAVRuntime()
{
    AVRT_LOG_INFO("Invoke Start");
    if (m_spAVRTFramwork == nullptr) {
        AVRT_LOG_ERROR("m_spAVRTFramwork_null");
        return com::E_FAIL;
    }
    if (com::Failed(SendToAdapter(BindCall(m_adapter, &CSDKBase::Logout), __PRETTY_FUNCTION__))) {
        return com::E_FAIL;
    }
    // Reached only after a successful logout; a failed one keeps the endpoint. Rooms created from
    // here until the next StartAVRuntime or InitRuntime get a null endpoint.
    m_spEndpoint.Reset();
    return com::S_OK;
}

HRESULT CAVRuntimeObject::ChangeAudioCallbackMode(bool mixOutput)
{
    // Runs on the caller's thread. The mode is not stored: while the engine is not ready the
    // request has no effect and still returns S_OK.
    if (m_adapter->EngineReady()) {
        m_adapter->ChangeAudioCallbackMode(mixOutput);
    }
    return com::S_OK;
}

HRESULT CAVRuntimeObject::GetAVRoom(std::uint64_t roomId, IAVRoom** room)
{
    if (room == nullptr) {
        return com::E_INVALIDARG;
    }
    AVRT_LOG_INFO("Invoke Start");
    const auto found = m_mapRooms.find(roomId);
    if (found == m_mapRooms.end()) {
        // S_FALSE counts as success in COM, and *room is left unwritten here, so callers must
        // compare with S_OK before using the pointer.
        return com::S_FALSE;
    }
    return found->second->QueryInterface(IAVRoom::kIid, reinterpret_cast<void**>(room));
}

HRESULT CAVRuntimeObject::CreateAVRoom(std::uint64_t roomId, IAVRoom** room)
{
    if (room == nullptr) {
        return com::E_INVALIDARG;
    }
    AVRT_LOG_INFO("Invoke Start");
    const auto found = m_mapRooms.find(roomId);
    if (found != m_mapRooms.end()) {
        // For an id already in the map the caller gets the existing room together with S_FALSE,
        // whereas in GetAVRoom the same code means that there is no room.
        return com::Succeeded(found->second->QueryInterface(IAVRoom::kIid, reinterpret_cast<void**>(room)))
                   ? com::S_FALSE
                   : com::E_FAIL;
    }
    const auto object = NewObject<CAVRoomObject>();
    if (!object) {
        return com::E_FAIL;
    }
    // The room is fully set up before it enters the map. Nothing here updates it later, for
    // example when StartAVRuntime brings another endpoint.
    object->SetRoomId(roomId);
    object->SetFramework(m_spAVRTFramwork);
    object->SetDeviceMgr(m_spDevMgr.Get());
    object->SetSDK(m_adapter);
    object->SetEndpoint(m_spEndpoint.Get());
    // The map keeps a reference of its own and the query below adds the caller's, so the room
    // lives until both are released.
    m_mapRooms[roomId] = static_cast<IAVRoom*>(object.Get());
    return object->QueryInterface(IAVRoom::kIid, reinterpret_cast<void**>(room));
}

HRESULT CAVRuntimeObject::DestroyAVRoom(std::uint64_t roomId)
{
    AVRT_LOG_INFO("Invoke Start");
    const auto found = m_mapRooms.find(roomId);
    if (found == m_mapRooms.end()) {
        return com::S_FALSE;
    }
    // Drops the map's reference only; a caller that still holds the room keeps it alive, though
    // GetAVRoom no longer finds it.
    m_mapRooms.erase(found);
    return com::S_OK;
}

HRESULT CAVRuntimeObject::GetVersion(char16_t* buffer, std::int32_t capacity)
{
    AVRT_LOG_INFO("Invoke Start");
    if (buffer == nullptr) {
        return com::E_FAIL;
    }
    // Asked directly on the caller's thread, without the call worker that init, login and logout
    // go through.
    return m_adapter->GetVersion(buffer, capacity);
}

} // namespace avrt
