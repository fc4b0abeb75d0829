#include "StrellAgentX.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace strelltool {

namespace {

struct XAgent
{
    // options
    std::string sessionKey;
    std::vector<int32_t> types;
    std::vector<int32_t> publish;
    bool subscribeAll = false;
    std::vector<int32_t> sendTypes;
    int sendRate = 0;
    std::vector<std::pair<std::string, std::string>> messages; // peer, text
    std::string bot100Action;
    std::string bot100Args;
    bool answer = false;
    int answerCode = 0;
    std::vector<int32_t> unpublish;
    int unpublishAfterS = 0;
    bool unpublished = false;
    // running
    std::string key;
    std::function<void(const std::string&)> print;
    std::atomic<int>* finished = nullptr;
    std::atomic<strell_session*> session{nullptr};
    std::atomic<bool> joined{false};
    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    std::thread sender;
    std::set<std::string> messaged; // peers already sent to
    std::chrono::steady_clock::time_point joinedAt;
    strell_state_changed_callback fallback = nullptr;
};

XAgent& X()
{
    static XAgent agent;
    return agent;
}

std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7e) {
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
    if (X().print) {
        X().print(line);
    }
}

bool ParseTypes(const std::string& text, std::vector<int32_t>* out)
{
    out->clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string part =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 6) {
            return false;
        }
        out->push_back(std::stoi(part));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return !out->empty();
}

// A counter packet of one stream type: 'X', the type, the counter, check
// bytes over both, and the sender's key.
std::vector<uint8_t> CounterPacket(int32_t type, uint64_t counter, const std::string& key)
{
    std::vector<uint8_t> out(14 + key.size());
    out[0] = 'X';
    out[1] = static_cast<uint8_t>(type);
    for (int i = 0; i < 8; ++i) {
        out[2 + i] = static_cast<uint8_t>(counter >> (56 - 8 * i));
    }
    const uint32_t check = static_cast<uint32_t>(counter * 2654435761u) ^ static_cast<uint32_t>(type);
    for (int i = 0; i < 4; ++i) {
        out[10 + i] = static_cast<uint8_t>(check >> (24 - 8 * i));
    }
    std::memcpy(out.data() + 14, key.data(), key.size());
    return out;
}

void SendMessages(strell_session* session, const std::string& onlyPeer)
{
    std::vector<std::pair<std::string, std::string>> due;
    {
        std::lock_guard<std::mutex> guard(X().lock);
        for (const auto& message : X().messages) {
            if ((onlyPeer.empty() || message.first == onlyPeer) &&
                X().messaged.insert(message.first).second) {
                due.push_back(message);
            }
        }
    }
    for (const auto& message : due) {
        const int result =
            strell_xsession_send_msg(session, 1, message.first.c_str(), message.second.c_str());
        Print("{\"msg\":{\"to\":" + Quote(message.first) + ",\"result\":" + std::to_string(result) + "}}");
    }
}

void StartBot100(strell_session* session)
{
    if (X().bot100Action.empty()) {
        return;
    }
    std::vector<std::string> args;
    std::size_t start = 0;
    const std::string& text = X().bot100Args;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        args.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    bool aibot = false;
    if (!args.empty() && args.front() == "aibot") {
        aibot = true;
        args.erase(args.begin());
    }
    const std::string subject = args.empty() ? std::string() : args.front();
    const std::string& action = X().bot100Action;
    int result = -1;
    if (action == "list") {
        result = strell_xsession_bot100_list(aibot, session, subject.c_str());
    } else if (action == "play") {
        int value = 0;
        try {
            value = args.size() > 1 ? std::stoi(args[1]) : 0;
        } catch (const std::exception&) {
        }
        result = strell_xsession_bot100_play(aibot, session, subject.c_str(), value);
    } else if (action == "stop") {
        result = strell_xsession_bot100_stop(aibot, session, subject.c_str());
    } else {
        result = strell_xsession_bot100_set_pause(aibot, session, subject.c_str(), action == "pause");
    }
    Print("{\"bot100\":{\"action\":" + Quote(action) + ",\"result\":" + std::to_string(result) + "}}");
}

void PrintJoined(strell_session* session)
{
    strell_local_streams local;
    strell_xsession_get_local_stream(session, &local);
    std::string line = "{\"local_streams\":[";
    for (int i = 0; i < local.count; ++i) {
        line += std::string(i ? "," : "") + "{\"type\":" + std::to_string(local.streams[i].stream_type) +
                ",\"media_id\":" + std::to_string(local.streams[i].media_id) + "}";
    }
    strell_call_config call{};
    strell_video_config camera{};
    line += "],\"call\":";
    line += strell_xsession_get_call_config(session, &call) == 0
                ? "{\"start\":" + std::to_string(call.start_bitrate) +
                      ",\"min\":" + std::to_string(call.min_bitrate) +
                      ",\"max\":" + std::to_string(call.max_bitrate) + "}"
                : std::string("null");
    line += ",\"camera\":";
    line += strell_xsession_get_camera_config(session, &camera) == 0
                ? "{\"width\":" + std::to_string(camera.width) +
                      ",\"height\":" + std::to_string(camera.height) + "}"
                : std::string("null");
    Print(line + "}");
}

