#pragma once

// Object templates: a class lists the interfaces it answers and derives from
// them and from ObjectRoot; ComObject<T> completes it with an atomic count,
// AggObject<T> with the inner unknown of an aggregate. FinalConstruct runs
// once the object is counted, FinalRelease before its members go.
//
// Threads: the count is atomic and the object's lock (ObjectRoot::Lock) is
// recursive, so objects are free-threaded; what the lock guards is the
// class's own business.

#include "com/Module.h"
#include "com/Unknown.h"

#include <atomic>
#include <mutex>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace com {

// Interface I answered through the base Via (for an interface reached
// through another, e.g. a parent interface).
template <class I, class Via = I> struct Face
{
    using Interface = I;
    using Base = Via;
};

namespace detail {
template <class F> struct FaceOf
{
    using Interface = F;
    using Base = F;
};
template <class I, class Via> struct FaceOf<Face<I, Via>>
{
    using Interface = I;
    using Base = Via;
};
} // namespace detail

// The interfaces of a class in query order; the first also gives the object's
// IUnknown identity.
template <class... Faces> struct InterfaceMap
{
    template <class T> static HRESULT Query(T* self, REFIID iid, void** out)
    {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        if (iid == IUnknown::kIid) {
            *out = Identity(self);
            return S_OK;
        }
        const bool found = (TryFace<T, Faces>(self, iid, out) || ...);
        return found ? S_OK : E_NOINTERFACE;
    }

    template <class T> static IUnknown* Identity(T* self)
    {
        using First = typename detail::FaceOf<std::tuple_element_t<0, std::tuple<Faces...>>>;
        return static_cast<typename First::Interface*>(static_cast<typename First::Base*>(self));
    }

private:
    template <class T, class F> static bool TryFace(T* self, REFIID iid, void** out)
    {
        using Fc = detail::FaceOf<F>;
        if (iid != IidOf<typename Fc::Interface>()) {
            return false;
        }
        *out = static_cast<typename Fc::Interface*>(static_cast<typename Fc::Base*>(self));
        return true;
    }
};

class ObjectRoot
{
public:
    ObjectRoot() = default;
    ObjectRoot(const ObjectRoot&) = delete;
    ObjectRoot& operator=(const ObjectRoot&) = delete;

    // Overridable by name in the class: ComObject calls the class's own.
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    std::recursive_mutex& ObjectLock() { return m_lock; }

    // A reference only while the object still lives: once its count has
    // reached zero (its destruction is under way) this refuses.
    bool TryAddRef()
    {
        ULONG count = m_refCount.load();
        while (count != 0) {
            if (m_refCount.compare_exchange_weak(count, count + 1)) {
                return true;
            }
        }
        return false;
    }

protected:
    ~ObjectRoot() = default;

    std::atomic<ULONG> m_refCount{0};

private:
    std::recursive_mutex m_lock;
};

// The outer object of an aggregate, for classes that need it.
class AggregateRoot
{
public:
    IUnknown* OuterUnknown() const { return m_outer; }
    void SetOuterUnknown(IUnknown* outer) { m_outer = outer; }

private:
    IUnknown* m_outer = nullptr;
};

// A plain object: the count lives in the object; the last Release deletes.
template <class T> class ComObject final : public T
{
public:
    template <class... Args> explicit ComObject(Args&&... args) : T(std::forward<Args>(args)...)
    {
        Module::Instance().Lock();
    }
    ~ComObject() { T::FinalRelease(); }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        const HRESULT hr = T::Interfaces::Query(static_cast<T*>(this), iid, out);
        if (hr == S_OK) {
            static_cast<IUnknown*>(*out)->AddRef();
        }
        return hr;
    }
    ULONG AddRef() override { return ++this->m_refCount; }
    ULONG Release() override
    {
        const ULONG left = --this->m_refCount;
        if (left == 0) {
            Destroy(this);
        }
        return left;
    }

    // A new object with no reference yet (count 0) after its FinalConstruct;
    // on failure it is gone and *out is null.
    template <class... Args> static HRESULT CreateInstance(ComObject** out, Args&&... args)
    {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        auto* object = new (std::nothrow) ComObject(std::forward<Args>(args)...);
        if (object == nullptr) {
            return E_OUTOFMEMORY;
        }
        // Counted while it constructs, so that a query inside does not free it.
        ++object->m_refCount;
        const HRESULT hr = object->FinalConstruct();
        --object->m_refCount;
        if (Failed(hr)) {
            Destroy(object);
            return hr;
        }
        *out = object;
        return S_OK;
    }

    // A new object queried for iid; the only reference goes to the caller.
    static HRESULT Create(REFIID iid, void** out)
    {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        ComObject* object = nullptr;
        HRESULT hr = CreateInstance(&object);
        if (Failed(hr)) {
            return hr;
        }
        object->AddRef();
        hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }

