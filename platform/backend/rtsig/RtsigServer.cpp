/*
 * Runs the signalling server: one thread accepts connections, and each connection gets a thread
 * that cuts its byte stream into envelopes and handles them in order. A client asks for the
 * addresses, registers a key, gets media accesses, confirms those with the media server over UDP
 * and then joins a session by naming them. Joins and departures are announced to the other
 * members. Connections, members, address lists and reports are shared under m_lock, which is let
 * go before an envelope is sent or a member removed. The HTTP routes at the end read and change
 * the same state.
 */
#include "RtsigServer.h"

#include "BackendLog.h"
#include "BackendText.h"
#include "LoopbackPorts.h"
#include "StrellFrame.h"
#include "lbs.pb.h"
#include "mcs.pb.h"
#include "sap.pb.h"
#include "strell.pb.h"
#include "sts.pb.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/NetException.h>
#include <algorithm>
#include <korbo/RoadSession.h>
#include <sstream>

namespace backend {

// The state of one connection. Its own thread, the threads of other members and the HTTP routes
// can send to it, and sendLock keeps their frames from mixing. The key, id and keepAlives are
// written under the server's m_lock instead.
struct RtsigServer::Peer
{
    Poco::Net::StreamSocket socket;
    std::mutex sendLock;
    std::string key; // registered key; empty: not registered
    int64_t id = 0;
    int keepAlives = 0;
};

namespace {

// One sequence for the requests the server starts, shared by all connections. It is atomic because
// several threads draw from it.
std::atomic<int64_t> g_seq{1};

// Starts from a copy of the request, so the sequence number, method, event, session id and both
// ends come back unchanged and the client can match the answer. Only body and bt are emptied;
// callers set a new body when they have one.
StrellMessage ResponseTo(const StrellMessage& request, int code)
{
    StrellMessage response = request;
    response.set_type(StrellMessage_Type_RESPONSE);
    response.clear_body();
    response.clear_bt();
    response.set_code(code);
    return response;
}

StrellMessage ServerRequest(const std::string& key, int64_t id, const std::string& event)
{
    StrellMessage request;
    request.set_type(StrellMessage_Type_REQUEST);
    request.set_method(StrellMessage_Method_REG);
    request.set_seq(g_seq++);
    request.set_event(event);
    request.mutable_from()->set_key(key);
    request.mutable_to()->set_key(key);
    request.mutable_to()->set_id(id);
    return request;
}

// The first header of that name wins. A missing header and one with an empty value look the same
// to the caller.
std::string Header(const StrellMessage& message, const std::string& name)
{
    for (const StrellHeader& header : message.others()) {
        if (header.name() == name) {
            return header.value();
        }
    }
    return std::string();
}

bool SplitAddress(const std::string& text, std::string* ip, int* port)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    *ip = text.substr(0, colon);
    try {
        *port = std::stoi(text.substr(colon + 1));
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace

RtsigServer::RtsigServer(const SeedData& seed, DetectionService& detection)
    : m_seed(seed), m_detection(detection, m_media)
{
}

// Stores the same values under two names, the session as given and the name derived from it and
// the kind, because the media server looks an impairment up by the exact session name of an
// access.
void RtsigServer::SetImpairment(const std::string& session, int kind, int lossPercent, int delayMs)
{
    m_media.SetImpairment(session, lossPercent, delayMs);
    m_media.SetImpairment(korbo::road::KindSessionName(session, kind), lossPercent, delayMs);
}

RtsigServer::~RtsigServer()
{
    Stop();
}

// The media server starts first, because the answers to clients contain its port, and a client can
// connect as soon as the listener is open.
bool RtsigServer::Start(uint16_t port, uint16_t mediaPort, std::string* error)
{
    if (!m_media.Start(mediaPort, error)) {
        return false;
    }
    if (!ListenOwnPort(m_listener, port, 64, "rtsig listener", &m_port, error)) {
        return false;
    }
    m_acceptThread = std::thread([this]() { AcceptLoop(); });
    return true;
}

void RtsigServer::Stop()
{
    // The flag is set and tested in one step, so a second call, such as the destructor's after an
    // explicit Stop, returns at once.
    if (m_stopping.exchange(true)) {
        return;
    }
    // Joined before the peers are walked, so no connection or thread can be added behind the loop
    // below.
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& peer : m_peers) {
            try {
                peer->socket.shutdown();
            } catch (const Poco::Exception&) {
            }
        }
        // The threads are moved out under the lock and joined without it. Serve takes m_lock when
        // it ends, so joining while holding it would never finish.
        threads.swap(m_threads);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    try {
        m_listener.close();
    } catch (const Poco::Exception&) {
    }
    // Comes last, as the ending connections still take their members out of the media server.
    m_media.Stop();
}

void RtsigServer::AcceptLoop()
{
    while (!m_stopping.load()) {
        try {
            // Waits at most 200 ms at a time, so that a stop is noticed without a new connection.
            if (!m_listener.poll(Poco::Timespan(0, 200000), Poco::Net::Socket::SELECT_READ)) {
                continue;
            }
            auto peer = std::make_shared<Peer>();
            peer->socket = m_listener.acceptConnection();
            std::lock_guard<std::mutex> lock(m_lock);
            // The peer is listed before its thread starts, so that Serve finds it in the list when
            // it takes it out at the end.
            m_peers.push_back(peer);
            m_threads.emplace_back([this, peer]() { Serve(peer); });
        } catch (const Poco::Exception& e) {
            Log("rtsig", "accept failed: " + e.displayText());
        }
    }
}

// Reads until the client closes, an error occurs, an envelope cannot be decoded or the server
// stops. The receive timeout of 200 ms is no error; it just gives the loop a chance to look at
// m_stopping.
void RtsigServer::Serve(std::shared_ptr<Peer> peer)
{
    strell::StrellFrameCutter cutter;
    // Also the limit for what is buffered in total: with 65000 bytes already waiting in the
    // cutter, the next read takes at most 537.
    std::vector<char> chunk(65537);
    peer->socket.setReceiveTimeout(Poco::Timespan(0, 200000));
    while (!m_stopping.load()) {
        int received = 0;
        try {
            // Never more than one frame's worth buffered.
            received =
                peer->socket.receiveBytes(chunk.data(), static_cast<int>(chunk.size() - cutter.buffered()));
        } catch (const Poco::TimeoutException&) {
            continue;
        } catch (const Poco::Exception&) {
            break;
        }
        if (received <= 0) {
            break;
        }
        cutter.append(chunk.data(), static_cast<std::size_t>(received));
        bool open = true;
        // One read can bring several envelopes or a part of one. The loop handles the complete
        // ones and leaves the rest in the cutter for the next read.
        while (open) {
            std::unique_ptr<StrellMessage> envelope;
            const auto result = cutter.next(envelope);
            if (result == strell::StrellFrameCutter::Result::NeedMore) {
                break;
            }
            if (result == strell::StrellFrameCutter::Result::Malformed) {
                Log("rtsig", "undecodable envelope, closing the connection");
                open = false;
                break;
            }
            open = Handle(peer, envelope->SerializeAsString());
        }
        if (!open) {
            break;
        }
    }
    try {
        peer->socket.close();
    } catch (const Poco::Exception&) {
    }
    // Runs without m_lock, which it takes itself several times, and while the peer still has its
    // key, which decides whether the user's accesses are dropped.
    RemovePeerMembers(peer);
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        if (*it == peer) {
            m_peers.erase(it);
            // The erase has made the iterator invalid, so the loop has to end here.
            break;
        }
    }
}

// Parsing and framing happen before the lock, so just the write is serialized. A failed write is
// logged and not reported to the caller; the connection's own thread notices the broken socket and
// cleans up.
void RtsigServer::Send(Peer& peer, const std::string& envelopeBytes)
{
    StrellMessage envelope;
    envelope.ParseFromString(envelopeBytes);
    std::string frame;
    if (!strell::StrellFrameCutter::encode(envelope, frame)) {
        return;
    }
    std::lock_guard<std::mutex> lock(peer.sendLock);
    try {
        peer.socket.sendBytes(frame.data(), static_cast<int>(frame.size()));
    } catch (const Poco::Exception& e) {
        Log("rtsig", "send failed: " + e.displayText());
    }
}

// A name is tried first, then a decimal uid, then the signalling uid. Twenty digits is the length
// of the largest 64-bit number, 18446744073709551615; a larger value of that length makes the
// conversion throw and counts as unknown.
const Account* RtsigServer::AccountOf(const std::string& key) const
{
    if (const Account* account = m_seed.FindByName(key)) {
        return account;
    }
    if (key.empty() || key.size() > 20 || key.find_first_not_of("0123456789") != std::string::npos) {
        return nullptr;
    }
    uint64_t uid = 0;
    try {
        uid = std::stoull(key);
    } catch (const std::exception&) {
        return nullptr;
    }
    const Account* account = m_seed.FindByUid(uid);
    return account ? account : m_seed.FindBySignallingUid(uid);
}

const Account* RtsigServer::Check(const std::string& key, const std::string& password) const
{
    if (const Account* account = m_seed.FindByName(key)) {
        // A key that is an account's name is decided by the password alone; the token path below
        // is not tried for it.
        return account->password == password ? account : nullptr;
    }
    // A media engine signs in under the member's uid with the member's own
    // sign-in token: another member's token is not this one's.
    const Account* account = AccountOf(key);
    const Account* holder = password.empty() || !m_credentialCheck ? nullptr : m_credentialCheck(password);
    // Compares addresses, so the credential check has to return accounts of the same seed data.
    // Both pointers can be null, for an unknown key with an unknown token, which is why account is
    // tested as well.
    return account != nullptr && holder == account ? account : nullptr;
}

// An empty key finds nobody, since it marks the connections that are not registered. The shared
// pointer keeps the peer alive for the caller even if its connection ends meanwhile.
std::shared_ptr<RtsigServer::Peer> RtsigServer::Registered(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& peer : m_peers) {
        if (!key.empty() && peer->key == key) {
            return peer;
        }
    }
    return nullptr;
}

