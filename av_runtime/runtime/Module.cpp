// The object table of AVRTStrell8 and its entry points.
#include "base/ObjectMap.h"
#include "com/ClassFactory.h"
#include "runtime/AVRuntimeCallbackProxy.h"

namespace {

const com::ObjectEntry kObjects[] = {
    {&AVRT::CLSID_ObjectMap, &com::CreateObject<avrt::CObjectMap>},
    {&AVRT::CLSID_AVRuntimeCallbackProxy, &com::CreateObject<avrt::CAVRuntimeCallbackProxy>},
};

} // namespace

COM_DEFINE_ENTRY_POINTS(kObjects)
