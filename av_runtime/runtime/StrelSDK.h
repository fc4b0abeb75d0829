#pragma once

// The engine adapter. Until it drives the media engine it is the adapter
// without one: every operation that needs the engine answers E_FAIL, and the
// base's own bodies (framework, feature store, data-callback switches,
// events and deliveries) work as they will with an engine behind them.
//
// Threads: as CSDKBase (operations on the call worker).

#include "runtime/SDKBase.h"

namespace avrt {

// The engine type chosen for this loaded module: 8 until SetInternalSDK
// stores another value; 12 selects the other engine, anything else runs as 8.
std::int32_t StoredEngineType();
std::int32_t EffectiveEngineType();
// Stores type whatever it is; 1 for 8 or 12, else 0.
int StoreEngineType(std::int32_t type);

#define AVRT_SDK_DECLARE_NO_ENGINE(name, params, args) HRESULT name params override;

class CStrelSDK : public CSDKBase
{
public:
    CStrelSDK();
    ~CStrelSDK() override;

    AVRT_SDK_SLOTS_2_TO_5(AVRT_SDK_DECLARE_NO_ENGINE)
    // Needs no engine: keeps the room id and registers the room's callbacks.
    HRESULT CreateRoom(std::uint64_t roomId, IAVRoomCallback* callback,
                       IAVRoomQZTVCallback* tvCallback) override;
    AVRT_SDK_SLOTS_7_TO_48(AVRT_SDK_DECLARE_NO_ENGINE)
    AVRT_SDK_SLOTS_55_TO_69(AVRT_SDK_DECLARE_NO_ENGINE)
    std::string GetClientInfo(const std::string& key) override;
    AVRT_SDK_SLOTS_96_TO_103(AVRT_SDK_DECLARE_NO_ENGINE)
    AVRT_SDK_SLOTS_106_TO_108(AVRT_SDK_DECLARE_NO_ENGINE)
};

#undef AVRT_SDK_DECLARE_NO_ENGINE

} // namespace avrt
