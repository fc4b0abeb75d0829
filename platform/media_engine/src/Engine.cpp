/*
 * Runs one media engine: public calls change state under m_lock, while separate threads handle
 * network, video, audio, routing and events. Calls that pass through Enter are refused after a
 * crash and can set off scripted faults. Raise queues results for the event thread, which calls
 * the listener with no lock held. Datagrams go to a UDP relay or, on the other road, into a queue
 * for StrellRoad. Initialize must come before a session is entered, and Terminate wakes and joins
 * the threads before freeing what they share.
 */
#include "Engine.h"

#include "Asr.h"
#include "EngineEvents.h"
#include "EngineLog.h"
#include "SoundSource.h"
#include "render/RenderTargets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korbo {

using namespace QZ::Media;
using wire::Reader;
using wire::Type;
using wire::Writer;

namespace {

constexpr int kKeepAliveMs = 500;
constexpr int kJoinResendMs = 500;
// The network thread's longest sleep with nothing due: a guard only, every
// timer it keeps wakes it on time.
constexpr int64_t kLongestWaitMs = 250;

} // namespace

// The steady clock does not jump when the system time is set, so differences between two readings
// can serve as timers. The value is not a time of day.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Engine::Engine(int kind, Settings settings, EngineEventListener* listener)
    : m_kind(kind), m_settings(std::move(settings)), m_listener(listener)
{
    // A rule of kind 0 applies to an engine of whatever kind, others just to their own: an engine
    // of kind 12 keeps the rules of kinds 0 and 12.
    for (const FaultRule& rule : m_settings.faults) {
        if (rule.kind == 0 || rule.kind == kind) {
            m_faults.push_back(rule);
        }
    }
    if (!m_settings.cameras.empty()) {
        m_cameraDevice = m_settings.cameras.front().id;
    }
}

Engine::~Engine()
{
    Terminate();
}

// Returns -1 when the engine already runs or Enter refuses. Other failures return 0 and are told
// by the code in EngineInitializeEvent: 1 for a missing encoder, 2 for a start refused by the
// fault script. After such a code just the event thread runs, and Terminate is still needed to end
// it.
int Engine::Initialize(const EngineConfig& config)
{
    if (m_running) {
        KORBO_ERROR("Engine::Initialize", "already initialised");
        return -1;
    }
    SetLogFolder(config.logPath);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_localUser = config.userId;
        // Timed faults count from here: a rule with atMs 3000 falls due three seconds after this
        // reading.
        m_startMs = NowMs();
    }
    KORBO_INFO("Engine::Initialize", "kind " + std::to_string(m_kind) + ", user " + config.userId);
    if (!Enter("InitializeSdk")) {
        return -1;
    }
    int code = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_faults.begin(); it != m_faults.end();) {
            // initializeFail answers the start itself, whenever it is timed.
            if (it->fault == "initializeFail") {
                code = 2;
                // The rule is used up, so after Terminate another start is not refused by it
                // again.
                it = m_faults.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Kind 12 sends VP8 and the other kinds H.264, so just the encoder that will be used has to
    // exist, besides Opus. A start already refused by the script skips this check.
    const std::string& videoName = m_kind == 12 ? m_settings.codecs.vp8 : m_settings.codecs.h264;
    if (code == 0 && (!HasEncoder(videoName) || !HasEncoder(m_settings.codecs.opus))) {
        KORBO_ERROR("Engine::Initialize",
                    "encoder missing: " + (HasEncoder(videoName) ? m_settings.codecs.opus : videoName));
        code = 1;
    }
    if (code == 2) {
        KORBO_ERROR("Engine::Initialize", "start refused by the fault script");
    }
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The port is left at 0, so the system picks a free one and several engines on one machine do
    // not collide.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
    m_relay.sin_family = AF_INET;
    m_relay.sin_port = htons(m_settings.relayPort);
    if (inet_pton(AF_INET, m_settings.relayHost.c_str(), &m_relay.sin_addr) != 1) {
        KORBO_ERROR("Engine::Initialize", "relay host is not an IPv4 address: " + m_settings.relayHost);
        // Port 0 marks a missing relay: SendAll then drops its datagrams, EnterSession fails the
        // session, and the route thread is not started.
        m_relay.sin_port = 0;
    }
    // Polled beside the socket, so that other threads can cut the network thread's sleep short. It
    // is non-blocking, so a read that finds the counter already taken returns at once.
    m_networkWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (OnStrellRoad()) {
        m_road = std::make_unique<StrellRoad>();
    }
    // Must be set before the event thread starts and before Raise: EventLoop ends when its queue
    // is empty and the engine is not running, and Raise deletes events while this is false.
    m_running = true;
    m_eventThread = std::thread([this] { EventLoop(); });
    auto* event = new EngineInitializeEvent;
    event->code = code;
    Raise(event);
    if (code != 0) {
        return 0;
    }
    m_networkThread = std::thread([this] { NetworkLoop(); });
    m_videoThread = std::thread([this] { VideoLoop(); });
    m_audioThread = std::thread([this] { AudioLoop(); });
    if (m_road) {
        m_roadThread = std::thread([this] { RoadLoop(); });
    } else if (m_relay.sin_port != 0) {
        m_routeThread = std::thread([this] { RouteLoop(); });
    }
    return 0;
}

// May be called again, as the destructor does; with no event thread left to join it returns early.
// The players go first because their threads raise events and use the voices and windows. The
// Leave goes out while socket and road still exist, then the threads are woken and joined, and
// last their shared state is freed.
int Engine::Terminate()
{
    StopCoursePlayer(false);
    StopFilePlayer();
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        m_recorder.reset(); // ends the file
    }
    if (!m_running && !m_eventThread.joinable()) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // After a scripted crash no Leave is sent, so to the relay the engine simply falls silent.
        if ((m_state == kSessionEntering || m_state == kSessionUp) && !m_crashed) {
            Send(Writer(Type::Leave, static_cast<uint8_t>(m_kind)).Bytes());
        }
    }
    {
        // Under the lock, so the event thread cannot miss the wake-up.
        std::lock_guard<std::mutex> events(m_eventLock);
        m_running = false;
    }
    m_eventWake.notify_all();
    WakeNetwork();
    if (m_road) {
        {
            // The empty block closes a gap: a thread that has tested m_running under this lock but
            // is not yet asleep would miss the notification, and the join below would hang. Once
            // the lock has been ours, such a thread is either asleep or sees the new value. The
            // same holds for m_routeLock and m_lock below.
            std::lock_guard<std::mutex> road(m_roadLock);
        }
        m_roadWake.notify_all();
        m_road->Shutdown(); // an entry under way gives up at once
    }
    {
        std::lock_guard<std::mutex> route(m_routeLock);
    }
    m_routeWake.notify_all();
    {
        std::lock_guard<std::mutex> guard(m_lock);
    }
    m_videoWake.notify_all();
    // Which threads exist depends on Initialize: a refused start has just the event thread, and
    // the route and road threads exclude each other. The others are not joinable and are passed
    // over.
    for (std::thread* t :
         {&m_routeThread, &m_roadThread, &m_networkThread, &m_videoThread, &m_audioThread, &m_eventThread}) {
        if (t->joinable()) {
            t->join();
        }
    }
    // Freed after the joins because NetworkLoop reads m_road without a lock.
    m_road.reset();
    {
        std::lock_guard<std::mutex> road(m_roadLock);
        m_roadCommands.clear();
        m_roadOutput.clear();
        m_roadLiveOutput.clear();
    }
    if (m_networkWake >= 0) {
        ::close(m_networkWake);
        m_networkWake = -1;
    }
    {
        // EventLoop delivers what is queued before it ends on a normal stop, so events are left
        // here after a crash.
        std::lock_guard<std::mutex> guard(m_eventLock);
        for (EngineEvent* e : m_events) {
            delete e;
        }
        m_events.clear();
    }
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_members.clear();
    m_state = 0;
    KORBO_INFO("Engine::Terminate", "stopped");
    return 0;
}