void OnState(strell_session* session, int state)
{
    if (session != X().session.load()) {
        if (X().fallback) {
            X().fallback(session, state);
        }
        return;
    }
    std::string line = "{\"callback\":\"xsession_state\",\"state\":" + std::to_string(state);
    if (state == 4) {
        line += ",\"error\":" + std::to_string(strell_xsession_error(session));
    }
    Print(line + "}");
    if (state == 2 && !X().joined.load()) {
        {
            std::lock_guard<std::mutex> guard(X().lock);
            X().joinedAt = std::chrono::steady_clock::now();
        }
        X().joined = true;
        PrintJoined(session);
        if (!X().publish.empty()) {
            const int result =
                strell_xsession_publish(session, X().publish.data(), static_cast<int>(X().publish.size()));
            Print("{\"publish\":" + std::to_string(result) + "}");
        }
        StartBot100(session);
        X().wake.notify_all();
    }
    if (state == 4 && X().finished) {
        *X().finished = 1;
    }
}

void OnData(strell_session*, const void* data, int len, int streamType)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || len < 14 || bytes[0] != 'X') {
        Print("{\"callback\":\"data_received\",\"stream_type\":" + std::to_string(streamType) +
              ",\"len\":" + std::to_string(len) + ",\"ok\":false}");
        return;
    }
    uint64_t counter = 0;
    for (int i = 0; i < 8; ++i) {
        counter = counter << 8 | bytes[2 + i];
    }
    uint32_t check = 0;
    for (int i = 0; i < 4; ++i) {
        check = check << 8 | bytes[10 + i];
    }
    const int type = bytes[1];
    const bool ok = check == (static_cast<uint32_t>(counter * 2654435761u) ^ static_cast<uint32_t>(type)) &&
                    type == (streamType & 0xFF);
    const std::string from(reinterpret_cast<const char*>(bytes + 14), static_cast<std::size_t>(len - 14));
    Print("{\"callback\":\"data_received\",\"stream_type\":" + std::to_string(streamType) +
          ",\"type\":" + std::to_string(type) + ",\"from\":" + Quote(from) +
          ",\"counter\":" + std::to_string(counter) + ",\"ok\":" + (ok ? "true" : "false") + "}");
}

void OnPublisher(strell_session* session, const strell_publisher_update* update)
{
    std::string line =
        "{\"callback\":\"publisher_update\",\"kind\":" + std::to_string(update->kind) + ",\"publishers\":[";
    for (int i = 0; i < update->list.count; ++i) {
        const strell_publisher& publisher = update->list.publishers[i];
        line += std::string(i ? "," : "") + "{\"key\":" + Quote(publisher.key) + ",\"streams\":[";
        for (int j = 0; j < publisher.stream_count; ++j) {
            line += std::string(j ? "," : "") + "{\"type\":" + std::to_string(publisher.streams[j].type) +
                    ",\"id\":" + std::to_string(publisher.streams[j].stream_id) + "}";
        }
        line += "]}";
    }
    Print(line + "]}");
    if (update->kind != 1) {
        return;
    }
    if (X().subscribeAll) {
        const int result = strell_xsession_subscribe(session, &update->list);
        Print("{\"subscribe\":" + std::to_string(result) + "}");
    }
    for (int i = 0; i < update->list.count; ++i) {
        SendMessages(session, update->list.publishers[i].key);
    }
}

void OnConfig(strell_session*, const char** keys, const char** values, int count)
{
    std::string line = "{\"callback\":\"config_update\",\"configs\":{";
    for (int i = 0; i < count; ++i) {
        line += std::string(i ? "," : "") + Quote(keys[i]) + ":" + Quote(values[i]);
    }
    Print(line + "}}");
}

void OnRtmp(strell_session*, const strell_text* rtmp)
{
    Print("{\"callback\":\"rtmp_update\",\"rtmp\":" + Quote(std::string(rtmp->text, rtmp->length)) + "}");
}

void OnEvent(strell_session*, int event, int detail)
{
    Print("{\"callback\":\"xsession_event\",\"event\":" + std::to_string(event) +
          ",\"detail\":" + std::to_string(detail) + "}");
}

void OnMsg(strell_session*, const strell_xsession_msg* msg)
{
    Print("{\"callback\":\"xsession_msg\",\"type\":" + std::to_string(msg->type) +
          ",\"from\":" + Quote(msg->from) + ",\"content\":" + Quote(msg->content) + "}");
}

