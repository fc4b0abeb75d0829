// The runtime callback proxy over a container with the runtime's one point,
// and the proxy made by AVRTStrell8's class factory, plain and aggregated.
#include "avrt/AVInterfaces.h"
#include "com/ComPtr.h"
#include "com/Library.h"
#include "runtime/AVRuntimeCallbackProxy.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace AVRT;
using com::ComPtr;

namespace {

// IAVRuntime with nothing behind it, for objects that stand where the
// runtime will.
class RuntimeStub : public IAVRuntime
{
public:
    HRESULT InitRuntime(IAVRuntimeHost*) override { return com::E_NOTIMPL; }
    HRESULT UninitRuntime() override { return com::E_NOTIMPL; }
    HRESULT StartAVRuntime(IAVEndpoint*, std::uint64_t, long, long, long, std::int32_t) override
    {
        return com::E_NOTIMPL;
    }
    HRESULT StopAVRuntime() override { return com::E_NOTIMPL; }
    HRESULT ChangeAudioCallbackMode(bool) override { return com::S_OK; }
    HRESULT GetAVRoom(std::uint64_t, IAVRoom**) override { return com::S_FALSE; }
    HRESULT CreateAVRoom(std::uint64_t, IAVRoom**) override { return com::E_NOTIMPL; }
    HRESULT DestroyAVRoom(std::uint64_t) override { return com::S_FALSE; }
    HRESULT GetVersion(char16_t*, std::int32_t) override { return com::E_FAIL; }
};

// Stands where the runtime object will: one point, IAVRuntimeCallback.
class RuntimeStandIn : public com::ObjectRoot, public RuntimeStub, public com::ConnectionPointContainerImpl
{
public:
    using Interfaces = com::InterfaceMap<IAVRuntime, com::IConnectionPointContainer>;

    RuntimeStandIn() { InitConnectionPoints(ObjectLock(), {IAVRuntimeCallback::kIid}); }
};

class Sink : public com::ObjectRoot, public IAVRuntimeCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVRuntimeCallback>;
    HRESULT OnRuntimeStarted(std::uint32_t err) override
    {
        m_seen.push_back("started:" + std::to_string(static_cast<std::int32_t>(err)));
        return com::E_FAIL; // results are not read
    }
    HRESULT OnRuntimeStoped(std::uint32_t err) override
    {
        m_seen.push_back("stopped:" + std::to_string(err));
        return com::S_OK;
    }
    HRESULT OnRuntimeReconnecting() override
    {
        m_seen.push_back("reconnecting");
        return com::S_OK;
    }
    std::vector<std::string> m_seen;
};

template <class T> ComPtr<com::ComObject<T>> Make()
{
    com::ComObject<T>* object = nullptr;
    EXPECT_EQ(com::S_OK, com::ComObject<T>::CreateInstance(&object));
    return ComPtr<com::ComObject<T>>(object);
}

TEST(RuntimeCallbackProxy, RelaysToEverySinkOfTheRuntimesOnePoint)
{
    auto runtime = Make<RuntimeStandIn>();
    auto proxy = Make<avrt::CAVRuntimeCallbackProxy>();
    proxy->SetOwner(runtime.Get(), static_cast<IAVRuntime*>(runtime.Get()));

    ComPtr<com::IConnectionPointContainer> container;
    ASSERT_EQ(com::S_OK, ComPtr<IAVRuntime>(runtime.Get()).As(container));
    ComPtr<com::IConnectionPoint> point;
    EXPECT_EQ(com::CONNECT_E_NOCONNECTION,
              container->FindConnectionPoint(IAVRoomQZTVCallback::kIid, point.Put()));
    ASSERT_EQ(com::S_OK, container->FindConnectionPoint(IAVRuntimeCallback::kIid, point.Put()));
    ComPtr<com::IEnumConnectionPoints> points;
    ASSERT_EQ(com::S_OK, container->EnumConnectionPoints(points.Put()));
    com::IConnectionPoint* all[2] = {};
    com::ULONG fetched = 0;
    EXPECT_EQ(com::S_FALSE, points->Next(2, all, &fetched));
    ASSERT_EQ(1u, fetched);
    all[0]->Release();

    proxy->OnRuntimeStarted(0); // no sinks: nothing happens
    auto once = Make<Sink>();
    auto twice = Make<Sink>();
    com::ULONG cookie = 0;
    ASSERT_EQ(com::S_OK, point->Advise(static_cast<IAVRuntimeCallback*>(twice.Get()), &cookie));
    ASSERT_EQ(com::S_OK, point->Advise(static_cast<IAVRuntimeCallback*>(once.Get()), &cookie));
    ASSERT_EQ(com::S_OK, point->Advise(static_cast<IAVRuntimeCallback*>(twice.Get()), &cookie));
    proxy->OnRuntimeStarted(static_cast<std::uint32_t>(-1));
    proxy->OnRuntimeStoped(0);
    proxy->OnRuntimeReconnecting();
    EXPECT_EQ((std::vector<std::string>{"started:-1", "stopped:0", "reconnecting"}), once->m_seen)
        << "a failing sink before it did not stop the relay";
    EXPECT_EQ((std::vector<std::string>{"started:-1", "started:-1", "stopped:0", "stopped:0", "reconnecting",
                                        "reconnecting"}),
              twice->m_seen);
    for (com::ULONG c = 1; c <= 3; ++c) {
        EXPECT_EQ(com::S_OK, point->Unadvise(c));
    }
}

// An outer object that aggregates the library's proxy.
class Outer : public com::ObjectRoot, public RuntimeStub
{
public:
    using Interfaces = com::InterfaceMap<IAVRuntime>;
};

TEST(RuntimeCallbackProxy, MadeByTheLibrarysFactoryPlainOrAggregated)
{
    com::Library library;
    ASSERT_EQ(com::S_OK, library.Load(AVRT_LIBRARY_PATH)) << library.Error();
    {
        ComPtr<IAVRuntimeCallback> proxy;
        ASSERT_EQ(com::S_OK, library.CreateInstance(CLSID_AVRuntimeCallbackProxy, nullptr,
                                                    IAVRuntimeCallback::kIid, proxy.PutVoid()));
        ComPtr<IAVRuntime> other;
        EXPECT_EQ(com::E_NOINTERFACE, proxy.As(other)) << "IUnknown and IAVRuntimeCallback only";
        EXPECT_EQ(com::S_OK, proxy->OnRuntimeReconnecting()) << "no owner: a silent relay";

        auto outer = Make<Outer>();
        ComPtr<IUnknown> inner;
        ASSERT_EQ(com::S_OK,
                  library.CreateInstance(CLSID_AVRuntimeCallbackProxy, static_cast<IAVRuntime*>(outer.Get()),
                                         IUnknown::kIid, inner.PutVoid()));
        ComPtr<IAVRuntimeCallback> face;
        ASSERT_EQ(com::S_OK, inner.As(face));
        ComPtr<IAVRuntime> back;
        EXPECT_EQ(com::S_OK, face.As(back)) << "the aggregate answers for its outer object";
        EXPECT_EQ(static_cast<IAVRuntime*>(outer.Get()), back.Get());
        EXPECT_EQ(com::S_FALSE, library.CanUnloadNow());
    }
    EXPECT_EQ(com::S_OK, library.CanUnloadNow());
}

} // namespace
