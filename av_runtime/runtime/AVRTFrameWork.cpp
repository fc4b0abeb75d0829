/*
 * Keeps two tables behind two locks: m_workerLock guards the workers, while m_registryLock guards
 * both the registered objects and the map from thread id to worker. StartWorker enters a worker's
 * thread in that map and StopWorker takes it out; QueryObject and GetCurrentWorkerId depend on it
 * to tell which worker is calling. SendCall and PostCall look the target up and hand the call over
 * with the worker table held shared. No method here takes one of the two locks while its own guard
 * still holds the other.
 */
#include "runtime/AVRTFrameWork.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace avrt {

namespace {

// Kinds above the fixed ones, shared by every framework of the process.
std::atomic<std::uint32_t> g_autoKind{kMaxFixedKind};

} // namespace

// This kernel thread id is the key of m_threads. The system may reuse an id once its thread has
// ended, so StopWorker has to erase the entry.
std::uint32_t CurrentThreadId()
{
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

// Takes no lock, so no other thread may still be using the framework. Workers are destroyed before
// the objects that code running on them looks up.
CAVRTFrameWork::~CAVRTFrameWork()
{
    m_workers.clear();
    for (auto& worker : m_objects) {
        for (auto& entry : worker.second) {
            if (entry.second != nullptr) {
                entry.second->Release();
            }
        }
    }
    m_objects.clear();
}

int CAVRTFrameWork::SendCall(std::uint32_t worker, FCall* call, long* result)
{
    // Held for the whole wait, so the worker cannot be removed under the caller.
    std::shared_lock<std::shared_mutex> guard(m_workerLock);
    CFCallWorker* target = FindWorker(worker);
    if (target == nullptr) {
        return 0;
    }
    // On the worker's own thread, queueing and then waiting would wait for the very thread that
    // has to run the call, so it is invoked in place instead.
    if (target->GetWorkerThreadId() != CurrentThreadId()) {
        return target->SendFCall(call, result);
    }
    if (call == nullptr) {
        return 0;
    }
    // The shared worker lock is still held here, so the call must not add or remove a worker: both
    // need that lock exclusively and would block forever.
    const long value = call->Invoke();
    if (result != nullptr) {
        *result = value;
    }
    delete call;
    return 1;
}

int CAVRTFrameWork::PostCall(std::uint32_t worker, FCall* call)
{
    std::shared_lock<std::shared_mutex> guard(m_workerLock);
    CFCallWorker* target = FindWorker(worker);
    if (target == nullptr) {
        return 0;
    }
    // Any non-zero answer of the worker is folded into 1.
    return target->PostFCall(call, nullptr) != 0 ? 1 : 0;
}

std::uint32_t CAVRTFrameWork::RegisterObject(std::uint32_t worker, com::IUnknown* object, std::uint32_t kind)
{
    // Callers cannot choose a kind above 1024, so a number handed out by the counter is never
    // claimed by hand.
    if (object == nullptr || kind > kMaxFixedKind) {
        return 0;
    }
    com::IUnknown* previous = nullptr;
    {
        std::unique_lock<std::shared_mutex> guard(m_registryLock);
        com::IUnknown* identity = nullptr;
        // The reference that QueryInterface adds is the one the registry keeps, and the caller's
        // own stays with the caller. The exclusive registry lock is held meanwhile, so the
        // object's QueryInterface must not call back into the registry.
        if (com::Failed(object->QueryInterface(com::IUnknown::kIid, reinterpret_cast<void**>(&identity))) ||
            identity == nullptr) {
            return 0;
        }
        if (kind == 0) {
            // The counter starts at 1024, so the first automatic kind is 1025. It is shared by all
            // workers and never steps back when an object is unregistered.
            kind = ++g_autoKind;
        }
        // Creates the worker's table on first use; the worker itself need not exist yet. An
        // occupied slot is replaced and its old object released below.
        com::IUnknown*& slot = m_objects[worker][kind];
        previous = slot;
        slot = identity;
    }
    // Released outside the lock: its final release may reach the framework.
    if (previous != nullptr) {
        previous->Release();
    }
    return kind;
}

int CAVRTFrameWork::UnregisterObject(std::uint32_t worker, std::uint32_t kind)
{
    com::IUnknown* removed = nullptr;
    int result = 0;
    {
        std::unique_lock<std::shared_mutex> guard(m_registryLock);
        if (worker == kAllWorkers) {
            std::vector<com::IUnknown*> all;
            for (auto it = m_objects.begin(); it != m_objects.end();) {
                const auto entry = it->second.find(kind);
                if (entry != it->second.end()) {
                    all.push_back(entry->second);
                    it->second.erase(entry);
                }
                // Drops a table that has become empty. With kind 3 on workers 1 and 2 and nothing
                // else on worker 2, worker 2's table disappears and worker 1's stays if it holds
                // other kinds.
                it = it->second.empty() ? m_objects.erase(it) : std::next(it);
            }
            // Unlocked before the releases, since a final release may come back to the registry.
            // This branch answers 0 whether or not something was removed.
            guard.unlock();
            for (com::IUnknown* object : all) {
                if (object != nullptr) {
                    object->Release();
                }
            }
            return 0;
        }
        if (worker == kCurrentWorker) {
            // Resolved under the registry lock, which also guards m_threads. A thread that belongs
            // to no worker gets 0 and removes nothing.
            worker = WorkerOfThread(CurrentThreadId());
            if (worker == 0) {
                return 0;
            }
        }
        const auto table = m_objects.find(worker);
        if (table != m_objects.end()) {
            const auto entry = table->second.find(kind);
            if (entry != table->second.end()) {
                removed = entry->second;
                table->second.erase(entry);
                result = 1;
            }
            if (table->second.empty()) {
                m_objects.erase(table);
            }
        }
    }
    // Released outside the lock: a final release may unregister in turn.
    if (removed != nullptr) {
        removed->Release();
    }
    return result;
}

int CAVRTFrameWork::QueryObject(std::uint32_t kind, com::REFIID iid, void** out)
{
    std::shared_lock<std::shared_mutex> guard(m_registryLock);
    const std::uint32_t worker = WorkerOfThread(CurrentThreadId());
    if (worker == 0) {
        return 0;
    }
    const auto table = m_objects.find(worker);
    if (table == m_objects.end()) {
        return 0;
    }
    const auto entry = table->second.find(kind);
    if (entry == table->second.end() || entry->second == nullptr) {
        return 0;
    }
    // Queried with the lock still held, so the object cannot be unregistered and released in
    // between. On success the caller owns the new reference.
    return com::Succeeded(entry->second->QueryInterface(iid, out)) ? 1 : 0;
}

std::uint32_t CAVRTFrameWork::GetCurrentWorkerId()
{
    std::shared_lock<std::shared_mutex> guard(m_registryLock);
    return WorkerOfThread(CurrentThreadId());
}

std::uint32_t CAVRTFrameWork::GetWorkerThreadId(std::uint32_t worker)
{
    std::shared_lock<std::shared_mutex> guard(m_workerLock);
    CFCallWorker* target = FindWorker(worker);
    if (target == nullptr) {
        return 0;
    }
    return target->GetWorkerThreadId();
}

int CAVRTFrameWork::AddWorker(std::uint32_t worker, CFCallWorker* object)
{
    // Id 0 is reserved: it means the current worker to UnregisterObject and no worker to
    // WorkerOfThread.
    if (worker == 0 || object == nullptr) {
        return 0;
    }
    std::unique_lock<std::shared_mutex> guard(m_workerLock);
    if (m_workers.count(worker) != 0) {
        return 0;
    }
    m_workers[worker].reset(object);
    return 1;
}

int CAVRTFrameWork::RemoveWorker(std::uint32_t worker)
{
    // Declared outside the locked block, so the worker is destroyed after the lock is released and
    // its destructor does not hold up other users of the table.
    std::unique_ptr<CFCallWorker> removed;
    {
        std::unique_lock<std::shared_mutex> guard(m_workerLock);
        const auto found = m_workers.find(worker);
        if (found != m_workers.end()) {
            removed = std::move(found->second);
            m_workers.erase(found);
        }
    }
    return 1;
}

int CAVRTFrameWork::StartWorker(std::uint32_t worker, void* param)
{
    std::uint32_t threadId = 0;
    {
        std::shared_lock<std::shared_mutex> guard(m_workerLock);
        CFCallWorker* target = FindWorker(worker);
        if (target == nullptr) {
            return 0;
        }
        if (target->IsRunning()) {
            return 0;
        }
        char name[64] = {};
        // The longest name is 20 characters plus 10 digits and the terminator, 31 bytes, so it
        // always fits.
        std::snprintf(name, sizeof(name), "AVRTFrameWorkThread-%u", worker);
        if (target->Start(name, param) < 0) {
            return 0;
        }
        threadId = target->GetThreadId();
    }
    std::unique_lock<std::shared_mutex> guard(m_registryLock);
    m_threads[threadId] = worker;
    return 1;
}

int CAVRTFrameWork::StopWorker(std::uint32_t worker, std::uint32_t timeoutMs)
{
    std::uint32_t threadId = 0;
    {
        std::shared_lock<std::shared_mutex> guard(m_workerLock);
        CFCallWorker* target = FindWorker(worker);
        if (target == nullptr) {
            return 0;
        }
        if (!target->IsRunning()) {
            return 1;
        }
        // Read before Stop because it is the key to erase afterwards. If Stop fails, the entry
        // stays and the thread still counts as this worker's.
        threadId = target->GetThreadId();
        target->SetStopTimeoutMs(timeoutMs);
        if (target->Stop() < 0) {
            return 0;
        }
    }
    std::unique_lock<std::shared_mutex> guard(m_registryLock);
    m_threads.erase(threadId);
    return 1;
}

std::size_t CAVRTFrameWork::RegistryWorkerCount()
{
    std::shared_lock<std::shared_mutex> guard(m_registryLock);
    return m_objects.size();
}

CFCallWorker* CAVRTFrameWork::FindWorker(std::uint32_t worker) const
{
    const auto found = m_workers.find(worker);
    return found != m_workers.end() ? found->second.get() : nullptr;
}

// The caller must hold m_registryLock, shared or exclusive. The result 0 is unambiguous because
// AddWorker refuses that id.
std::uint32_t CAVRTFrameWork::WorkerOfThread(std::uint32_t threadId) const
{
    const auto found = m_threads.find(threadId);
    return found != m_threads.end() ? found->second : 0;
}

} // namespace avrt