// The result says whether the connection stays open. Each path here returns true, so a refused
// request gets an error answer or is ignored, and the client can go on using the connection.
bool RtsigServer::Handle(const std::shared_ptr<Peer>& peer, const std::string& bytes)
{
    StrellMessage request;
    request.ParseFromString(bytes);
    if (request.type() == StrellMessage_Type_RESPONSE) {
        HandleXResponse(request);
        return true;
    }
    if (request.type() != StrellMessage_Type_REQUEST) {
        return true;
    }
    // Answered without a registration, because the client needs these addresses to know where to
    // register. The body carries its own key and password for the check.
    if (request.method() == StrellMessage_Method_SERVICE && request.event() == "get.access") {
        LbsRequest body;
        StrellMessage response = ResponseTo(request, StrellMessage_Code_OK);
        if (!body.ParseFromString(request.body()) || !Check(body.key(), body.password())) {
            Log("rtsig", "get.access refused for a wrong key or password");
            response.set_code(StrellMessage_Code_AUTH);
        } else {
            LbsResponse answer;
            std::vector<std::string> saps;
            std::vector<std::string> probes;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                saps = m_sapList;
                probes = m_probeList;
            }
            if (saps.empty()) {
                saps.push_back("self");
            }
            if (probes.empty()) {
                probes.push_back("127.0.0.1:" + std::to_string(m_media.Port()));
            }
            for (const std::string& sap : saps) {
                std::string ip = "127.0.0.1";
                int port = m_port;
                if (sap != "self" && !SplitAddress(sap, &ip, &port)) {
                    continue;
                }
                LbsAddress* address = answer.add_addresses();
                address->set_ip(ip);
                address->set_port(port);
            }
            for (const std::string& probe : probes) {
                std::string ip;
                int port = 0;
                if (SplitAddress(probe, &ip, &port)) {
                    ProbeAddress* address = answer.add_probe_addresses();
                    address->set_label("probe");
                    address->set_ip(ip);
                    address->set_port(port);
                }
            }
            response.set_body(answer.SerializeAsString());
        }
        Send(*peer, response.SerializeAsString());
        return true;
    }
    if (request.method() == StrellMessage_Method_REG && request.event() == "access") {
        // A timeout of 0 ends the registration. No answer is sent, and the connection stays open
        // and may register again.
        if (Header(request, "timeout") == "0") {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!peer->key.empty()) {
                Log("rtsig", "unregistered " + peer->key);
            }
            peer->key.clear();
            return true;
        }
        RegRequest body;
        StrellMessage response = ResponseTo(request, StrellMessage_Code_OK);
        const Account* account =
            body.ParseFromString(request.body()) ? Check(body.key(), body.password()) : nullptr;
        if (!account) {
            Log("rtsig", "registration refused for a wrong key or password");
            response.set_code(StrellMessage_Code_AUTH);
            Send(*peer, response.SerializeAsString());
            return true;
        }
        // Known under the key it signed in with: its name, or the uid an
        // engine signs in with.
        const std::string key = body.key();
        std::shared_ptr<Peer> older = Registered(key);
        // A key belongs to one connection at a time. The older one is told and loses its key here,
        // while its socket is left open. The empty key also matters when that connection ends:
        // RemovePeerMembers then does not drop the accesses of the user, who is now registered
        // elsewhere. Registering again on the same connection kicks nobody.
        if (older && older != peer) {
            Send(*older, ServerRequest(older->key, older->id, "kick").SerializeAsString());
            std::lock_guard<std::mutex> lock(m_lock);
            older->key.clear();
        }
        RegResponse answer;
        for (const auto& config : m_seed.rtsigRegConfigs) {
            StrellEntry* entry = answer.add_configs();
            entry->set_key(config.first);
            entry->set_value(config.second);
        }
        answer.set_key(key);
        answer.set_id(static_cast<int64_t>(account->SignallingUid()));
        try {
            // Asking for the address throws when the client is already gone; the answer then goes
            // without it.
            answer.set_clientip(peer->socket.peerAddress().host().toString());
            answer.set_clientport(peer->socket.peerAddress().port());
        } catch (const Poco::Exception&) {
        }
        {
            // The registration is in place before the answer goes out, so the HTTP routes can find
            // the key by the time the client reads of its success.
            std::lock_guard<std::mutex> lock(m_lock);
            peer->key = key;
            peer->id = answer.id();
        }
        response.set_body(answer.SerializeAsString());
        Send(*peer, response.SerializeAsString());
        return true;
    }
    // Everything from here on needs a registration. The key is copied under the lock, because
    // another connection registering the same key can clear it at any moment.
    std::string key;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        key = peer->key;
    }
    if (key.empty()) {
        Log("rtsig", "request before registration refused");
        Send(*peer, ResponseTo(request, StrellMessage_Code_ERROR).SerializeAsString());
        return true;
    }
    // Counted for the users route; the client gets no answer.
    if (request.method() == StrellMessage_Method_KA) {
        std::lock_guard<std::mutex> lock(m_lock);
        ++peer->keepAlives;
        return true;
    }
    if (request.method() == StrellMessage_Method_SERVICE && request.event() == "get.media.access") {
        HandleMediaAccess(peer, request);
        return true;
    }
    if (request.method() == StrellMessage_Method_INVITE && request.event() == "media.session") {
        HandleMediaJoin(peer, request);
        return true;
    }
    if ((request.method() == StrellMessage_Method_BYE || request.method() == StrellMessage_Method_SKA) &&
        request.event() == "media.session") {
        std::string session;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (MediaMember& member : m_members) {
                // Both the session id and the key have to match, so a client cannot end or keep
                // alive a member registered under another key.
                if (member.sid == request.sid() && member.user == key) {
                    session = member.session;
                    ++member.keepAlives;
                }
            }
        }
        if (session.empty() && request.method() == StrellMessage_Method_SKA) {
            // Kept alive again after its agent logged in anew to this (a
            // restarted) access server: refused at once, so the member
            // joins again.
            StrellMessage bye;
            bye.set_type(StrellMessage_Type_REQUEST);
            bye.set_method(StrellMessage_Method_BYE);
            bye.set_seq(g_seq++);
            bye.set_event("media.session");
            bye.set_sid(request.sid());
            // The ends are turned round: what the keep-alive was addressed to is now the sender.
            // With no member on record, the ids can only come from the request itself.
            bye.mutable_from()->set_key(request.to().key());
            bye.mutable_to()->set_key(key);
            bye.mutable_to()->set_id(request.to().id());
            bye.set_code(StrellMessage_Code_ERROR);
            Send(*peer, bye.SerializeAsString());
            Log("rtsig", "media.session keep-alive of " + key + " for an unknown session refused");
        } else if (session.empty()) {
            Log("rtsig",
                "media.session " + std::to_string(request.method()) + " for an unknown session dropped");
        } else if (request.method() == StrellMessage_Method_BYE) {
            // The client asked to leave, so it gets no BYE back; the other members are still told.
            RemoveMember(session, key, false, 0, false);
        }
        return true;
    }
    if (HandleXSession(peer, key, request)) {
        return true;
    }
    if (request.method() == StrellMessage_Method_NOTIFY && request.event() == "client.report") {
        StatsRequest body;
        // A report is kept only when the uid in it is the key of this connection, so a client
        // cannot file one under another's name.
        if (body.ParseFromString(request.body()) && body.uid() == key) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_reports.push_back(Report{key, body.type(), body.json()});
        }
        return true;
    }
    return true;
}

