// korbo-probe: joins a media session as one member, publishes the synthetic
// camera and microphone, and prints the other members' frames as they
// arrive (the counter and sender of a pattern, the mark bar a frame
// processor stamped, or the size and brightness of any other picture, such
// as a shared desktop) and the tone level it hears. With --live it joins in live
// mode: it pulls the live streams the relay announces and prints their
// frames and live events. It enters with the member's sign-in token from
// TAVLO_PROBE_TOKEN.
//
//   korbo-probe --user UID --session ID [--relay HOST:PORT] [--kind 8|12] [--seconds N] [--live]

#include "korbo/MarkBar.h"
#include "korbo/MediaEngine.h"
#include "korbo/TestPattern.h"
#include "render/RenderTargets.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <unistd.h>

using namespace QZ::Media;

namespace {

// Set by the signal handlers and polled by main's loop about every 100 ms. A handler may do little
// more than store to an atomic, so the orderly shutdown happens in main after the loop.
std::atomic<bool> g_stop{false};

// Turns engine callbacks into printed lines and into queues that main drains. The callbacks
// themselves make no render or live call on the engine: they push the member or address under
// m_lock, and main's loop swaps the queues out and acts on them.
class Probe : public EngineEventListener, public EngineAudioDataCallback
{
public:
    void OnEvent(EngineEvent* event) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (auto* e = dynamic_cast<EngineInitializeEvent*>(event)) {
            m_initCode = e->code;
            std::printf("engine started, code %d\n", e->code);
        } else if (auto* e = dynamic_cast<EngineSessionStateEvent*>(event)) {
            m_state = e->NewState;
            std::printf("session %s: %d -> %d\n", e->sessionId.c_str(), e->OldState, e->NewState);
        } else if (auto* e = dynamic_cast<EngineMediaPublishStatusEvent*>(event)) {
            std::printf("%s %s %s\n", e->userId.c_str(), e->publishStatus == 0 ? "publishes" : "stopped",
                        e->mediaType == kMediaVideo ? "video" : "audio");
            // Only the start of a video stream asks for a window. Audio and stops are just
            // printed, so a member's window stays registered and is used again if the member
            // publishes later.
            if (e->mediaType == kMediaVideo && e->publishStatus == 0) {
                m_toRender.push_back(e->userId);
            }
        } else if (auto* e = dynamic_cast<EngineFirstPictureEvent*>(event)) {
            std::printf("first picture from %s\n", e->userId.c_str());
        } else if (auto* e = dynamic_cast<EngineLiveUrlUpdateEvent*>(event)) {
            std::printf("live address %s\n", e->text.c_str());
            // With exceptions turned off, malformed text gives a discarded value, which is not an
            // object. A missing key yields a null default that fails is_string, so the push below
            // sees two real strings.
            const auto address = nlohmann::json::parse(e->text, nullptr, false);
            if (address.is_object() && address.value("user_id", nlohmann::json()).is_string() &&
                address.value("url", nlohmann::json()).is_string()) {
                // Strings are copied out because the event is deleted below. An action other than
                // "start", or none, counts as a stop.
                m_live.push_back({address["user_id"].get<std::string>(), address["url"].get<std::string>(),
                                  address.value("action", nlohmann::json()) == "start"});
            }
        } else if (auto* e = dynamic_cast<EngineLiveEvent*>(event)) {
            std::printf("live event %s %d\n", e->userId.c_str(), e->value);
        }
        // Without this a reader on a pipe would get the lines late, in blocks.
        std::fflush(stdout);
        // The listener has to hand the event back once done with it, so nothing may keep a pointer
        // into it past this call.
        MediaEngine::DeleteEvent(event);
    }
    // Runs the task on the calling thread and outside m_lock, then gives it back to the engine.
    void OnTask(EngineTask* task) override
    {
        task->Run();
        MediaEngine::DeleteTask(task);
    }
    void OnEngineAudioData(EngineAudioFrame* frame) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_heard.insert(m_heard.end(), frame->samples.begin(), frame->samples.end());
        // Keeps the newest 8000 samples, half a second at the 16000 Hz that main passes to
        // ToneLevel. With 8000 held and 160 arriving, the 160 oldest go.
        while (m_heard.size() > 8000) {
            m_heard.pop_front();
        }
    }

    // Guards the queues and the samples below. It is public because main locks it directly when it
    // drains them.
    std::mutex m_lock;
    int m_initCode = -1;
    int m_state = 0;
    std::deque<std::string> m_toRender;
    struct LiveAddress
    {
        std::string user;
        std::string url;
        bool start = false;
    };
    std::deque<LiveAddress> m_live;
    std::deque<int16_t> m_heard;
};

bool Flag(int argc, char** argv, const char* name)
{
    // Index 0 is the program's name. The match is on the whole word, wherever it stands.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return true;
        }
    }
    return false;
}

// Returns the word after the first match of name. The loop stops one short of the end, so an
// option given last without a value yields the fallback. The result points into argv or at the
// fallback and is not owned by the caller.
const char* Arg(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return argv[i + 1];
        }
    }
    return fallback;
}

