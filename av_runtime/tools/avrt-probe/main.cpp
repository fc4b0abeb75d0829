// avrt-probe: a host without a window system. Opens a runtime shim
// (AVRTStrellEx for engine 8, AgoraRtBridge for 12), starts the runtime for
// a user, enters a room, publishes camera and microphone, binds a render
// target to a peer's video and prints every callback as one JSON line,
// with the peer's rendered frame count twice a second while it grows.
//
// Commands on stdin: "switch PATH" releases the runtime, unloads the shim
// and does it all again through the shim at PATH; "grade JSON" begins a
// speech grading with that request (its texts print as "grading" lines);
// "quit" ends. It enters with the member's sign-in token from
// TAVLO_PROBE_TOKEN.
//
//   avrt-probe --shim PATH --uid U --room R --peer P [--course C] [--window W]

#include "avrt/AVInterfaces.h"
#include "com/ComPtr.h"
#include "com/ConnectionPoint.h"
#include "com/Library.h"
#include "com/Object.h"
#include "com/WideString.h"
#include "render/RenderTargets.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace AVRT;

namespace {

constexpr com::CLSID kRuntimeClass = com::ParseGuid("{6251D391-4296-4A39-BC7C-8F45DA032379}");
constexpr com::CLSID kBridgeClass = com::ParseGuid("{5BDBFBDA-DF4F-4D0D-AE5D-C73984E79F3D}");

std::mutex g_printLock;

void Print(const std::string& line)
{
    std::lock_guard<std::mutex> guard(g_printLock);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Id(IAVEndpoint* endpoint)
{
    return endpoint != nullptr ? std::to_string(endpoint->GetUserID()) : "0";
}

// The host's sinks: every callback becomes a line.
class Host : public com::ObjectRoot,
             public IAVRuntimeHost,
             public IAVRuntimeCallback,
             public IAVRoomCallback,
             public IAVSDKErrorCallback,
             public IAVRoomSpeechGradingCallback
{
public:
    using Interfaces = com::InterfaceMap<IAVRuntimeHost, IAVRuntimeCallback, IAVRoomCallback,
                                         IAVSDKErrorCallback, IAVRoomSpeechGradingCallback>;

    HRESULT QueryService(REFIID, REFIID, void** out) override
    {
        if (out != nullptr) {
            *out = nullptr;
        }
        return com::E_NOTIMPL;
    }
    HRESULT OnRuntimeStarted(std::uint32_t err) override
    {
        Print("{\"event\":\"started\",\"code\":" + std::to_string(static_cast<std::int32_t>(err)) + "}");
        started = err == 0 ? 1 : -1;
        return com::S_OK;
    }
    HRESULT OnRuntimeStoped(std::uint32_t err) override
    {
        Print("{\"event\":\"stopped\",\"code\":" + std::to_string(static_cast<std::int32_t>(err)) + "}");
        return com::S_OK;
    }
    HRESULT OnRuntimeReconnecting() override
    {
        Print("{\"event\":\"reconnecting\"}");
        return com::S_OK;
    }
    void OnEnterRoom(std::uint64_t roomId, std::int32_t result) override
    {
        Print("{\"event\":\"enter\",\"room\":" + std::to_string(roomId) +
              ",\"code\":" + std::to_string(result) + "}");
        entered = result == 0 ? 1 : -1;
    }
    void OnLeaveRoom(std::uint64_t roomId, std::int32_t result) override
    {
        Print("{\"event\":\"leave\",\"room\":" + std::to_string(roomId) +
              ",\"code\":" + std::to_string(result) + "}");
    }
    void OnEndpointEnterRoom(IAVEndpoint* e) override
    {
        Print("{\"event\":\"arrived\",\"id\":" + Id(e) + "}");
    }
    void OnEndpointLeaveRoom(IAVEndpoint* e) override { Print("{\"event\":\"left\",\"id\":" + Id(e) + "}"); }
    void OnLocalEnterRoom(IAVEndpoint* e) override { Print("{\"event\":\"local\",\"id\":" + Id(e) + "}"); }
    void OnLocalLeaveRoom(IAVEndpoint*) override {}
    void OnReserved(std::int32_t, std::int32_t, std::int32_t) override {}
    void OnStreamStart(IAVEndpoint* e, IAVStream* s) override
    {
        Print("{\"event\":\"stream\",\"id\":" + Id(e) +
              ",\"type\":" + std::to_string(s != nullptr ? s->GetStreamType() : 0) + "}");
    }
    void OnStreamStop(IAVEndpoint* e, EAVStreamType type, IAVStream*) override
    {
        Print("{\"event\":\"streamstop\",\"id\":" + Id(e) + ",\"type\":" + std::to_string(type) + "}");
    }
    void OnStreamPublished(IAVEndpoint*, IAVStream*, bool) override {}
    void OnStreamSubscribed(IAVEndpoint*, IAVStream*, bool) override {}
    void OnVideoDeviceState(bool) override {}
    void OnAudioDeviceState(bool) override {}
    void OnDeviceOpenStatus(std::int32_t, bool) override {}
    void OnDeviceCloseStatus(std::int32_t, bool) override {}
    void OnCurDefaultDevice(const char16_t*, const char16_t*) override {}
    void OnDefaultDeviceChanged(std::int32_t, const char16_t*) override {}
    void OnDeviceStateChanged(std::int32_t, const char16_t*) override {}
    void OnDeviceVolume(std::int32_t, std::int32_t) override {}
    void OnSdkErrorCode(std::uint32_t type, std::uint32_t code) override
    {
        Print("{\"event\":\"sdkerror\",\"type\":" + std::to_string(type) +
              ",\"code\":" + std::to_string(code) + "}");
    }

    // The texts are JSON objects of the runtime's own making.
    void OnSpeechGradingResult(std::int32_t code, std::string text) override
    {
        Print("{\"event\":\"grading\",\"code\":" + std::to_string(code) +
              ",\"text\":" + (text.empty() ? std::string("null") : text) + "}");
    }
    void OnPlayAudioFileResult(std::int32_t code, std::string text) override
    {
        Print("{\"event\":\"played\",\"code\":" + std::to_string(code) +
              ",\"text\":" + (text.empty() ? std::string("null") : text) + "}");
    }

    std::atomic<int> started{0};
    std::atomic<int> entered{0};
};

// UTF-8 to UTF-16; bytes that do not decode become U+FFFD.
std::u16string Utf16(const std::string& text)
{
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        std::uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        i += static_cast<std::size_t>(extra) + 1;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

struct Options
{
    std::string shim;
    std::uint64_t uid = 0;
    std::uint64_t room = 0;
    std::uint64_t course = 0;
    std::uint64_t peer = 0;
    std::uint64_t window = 0x5100;
};

bool WaitFor(const std::atomic<int>& flag, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (flag.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return flag.load() > 0;
}

// One runtime through one shim, from loading to unloading.
class Session
{
public:
    Session(const Options& options, com::ComPtr<com::ComObject<Host>> host) : m_options(options), m_host(host)
    {
    }
    ~Session() { Close(); }

    bool Open(const std::string& shim)
    {
        m_host->started = 0;
        m_host->entered = 0;
        if (com::Failed(m_library.Load(shim))) {
            Print("{\"event\":\"error\",\"what\":\"load\",\"detail\":\"" + m_library.Error() + "\"}");
            return false;
        }
        const bool bridge = shim.find("AgoraRtBridge") != std::string::npos;
        if (com::Failed(m_library.CreateInstance(bridge ? kBridgeClass : kRuntimeClass, nullptr,
                                                 IAVRuntime::kIid, m_runtime.PutVoid())) ||
            !m_runtime) {
            Print("{\"event\":\"error\",\"what\":\"runtime\"}");
            return false;
        }
        Print("{\"event\":\"loaded\",\"engine\":" + std::to_string(bridge ? 12 : 8) + "}");
        m_runtimeCookie =
            Advise(m_runtime.Get(), IAVRuntimeCallback::kIid, static_cast<IAVRuntimeCallback*>(m_host.Get()));
        if (com::Failed(m_runtime->InitRuntime(static_cast<IAVRuntimeHost*>(m_host.Get())))) {
            Print("{\"event\":\"error\",\"what\":\"init\"}");
            return false;
        }
        com::ComPtr<IAVEndpoint> endpoint;
        com::ComPtr<IAVEndpointLocal> local;
        if (com::Failed(
                m_library.CreateInstance(CLSID_AVEndpoint, nullptr, IAVEndpoint::kIid, endpoint.PutVoid())) ||
            !endpoint || com::Failed(endpoint.As(local)) || !local ||
            com::Failed(local->SetUserID(m_options.uid))) {
            Print("{\"event\":\"error\",\"what\":\"endpoint\"}");
            return false;
        }
        if (com::Failed(m_runtime->StartAVRuntime(endpoint.Get(), m_options.course, 2, 0, 0, 0)) ||
            !WaitFor(m_host->started, 10000)) {
            Print("{\"event\":\"error\",\"what\":\"start\"}");
            return false;
        }
        IAVRoom* raw = nullptr;
        m_runtime->CreateAVRoom(m_options.room, &raw);
        if (raw == nullptr) {
            Print("{\"event\":\"error\",\"what\":\"room\"}");
            return false;
        }
        m_room = com::ComPtr<IAVRoom>::Adopt(raw);
        m_roomCookie =
            Advise(m_room.Get(), IAVRoomCallback::kIid, static_cast<IAVRoomCallback*>(m_host.Get()));
        m_errorCookie =
            Advise(m_room.Get(), IAVSDKErrorCallback::kIid, static_cast<IAVSDKErrorCallback*>(m_host.Get()));
        m_gradingCookie = Advise(m_room.Get(), IAVRoomSpeechGradingCallback::kIid,
                                 static_cast<IAVRoomSpeechGradingCallback*>(m_host.Get()));
        if (com::Failed(m_room->InitRoom(nullptr))) {
            Print("{\"event\":\"error\",\"what\":\"enter\"}");
            return false;
        }
        // The member's own sign-in token, as the room service gives it (from
        // the environment, off the command line).
        com::ComPtr<IAVRoomConfig> config;
        const char* token = std::getenv("TAVLO_PROBE_TOKEN");
        if (token != nullptr && com::Succeeded(m_room.As(config)) && config) {
            const std::u16string value(token, token + std::strlen(token));
            config->SetValue(u"token", value.c_str());
        }
        if (com::Failed(m_room->EnterRoom()) || !WaitFor(m_host->entered, 15000)) {
            Print("{\"event\":\"error\",\"what\":\"enter\"}");
            return false;
        }
        com::ComPtr<IAVRoomVideoCtrl> video;
        com::ComPtr<IAVRoomAudioCtrl> audio;
        if (com::Succeeded(m_room.As(video)) && video) {
            video->SetVideoPreviewWnd(m_options.peer, m_options.window);
            video->StartVideo();
            video->PublishVideo(1);
        }
        if (com::Succeeded(m_room.As(audio)) && audio) {
            audio->StartAudio(1);
        }
        return true;
    }

    void Close()
    {
        if (m_room) {
            m_room->LeaveRoom();
            Unadvise(m_room.Get(), IAVRoomCallback::kIid, m_roomCookie);
            Unadvise(m_room.Get(), IAVSDKErrorCallback::kIid, m_errorCookie);
            Unadvise(m_room.Get(), IAVRoomSpeechGradingCallback::kIid, m_gradingCookie);
            m_room->UninitRoom();
            m_room.Reset();
            m_runtime->DestroyAVRoom(m_options.room);
        }
        if (m_runtime) {
            m_runtime->StopAVRuntime();
            m_runtime->UninitRuntime();
            Unadvise(m_runtime.Get(), IAVRuntimeCallback::kIid, m_runtimeCookie);
            m_runtime.Reset();
        }
        if (m_library.IsLoaded()) {
            // The last references may go on the runtime's own threads a
            // moment later: unloading before would pull code from under them.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (m_library.CanUnloadNow() != com::S_OK && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (m_library.CanUnloadNow() != com::S_OK) {
                Print("{\"event\":\"error\",\"what\":\"unload\"}");
            }
            m_library.Unload();
        }
    }

private:
    static com::ULONG Advise(com::IUnknown* object, const com::IID& iid, com::IUnknown* sink)
    {
        com::ComPtr<com::IConnectionPointContainer> container;
        com::ComPtr<com::IConnectionPoint> point;
        com::ULONG cookie = 0;
        if (com::Succeeded(
                object->QueryInterface(com::IConnectionPointContainer::kIid, container.PutVoid())) &&
            container && com::Succeeded(container->FindConnectionPoint(iid, point.Put())) && point) {
            point->Advise(sink, &cookie);
        }
        return cookie;
    }
    static void Unadvise(com::IUnknown* object, const com::IID& iid, com::ULONG cookie)
    {
        com::ComPtr<com::IConnectionPointContainer> container;
        com::ComPtr<com::IConnectionPoint> point;
        if (cookie != 0 &&
            com::Succeeded(
                object->QueryInterface(com::IConnectionPointContainer::kIid, container.PutVoid())) &&
            container && com::Succeeded(container->FindConnectionPoint(iid, point.Put())) && point) {
            point->Unadvise(cookie);
        }
    }

    Options m_options;
    com::ComPtr<com::ComObject<Host>> m_host;
    com::Library m_library;
    com::ComPtr<IAVRuntime> m_runtime;
    com::ComPtr<IAVRoom> m_room;
    com::ULONG m_runtimeCookie = 0;
    com::ULONG m_roomCookie = 0;
    com::ULONG m_errorCookie = 0;
    com::ULONG m_gradingCookie = 0;

public:
    void Grade(const std::string& request)
    {
        com::ComPtr<IAVRoomSpeechGrading> grading;
        if (!m_room || com::Failed(m_room.As(grading)) || !grading) {
            Print("{\"event\":\"error\",\"what\":\"grade\"}");
            return;
        }
        const std::u16string text = Utf16(request);
        if (com::Failed(grading->BeginSpeechGrading(text.c_str()))) {
            Print("{\"event\":\"error\",\"what\":\"grade\"}");
        }
    }
};

bool ParseOptions(int argc, char** argv, Options* out)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--shim") {
            out->shim = value;
        } else if (key == "--uid") {
            out->uid = std::strtoull(value.c_str(), nullptr, 10);
        } else if (key == "--room") {
            out->room = std::strtoull(value.c_str(), nullptr, 10);
        } else if (key == "--course") {
            out->course = std::strtoull(value.c_str(), nullptr, 10);
        } else if (key == "--peer") {
            out->peer = std::strtoull(value.c_str(), nullptr, 10);
        } else if (key == "--window") {
            out->window = std::strtoull(value.c_str(), nullptr, 0);
        } else {
            return false;
        }
    }
    if (out->course == 0) {
        out->course = out->room;
    }
    return !out->shim.empty() && out->uid != 0 && out->room != 0 && out->peer != 0 && out->window != 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: avrt-probe --shim PATH --uid U --room R --peer P [--course C] [--window W]\n");
        return 2;
    }
    render::RegisterTarget(options.window);
    com::ComObject<Host>* made = nullptr;
    com::ComObject<Host>::CreateInstance(&made);
    com::ComPtr<com::ComObject<Host>> host(made);
    auto session = std::make_unique<Session>(options, host);
    if (!session->Open(options.shim)) {
        return 1;
    }
    std::uint64_t reported = 0;
    std::string pending;
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 500) > 0) {
            char buffer[512] = {};
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer - 1);
            if (n <= 0) {
                break; // stdin closed: done
            }
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        std::size_t end = 0;
        bool quit = false;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (command == "quit") {
                quit = true;
            } else if (command.rfind("switch ", 0) == 0) {
                session.reset();
                Print("{\"event\":\"unloaded\"}");
                session = std::make_unique<Session>(options, host);
                if (!session->Open(command.substr(7))) {
                    return 1;
                }
                reported = 0;
            } else if (command.rfind("grade ", 0) == 0) {
                session->Grade(command.substr(6));
            }
        }
        if (quit) {
            break;
        }
        if (const auto target = render::FindTarget(options.window)) {
            const std::uint64_t frames = target->FramesSubmitted();
            if (frames != reported) {
                reported = frames;
                Print("{\"event\":\"frames\",\"peer\":" + std::to_string(options.peer) +
                      ",\"count\":" + std::to_string(frames) + "}");
            }
        }
    }
    session.reset();
    render::UnregisterTarget(options.window);
    return 0;
}