// Echo and detection sessions let everyone in and set echo. Otherwise the user needs an account; a
// session that belongs to a course takes its members, listed by uid or signalling uid, and a
// session of no course takes any account. The first course with that session name decides.
bool RtsigServer::Admits(const std::string& session, const std::string& user, bool* echo) const
{
    *echo = session.find("echo") != std::string::npos || DetectionService::IsDetectionSession(session);
    if (*echo) {
        return true;
    }
    const Account* account = AccountOf(user);
    if (!account) {
        return false;
    }
    for (const Course& course : m_seed.courses) {
        if (course.MediaSession() != session) {
            continue;
        }
        for (uint64_t member : course.members) {
            if (member == account->uid || member == account->SignallingUid()) {
                return true;
            }
        }
        return false;
    }
    return true;
}

void RtsigServer::HandleMediaAccess(const std::shared_ptr<Peer>& peer, const StrellMessage& request)
{
    std::string key;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        key = peer->key;
    }
    MediaAccessRequest body;
    if (!body.ParseFromString(request.body())) {
        Log("rtsig", "get.media.access without a usable body refused");
        Send(*peer, ResponseTo(request, StrellMessage_Code_ERROR).SerializeAsString());
        return;
    }
    MediaAccessResponse answer;
    for (int type : body.types()) {
        if (type != AUDIO && type != VIDEO) {
            continue;
        }
        // Grants one access more than the configured extra number for each kind: with 1 extra, a
        // request for audio and video gets four. The spare ones let a client switch to another
        // access. Kinds other than these two are skipped, so a request with no usable kind is
        // answered OK with an empty list.
        for (int i = 0; i <= m_seed.rtsigExtraAccess; ++i) {
            const RtsigMedia::Grant grant = m_media.GrantAccess(key, type);
            MediaAccessInfo* info = answer.add_mpus();
            info->mutable_access()->set_accessid(grant.accessId);
            info->mutable_access()->set_type(static_cast<MediaType>(type));
            info->set_auth(grant.auth);
            info->set_ip("127.0.0.1");
            info->set_port(m_media.Port());
        }
    }
    StrellMessage response = ResponseTo(request, StrellMessage_Code_OK);
    response.set_body(answer.SerializeAsString());
    Send(*peer, response.SerializeAsString());
}

