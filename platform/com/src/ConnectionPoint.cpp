/*
 * Lets clients register sinks on an object and walk the registered ones. A container builds one
 * ConnectionPoint per interface id; Advise stores a sink in a slot and returns slot number plus
 * one as the cookie, and Unadvise empties that slot again. Points have no count of their own:
 * AddRef and Release go to the container, so a held point keeps the whole object alive. The points
 * of one container share the lock passed to InitConnectionPoints, which guards their slots. Both
 * enumerators walk a private snapshot, so later changes to the slots do not disturb a walk.
 */
#include "com/ConnectionPoint.h"

#include <utility>

namespace com {

namespace {

// The walk that both enumerators share over a list they own: Next hands
// out entries with a reference of their own, Skip and Reset move the place.
template <class Interface, class Item, class Derived>
class EnumeratorBase : public ObjectRoot, public Interface
{
public:
    using Interfaces = InterfaceMap<Interface>;

    HRESULT Next(ULONG count, Item* out, ULONG* fetched) override
    {
        // fetched may be null only when at most one entry is asked for, since the result code
        // alone then tells whether it was given.
        if (out == nullptr || (count > 1 && fetched == nullptr)) {
            return E_POINTER;
        }
        std::lock_guard<std::recursive_mutex> guard(ObjectLock());
        ULONG given = 0;
        while (given < count && m_position < m_items.size()) {
            out[given] = m_items[m_position++];
            // The caller owns this reference and must release it; the list keeps its own until the
            // enumerator goes.
            Derived::Unknown(out[given])->AddRef();
            ++given;
        }
        if (fetched != nullptr) {
            *fetched = given;
        }
        // With three entries left and count 5, three are handed out, fetched is 3 and the result
        // is S_FALSE. A count of 0 gives S_OK.
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        std::lock_guard<std::recursive_mutex> guard(ObjectLock());
        const std::size_t left = m_items.size() - m_position;
        // Comparing with what is left keeps m_position at or below the list size, so the
        // subtraction above cannot wrap. With 3 entries at place 1, Skip(2) ends at 3 with S_OK,
        // while Skip(5) also ends at 3 but answers S_FALSE.
        if (count > left) {
            m_position = m_items.size();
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

protected:
    ~EnumeratorBase()
    {
        // Derived is already destroyed when this body runs; the call still works because Unknown
        // is static and looks only at the item.
        for (const Item& item : m_items) {
            Derived::Unknown(item)->Release();
        }
    }

    // Takes over the references the items carry.
    void Take(std::vector<Item>&& items, std::size_t position)
    {
        m_items = std::move(items);
        m_position = position;
    }

    // A copy at the same place, with references of its own.
    HRESULT CloneInto(Interface** out)
    {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        // Held over the whole copy, so the list and the place belong to the same moment even if
        // another thread calls Next.
        std::lock_guard<std::recursive_mutex> guard(ObjectLock());
        ComObject<Derived>* copy = nullptr;
        const HRESULT hr = ComObject<Derived>::CreateInstance(&copy);
        if (Failed(hr)) {
            return hr;
        }
        std::vector<Item> items = m_items;
        for (const Item& item : items) {
            Derived::Unknown(item)->AddRef();
        }
        // The copy's destructor releases whatever it took, so the references must have been added
        // before this point.
        copy->Take(std::move(items), m_position);
        static_cast<Derived*>(copy)->CopyExtra(*static_cast<Derived*>(this));
        // CreateInstance returns an object with count 0; this first reference is the caller's.
        copy->AddRef();
        *out = copy;
        return S_OK;
    }

private:
    std::vector<Item> m_items;
    std::size_t m_position = 0;
};

// Enumerators own copies: the entries hold references of their own, so a
// sink unadvised while the copy is walked stays alive until it is fetched.
class EnumConnectionsObject : public EnumeratorBase<IEnumConnections, CONNECTDATA, EnumConnectionsObject>
{
public:
    static IUnknown* Unknown(const CONNECTDATA& entry) { return entry.pUnk; }
    void CopyExtra(const EnumConnectionsObject&) {}
    using EnumeratorBase::Take;

    HRESULT Clone(IEnumConnections** out) override { return CloneInto(out); }
};

// Holds one reference on the container and one per point. As a point counts on its container, a
// walk over two points holds three references there.
class EnumPointsObject : public EnumeratorBase<IEnumConnectionPoints, IConnectionPoint*, EnumPointsObject>
{
public:
    ~EnumPointsObject()
    {
        // The owner is still null when Init was not reached, as when EnumConnectionPoints runs out
        // of memory while listing the points. The base destructor releases the points after this,
        // and their references keep the container alive until then.
        if (m_owner != nullptr) {
            m_owner->Release();
        }
    }

    static IUnknown* Unknown(IConnectionPoint* point) { return point; }
    void CopyExtra(const EnumPointsObject& from) { SetOwner(from.m_owner); }

    // Takes references on the owner and on every point.
    void Init(IUnknown* owner, std::vector<IConnectionPoint*> points)
    {
        SetOwner(owner);
        for (IConnectionPoint* point : points) {
            point->AddRef();
        }
        Take(std::move(points), 0);
    }

    HRESULT Clone(IEnumConnectionPoints** out) override { return CloneInto(out); }

private:
    // Meant for one call per enumerator, from Init or from CopyExtra on a fresh copy: it does not
    // release an earlier owner.
    void SetOwner(IUnknown* owner)
    {
        m_owner = owner;
        m_owner->AddRef();
    }

    IUnknown* m_owner = nullptr;
};

} // namespace

// Takes no reference on the owner, because the owner holds the point and a reference back would
// keep both alive forever. The mutex is not copied either, so owner and lock must outlive the
// point.
ConnectionPoint::ConnectionPoint(IConnectionPointContainer* owner, std::recursive_mutex& lock, const IID& iid)
    : m_owner(owner), m_lock(lock), m_iid(iid)
{
}

ConnectionPoint::~ConnectionPoint()
{
    // Gives back the references that Advise obtained for sinks still connected.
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
    // A point answers IUnknown with itself, not with the container: it has its own identity
    // although it shares the container's count.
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
    // QueryInterfaceFor covers a null out and gives the caller a counted reference.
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
    // Asking the sink for the point's own interface means the slot holds that interface's pointer,
    // already counted. This runs before the lock is taken, so the sink's code is not called under
    // it.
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
        // The lowest free slot is taken, so cookies are reused: after Unadvise(2) the next sink
        // gets cookie 2 again if slot 0 is occupied.
        while (slot < m_slots.size() && m_slots[slot] != nullptr) {
            ++slot;
        }
        try {
            if (slot == m_slots.size()) {
                // Slots grow 4, 8, 16 and so on. A fifth sink finds four occupied slots, grows
                // them to 8, lands in slot 4 and gets cookie 5.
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
        // The sink was not stored, so the reference from its QueryInterface must go back here. The
        // cookie is still 0.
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
        // Cookie 0 is what a failed Advise leaves behind and matches no slot.
        if (cookie != 0 && cookie - 1 < m_slots.size()) {
            taken = std::exchange(m_slots[cookie - 1], nullptr);
        }
    }
    if (taken == nullptr) {
        return CONNECT_E_NOCONNECTION;
    }
    // Released after the lock is dropped, since the last Release may run the sink's destructor.
    // The exchange under the lock ensures that of two concurrent calls with one cookie only one
    // releases.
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
    // The enumerator does not override FinalConstruct, so allocation is the only step that can
    // fail here.
    if (Failed(ComObject<EnumConnectionsObject>::CreateInstance(&enumerator))) {
        return E_OUTOFMEMORY;
    }
    enumerator->AddRef();
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        std::vector<CONNECTDATA> entries;
        try {
            // Reserving for all slots up front means push_back below cannot reallocate and throw
            // after sinks have been counted.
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
            // Ends at i at the latest, because slot i holds this sink.
            while (m_slots[first] != sink) {
                ++first;
            }
            sink->AddRef();
            entries.push_back(CONNECTDATA{sink, static_cast<ULONG>(first + 1)});
        }
        enumerator->Take(std::move(entries), 0);
    }
    // The query adds the caller's reference and the Release below drops the working one; if the
    // query failed, that Release deletes the enumerator.
    const HRESULT hr = enumerator->QueryInterface(IEnumConnections::kIid, reinterpret_cast<void**>(out));
    enumerator->Release();
    return hr;
}

std::size_t ConnectionPoint::SlotCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Counts free slots too: 0 before the first Advise, then 4, 8 and so on. Unadvise empties a
    // slot without shrinking the list.
    return m_slots.size();
}

void ConnectionPointContainerImpl::InitConnectionPoints(std::recursive_mutex& lock,
                                                        std::initializer_list<IID> iids)
{
    // Destroys earlier points, and the lookups below read m_points without the lock, so call this
    // while the container is being set up, before clients can reach it.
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
        // Init takes its references only after the list is complete, so a failed allocation above
        // has nothing to give back but the enumerator.
        enumerator->Init(static_cast<IConnectionPointContainer*>(this), std::move(points));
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
            // Counts on the container, so the point stays valid after the caller releases its
            // other pointers to the object.
            point->AddRef();
            *out = point.get();
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

} // namespace com
