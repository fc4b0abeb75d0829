#pragma once

// A counted pointer to a component interface: it adds a reference when it
// copies a pointer and releases it when it lets go.

#include "com/Unknown.h"

#include <utility>

namespace com {

template <class T> class ComPtr
{
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Adds a reference of its own.
    ComPtr(T* p) : m_p(p)
    {
        if (m_p != nullptr) {
            m_p->AddRef();
        }
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other)
    {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(T* p)
    {
        ComPtr(p).Swap(*this);
        return *this;
    }

    // Takes over a reference the caller already holds.
    static ComPtr Adopt(T* p)
    {
        ComPtr out;
        out.m_p = p;
        return out;
    }

    void Reset()
    {
        if (T* p = std::exchange(m_p, nullptr)) {
            p->Release();
        }
    }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Swap(ComPtr& other) noexcept { std::swap(m_p, other.m_p); }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // The out-parameter form: releases what is held and gives the slot.
    T** Put()
    {
        Reset();
        return &m_p;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    template <class U> HRESULT As(ComPtr<U>& out) const
    {
        if (m_p == nullptr) {
            out.Reset();
            return E_POINTER;
        }
        return m_p->QueryInterface(IidOf<U>(), out.PutVoid());
    }

private:
    T* m_p = nullptr;
};

template <class T, class U> bool operator==(const ComPtr<T>& a, const ComPtr<U>& b)
{
    return a.Get() == b.Get();
}

} // namespace com