// Tells one member about streams, with its own stream id as the id of the update. The member holds
// its connection weakly, so one whose connection is gone is passed over. Call it without m_lock,
// as it writes to the socket.
void RtsigServer::SendUpdate(const MediaMember& to, int type, const std::vector<const MediaMember*>& streams,
                             bool echoSelf)
{
    std::shared_ptr<Peer> peer = to.peer.lock();
    if (!peer) {
        return;
    }
    SessionUpdate update;
    update.set_id(to.streamId);
    update.set_type(static_cast<SessionUpdate_Type>(type));
    auto add = [&update](const MediaMember& member, const std::string& streamKey) {
        SessionUpdate_Stream* stream = update.add_streams();
        stream->set_name(member.user);
        stream->set_key(streamKey);
        stream->set_type(0);
        stream->add_audios()->set_ssrc(member.assrc);
        stream->add_videos()->set_ssrc(member.vssrc);
    };
    for (const MediaMember* member : streams) {
        add(*member, member->user);
    }
    if (echoSelf) {
        // The member's own stream is listed under a key of its own, "echo_" and the user, so it
        // differs from the plain user name that other members' streams are keyed by.
        add(to, "echo_" + to.user);
    }
    StrellMessage notify;
    notify.set_type(StrellMessage_Type_REQUEST);
    notify.set_method(StrellMessage_Method_NOTIFY);
    notify.set_seq(g_seq++);
    notify.set_event("media.session.update");
    notify.set_sid(to.sid);
    notify.mutable_from()->set_key(to.session);
    notify.mutable_to()->set_key(to.user);
    notify.mutable_to()->set_id(to.streamId);
    notify.set_body(update.SerializeAsString());
    Send(*peer, notify.SerializeAsString());
}

