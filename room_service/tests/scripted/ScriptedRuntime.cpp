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

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

using namespace AVRT;
using com::HRESULT;

constexpr com::CLSID kAgoraClsid = com::ParseGuid("{5BDBFBDA-DF4F-4D0D-AE5D-C73984E79F3D}");

// Not std::to_string: its digit table would be exported.
std::string Num(unsigned long long value)
{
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

std::string Narrow(const char16_t* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        out += char(*text);
    }
    return out;
}

// One thread running delayed tasks in order of posting.
class EventWorker
{
public:
    EventWorker()
    {
        m_thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "ScriptEvents");
            Run();
        });
    }
    ~EventWorker() { Stop(); }

    void Post(int delayMs, std::function<void()> task)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopping) {
            return;
        }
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
            m_tasks.clear();
            m_changed.notify_all();
        }
        if (m_thread.joinable()) {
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
            const auto due = m_tasks.front().due;
            if (std::chrono::steady_clock::now() < due) {
                m_changed.wait_until(guard, due);
                continue;
            }
            Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            guard.unlock();
            task.run();
            guard.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Task> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};

class ScriptedEndpoint : public com::ObjectRoot, public IAVEndpointLocal
{
public:
    using Interfaces = com::InterfaceMap<com::Face<IAVEndpoint, IAVEndpointLocal>, IAVEndpointLocal>;

    ScriptedEndpoint() { scripted::ObjectMade(); }
    ~ScriptedEndpoint() { scripted::ObjectGone(); }

    std::uint64_t GetUserID() override { return m_id; }
    HRESULT GetAttachedObject(IUnknown** out) override
    {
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
        InitConnectionPoints(ObjectLock(), {IAVRoomCallback::kIid, IAVSDKErrorCallback::kIid,
                                            IAVRoomSpeechGradingCallback::kIid});
        scripted::ObjectMade();
    }
    ~ScriptedRoom()
    {
        m_events.Stop();
        scripted::ObjectGone();
    }
    void Setup(int engine, std::uint64_t id)
    {
        m_engine = engine;
        m_id = id;
    }

    std::uint64_t GetRoomID() override { return m_id; }
    HRESULT InitRoom(IUnknown*) override { return Simple("InitRoom"); }
    // No event after this: the last reference then goes on its owner's
    // thread, never on the event thread.
    HRESULT UninitRoom() override
    {
        m_events.Stop();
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
    HRESULT SwitchRoomMode(EAVRoomMode) override { return com::E_NOTIMPL; }
    std::string GetClientInfo(const std::string& key) override { return scripted::ClientInfo(key); }
    HRESULT SetTriaClassBitrate(std::int32_t&, std::int32_t&, std::int32_t&) override
    {
        return com::E_NOTIMPL;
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
        if (event == "enter") {
            m_events.Post(0, [this, a] { RaiseRoom(&IAVRoomCallback::OnEnterRoom, int(a)); });
        } else if (event == "leave") {
            m_events.Post(0, [this, a] { RaiseRoom(&IAVRoomCallback::OnLeaveRoom, int(a)); });
        } else if (event == "sdkerror") {
            m_events.Post(0, [this, a, b] {
                com::RelayToSinks<IAVSDKErrorCallback>(
                    static_cast<IAVRoom*>(this),
                    [&](IAVSDKErrorCallback* s) { s->OnSdkErrorCode(std::uint32_t(a), std::uint32_t(b)); });
            });
        }
    }

private:
    void Note(const std::string& call) { scripted::Record(Num(m_engine) + "." + call); }
    HRESULT Simple(const char* op)
    {
        Note(op);
        return scripted::ReplyFor(op).hr;
    }
    void RaiseRoom(void (IAVRoomCallback::*method)(std::uint64_t, std::int32_t), int code)
    {
        com::RelayToSinks<IAVRoomCallback>(static_cast<IAVRoom*>(this),
                                           [&](IAVRoomCallback* s) { (s->*method)(m_id, code); });
    }
    HRESULT WithCallback(const char* op, void (IAVRoomCallback::*method)(std::uint64_t, std::int32_t))
    {
        Note(op);
        const scripted::Reply reply = scripted::ReplyFor(op);
        if (com::Failed(reply.hr)) {
            return reply.hr;
        }
        if (!reply.never) {
            m_events.Post(reply.delayMs, [this, method, code = reply.code] { RaiseRoom(method, code); });
        }
        return reply.hr;
    }

    int m_engine = 0;
    std::uint64_t m_id = 0;
    EventWorker m_events;
};

class ScriptedRuntime : public com::ObjectRoot, public IAVRuntime, public com::ConnectionPointContainerImpl
{
public:
    using Interfaces = com::InterfaceMap<IAVRuntime, com::IConnectionPointContainer>;

