// A scripted AV runtime for the room service's tests: engines 8 and 12 and
// the local endpoint behind DllGetClassObject, answering each call as the
// script says and raising the callbacks from a thread of its own
// ("ScriptEvents"). Every call is recorded as "<engine>.<call>" with the
// calling thread's name. No Qt.
#include "ScriptControl.h"
#include "avrt/AVInterfaces.h"
#include "com/ClassFactory.h"
#include "com/ComPtr.h"
#include "com/ConnectionPoint.h"
#include "com/WideString.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace AVRT;
using com::HRESULT;

// The class id that kObjects, at the end, ties to the engine 12 runtime.
constexpr com::CLSID kAgoraClsid = com::ParseGuid("{5BDBFBDA-DF4F-4D0D-AE5D-C73984E79F3D}");
// A held control call gives up after this: a test that forgot its release
// ends rather than hangs.
constexpr int kControlHoldLimitMs = 5000;

// Not std::to_string: its digit table would be exported.
std::string Num(unsigned long long value)
{
    // Room for every 64-bit value: at most 20 characters, a sign included, and the terminator.
    char text[32] = {};
    std::snprintf(text, sizeof(text), "%llu", value);
    return text;
}

std::string Num(long long value)
{
    char text[32] = {};
    std::snprintf(text, sizeof(text), "%lld", value);
    return text;
}

// The int, long and unsigned long forms are exact matches that forward to the 64-bit ones. Without
// them a plain int would convert equally well to both 64-bit forms and the call would be
// ambiguous. Unsigned int has no form of its own, so such values are cast to unsigned long by the
// caller.
std::string Num(int value)
{
    return Num(static_cast<long long>(value));
}

std::string Num(long value)
{
    return Num(static_cast<long long>(value));
}

std::string Num(unsigned long value)
{
    return Num(static_cast<unsigned long long>(value));
}

// Keeps the low byte of each UTF-16 unit, so ASCII text comes through unchanged. A null pointer
// gives an empty string, which lets the recording calls pass their arguments on unchecked.
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        out += char(*text);
    }
    return out;
}

// One thread running delayed tasks in order of posting.
// The script's answer for op on that engine: "<engine>.<op>" first, then op
// (one engine of a list failing, the others not).
scripted::Reply ReplyOf(int engine, const std::string& op)
{
    // For engine 12 and "EnterRoom" the key "12.EnterRoom" is tried before "EnterRoom". The
    // engine's own reply replaces the general one as a whole; no field is merged from the other.
    const std::string own = Num(engine) + "." + op;
    return scripted::HasReply(own) ? scripted::ReplyFor(own) : scripted::ReplyFor(op);
}

// Runs callbacks on a thread of its own, so a caller gets its result without a callback nested
// inside the call. Room and runtime have one worker each, so events have an order within one
// worker but none between the two.
class EventWorker
{
public:
    EventWorker()
    {
        m_thread = std::thread([this] {
            // Linux allows 15 characters for a thread name and this has 12. Record stores the name
            // with the call, so a test can tell calls made from inside a callback from the others.
            pthread_setname_np(pthread_self(), "ScriptEvents");
            Run();
        });
    }
    ~EventWorker() { Stop(); }

    void Post(int delayMs, std::function<void()> task)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // After Stop a task is dropped without notice; the caller is not told that its callback
        // will not come.
        if (m_stopping) {
            return;
        }
        // The delay counts from now, but just the front of the queue is ever looked at. A task
        // with delay 0 posted behind one with delay 500 therefore runs after it, about 500 ms
        // later.
        m_tasks.push_back(
            {std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), std::move(task)});
        m_changed.notify_all();
    }
    // Drops what is queued and joins.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stopping = true;
            // Tasks still waiting are never run. One already running is not cut short: the join
            // below waits for its end, so the caller must not hold a lock which that task needs.
            m_tasks.clear();
            m_changed.notify_all();
        }
        // Not joinable after an earlier Stop, so calling it again, as a destructor does after
        // UninitRoom or UninitRuntime, does nothing more.
        if (m_thread.joinable()) {
            // A thread cannot join itself, so when Stop is reached from inside a task the thread
            // is detached instead.
            if (m_thread.get_id() == std::this_thread::get_id()) {
                m_thread.detach();
            } else {
                m_thread.join();
            }
        }
    }

private:
    struct Task
    {
        std::chrono::steady_clock::time_point due;
        std::function<void()> run;
    };
    void Run()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        while (!m_stopping) {
            if (m_tasks.empty()) {
                m_changed.wait(guard);
                continue;
            }
            // A copy, not a reference: the wait releases the lock, and Stop may clear the queue in
            // that time.
            const auto due = m_tasks.front().due;
            if (std::chrono::steady_clock::now() < due) {
                m_changed.wait_until(guard, due);
                // Goes round again instead of running the task, because the wake-up may come from
                // a new post or from Stop rather than from the due time.
                continue;
            }
            // Moved out and popped while the lock is held, so a Stop during the run clears the
            // queue without touching the running task.
            Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            // Runs without the lock, so that a callback may call back into the room or runtime and
            // post further tasks.
            guard.unlock();
            task.run();
            guard.lock();
        }
    }

    // Guards the queue and the stop flag.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Task> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};

// One UTF-16 unit per byte, with no UTF-8 decoding, so it suits ASCII text such as the synthetic
// names and ids.
std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// One device of the device manager's lists, as the script describes it.
class ScriptedListedDevice : public com::ObjectRoot, public IAVDevice
{
public:
    using Interfaces = com::InterfaceMap<IAVDevice>;

    // Has to run before the device is handed out. The getters return pointers into the two strings
    // made here, which hold good while the object lives and Setup is not run again.
    void Setup(const scripted::Device& d)
    {
        m_device = d;
        m_idText = Widen(d.idText);
        m_name = Widen(d.name);
        // The device's own type picks the base, not the list it stands in. The synthetic camera
        // list ends with a device of type 4 and index 2; being neither microphone nor speaker, it
        // gets kCameraIdBase + 2.
        const std::uint64_t base = d.type == AVDeviceMic       ? kMicIdBase
                                   : d.type == AVDeviceSpeaker ? kSpeakerIdBase
                                                               : kCameraIdBase;
        m_id = base + std::uint64_t(d.index);
    }
    std::uint64_t GetID() override { return m_id; }
    std::uint64_t GetDefaultMicID() override { return 0; }
    std::uint64_t GetDefaultSpeakerID() override { return 0; }
    EAVDeviceType GetType() override { return EAVDeviceType(m_device.type); }
    const char16_t* GetName() override { return m_name.c_str(); }
    const char16_t* GetIDText() override { return m_idText.c_str(); }
    const char16_t* GetKey() override { return m_idText.c_str(); }
    const char16_t* GetEngineDeviceID() override { return m_idText.c_str(); }
    HRESULT SetUserData1(std::int32_t) override { return com::S_OK; }
    std::int32_t GetUserData1() override { return 0; }
    HRESULT SetUserData2(std::int32_t) override { return com::S_OK; }
    std::int32_t GetUserData2() override { return 0; }
    std::int32_t GetDefaultFlag1() override { return m_device.flag1; }
    std::int32_t GetDefaultFlag2() override { return m_device.flag2; }

private:
    scripted::Device m_device;
    std::u16string m_idText;
    std::u16string m_name;
    std::uint64_t m_id = 0;
};

