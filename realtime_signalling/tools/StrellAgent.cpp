#include "StrellAgent.h"

#include "StrellAgentX.h"
#include "strell/StrellDetectionSession.h"
#include "strell/strell_api.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace strelltool {

namespace {

struct AgentState
{
    std::ostream* out = nullptr;
    std::mutex outLock;
    std::atomic<int> finished{0}; // 0 running, 1 ended by error
    int reportType = 0;
    std::string reportJson;
    bool report = false;
    std::string key;
    // --session
    std::string sessionKey;
    int rate = 20;
    std::atomic<strell_session*> session{nullptr};
    std::atomic<bool> joined{false};
    std::atomic<bool> joinStarted{false};
    // --detect
    bool detect = false;
    std::atomic<bool> loggedIn{false};
};

AgentState* g_state = nullptr;

std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\u%04x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

void Print(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_state->outLock);
    *g_state->out << line << std::endl;
}

// A counter packet: its kind ('A' audio, 'V' video), the counter, check
// bytes over both, and the sender's key.
std::vector<uint8_t> CounterPacket(char kind, uint64_t counter, const std::string& key)
{
    std::vector<uint8_t> out(13 + key.size());
    out[0] = static_cast<uint8_t>(kind);
    for (int i = 0; i < 8; ++i) {
        out[1 + i] = static_cast<uint8_t>(counter >> (56 - 8 * i));
    }
    const uint32_t check = static_cast<uint32_t>(counter * 2654435761u) ^ static_cast<uint32_t>(kind);
    for (int i = 0; i < 4; ++i) {
        out[9 + i] = static_cast<uint8_t>(check >> (24 - 8 * i));
    }
    std::memcpy(out.data() + 13, key.data(), key.size());
    return out;
}

void OnSessionState(strell_session* session, int state)
{
    std::string line = "{\"callback\":\"session_state\",\"state\":" + std::to_string(state);
    if (state == 4) {
        line += ",\"error\":" + std::to_string(strell_session_error(session));
    }
    Print(line + "}");
    if (state == 2 && !g_state->joined.exchange(true)) {
        char buffer[256];
        const int length = strell_session_info(session, "amps", buffer, sizeof(buffer));
        Print("{\"amps\":" + Quote(length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : "") +
              ",\"rejoin\":" + std::to_string(strell_session_join(session)) + "}");
    }
    if (state == 4) {
        g_state->finished = 1;
    }
}

void OnMediaUpdate(strell_session*, const strell_media_update* update)
{
    std::string line =
        "{\"callback\":\"media_update\",\"kind\":" + std::to_string(update->kind) + ",\"streams\":[";
    for (int i = 0; i < update->count; ++i) {
        const strell_stream_info& stream = update->streams[i];
        line += std::string(i ? "," : "") + "{\"key\":" + Quote(stream.key) +
                ",\"name\":" + Quote(stream.name) + ",\"audios\":" + std::to_string(stream.audio_count) +
                ",\"videos\":" + std::to_string(stream.video_count) + "}";
    }
    Print(line + "]}");
}

void OnMediaData(strell_session*, const void* data, int len, int video)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || len < 13) {
        Print("{\"callback\":\"media_data\",\"video\":" + std::to_string(video) +
              ",\"len\":" + std::to_string(len) + ",\"ok\":false}");
        return;
    }
    uint64_t counter = 0;
    for (int i = 0; i < 8; ++i) {
        counter = counter << 8 | bytes[1 + i];
    }
    uint32_t check = 0;
    for (int i = 0; i < 4; ++i) {
        check = check << 8 | bytes[9 + i];
    }
    const char kind = static_cast<char>(bytes[0]);
    const bool ok = check == (static_cast<uint32_t>(counter * 2654435761u) ^ static_cast<uint32_t>(kind)) &&
                    (kind == (video ? 'V' : 'A'));
    const std::string from(reinterpret_cast<const char*>(bytes + 13), static_cast<std::size_t>(len - 13));
    Print("{\"callback\":\"media_data\",\"video\":" + std::to_string(video) + ",\"from\":" + Quote(from) +
          ",\"counter\":" + std::to_string(counter) + ",\"ok\":" + (ok ? "true" : "false") + "}");
}

