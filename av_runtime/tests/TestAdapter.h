/*
 * Records the calls that reach an SDK adapter and the callbacks that reach the host's sinks, so
 * that a test can compare plain text lines and thread ids. Most adapter slots format their
 * arguments into one line, pass it to Note and return a result that the test can set beforehand.
 * The sinks do the same through a Journal. A line and its thread id are appended under one lock,
 * so equal indexes in the two lists belong to the same call. The result fields are read outside
 * that lock, so a test has to set them before another thread can call a slot.
 */
#pragma once

// An adapter without an engine that notes what reaches it (slot name,
// arguments, thread) and answers configured results; and sinks for the
// host's callbacks that note what they hear and on which thread.

#include "RuntimeTestSupport.h"
#include "base/TextConvert.h"
#include "runtime/StrelSDK.h"

#include <mutex>
#include <string>
#include <vector>

namespace avrt::test {

// A null pointer becomes "(null)", so a recorded line tells a null argument from an empty one.
inline std::string Narrow(const char16_t* text)
{
    // The std::string copies the bytes while the temporary converter still exists; its own pointer
    // would not outlive this statement.
    return text != nullptr ? std::string(CTextConvert(text).GetUtf8()) : std::string("(null)");
}

// Only CreateRoom passes on to the base class; the other overrides answer by themselves, and slots
// not overridden here keep the base behaviour.
class TestAdapter : public CStrelSDK
{
public:
    // The line is recorded whatever the configured result is, so a test can make a slot fail and
    // still see that it was reached.
    HRESULT InitSDK() override { return Note("InitSDK", m_initResult); }
    HRESULT UnInitSDK() override { return Note("UnInitSDK", m_uninitResult); }
    HRESULT Login(std::uint64_t endpointId, std::uint64_t loginId, long p1, long p2, long p3, int p4) override
    {
        // The six numbers follow the parameter order, separated by blanks: Login(1, 2, 3, 4, 5, 6)
        // is recorded as "Login 1 2 3 4 5 6".
        return Note("Login " + std::to_string(endpointId) + " " + std::to_string(loginId) + " " +
                        std::to_string(p1) + " " + std::to_string(p2) + " " + std::to_string(p3) + " " +
                        std::to_string(p4),
                    m_loginResult);
    }
    HRESULT Logout() override { return Note("Logout", m_logoutResult); }
    HRESULT CreateRoom(std::uint64_t roomId, IAVRoomCallback* callback, IAVRoomQZTVCallback* tv) override
    {
        // The base runs first and its result is dropped. The caller gets m_roomResult, so a
        // configured failure is answered even though the base has already done its part.
        CStrelSDK::CreateRoom(roomId, callback, tv);
        return Note("CreateRoom " + std::to_string(roomId), m_roomResult);
    }
    HRESULT DestroyRoom(std::uint64_t roomId) override
    {
        // The pointer is loaded once into a local, so the check and both calls use the same
        // framework. Without a framework there is nothing to unregister and the rest still runs.
        if (IAVRTFrameWork* framework = m_pAVRTFramework.load()) {
            framework->UnregisterObject(kEventWorker, kObjQZTVCallback);
            framework->UnregisterObject(kEventWorker, kObjRoomCallback);
        }
        // The adapter's own reference goes after the unregistering, and also when m_roomResult is
        // a failure: a configured error does not keep the callback alive here.
        m_spRoomCallback.Reset();
        return Note("DestroyRoom " + std::to_string(roomId), m_roomResult);
    }
    HRESULT EnterRoom(std::uint64_t roomId) override
    {
        return Note("EnterRoom " + std::to_string(roomId), m_roomResult);
    }
    HRESULT LeaveRoom(std::uint64_t roomId) override
    {
        return Note("LeaveRoom " + std::to_string(roomId), m_roomResult);
    }
    HRESULT SwitchRoomMode(EAVRoomMode mode, int preview, int publishVideo, int publishAudio) override
    {
        return Note("SwitchRoomMode " + std::to_string(mode) + " " + std::to_string(preview) + " " +
                        std::to_string(publishVideo) + " " + std::to_string(publishAudio),
                    m_roomResult);
    }
    HRESULT SetTriaClassBitrate(int& cameraBitrate, int& cameraFrameRate, int& captureBitrate) override
    {
        // Raising the caller's values by one shows that they went in and came back: 100, 15 and
        // 200 return as 101, 16 and 201. Constants would not prove the way in.
        cameraBitrate += 1;
        cameraFrameRate += 1;
        captureBitrate += 1;
        // S_FALSE is a success code other than S_OK, so a test can tell whether the answer was
        // handed through unchanged.
        return Note("SetTriaClassBitrate", com::S_FALSE);
    }
    // The answer is derived from the key, "ip" giving "info:ip", and no line is recorded for it.
    std::string GetClientInfo(const std::string& key) override { return "info:" + key; }
    HRESULT SendMsg(int type, BSTR first, BSTR second) override
    {
        // The line has to be built before the strings are freed, since Narrow reads them.
        const std::string line =
            "SendMsg " + std::to_string(type) + " " + Narrow(first) + " " + Narrow(second);
        // This slot takes ownership of both strings and frees them even when m_roomResult is a
        // failure, so the caller must not free or read them after the call.
        com::SysFreeString(first);
        com::SysFreeString(second);
        return Note(line, m_roomResult);
    }
    // The volume depends on the device type, a type of value 1 giving 41, so a mixed-up type shows
    // in the answer. The recorded line does not carry the type.
    HRESULT GetVolume(EAVDeviceType type, ULONG* volume) override
    {
        *volume = 40 + static_cast<ULONG>(type);
        return Note("GetVolume", com::S_OK);
    }
    HRESULT UpdateDeviceCache(EAVDeviceType type, bool update) override
    {
        // std::to_string turns a bool into "1" or "0", so type 2 with update set is recorded as
        // "UpdateDeviceCache 2 1".
        return Note("UpdateDeviceCache " + std::to_string(type) + " " + std::to_string(update), com::S_OK);
    }
    HRESULT EnableVideoDataCallBack(bool enable) override
    {
        return Note("EnableVideoDataCallBack " + std::to_string(enable), com::S_OK);
    }
    // The room id is ignored and missing from the line; a test can check the feature only.
    HRESULT _ChangeVideoFeature(std::uint64_t, EAVRoomVideoFeature feature) override
    {
        return Note("_ChangeVideoFeature " + std::to_string(feature), com::S_OK);
    }
    HRESULT _ChangeAudioFeature(std::uint64_t, EAVRoomAudioFeature feature) override
    {
        return Note("_ChangeAudioFeature " + std::to_string(feature), com::S_OK);
    }
    // The ten statistics slots answer different numbers, from 18 up to 27.5, so two slots swapped
    // on the way show in the value. The .5 of the doubles would be lost if one passed through an
    // integer. None of these calls appears in Calls().
    HRESULT GetAudioRTT(std::int32_t* out) override { return Write(out, 18); }
    HRESULT GetPeerAudioP2PRTT(std::int32_t* out) override { return Write(out, 19); }
    HRESULT GetPeerAudioLossRate(double* out) override { return Write(out, 20.5); }
    HRESULT GetAudioLossUp(double* out) override { return Write(out, 21.5); }
    HRESULT GetAudioLossDown(double* out) override { return Write(out, 22.5); }
    HRESULT GetVideoRTT(std::int32_t* out) override { return Write(out, 23); }
    HRESULT GetPeerVideoP2PRTT(std::int32_t* out) override { return Write(out, 24); }
    HRESULT GetPeerVideoLossRate(double* out) override { return Write(out, 25.5); }
    HRESULT GetVideoLossUp(double* out) override { return Write(out, 26.5); }
    HRESULT GetVideoLossDown(double* out) override { return Write(out, 27.5); }
    HRESULT GetVersion(char16_t* buffer, int capacity) override
    {
        const std::u16string text = u"9.8.7";
        // The capacity counts char16_t units including the terminator. The text has five, so a
        // capacity of 5 fails with the buffer untouched and 6 is the smallest that works.
        if (capacity <= static_cast<int>(text.size())) {
            return com::E_FAIL;
        }
        std::copy(text.begin(), text.end(), buffer);
        // The copy above moves the five characters only, so the terminator is written separately.
        buffer[text.size()] = 0;
        return com::S_OK;
    }

