// A component library built like the runtime's: hidden symbols, no unique
// binding, two entry points. Its statics start afresh with every load.
#include "../TestInterfaces.h"
#include "com/ClassFactory.h"
#include "com/ConnectionPoint.h"

#include <atomic>

namespace {

// Shared by all Counter objects of one load: if one object's Next returned 1, another object's
// Next returns 2.
int g_next = 0;

// Only Counter changes this count, up in FinalConstruct and down in FinalRelease; Ticks objects
// and their proxies are not in it.
inline std::atomic<int>& AliveCount()
{
    static std::atomic<int> alive{0};
    return alive;
}

class Counter : public com::ObjectRoot, public ICounter
{
public:
    using Interfaces = com::InterfaceMap<ICounter>;

    com::HRESULT FinalConstruct()
    {
        ++AliveCount();
        return com::S_OK;
    }
    void FinalRelease() { --AliveCount(); }

    int Next() override { return ++g_next; }
    int Alive() override { return AliveCount().load(); }
};

class TicksProxy : public com::CallbackProxyBase<ITicks>
{
public:
    com::HRESULT OnTick(int value) override
    {
        Relay<ITicks>([value](ITicks* sink) { sink->OnTick(value); });
        return com::S_OK;
    }
};

// Exposes one connection point, for ITicks, and sends Fire through a proxy it owns. The proxy
// looks up the sinks through the owner set in FinalConstruct.
class Ticks : public com::ObjectRoot, public ITicksSource, public com::ConnectionPointContainerImpl
{
public:
    using Interfaces = com::InterfaceMap<ITicksSource, com::IConnectionPointContainer>;

    Ticks() { InitConnectionPoints(ObjectLock(), {ITicks::kIid}); }

    com::HRESULT FinalConstruct()
    {
        com::ComObject<TicksProxy>* proxy = nullptr;
        const com::HRESULT hr = com::ComObject<TicksProxy>::CreateInstance(&proxy);
        if (com::Failed(hr)) {
            // Leaves m_proxy null, which FinalRelease checks for.
            return hr;
        }
        // The reference that m_proxy stands for; FinalRelease gives it back.
        proxy->AddRef();
        proxy->SetOwner(this, static_cast<ITicksSource*>(this));
        m_proxy = proxy;
        return com::S_OK;
    }
    void FinalRelease()
    {
        if (m_proxy != nullptr) {
            m_proxy->Release();
            m_proxy = nullptr;
        }
    }

    // Relies on FinalConstruct having succeeded, as m_proxy is not checked.
    void Fire(int value) override { m_proxy->OnTick(value); }

private:
    com::ComObject<TicksProxy>* m_proxy = nullptr;
};

// Maps each class id to the function that creates its object. A new class becomes reachable from
// outside by an entry here.
const com::ObjectEntry kObjects[] = {
    {&CLSID_TestCounter, &com::CreateObject<Counter>},
    {&CLSID_TestTicks, &com::CreateObject<Ticks>},
};

} // namespace

COM_DEFINE_ENTRY_POINTS(kObjects)