// The luma mean and deviation of a rectangle given in 640 x 480 picture
// coordinates, scaled to the frame: how smooth a part of a picture arrived.
struct Region
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Sums the luma and its square in one pass and derives the deviation as the root of the mean
// square less the squared mean. On false the outputs are left untouched.
bool RegionStats(const render::Frame& frame, const Region& region, double* mean, double* deviation)
{
    // Both edges are scaled, not the width, so neighbouring regions still meet after rounding. On
    // a 1280 x 720 frame, region 320,240,160,120 becomes x 640 to 960 and y 360 to 540.
    const int x0 = region.x * frame.width / 640;
    const int y0 = region.y * frame.height / 480;
    const int x1 = (region.x + region.width) * frame.width / 640;
    const int y1 = (region.y + region.height) * frame.height / 480;
    // Also catches a region that rounds to nothing: x 0 and width 1 on a 320 wide frame give x1 =
    // 0. The division by count below relies on at least one pixel.
    if (x0 < 0 || y0 < 0 || x1 > frame.width || y1 > frame.height || x1 <= x0 || y1 <= y0) {
        return false;
    }
    double sum = 0;
    double squares = 0;
    for (int y = y0; y < y1; ++y) {
        // Rows are packed without padding, four bytes to a pixel.
        const uint8_t* row =
            frame.bgra.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width) * 4;
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = row + static_cast<size_t>(x) * 4;
            // The bytes run blue, green, red. The weights add up to 1, so the result stays within
            // 0 to 255.
            const double luma = 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
            sum += luma;
            squares += luma * luma;
        }
    }
    // One factor is a double already, so the product cannot overflow an int. On a flat region
    // rounding may push the difference slightly below zero, which is why it is floored before the
    // root.
    const double count = static_cast<double>(x1 - x0) * (y1 - y0);
    *mean = sum / count;
    *deviation = std::sqrt(std::max(0.0, squares / count - *mean * *mean));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string user = Arg(argc, argv, "--user", "");
    const std::string session = Arg(argc, argv, "--session", "");
    const std::string relay = Arg(argc, argv, "--relay", "");
    // Text that is not a number becomes 0, which the check below refuses as a kind. For the
    // seconds, 0 or less means running until a signal.
    const int kind = std::atoi(Arg(argc, argv, "--kind", "8"));
    const int seconds = std::atoi(Arg(argc, argv, "--seconds", "0"));
    Region region;
    // The region counts only when all four numbers were read.
    const bool regionAsked = std::sscanf(Arg(argc, argv, "--region", ""), "%d,%d,%d,%d", &region.x, &region.y,
                                         &region.width, &region.height) == 4;
    if (user.empty() || session.empty() || (kind != 8 && kind != 12)) {
        std::fprintf(stderr, "usage: korbo-probe --user UID --session ID [--relay HOST:PORT] [--kind 8|12] "
                             "[--seconds N] [--live] [--region X,Y,W,H]\n");
        return 2;
    }
    // A writable array, because mkstemp replaces the X's in place. The finished name is then used
    // for the environment and for unlink.
    char settingsPath[] = "/tmp/korbo-probe-XXXXXX";
    if (!relay.empty()) {
        // The engine reads its relay from its settings file.
        const int fd = mkstemp(settingsPath);
        const std::string text = "{\"relay\": \"" + relay + "\"}";
        // A short write counts as a failure, since the engine would otherwise read a cut-off JSON
        // text.
        if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            std::fprintf(stderr, "cannot write the settings file\n");
            return 1;
        }
        close(fd);
        // Has to be set before the first engine call. The file is removed once Init and UseSdk
        // have returned, so the settings must have been read by then.
        setenv("TAVLO_MEDIA_ENGINE_CONFIG", settingsPath, 1);
    }
    std::signal(SIGINT, [](int) { g_stop = true; });
    std::signal(SIGTERM, [](int) { g_stop = true; });

    Probe probe;
    // UseSdk is tried only after Init succeeded. The probe is handed over as listener here and
    // must live until UnInit, which its place on main's stack ensures.
    if (MediaEngine::Init(&probe) != 0 || MediaEngine::UseSdk(kind) != 0) {
        std::fprintf(stderr, "engine refused to start (see the log above)\n");
        return 1;
    }
    if (!relay.empty()) {
        unlink(settingsPath);
    }
    EngineConfig config;
    config.userId = user;
    MediaEngine::InitializeSdk(&config);
    MediaEngine* engine = MediaEngine::SDK();
    // What its speaker plays: the others, without its own microphone.
    engine->EnableAudioDataCallback(kAudioPlayback, 1, &probe);
    engine->OpenCamera();
    engine->StartMic();
    // The mode is chosen before the session is entered.
    if (Flag(argc, argv, "--live")) {
        engine->ChangeMode(AV_MODE_LIVE);
    }
    // The member's own sign-in token, from the environment (never on the
    // command line, which every account of the machine may read).
    const char* token = std::getenv("TAVLO_PROBE_TOKEN");
    // An unset variable is passed as an empty token, as a string cannot be built from a null
    // pointer.
    engine->EnterSession(session.c_str(), {{kTokenAttribute, token != nullptr ? token : ""}});

    // One window for each member, shared by the ordinary and the live path. Entries are not
    // removed during the run, so an id is never given to a second member.
    std::map<std::string, render::WindowId> windows;
    render::WindowId nextWindow = 1000;
    const auto start = std::chrono::steady_clock::now();
    int tick = 0;
    while (!g_stop &&
           (seconds <= 0 || std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::deque<std::string> toRender;
        std::deque<Probe::LiveAddress> live;
        std::vector<int16_t> heard;
        {
            // The lock covers only the swaps and the sample copy. The engine calls follow after
            // its release, so callbacks do not wait on them.
            std::lock_guard<std::mutex> guard(probe.m_lock);
            toRender.swap(probe.m_toRender);
            live.swap(probe.m_live);
            // Every tenth round, about once a second, the samples are copied and not drained, so
            // each report covers the latest half second at most.
            if (++tick % 10 == 0) {
                heard.assign(probe.m_heard.begin(), probe.m_heard.end());
            }
        }
        for (const std::string& member : toRender) {
            if (windows.count(member) == 0) {
                // The target is registered before its id reaches the engine or FindTarget below.
                render::RegisterTarget(nextWindow);
                windows[member] = nextWindow++;
            }
            engine->StartRender(member.c_str(), windows[member]);
        }
        for (const Probe::LiveAddress& address : live) {
            // A stop ends the stream but keeps the window, which a later start for the same user
            // picks up again.
            if (!address.start) {
                engine->StopLive(address.user.c_str());
                continue;
            }
            if (windows.count(address.user) == 0) {
                render::RegisterTarget(nextWindow);
                windows[address.user] = nextWindow++;
            }
            // The window is bound before the stream starts, so there is already a place for the
            // first picture.
            engine->StartLiveRender(address.user.c_str(), windows[address.user]);
            if (engine->StartLive(address.user.c_str(), address.url.c_str()) != 0) {
                std::printf("live address of %s refused\n", address.user.c_str());
            }
        }
        for (const auto& [member, window] : windows) {
            render::Frame frame;
            uint32_t counter = 0;
            uint32_t sender = 0;
            // Each id in the map was registered above, so the lookup needs no check of its own.
            // False means there is no frame to report in this round.
            if (!render::FindTarget(window)->TakeLatest(&frame)) {
                continue;
            }
            double mean = 0;
            double deviation = 0;
            if (regionAsked && RegionStats(frame, region, &mean, &deviation)) {
                std::printf("region from %s: mean %.2f deviation %.2f of %dx%d\n", member.c_str(), mean,
                            deviation, frame.width, frame.height);
            }
            const int stride = frame.width * 4;
            const long long mark = ReadMarkBar(frame.bgra.data(), frame.width, frame.height, stride);
            char markText[32] = "none";
            // A negative mark means none was read. Otherwise it prints as at least five hex
            // digits, so 418 shows as 0x001a2.
            if (mark >= 0) {
                std::snprintf(markText, sizeof markText, "0x%05llx", mark);
            }
            if (ReadCounterPattern(frame.bgra.data(), frame.width, frame.height, stride, &counter, &sender)) {
                // The engine's receive latency: capture to decoded picture.
                const long long delayUs =
                    frame.captureUs > 0 ? static_cast<long long>(frame.submittedUs - frame.captureUs) : -1;
                // The delay is -1 when the frame carries no capture time.
                std::printf("frame from %s: counter %u (sender %u) delay_us %lld mark %s\n", member.c_str(),
                            counter, sender, delayUs, markText);
            } else if (frame.width > 0 && frame.height > 0) {
                // No pattern: another picture, such as a shared desktop.
                unsigned long long sum = 0;
                // Starts at byte 1 and steps by 4, so only green is summed and its mean serves as
                // the brightness. Two pixels with green 10 and 20 print 15.
                for (size_t i = 1; i < frame.bgra.size(); i += 4) {
                    sum += frame.bgra[i];
                }
                const unsigned long long pixels = static_cast<unsigned long long>(frame.width) * frame.height;
                std::printf("frame from %s: picture %dx%d luma %llu mark %s\n", member.c_str(), frame.width,
                            frame.height, pixels > 0 ? sum / pixels : 0ull, markText);
            }
        }
        if (!heard.empty()) {
            // 660 Hz: the stand-in's second microphone.
            std::printf("tone level %.4f (440 Hz) %.4f (660 Hz)\n",
                        ToneLevel(heard.data(), heard.size(), 16000, 440.0),
                        ToneLevel(heard.data(), heard.size(), 16000, 660.0));
        }
        std::fflush(stdout);
    }
    // Undoes the setup in reverse: the session, then the SDK, then the engine that still holds the
    // probe as its listener.
    engine->LeaveSession();
    MediaEngine::TerminateSdk();
    MediaEngine::UnInit();
    return 0;
}
