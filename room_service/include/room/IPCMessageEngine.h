#pragma once

#include "room/RoomTypes.h"

#include <QtGlobal>
#include <functional>
#include <memory>

// One frame the courseware renderer drew off screen: 32-bit pixels, blue
// first, rows top-down.
struct SIPCRenderFrame
{
    int width = 0;
    int height = 0;
    int size = 0; // bytes
    const quint8* data = nullptr;
};

// The inter-process message engine of the courseware renderer, as the
// courseware recording uses it. The program that has one registers it with
// SetIPCMessageEngine; without one, off-screen rendering is never in effect.
//
// Threads: any. The change callback runs on the thread that changes the
// off-screen state, the render callback on the engine's render-data thread;
// replacing or stopping a callback returns only after a call in progress
// ended.
class QZROOM_API IIPCMessageEngine
{
public:
    using RenderCallback = std::function<void(std::shared_ptr<SIPCRenderFrame>)>;

    virtual ~IIPCMessageEngine() = default;
    // The registered engine, or null.
    static std::shared_ptr<IIPCMessageEngine> instance();
    virtual bool alreadyRelased() = 0;
    virtual void setOsrEnable(bool enable) = 0;
    virtual bool isOsrActive() = 0;
    virtual void setOsrEnableChangedCallback(std::function<void(bool)> callback) = 0;
    virtual void startRenderDataCallback(int rate, RenderCallback callback) = 0;
    virtual void stopRenderDataCallback() = 0;
    virtual void stopWorkProc() = 0;
};

// Null removes the engine.
QZROOM_API void SetIPCMessageEngine(std::shared_ptr<IIPCMessageEngine> engine);
