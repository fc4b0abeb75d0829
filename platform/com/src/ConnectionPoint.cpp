#include "com/ConnectionPoint.h"

#include <utility>

namespace com {

namespace {

// Enumerators own copies: the entries hold references of their own, so a
// sink unadvised while the copy is walked stays alive until it is fetched.
class EnumConnectionsObject : public ObjectRoot, public IEnumConnections
{
public:
    using Interfaces = InterfaceMap<IEnumConnections>;

    ~EnumConnectionsObject()
    {
        for (auto& entry : m_entries) {
            entry.pUnk->Release();
        }
    }

    void Take(std::vector<CONNECTDATA>&& entries, std::size_t position)
    {
        m_entries = std::move(entries);
        m_position = position;
    }

    HRESULT Next(ULONG count, CONNECTDATA* out, ULONG* fetched) override
    {
        if (out == nullptr || (count > 1 && fetched == nullptr)) {
            return E_POINTER;
        }
        std::lock_guard<std::recursive_mutex> guard(ObjectLock());
        ULONG given = 0;
        while (given < count && m_position < m_entries.size()) {
            out[given] = m_entries[m_position++];
            out[given].pUnk->AddRef();
            ++given;
        }
        if (fetched != nullptr) {
            *fetched = given;
        }
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        std::lock_guard<std::recursive_mutex> guard(ObjectLock());
        const std::size_t left = m_entries.size() - m_position;
        if (count > left) {
            m_position = m_entries.size();
            return S_FALSE;
        }
        m_position += count;
        return S_OK;
    }
    HRESULT Reset() override
    {
        std::lock_guard<std::recursive_mutex> guard(ObjectLock());
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumConnections** out) override;

private:
    std::vector<CONNECTDATA> m_entries;
    std::size_t m_position = 0;
};

HRESULT EnumConnectionsObject::Clone(IEnumConnections** out)
{
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    std::lock_guard<std::recursive_mutex> guard(ObjectLock());
    ComObject<EnumConnectionsObject>* copy = nullptr;
    const HRESULT hr = ComObject<EnumConnectionsObject>::CreateInstance(&copy);
    if (Failed(hr)) {
        return hr;
    }
    std::vector<CONNECTDATA> entries = m_entries;
    for (auto& entry : entries) {
        entry.pUnk->AddRef();
    }
    copy->Take(std::move(entries), m_position);
    copy->AddRef();
    *out = copy;
    return S_OK;
}

class EnumPointsObject : public ObjectRoot, public IEnumConnectionPoints
{
public:
    using Interfaces = InterfaceMap<IEnumConnectionPoints>;

    ~EnumPointsObject()
    {
        for (IConnectionPoint* point : m_points) {
            point->Release();
        }
        if (m_owner != nullptr) {
            m_owner->Release();
        }
    }

    // Takes references on the owner and on every point.
    void Init(IUnknown* owner, std::vector<IConnectionPoint*> points, std::size_t position)
    {
        m_owner = owner;
        m_owner->AddRef();
        m_points = std::move(points);
        for (IConnectionPoint* point : m_points) {
            point->AddRef();
        }
        m_position = position;
    }

    HRESULT Next(ULONG count, IConnectionPoint** out, ULONG* fetched) override
    {
        if (out == nullptr || (count > 1 && fetched == nullptr)) {
            return E_POINTER;
        }
        std::lock_guard<std::recursive_mutex> guard(ObjectLock());
        ULONG given = 0;
        while (given < count && m_position < m_points.size()) {
            out[given] = m_points[m_position++];
            out[given]->AddRef();
            ++given;
        }
        if (fetched != nullptr) {
            *fetched = given;
        }
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        std::lock_guard<std::recursive_mutex> guard(ObjectLock());
        const std::size_t left = m_points.size() - m_position;
        if (count > left) {
            m_position = m_points.size();
            return S_FALSE;
        }
        m_position += count;
        return S_OK;
    }
    HRESULT Reset() override
    {
        std::lock_guard<std::recursive_mutex> guard(ObjectLock());
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumConnectionPoints** out) override
    {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        std::lock_guard<std::recursive_mutex> guard(ObjectLock());
        ComObject<EnumPointsObject>* copy = nullptr;
        const HRESULT hr = ComObject<EnumPointsObject>::CreateInstance(&copy);
        if (Failed(hr)) {
            return hr;
        }
        copy->Init(m_owner, m_points, m_position);
        copy->AddRef();
        *out = copy;
        return S_OK;
    }

private:
    IUnknown* m_owner = nullptr;
    std::vector<IConnectionPoint*> m_points;
    std::size_t m_position = 0;
};

} // namespace

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* owner, std::recursive_mutex& lock, const IID& iid)
    : m_owner(owner), m_lock(lock), m_iid(iid)
{
}