private:
    // The library may be unloaded as soon as its count reaches 0: the
    // count drops only after the members and the memory have gone, never in
    // the destructor, which still runs this library's code after its body.
    static void Destroy(ComObject* object)
    {
        delete object;
        Module::Instance().Unlock();
    }
};

// The class inside an aggregate: its IUnknown is the outer object's.
template <class T> class ContainedObject : public T
{
public:
    explicit ContainedObject(IUnknown* outer) { m_outer = outer; }

    HRESULT QueryInterface(REFIID iid, void** out) override { return m_outer->QueryInterface(iid, out); }
    ULONG AddRef() override { return m_outer->AddRef(); }
    ULONG Release() override { return m_outer->Release(); }

    HRESULT InnerQuery(REFIID iid, void** out)
    {
        return T::Interfaces::Query(static_cast<T*>(this), iid, out);
    }

private:
    IUnknown* m_outer = nullptr;
};

// The inner, non-delegating unknown of an aggregate: it owns the count and
// hands out the class's interfaces, whose IUnknown is the outer object.
template <class T> class AggObject final : public IUnknown
{
public:
    explicit AggObject(IUnknown* outer) : m_contained(outer)
    {
        if constexpr (std::is_base_of_v<AggregateRoot, T>) {
            m_contained.SetOuterUnknown(outer);
        }
        Module::Instance().Lock();
    }
    ~AggObject() { m_contained.FinalRelease(); }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (iid == IUnknown::kIid) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        const HRESULT hr = m_contained.InnerQuery(iid, out);
        if (hr == S_OK) {
            static_cast<IUnknown*>(*out)->AddRef();
        }
        return hr;
    }
    ULONG AddRef() override { return ++m_refCount; }
    ULONG Release() override
    {
        const ULONG left = --m_refCount;
        if (left == 0) {
            Destroy(this);
        }
        return left;
    }

    // The new aggregate's inner unknown with one reference for the outer.
    static HRESULT Create(IUnknown* outer, IUnknown** inner)
    {
        if (inner == nullptr || outer == nullptr) {
            return E_POINTER;
        }
        *inner = nullptr;
        auto* object = new (std::nothrow) AggObject(outer);
        if (object == nullptr) {
            return E_OUTOFMEMORY;
        }
        ++object->m_refCount;
        const HRESULT hr = object->m_contained.FinalConstruct();
        if (Failed(hr)) {
            Destroy(object);
            return hr;
        }
        *inner = object;
        return S_OK;
    }

    ContainedObject<T>* Contained() { return &m_contained; }

private:
    // As ComObject's: the count drops once the object has gone.
    static void Destroy(AggObject* object)
    {
        delete object;
        Module::Instance().Unlock();
    }

    std::atomic<ULONG> m_refCount{0};
    ContainedObject<T> m_contained;
};

// The creator of a class factory: plain, or aggregated when outer is given
// (then only IUnknown may be asked for, as aggregation requires).
template <class T> HRESULT CreateObject(IUnknown* outer, REFIID iid, void** out)
{
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    if (outer == nullptr) {
        return ComObject<T>::Create(iid, out);
    }
    if (iid != IUnknown::kIid) {
        return CLASS_E_NOAGGREGATION;
    }
    IUnknown* inner = nullptr;
    const HRESULT hr = AggObject<T>::Create(outer, &inner);
    if (Succeeded(hr)) {
        *out = inner;
    }
    return hr;
}

} // namespace com