// ------------------------------------------------------------ threads

void Engine::Raise(EngineEvent* event)
{
    {
        // Raise takes ownership of the event: it is either queued or, when it can't be delivered,
        // deleted here. The flags are tested under the same lock as the queue, so nothing is added
        // once Terminate has cleared m_running.
        std::lock_guard<std::mutex> guard(m_eventLock);
        if (m_crashed || !m_running || m_listener == nullptr) {
            delete event;
            return;
        }
        m_events.push_back(event);
    }
    m_eventWake.notify_one();
}

// Delivers events one at a time in the order they were raised. After Terminate clears m_running
// the queue is still emptied, while after a crash the loop ends at once and leaves the rest.
void Engine::EventLoop()
{
    for (;;) {
        EngineEvent* event = nullptr;
        {
            std::unique_lock<std::mutex> guard(m_eventLock);
            m_eventWake.wait(guard, [this] { return !m_events.empty() || !m_running || m_crashed; });
            if (m_events.empty() || m_crashed) {
                return;
            }
            event = m_events.front();
            m_events.pop_front();
        }
        // Called without a lock, so the listener may call into the engine. The loop does not free
        // the event; it belongs to the listener from here on.
        m_listener->OnEvent(event);
    }
}

void Engine::Send(std::vector<uint8_t> bytes)
{
    std::vector<std::vector<uint8_t>> one;
    one.push_back(std::move(bytes));
    SendAll(std::move(one));
}

// Best effort: the result of sendto is not looked at, and MSG_DONTWAIT loses a datagram rather
// than block. That matters because many callers hold m_lock, which the media and network threads
// need too. On the strell road nothing is sent here, just queued.
void Engine::SendAll(std::vector<std::vector<uint8_t>>&& datagrams)
{
    if (OnStrellRoad()) {
        QueueRoadOutput(std::move(datagrams));
        return;
    }
    if (m_socket < 0 || m_relay.sin_port == 0) {
        return;
    }
    for (const std::vector<uint8_t>& bytes : datagrams) {
        ::sendto(m_socket, bytes.data(), bytes.size(), MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&m_relay), sizeof m_relay);
    }
}

void Engine::NetworkLoop()
{
    // A datagram longer than this is cut to the buffer's size by recvfrom.
    std::vector<uint8_t> buffer(2048);
    // The loop sleeps until a datagram, a wake-up or its next timer: what
    // others change of its timers (an entry, a session's state, a member's
    // packet on the strell road) wakes it.
    int64_t dueMs = 0;
    // On the strell road the relay's socket is not read: not watched either.
    const int relaySocket = OnStrellRoad() ? -1 : m_socket;
    while (Running()) {
        const int64_t beforeMs = NowMs();
        // An overdue timer gives 0 and poll returns at once, as in the first round, where dueMs is
        // 0. A timer 600 ms away gives 250.
        const int waitMs = static_cast<int>(std::clamp<int64_t>(dueMs - beforeMs, 0, kLongestWaitMs));
        // poll skips an entry with a negative descriptor, so the -1 for an unwatched relay socket
        // needs no case of its own.
        pollfd fds[2] = {{relaySocket, POLLIN, 0}, {m_networkWake, POLLIN, 0}};
        ::poll(fds, m_networkWake >= 0 ? 2 : 1, waitMs);
        const pollfd& fd = fds[0];
        const int64_t nowMs = NowMs();
        uint64_t count = 0;
        // One read resets the eventfd's counter, so several wake-ups that came close together cost
        // one round.
        if ((fds[1].revents & POLLIN) != 0 && ::read(m_networkWake, &count, sizeof count) < 0) {
            count = 0; // another wake-up took it
        }
        if (m_road) {
            ExchangeWithRoad(nowMs);
        }
        if (!OnStrellRoad() && (fd.revents & POLLIN) != 0) {
            // The limit keeps a steady stream of datagrams from holding off the faults, timeouts
            // and keep-alives below; what is left is read in the next round.
            for (int i = 0; i < 512; ++i) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t n = ::recvfrom(m_socket, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                             reinterpret_cast<sockaddr*>(&from), &length);
                if (n < 0) {
                    break;
                }
                // The socket is not connected, so datagrams from other senders arrive too; both
                // address and port have to match the relay's.
                if (from.sin_addr.s_addr != m_relay.sin_addr.s_addr || from.sin_port != m_relay.sin_port) {
                    KORBO_ERROR("Engine::NetworkLoop",
                                "dropped a datagram from a peer that is not the relay");
                    continue;
                }
                HandleDatagram(buffer.data(), static_cast<size_t>(n), nowMs);
            }
        }
        // FireFault takes m_lock itself, and the mutex is not recursive, so due rules are moved
        // out and fired with the lock released. Erasing them first makes each fire once. A
        // negative atMs marks a rule that is not timed.
        std::vector<FaultRule> due;
        std::unique_lock<std::mutex> guard(m_lock);
        for (auto it = m_faults.begin(); it != m_faults.end();) {
            if (it->atMs >= 0 && nowMs - m_startMs >= it->atMs) {
                due.push_back(*it);
                it = m_faults.erase(it);
            } else {
                ++it;
            }
        }
        if (!due.empty()) {
            guard.unlock();
            for (const FaultRule& rule : due) {
                FireFault(rule);
            }
            guard.lock();
        }
        if (m_road) {
            // The road's thread answers the entry; the library keeps the
            // session alive and says when it ended.
            if (m_state == kSessionUp && m_running) {
                if (!m_road->Joined()) {
                    KORBO_ERROR("Engine::NetworkLoop",
                                "session " + m_sessionId + " lost: the signalling session ended");
                    SetSessionStateLocked(kSessionFailed);
                } else {
                    CheckMembersLocked(nowMs);
                }
            }
        } else if (m_state == kSessionEntering) {
            // The timeout is tested before the resend, so no further join goes out once it has
            // passed. Until then another join is due 500 ms after the last one, which covers a
            // lost datagram.
            if (nowMs - m_enteredMs >= m_settings.joinTimeoutMs) {
                KORBO_ERROR("Engine::NetworkLoop", "session " + m_sessionId + ": no answer to the join");
                SetSessionStateLocked(kSessionFailed);
            } else if (nowMs - m_lastJoinMs >= kJoinResendMs) {
                SendJoinLocked(nowMs);
            }
        } else if (m_state == kSessionUp) {
            // UDP tells nothing about a vanished relay, so the session counts as lost when no
            // answer has come for lostAfterMs.
            if (nowMs - m_lastAckMs >= m_settings.lostAfterMs) {
                KORBO_ERROR("Engine::NetworkLoop",
                            "session " + m_sessionId + " lost: the relay stopped answering");
                SetSessionStateLocked(kSessionFailed);
            } else if (nowMs - m_lastKeepAliveMs >= kKeepAliveMs) {
                m_lastKeepAliveMs = nowMs;
                Send(Writer(Type::KeepAlive, static_cast<uint8_t>(m_kind))
                         .U64(static_cast<uint64_t>(NowUs()))
                         .Bytes());
                SendPublishLocked();
                // Repeated, so that a lost datagram costs half a second.
                SendModeLocked();
                SendLivePullsLocked();
            }
            CheckMembersLocked(nowMs);
        }
        if (nowMs - m_lastStatsMs >= 1000) {
            UpdateStatisticsLocked(nowMs);
        }
        dueMs = NextDueMsLocked(nowMs);
        // Capped like the poll above, so the stored time is the latest moment at which the loop
        // wakes by itself.
        m_networkDueMs = std::min(dueMs, nowMs + kLongestWaitMs);
    }
}

