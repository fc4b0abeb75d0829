// The object table of AVRTStrell8 and its entry points.
#include "base/ObjectMap.h"
#include "com/ClassFactory.h"
#include "runtime/AVDevice.h"
#include "runtime/AVDeviceMgr.h"
#include "runtime/AVEndpoint.h"
#include "runtime/AVRuntimeCallbackProxy.h"
#include "runtime/AVRuntimeObject.h"
#include "runtime/AVStream.h"
#include "runtime/ServiceSpeechGrading.h"
#include "runtime/StrelSDK.h"

namespace {

using namespace avrt;

// Pairs a class id with the function that builds that class, so a new creatable class needs a row
// here as well as its own code. The ids come from two places, the AVRT scope and the enclosing
// one, and the last row is keyed by a service id instead of a class id.
const com::ObjectEntry kObjects[] = {
    {&AVRT::CLSID_AVRTStrell8, &com::CreateObject<CAVRuntimeObject>},
    {&AVRT::CLSID_AVEndpoint, &com::CreateObject<CAVEndpointObject>},
    {&AVRT::CLSID_AVEndpointRemote, &com::CreateObject<CAVEndpointRemoteObject>},
    {&AVRT::CLSID_ObjectMap, &com::CreateObject<CObjectMap>},
    {&AVRT::CLSID_AVRuntimeCallbackProxy, &com::CreateObject<CAVRuntimeCallbackProxy>},
    {&CLSID_AVDeviceMgr, &com::CreateObject<CAVDeviceMgrObject>},
    {&CLSID_AVDevMgrCallbackProxy, &com::CreateObject<CAVDeviceMgrCallbackProxy>},
    {&AVRT::CLSID_AVDevAudioMic, &com::CreateObject<CAVDeviceAudioMic>},
    {&AVRT::CLSID_AVDevAudioSpeaker, &com::CreateObject<CAVDeviceAudioSpeaker>},
    {&AVRT::CLSID_AVDevVideoCamera, &com::CreateObject<CAVDeviceVideoCamera>},
    {&AVRT::CLSID_AVDevVideoRemotePreview, &com::CreateObject<CAVDeviceVideoRemotePreview>},
    {&CLSID_AVAudioStreamLocal, &com::CreateObject<CAVStreamAudioLocal>},
    {&CLSID_AVVideoStreamLocal, &com::CreateObject<CAVStreamVideoLocal>},
    {&CLSID_AVAudioStreamRemote, &com::CreateObject<CAVStreamAudioRemote>},
    {&CLSID_AVVideoStreamRemote, &com::CreateObject<CAVStreamVideoRemote>},
    {&AVRT::SID_ServiceSpeechGrading, &com::CreateObject<CServiceSpeechGrading>},
};

} // namespace

// The macro takes the table itself, so kObjects must stay declared above this line and visible in
// this file.
COM_DEFINE_ENTRY_POINTS(kObjects)

// The engine the adapter drives: 8, or 12 for the other engine.
COM_ENTRY_POINT int SetInternalSDK(int type)
{
    // The number is passed on unchecked, and the caller gets back whatever StoreEngineType
    // answers.
    return avrt::StoreEngineType(type);
}

// There is no class registry here: registering writes nothing.
COM_ENTRY_POINT com::HRESULT DllRegisterServer()
{
    // Success is still reported, so an installer that calls this export can carry on.
    return com::S_OK;
}

COM_ENTRY_POINT com::HRESULT DllUnregisterServer()
{
    // Registration left nothing behind, so there is nothing to undo.
    return com::S_OK;
}
