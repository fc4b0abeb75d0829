/*
 * Answers the adapter's calls where no engine is present: a macro fills the listed slots with
 * methods that return E_FAIL. CreateRoom still succeeds, keeping the room id and callback and
 * registering both callbacks with the framework. Apart from the adapter object, one atomic shared
 * by the whole process holds the chosen engine type.
 */
#include "runtime/StrelSDK.h"

#include "base/LogBase.h"

#include <atomic>
#include <tuple>

namespace avrt {

namespace {

constexpr std::int32_t kEngineDefault = 8;
constexpr std::int32_t kEngineOther = 12;

std::atomic<std::int32_t> g_engineType{kEngineDefault};

} // namespace

std::int32_t StoredEngineType()
{
    return g_engineType.load();
}

std::int32_t EffectiveEngineType()
{
    // An unknown stored type counts as the default: after storing 5, StoredEngineType answers 5
    // while this answers 8.
    return g_engineType.load() == kEngineOther ? kEngineOther : kEngineDefault;
}

int StoreEngineType(std::int32_t type)
{
    // Stored before the check, so a type that is answered with 0 still replaces the earlier one.
    g_engineType.store(type);
    return type == kEngineDefault || type == kEngineOther ? 1 : 0;
}

CStrelSDK::CStrelSDK() = default;
CStrelSDK::~CStrelSDK() = default;

// No engine: whatever needs it fails.
#define AVRT_SDK_DEFINE_NO_ENGINE(name, params, args)                                                        \
    HRESULT CStrelSDK::name params                                                                           \
    {                                                                                                        \
        static_cast<void>(std::make_tuple args);                                                             \
        return com::E_FAIL;                                                                                  \
    }

// The macro packs the arguments into a tuple only to use them, which avoids warnings about unused
// parameters.
AVRT_SDK_SLOTS_2_TO_5(AVRT_SDK_DEFINE_NO_ENGINE)
AVRT_SDK_SLOTS_7_TO_48(AVRT_SDK_DEFINE_NO_ENGINE)
AVRT_SDK_SLOTS_55_TO_69(AVRT_SDK_DEFINE_NO_ENGINE)
AVRT_SDK_SLOTS_96_TO_103(AVRT_SDK_DEFINE_NO_ENGINE)
AVRT_SDK_SLOTS_106_TO_108(AVRT_SDK_DEFINE_NO_ENGINE)

#undef AVRT_SDK_DEFINE_NO_ENGINE

HRESULT CStrelSDK::CreateRoom(std::uint64_t roomId, IAVRoomCallback* callback,
                              IAVRoomQZTVCallback* tvCallback)
{
    AVRT_LOG_INFO("Invoke Start[RoomId:%llu]", static_cast<unsigned long long>(roomId));
    m_ullRoomID = roomId;
    m_spRoomCallback = callback;
    // Without a framework nothing is registered, and the call still succeeds.
    if (m_pAVRTFramework != nullptr) {
        m_pAVRTFramework->RegisterObject(kEventWorker, callback, kObjRoomCallback);
        m_pAVRTFramework->RegisterObject(kEventWorker, tvCallback, kObjQZTVCallback);
    }
    return com::S_OK;
}

std::string CStrelSDK::GetClientInfo(const std::string&)
{
    return std::string();
}

} // namespace avrt
