#include "base/ObjectCollection.h"

namespace avrt {

CObjectCollectionImpl::~CObjectCollectionImpl()
{
    Clear();
}

com::HRESULT CObjectCollectionImpl::GetCount(std::uint32_t* count)
{
    if (count == nullptr) {
        return com::E_INVALIDARG;
    }
    CAutoLock guard(m_lock);
    *count = static_cast<std::uint32_t>(m_elements.size());
    return com::S_OK;
}

com::HRESULT CObjectCollectionImpl::GetAt(std::uint32_t index, com::REFIID iid, void** out)
{
    CAutoLock guard(m_lock);
    if (index >= m_elements.size()) {
        return com::E_INVALIDARG;
    }
    com::IUnknown* element = m_elements[index];
    if (element == nullptr) {
        return com::E_FAIL;
    }
    return element->QueryInterface(iid, out);
}

com::HRESULT CObjectCollectionImpl::AddObject(com::IUnknown* object)
{
    if (object == nullptr) {
        return com::E_INVALIDARG;
    }
    CAutoLock guard(m_lock);
    m_elements.push_back(object);
    object->AddRef();
    return com::S_OK;
}

com::HRESULT CObjectCollectionImpl::AddFromArray(com::IObjectArray* source)
{
    if (source == nullptr) {
        return com::E_INVALIDARG;
    }
    std::uint32_t count = 0;
    com::HRESULT hr = source->GetCount(&count);
    if (com::Failed(hr) || count == 0) {
        return hr;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        com::IUnknown* element = nullptr;
        hr = source->GetAt(i, com::IUnknown::kIid, reinterpret_cast<void**>(&element));
        if (com::Failed(hr)) {
            return hr;
        }
        if (element == nullptr) {
            continue;
        }
        CAutoLock guard(m_lock);
        m_elements.push_back(element); // GetAt's reference becomes the list's
    }
    return com::S_OK;
}

com::HRESULT CObjectCollectionImpl::RemoveObjectAt(std::uint32_t index)
{
    CAutoLock guard(m_lock);
    if (index >= m_elements.size()) {
        return com::E_FAIL;
    }
    com::IUnknown* element = m_elements[index];
    m_elements.erase(m_elements.begin() + index);
    if (element != nullptr) {
        element->Release();
    }
    return com::S_OK;
}

com::HRESULT CObjectCollectionImpl::Clear()
{
    CAutoLock guard(m_lock);
    std::vector<com::IUnknown*> elements;
    elements.swap(m_elements);
    for (com::IUnknown* element : elements) {
        if (element != nullptr) {
            element->Release();
        }
    }
    return com::S_OK;
}

com::HRESULT CreateObjectCollection(com::IObjectCollection** out)
{
    if (out == nullptr) {
        return com::E_INVALIDARG;
    }
    *out = nullptr;
    const com::HRESULT hr = com::ComObject<CObjectCollection>::Create(com::IObjectCollection::kIid,
                                                                      reinterpret_cast<void**>(out));
    return hr == com::E_OUTOFMEMORY ? com::E_FAIL : hr;
}

} // namespace avrt
