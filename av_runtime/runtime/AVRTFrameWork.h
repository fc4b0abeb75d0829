#pragma once

// The runtime's threading core: numbered workers (1 runs every call into the
// engine adapter, 2 runs the notifications towards the host), calls sent or
// posted to them, and per worker a registry of objects that code running on
// that worker finds by kind.
//
// Threads: every method from any thread. SendCall holds the worker table
// shared while it waits; a send on the worker's own thread runs at once.
// Registered objects are found only from their worker's thread.

#include "base/FCall.h"
#include "base/Thread.h"
#include "com/Unknown.h"

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>

namespace avrt {

constexpr std::uint32_t kCallWorker = 1;
constexpr std::uint32_t kEventWorker = 2;
// UnregisterObject: every worker, or the calling thread's worker.
constexpr std::uint32_t kAllWorkers = static_cast<std::uint32_t>(-1);
constexpr std::uint32_t kCurrentWorker = 0;
constexpr std::uint32_t kMaxFixedKind = 1024;

// Kinds of registered objects.
enum EFrameWorkObject : std::uint32_t
{
    kObjRuntimeHost = 1,
    kObjRuntimeCallback = 2,
    kObjDeviceMgr = 3,
    kObjDeviceMgrCallback = 4,
    kObjRoomCallback = 5,
    kObjEndpointMap = 6,
    kObjAudioVisualDataCallback = 7,
    kObjAudioDataCallback = 8,
    kObjVideoDataCallback = 9,
    kObjNetworkCallback = 10,
    kObjQZTVCallback = 11,
};

class IAVRTFrameWork
{
public:
    // Non-zero when the call ran (and was destroyed); 0 leaves it with the caller.
    virtual int SendCall(std::uint32_t worker, FCall* call, long* result) = 0;
    // 1 when queued (the worker destroys it after running), else 0.
    virtual int PostCall(std::uint32_t worker, FCall* call) = 0;
    // The kind used (a fresh one above 1024 for kind 0), 0 when refused.
    virtual std::uint32_t RegisterObject(std::uint32_t worker, com::IUnknown* object, std::uint32_t kind) = 0;
    virtual int UnregisterObject(std::uint32_t worker, std::uint32_t kind) = 0;
    // 1 when the object under (calling thread's worker, kind) answered iid.
    virtual int QueryObject(std::uint32_t kind, com::REFIID iid, void** out) = 0;

protected:
    ~IAVRTFrameWork() = default;
};

class IAVRTFrameWorkEx
{
public:
    virtual std::uint32_t GetCurrentWorkerId() = 0;
    virtual std::uint32_t GetWorkerThreadId(std::uint32_t worker) = 0;

protected:
    ~IAVRTFrameWorkEx() = default;
};

class IAVRTFrameWorkControl
{
public:
    // Adopts the worker; 0 (not adopted) for id 0, a null worker or a taken id.
    virtual int AddWorker(std::uint32_t worker, CFCallWorker* object) = 0;
    virtual int RemoveWorker(std::uint32_t worker) = 0;
    virtual int StartWorker(std::uint32_t worker, void* param) = 0;
    virtual int StopWorker(std::uint32_t worker, std::uint32_t timeoutMs) = 0;

protected:
    ~IAVRTFrameWorkControl() = default;
};

class CAVRTFrameWork final : public IAVRTFrameWork, public IAVRTFrameWorkEx, public IAVRTFrameWorkControl
{
public:
    CAVRTFrameWork() = default;
    CAVRTFrameWork(const CAVRTFrameWork&) = delete;
    CAVRTFrameWork& operator=(const CAVRTFrameWork&) = delete;
    // Destroys the workers still held and releases every registered object.
    ~CAVRTFrameWork();

    int SendCall(std::uint32_t worker, FCall* call, long* result) override;
    int PostCall(std::uint32_t worker, FCall* call) override;
    std::uint32_t RegisterObject(std::uint32_t worker, com::IUnknown* object, std::uint32_t kind) override;
    int UnregisterObject(std::uint32_t worker, std::uint32_t kind) override;
    int QueryObject(std::uint32_t kind, com::REFIID iid, void** out) override;

    std::uint32_t GetCurrentWorkerId() override;
    std::uint32_t GetWorkerThreadId(std::uint32_t worker) override;

    int AddWorker(std::uint32_t worker, CFCallWorker* object) override;
    int RemoveWorker(std::uint32_t worker) override;
    int StartWorker(std::uint32_t worker, void* param) override;
    int StopWorker(std::uint32_t worker, std::uint32_t timeoutMs) override;

    // Test view: the workers with a registry table.
    std::size_t RegistryWorkerCount();

private:
    std::uint32_t WorkerOfThread(std::uint32_t threadId) const;
    // Under the worker-table lock.
    CFCallWorker* FindWorker(std::uint32_t worker) const;

    std::map<std::uint32_t, std::uint32_t> m_threads;
    std::map<std::uint32_t, std::unique_ptr<CFCallWorker>> m_workers;
    std::shared_mutex m_workerLock;
    std::map<std::uint32_t, std::map<std::uint32_t, com::IUnknown*>> m_objects;
    std::shared_mutex m_registryLock;
};

// The calling thread's operating-system id, as the workers report theirs.
std::uint32_t CurrentThreadId();

} // namespace avrt