// The earliest of the timers NetworkLoop tests, at most 250 ms ahead. With nowMs 10000 and the
// last keep-alive at 9600, the next is due at 10100, and the loop sleeps 100 ms if nothing else
// comes sooner. A timer added to the loop has to be added here too, or it can fire up to 250 ms
// late.
int64_t Engine::NextDueMsLocked(int64_t nowMs) const
{
    int64_t due = nowMs + kLongestWaitMs;
    const auto at = [&due](int64_t ms) { due = std::min(due, ms); };
    for (const FaultRule& rule : m_faults) {
        if (rule.atMs >= 0) {
            at(m_startMs + rule.atMs);
        }
    }
    at(m_lastStatsMs + 1000);
    if (m_road) {
        at(m_lastRouteMs + 1000);
        if (m_state == kSessionUp) {
            at(MembersDueMsLocked(nowMs));
        }
    } else if (m_state == kSessionEntering) {
        at(m_enteredMs + m_settings.joinTimeoutMs);
        at(m_lastJoinMs + kJoinResendMs);
    } else if (m_state == kSessionUp) {
        at(m_lastAckMs + m_settings.lostAfterMs);
        at(m_lastKeepAliveMs + kKeepAliveMs);
        at(MembersDueMsLocked(nowMs));
    }
    return due;
}

// ------------------------------------------------------------ faults

bool Engine::Enter(const char* call)
{
    // The gate in front of the public calls. A rule that names this call fires before the call
    // does its work, and is removed first so that it fires once. It must be entered without
    // m_lock, which both it and FireFault take.
    if (m_crashed) {
        KORBO_ERROR(call, "refused: the engine has crashed");
        return false;
    }
    std::vector<FaultRule> due;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_faults.begin(); it != m_faults.end();) {
            // Rules of initializeFail are left for Initialize, which turns them into its event
            // code.
            if (it->onCall == call && it->fault != "initializeFail") {
                due.push_back(*it);
                it = m_faults.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const FaultRule& rule : due) {
        FireFault(rule);
    }
    // Read again, because a crash rule fired just above must make this very call fail.
    return !m_crashed;
}

void Engine::FireFault(const FaultRule& rule)
{
    KORBO_ERROR("Engine::FireFault", "fault script: " + rule.fault);
    std::unique_lock<std::mutex> guard(m_lock);
    if (rule.fault == "deviceMissing" || rule.fault == "deviceUnplugged") {
        // Both faults make the camera missing, but it counts as unplugged just when it was open at
        // that moment.
        const bool wasOpen = m_cameraOpen;
        m_cameraMissing = true;
        m_cameraUnplugged = wasOpen;
        EngineDeviceChangeCallback* callback = m_deviceCallback;
        // Released before the event and the callback: the callback runs on the thread that set off
        // the fault and may call the engine, which would lock m_lock a second time.
        guard.unlock();
        auto* event = new EngineDeviceChangedEvent;
        event->deviceKind = kDeviceCamera;
        event->deviceIndex = 0;
        Raise(event);
        if (callback != nullptr) {
            callback->OnDeviceChanged(kDeviceCamera, 0, 0);
        }
    } else if (rule.fault == "joinRefused") {
        // Keeps a higher count left by sessionLost and otherwise makes sure that one entry is
        // refused.
        m_refuseJoins = std::max(m_refuseJoins, 1);
    } else if (rule.fault == "joinTimeout") {
        m_silentJoin = true;
    } else if (rule.fault == "enterError") {
        m_failEnters = std::max(rule.count, 1);
    } else if (rule.fault == "sessionLost") {
        // The count says how many entries after the loss are refused as well; with 0 the next one
        // is let through.
        m_refuseJoins = rule.count;
        if (m_state == kSessionUp) {
            SetSessionStateLocked(kSessionFailed);
        }
    } else if (rule.fault == "crash") {
        guard.unlock();
        {
            // Set under the event lock for the same reason as m_running in Terminate: the event
            // thread waits on this flag and could otherwise miss the wake-up.
            std::lock_guard<std::mutex> events(m_eventLock);
            m_crashed = true;
        }
        m_eventWake.notify_all();
        WakeNetwork();
    }
}

// ------------------------------------------------------------ session

int Engine::EnterSession(const char* sessionId, const SessionAttributes& attributes)
{
    // A call refused up to the fault check below returns -1 and leaves the session as it was. Once
    // the state is set to entering the call returns 0, and even an immediate failure is told
    // through the session state.
    if (sessionId == nullptr || *sessionId == '\0' || std::strlen(sessionId) > wire::kMaxSessionBytes) {
        KORBO_ERROR("Engine::EnterSession", "refused: a session id of 1 to 128 characters is needed");
        return -1;
    }
    if (!Enter("EnterSession")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_running) {
        return -1;
    }
    // This fault fails the call itself. The one counted in m_refuseJoins lets the call return 0
    // and then fails the session.
    if (m_failEnters > 0) {
        --m_failEnters;
        KORBO_ERROR("Engine::EnterSession", "entry failed by the fault script");
        return -1;
    }
    // A new entry replaces the current session, so the old one is left first.
    if (m_state == kSessionEntering || m_state == kSessionUp) {
        Send(Writer(Type::Leave, static_cast<uint8_t>(m_kind)).Bytes());
    }
    m_sessionId = sessionId;
    // The member's own sign-in token: the relay's join and the signalling
    // road's password carry it, so the member enters only under its own id.
    m_memberToken.clear();
    // The token was cleared above, so an entry without this attribute does not go on with the
    // previous session's token.
    for (const auto& [key, value] : attributes) {
        if (key == kTokenAttribute) {
            m_memberToken = value;
        }
    }
    m_livePulls.clear(); // the relay announces the new session's streams
    KORBO_INFO("Engine::EnterSession",
               m_sessionId + " with " + std::to_string(attributes.size()) + " attributes");
    SetSessionStateLocked(kSessionEntering);
    // NetworkLoop measures the join timeout from here.
    m_enteredMs = NowMs();
    if (m_road) {
        if (m_refuseJoins > 0) {
            --m_refuseJoins;
            KORBO_ERROR("Engine::EnterSession", "entry refused by the fault script");
            SetSessionStateLocked(kSessionFailed);
            return 0;
        }
        // LeaveSession takes a number from the same counter, so a later command carries a higher
        // one than an entry still under way.
        QueueRoad({++m_roadGeneration, m_sessionId});
        return 0;
    }
    if (m_relay.sin_port == 0) {
        KORBO_ERROR("Engine::EnterSession", "no relay address in the settings");
        SetSessionStateLocked(kSessionFailed);
        return 0;
    }
    if (m_refuseJoins > 0) {
        --m_refuseJoins;
        KORBO_ERROR("Engine::EnterSession", "entry refused by the fault script");
        SetSessionStateLocked(kSessionFailed);
        return 0;
    }
    SendJoinLocked(m_enteredMs);
    return 0;
}