// Checks admission and accesses before anything changes, so a refused join leaves an existing
// membership as it was.
void RtsigServer::HandleMediaJoin(const std::shared_ptr<Peer>& peer, const StrellMessage& request)
{
    std::string key;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        key = peer->key;
    }
    const std::string session = request.to().key();
    JoinSessionRequest body;
    std::vector<int64_t> accesses;
    // A body that cannot be parsed leaves the list empty, which AccessesReady refuses below, so it
    // needs no answer of its own.
    if (body.ParseFromString(request.body())) {
        for (const Access& access : body.accesslist()) {
            accesses.push_back(access.accessid());
        }
    }
    bool echo = false;
    std::vector<int> types;
    if (session.empty() || !Admits(session, key, &echo)) {
        Log("rtsig", "media.session join of " + key + " to " + session + " refused: not a member");
        Send(*peer, ResponseTo(request, StrellMessage_Code_ERROR).SerializeAsString());
        return;
    }
    if (!m_media.AccessesReady(key, accesses, &types)) {
        Log("rtsig",
            "media.session join of " + key + " refused: its accesses are not all its own and accessed");
        Send(*peer, ResponseTo(request, StrellMessage_Code_ERROR).SerializeAsString());
        return;
    }
    RemoveMember(session, key, false, 0, false); // a join again replaces the old one
    MediaMember member;
    std::vector<MediaMember> others;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        member.session = session;
        member.user = key;
        // Everything else is derived from the stream number. Stream 3 gets the sid ms-3, audio
        // 1031 and video 1032, and the redundant ones in the answer are 5 higher, 1036 and 1037.
        // The step of ten keeps these clear of stream 4, which begins at 1041.
        member.streamId = ++m_nextStream;
        member.sid = "ms-" + std::to_string(member.streamId);
        member.assrc = static_cast<int32_t>(1000 + member.streamId * 10 + 1);
        member.vssrc = static_cast<int32_t>(1000 + member.streamId * 10 + 2);
        member.echo = echo;
        member.peer = peer;
        // The others are copied and the new member added under one hold of the lock. Of two
        // clients joining at once, the later one sees the earlier and announces itself to it, so
        // neither misses the other.
        for (const MediaMember& other : m_members) {
            if (other.session == session) {
                others.push_back(other);
            }
        }
        m_members.push_back(member);
    }
    // Done before the answer, so forwarding is already set up when the client learns that it has
    // joined.
    m_media.Join(session, key, member.streamId, accesses, echo);
    JoinSessionResponse answer;
    answer.set_assrc(member.assrc);
    answer.set_vssrc(member.vssrc);
    answer.set_assrc_red(member.assrc + 5);
    answer.set_vssrc_red(member.vssrc + 5);
    StrellMessage response = ResponseTo(request, StrellMessage_Code_OK);
    response.set_sid(member.sid);
    response.mutable_to()->set_id(member.streamId);
    response.set_body(answer.SerializeAsString());
    Send(*peer, response.SerializeAsString());
    std::vector<const MediaMember*> present;
    for (const MediaMember& other : others) {
        present.push_back(&other);
    }
    // Follows the answer, which gives the client the sid this update refers to. It is sent even
    // when nobody else is there; the others then get an ADD with just the new stream.
    SendUpdate(member, SessionUpdate_Type_SYNC, present, echo);
    for (const MediaMember& other : others) {
        SendUpdate(other, SessionUpdate_Type_ADD, {&member}, false);
    }
    Log("rtsig", key + " joined the media session " + session);
}