void OnUserState(strell_user* user, int state)
{
    Print("{\"callback\":\"user_state\",\"state\":" + std::to_string(state) + "}");
    if (state == 5) {
        strell_user_login(user);
    } else if (state == 2) {
        char buffer[256];
        const int length = strell_user_info(user, "ip", buffer, sizeof(buffer));
        Print("{\"info\":{\"ip\":" +
              Quote(length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : "") + "}}");
        if (g_state->report) {
            strell_report report{g_state->reportType, g_state->reportJson.c_str()};
            strell_user_report(user, &report);
        }
        g_state->loggedIn = true;
        XAgentLoggedIn(user);
        if (!g_state->sessionKey.empty() && !g_state->joinStarted.exchange(true)) {
            strell_session* session = strell_session_new(user, g_state->sessionKey.c_str(), 1);
            g_state->session = session;
            const int result = session ? strell_session_join(session) : -1;
            Print("{\"join\":" + std::to_string(result) + "}");
            if (result != 0) {
                g_state->finished = 1;
            }
        }
    } else if (state == 4) {
        Print("{\"error\":" + std::to_string(strell_user_error(user)) + "}");
        g_state->finished = 1;
    }
}

void OnUserEvent(strell_user*, int type, int code, std::string detail)
{
    Print("{\"callback\":\"user_event\",\"type\":" + std::to_string(type) +
          ",\"code\":" + std::to_string(code) + ",\"detail\":" + Quote(detail) + "}");
}

bool ReadPassword(const std::string& path, std::string* password, std::string* error)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        *error = "can not read the password file " + path;
        return false;
    }
    if ((info.st_mode & 077) != 0) {
        *error = "the password file " + path + " may be read by others (chmod 600 it)";
        return false;
    }
    std::ifstream in(path);
    if (!in || !std::getline(in, *password)) {
        *error = "can not read the password file " + path;
        return false;
    }
    return true;
}

const char* kUsage = "usage: strell-agent --lbs HOST:PORT[|HOST:PORT...] --key KEY [--password-file FILE] "
                     "[--log FILE] [--report TYPE:JSON] [--session KEY [--rate N]] [--detect]\n"
                     "       strell-agent --ping HOST\n"
                     "  the password comes from FILE (mode 600) or from STRELL_AGENT_PASSWORD\n"
                     "  --session joins a media session, sends audio and video counters N times a second\n"
                     "  and prints what arrives; --detect measures the LBS's probe addresses;\n"
                     "  --ping prints one round of ICMP echo towards HOST\n";

int RunPing(const std::string& host, std::ostream& out)
{
    strell::StrellPingSession ping({{"ping", host, 0}});
    ping.start_probing();
    while (ping.rounds() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ping.stop_probing();
    std::ostringstream text;
    ping.getPingInfo().stringify(text);
    out << "{\"ping\":" << text.str() << "}" << std::endl;
    return 0;
}

// The senders and the once-a-second report of a running agent.
void Tick(
    strell_user* user,
    std::unique_ptr<strell::StrellDetectionSession, void (*)(strell::StrellDetectionSession*)>& detection,
    uint64_t& counter, int& ticks)
{
    strell_session* session = g_state->session.load();
    if (session && g_state->joined.load()) {
        const std::vector<uint8_t> audio = CounterPacket('A', counter, g_state->key);
        const std::vector<uint8_t> video = CounterPacket('V', counter, g_state->key);
        strell_session_outgoing_data(session, audio.data(), static_cast<int>(audio.size()), 0);
        strell_session_outgoing_data(session, video.data(), static_cast<int>(video.size()), 1);
        ++counter;
    }
    if (++ticks % std::max(1, g_state->rate) != 0) {
        return;
    }
    if (session && g_state->joined.load()) {
        auto kind = [session](int media) {
            return "{\"rtt\":" + std::to_string(strell_session_stats(session, media, 0)) +
                   ",\"up\":" + std::to_string(strell_session_stats(session, media, 1)) +
                   ",\"down\":" + std::to_string(strell_session_stats(session, media, 2)) + "}";
        };
        Print("{\"stats\":{\"audio\":" + kind(1) + ",\"video\":" + kind(2) + "}}");
    }
    if (g_state->detect && g_state->loggedIn.load()) {
        if (!detection) {
            char buffer[4096];
            const int length = strell_user_info(user, "probe_addresses", buffer, sizeof(buffer));
            std::vector<strell::detectionAccessInfo> points;
            try {
                Poco::JSON::Array::Ptr list =
                    Poco::JSON::Parser()
                        .parse(std::string(buffer, static_cast<std::size_t>(std::max(0, length))))
                        .extract<Poco::JSON::Array::Ptr>();
                for (std::size_t i = 0; list && i < list->size(); ++i) {
                    Poco::JSON::Object::Ptr item = list->getObject(static_cast<unsigned>(i));
                    strell::detectionAccessInfo point;
                    point.ip = item->getValue<std::string>("ip");
                    point.port = static_cast<uint16_t>(item->getValue<int>("port"));
                    points.push_back(point);
                }
            } catch (const Poco::Exception&) {
            }
            if (points.empty()) {
                Print("{\"detect\":[],\"error\":\"no probe addresses\"}");
                g_state->detect = false;
                return;
            }
            detection.reset(new strell::StrellDetectionSession(points));
            detection->start_probing();
        }
        std::ostringstream text;
        detection->getSniffInfo().stringify(text);
        Print("{\"detect\":" + text.str() + "}");
    }
}

} // namespace

