#pragma once

// Connection points: an object's outgoing interfaces, one point per callback
// interface, on which hosts advise their sinks; and the relay with which a
// callback proxy calls every sink advised at that moment.
//
// Cookies: a point keeps its sinks in slots (none until the first Advise,
// then 4, doubling when full, never shrinking); a cookie is the slot index
// plus 1, so 0 is never valid and a freed cookie is handed out again.
//
// Threads: all points of one object share the object's lock for Advise,
// Unadvise and EnumConnections; a relay calls sinks with no lock held, on a
// snapshot taken at its start, so a sink may advise or unadvise from inside
// a callback (and one unadvised mid-relay still gets that call).

#include "com/Object.h"

#include <memory>
#include <mutex>
#include <vector>

namespace com {

struct IConnectionPointContainer;
struct IConnectionPoint;

struct CONNECTDATA
{
    IUnknown* pUnk;
    ULONG dwCookie;
};

struct IEnumConnections : IUnknown
{
    static constexpr GUID kIid = ParseGuid("{6E2A1F40-93C8-4B7D-8A55-0C1D7E4B2A11}");

    // S_OK when count entries were given, S_FALSE when fewer; each given
    // entry carries a reference for the caller.
    virtual HRESULT Next(ULONG count, CONNECTDATA* out, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** out) = 0;
};

struct IEnumConnectionPoints : IUnknown
{
    static constexpr GUID kIid = ParseGuid("{6E2A1F41-93C8-4B7D-8A55-0C1D7E4B2A11}");

    virtual HRESULT Next(ULONG count, IConnectionPoint** out, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** out) = 0;
};

struct IConnectionPoint : IUnknown
{
    static constexpr GUID kIid = ParseGuid("{6E2A1F42-93C8-4B7D-8A55-0C1D7E4B2A11}");

    virtual HRESULT GetConnectionInterface(IID* out) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
    virtual HRESULT Advise(IUnknown* sink, ULONG* cookie) = 0;
    virtual HRESULT Unadvise(ULONG cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** out) = 0;
};

struct IConnectionPointContainer : IUnknown
{
    static constexpr GUID kIid = ParseGuid("{6E2A1F43-93C8-4B7D-8A55-0C1D7E4B2A11}");

    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) = 0;
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) = 0;
};

// One point, embedded in its object: its count is the object's.
class ConnectionPoint final : public IConnectionPoint
{
public:
    ConnectionPoint(IConnectionPointContainer* owner, std::recursive_mutex& lock, const IID& iid);
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;
    // Releases the sinks still advised.
    ~ConnectionPoint();

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetConnectionInterface(IID* out) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
    HRESULT Advise(IUnknown* sink, ULONG* cookie) override;
    HRESULT Unadvise(ULONG cookie) override;
    HRESULT EnumConnections(IEnumConnections** out) override;

    const IID& Iid() const { return m_iid; }
    // Slots allocated so far (occupied or not).
    std::size_t SlotCount() const;

private:
    IConnectionPointContainer* m_owner;
    std::recursive_mutex& m_lock;
    IID m_iid;
    std::vector<IUnknown*> m_slots;
};

// The container side: an object derives from this, lists its points in map
// order with InitConnectionPoints (constructor or FinalConstruct), and
// answers IConnectionPointContainer in its interface map.
class ConnectionPointContainerImpl : public IConnectionPointContainer
{
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

    ConnectionPoint* PointAt(std::size_t index) const
    {
        return index < m_points.size() ? m_points[index].get() : nullptr;
    }

protected:
    ~ConnectionPointContainerImpl() = default;
    void InitConnectionPoints(std::recursive_mutex& lock, std::initializer_list<IID> iids);

private:
    std::vector<std::unique_ptr<ConnectionPoint>> m_points;
};

// The relay of a callback proxy: call(sink) on every sink advised on owner's
// point for I, in cookie order. Every failure ends it silently.
template <class I, class Call> void RelayToSinks(IUnknown* owner, Call&& call)
{
    if (owner == nullptr) {
        return;
    }
    IConnectionPointContainer* container = nullptr;
    if (Failed(QueryInterfaceFor(owner, &container)) || container == nullptr) {
        return;
    }
    IConnectionPoint* point = nullptr;
    if (Failed(container->FindConnectionPoint(IidOf<I>(), &point)) || point == nullptr) {
        container->Release();
        return;
    }
    IEnumConnections* connections = nullptr;
    if (Failed(point->EnumConnections(&connections)) || connections == nullptr) {
        point->Release();
        container->Release();
        return;
    }
    CONNECTDATA entry{nullptr, 0};
    while (connections->Next(1, &entry, nullptr) == S_OK) {
        I* sink = nullptr;
        if (entry.pUnk != nullptr && Succeeded(QueryInterfaceFor(entry.pUnk, &sink)) && sink != nullptr) {
            call(sink);
            sink->Release();
        }
        if (entry.pUnk != nullptr) {
            entry.pUnk->Release();
        }
        entry = CONNECTDATA{nullptr, 0};
    }
    connections->Release();
    point->Release();
    container->Release();
}

// Base of the callback proxies: it implements the callback interfaces Is and
// relays each method to the owner's points. The owner holds a reference on
// the proxy; the proxy holds none on its owner. A relay, often on another
// thread, takes a reference on the owner only while the owner still lives,
// and the owner's final release clears itself out (ClearOwner), so a notice
// racing the owner's last Release never revives it.
template <class... Is> class CallbackProxyBase : public ObjectRoot, public Is...
{
public:
    using Interfaces = InterfaceMap<Is...>;

    // root is the owner's count, owner one of its interfaces (the one queried).
    void SetOwner(ObjectRoot* root, IUnknown* owner)
    {
        std::lock_guard<std::mutex> guard(m_ownerLock);
        m_ownerRoot = owner != nullptr ? root : nullptr;
        m_owner = root != nullptr ? owner : nullptr;
    }
    void ClearOwner()
    {
        std::lock_guard<std::mutex> guard(m_ownerLock);
        m_ownerRoot = nullptr;
        m_owner = nullptr;
    }

protected:
    template <class I, class Call> void Relay(Call&& call) const
    {
        IUnknown* owner = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_ownerLock);
            if (m_ownerRoot != nullptr && m_ownerRoot->TryAddRef()) {
                owner = m_owner;
            }
        }
        if (owner == nullptr) {
            return;
        }
        RelayToSinks<I>(owner, std::forward<Call>(call));
        owner->Release();
    }

private:
    mutable std::mutex m_ownerLock;
    ObjectRoot* m_ownerRoot = nullptr;
    IUnknown* m_owner = nullptr;
};

} // namespace com