    ScriptedRuntime()
    {
        InitConnectionPoints(ObjectLock(), {IAVRuntimeCallback::kIid});
        scripted::ObjectMade();
        scripted::SetInjector(
            [this](const std::string& event, long long a, long long b) { Raise(event, a, b); });
    }
    ~ScriptedRuntime()
    {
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
        m_host = host;
        return scripted::ReplyFor("InitRuntime").hr;
    }
    HRESULT UninitRuntime() override
    {
        Note("UninitRuntime");
        m_events.Stop();
        m_host.Reset();
        return scripted::ReplyFor("UninitRuntime").hr;
    }
    HRESULT StartAVRuntime(IAVEndpoint* endpoint, std::uint64_t loginId, long style, long role, long scene,
                           std::int32_t asr) override
    {
        Note("StartAVRuntime(" + Num(endpoint ? endpoint->GetUserID() : 0) + "," + Num(loginId) + "," +
             Num(style) + "," + Num(role) + "," + Num(scene) + "," + Num(asr) + ")");
        return WithCallback("StartAVRuntime", &IAVRuntimeCallback::OnRuntimeStarted);
    }
    HRESULT StopAVRuntime() override
    {
        Note("StopAVRuntime");
        return WithCallback("StopAVRuntime", &IAVRuntimeCallback::OnRuntimeStoped);
    }
    HRESULT ChangeAudioCallbackMode(bool) override { return com::S_OK; }
    HRESULT GetAVRoom(std::uint64_t, IAVRoom** room) override
    {
        if (room == nullptr) {
            return com::E_POINTER;
        }
        *room = m_room.Get();
        if (*room) {
            (*room)->AddRef();
        }
        return *room ? com::S_OK : com::E_FAIL;
    }
    HRESULT CreateAVRoom(std::uint64_t roomId, IAVRoom** room) override
    {
        Note("CreateAVRoom(" + Num(roomId) + ")");
        if (room == nullptr) {
            return com::E_POINTER;
        }
        *room = nullptr;
        const scripted::Reply reply = scripted::ReplyFor("CreateAVRoom");
        if (com::Failed(reply.hr)) {
            return reply.hr;
        }
        com::ComObject<ScriptedRoom>* made = nullptr;
        const HRESULT hr = com::ComObject<ScriptedRoom>::CreateInstance(&made);
        if (com::Failed(hr)) {
            return hr;
        }
        made->Setup(m_engine, roomId);
        m_room = static_cast<IAVRoom*>(made);
        *room = m_room.Get();
        (*room)->AddRef();
        return com::S_OK;
    }
    HRESULT DestroyAVRoom(std::uint64_t roomId) override
    {
        Note("DestroyAVRoom(" + Num(roomId) + ")");
        m_room.Reset();
        return com::S_OK;
    }
    HRESULT GetVersion(char16_t* buffer, std::int32_t capacity) override
    {
        const std::string text = "scripted-" + Num(m_engine);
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
    HRESULT WithCallback(const char* op, HRESULT (IAVRuntimeCallback::*method)(std::uint32_t))
    {
        const scripted::Reply reply = scripted::ReplyFor(op);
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
            if (room) {
                static_cast<ScriptedRoom*>(room.Get())->Raise(event, a, b);
            }
        }
    }

    int m_engine = 8;
    com::ComPtr<IAVRuntimeHost> m_host;
    com::ComPtr<IAVRoom> m_room;
    EventWorker m_events;
};

template <int Engine> HRESULT CreateRuntime(IUnknown* outer, com::REFIID iid, void** out)
{
    if (out == nullptr) {
        return com::E_POINTER;
    }
    *out = nullptr;
    if (outer != nullptr) {
        return com::CLASS_E_NOAGGREGATION;
    }
    if (scripted::TakeClassObjectFailure()) {
        scripted::Record(Num(Engine) + ".CreateRefused");
        return com::E_FAIL;
    }
    if (scripted::NoRuntimeInterface() && iid != IUnknown::kIid) {
        return com::E_NOINTERFACE;
    }
    com::ComObject<ScriptedRuntime>* made = nullptr;
    HRESULT hr = com::ComObject<ScriptedRuntime>::CreateInstance(&made);
    if (com::Failed(hr)) {
        return hr;
    }
    made->SetEngine(Engine);
    made->AddRef();
    hr = made->QueryInterface(iid, out);
    made->Release();
    scripted::Record(Num(Engine) + ".Created");
    return hr;
}

HRESULT CreateEndpoint(IUnknown* outer, com::REFIID iid, void** out)
{
    return com::CreateObject<ScriptedEndpoint>(outer, iid, out);
}

const com::ObjectEntry kObjects[] = {
    {&CLSID_AVRTStrell8, &CreateRuntime<8>},
    {&kAgoraClsid, &CreateRuntime<12>},
    {&CLSID_AVEndpoint, &CreateEndpoint},
};

} // namespace

COM_DEFINE_ENTRY_POINTS(kObjects)
