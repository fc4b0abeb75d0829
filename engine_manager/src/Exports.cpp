// The library's whole interface: four C functions, found by name. No
// exception leaves them.

#include "AsrEngineOperator.h"
#include "MediaEngineManager.h"

#include <new>

// C linkage keeps the names unmangled, so a lookup by plain name finds them.
#define STRELL_EXPORT extern "C" __attribute__((visibility("default")))

// A non-null parent owns the object too: once the parent has deleted it, the pointer must not go
// to DestroyAsrEngine.
STRELL_EXPORT IAsrEngine* CreateAsrEngine(uint8_t sdkType, uint64_t userId, int32_t userRole,
                                          uint64_t courseId, int32_t engineOption, int32_t engineType,
                                          QObject* parent)
{
    try {
        return new AsrEngineOperator(sdkType, userId, userRole, courseId, engineOption, engineType, parent);
    } catch (...) {
        return nullptr;
    }
}

STRELL_EXPORT void DestroyAsrEngine(IAsrEngine* engine)
{
    try {
        delete engine;
    } catch (...) {
    }
}

// There is no parent here, so the caller has to end the object with DestroyMediaEngine.
STRELL_EXPORT IMediaEngine* CreateMediaEngine(IMediaEngineCallback* callback)
{
    try {
        return new MediaEngineManager(callback);
    } catch (...) {
        return nullptr;
    }
}

STRELL_EXPORT void DestroyMediaEngine(IMediaEngine* engine)
{
    try {
        delete engine;
    } catch (...) {
    }
}
