#include "base/ObjectMap.h"

namespace avrt {

com::HRESULT CObjectMap::AddByKey(std::uint64_t key, com::IUnknown* object)
{
    if (m_keys.count(key) != 0) {
        return com::S_FALSE;
    }
    // An entry without an object would break the map's promise that every
    // key has its object in the collection.
    if (object == nullptr) {
        return com::E_INVALIDARG;
    }
    com::IUnknown* identity = nullptr;
    if (com::Failed(object->QueryInterface(com::IUnknown::kIid, reinterpret_cast<void**>(&identity))) ||
        identity == nullptr) {
        return com::E_INVALIDARG;
    }
    const com::HRESULT hr = CObjectCollectionImpl::AddObject(identity);
    if (com::Succeeded(hr)) {
        m_keys.emplace(key, identity); // the query's reference is the entry's
    } else {
        identity->Release();
    }
    return hr;
}

com::HRESULT CObjectMap::RemoveByKey(std::uint64_t key)
{
    auto it = m_keys.find(key);
    if (it == m_keys.end()) {
        return com::S_FALSE;
    }
    RemoveObject(it->second);
    return com::S_OK;
}

com::HRESULT CObjectMap::QueryByKey(std::uint64_t key, com::REFIID iid, void** out)
{
    auto it = m_keys.find(key);
    if (it == m_keys.end() || it->second == nullptr) {
        return com::E_FAIL;
    }
    return it->second->QueryInterface(iid, out);
}

com::HRESULT CObjectMap::AddObject(com::IUnknown*)
{
    return com::E_NOTIMPL;
}

com::HRESULT CObjectMap::AddFromArray(com::IObjectArray*)
{
    return com::E_NOTIMPL;
}

com::HRESULT CObjectMap::RemoveObjectAt(std::uint32_t index)
{
    com::IUnknown* object = nullptr;
    if (com::Failed(
            CObjectCollectionImpl::GetAt(index, com::IUnknown::kIid, reinterpret_cast<void**>(&object))) ||
        object == nullptr) {
        return com::S_FALSE;
    }
    RemoveObject(object);
    object->Release();
    return com::S_OK;
}

com::HRESULT CObjectMap::Clear()
{
    std::map<std::uint64_t, com::IUnknown*> keys;
    keys.swap(m_keys);
    for (auto& entry : keys) {
        if (entry.second != nullptr) {
            entry.second->Release();
        }
    }
    return CObjectCollectionImpl::Clear();
}

void CObjectMap::FinalRelease()
{
    Clear();
}

void CObjectMap::RemoveObject(com::IUnknown* object)
{
    if (object == nullptr) {
        return;
    }
    std::uint32_t count = 0;
    CObjectCollectionImpl::GetCount(&count);
    for (std::uint32_t i = 0; i < count; ++i) {
        com::IUnknown* element = nullptr;
        if (com::Failed(
                CObjectCollectionImpl::GetAt(i, com::IUnknown::kIid, reinterpret_cast<void**>(&element)))) {
            continue;
        }
        const bool same = element == object;
        if (element != nullptr) {
            element->Release();
        }
        if (same) {
            CObjectCollectionImpl::RemoveObjectAt(i);
            break;
        }
    }
    for (auto it = m_keys.begin(); it != m_keys.end(); ++it) {
        if (it->second == object) {
            com::IUnknown* held = it->second;
            m_keys.erase(it);
            held->Release();
            break;
        }
    }
}

} // namespace avrt