// Does nothing when the pair is not a member, so a join can call it without asking first. With bye
// set, the member itself is told that the server ended its session; otherwise just the others hear
// of it.
void RtsigServer::RemoveMember(const std::string& session, const std::string& user, bool bye, int code,
                               bool hasCode)
{
    MediaMember gone;
    std::vector<MediaMember> others;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = std::find_if(m_members.begin(), m_members.end(),
                               [&](const MediaMember& m) { return m.session == session && m.user == user; });
        if (it == m_members.end()) {
            return;
        }
        // Copied before the erase, since the notices below are sent without the lock and still
        // need its sid, stream id and connection.
        gone = *it;
        m_members.erase(it);
        for (const MediaMember& other : m_members) {
            if (other.session == session) {
                others.push_back(other);
            }
        }
    }
    m_media.Leave(session, user);
    if (bye) {
        if (std::shared_ptr<Peer> peer = gone.peer.lock()) {
            StrellMessage request;
            request.set_type(StrellMessage_Type_REQUEST);
            request.set_method(StrellMessage_Method_BYE);
            request.set_seq(g_seq++);
            request.set_event("media.session");
            request.set_sid(gone.sid);
            request.mutable_from()->set_key(session);
            request.mutable_to()->set_key(user);
            request.mutable_to()->set_id(gone.streamId);
            // The code is set only when the caller has one, so a code of 0 stays distinct from no
            // code.
            if (hasCode) {
                request.set_code(code);
            }
            Send(*peer, request.SerializeAsString());
        }
    }
    for (const MediaMember& other : others) {
        SendUpdate(other, SessionUpdate_Type_REMOVE, {&gone}, false);
    }
    Log("rtsig", user + " left the media session " + session);
}