void OnTransaction(strell_session* session, const strell_transaction* transaction)
{
    Print("{\"callback\":\"transaction\",\"id\":" + Quote(transaction->transaction_id) +
          ",\"event\":" + Quote(transaction->event) + ",\"body\":" + Quote(transaction->body) + "}");
    if (X().answer) {
        const int result = strell_xsession_response_transaction(session, transaction->transaction_id,
                                                                X().answerCode, "answered");
        Print("{\"answer\":" + std::to_string(result) + "}");
    }
}

std::string TextList(const char** texts, int count)
{
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        out += std::string(i ? "," : "") + Quote(texts[i]);
    }
    return out + "]";
}

void OnBot100Action(strell_session*, const strell_bot100_action* action)
{
    Print("{\"callback\":\"bot100_action\",\"action\":" + Quote(action->action) + ",\"results\":" +
          TextList(action->results, action->count) + ",\"error\":" + Quote(action->error) + "}");
}

void OnBot100Notify(strell_session*, const strell_bot100_notify* notify)
{
    Print("{\"callback\":\"bot100_notify\",\"action\":" + Quote(notify->action) +
          ",\"cause\":" + Quote(notify->cause) + ",\"args\":" + TextList(notify->args, notify->count) + "}");
}

void SendLoop()
{
    std::map<int32_t, uint64_t> counters;
    const auto interval = std::chrono::nanoseconds(1000000000LL / std::max(1, X().sendRate));
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> guard(X().lock);
    while (!X().stopping) {
        X().wake.wait_until(guard, next, [] { return X().stopping; });
        if (X().stopping) {
            break;
        }
        next += interval;
        strell_session* session = X().session.load();
        if (!session || !X().joined.load()) {
            next = std::chrono::steady_clock::now() + interval;
            continue;
        }
        // Peers that published nothing (no announcement) still get the
        // messages, a few seconds after the join.
        const auto since = std::chrono::steady_clock::now() - X().joinedAt;
        const bool late = since > std::chrono::seconds(5);
        const bool unpublishNow =
            !X().unpublish.empty() && !X().unpublished && since >= std::chrono::seconds(X().unpublishAfterS);
        X().unpublished = X().unpublished || unpublishNow;
        guard.unlock();
        if (late) {
            SendMessages(session, std::string());
        }
        if (unpublishNow) {
            const int result = strell_xsession_unpublish(session, X().unpublish.data(),
                                                         static_cast<int>(X().unpublish.size()));
            Print("{\"unpublish\":" + std::to_string(result) + "}");
        }
        for (int32_t type : X().sendTypes) {
            const std::vector<uint8_t> packet = CounterPacket(type, counters[type]++, X().key);
            strell_xsession_outgoing_data(session, 0, packet.data(), static_cast<int>(packet.size()), type);
        }
        guard.lock();
    }
}

} // namespace

bool XAgentOption(const std::vector<std::string>& args, std::size_t& i, std::string* error)
{
    const std::string& name = args[i];
    XAgent& x = X();
    if (name == "--subscribe-all") {
        x.subscribeAll = true;
        return true;
    }
    static const std::set<std::string> kNames = {"--xsession", "--types",  "--publish", "--send",
                                                 "--msg",      "--bot100", "--answer",  "--unpublish"};
    if (kNames.count(name) == 0) {
        return false;
    }
    const std::size_t needed = name == "--bot100" ? 2 : 1;
    if (i + needed >= args.size()) {
        *error = "missing value for " + name;
        return true;
    }
    const std::string& value = args[++i];
    if (name == "--xsession") {
        x.sessionKey = value;
    } else if (name == "--types") {
        if (!ParseTypes(value, &x.types)) {
            *error = "--types takes stream types, e.g. 1,2,10";
        }
    } else if (name == "--publish") {
        if (!ParseTypes(value, &x.publish)) {
            *error = "--publish takes stream types, e.g. 1,2,10";
        }
    } else if (name == "--send") {
        const std::size_t at = value.find('@');
        int rate = 0;
        try {
            rate = at == std::string::npos ? 0 : std::stoi(value.substr(at + 1));
        } catch (const std::exception&) {
        }
        if (at == std::string::npos || !ParseTypes(value.substr(0, at), &x.sendTypes) || rate < 1 ||
            rate > 1000) {
            *error = "--send takes TYPES@RATE, e.g. 1,2,10@50 (1 to 1000 a second)";
        }
        x.sendRate = rate;
    } else if (name == "--msg") {
        const std::size_t colon = value.find(':');
        if (colon == std::string::npos || colon == 0) {
            *error = "--msg takes PEER:TEXT";
        } else {
            x.messages.emplace_back(value.substr(0, colon), value.substr(colon + 1));
        }
    } else if (name == "--bot100") {
        x.bot100Action = value;
        x.bot100Args = args[++i];
        static const std::set<std::string> kActions = {"list", "play", "stop", "pause", "resume"};
        if (kActions.count(x.bot100Action) == 0) {
            *error = "--bot100 takes list, play, stop, pause or resume, then its arguments (comma-separated, "
                     "\"aibot\" first for the bot)";
        }
    } else if (name == "--unpublish") {
        const std::size_t at = value.find('@');
        try {
            x.unpublishAfterS = at == std::string::npos ? -1 : std::stoi(value.substr(at + 1));
        } catch (const std::exception&) {
            x.unpublishAfterS = -1;
        }
        if (at == std::string::npos || !ParseTypes(value.substr(0, at), &x.unpublish) ||
            x.unpublishAfterS < 0 || x.unpublishAfterS > 3600) {
            *error = "--unpublish takes TYPES@SECONDS (after the join), e.g. 2@5";
        }
    } else if (name == "--answer") {
        try {
            x.answerCode = std::stoi(value);
            x.answer = true;
        } catch (const std::exception&) {
            *error = "--answer takes a response code";
        }
    }
    return true;
}

