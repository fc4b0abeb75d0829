#pragma once

#include "ipc/IIPCMessage.h"
#include "ipc/QZIPCExport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The message engine: one per process, linking the room process (main role)
// with the recording tool (work role) over one local socket, and carrying
// the frames the tool paints back through shared memory.
//
// Main role: listens (this user only), starts the tool as a child program,
// restarts it with a back-off when its connection drops, keeps messages that
// cannot go yet and resends cached orders after a reconnection. Work role:
// connects and tells its observer when the connection is lost.
//
// Threads: the engine lives on the thread that first called instance(),
// which needs an event loop; init, startWorkProc, stopWorkProc and
// sendMessage belong there. pushRenderFrame may come from any thread (the
// notice is posted to the engine's thread). The render reader runs on its own
// thread and calls the render callback there; stopRenderDataCallback may be
// called from any thread and returns once the reader has ended (inside the
// callback it only asks the reader to end). Observer calls come on the
// engine's thread; the OSR callback on the thread that changed the state.

struct IPCMsgEngineParam
{
    int proc_type = 0; // 0 main role, 1 work role
    std::string server_unique_id;
    std::string load_url;
    std::string work_exe_name;
    bool open_debug = false;
};

struct IPCWorkProcParam
{
    int cef_width = 0;
    int cef_height = 0;
};

// One painted frame: 4 bytes a pixel (blue, green, red, alpha), rows of
// width * 4 bytes, top row first. In the room process data is a block of the
// engine's frame pool that goes back when the last holder lets the frame go.
struct SIPCRenderFrame
{
    bool has_frame = false;
    int sm_index = 0;
    int reserved = 0;
    int width = 0;
    int height = 0;
    int data_len = 0;
    uint8_t* data = nullptr;
};

class QZIPC_API IIPCMessageObserver
{
public:
    virtual ~IIPCMessageObserver() = default;
    // 1, "start work proc failed.": the tool could not be started.
    virtual void onEngineError(int code, const std::string& text) = 0;
    virtual void onReceiveMessage(std::shared_ptr<IIPCMessage> message) = 0;
    // Work role: 2 when the connection to the room process is lost.
    virtual void onConnectStateChange(int state) = 0;
};

class QZIPC_API IIPCMessageEngine
{
public:
    using RenderCallback = std::function<void(std::shared_ptr<SIPCRenderFrame>)>;

    IIPCMessageEngine();
    IIPCMessageEngine(const IIPCMessageEngine& other);
    virtual ~IIPCMessageEngine();
    // Copies nothing.
    IIPCMessageEngine& operator=(const IIPCMessageEngine& other);

    virtual bool init(std::shared_ptr<IPCMsgEngineParam> param) = 0;
    virtual void setMsgObserver(IIPCMessageObserver* observer) = 0;
    virtual void setOsrEnable(bool enable) = 0;
    // The switch and the textbook load result together.
    virtual bool isOsrEnable() = 0;
    virtual void setOsrEnableChangedCallback(std::function<void(bool)> callback) = 0;
    virtual void setTextBookLoadRes(bool loaded) = 0;
    virtual bool getTextBookLoadRes() = 0;
    // Null: the tool's view is 1280 x 720.
    virtual void startWorkProc(std::shared_ptr<IPCWorkProcParam> param) = 0;
    // No more restarts; a connected tool is told to close.
    virtual void stopWorkProc() = 0;
    virtual bool sendMessage(std::shared_ptr<IIPCMessage> message) = 0;
    virtual void pushRenderFrame(std::shared_ptr<SIPCRenderFrame> frame) = 0;
    // fps <= 0 reads 10 frames a second.
    virtual void startRenderDataCallback(int fps, RenderCallback callback) = 0;
    virtual void stopRenderDataCallback() = 0;

    static std::shared_ptr<IIPCMessageEngine> instance();
    static bool releaseInstance();
    static bool alreadyRelased();
};