// Returns 0 when a session was left, 1 when there was none to leave and -1 when refused. A
// joinTimeout fault is lifted in the first two cases, even without a session.
int Engine::LeaveSession()
{
    if (!Enter("LeaveSession")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_silentJoin = false;
    if (m_state != kSessionEntering && m_state != kSessionUp) {
        return 1;
    }
    if (m_road) {
        // An empty session id is the command to leave.
        QueueRoad({++m_roadGeneration, std::string()});
    } else {
        Send(Writer(Type::Leave, static_cast<uint8_t>(m_kind)).Bytes());
    }
    m_livePulls.clear();
    SetSessionStateLocked(kSessionLeft);
    return 0;
}

// ------------------------------------------------------------ media threads

bool Engine::RenderTo(uint64_t window, const uint8_t* bgra, int width, int height, int64_t captureUs)
{
    // The picture has to be tightly packed: a row of 640 pixels takes 2560 bytes. An unknown
    // window gives false.
    const auto target = render::FindTarget(window);
    return target && target->Submit(bgra, width, height, width * 4, captureUs);
}

// Lets the caller write straight into the target's buffer, at a size worked out from the picture's
// and the shown size, instead of handing over a finished picture. Unlike RenderTo it returns true
// for an unknown window: with nowhere to draw, write is not called and has not failed.
bool Engine::RenderInto(uint64_t window, int width, int height, int64_t captureUs,
                        const std::function<bool(uint8_t* bgra, int width, int height)>& write)
{
    const auto target = render::FindTarget(window);
    if (!target) {
        return true;
    }
    int shownWidth = 0;
    int shownHeight = 0;
    target->ShownSize(&shownWidth, &shownHeight);
    int w = 0;
    int h = 0;
    WrittenSize(width, height, shownWidth, shownHeight, &w, &h);
    return target->Fill(w, h, captureUs, [&](uint8_t* bgra) { return write(bgra, w, h); });
}

// ------------------------------------------------------------ operations

std::string Engine::LocalUser() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_localUser;
}

int Engine::SessionState() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state;
}

// The swap hands the collected delays over and leaves the member empty, so a delay is returned
// once.
std::vector<int64_t> Engine::TakeVideoDelaysUs()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<int64_t> delays;
    delays.swap(m_videoDelaysUs);
    return delays;
}

int64_t Engine::LastVideoDelayUs() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastVideoDelayUs;
}

// The whole body of a plain setter. It returns from the enclosing method, so argument checks come
// before it and nothing can follow it. Enter must run ahead of the guard because it locks m_lock
// itself. The member expression is evaluated under the lock, which lets the switch setters below
// insert into their map here.
#define KORBO_SETTER(call, member, value)                                                                    \
    if (!Enter(call)) {                                                                                      \
        return -1;                                                                                           \
    }                                                                                                        \
    std::lock_guard<std::mutex> guard(m_lock);                                                               \
    member = value;                                                                                          \
    return 0

int Engine::SetVerticalMirror(bool on)
{
    KORBO_SETTER("SetVerticalMirror", m_verticalMirror, on);
}

