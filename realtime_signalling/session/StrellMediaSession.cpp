#include "StrellMediaSession.h"

#include "StrellUserAgent.h"
#include "core/StrellCore.h"
#include "core/StrellDelegate.h"
#include "core/StrellLogger.h"
#include "core/StrellMessageText.h"
#include "mcs.pb.h"
#include "net/StrellTransaction.h"

#include <Poco/Net/SocketAddress.h>
#include <Poco/String.h>
#include <algorithm>

namespace strell {

namespace {

typedef StrellTimerWapper<StrellMediaSession> SessionTask;

void Erase(std::vector<StrellMediaTransport*>& list, StrellMediaTransport* transport)
{
    const auto found = std::find(list.begin(), list.end(), transport);
    if (found != list.end()) {
        list.erase(found);
    }
}

StrellMediaStream StreamOf(const SessionUpdate_Stream& stream)
{
    StrellMediaStream out;
    out.name = stream.name();
    out.key = stream.key();
    out.type = stream.type();
    for (const auto& track : stream.audios()) {
        out.audios.push_back(StrellMediaTrack{track.ssrc(), track.ssrc_red()});
    }
    for (const auto& track : stream.videos()) {
        out.videos.push_back(StrellMediaTrack{track.ssrc(), track.ssrc_red()});
    }
    return out;
}

} // namespace

StrellMediaSession::StrellMediaSession(StrellUserAgent* userAgent, const std::string& key)
    : StrellSession(userAgent, key)
{
}

StrellMediaSession::~StrellMediaSession()
{
    logger().information("media session %s deleted", EscapeLogText(getKey()));
}

int StrellMediaSession::join()
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_INIT) {
        logger().error("session %s can not join again", EscapeLogText(getKey()));
        return -1;
    }
    storeState(SESSION_PREPAREING);
    requestMediaAccess();
    return 0;
}

void StrellMediaSession::requestMediaAccess()
{
    MediaAccessRequest body;
    body.set_ip(userAgent()->externalIp());
    body.add_types(AUDIO);
    body.add_types(VIDEO);
    Poco::AutoPtr<StrellRequest> request =
        makeRequest(StrellMessage_Method_SERVICE, body, "get.media.access");
    Poco::AutoPtr<StrellTransaction> transaction = StrellTransaction::Create(request.get(), userAgent());
    transaction->responseEvent += makeDelegate(this, &StrellMediaSession::onMediaAccessResponse);
    transaction->timeoutEvent += makeDelegate(this, &StrellMediaSession::onMediaAccessTimeout);
    transaction->SendRequest();
}

void StrellMediaSession::onMediaAccessTimeout(const void*)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() == SESSION_PREPAREING) {
        setError(1);
    }
}

void StrellMediaSession::onMediaAccessResponse(const void*, ResponsePtr& response)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_PREPAREING || !response) {
        return;
    }
    if (!response->isOk()) {
        logger().error("get access return error code %d", response->code());
        setError(2);
        return;
    }
    MediaAccessResponse* body = response->getBody<MediaAccessResponse>();
    if (!body || body->mpus_size() == 0) {
        logger().error("get access return mpu size == 0");
        setError(2);
        return;
    }
    const StrellCoreOptions& options = userAgent()->core()->options();
    for (const MediaAccessInfo& info : body->mpus()) {
        AccessPoint point;
        point.accessId = info.access().accessid();
        point.ip = info.ip();
        point.port = static_cast<uint16_t>(info.port() & 0xFFFF);
        point.auth = info.auth();
        logger().information("get access ip %s,port %d,aid %?X,type %d", EscapeLogText(point.ip),
                             static_cast<int>(point.port), point.accessId,
                             static_cast<int>(info.access().type()));
        if (info.access().type() == AUDIO) {
            if (static_cast<int>(m_audioAccessPoints.size()) < options.audioAccessCount.load()) {
                m_audioAccessPoints.push_back(point);
            }
        } else if (info.access().type() == VIDEO) {
            if (static_cast<int>(m_videoAccessPoints.size()) < options.videoAccessCount.load()) {
                m_videoAccessPoints.push_back(point);
            }
        } else {
            logger().error("un supported media type");
        }
    }
    if (m_videoAccessPoints.empty() || m_audioAccessPoints.empty()) {
        logger().error("access count video %d,audio %d", static_cast<int>(m_videoAccessPoints.size()),
                       static_cast<int>(m_audioAccessPoints.size()));
        // No join can follow: the granted kind is not opened at all.
        setError(2);
        return;
    }
    openTransports();
}

