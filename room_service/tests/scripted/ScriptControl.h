#pragma once

// The script and call record of the scripted AV runtime: a small shared
// library that the tests and the scripted runtime library both link, so the
// runtime library can be opened and closed by the loader while the script
// stays. No Qt.
//
// Threads: every function may be called from any thread.

#include <functional>
#include <string>
#include <vector>

#define SCRIPT_API __attribute__((visibility("default")))

namespace scripted {

// How the runtime answers one operation: the call's own result, the code of
// the callback that completes it, a delay before that callback, or no
// callback at all.
struct Reply
{
    int hr = 0;
    int code = 0;
    int delayMs = 0;
    bool never = false;
};

struct Call
{
    std::string name;
    std::string thread;
};

// Forgets script, record, client information and the injector.
SCRIPT_API void Reset();

// Operations: InitRuntime, StartAVRuntime, StopAVRuntime, UninitRuntime,
// CreateAVRoom, InitRoom, EnterRoom, LeaveRoom.
SCRIPT_API void SetReply(const std::string& op, const Reply& reply);
// An op may name one engine: "12.EnterRoom" answers only engine 12's.
SCRIPT_API Reply ReplyFor(const std::string& op);
SCRIPT_API bool HasReply(const std::string& op);

// The next n runtime class objects are refused.
SCRIPT_API void FailClassObjects(int n);
SCRIPT_API bool TakeClassObjectFailure();
// The runtime class answers no IAVRuntime.
SCRIPT_API void SetNoRuntimeInterface(bool on);
SCRIPT_API bool NoRuntimeInterface();

SCRIPT_API void Record(const std::string& call);
SCRIPT_API std::vector<Call> Calls();
SCRIPT_API std::vector<std::string> CallNames();
SCRIPT_API void ClearCalls();
// True once a recorded call starts with prefix.
SCRIPT_API bool WaitForCall(const std::string& prefix, int timeoutMs);

SCRIPT_API void SetClientInfo(const std::string& key, const std::string& value);
SCRIPT_API std::string ClientInfo(const std::string& key);

// Events pushed into the live runtime: "login" (code), "logout" (reason),
// "reconnecting", "enter" (result), "leave" (result), "sdkerror" (type,
// code), "capturestage" (stage), "audiodata" (channels, sample rate: one
// 10 ms 16-bit frame to the audio data callback). False when no runtime is alive.
using Injector = std::function<void(const std::string& event, long long a, long long b)>;
SCRIPT_API void SetInjector(Injector injector);
SCRIPT_API bool Inject(const std::string& event, long long a = 0, long long b = 0);

// The room answers its control interfaces (video, audio, devices,
// recording, speech grading, network, capture, sharing) only when on; each
// control call is recorded as "<engine>.<Call>(args)". OpenCapture and
// CloseCapture raise the capture stage 1 and 0 when they succeed.
SCRIPT_API void SetRoomControls(bool on);
SCRIPT_API bool RoomControls();
// While held, a control call is recorded and then waits (at most its limit)
// for the release, as a caller of the runtime waits for its call worker
// while an engine step runs there. False when the limit ran out.
SCRIPT_API void HoldControls(bool hold);
SCRIPT_API bool WaitWhileControlsHeld(int limitMs);

// Whiteboard frames the room read through DeliverFrame: how many, and the
// first 32-bit word of the last one.
SCRIPT_API void CountFrame(unsigned firstWord);
SCRIPT_API long long FrameCount();
SCRIPT_API unsigned LastFrameWord();
SCRIPT_API bool WaitForFrames(long long count, int timeoutMs);

// The devices the runtime's device manager lists, per engine device type
// (1 cameras, 2 microphones, 3 speakers). An entry's own type may differ
// from its list's (a device of an unknown kind). Reset restores the
// synthetic set: two of each kind, one marked default, and a device of
// kind 4 at the end of the camera list.
struct Device
{
    int type = 0;
    int index = 0;
    std::string idText;
    std::string name;
    int flag1 = 0;
    int flag2 = 0;
};
SCRIPT_API void SetDevices(int listType, const std::vector<Device>& devices);
SCRIPT_API std::vector<Device> Devices(int listType);
// The device manager refuses to list that type.
SCRIPT_API void FailDeviceList(int listType, bool fail);
SCRIPT_API bool DeviceListFails(int listType);

// Runtime, room and endpoint objects alive.
SCRIPT_API int LiveObjects();
SCRIPT_API void ObjectMade();
SCRIPT_API void ObjectGone();

} // namespace scripted
