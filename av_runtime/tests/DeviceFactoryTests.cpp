// The device classes as the host reaches them: by class id through the
// loaded library's factory.
#include "avrt/AVObjects.h"
#include "com/ComPtr.h"
#include "com/Library.h"

#include <gtest/gtest.h>

namespace {

using namespace AVRT;
using com::ComPtr;

// One create call and one interface query per row tie a class id, its specific interface and its
// reported type together, so a mismatch in any of the three fails under that row's trace.
TEST(AVRTStrell8, MakesEachDeviceClassThroughItsClassFactory)
{
    com::Library library;
    ASSERT_EQ(com::S_OK, library.Load(AVRT_LIBRARY_PATH)) << library.Error();
    const struct
    {
        com::CLSID clsid;
        com::IID face;
        EAVDeviceType type;
    } rows[] = {
        {CLSID_AVDevAudioMic, IAVDeviceAudioMic::kIid, AVDeviceMic},
        {CLSID_AVDevAudioSpeaker, IAVDeviceAudioSpeaker::kIid, AVDeviceSpeaker},
        {CLSID_AVDevVideoCamera, IAVDeviceVideoCamera::kIid, AVDeviceCamera},
        {CLSID_AVDevVideoRemotePreview, IAVDeviceVideoRemotePreview::kIid, AVDeviceRemotePreview},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        ComPtr<IAVDevice> device;
        // Fatal, because the lines below dereference the device.
        ASSERT_EQ(com::S_OK, library.CreateInstance(row.clsid, nullptr, IAVDevice::kIid, device.PutVoid()));
        ComPtr<IUnknown> face;
        EXPECT_EQ(com::S_OK, device->QueryInterface(row.face, face.PutVoid()));
        EXPECT_EQ(row.type, device->GetType());
        // Nothing filled it: no identity, first user value 1.
        EXPECT_EQ(0u, device->GetID());
        EXPECT_EQ(1, device->GetUserData1());
    }
    // Both smart pointers live inside the loop body, so each row's references are gone by here.
    // Holding one past the loop would keep an object of the library alive when this asks whether
    // it can be unloaded.
    EXPECT_EQ(com::S_OK, library.CanUnloadNow());
}

} // namespace