ConnectionPoint::~ConnectionPoint()
{
    for (IUnknown* sink : m_slots) {
        if (sink != nullptr) {
            sink->Release();
        }
    }
}

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** out)
{
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    if (iid == IUnknown::kIid || iid == IConnectionPoint::kIid) {
        *out = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG ConnectionPoint::AddRef()
{
    return m_owner->AddRef();
}

ULONG ConnectionPoint::Release()
{
    return m_owner->Release();
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* out)
{
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = m_iid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** out)
{
    return QueryInterfaceFor(m_owner, out);
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, ULONG* cookie)
{
    if (cookie != nullptr) {
        *cookie = 0;
    }
    if (sink == nullptr || cookie == nullptr) {
        return E_POINTER;
    }
    IUnknown* held = nullptr;
    const HRESULT hr = sink->QueryInterface(m_iid, reinterpret_cast<void**>(&held));
    if (hr == E_NOINTERFACE) {
        return CONNECT_E_CANNOTCONNECT;
    }
    if (Failed(hr)) {
        return hr;
    }
    if (held == nullptr) {
        return CONNECT_E_CANNOTCONNECT;
    }
    bool stored = false;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        std::size_t slot = 0;
        while (slot < m_slots.size() && m_slots[slot] != nullptr) {
            ++slot;
        }
        try {
            if (slot == m_slots.size()) {
                m_slots.resize(m_slots.empty() ? 4 : m_slots.size() * 2, nullptr);
            }
            m_slots[slot] = held;
            *cookie = static_cast<ULONG>(slot + 1);
            stored = true;
        } catch (const std::bad_alloc&) {
            stored = false;
        } catch (const std::length_error&) {
            stored = false;
        }
    }
    if (!stored) {
        held->Release();
        return CONNECT_E_ADVISELIMIT;
    }
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(ULONG cookie)
{
    IUnknown* taken = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (cookie != 0 && cookie - 1 < m_slots.size()) {
            taken = std::exchange(m_slots[cookie - 1], nullptr);
        }
    }
    if (taken == nullptr) {
        return CONNECT_E_NOCONNECTION;
    }
    taken->Release();
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** out)
{
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    ComObject<EnumConnectionsObject>* enumerator = nullptr;
    if (Failed(ComObject<EnumConnectionsObject>::CreateInstance(&enumerator))) {
        return E_OUTOFMEMORY;
    }
    enumerator->AddRef();
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        std::vector<CONNECTDATA> entries;
        try {
            entries.reserve(m_slots.size());
        } catch (const std::bad_alloc&) {
            enumerator->Release();
            return E_OUTOFMEMORY;
        }
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            IUnknown* sink = m_slots[i];
            if (sink == nullptr) {
                continue;
            }
            // A sink advised twice is listed twice, both times under the
            // cookie of its first slot.
            std::size_t first = 0;
            while (m_slots[first] != sink) {
                ++first;
            }
            sink->AddRef();
            entries.push_back(CONNECTDATA{sink, static_cast<ULONG>(first + 1)});
        }
        enumerator->Take(std::move(entries), 0);
    }
    const HRESULT hr = enumerator->QueryInterface(IEnumConnections::kIid, reinterpret_cast<void**>(out));
    enumerator->Release();
    return hr;
}

std::size_t ConnectionPoint::SlotCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_slots.size();
}

void ConnectionPointContainerImpl::InitConnectionPoints(std::recursive_mutex& lock,
                                                        std::initializer_list<IID> iids)
{
    m_points.clear();
    for (const IID& iid : iids) {
        m_points.push_back(std::make_unique<ConnectionPoint>(this, lock, iid));
    }
}

HRESULT ConnectionPointContainerImpl::EnumConnectionPoints(IEnumConnectionPoints** out)
{
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    ComObject<EnumPointsObject>* enumerator = nullptr;
    if (Failed(ComObject<EnumPointsObject>::CreateInstance(&enumerator))) {
        return E_OUTOFMEMORY;
    }
    enumerator->AddRef();
    try {
        std::vector<IConnectionPoint*> points;
        points.reserve(m_points.size());
        for (const auto& point : m_points) {
            points.push_back(point.get());
        }
        enumerator->Init(static_cast<IConnectionPointContainer*>(this), std::move(points), 0);
    } catch (const std::bad_alloc&) {
        enumerator->Release();
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = enumerator->QueryInterface(IEnumConnectionPoints::kIid, reinterpret_cast<void**>(out));
    enumerator->Release();
    return hr;
}

HRESULT ConnectionPointContainerImpl::FindConnectionPoint(REFIID iid, IConnectionPoint** out)
{
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    for (const auto& point : m_points) {
        IID pointIid{};
        if (point->GetConnectionInterface(&pointIid) == S_OK && pointIid == iid) {
            point->AddRef();
            *out = point.get();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

} // namespace com