void StrellMediaSession::openTransports()
{
    StrellCore* core = userAgent()->core();
    Poco::Util::Timer* timer = userAgent()->agentTimer();
    auto open = [&](const std::vector<AccessPoint>& points, TransportList& transports, PlainList& waiting,
                    bool video) {
        std::string addresses;
        for (const AccessPoint& point : points) {
            Poco::Net::SocketAddress address;
            try {
                address = Poco::Net::SocketAddress(point.ip, point.port);
            } catch (const Poco::Exception& e) {
                logger().error("bad media access address %s: %s", EscapeLogText(point.ip), e.displayText());
                continue;
            }
            Poco::AutoPtr<StrellMediaTransport> transport(
                new StrellMediaTransport(point.accessId, address, point.auth, core, timer, true));
            transports.push_back(transport);
            waiting.push_back(transport.get());
            // Subscribed once this thread holds no library lock, as the
            // close unsubscribes (an event's list holds its lock while it
            // waits for a running delegate); the start's first event waits
            // behind it.
            Poco::AutoPtr<StrellMediaSession> self(this, true);
            StrellObjectLock::whenUnlocked([self, transport, video]() mutable {
                if (video) {
                    transport->stateChanged +=
                        makeDelegate(self.get(), &StrellMediaSession::onVideoTransportState);
                    transport->packetReceived += makeDelegate(self.get(), &StrellMediaSession::onVideoPacket);
                } else {
                    transport->stateChanged +=
                        makeDelegate(self.get(), &StrellMediaSession::onAudioTransportState);
                    transport->packetReceived += makeDelegate(self.get(), &StrellMediaSession::onAudioPacket);
                }
            });
            transport->start();
            addresses += (addresses.empty() ? "" : "|") + address.toString();
        }
        return addresses;
    };
    const std::string audio = open(m_audioAccessPoints, m_audioTransports, m_waitingAudio, false);
    const std::string video = open(m_videoAccessPoints, m_videoTransports, m_waitingVideo, true);
    setInfo("vmps", video);
    setInfo("amps", audio);
    checkAccess();
}

void StrellMediaSession::onAudioTransportState(const void* sender, MediaTransportState& state)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    onTransportState(static_cast<StrellMediaTransport*>(const_cast<void*>(sender)), state, m_waitingAudio,
                     m_activeAudio);
}

void StrellMediaSession::onVideoTransportState(const void* sender, MediaTransportState& state)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    onTransportState(static_cast<StrellMediaTransport*>(const_cast<void*>(sender)), state, m_waitingVideo,
                     m_activeVideo);
}

void StrellMediaSession::onTransportState(StrellMediaTransport* transport, MediaTransportState state,
                                          PlainList& waiting, PlainList& active)
{
    // Only while the accesses are being made: later moves of a path change
    // nothing (a path that fails once joined stays in the active list).
    if (getState() != SESSION_PREPAREING) {
        return;
    }
    if (state != MEDIA_INIT && state != MEDIA_CONNECTING) {
        Erase(waiting, transport);
    }
    if (state == MEDIA_CONNECTED) {
        active.push_back(transport);
    }
    checkAccess();
}

void StrellMediaSession::checkAccess()
{
    if (m_joinRequested || getState() != SESSION_PREPAREING) {
        return;
    }
    const StrellCoreOptions& options = userAgent()->core()->options();
    if (static_cast<int>(m_activeAudio.size()) >= options.audioReadyCount.load() &&
        static_cast<int>(m_activeVideo.size()) >= options.videoReadyCount.load()) {
        m_joinRequested = true;
        requestJoin();
        return;
    }
    if (!m_waitingAudio.empty() || !m_waitingVideo.empty()) {
        return;
    }
    logger().error("access error,active audio %?i,active video %?i,wait audio %?i,wait video %?i,audio all "
                   "%?i,video all %?i",
                   m_activeAudio.size(), m_activeVideo.size(), m_waitingAudio.size(), m_waitingVideo.size(),
                   m_audioTransports.size(), m_videoTransports.size());
    setError(5);
}

