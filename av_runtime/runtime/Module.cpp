// The object table of AVRTStrell8 and its entry points.
#include "base/ObjectMap.h"
#include "com/ClassFactory.h"

namespace {

const com::ObjectEntry kObjects[] = {
    {&avrt::CLSID_ObjectMap, &com::CreateObject<avrt::CObjectMap>},
};

} // namespace

COM_DEFINE_ENTRY_POINTS(kObjects)