// The members are found by connection and not by key, so those the same user has on a newer
// connection stay.
void RtsigServer::RemovePeerMembers(const std::shared_ptr<Peer>& peer)
{
    std::vector<std::pair<std::string, std::string>> gone;
    std::string key;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        key = peer->key;
        for (const MediaMember& member : m_members) {
            if (member.peer.lock() == peer) {
                gone.emplace_back(member.session, member.user);
            }
        }
    }
    // Names are collected first and removed afterwards, because RemoveMember takes m_lock and
    // changes the list that was being walked.
    for (const auto& entry : gone) {
        RemoveMember(entry.first, entry.second, false, 0, false);
    }
    RemovePeerXMembers(peer);
    if (!key.empty()) {
        // Last, so the members have left their sessions before the user's accesses disappear.
        m_media.DropUser(key);
    }
}

// False for a body that cannot be read within the limit of 65536, for text that is not JSON, and
// for JSON that is not an object, such as an array, which makes the extraction throw.
bool ReadJsonObject(Poco::Net::HTTPServerRequest& request, Poco::JSON::Object::Ptr* out)
{
    std::string body;
    if (!ReadBody(request, 65536, &body)) {
        return false;
    }
    try {
        *out = Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>();
        return !out->isNull();
    } catch (const Poco::Exception&) {
        return false;
    }
}