void StrellMediaSession::requestJoin()
{
    setState(SESSION_JOINING);
    JoinSessionRequest body;
    body.set_role(0);
    auto add = [&body](const PlainList& list, MediaType type) {
        for (StrellMediaTransport* transport : list) {
            Access* access = body.add_accesslist();
            access->set_accessid(transport->accessId());
            access->set_type(type);
        }
    };
    add(m_activeVideo, VIDEO);
    add(m_activeAudio, AUDIO);
    add(m_waitingVideo, VIDEO);
    add(m_waitingAudio, AUDIO);
    Poco::AutoPtr<StrellRequest> request = makeRequest(StrellMessage_Method_INVITE, body, "media.session");
    Poco::AutoPtr<StrellTransaction> transaction = StrellTransaction::Create(request.get(), userAgent());
    transaction->responseEvent += makeDelegate(this, &StrellMediaSession::onJoinResponse);
    transaction->timeoutEvent += makeDelegate(this, &StrellMediaSession::onJoinTimeout);
    transaction->SendRequest();
}

void StrellMediaSession::onJoinTimeout(const void*)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() == SESSION_JOINING) {
        logger().error("join session timeout");
        setError(3);
    }
}

void StrellMediaSession::onJoinResponse(const void*, ResponsePtr& response)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_JOINING || !response) {
        return;
    }
    if (!response->isOk()) {
        logger().error("join session error res code %d", response->code());
        setError(4);
        return;
    }
    setSid(response->sid());
    if (JoinSessionResponse* body = response->getBody<JoinSessionResponse>()) {
        m_local.assrc = body->assrc();
        m_local.assrcRed = body->assrc_red();
        m_local.vssrc = body->vssrc();
        m_local.vssrcRed = body->vssrc_red();
    }
    setPeerId(response->message()->to().id());
    setState(SESSION_JOINED);
}

void StrellMediaSession::onStateChanged(SessionState oldState, SessionState newState)
{
    StrellSession::onStateChanged(oldState, newState);
    if (newState == SESSION_JOINED) {
        if (m_kaTimer) {
            m_kaTimer->cancel();
        }
        m_kaTimer = new SessionTask(this, &StrellMediaSession::onKeepAliveTimer);
        const long interval =
            std::max(10000, std::min(600000, userAgent()->core()->options().sessionKeepAliveMs.load()));
        if (Poco::Util::Timer* timer = userAgent()->agentTimer()) {
            timer->schedule(m_kaTimer, interval, interval);
        }
    } else if (oldState == SESSION_JOINED && m_kaTimer) {
        m_kaTimer->cancel();
        m_kaTimer = nullptr;
    }
}

void StrellMediaSession::onKeepAliveTimer(Poco::Util::TimerTask& task)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (!task.isCancelled()) {
        sendSessionKeepAlive();
    }
}

void StrellMediaSession::keepAlive()
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    sendSessionKeepAlive();
}

void StrellMediaSession::sendSessionKeepAlive()
{
    if (getState() != SESSION_JOINED) {
        return;
    }
    Poco::AutoPtr<StrellRequest> request = makeRequest(StrellMessage_Method_SKA, "media.session");
    userAgent()->SendMessage(request.get());
}

void StrellMediaSession::closeTransports()
{
    m_waitingAudio.clear();
    m_activeAudio.clear();
    m_waitingVideo.clear();
    m_activeVideo.clear();
    TransportList audio;
    TransportList video;
    audio.swap(m_audioTransports);
    video.swap(m_videoTransports);
    // Once this thread holds no library lock: taking a delegate out waits for
    // its running call, which takes the session's lock.
    Poco::AutoPtr<StrellMediaSession> self(this, true);
    StrellObjectLock::whenUnlocked([self, audio, video]() mutable {
        for (auto& transport : audio) {
            transport->stateChanged -= makeDelegate(self.get(), &StrellMediaSession::onAudioTransportState);
            transport->packetReceived -= makeDelegate(self.get(), &StrellMediaSession::onAudioPacket);
            transport->stop();
        }
        for (auto& transport : video) {
            transport->stateChanged -= makeDelegate(self.get(), &StrellMediaSession::onVideoTransportState);
            transport->packetReceived -= makeDelegate(self.get(), &StrellMediaSession::onVideoPacket);
            transport->stop();
        }
    });
}

