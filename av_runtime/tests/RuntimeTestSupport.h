#pragma once

// Small fixtures of the runtime tests: calls made of lambdas, an object whose
// references can be counted, and a framework with both workers running.

#include "WaitUntil.h"
#include "com/ComPtr.h"
#include "com/Object.h"
#include "runtime/AVRTFrameWork.h"

#include <atomic>
#include <memory>
#include <utility>

namespace avrt::test {

// A call that runs a lambda; destroyed counts its destructions.
template <class F> class LambdaCall final : public FCall
{
public:
    LambdaCall(F body, std::atomic<int>* destroyed) : m_body(std::move(body)), m_destroyed(destroyed) {}
    ~LambdaCall() override
    {
        if (m_destroyed != nullptr) {
            ++*m_destroyed;
        }
    }
    long Invoke() override { return m_body(); }

private:
    F m_body;
    std::atomic<int>* m_destroyed;
};

template <class F> FCall* MakeCall(F body, std::atomic<int>* destroyed = nullptr)
{
    return new LambdaCall<F>(std::move(body), destroyed);
}

// Runs body on the worker and waits for it.
template <class F> long RunOn(IAVRTFrameWork& framework, std::uint32_t worker, F body)
{
    long result = 0;
    FCall* call = MakeCall([&body]() -> long {
        body();
        return 0;
    });
    if (framework.SendCall(worker, call, &result) == 0) {
        delete call;
        return -1;
    }
    return result;
}

// Waits until everything posted to the worker so far has run.
inline void Drain(IAVRTFrameWork& framework, std::uint32_t worker)
{
    RunOn(framework, worker, [] {});
}

// An object that answers IUnknown only; References() is its count.
class Counted : public com::ObjectRoot, public com::IUnknown
{
public:
    using Interfaces = com::InterfaceMap<com::IUnknown>;
    com::ULONG References() const { return m_refCount.load(); }
};

inline com::ComPtr<com::ComObject<Counted>> MakeCounted()
{
    com::ComObject<Counted>* object = nullptr;
    com::ComObject<Counted>::CreateInstance(&object);
    return com::ComPtr<com::ComObject<Counted>>(object);
}

template <class T> com::ComPtr<com::ComObject<T>> Make()
{
    com::ComObject<T>* object = nullptr;
    com::ComObject<T>::CreateInstance(&object);
    return com::ComPtr<com::ComObject<T>>(object);
}

// A framework with workers 1 and 2 running, stopped and freed at the end.
class RunningFrameWork
{
public:
    RunningFrameWork()
    {
        for (std::uint32_t worker : {kCallWorker, kEventWorker}) {
            auto* object = new CFCallWorker();
            m_workers[worker] = object;
            m_framework->AddWorker(worker, object);
            m_framework->StartWorker(worker, nullptr);
        }
    }
    ~RunningFrameWork()
    {
        for (std::uint32_t worker : {kCallWorker, kEventWorker}) {
            m_framework->StopWorker(worker, 1000);
            m_framework->RemoveWorker(worker);
        }
    }
    CAVRTFrameWork& operator*() { return *m_framework; }
    CAVRTFrameWork* operator->() { return m_framework.get(); }
    CAVRTFrameWork* Get() { return m_framework.get(); }
    CFCallWorker* Worker(std::uint32_t id) { return m_workers[id]; }
    std::uint32_t ThreadOf(std::uint32_t id) { return m_framework->GetWorkerThreadId(id); }

private:
    std::unique_ptr<CAVRTFrameWork> m_framework = std::make_unique<CAVRTFrameWork>();
    CFCallWorker* m_workers[3] = {};
};

} // namespace avrt::test