// A fixed list for the caller of GetDevices. It holds references to its items, so the devices live
// at least as long as the array.
class ScriptedArray : public com::ObjectRoot, public com::IObjectArray
{
public:
    using Interfaces = com::InterfaceMap<com::IObjectArray>;

    void Add(IUnknown* item) { m_items.push_back(item); }
    HRESULT GetCount(std::uint32_t* count) override
    {
        if (count == nullptr) {
            return com::E_POINTER;
        }
        *count = std::uint32_t(m_items.size());
        return com::S_OK;
    }
    HRESULT GetAt(std::uint32_t index, com::REFIID iid, void** out) override
    {
        if (out == nullptr) {
            return com::E_POINTER;
        }
        *out = nullptr;
        // Valid positions are 0 to the count minus 1. With three items, index 3 is refused and the
        // caller's pointer stays null.
        if (index >= m_items.size()) {
            return com::E_INVALIDARG;
        }
        // Gives the caller a reference of its own in the interface it asked for, or the error if
        // the item lacks that interface.
        return m_items[index]->QueryInterface(iid, out);
    }

private:
    std::vector<com::ComPtr<IUnknown>> m_items;
};

// The device manager's lists, as the script describes them.
HRESULT ListDevices(EAVDeviceType type, com::IObjectArray** out)
{
    if (out == nullptr) {
        return com::E_POINTER;
    }
    *out = nullptr;
    // Checked before an array is made, so a refused list leaves the caller's pointer null. An
    // empty list is a different case: it succeeds with an array of count 0.
    if (scripted::DeviceListFails(int(type))) {
        return com::E_FAIL;
    }
    com::ComObject<ScriptedArray>* array = nullptr;
    HRESULT hr = com::ComObject<ScriptedArray>::CreateInstance(&array);
    if (com::Failed(hr)) {
        return hr;
    }
    // Holds the array while it is being filled. Detach at the end passes this reference to the
    // caller, who then has to release it.
    com::ComPtr<com::IObjectArray> hold(static_cast<com::IObjectArray*>(array));
    for (const scripted::Device& d : scripted::Devices(int(type))) {
        com::ComObject<ScriptedListedDevice>* device = nullptr;
        // A device that cannot be made is left out and the list goes on, so the count may be
        // smaller than the script's.
        if (com::Succeeded(com::ComObject<ScriptedListedDevice>::CreateInstance(&device))) {
            device->Setup(d);
            // Keeps the new device alive until the array has taken its own reference; this one
            // goes at the end of the pass.
            com::ComPtr<IUnknown> item(static_cast<IAVDevice*>(device));
            array->Add(item.Get());
        }
    }
    *out = hold.Detach();
    return com::S_OK;
}

// Carries a user id from the service to the runtime: what SetUserID stores, StartAVRuntime reads
// back and puts in the record.
class ScriptedEndpoint : public com::ObjectRoot, public IAVEndpointLocal
{
public:
    using Interfaces = com::InterfaceMap<com::Face<IAVEndpoint, IAVEndpointLocal>, IAVEndpointLocal>;

    ScriptedEndpoint() { scripted::ObjectMade(); }
    ~ScriptedEndpoint() { scripted::ObjectGone(); }