    // Returns a copy taken under the lock, so a test can walk through it while workers go on
    // recording.
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }
    // Entry i is the thread of entry i in Calls(). The two getters lock separately, so the lists
    // can differ in length if a call arrives between them.
    std::vector<std::uint32_t> Threads()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_threads;
    }

    HRESULT m_initResult = com::S_OK;
    HRESULT m_uninitResult = com::S_OK;
    HRESULT m_loginResult = com::S_OK;
    HRESULT m_logoutResult = com::S_OK;
    // Shared by the four room slots, SwitchRoomMode and SendMsg: a failure set here is the answer
    // of all of them.
    HRESULT m_roomResult = com::S_OK;
    // Makes the engine-window flag true, as a working InitSDK would.
    void SetEngineReady() { m_engineReady = true; }

protected:
    // Runs on the thread that called the slot, so the id stored is that of the caller. The result
    // is passed through to let a slot record and answer in one statement.
    HRESULT Note(const std::string& call, HRESULT result)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_calls.push_back(call);
        m_threads.push_back(CurrentThreadId());
        return result;
    }
    // T is deduced from both arguments, which must agree exactly: 18 fits an std::int32_t pointer
    // and 20.5 a double pointer, while 20 for a double would not compile. The pointer must not be
    // null.
    template <class T> HRESULT Write(T* out, T value)
    {
        *out = value;
        return com::S_OK;
    }

