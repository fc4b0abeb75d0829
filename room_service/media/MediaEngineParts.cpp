/*
 * Holds the engine loader, the AV room and the runtime, and hands out the last two as counted
 * copies, each under its own lock, so that a reader keeps the object it got while another thread
 * swaps in a replacement.
 */
#include "MediaJobParts.h"
#include "SDKManager.h"
#include "avrt/AVInterfaces.h"

#include <utility>

namespace room_media {

MediaEngineParts::MediaEngineParts() : m_loader(std::make_unique<SDKManager>()) {}

MediaEngineParts::~MediaEngineParts() = default;

bool MediaEngineParts::IsSDKFeatureSupported(EAVSDKType type, const QString& feature)
{
    return type == SDK_STRELL8 && (feature == QLatin1String("audio_data_callback") ||
                                   feature == QLatin1String("video_data_callback"));
}

bool MediaEngineParts::EngineValid() const
{
    return m_loader && m_loader->IsSDKValid();
}

EAVSDKType MediaEngineParts::GetCurrentSDK() const
{
    return m_loader ? m_loader->GetCurrentSDK() : SDK_NONE;
}

com::ComPtr<AVRT::IAVRoom> MediaEngineParts::AVRoom() const
{
    std::lock_guard<std::mutex> guard(m_roomLock);
    return m_room;
}

com::ComPtr<AVRT::IAVRuntime> MediaEngineParts::Runtime() const
{
    std::lock_guard<std::mutex> guard(m_runtimeLock);
    return m_runtime;
}

void MediaEngineParts::DropLoader()
{
    m_loader.reset();
}

void MediaEngineParts::ReplaceAVRoom(com::ComPtr<AVRT::IAVRoom> room)
{
    {
        // Swap leaves the old room in the parameter, which dies after this block: its release runs
        // without the lock, so a release that comes back to AVRoom() can't deadlock.
        std::lock_guard<std::mutex> guard(m_roomLock);
        m_room.Swap(room);
    }
}

void MediaEngineParts::ReplaceRuntime(com::ComPtr<AVRT::IAVRuntime> runtime)
{
    {
        std::lock_guard<std::mutex> guard(m_runtimeLock);
        m_runtime.Swap(runtime);
    }
}

} // namespace room_media