// After a device fault the whole list comes back empty, and the call still returns 0.
int Engine::GetCameraList(std::vector<DeviceInfo>* out)
{
    if (out == nullptr || !Enter("GetCameraList")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    *out = m_cameraMissing ? std::vector<DeviceInfo>() : m_settings.cameras;
    return 0;
}

int Engine::GetSpeakerList(std::vector<DeviceInfo>* out)
{
    if (out == nullptr || !Enter("GetSpeakerList")) {
        return -1;
    }
    *out = m_settings.speakers;
    return 0;
}

int Engine::GetMicrophoneList(std::vector<DeviceInfo>* out)
{
    if (out == nullptr || !Enter("GetMicrophoneList")) {
        return -1;
    }
    *out = m_settings.microphones;
    return 0;
}

namespace {
// Null is tested first, since comparing a std::string with a null pointer is undefined.
bool Listed(const std::vector<DeviceInfo>& devices, const char* id)
{
    return id != nullptr &&
           std::any_of(devices.begin(), devices.end(), [id](const DeviceInfo& d) { return d.id == id; });
}
} // namespace

// Shared by the three device setters. An id that is not listed leaves the current choice in place.
// The reference names one of the engine's members, so it is written under m_lock.
int Engine::SelectDevice(const char* call, const std::vector<DeviceInfo>& listed, std::string& selected,
                         const char* deviceId)
{
    if (!Enter(call) || !Listed(listed, deviceId)) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    selected = deviceId;
    return 0;
}

// The position of the chosen camera: with ids a, b, c and b chosen it is 1. An id that is not
// found gives 0, so 0 does not prove a match.
int Engine::CameraIndexLocked() const
{
    for (size_t i = 0; i < m_settings.cameras.size(); ++i) {
        if (m_settings.cameras[i].id == m_cameraDevice) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

int Engine::SetCameraDevice(const char* deviceId)
{
    return SelectDevice("SetCameraDevice", m_settings.cameras, m_cameraDevice, deviceId);
}

int Engine::SetRecordDevice(const char* deviceId)
{
    return SelectDevice("SetRecordDevice", m_settings.microphones, m_micDevice, deviceId);
}

int Engine::SetSpeakerDevice(const char* deviceId)
{
    return SelectDevice("SetSpeakerDevice", m_settings.speakers, m_speakerDevice, deviceId);
}

// The speaker test: a WAV file mixed into the selected speaker's sink, loops
// times over (0 or less: until StopSoundSource).
int Engine::PlaySoundSource(const char* path, int loops)
{
    if (path == nullptr || !Enter("PlaySoundSource")) {
        return -1;
    }
    std::vector<int16_t> samples;
    std::string error;
    // The file is read before m_lock is taken, so a slow disk does not hold up the media threads.
    // On an error the sound already playing goes on.
    if (!ReadSoundSource(path, &samples, &error)) {
        KORBO_ERROR("Engine::PlaySoundSource", error);
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    KORBO_INFO("Engine::PlaySoundSource", std::string(path) + " on " + m_speakerDevice);
    m_soundSource = std::move(samples);
    m_soundSourceAt = 0;
    // Loops 3 stores 3, while 0 and -4 both store -1, the mark for no limit.
    m_soundLoopsLeft = loops > 0 ? loops : -1;
    return 0;
}

int Engine::StopSoundSource()
{
    if (!Enter("StopSoundSource")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_soundSource.clear();
    m_soundSourceAt = 0;
    m_soundLoopsLeft = 0;
    return 0;
}

int Engine::StartMicTest()
{
    KORBO_SETTER("StartMicTest", m_micTest, true);
}

int Engine::StopMicTest()
{
    KORBO_SETTER("StopMicTest", m_micTest, false);
}

// An unknown mode is refused before Enter, so it does not use up a fault rule.
int Engine::ChangeMode(int mode)
{
    if (mode != AV_MODE_LIVE && mode != AV_MODE_REALTIME) {
        return -1;
    }
    if (!Enter("ChangeMode")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_mode = mode;
    SendModeLocked();
    return 0;
}

int Engine::StartLive(const char* userId, const char* url)
{
    if (userId == nullptr || url == nullptr || !Enter("StartLive")) {
        return -1;
    }
    std::string stream;
    std::string error;
    if (*userId == '\0' || std::strlen(userId) > wire::kMaxUserBytes || !ParseLiveUrl(url, &stream, &error)) {
        KORBO_ERROR("Engine::StartLive", std::string("refused for \"") + userId +
                                             "\": " + (error.empty() ? "no member id" : error));
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // The lookup creates an entry for a member that had none, which is why the next line tests for
    // an empty stream. A member has one pull at a time.
    LivePull& pull = m_livePulls[userId];
    // A change of stream stops the old one. Starting the same stream again sends no stop, just
    // another pull.
    if (!pull.stream.empty() && pull.stream != stream && m_state == kSessionUp) {
        Send(Writer(Type::LiveStop, static_cast<uint8_t>(m_kind)).Str8(pull.stream).Bytes());
    }
    // Resets whatever the earlier pull had gathered before the new address is filled in. Pulls
    // belong to a session: both EnterSession and LeaveSession clear them.
    pull = LivePull();
    pull.url = url;
    pull.stream = stream;
    KORBO_INFO("Engine::StartLive", std::string(userId) + " from " + url);
    if (m_state == kSessionUp) {
        Send(Writer(Type::LivePull, static_cast<uint8_t>(m_kind)).Str8(stream).Bytes());
    }
    return 0;
}

int Engine::StopLive(const char* userId)
{
    if (userId == nullptr || !Enter("StopLive")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    const auto pull = m_livePulls.find(userId);
    if (pull == m_livePulls.end()) {
        return 1;
    }
    if (m_state == kSessionUp) {
        Send(Writer(Type::LiveStop, static_cast<uint8_t>(m_kind)).Str8(pull->second.stream).Bytes());
    }
    // Logged before the erase, which destroys the key being printed.
    KORBO_INFO("Engine::StopLive", pull->first);
    m_livePulls.erase(pull);
    return 0;
}

// Live pictures and session pictures share m_renderWindows, so the window set last for a member
// holds for both, and stopping either one removes it.
int Engine::StartLiveRender(const char* userId, uint64_t window)
{
    return StartRender(userId, window);
}

int Engine::StopLiveRender(const char* userId)
{
    return StopRender(userId);
}

int Engine::OpenMic()
{
    if (!Enter("OpenMic")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_settings.microphones.empty()) {
        KORBO_ERROR("Engine::OpenMic", "no microphone");
        return -1;
    }
    // An opened microphone is the member's published one: the room opens it to be heard.
    m_micOpen = true;
    m_micPublish = true;
    SendPublishLocked();
    return 0;
}

int Engine::CloseMic()
{
    if (!Enter("CloseMic")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_micOpen = false;
    m_micPublish = false;
    SendPublishLocked();
    return 0;
}

int Engine::StartMic()
{
    if (!Enter("StartMic")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_settings.microphones.empty()) {
        return -1;
    }
    m_micOpen = true;
    m_micPublish = true;
    SendPublishLocked();
    return 0;
}

// Withdraws the microphone from the session but leaves it open, while CloseMic clears both flags.
int Engine::StopMic()
{
    if (!Enter("StopMic")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_micPublish = false;
    SendPublishLocked();
    return 0;
}

int Engine::SetSpeakerMute(bool mute)
{
    KORBO_SETTER("SetSpeakerMute", m_speakerMute, mute);
}

int Engine::SetMicMute(bool mute)
{
    KORBO_SETTER("SetMicMute", m_micMute, mute);
}

// The set holds the exceptions, so a member is heard unless named in it, and the call works for
// one who has not arrived yet. Clearing the playback queue cuts off sound received before the
// call.
int Engine::SubscribeAudio(const char* userId, bool subscribe)
{
    if (userId == nullptr || !Enter("SubscribeAudio")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (subscribe) {
        m_audioUnsubscribed.erase(userId);
    } else {
        m_audioUnsubscribed.insert(userId);
        if (const auto it = m_members.find(userId); it != m_members.end()) {
            it->second.playback.clear();
        }
    }
    return 0;
}

// Out-of-range volumes are moved to the nearest limit, not refused: 300 becomes 255 and -5 becomes
// 0.
int Engine::SetMicVolume(int volume)
{
    KORBO_SETTER("SetMicVolume", m_micVolume, std::clamp(volume, 0, 255));
}

int Engine::GetMicVolume()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_micVolume;
}

int Engine::SetSpeakerVolume(int volume)
{
    KORBO_SETTER("SetSpeakerVolume", m_speakerVolume, std::clamp(volume, 0, 255));
}

int Engine::GetSpeakerVolume()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_speakerVolume;
}

// The size and rate are checked for being positive but not kept; a pushed frame brings its own
// size.
int Engine::OpenExternalCapture(int width, int height, int frameRate)
{
    if (width <= 0 || height <= 0 || frameRate <= 0 || !Enter("OpenExternalCapture")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_externalOpen = true;
    m_captureSource = 1;
    SendPublishLocked();
    return 0;
}

int Engine::CloseExternalCapture()
{
    if (!Enter("CloseExternalCapture")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // The last frame is dropped with the flag, so a later opening does not begin with an old
    // picture.
    m_externalOpen = false;
    m_externalFrame = Frame();
    m_captureSource = 0;
    SendPublishLocked();
    return 0;
}

namespace {
// Copies row by row because a stride may be longer than its pixels: with width 100 and stride 448,
// 400 bytes are taken and 48 skipped. The result is tightly packed. The 4096 limit bounds the
// buffer to 64 MiB.
bool CopyFrame(const uint8_t* bgra, int width, int height, int strideBytes, std::vector<uint8_t>* out)
{
    if (bgra == nullptr || width <= 0 || height <= 0 || width > 4096 || height > 4096 ||
        strideBytes < width * 4) {
        return false;
    }
    out->resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        std::memcpy(out->data() + static_cast<size_t>(y) * width * 4,
                    bgra + static_cast<size_t>(y) * strideBytes, static_cast<size_t>(width) * 4);
    }
    return true;
}
} // namespace

// Tests m_crashed itself instead of passing Enter, so no fault rule is searched for on each frame.
// The copy is made before m_lock is taken, to keep the lock short. A new frame replaces the one
// before it; there is no queue.
int Engine::PushExternalFrame(const uint8_t* bgra, int width, int height, int strideBytes)
{
    std::vector<uint8_t> copy;
    if (!CopyFrame(bgra, width, height, strideBytes, &copy) || m_crashed) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_externalOpen) {
        return -1;
    }
    m_externalFrame = {std::move(copy), width, height};
    return 0;
}

int Engine::OpenCamera()
{
    if (!Enter("OpenCamera")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_cameraMissing || m_settings.cameras.empty()) {
        KORBO_ERROR("Engine::OpenCamera", "no camera");
        return -1;
    }
    m_cameraOpen = true;
    // A receiver that has none of this stream's earlier pictures needs a keyframe to begin
    // decoding.
    KeyframeNowLocked();
    SendPublishLocked();
    return 0;
}

int Engine::CloseCamera()
{
    if (!Enter("CloseCamera")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_cameraOpen = false;
    // m_cameraMissing is left alone, so after a device fault OpenCamera still refuses.
    m_cameraUnplugged = false;
    SendPublishLocked();
    return 0;
}

int Engine::StartPreview(uint64_t window)
{
    if (!Enter("StartPreview") || !render::FindTarget(window)) {
        KORBO_ERROR("Engine::StartPreview", "unknown window " + std::to_string(window));
        return -1;
    }
    // The macro passes Enter a second time. A rule for this call was already erased by the first
    // pass, so it does not fire twice.
    KORBO_SETTER("StartPreview", m_previewWindow, window);
}

int Engine::StopPreview()
{
    KORBO_SETTER("StopPreview", m_previewWindow, 0);
}

int Engine::ChangeMirrorMode(int mode)
{
    KORBO_SETTER("ChangeMirrorMode", m_mirror, mode);
}

// The window must exist, but the member need not have arrived: the pairing is kept by id and is
// found when pictures come.
int Engine::StartRender(const char* userId, uint64_t window)
{
    if (userId == nullptr || *userId == '\0' || !Enter("StartRender")) {
        return -1;
    }
    if (!render::FindTarget(window)) {
        KORBO_ERROR("Engine::StartRender", "unknown window " + std::to_string(window));
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_renderWindows[userId] = window;
    // A member whose pictures came before its window shows the last one now:
    // the next would come only at the sender's next frame.
    const auto member = m_members.find(userId);
    if (member != m_members.end() && member->second.video) {
        const int64_t captureUs = static_cast<int64_t>(member->second.lastCaptureUs);
        // Runs with m_lock held, so the callback must not take it; RenderInto does not. The
        // picture keeps its own capture time, since it is an old one shown again.
        member->second.video->Redraw([&](int width, int height, const VideoDecoder::PictureWriter& write) {
            return RenderInto(window, width, height, captureUs, write);
        });
    }
    return 0;
}

// Returns 0 when a window was removed, 1 when the member had none and -1 when refused.
int Engine::StopRender(const char* userId)
{
    if (userId == nullptr || !Enter("StopRender")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    return m_renderWindows.erase(userId) > 0 ? 0 : 1;
}

int Engine::ChangeRender(const char* userId, int)
{
    if (userId == nullptr || !Enter("ChangeRender")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    return m_renderWindows.count(userId) > 0 ? 0 : -1;
}

int Engine::SetEncodeResolution(int width, int height)
{
    // 4:2:0 wants even sides; the codecs take at most 4096.
    if (width < 16 || height < 16 || width > 4096 || height > 4096) {
        KORBO_ERROR("Engine::SetEncodeResolution",
                    "refused " + std::to_string(width) + "x" + std::to_string(height));
        return -1;
    }
    if (!Enter("SetEncodeResolution")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // Clears the lowest bit, which rounds down to an even number: 641x361 becomes 640x360.
    m_encodeWidth = width & ~1;
    m_encodeHeight = height & ~1;
    KORBO_INFO("Engine::SetEncodeResolution",
               std::to_string(m_encodeWidth) + "x" + std::to_string(m_encodeHeight));
    return 0;
}

int Engine::GetCurrentMode()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_mode;
}

// The local audio (the microphone as it is sent, silence while it is
// closed) into the file, in the format its name asks for.
int Engine::StartRecording(const char* path)
{
    if (path == nullptr || *path == '\0' || !Enter("StartRecording")) {
        return -1;
    }
    struct stat info
    {
    };
    // A path that does not exist yet passes. One that exists must be a regular file: opening a
    // pipe that has no reader, for instance, could block the caller.
    if (::stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        KORBO_ERROR("Engine::StartRecording", std::string("refused: ") + path + " is no regular file");
        return -1;
    }
    // The new file is opened before the running recording is touched, so a failure here leaves
    // that one going.
    auto writer = std::make_unique<AudioFileWriter>();
    std::string error;
    if (!writer->Open(path, &error)) {
        KORBO_ERROR("Engine::StartRecording", error);
        return -1;
    }
    // Declared outside the locked block, so the earlier writer is destroyed after m_recordLock is
    // released and ending its file does not hold up whoever waits for that lock.
    std::unique_ptr<AudioFileWriter> previous;
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        previous = std::move(m_recorder);
        m_recorder = std::move(writer);
    }
    KORBO_INFO("Engine::StartRecording", path);
    return 0;
}

int Engine::StopRecording()
{
    if (!Enter("StopRecording")) {
        return -1;
    }
    std::unique_ptr<AudioFileWriter> writer;
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        writer = std::move(m_recorder);
    }
    // Nothing was being recorded: told as 1, apart from the -1 of a refused call.
    if (!writer) {
        return 1;
    }
    writer->Close();
    KORBO_INFO("Engine::StopRecording", "recording ended");
    return 0;
}

// Plays a recording or file into the speaker mix; its end (code 0, 1 when
// stopped, -1 when it could not be read) is an event.
int Engine::PlayFile(const char* pathOrUrl, uint64_t)
{
    if (pathOrUrl == nullptr || !Enter("PlayFile")) {
        return -1;
    }
    const std::string path = pathOrUrl;
    if (!PlayableAddress(path)) {
        KORBO_ERROR("Engine::PlayFile", "refused: only local files and file, http or https addresses play");
        return -1;
    }
    const bool remote = path.find("://") != std::string::npos;
    const int timeoutMs = m_settings.ioTimeoutMs;
    // A local file that does not open is refused at once; an address is
    // read on the player's own thread, never the caller's.
    if (!remote && MediaLengthMs(path, timeoutMs) < 0) {
        KORBO_ERROR("Engine::PlayFile", "cannot read " + path);
        return -1;
    }
    // Must run before the guard below, because it takes m_lock itself. It joins the old thread, so
    // the end event of the earlier file is raised before the new one starts.
    StopFilePlayer();
    std::lock_guard<std::mutex> guard(m_lock);
    // Reset after the old player has been joined; any sooner, and that thread could miss its
    // request to stop.
    m_stopFilePlay = false;
    m_filePlayer = std::thread([this, path, timeoutMs] {
        std::string error;
        const int code = PlaySoundFile(
            path, timeoutMs, m_fileVoice,
            [this](std::chrono::steady_clock::time_point at) {
                // Sleeps until the given time and returns false, or returns true at once when a
                // stop is asked for. The lock is free during the sleep, so StopFilePlayer can set
                // the flag.
                std::unique_lock<std::mutex> lock(m_lock);
                return m_filePlayWake.wait_until(lock, at, [this] { return m_stopFilePlay; });
            },
            [this] {
                std::lock_guard<std::mutex> lock(m_lock);
                return m_stopFilePlay;
            },
            &error);
        if (code < 0) {
            KORBO_ERROR("Engine::PlayFile", error);
        }
        // Drops what the voice still holds, so no sound of this file is queued when its end event
        // is raised.
        m_fileVoice.Clear();
        auto* event = new EnginePlayfileEndEvent;
        event->path = path;
        event->code = code;
        Raise(event);
    });
    return 0;
}

// The thread is moved out under the lock and joined without it: the player takes m_lock for its
// own stop checks, so a join that held it would not return. After the move a second caller finds
// nothing to join. The flag stays set until PlayFile clears it.
void Engine::StopFilePlayer()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_stopFilePlay = true;
    m_filePlayWake.notify_all();
    if (m_filePlayer.joinable()) {
        std::thread player = std::move(m_filePlayer);
        guard.unlock();
        player.join();
    }
}

int Engine::StopPlayFile()
{
    if (!Enter("StopPlayFile")) {
        return -1;
    }
    StopFilePlayer();
    return 0;
}

int Engine::SetAutoSwitchThresholds(const int32_t* values, int count)
{
    if (values == nullptr || count != 11 || !Enter("SetAutoSwitchThresholds")) {
        return -1;
    }
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(values[i]);
    }
    KORBO_INFO("Engine::SetAutoSwitchThresholds", text);
    std::lock_guard<std::mutex> guard(m_lock);
    m_switchThresholds.assign(values, values + count);
    // Both counters were gathered against the old thresholds, so they start again with the new
    // ones.
    m_lossAboveSec = 0;
    m_rttAboveSec = 0;
    return 0;
}

int Engine::SetVoiceEnhance(int level)
{
    if (level < 0) {
        return -1;
    }
    KORBO_SETTER("SetVoiceEnhance", m_voiceEnhance, level);
}

// Needs both EnableStatistics and a session that is up. Round trip and loss are kept once for the
// engine, so audio, video and the listed members share the same figures; the level is the member's
// own. A member is listed for a medium after its first sound or picture has come.
int Engine::GetStatistics(EngineStatistics* out)
{
    if (out == nullptr || !Enter("GetStatistics")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_statistics || m_state != kSessionUp) {
        return -1;
    }
    out->audioRtt = m_rttMs;
    out->videoRtt = m_rttMs;
    out->audioLossDown = m_lossDown;
    out->videoLossDown = m_lossDown;
    out->audioLossUp = m_lossUp;
    out->videoLossUp = m_lossUp;
    out->audioMembers.clear();
    out->videoMembers.clear();
    for (const auto& [user, member] : m_members) {
        if (member.firstAudio) {
            out->audioMembers.push_back({user, m_rttMs, m_lossDown, member.level});
        }
        if (member.firstPicture) {
            out->videoMembers.push_back({user, m_rttMs, m_lossDown, 0});
        }
    }
    return 0;
}

int Engine::EnableAudioLevelReport(int on)
{
    KORBO_SETTER("EnableAudioLevelReport", m_levelReports, on != 0);
}

int Engine::EnableSpeedMonitor(int on)
{
    KORBO_SETTER("EnableSpeedMonitor", m_speedReports, on != 0);
}

int Engine::EnableMediaEvents(int on)
{
    KORBO_SETTER("EnableMediaEvents", m_mediaEvents, on != 0);
}

int Engine::EnableStatistics(int on)
{
    KORBO_SETTER("EnableStatistics", m_statistics, on != 0);
}

// The pointer is stored, not owned, so the callback has to outlive its registration. There is one
// per source, and a later one replaces it. Switching off needs no callback.
int Engine::EnableAudioDataCallback(int source, int on, EngineAudioDataCallback* callback)
{
    if (source != kAudioPlayback && source != kAudioCaptured && source != kAudioMixOutput) {
        return -1;
    }
    if ((on != 0 && callback == nullptr) || !Enter("EnableAudioDataCallback")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (on != 0) {
        m_audioHooks[source] = callback;
    } else {
        m_audioHooks.erase(source);
    }
    return 0;
}

int Engine::EnableVideoProcessCallback(int on, EngineVideoProcessCallback* callback)
{
    if ((on != 0 && callback == nullptr) || !Enter("EnableVideoProcessCallback")) {
        return -1;
    }
    // Switching off clears the pointer, even when a callback is passed along.
    KORBO_SETTER("EnableVideoProcessCallback", m_videoHook, on != 0 ? callback : nullptr);
}

// The limit counts bytes, not characters: 400 characters of three bytes each make 1200 and are
// refused. The message is sent once, and a return of 0 does not mean that it arrived.
int Engine::SendSessionMessage(const char* text, int messageType)
{
    if (text == nullptr || std::strlen(text) > 1024 || !Enter("SendSessionMessage")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state != kSessionUp) {
        return -1;
    }
    // Type 0 keeps the untyped datagram older relays know.
    if (messageType == 0) {
        Send(Writer(Type::Message, static_cast<uint8_t>(m_kind)).Str8(m_localUser).Str16(text).Bytes());
    } else {
        Send(Writer(Type::TypedMessage, static_cast<uint8_t>(m_kind))
                 .Str8(m_localUser)
                 .U32(static_cast<uint32_t>(messageType))
                 .Str16(text)
                 .Bytes());
    }
    return 0;
}

// Status 0 tells that the video has started and 1 that it has ended. The video event is raised
// first, then one for audio if the file has sound, so a listener sees the same pair at both ends.
void Engine::AnnounceCourseVideo(int status, bool withAudio)
{
    for (const int32_t media : {kMediaVideo, kMediaAudio}) {
        if (media == kMediaAudio && !withAudio) {
            continue;
        }
        auto* event = UserEvent<EngineMediaPublishStatusEvent>(kCourseVideoUser);
        event->mediaType = media;
        event->publishStatus = status;
        event->courseVideo = true;
        Raise(event);
    }
}

// The player is moved out under the lock and stopped without it: its thread takes m_lock for each
// picture, and Stop joins that thread. Terminate passes false, so a shutdown announces nothing.
void Engine::StopCoursePlayer(bool announce)
{
    std::unique_ptr<CoursePlayer> player;
    bool audio = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        player = std::move(m_coursePlayer);
        audio = m_courseAudio;
    }
    if (player) {
        const bool finished = player->Finished(); // its end was announced already
        player->Stop();
        // Cleared after Stop, since until the thread has ended it may push more sound. The pause
        // is lifted as well, or the next video would begin silent.
        m_courseVoice.Clear();
        m_courseVoice.SetPaused(false);
        if (announce && !finished) {
            AnnounceCourseVideo(1, audio);
        }
    }
}

int Engine::StartCourseVideo(const char* pathOrUrl, uint64_t)
{
    if (pathOrUrl == nullptr || *pathOrUrl == '\0' || !Enter("StartCourseVideo")) {
        return -1;
    }
    // The current video is ended before the new file is opened, so it is gone even when that file
    // turns out to be unreadable.
    StopCoursePlayer(true);
    auto player = std::make_unique<CoursePlayer>();
    std::string error;
    if (!player->Open(pathOrUrl, &error)) {
        KORBO_ERROR("Engine::StartCourseVideo", error);
        return -1;
    }
    const bool audio = player->HasAudio();
    // Start is called below without the lock and after ownership has passed to m_coursePlayer,
    // hence the plain pointer.
    CoursePlayer* raw = player.get();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_coursePlayer = std::move(player);
        m_courseAudio = audio;
    }
    KORBO_INFO("Engine::StartCourseVideo", pathOrUrl);
    // Raised before the player starts, so even a very short video cannot announce its end first.
    AnnounceCourseVideo(0, audio);
    CoursePlayer::Callbacks callbacks;
    callbacks.picture = [this](const uint8_t* bgra, int width, int height) {
        uint64_t window = 0;
        {
            // The window is looked up for each picture, so it can be set, changed or removed while
            // the video plays. The lock is released again before drawing.
            std::lock_guard<std::mutex> guard(m_lock);
            const auto found = m_renderWindows.find(kCourseVideoUser);
            window = found != m_renderWindows.end() ? found->second : 0;
        }
        if (window != 0) {
            RenderTo(window, bgra, width, height);
        }
    };
    callbacks.sound = [this](const int16_t* samples, size_t count) { m_courseVoice.Push(samples, count); };
    callbacks.timePlayed = [this](int32_t seconds) {
        auto* event = new EngineQztvTimePlayed;
        event->timePlayed = seconds;
        Raise(event);
    };
    // Runs on the player's own thread, so it must not stop the player: Stop would join the thread
    // it runs on. The finished player therefore stays in m_coursePlayer until the next stop or
    // start.
    callbacks.ended = [this, audio](int32_t code) {
        KORBO_INFO("Engine::StartCourseVideo", "course video ended, code " + std::to_string(code));
        AnnounceCourseVideo(1, audio);
    };
    raw->Start(std::move(callbacks));
    return 0;
}

int Engine::StopCourseVideo()
{
    if (!Enter("StopCourseVideo")) {
        return -1;
    }
    bool playing = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A video that has played to its end still counts here: the call returns 0, and
        // StopCoursePlayer does not announce the end a second time.
        playing = m_coursePlayer != nullptr;
    }
    if (!playing) {
        return -1;
    }
    StopCoursePlayer(true);
    return 0;
}

int Engine::PauseCourseVideo(int pause)
{
    if (!Enter("PauseCourseVideo")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_coursePlayer) {
        return -1;
    }
    // Both are paused: the player so that it reads no further, and the voice because it may still
    // hold sound already pushed.
    m_coursePlayer->Pause(pause != 0);
    m_courseVoice.SetPaused(pause != 0);
    return 0;
}

namespace {

// Four numbers form two corners, and the second may not lie before the first: {10, 20, 110, 220}
// fits, {10, 20, 5, 220} does not. Equal corners pass as an empty region. Null means that no
// region is given and passes too.
bool RegionFits(const int32_t* region)
{
    return region == nullptr || (region[2] >= region[0] && region[3] >= region[1]);
}

} // namespace

int Engine::SetCaptureSource(int source, const char* text, const int32_t* region)
{
    if (source < 0 || source > 2 || !RegionFits(region) || !Enter("SetCaptureSource")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_captureSource = source;
    m_captureText = text != nullptr ? text : "";
    // Source, text and region are replaced together: leaving out the text or the region clears the
    // earlier one.
    m_captureRegion = region != nullptr ? std::vector<int32_t>(region, region + 4) : std::vector<int32_t>();
    return 0;
}

int Engine::SetCaptureRegion(const int32_t* region)
{
    // Null is refused separately because RegionFits lets it through, and the assign below reads
    // four values.
    if (region == nullptr || !RegionFits(region) || !Enter("SetCaptureRegion")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_captureRegion.assign(region, region + 4);
    return 0;
}

int Engine::GetCaptureSource()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_captureSource;
}

int Engine::ResetCaptureSource()
{
    if (!Enter("ResetCaptureSource")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_captureSource = 0;
    m_captureText.clear();
    m_captureRegion.clear();
    return 0;
}

int Engine::GetClientInfo(std::string* out)
{
    if (out == nullptr || !Enter("GetClientInfo")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    *out = m_clientInfo;
    return 0;
}

int Engine::StartScreenShare(int width, int height, int frameRate)
{
    if (width <= 0 || height <= 0 || !Enter("StartScreenShare")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_screenFrameRate = frameRate;
    m_screenShare = true;
    // The picture switches to another source here and again in StopScreenShare, so both ask for a
    // keyframe.
    KeyframeNowLocked();
    SendPublishLocked();
    return 0;
}

int Engine::StopScreenShare()
{
    if (!Enter("StopScreenShare")) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_screenShare = false;
    m_screenFrame = Frame();
    KeyframeNowLocked();
    SendPublishLocked();
    return 0;
}

// Works like PushExternalFrame, with its own flag: a frame that comes before StartScreenShare or
// after StopScreenShare is refused.
int Engine::PushScreenFrame(const uint8_t* bgra, int width, int height, int strideBytes)
{
    std::vector<uint8_t> copy;
    if (!CopyFrame(bgra, width, height, strideBytes, &copy) || m_crashed) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_screenShare) {
        return -1;
    }
    m_screenFrame = {std::move(copy), width, height};
    return 0;
}

int Engine::SetCameraType(int type)
{
    if (type < 0 || type > 2) {
        return -1;
    }
    KORBO_SETTER("SetCameraType", m_cameraType, type);
}

int Engine::SetTrialBitrate(int kbps)
{
    if (kbps < 0) {
        return -1;
    }
    KORBO_SETTER("SetTrialBitrate", m_trialKbps, kbps);
}

int Engine::SetSystemSpeakerVolume(int volume)
{
    KORBO_SETTER("SetSystemSpeakerVolume", m_systemSpeakerVolume, std::clamp(volume, 0, 255));
}

int Engine::GetSystemSpeakerVolume()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_systemSpeakerVolume;
}

int Engine::SetDeviceChangeCallback(EngineDeviceChangeCallback* callback)
{
    if (!Enter("SetDeviceChangeCallback")) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_deviceCallback = callback;
    }
    // Called with m_lock released: starting or ending a DeviceWatch waits for its loop thread,
    // which could not finish a report that needs this lock.
    WatchDevices(callback != nullptr);
    return 0;
}

// This setter and the five after it store their flag under their own name. Switch reads it back by
// that name, so the two spellings have to match.
int Engine::SetEchoOption1(bool on)
{
    KORBO_SETTER("SetEchoOption1", m_switches["SetEchoOption1"], on);
}

int Engine::SetEchoOption2(bool on)
{
    KORBO_SETTER("SetEchoOption2", m_switches["SetEchoOption2"], on);
}

int Engine::SetEchoOption3(bool on)
{
    KORBO_SETTER("SetEchoOption3", m_switches["SetEchoOption3"], on);
}

int Engine::SetAudioOptionA(bool on)
{
    KORBO_SETTER("SetAudioOptionA", m_switches["SetAudioOptionA"], on);
}

int Engine::SetAudioOptionB(bool on)
{
    KORBO_SETTER("SetAudioOptionB", m_switches["SetAudioOptionB"], on);
}

int Engine::SetMicSwitch(bool on)
{
    KORBO_SETTER("SetMicSwitch", m_switches["SetMicSwitch"], on);
}

int Engine::GetEngineValue(int /*key*/)
{
    return Enter("GetEngineValue") ? 0 : -1;
}

// A switch that was never set reads as false. The search uses find, so asking does not add an
// entry.
bool Engine::Switch(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_switches.find(name);
    return it != m_switches.end() && it->second;
}

#undef KORBO_SETTER

} // namespace korbo