void RtsigServer::Register(Router& router)
{
    const auto readJson = &ReadJsonObject;
    router.Add("POST", "/_backend/rtsig/lbs", [this, readJson](auto& request, auto& response) {
        Poco::JSON::Object::Ptr body;
        if (!readJson(request, &body)) {
            SendJsonError(response, 400, "bad body");
            return;
        }
        auto list = [&body](const char* name) {
            std::vector<std::string> out;
            // A name the body lacks gives an empty list, and get.access then falls back to its own
            // address. Posting an empty object therefore resets both lists.
            Poco::JSON::Array::Ptr array = body->getArray(name);
            for (std::size_t i = 0; array && i < array->size(); ++i) {
                out.push_back(array->getElement<std::string>(static_cast<unsigned>(i)));
            }
            return out;
        };
        std::lock_guard<std::mutex> lock(m_lock);
        m_sapList = list("sap");
        m_probeList = list("probe");
        SendJson(response, 200, "{\"code\": 0}");
    });
    // Builds the handler for one action. The text is captured by copy, because the handler is
    // called long after this call has returned.
    auto byKey = [this, readJson](const std::string& what) {
        return [this, readJson, what](Poco::Net::HTTPServerRequest& request,
                                      Poco::Net::HTTPServerResponse& response) {
            Poco::JSON::Object::Ptr body;
            if (!readJson(request, &body) || !body->has("key")) {
                SendJsonError(response, 400, "bad body");
                return;
            }
            std::shared_ptr<Peer> peer = Registered(body->getValue<std::string>("key"));
            if (!peer) {
                SendJsonError(response, 404, "no such registration");
                return;
            }
            if (what == "drop") {
                try {
                    // Ends the connection without telling the client first. The connection's
                    // thread sees its read end and does the usual clean-up.
                    peer->socket.shutdown();
                } catch (const Poco::Exception&) {
                }
            } else {
                StrellMessage request2 = ServerRequest(peer->key, peer->id, what);
                if (what == "disaccess" && body->has("code")) {
                    request2.set_code(body->getValue<int>("code"));
                }
                Send(*peer, request2.SerializeAsString());
            }
            SendJson(response, 200, "{\"code\": 0}");
        };
    };
    router.Add("POST", "/_backend/rtsig/drop", byKey("drop"));
    router.Add("POST", "/_backend/rtsig/kick", byKey("kick"));
    router.Add("POST", "/_backend/rtsig/disaccess", byKey("disaccess"));
    router.Add("POST", "/_backend/rtsig/media/impair", [this, readJson](auto& request, auto& response) {
        Poco::JSON::Object::Ptr body;
        // Stays -1 when the body is unusable, which the range check below turns into a 400. A
        // field left out counts as 0 instead: a key with lossPercent 20 means that loss and no
        // delay.
        int loss = -1;
        int delay = -1;
        std::string key;
        try {
            if (readJson(request, &body)) {
                key = body->getValue<std::string>("key");
                loss = body->optValue<int>("lossPercent", 0);
                delay = body->optValue<int>("delayMs", 0);
            }
        } catch (const Poco::Exception&) {
        }
        if (key.empty() || loss < 0 || loss > 100 || delay < 0 || delay > 10000) {
            SendJsonError(response, 400, "needs key, lossPercent 0..100, delayMs 0..10000");
            return;
        }
        m_media.SetImpairment(key, loss, delay);
        SendJson(response, 200, "{\"code\": 0}");
    });
    // Makes the handler that sends one type of control packet to a registered user's media
    // accesses. Without "access" in the body the id is 0, which addresses every confirmed access
    // of the key.
    auto control = [this, readJson](int type) {
        return [this, readJson, type](Poco::Net::HTTPServerRequest& request,
                                      Poco::Net::HTTPServerResponse& response) {
            Poco::JSON::Object::Ptr body;
            if (!readJson(request, &body) || !body->has("key")) {
                SendJsonError(response, 400, "bad body");
                return;
            }
            if (!m_media.SendControl(body->getValue<std::string>("key"), type,
                                     body->optValue<int64_t>("access", 0))) {
                SendJsonError(response, 404, "no accessed access");
                return;
            }
            SendJson(response, 200, "{\"code\": 0}");
        };
    };
    router.Add("POST", "/_backend/rtsig/media/reject", control(6));
    router.Add("POST", "/_backend/rtsig/media/reaccess", control(3));
    router.Add("POST", "/_backend/rtsig/session/bye", [this, readJson](auto& request, auto& response) {
        Poco::JSON::Object::Ptr body;
        if (!readJson(request, &body) || !body->has("session") || !body->has("key")) {
            SendJsonError(response, 400, "needs session and key");
            return;
        }
        const std::string session = body->getValue<std::string>("session");
        const std::string key = body->getValue<std::string>("key");
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            for (const MediaMember& member : m_members) {
                // Looked up under the lock and acted on after it, as RemoveMember takes the lock
                // itself.
                known = known || (member.session == session && member.user == key);
            }
        }
        // Extended sessions are tried only when no plain member matches; if neither knows the
        // pair, the answer is 404.
        if (!known && ByeXMember(session, key, body->has("code"), body->optValue<int>("code", 0))) {
            SendJson(response, 200, "{\"code\": 0}");
            return;
        }
        if (!known) {
            SendJsonError(response, 404, "no such member");
            return;
        }
        const bool hasCode = body->has("code");
        RemoveMember(session, key, true, hasCode ? body->getValue<int>("code") : 0, hasCode);
        SendJson(response, 200, "{\"code\": 0}");
    });
    router.Add("GET", "/_backend/rtsig/media", [this](auto&, auto& response) {
        Poco::JSON::Array members;
        // Held until the answer is written, so the list shows the members as they were at one
        // moment.
        std::lock_guard<std::mutex> lock(m_lock);
        for (const MediaMember& member : m_members) {
            Poco::JSON::Object item;
            item.set("session", member.session);
            item.set("key", member.user);
            item.set("keepAlives", member.keepAlives);
            members.add(item);
        }
        Poco::JSON::Object root;
        root.set("members", members);
        std::ostringstream out;
        root.stringify(out);
        SendJson(response, 200, out.str());
    });
    router.Add("GET", "/_backend/rtsig/users", [this](auto&, auto& response) {
        Poco::JSON::Array users;
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& peer : m_peers) {
            // Connections that have not registered, or have lost their key to a newer one, are not
            // users and are left out.
            if (peer->key.empty()) {
                continue;
            }
            Poco::JSON::Object user;
            user.set("key", peer->key);
            user.set("id", peer->id);
            user.set("keepAlives", peer->keepAlives);
            users.add(user);
        }
        Poco::JSON::Object root;
        root.set("users", users);
        std::ostringstream out;
        root.stringify(out);
        SendJson(response, 200, out.str());
    });
    router.Add("GET", "/_backend/rtsig/reports", [this](auto&, auto& response) {
        Poco::JSON::Array reports;
        std::lock_guard<std::mutex> lock(m_lock);
        // Reading does not empty the list: each call returns all reports gathered so far, in the
        // order they came in.
        for (const Report& report : m_reports) {
            Poco::JSON::Object item;
            item.set("key", report.key);
            item.set("type", report.type);
            item.set("json", report.json);
            reports.add(item);
        }
        Poco::JSON::Object root;
        root.set("reports", reports);
        std::ostringstream out;
        root.stringify(out);
        SendJson(response, 200, out.str());
    });
    RegisterXSession(router);
}

} // namespace backend