private:
    // Guards both vectors below, which grow together.
    std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::vector<std::uint32_t> m_threads;
};

// Notes what it hears, with the thread, under one lock.
class Journal
{
public:
    // Called on the thread that delivers the callback; both entries are added under one lock,
    // which keeps the lists parallel.
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back(line);
        m_threads.push_back(CurrentThreadId());
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    std::vector<std::uint32_t> Threads()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_threads;
    }
    // Lets a test poll for the next line without copying the whole list.
    std::size_t Size()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines.size();
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
    std::vector<std::uint32_t> m_threads;
};

// The host's room callbacks: the room's own and the auto-test ones.
class RoomSink : public com::ObjectRoot,
                 public IAVRoomCallback,
                 public IAVRoomAutoTestCallback,
                 public IAVSDKErrorCallback,
                 public IAVRoomScreenCaptureCallback,
                 public IAVRoomSpeechGradingCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVRoomCallback, IAVRoomAutoTestCallback, IAVSDKErrorCallback,
                                         IAVRoomScreenCaptureCallback, IAVRoomSpeechGradingCallback>;

    void OnEnterRoom(std::uint64_t roomId, std::int32_t result) override
    {
        journal.Add("enter " + std::to_string(roomId) + " " + std::to_string(result));
    }
    void OnLeaveRoom(std::uint64_t roomId, std::int32_t result) override
    {
        journal.Add("leave " + std::to_string(roomId) + " " + std::to_string(result));
    }
    void OnEndpointEnterRoom(IAVEndpoint* e) override { journal.Add("endpoint enter " + Id(e)); }
    // The leaving endpoint is not read, so the line carries no id, unlike the one for entering.
    void OnEndpointLeaveRoom(IAVEndpoint*) override { journal.Add("endpoint leave"); }
    void OnLocalEnterRoom(IAVEndpoint* e) override { journal.Add("local enter " + Id(e)); }
    void OnLocalLeaveRoom(IAVEndpoint*) override { journal.Add("local leave"); }
    // Leaves no line, so a test cannot see this callback.
    void OnReserved(std::int32_t, std::int32_t, std::int32_t) override {}
    void OnStreamStart(IAVEndpoint* e, IAVStream* s) override { journal.Add("start " + Id(e) + " " + Of(s)); }
    void OnStreamStop(IAVEndpoint* e, EAVStreamType type, IAVStream* s) override
    {
        // The type argument and the stream's own type are both written, so a mismatch shows:
        // endpoint 7 with type 2 and stream 15 of type 2 gives "stop 7 2 2:15".
        journal.Add("stop " + Id(e) + " " + std::to_string(type) + " " + Of(s));
    }
    void OnStreamPublished(IAVEndpoint* e, IAVStream* s, bool on) override
    {
        journal.Add("published " + Id(e) + " " + Of(s) + " " + std::to_string(on));
    }
    void OnStreamSubscribed(IAVEndpoint* e, IAVStream* s, bool on) override
    {
        journal.Add("subscribed " + Id(e) + " " + Of(s) + " " + std::to_string(on));
    }
    static std::string Id(IAVEndpoint* e) { return e != nullptr ? std::to_string(e->GetUserID()) : "null"; }
    // "<type>:<id>" of a stream, or "null".
    static std::string Of(IAVStream* s)
    {
        return s != nullptr ? std::to_string(s->GetStreamType()) + ":" + std::to_string(s->GetStreamID())
                            : "null";
    }
    void OnVideoDeviceState(bool inUse) override { journal.Add("video state " + std::to_string(inUse)); }
    void OnAudioDeviceState(bool inUse) override { journal.Add("audio state " + std::to_string(inUse)); }
    void OnDeviceOpenStatus(std::int32_t kind, bool success) override
    {
        journal.Add("open " + std::to_string(kind) + " " + std::to_string(success));
    }
    void OnDeviceCloseStatus(std::int32_t kind, bool success) override
    {
        journal.Add("close " + std::to_string(kind) + " " + std::to_string(success));
    }
    void OnCurDefaultDevice(const char16_t* first, const char16_t* second) override
    {
        journal.Add("defaults " + Narrow(first) + " " + Narrow(second));
    }
    void OnDefaultDeviceChanged(std::int32_t type, const char16_t* id) override
    {
        journal.Add("default " + std::to_string(type) + " " + Narrow(id));
    }
    void OnDeviceStateChanged(std::int32_t state, const char16_t* id) override
    {
        journal.Add("list " + std::to_string(state) + " " + Narrow(id));
    }
    void OnDeviceVolume(std::int32_t type, std::int32_t volume) override
    {
        journal.Add("volume " + std::to_string(type) + " " + std::to_string(volume));
    }
    void OnSessionMessage(std::int32_t type, BSTR sender, BSTR content) override
    {
        journal.Add("session " + std::to_string(type) + " " + Narrow(sender) + " " + Narrow(content));
        // The sink owns both strings and frees them, but only after the line has been built from
        // them.
        com::SysFreeString(sender);
        com::SysFreeString(content);
    }
    void OnSpeedMonitor(const AVSpeedMonitorSample* sample) override
    {
        // Only entries 0 and 12 are written, which is enough to see that the array kept its order
        // over that span. The sample must not be null.
        journal.Add("speed " + std::to_string(sample->values[0]) + " " + std::to_string(sample->values[12]));
    }
    void OnDeviceChanged(EAVDeviceType type, std::int32_t index) override
    {
        journal.Add("device changed " + std::to_string(type) + " " + std::to_string(index));
    }
    void OnRoomIDChanged(const char16_t* roomId) override { journal.Add("room id " + Narrow(roomId)); }
    void OnSdkErrorCode(std::uint32_t type, std::uint32_t code) override
    {
        journal.Add("sdk error " + std::to_string(type) + " " + std::to_string(code));
    }
    void OnScreenCaptureStateChanged(EScreenCaptureState state) override
    {
        journal.Add("capture " + std::to_string(state));
    }
    void OnSpeechGradingResult(std::int32_t code, std::string text) override
    {
        journal.Add("grading " + std::to_string(code) + " " + text);
    }
    void OnPlayAudioFileResult(std::int32_t code, std::string text) override
    {
        journal.Add("played " + std::to_string(code) + " " + text);
    }

    // Public, so a test reads it directly; it lives as long as the sink, so the test needs its own
    // reference while it still looks at the lines.
    Journal journal;
};

// The callbacks answer S_OK whatever code they are given, so a failed start shows only in the
// journal, for example as "started 5".
class RuntimeSink : public com::ObjectRoot, public IAVRuntimeCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVRuntimeCallback>;
    HRESULT OnRuntimeStarted(std::uint32_t err) override
    {
        journal.Add("started " + std::to_string(err));
        return com::S_OK;
    }
    HRESULT OnRuntimeStoped(std::uint32_t err) override
    {
        journal.Add("stopped " + std::to_string(err));
        return com::S_OK;
    }
    HRESULT OnRuntimeReconnecting() override
    {
        journal.Add("reconnecting");
        return com::S_OK;
    }
    Journal journal;
};

} // namespace avrt::test