const char* XAgentUsage()
{
    return "  --xsession KEY --types 1,2,10 joins an x-session with those stream types; --publish LIST\n"
           "  publishes, --subscribe-all subscribes whoever publishes, --send TYPES@RATE sends counters\n"
           "  per type, --msg PEER:TEXT sends a message once PEER is there, --bot100 ACTION ARGS\n"
           "  (list, play, stop, pause, resume; ARGS comma-separated, \"aibot\" first for the bot),\n"
           "  --answer CODE answers incoming requests with CODE, --unpublish TYPES@SECONDS withdraws\n"
           "  those types that many seconds after the join\n";
}

bool XAgentWanted()
{
    return !X().sessionKey.empty();
}

XAgentCallbacks XAgentCallbackTable(strell_state_changed_callback fallback)
{
    X().fallback = fallback;
    return XAgentCallbacks{&OnState, &OnData, &OnPublisher,   &OnConfig,       &OnRtmp,
                           &OnEvent, &OnMsg,  &OnTransaction, &OnBot100Action, &OnBot100Notify};
}

void XAgentSetUp(const std::string& ownKey, std::function<void(const std::string&)> print,
                 std::atomic<int>* finished)
{
    X().key = ownKey;
    X().print = std::move(print);
    X().finished = finished;
}

void XAgentLoggedIn(strell_user* user)
{
    XAgent& x = X();
    if (x.sessionKey.empty() || x.session.load()) {
        return;
    }
    strell_session* session = strell_xsession_new(user, x.sessionKey.c_str(), 2);
    x.session = session;
    const int result =
        session ? strell_xsession_join(session, x.types.data(), static_cast<int>(x.types.size())) : -1;
    Print("{\"xjoin\":" + std::to_string(result) + "}");
    if (result != 0 && x.finished) {
        *x.finished = 1;
        return;
    }
    if (!x.sendTypes.empty() || !x.messages.empty() || !x.unpublish.empty()) {
        std::lock_guard<std::mutex> guard(x.lock);
        if (!x.sender.joinable()) {
            if (x.sendRate < 1) {
                x.sendRate = 5;
            }
            x.sender = std::thread(&SendLoop);
        }
    }
}

void XAgentReport()
{
    strell_session* session = X().session.load();
    if (!session || !X().joined.load()) {
        return;
    }
    std::string line = "{\"xstats\":{";
    bool first = true;
    for (int32_t type : X().types) {
        line += std::string(first ? "" : ",") + "\"" + std::to_string(type) +
                "\":{\"rtt\":" + std::to_string(strell_xsession_stats(session, type, 0)) +
                ",\"up\":" + std::to_string(strell_xsession_stats(session, type, 1)) +
                ",\"down\":" + std::to_string(strell_xsession_stats(session, type, 2)) +
                ",\"sent\":" + std::to_string(strell_xsession_media_stats(session, type, 3)) +
                ",\"sent_bytes\":" + std::to_string(strell_xsession_media_stats(session, type, 4)) +
                ",\"received\":" + std::to_string(strell_xsession_media_stats(session, type, 7)) +
                ",\"received_bytes\":" + std::to_string(strell_xsession_media_stats(session, type, 8)) + "}";
        first = false;
    }
    Print(line + "}}");
}

void XAgentStop()
{
    XAgent& x = X();
    {
        std::lock_guard<std::mutex> guard(x.lock);
        x.stopping = true;
    }
    x.wake.notify_all();
    if (x.sender.joinable()) {
        x.sender.join();
    }
    XAgentReport();
    if (strell_session* session = x.session.exchange(nullptr)) {
        strell_xsession_delete(session);
    }
    x.joined = false;
}

} // namespace strelltool
