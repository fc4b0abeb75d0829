// The library's whole interface: two C functions, found by name. No
// exception leaves them. The picture decoder needs no start-up of its own.

#include "FaceSceneOverlay.h"

#include <new>

#define FACEOVERLAY_EXPORT extern "C" __attribute__((visibility("default")))

FACEOVERLAY_EXPORT IFaceSceneOverlay* CreatIFaceSceneOverlay()
{
    try {
        return new faceoverlay::FaceSceneOverlay();
    } catch (...) {
        return nullptr;
    }
}

FACEOVERLAY_EXPORT void DestroyIFaceSceneOverlay(IFaceSceneOverlay* overlay)
{
    try {
        delete overlay;
    } catch (...) {
    }
}