int RunStrellAgent(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    strell_user_config config{};
    config.resolve_timeout_s = 10;
    std::string passwordFile;
    std::string logPath;
    AgentState state;
    state.out = &out;
    std::string pingHost;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--detect") {
            state.detect = true;
            continue;
        }
        std::string xerror;
        if (XAgentOption(args, i, &xerror)) {
            if (!xerror.empty()) {
                err << xerror << "\n" << kUsage << XAgentUsage();
                return 2;
            }
            continue;
        }
        if (i + 1 >= args.size()) {
            err << "missing value for " << name << "\n" << kUsage;
            return 2;
        }
        const std::string& value = args[++i];
        if (name == "--lbs") {
            config.lbs_addresses = value;
        } else if (name == "--key") {
            config.key = value;
        } else if (name == "--password-file") {
            passwordFile = value;
        } else if (name == "--log") {
            logPath = value;
        } else if (name == "--session") {
            state.sessionKey = value;
        } else if (name == "--rate") {
            try {
                state.rate = std::stoi(value);
            } catch (const std::exception&) {
                state.rate = 0;
            }
            if (state.rate < 1 || state.rate > 1000) {
                err << "--rate takes 1 to 1000 packets a second\n";
                return 2;
            }
        } else if (name == "--ping") {
            pingHost = value;
        } else if (name == "--report") {
            const std::size_t colon = value.find(':');
            if (colon == std::string::npos || colon == 0 || value.find_first_not_of("0123456789") < colon) {
                err << "--report takes TYPE:JSON\n";
                return 2;
            }
            state.report = true;
            state.reportType = std::stoi(value.substr(0, colon));
            state.reportJson = value.substr(colon + 1);
        } else {
            err << "unknown option " << name << "\n" << kUsage;
            return 2;
        }
    }
    if (!pingHost.empty() && config.lbs_addresses.empty()) {
        return RunPing(pingHost, out);
    }
    if (config.lbs_addresses.empty() || config.key.empty()) {
        err << kUsage;
        return 2;
    }
    state.key = config.key;
    std::string error;
    if (!passwordFile.empty()) {
        if (!ReadPassword(passwordFile, &config.password, &error)) {
            err << error << "\n";
            return 2;
        }
    } else if (const char* password = std::getenv("STRELL_AGENT_PASSWORD")) {
        config.password = password;
    } else {
        err << "no password: give --password-file or set STRELL_AGENT_PASSWORD\n";
        return 2;
    }

    // Signals are taken by this thread alone; the library's threads start
    // after the mask is set and inherit it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    g_state = &state;
    XAgentSetUp(
        config.key, [](const std::string& line) { Print(line); }, &state.finished);
    const XAgentCallbacks x = XAgentCallbackTable(&OnSessionState);
    if (strell_core_init(logPath.empty() ? nullptr : logPath.c_str(), 6, &OnUserState, &OnUserEvent,
                         XAgentWanted() ? x.state : &OnSessionState, &OnMediaUpdate, &OnMediaData, x.data,
                         x.publisher, x.config, x.rtmp, x.event, x.msg, x.transaction, x.bot100Action,
                         x.bot100Notify) != 0) {
        err << "can not start the signalling library\n";
        return 1;
    }
    strell_core_run();
    strell_user* user = strell_user_new(&config, 0);
    config.password.assign(config.password.size(), '\0');
    if (!user || strell_user_login(user) != 0) {
        err << "login did not start (bad --lbs list?)\n";
        strell_core_terminate();
        return 1;
    }
    std::unique_ptr<strell::StrellDetectionSession, void (*)(strell::StrellDetectionSession*)> detection(
        nullptr, [](strell::StrellDetectionSession* d) { d->release(); });
    uint64_t counter = 0;
    int ticks = 0;
    const long tickNs = 1000L * 1000 * 1000 / std::max(1, state.rate);
    while (state.finished.load() == 0) {
        timespec wait{tickNs / 1000000000L, tickNs % 1000000000L};
        if (sigtimedwait(&signals, nullptr, &wait) > 0) {
            break;
        }
        Tick(user, detection, counter, ticks);
        if (ticks % std::max(1, state.rate) == 0) {
            XAgentReport();
        }
    }
    XAgentStop();
    const int code = state.finished.load() == 1 ? 1 : 0;
    detection.reset();
    if (strell_session* session = state.session.exchange(nullptr)) {
        strell_session_delete(session);
    }
    strell_user_logout(user);
    Print("{\"logout\":true}");
    strell_core_terminate();
    g_state = nullptr;
    return code;
}

} // namespace strelltool