void StrellMediaSession::leave()
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    closeTransports();
    const SessionState state = getState();
    if (state == SESSION_JOINING || state == SESSION_JOINED) {
        Poco::AutoPtr<StrellRequest> request = makeRequest(StrellMessage_Method_BYE, "media.session");
        userAgent()->SendMessage(request.get());
        setState(SESSION_LEAVE);
    }
}

void StrellMediaSession::onRequest(StrellRequest& request)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (request.method() == StrellMessage_Method_NOTIFY &&
        Poco::toLower(request.event()) == "media.session.update") {
        applyUpdate(request);
    } else if (request.method() == StrellMessage_Method_BYE) {
        const int code = request.message()->has_code() ? request.code() : 100;
        logger().information("media server kick session off,code %?i", code);
        setError(code);
    }
}

void StrellMediaSession::applyUpdate(StrellRequest& request)
{
    logger().information("media update");
    SessionUpdate* body = request.getBody<SessionUpdate>();
    if (!body || body->id() == 0) {
        logger().error("media update error");
        setError(4);
        return;
    }
    auto removeAll = [this, body]() {
        for (const auto& stream : body->streams()) {
            const auto found =
                std::find_if(m_remoteStreams.begin(), m_remoteStreams.end(),
                             [&stream](const StrellMediaStream& s) { return s.key == stream.key(); });
            if (found != m_remoteStreams.end()) {
                m_remoteStreams.erase(found);
            }
        }
    };
    auto addAll = [this, body]() {
        for (const auto& stream : body->streams()) {
            m_remoteStreams.push_back(StreamOf(stream));
        }
    };
    switch (body->type()) {
    case SessionUpdate_Type_SYNC:
        m_remoteStreams.clear();
        addAll();
        break;
    case SessionUpdate_Type_ADD:
        addAll();
        break;
    case SessionUpdate_Type_REMOVE:
        removeAll();
        break;
    case SessionUpdate_Type_UPDATE:
        removeAll();
        addAll();
        break;
    default:
        logger().error("media update type error");
        break;
    }
    m_mediaStreamId = body->id();
    StrellMediaUpdate update;
    update.type = body->type();
    for (const auto& stream : body->streams()) {
        update.streams.push_back(StreamOf(stream));
    }
    m_mutex.raise(mediaUpdated, this, update);
}

void StrellMediaSession::onResponse(const void*, ResponsePtr&) {}

void StrellMediaSession::sendVideo(const OutgoingPacket& packet)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (!m_activeVideo.empty() && m_mediaStreamId != 0) {
        m_activeVideo.front()->sendMedia(packet, true, m_mediaStreamId);
    }
}

void StrellMediaSession::sendAudio(const OutgoingPacket& packet)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (!m_activeAudio.empty() && m_mediaStreamId != 0) {
        m_activeAudio.front()->sendMedia(packet, false, m_mediaStreamId);
    }
}

void StrellMediaSession::onAudioPacket(const void*, DataPacket& packet)
{
    audioPacketReceived.notify(this, packet);
}

void StrellMediaSession::onVideoPacket(const void*, DataPacket& packet)
{
    videoPacketReceived.notify(this, packet);
}

StrellMediaTransport* StrellMediaSession::first(int mediaType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    const PlainList& active = mediaType == 1 ? m_activeAudio : m_activeVideo;
    const TransportList& all = mediaType == 1 ? m_audioTransports : m_videoTransports;
    if (mediaType != 1 && mediaType != 2) {
        return nullptr;
    }
    if (!active.empty()) {
        return active.front();
    }
    return all.empty() ? nullptr : const_cast<StrellMediaTransport*>(all.front().get());
}

int32_t StrellMediaSession::getRtt(int mediaType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    StrellMediaTransport* transport = first(mediaType);
    return transport ? transport->getRtt() : -1;
}

int32_t StrellMediaSession::getUpLoss(int mediaType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    StrellMediaTransport* transport = first(mediaType);
    return transport ? transport->getUpLoss() : -1;
}

int32_t StrellMediaSession::getDownLoss(int mediaType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    StrellMediaTransport* transport = first(mediaType);
    return transport ? transport->getDownLoss() : -1;
}

StrellMediaSession::LocalStream StrellMediaSession::localStream() const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return m_local;
}

std::vector<StrellMediaStream> StrellMediaSession::remoteStreams() const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return m_remoteStreams;
}

int64_t StrellMediaSession::mediaStreamId() const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return m_mediaStreamId;
}

} // namespace strell
