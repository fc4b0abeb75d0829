#include "runtime/AVEndpoint.h"

#include "base/ObjectMap.h"

namespace avrt {

bool CreateObjectMap(IObjectMap** out)
{
    if (out == nullptr) {
        return false;
    }
    *out = nullptr;
    return com::Succeeded(
               com::ComObject<CObjectMap>::Create(IObjectMap::kIid, reinterpret_cast<void**>(out))) &&
           *out != nullptr;
}

namespace {

HRESULT AttachedOf(const com::ComPtr<IUnknown>& attached, IUnknown** out)
{
    if (out == nullptr) {
        return com::E_INVALIDARG;
    }
    if (!attached) {
        return com::E_FAIL;
    }
    return attached->QueryInterface(IUnknown::kIid, reinterpret_cast<void**>(out));
}

} // namespace

// ---------------------------------------------------------------- local

HRESULT CAVEndpointObject::GetAttachedObject(IUnknown** out)
{
    return AttachedOf(m_attached, out);
}

HRESULT CAVEndpointObject::GetStreams(EAVStreamType, IObjectCollection**)
{
    return com::E_NOTIMPL;
}

HRESULT CAVEndpointObject::SetUserID(std::uint64_t userId)
{
    m_userId = userId;
    return com::S_OK;
}

HRESULT CAVEndpointObject::SetAttachedObject(IUnknown* object)
{
    m_attached = object;
    return com::S_OK;
}

// ---------------------------------------------------------------- remote

HRESULT CAVEndpointRemoteObject::FinalConstruct()
{
    IObjectMap* video = nullptr;
    if (!CreateObjectMap(&video)) {
        return com::E_FAIL;
    }
    m_videoStreams = com::ComPtr<IObjectMap>::Adopt(video);
    IObjectMap* audio = nullptr;
    if (!CreateObjectMap(&audio)) {
        return com::E_FAIL;
    }
    m_audioStreams = com::ComPtr<IObjectMap>::Adopt(audio);
    return com::S_OK;
}

void CAVEndpointRemoteObject::FinalRelease()
{
    m_audioStreams.Reset();
    m_videoStreams.Reset();
}

IObjectMap* CAVEndpointRemoteObject::MapOf(std::int32_t type) const
{
    if (type == AVStreamAudio) {
        return m_audioStreams.Get();
    }
    if (type == AVStreamVideo) {
        return m_videoStreams.Get();
    }
    return nullptr;
}

HRESULT CAVEndpointRemoteObject::GetAttachedObject(IUnknown** out)
{
    return AttachedOf(m_attached, out);
}

HRESULT CAVEndpointRemoteObject::GetStreams(EAVStreamType type, IObjectCollection** out)
{
    if (out == nullptr) {
        return com::E_INVALIDARG;
    }
    IObjectMap* map = MapOf(type);
    if (map == nullptr) {
        return com::E_FAIL;
    }
    return map->QueryInterface(IObjectCollection::kIid, reinterpret_cast<void**>(out));
}

HRESULT CAVEndpointRemoteObject::GetStream(std::uint64_t streamId, EAVStreamType type, IAVStream** out)
{
    if (out == nullptr) {
        return com::E_INVALIDARG;
    }
    IObjectMap* map = MapOf(type);
    if (map == nullptr) {
        return com::E_FAIL;
    }
    return map->QueryByKey(streamId, IAVStream::kIid, reinterpret_cast<void**>(out));
}

HRESULT CAVEndpointRemoteObject::AddStream(IAVStream* stream)
{
    if (stream == nullptr) {
        return com::E_INVALIDARG;
    }
    const std::uint64_t id = stream->GetStreamID();
    if (id == 0) {
        return com::E_INVALIDARG;
    }
    IObjectMap* map = MapOf(stream->GetStreamType());
    if (map == nullptr) {
        return com::E_FAIL;
    }
    return map->AddByKey(id, stream);
}

HRESULT CAVEndpointRemoteObject::RemoveStream(std::uint64_t streamId, EAVStreamType type)
{
    IObjectMap* map = MapOf(type);
    if (map == nullptr) {
        return com::E_FAIL;
    }
    return map->RemoveByKey(streamId);
}

HRESULT CAVEndpointRemoteObject::IsEmpty()
{
    for (IObjectMap* map : {m_audioStreams.Get(), m_videoStreams.Get()}) {
        com::ComPtr<IObjectArray> array;
        std::uint32_t count = 0;
        if (map != nullptr && com::Succeeded(map->QueryInterface(IObjectArray::kIid, array.PutVoid())) &&
            array && com::Succeeded(array->GetCount(&count)) && count != 0) {
            return com::S_FALSE;
        }
    }
    return com::S_OK;
}

} // namespace avrt