    std::uint64_t GetUserID() override { return m_id; }
    HRESULT GetAttachedObject(IUnknown** out) override
    {
        // The pointer is cleared even though the call is refused, so a caller that looks at it
        // finds null and not an old value.
        if (out) {
            *out = nullptr;
        }
        return com::E_NOTIMPL;
    }
    HRESULT GetStreams(EAVStreamType, IObjectCollection** out) override
    {
        if (out) {
            *out = nullptr;
        }
        return com::E_NOTIMPL;
    }
    HRESULT ReservedEndpoint1(std::int32_t, std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    HRESULT SetUserID(std::uint64_t id) override
    {
        m_id = id;
        return com::S_OK;
    }
    HRESULT SetAttachedObject(IUnknown*) override { return com::S_OK; }

private:
    std::uint64_t m_id = 0;
};

class ScriptedRoom : public com::ObjectRoot,
                     public IAVRoom,
                     public IAVRoomConfig,
                     public com::ConnectionPointContainerImpl
{
public:
    using Interfaces = com::InterfaceMap<IAVRoom, IAVRoomConfig, com::IConnectionPointContainer>;

    ScriptedRoom()
    {
        // Names the four callback interfaces a client can subscribe to on a room. Raise reaches
        // its sinks through these, so a new kind of callback needs its id here as well.
        InitConnectionPoints(ObjectLock(),
                             {IAVRoomCallback::kIid, IAVSDKErrorCallback::kIid,
                              IAVRoomSpeechGradingCallback::kIid, IAVRoomScreenCaptureCallback::kIid});
        scripted::ObjectMade();
    }
    ~ScriptedRoom()
    {
        // Tasks on the worker use this object through a plain pointer, so the worker is stopped
        // before the members go. LiveObjects drops after that.
        m_events.Stop();
        scripted::ObjectGone();
    }
    // Call this right after creation. Until then the engine number is 0, and calls would be
    // recorded as "0.InitRoom" and answered by the wrong script keys.
    void Setup(int engine, std::uint64_t id)
    {
        m_engine = engine;
        m_id = id;
    }
    int Engine() const { return m_engine; }

    std::uint64_t GetRoomID() override { return m_id; }
    HRESULT InitRoom(IUnknown*) override { return Simple("InitRoom"); }
    // No event after this: the last reference then goes on its owner's
    // thread, never on the event thread.
    HRESULT UninitRoom() override
    {
        // Done before the object lock is taken: an audio event in progress needs that lock, and
        // joining its thread while holding it would never end.
        m_events.Stop();
        {
            std::lock_guard<std::recursive_mutex> guard(ObjectLock());
            m_audioSink.Reset();
        }
        // Recorded after the worker has stopped, so a test that sees this call in the record knows
        // that the room's queued events are gone.
        return Simple("UninitRoom");
    }
    HRESULT EnterRoom() override { return WithCallback("EnterRoom", &IAVRoomCallback::OnEnterRoom); }
    HRESULT LeaveRoom() override { return WithCallback("LeaveRoom", &IAVRoomCallback::OnLeaveRoom); }
    HRESULT GetRoomExtraInfo(IUnknown** out) override
    {
        if (out) {
            *out = nullptr;
        }
        return com::E_NOTIMPL;
    }
    HRESULT SwitchRoomMode(EAVRoomMode mode) override
    {
        Note("SwitchRoomMode(" + Num(int(mode)) + ")");
        return com::S_OK;
    }
    // Answered from the script and not recorded; a key without a value gives an empty string.
    std::string GetClientInfo(const std::string& key) override { return scripted::ClientInfo(key); }
    HRESULT SetTriaClassBitrate(std::int32_t& camera, std::int32_t& frame, std::int32_t& capture) override
    {
        Note("SetTriaClassBitrate(" + Num(camera) + "," + Num(frame) + "," + Num(capture) + ")");
        return com::S_OK;
    }

    HRESULT SetValue(const char16_t* key, const char16_t* value) override
    {
        Note("SetValue(" + Narrow(key) + "=" + Narrow(value) + ")");
        return com::S_OK;
    }
    HRESULT GetValue(const char16_t*, char16_t*, ULONG) override { return com::E_NOTIMPL; }

    // An event pushed by a test.
    void Raise(const std::string& event, long long a, long long b)
    {
        // Runs on the thread that called Inject and merely posts, so the sinks are not called
        // under the injector's lock. An event name that no branch knows is ignored, although
        // Inject has returned true.
        if (event == "enter") {
            m_events.Post(0, [this, a] { RaiseRoom(&IAVRoomCallback::OnEnterRoom, int(a)); });
        } else if (event == "leave") {
            m_events.Post(0, [this, a] { RaiseRoom(&IAVRoomCallback::OnLeaveRoom, int(a)); });
        } else if (event == "capturestage") {
            RaiseCaptureStage(int(a));
        } else if (event == "audiodata") {
            m_events.Post(0, [this, a, b] { RaiseAudioData(int(a), int(b)); });
        } else if (event == "defaultdevice" || event == "devicestatus") {
            const bool isDefault = event == "defaultdevice";
            m_events.Post(0, [this, a, b, isDefault] {
                // The number becomes the id text: 10000001 turns into "10000001", the form the
                // synthetic devices use. The string lives just for this task, so a sink has to
                // copy it to keep it.
                const std::u16string id = Widen(Num(b));
                com::RelayToSinks<IAVRoomCallback>(static_cast<IAVRoom*>(this), [&](IAVRoomCallback* s) {
                    if (isDefault) {
                        s->OnDefaultDeviceChanged(std::int32_t(a), id.c_str());
                    } else {
                        s->OnDeviceStateChanged(std::int32_t(a), id.c_str());
                    }
                });
            });
        } else if (event == "devicevolume") {
            m_events.Post(0, [this, a, b] {
                com::RelayToSinks<IAVRoomCallback>(static_cast<IAVRoom*>(this), [&](IAVRoomCallback* s) {
                    s->OnDeviceVolume(std::int32_t(a), std::int32_t(b));
                });
            });
        } else if (event == "sdkerror") {
            m_events.Post(0, [this, a, b] {
                com::RelayToSinks<IAVSDKErrorCallback>(
                    static_cast<IAVRoom*>(this),
                    [&](IAVSDKErrorCallback* s) { s->OnSdkErrorCode(std::uint32_t(a), std::uint32_t(b)); });
            });
        }
    }

protected:
    void Note(const std::string& call) { scripted::Record(Num(m_engine) + "." + call); }
    HRESULT Simple(const char* op)
    {
        // Recorded without brackets, as "12.InitRoom", and not held up by HoldControls, unlike the
        // calls that go through Control.
        Note(op);
        return ReplyOf(m_engine, op).hr;
    }
    // Records "<engine>.<op>(args)" and answers the script's result for op.
    HRESULT Control(const char* op, const std::string& args = std::string())
    {
        // The brackets are there even without arguments. A wait for "12.StopVideo" is also
        // satisfied by "12.StopVideoWizard()", while "12.StopVideo(" matches that one call. The
        // script key has neither brackets nor arguments.
        Note(std::string(op) + "(" + args + ")");
        // Comes after the recording, so a test can wait for the call to appear and know that it is
        // being held. When the limit runs out the call simply goes on.
        scripted::WaitWhileControlsHeld(kControlHoldLimitMs);
        // Read after the wait, so a reply that the test sets while the call is held still counts
        // for it.
        return ReplyOf(m_engine, op).hr;
    }
    void RaiseCaptureStage(int stage)
    {
        m_events.Post(0, [this, stage] {
            com::RelayToSinks<IAVRoomScreenCaptureCallback>(
                static_cast<IAVRoom*>(this), [&](IAVRoomScreenCaptureCallback* s) {
                    s->OnScreenCaptureStateChanged(EScreenCaptureState(stage));
                });
        });
    }
    // One 10 ms frame of 16-bit samples, counting up from 1.
    void RaiseAudioData(int channels, int sampleRate)
    {
        com::ComPtr<IAVAudioDataCallback> sink;
        {
            // The reference is copied under the lock and the sink called without it, so a slow
            // sink does not block StopAudioDataCallback. A frame that has got this far may still
            // be delivered after that call; the copy keeps the sink alive for it.
            std::lock_guard<std::recursive_mutex> guard(ObjectLock());
            sink = m_audioSink;
        }
        if (!sink) {
            return;
        }
        // Samples for 10 ms over all channels: 48000 Hz with 2 channels gives 480 * 2 = 960
        // samples, or 1920 bytes. The rate is divided first, so 11025 Hz counts as 110 samples per
        // channel.
        const int samples = sampleRate / 100 * channels;
        // A zero or negative rate or channel count gives an empty frame; without the test a
        // negative number would become a huge size.
        std::vector<std::int16_t> pcm(std::size_t(samples > 0 ? samples : 0));
        for (std::size_t i = 0; i < pcm.size(); ++i) {
            pcm[i] = std::int16_t(i + 1);
        }
        AVWaveFormat format;
        format.channels = std::uint16_t(channels);
        format.samplesPerSec = std::uint32_t(sampleRate);
        format.bitsPerSample = 16;
        AVFrameRecord frame;
        // The record points at the local samples and format, so they are valid during the callback
        // alone and a sink must copy what it keeps.
        frame.data = pcm.data();
        frame.dataBytes = std::uint32_t(pcm.size() * sizeof(std::int16_t));
        frame.format = &format;
        frame.formatBytes = sizeof(format);
        // Filled in by the sink; its value is not looked at.
        HRESULT result = com::E_FAIL;
        sink->OnAudioData(0, 0, &frame, &result);
    }

    // Set by the control room's StartAudioDataCallback and guarded by the object lock. A plain
    // room has no way to set it, so "audiodata" does nothing there.
    com::ComPtr<IAVAudioDataCallback> m_audioSink;

private:
    void RaiseRoom(void (IAVRoomCallback::*method)(std::uint64_t, std::int32_t), int code)
    {
        com::RelayToSinks<IAVRoomCallback>(static_cast<IAVRoom*>(this),
                                           [&](IAVRoomCallback* s) { (s->*method)(m_id, code); });
    }
    // Separates the call's own result from the result its callback brings. With hr 0, code 7 and
    // delayMs 200 the call succeeds at once, and the sinks get code 7 with the room id some 200 ms
    // later on the event thread.
    HRESULT WithCallback(const char* op, void (IAVRoomCallback::*method)(std::uint64_t, std::int32_t))
    {
        Note(op);
        const scripted::Reply reply = ReplyOf(m_engine, op);
        // A call that fails outright raises no callback, whatever code the script holds.
        if (com::Failed(reply.hr)) {
            return reply.hr;
        }
        // With never set the call succeeds and nothing follows, which lets a test drive the
        // caller's timeout.
        if (!reply.never) {
            // With no delay the callback may run before this method has returned, so callers must
            // be ready for it before they make the call.
            m_events.Post(reply.delayMs, [this, method, code = reply.code] { RaiseRoom(method, code); });
        }
        return reply.hr;
    }

    int m_engine = 0;
    std::uint64_t m_id = 0;
    EventWorker m_events;
};

// The audio devices of the control room: every call recorded as
// "<engine>.Mic.<call>" or "<engine>.Speaker.<call>".
template <class I> class ScriptedAudioDevice : public com::ObjectRoot, public I
{
public:
    // Needed before use: the type decides both the fixed id and whether calls are recorded under
    // Mic or Speaker.
    void Setup(int engine, EAVDeviceType type)
    {
        m_engine = engine;
        m_type = type;
    }

    // The same numbers as the first microphone and the first speaker of the synthetic lists.
    std::uint64_t GetID() override { return m_type == AVDeviceMic ? 10000000 : 30000000; }
    std::uint64_t GetDefaultMicID() override { return 10000000; }
    std::uint64_t GetDefaultSpeakerID() override { return 30000000; }
    EAVDeviceType GetType() override { return m_type; }
    const char16_t* GetName() override { return u"scripted"; }
    const char16_t* GetIDText() override { return u"scripted"; }
    const char16_t* GetKey() override { return u"scripted"; }
    const char16_t* GetEngineDeviceID() override { return u"scripted"; }
    HRESULT SetUserData1(std::int32_t) override { return com::S_OK; }
    std::int32_t GetUserData1() override { return 0; }
    HRESULT SetUserData2(std::int32_t) override { return com::S_OK; }
    std::int32_t GetUserData2() override { return 0; }
    std::int32_t GetDefaultFlag1() override { return 0; }
    std::int32_t GetDefaultFlag2() override { return 0; }
    HRESULT SetVolume(ULONG volume) override
    {
        return Note("SetVolume(" + Num(static_cast<unsigned long>(volume)) + ")");
    }
    // Fixed, whatever SetVolume was given; the record is the place to check a volume that was set.
    ULONG GetVolume() override { return 0; }
    HRESULT SetMute(std::int32_t mute, std::int32_t closeDevice) override
    {
        return Note("SetMute(" + Num(mute) + "," + Num(closeDevice) + ")");
    }
    std::int32_t IsUnmuted() override { return 1; }

protected:
    HRESULT Note(const std::string& call)
    {
        // Gives lines such as "12.Mic.SetMute(1,0)". Success is fixed here: the script's replies
        // and HoldControls have no effect on these devices.
        scripted::Record(Num(m_engine) + (m_type == AVDeviceMic ? ".Mic." : ".Speaker.") + call);
        return com::S_OK;
    }

    int m_engine = 0;
    EAVDeviceType m_type = AVDeviceMic;
};

// Lists the two base interfaces beside its own, because MakeAudioDevice asks for the object as an
// IAVDevice.
class ScriptedMic : public ScriptedAudioDevice<IAVDeviceAudioMic>
{
public:
    using Interfaces = com::InterfaceMap<com::Face<IAVDevice, IAVDeviceAudioMic>,
                                         com::Face<IAVDeviceAudio, IAVDeviceAudioMic>, IAVDeviceAudioMic>;
    // The enhancement level the engine reports until one is set.
    ULONG GetEnhanceLevel() override { return m_enhance; }
    HRESULT SetEnhanceLevel(ULONG level) override
    {
        m_enhance = level;
        return Note("SetEnhanceLevel(" + Num(static_cast<unsigned long>(level)) + ")");
    }

private:
    ULONG m_enhance = 3;
};

class ScriptedSpeaker : public ScriptedAudioDevice<IAVDeviceAudioSpeaker>
{
public:
    using Interfaces =
        com::InterfaceMap<com::Face<IAVDevice, IAVDeviceAudioSpeaker>,
                          com::Face<IAVDeviceAudio, IAVDeviceAudioSpeaker>, IAVDeviceAudioSpeaker>;
};

// Expects the caller to have checked and cleared out. The device is set up before the query, so
// nobody can see it without its engine and type.
template <class D> HRESULT MakeAudioDevice(int engine, EAVDeviceType type, IAVDevice** out)
{
    com::ComObject<D>* made = nullptr;
    const HRESULT hr = com::ComObject<D>::CreateInstance(&made);
    if (com::Failed(hr)) {
        return hr;
    }
    made->Setup(engine, type);
    // The reference taken by this query is the one the caller receives and must release.
    return made->QueryInterface(IAVDevice::kIid, reinterpret_cast<void**>(out));
}

// The room with the control interfaces the media manager's operations use.
class ScriptedControlRoom : public ScriptedRoom,
                            public IAVRoomVideoCtrl,
                            public IAVRoomVideoCtrlEx,
                            public IAVRoomVideoEncodeCtrl,
                            public IAVRoomAudioCtrl,
                            public IAVRoomAudioCtrlEx,
                            public IAVRoomKaraokeCtrl,
                            public IAVRoomRecord,
                            public IAVRoomSpeechGrading,
                            public IAVRoomNetwork,
                            public IAVRoomScreenCapture,
                            public IAVScreenSharing,
                            public IAVDataControl,
                            public IAVRoomTest,
                            public IAVRoomTestEx,
                            public IAVRoomAutoTest
{
public:
    using Interfaces =
        com::InterfaceMap<IAVRoom, IAVRoomConfig, com::IConnectionPointContainer, IAVRoomVideoCtrl,
                          IAVRoomVideoCtrlEx, IAVRoomVideoEncodeCtrl, IAVRoomAudioCtrl, IAVRoomAudioCtrlEx,
                          IAVRoomKaraokeCtrl, IAVRoomRecord, IAVRoomSpeechGrading, IAVRoomNetwork,
                          IAVRoomScreenCapture, IAVScreenSharing, IAVDataControl, IAVRoomTest, IAVRoomTestEx,
                          IAVRoomAutoTest>;

    // IAVRoomTestEx
    HRESULT StartAudioWizard(std::uint64_t mic, std::uint64_t speaker) override
    {
        return Control("StartAudioWizard", Num(mic) + "," + Num(speaker));
    }
    HRESULT StopAudioWizard() override { return Control("StopAudioWizard"); }
    HRESULT StartVideoWizard(std::uint64_t camera, AVWindow window) override
    {
        // The cast picks the 64-bit form of Num, so a window handle is recorded in full as a
        // decimal number.
        return Control("StartVideoWizard", Num(camera) + "," + Num(static_cast<unsigned long long>(window)));
    }
    HRESULT StopVideoWizard() override { return Control("StopVideoWizard"); }
    // Three values each, counting up from 1 and 11.
    HRESULT GetRTTStatics(std::int32_t* first, std::uint32_t firstCount, std::int32_t* second,
                          std::uint32_t secondCount) override
    {
        // Writes at most three values and no more than the caller has room for: a count of 2 gives
        // 1 and 2, a count of 5 gives 1, 2, 3 and leaves the rest untouched. A null array is
        // skipped. The values are written even if the script makes the call fail.
        for (std::uint32_t i = 0; first != nullptr && i < firstCount && i < 3; ++i) {
            first[i] = std::int32_t(i + 1);
        }
        for (std::uint32_t i = 0; second != nullptr && i < secondCount && i < 3; ++i) {
            second[i] = std::int32_t(i + 11);
        }
        return Control("GetRTTStatics", Num(static_cast<unsigned long>(firstCount)) + "," +
                                            Num(static_cast<unsigned long>(secondCount)));
    }

    // IAVRoomAutoTest: takes both strings over.
    HRESULT SendMsg(std::int32_t type, BSTR first, BSTR second) override
    {
        // The strings are read for the record before they are freed. They are freed whatever the
        // result, so a caller must not use or free them after this call, even when it fails.
        const HRESULT hr = Control("SendMsg", Num(type) + "," + Narrow(first) + "," + Narrow(second));
        com::SysFreeString(first);
        com::SysFreeString(second);
        return hr;
    }

    // IAVRoomTest
    HRESULT StartMicrophoneWizard(std::uint64_t mic, std::uint64_t speaker) override
    {
        return Control("StartMicrophoneWizard", Num(mic) + "," + Num(speaker));
    }
    HRESULT StopMicrophoneWizard() override { return Control("StopMicrophoneWizard"); }
    HRESULT SetMicEnhanceLevel(ULONG level) override
    {
        return Control("SetMicEnhanceLevel", Num(static_cast<unsigned long>(level)));
    }
    HRESULT StartSpeakerWizard(std::uint64_t speaker, const char16_t* wave) override
    {
        return Control("StartSpeakerWizard", Num(speaker) + "," + Narrow(wave));
    }
    HRESULT StopSpeakerWizard() override { return Control("StopSpeakerWizard"); }
    HRESULT StartCameraPreview(std::uint64_t camera, AVWindow window) override
    {
        return Control("StartCameraPreview",
                       Num(camera) + "," + Num(static_cast<unsigned long long>(window)));
    }
    HRESULT StartTestCameraPreview(std::uint64_t camera, AVWindow window) override
    {
        return Control("StartTestCameraPreview",
                       Num(camera) + "," + Num(static_cast<unsigned long long>(window)));
    }
    HRESULT StopCameraPreview() override { return Control("StopCameraPreview"); }
    HRESULT StopTestCameraPreview() override { return Control("StopTestCameraPreview"); }

    // IAVRoomVideoCtrl
    HRESULT SetVideoCaptureDevice(std::uint64_t id) override
    {
        return Control("SetVideoCaptureDevice", Num(id));
    }
    HRESULT GetVideoCaptureDevice(IAVDevice** out) override
    {
        // Calls that are not implemented are not recorded either, so a test learns of them from
        // the result alone.
        if (out) {
            *out = nullptr;
        }
        return com::E_NOTIMPL;
    }
    HRESULT SetVideoPreviewWnd(std::uint64_t user, AVWindow window) override
    {
        return Control("SetVideoPreviewWnd", Num(user) + "," + Num(static_cast<unsigned long long>(window)));
    }
    AVWindow GetVideoPreviewWnd(std::uint64_t) override { return 0; }
    HRESULT StartVideo() override { return Control("StartVideo"); }
    HRESULT StopVideo() override { return Control("StopVideo"); }
    HRESULT PublishVideo(std::int32_t publish) override { return Control("PublishVideo", Num(publish)); }
    HRESULT SubscribeVideo(std::int32_t enable) override { return Control("SubscribeVideo", Num(enable)); }
    HRESULT SetVideoFeature(EAVRoomVideoFeature, std::intptr_t) override { return com::E_NOTIMPL; }
    HRESULT GetVideoFeature(EAVRoomVideoFeature, std::intptr_t*) override { return com::E_NOTIMPL; }
    HRESULT EnableMirrorMode(bool enable) override { return Control("EnableMirrorMode", Num(int(enable))); }
    HRESULT OnCameraHorMirror(const std::uint64_t& user, const bool& mirror) override
    {
        return Control("OnCameraHorMirror", Num(user) + "," + Num(int(mirror)));
    }
    HRESULT OnCameraVerMirror(const std::uint64_t& user, const bool& mirror) override
    {
        return Control("OnCameraVerMirror", Num(user) + "," + Num(int(mirror)));
    }
    HRESULT ChangeCameraDevice(std::uint64_t id) override { return Control("ChangeCameraDevice", Num(id)); }
    HRESULT OnRefreshLocalCameraList() override { return Control("OnRefreshLocalCameraList"); }
    HRESULT OnRestoreLocalVideo(std::uint64_t id) override { return Control("OnRestoreLocalVideo", Num(id)); }

    // IAVRoomVideoCtrlEx
    HRESULT ReservedVideoEx1(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        // The reserved slots answer this without touching the record or the script.
        return com::E_NOTIMPL;
    }
    HRESULT ReservedVideoEx2(std::int32_t, std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    HRESULT SetVideoStreamPreviewWnd(std::uint64_t user, std::uint64_t stream, AVWindow window) override
    {
        return Control("SetVideoStreamPreviewWnd",
                       Num(user) + "," + Num(stream) + "," + Num(static_cast<unsigned long long>(window)));
    }
    HRESULT ReservedVideoEx3(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::E_NOTIMPL;
    }
    HRESULT ReservedVideoEx4(std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    HRESULT ReservedVideoEx5(std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    HRESULT ReservedVideoEx6(std::int32_t, std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    HRESULT SubscribeVideoStream(std::uint64_t user, std::int32_t subscribe) override
    {
        return Control("SubscribeVideoStream", Num(user) + "," + Num(subscribe));
    }
    HRESULT ReservedVideoEx8(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::E_NOTIMPL;
    }
    HRESULT ReservedVideoEx9(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::E_NOTIMPL;
    }

    // IAVRoomVideoEncodeCtrl
    HRESULT ResetEncodeResolution(std::int32_t width, std::int32_t height) override
    {
        return Control("ResetEncodeResolution", Num(width) + "," + Num(height));
    }
    HRESULT ChangeRender(const char16_t*, AVWindow) override { return com::E_NOTIMPL; }

    // IAVRoomAudioCtrl
    HRESULT SetAudioDevice(EAVDeviceType type, std::uint64_t id) override
    {
        return Control("SetAudioDevice", Num(int(type)) + "," + Num(id));
    }
    HRESULT GetAudioDevice(EAVDeviceType type, IAVDevice** out) override
    {
        if (out == nullptr) {
            return com::E_POINTER;
        }
        *out = nullptr;
        // Cameras and unknown kinds have no audio device and are refused, with the caller's
        // pointer already null.
        if (type != AVDeviceMic && type != AVDeviceSpeaker) {
            return com::E_INVALIDARG;
        }
        // Makes a new device on every call, so what is set on one lasts as long as that object.
        // After SetEnhanceLevel(5), a microphone fetched anew reports 3 again.
        return type == AVDeviceMic ? MakeAudioDevice<ScriptedMic>(Engine(), type, out)
                                   : MakeAudioDevice<ScriptedSpeaker>(Engine(), type, out);
    }
    HRESULT SetAudioFeature(EAVRoomAudioFeature feature, std::intptr_t value) override
    {
        return Control("SetAudioFeature", Num(int(feature)) + "," + Num(static_cast<long long>(value)));
    }
    HRESULT GetAudioFeature(EAVRoomAudioFeature, std::intptr_t*) override { return com::E_NOTIMPL; }
    HRESULT StartAudio(std::int32_t publish) override { return Control("StartAudio", Num(publish)); }
    HRESULT StopAudio() override { return Control("StopAudio"); }
    HRESULT PublishAudio(std::int32_t publish) override { return Control("PublishAudio", Num(publish)); }
    HRESULT SubscribeAudio(std::int32_t enable) override { return Control("SubscribeAudio", Num(enable)); }
    HRESULT ChangeMicDevice(std::uint64_t id) override { return Control("ChangeMicDevice", Num(id)); }
    HRESULT ChangeSpeakerDevice(std::uint64_t id) override { return Control("ChangeSpeakerDevice", Num(id)); }
    HRESULT SetSystemSpeakerVolume(std::uint32_t volume) override
    {
        return Control("SetSystemSpeakerVolume", Num(static_cast<unsigned long>(volume)));
    }
    // Fixed levels: 70 for the system speaker, 60 for a device.
    HRESULT GetSystemSpeakerVolume(std::uint32_t* volume) override
    {
        if (volume == nullptr) {
            // The volume getters bypass the script: they are not recorded, and the one way to make
            // them fail is a null pointer.
            return com::E_POINTER;
        }
        *volume = 70;
        return com::S_OK;
    }
    HRESULT GetVolume(EAVDeviceType, std::uint32_t* volume) override
    {
        if (volume == nullptr) {
            return com::E_POINTER;
        }
        *volume = 60;
        return com::S_OK;
    }
    HRESULT SetQZPlayerStatus(std::int32_t status) override
    {
        return Control("SetQZPlayerStatus", Num(status));
    }
    HRESULT SetEnableAiDeNoise(std::int32_t on) override { return Control("SetEnableAiDeNoise", Num(on)); }
    HRESULT SetEnableAiKrisp(std::int32_t on) override { return Control("SetEnableAiKrisp", Num(on)); }

    // IAVRoomAudioCtrlEx
    HRESULT ReservedAudioEx1(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::E_NOTIMPL;
    }
    HRESULT ReservedAudioEx2(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::E_NOTIMPL;
    }
    HRESULT ReservedAudioEx3(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::E_NOTIMPL;
    }
    HRESULT ReservedAudioEx4(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return com::E_NOTIMPL;
    }
    HRESULT ReservedAudioEx5(std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    HRESULT ReservedAudioEx6(std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    HRESULT ReservedAudioEx7(std::int32_t, std::int32_t, std::int32_t) override { return com::E_NOTIMPL; }
    HRESULT SubscribeAudioStream(std::uint64_t user, std::int32_t subscribe) override
    {
        return Control("SubscribeAudioStream", Num(user) + "," + Num(subscribe));
    }

    // IAVRoomKaraokeCtrl
    HRESULT KaraokeSetup(std::int32_t value, const char16_t* source) override
    {
        return Control("KaraokeSetup", Num(value) + "," + Narrow(source));
    }
    HRESULT KaraokeReset() override { return Control("KaraokeReset"); }

    // IAVRoomRecord
    HRESULT SetRecordMode(EAVRoomRecordMode mode) override
    {
        return Control("SetRecordMode", Num(int(mode)));
    }
    HRESULT SetRecordParam(std::int32_t kind, const char16_t* value) override
    {
        return Control("SetRecordParam", Num(kind) + "," + Narrow(value));
    }
    HRESULT StartRecord() override { return Control("StartRecord"); }
    HRESULT StopRecord() override { return Control("StopRecord"); }

    // IAVRoomSpeechGrading
    HRESULT BeginSpeechGrading(const char16_t* text) override
    {
        return Control("BeginSpeechGrading", Narrow(text));
    }
    HRESULT EndSpeechGrading(const char16_t* text) override
    {
        return Control("EndSpeechGrading", Narrow(text));
    }
    HRESULT StarPlayAudioFile(const char16_t* path) override
    {
        return Control("StarPlayAudioFile", Narrow(path));
    }
    HRESULT StopPlayAudioFile() override { return Control("StopPlayAudioFile"); }
    HRESULT StarPlayAudioUrl(const char16_t* url) override
    {
        return Control("StarPlayAudioUrl", Narrow(url));
    }
    HRESULT StopPlayAudioUrl() override { return Control("StopPlayAudioUrl"); }

    // IAVRoomNetwork
    HRESULT StartNetworkMonitor(ULONG items, ULONG elapseMs, IAVRoomNetworkCallback* callback) override
    {
        // The callback is neither kept nor called; the record shows whether one was passed, as in
        // "12.StartNetworkMonitor(3,1000,cb)". The pointer's value would differ from run to run
        // and could not be compared.
        return Control("StartNetworkMonitor", Num(static_cast<unsigned long>(items)) + "," +
                                                  Num(static_cast<unsigned long>(elapseMs)) + "," +
                                                  (callback != nullptr ? "cb" : "null"));
    }
    HRESULT StopNetworkMonitor() override { return Control("StopNetworkMonitor"); }

    // IAVRoomScreenCapture
    HRESULT OpenCapture() override
    {
        const HRESULT hr = Control("OpenCapture");
        // A failed open raises no stage. After a success the stage is posted to the event thread,
        // so it may reach the sinks before or after the caller has its result.
        if (com::Succeeded(hr)) {
            RaiseCaptureStage(1);
        }
        return hr;
    }
    HRESULT CloseCapture() override
    {
        const HRESULT hr = Control("CloseCapture");
        if (com::Succeeded(hr)) {
            RaiseCaptureStage(0);
        }
        return hr;
    }
    // Read like the engine input: the whole frame, once; counted, not recorded.
    HRESULT DeliverFrame(IRingBuffer* buffer, std::int32_t sizeBytes, std::int32_t width,
                         std::int32_t height) override
    {
        // The product is worked out in 64 bits: 40000 by 30000 at 4 bytes each is 4,800,000,000,
        // more than 32 bits hold. A 1920 by 1080 frame needs at least 8,294,400 bytes; a larger
        // size is accepted.
        if (buffer == nullptr || sizeBytes < 4 || width <= 0 || height <= 0 ||
            std::int64_t(sizeBytes) < std::int64_t(width) * height * 4) {
            return com::E_FAIL;
        }
        // The buffer is kept from frame to frame and resized when the size changes, so a steady
        // stream causes no allocation. It has no lock, so frames must come one at a time.
        if (m_frame.size() != std::size_t(sizeBytes)) {
            m_frame.assign(std::size_t(sizeBytes), 0);
        }
        const HRESULT hr = buffer->Read(m_frame.data(), sizeBytes, 0);
        // A frame that could not be read is not counted, so WaitForFrames counts just the frames
        // that really arrived.
        if (com::Failed(hr)) {
            return hr;
        }
        unsigned word = 0;
        // Copied rather than read through a cast pointer, since the buffer holds bytes. The size
        // check above ensures that four are there. The word is in the machine's own byte order.
        std::memcpy(&word, m_frame.data(), sizeof(word));
        scripted::CountFrame(word);
        return com::S_OK;
    }
    HRESULT DeliverRawFrame(std::int32_t format, const std::uint8_t* data, std::int32_t sizeBytes,
                            std::int32_t width, std::int32_t height) override
    {
        // Notes whether there was data but does not read it, unlike DeliverScreenFrame.
        return Control("DeliverRawFrame", Num(format) + "," + (data ? "data" : "null") + "," +
                                              Num(sizeBytes) + "," + Num(width) + "," + Num(height));
    }
    HRESULT StartScreenShot(AVWindow window, std::string text, std::int32_t left, std::int32_t top,
                            std::int32_t right, std::int32_t bottom) override
    {
        return Control("StartScreenShot", Num(static_cast<unsigned long long>(window)) + "," + text + "," +
                                              Num(left) + "," + Num(top) + "," + Num(right) + "," +
                                              Num(bottom));
    }
    HRESULT StopScreenShot() override { return Control("StopScreenShot"); }
    HRESULT UpdateScreenShotRegion(const std::int32_t* region) override
    {
        // A region that is not null must point to four values, all of which are read.
        return Control("UpdateScreenShotRegion", region == nullptr
                                                     ? std::string("null")
                                                     : Num(region[0]) + "," + Num(region[1]) + "," +
                                                           Num(region[2]) + "," + Num(region[3]));
    }

    // IAVScreenSharing
    HRESULT StartScreenSharing(std::int32_t& first, std::int32_t& width, std::int32_t& height) override
    {
        // The three references are recorded as they come in and left unchanged, so the caller
        // keeps its own width and height.
        return Control("StartScreenSharing", Num(first) + "," + Num(width) + "," + Num(height));
    }
    HRESULT StopScreenSharing() override { return Control("StopScreenSharing"); }
    // Reads every byte it is given, as an engine copying the frame would.
    HRESULT DeliverScreenFrame(const std::uint8_t* data, std::int32_t sizeBytes, std::int32_t width,
                               std::int32_t height) override
    {
        // The sum lets a test check the content without storing the frame: eight bytes of 255 give
        // "sum=2040". It is unsigned, so a large frame wraps round without undefined behaviour.
        // Null data gives 0.
        unsigned sum = 0;
        for (std::int32_t i = 0; data != nullptr && i < sizeBytes; ++i) {
            sum += data[i];
        }
        return Control("DeliverScreenFrame", Num(sizeBytes) + "," + Num(width) + "," + Num(height) +
                                                 ",sum=" + Num(static_cast<unsigned long>(sum)));
    }

    // IAVDataControl
    HRESULT StartVideoDataCallback(IAVVideoDataCallback*) override
    {
        // The callback is not kept, so no video data is ever delivered to it.
        return Control("StartVideoDataCallback");
    }
    HRESULT StopVideoDataCallback() override { return Control("StopVideoDataCallback"); }
    HRESULT StartAudioDataCallback(IAVAudioDataCallback* callback, bool direct) override
    {
        {
            // The lock covers just the assignment. Control may wait up to five seconds, and an
            // audio event needs this lock meanwhile. The sink is stored before the script is
            // asked, so it is in place even if the call is scripted to fail.
            std::lock_guard<std::recursive_mutex> guard(ObjectLock());
            m_audioSink = callback;
        }
        return Control("StartAudioDataCallback", Num(int(direct)));
    }
    HRESULT StopAudioDataCallback(bool) override
    {
        // Neither recorded nor scripted. Later "audiodata" events find no sink and do nothing.
        std::lock_guard<std::recursive_mutex> guard(ObjectLock());
        m_audioSink.Reset();
        return com::S_OK;
    }
    HRESULT AddCaptureStream(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                             std::int32_t) override
    {
        return com::E_NOTIMPL;
    }
    HRESULT DelCaptureStream(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                             std::int32_t) override
    {
        return com::E_NOTIMPL;
    }

private:
    // The last frame read by DeliverFrame.
    std::vector<std::uint8_t> m_frame;
};

class ScriptedRuntime : public com::ObjectRoot,
                        public IAVRuntime,
                        public IAVDeviceMgr,
                        public com::ConnectionPointContainerImpl
{
public:
    using Interfaces = com::InterfaceMap<IAVRuntime, IAVDeviceMgr, com::IConnectionPointContainer>;

    // IAVDeviceMgr
    HRESULT SetDeviceCache(const AVDeviceCacheRecord*) override { return com::S_OK; }
    HRESULT ClearDeviceCache() override { return com::S_OK; }
    HRESULT GetDevices(EAVDeviceType type, com::IObjectArray** out) override
    {
        // Not recorded; the lists are read from the script afresh each time, so a change by the
        // test shows in the next call.
        return ListDevices(type, out);
    }
    HRESULT RefreshDevices(EAVDeviceType) override { return com::S_OK; }

    ScriptedRuntime()
    {
        InitConnectionPoints(ObjectLock(), {IAVRuntimeCallback::kIid});
        scripted::ObjectMade();
        // There is one injector for the whole process, so events go to the runtime made last. It
        // holds a plain pointer, which the destructor has to withdraw.
        scripted::SetInjector(
            [this](const std::string& event, long long a, long long b) { Raise(event, a, b); });
    }
    ~ScriptedRuntime()
    {
        // Comes first: SetInjector waits for an injection in progress, and none can reach this
        // object afterwards. Then the worker is stopped, so no task is left to use the room and
        // host released below.
        scripted::SetInjector(nullptr);
        m_events.Stop();
        m_room.Reset();
        m_host.Reset();
        scripted::ObjectGone();
    }
    void SetEngine(int engine) { m_engine = engine; }

    HRESULT InitRuntime(IAVRuntimeHost* host) override
    {
        Note("InitRuntime");
        // The host is kept whatever result the script gives, and is not called by this runtime.
        // UninitRuntime or the destructor lets it go.
        m_host = host;
        return ReplyOf(m_engine, "InitRuntime").hr;
    }
    HRESULT UninitRuntime() override
    {
        Note("UninitRuntime");
        // Drops callbacks still waiting, such as a delayed one from StopAVRuntime. The worker does
        // not start again, so a later StartAVRuntime on this object may return success but brings
        // no callback. The room has its own worker and is not affected.
        m_events.Stop();
        m_host.Reset();
        return ReplyOf(m_engine, "UninitRuntime").hr;
    }
    HRESULT StartAVRuntime(IAVEndpoint* endpoint, std::uint64_t loginId, long style, long role, long scene,
                           std::int32_t asr) override
    {
        // A missing endpoint is recorded as user 0. The arguments are part of the recorded text
        // but not of the script key, which stays "StartAVRuntime".
        Note("StartAVRuntime(" + Num(endpoint ? endpoint->GetUserID() : 0) + "," + Num(loginId) + "," +
             Num(style) + "," + Num(role) + "," + Num(scene) + "," + Num(asr) + ")");
        return WithCallback("StartAVRuntime", &IAVRuntimeCallback::OnRuntimeStarted);
    }
    HRESULT StopAVRuntime() override
    {
        Note("StopAVRuntime");
        return WithCallback("StopAVRuntime", &IAVRuntimeCallback::OnRuntimeStoped);
    }
    HRESULT ChangeAudioCallbackMode(bool mix) override
    {
        // Recorded just when the room controls are on, so tests that use the plain room do not
        // find this call in their record.
        if (scripted::RoomControls()) {
            Note("ChangeAudioCallbackMode(" + Num(int(mix)) + ")");
        }
        return com::S_OK;
    }
    HRESULT GetAVRoom(std::uint64_t, IAVRoom** room) override
    {
        if (room == nullptr) {
            return com::E_POINTER;
        }
        *room = m_room.Get();
        // The caller gets a reference of its own. The id is not compared: the runtime keeps one
        // room at a time and returns that one.
        if (*room) {
            (*room)->AddRef();
        }
        return *room ? com::S_OK : com::E_FAIL;
    }
    HRESULT CreateAVRoom(std::uint64_t roomId, IAVRoom** room) override
    {
        // Recorded before the checks, so refused attempts show up in the record too.
        Note("CreateAVRoom(" + Num(roomId) + ")");
        if (room == nullptr) {
            return com::E_POINTER;
        }
        *room = nullptr;
        const scripted::Reply reply = ReplyOf(m_engine, "CreateAVRoom");
        if (com::Failed(reply.hr)) {
            return reply.hr;
        }
        // Decided when the room is made. A later SetRoomControls changes the rooms made after it,
        // not one that already exists.
        if (scripted::RoomControls()) {
            com::ComObject<ScriptedControlRoom>* made = nullptr;
            const HRESULT hr = com::ComObject<ScriptedControlRoom>::CreateInstance(&made);
            if (com::Failed(hr)) {
                return hr;
            }
            made->Setup(m_engine, roomId);
            // From here the runtime holds the new room, and its reference to an earlier one is
            // dropped. The caller's reference is added below.
            m_room = static_cast<IAVRoom*>(made);
        } else {
            com::ComObject<ScriptedRoom>* made = nullptr;
            const HRESULT hr = com::ComObject<ScriptedRoom>::CreateInstance(&made);
            if (com::Failed(hr)) {
                return hr;
            }
            made->Setup(m_engine, roomId);
            m_room = static_cast<IAVRoom*>(made);
        }
        *room = m_room.Get();
        (*room)->AddRef();
        return com::S_OK;
    }
    HRESULT DestroyAVRoom(std::uint64_t roomId) override
    {
        Note("DestroyAVRoom(" + Num(roomId) + ")");
        // Gives up the runtime's reference alone; the room lives on while the caller holds one.
        // The id is just recorded.
        m_room.Reset();
        return com::S_OK;
    }
    HRESULT GetVersion(char16_t* buffer, std::int32_t capacity) override
    {
        const std::string text = "scripted-" + Num(m_engine);
        // The terminator needs a place too: "scripted-12" has 11 characters, so a capacity of 11
        // is refused and 12 is enough. Nothing is written on refusal.
        if (buffer == nullptr || capacity <= int(text.size())) {
            return com::E_INVALIDARG;
        }
        for (std::size_t i = 0; i < text.size(); ++i) {
            buffer[i] = char16_t(text[i]);
        }
        buffer[text.size()] = 0;
        return com::S_OK;
    }

private:
    void Note(const std::string& call) { scripted::Record(Num(m_engine) + "." + call); }
    void RaiseRuntime(HRESULT (IAVRuntimeCallback::*method)(std::uint32_t), std::uint32_t code)
    {
        com::RelayToSinks<IAVRuntimeCallback>(static_cast<IAVRuntime*>(this),
                                              [&](IAVRuntimeCallback* s) { (s->*method)(code); });
    }
    // Like the room's method of this name, except that it records nothing: its callers have
    // already done so, with their arguments where there are any.
    HRESULT WithCallback(const char* op, HRESULT (IAVRuntimeCallback::*method)(std::uint32_t))
    {
        const scripted::Reply reply = ReplyOf(m_engine, op);
        if (com::Failed(reply.hr)) {
            return reply.hr;
        }
        if (!reply.never) {
            m_events.Post(reply.delayMs,
                          [this, method, code = std::uint32_t(reply.code)] { RaiseRuntime(method, code); });
        }
        return reply.hr;
    }
    void Raise(const std::string& event, long long a, long long b)
    {
        // Login, logout and reconnecting concern the runtime and run on its worker; every other
        // name is passed to the room, which knows its own events.
        if (event == "login") {
            m_events.Post(
                0, [this, a] { RaiseRuntime(&IAVRuntimeCallback::OnRuntimeStarted, std::uint32_t(a)); });
        } else if (event == "logout") {
            m_events.Post(
                0, [this, a] { RaiseRuntime(&IAVRuntimeCallback::OnRuntimeStoped, std::uint32_t(a)); });
        } else if (event == "reconnecting") {
            m_events.Post(0, [this] {
                com::RelayToSinks<IAVRuntimeCallback>(
                    static_cast<IAVRuntime*>(this),
                    [](IAVRuntimeCallback* s) { s->OnRuntimeReconnecting(); });
            });
        } else {
            // Room events go to the room's own worker; the room stays while a
            // reference is held here.
            com::ComPtr<IAVRoom> room;
            {
                std::lock_guard<std::recursive_mutex> guard(ObjectLock());
                room = m_room;
            }
            // Without a room the event is lost, and Inject still returns true.
            if (room) {
                // Valid because CreateAVRoom is the one place that fills m_room, and both classes
                // it makes derive from ScriptedRoom. Another kind of room stored there would break
                // this cast.
                static_cast<ScriptedRoom*>(room.Get())->Raise(event, a, b);
            }
        }
    }

    // Stands until SetEngine is called, which CreateRuntime does before anyone else gets the
    // object.
    int m_engine = 8;
    com::ComPtr<IAVRuntimeHost> m_host;
    com::ComPtr<IAVRoom> m_room;
    EventWorker m_events;
};

// The engine is a template argument because the entries in kObjects are plain function pointers,
// with no place to pass a number.
template <int Engine> HRESULT CreateRuntime(IUnknown* outer, com::REFIID iid, void** out)
{
    if (out == nullptr) {
        return com::E_POINTER;
    }
    *out = nullptr;
    if (outer != nullptr) {
        return com::CLASS_E_NOAGGREGATION;
    }
    // Asked after the argument checks, so a malformed request does not use up a refusal. The count
    // is shared by both engines: after FailClassObjects(1) the next creation fails, whichever
    // engine it is for.
    if (scripted::TakeClassObjectFailure()) {
        scripted::Record(Num(Engine) + ".CreateRefused");
        return com::E_FAIL;
    }
    // IUnknown is still answered, so a caller can get the object and then find that it lacks the
    // interface it wants.
    if (scripted::NoRuntimeInterface() && iid != IUnknown::kIid) {
        return com::E_NOINTERFACE;
    }
    com::ComObject<ScriptedRuntime>* made = nullptr;
    HRESULT hr = com::ComObject<ScriptedRuntime>::CreateInstance(&made);
    if (com::Failed(hr)) {
        return hr;
    }
    made->SetEngine(Engine);
    // Holds the object during the query. If the query succeeds, the caller's reference remains
    // after Release; if it fails, Release drops the last one and the object goes.
    made->AddRef();
    hr = made->QueryInterface(iid, out);
    made->Release();
    // Says that the object was made, not that the requested interface was found; the result tells
    // that.
    scripted::Record(Num(Engine) + ".Created");
    return hr;
}

HRESULT CreateEndpoint(IUnknown* outer, com::REFIID iid, void** out)
{
    // Endpoints are made outside the script: FailClassObjects does not refuse them and no creation
    // is recorded. They do count in LiveObjects.
    return com::CreateObject<ScriptedEndpoint>(outer, iid, out);
}

// Both engines share one runtime class and differ in the number it is given, which decides the
// record's prefix, the script keys and the version text. A further engine needs just a class id
// and an entry here.
const com::ObjectEntry kObjects[] = {
    {&CLSID_AVRTStrell8, &CreateRuntime<8>},
    {&kAgoraClsid, &CreateRuntime<12>},
    {&CLSID_AVEndpoint, &CreateEndpoint},
};

} // namespace

COM_DEFINE_ENTRY_POINTS(kObjects)
