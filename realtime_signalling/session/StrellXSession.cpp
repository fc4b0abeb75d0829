#include "StrellXSession.h"

#include "StrellUserAgent.h"
#include "core/StrellCore.h"
#include "core/StrellDelegate.h"
#include "core/StrellLogger.h"
#include "mcs.pb.h"
#include "net/StrellTransaction.h"

#include <Poco/Net/SocketAddress.h>
#include <algorithm>

namespace strell {

namespace {

typedef StrellTimerWapper<StrellXSession> XSessionTask;

const char* const kEvent = "media.xsession";
const long kDigIntervalMs = 5000;

} // namespace

StrellXSession::StrellXSession(StrellUserAgent* userAgent, const std::string& key)
    : StrellSession(userAgent, key)
{
    m_settings["multi.access.enable"] = "1";
}

StrellXSession::~StrellXSession()
{
    logger().information("xsession %s deleted", EscapeLogText(getKey()));
}

void StrellXSession::fireBot100Action(XSessionBOT100Action& record)
{
    m_mutex.raise(bot100ActionCompleted, this, record);
}

void StrellXSession::fireBot100Notify(XSessionBOT100Notify& record)
{
    m_mutex.raise(bot100Notified, this, record);
}

void StrellXSession::firePublisherUpdate(XSessionPublisherUpdate& record)
{
    m_mutex.raise(publisherUpdated, this, record);
}

void StrellXSession::fireRtmpUpdate(XSessionRtmpUpdate& record)
{
    m_mutex.raise(rtmpUpdated, this, record);
}

void StrellXSession::fireSessionEvent(XSessionEventArgs& record)
{
    m_mutex.raise(sessionEvent, this, record);
}

void StrellXSession::fireConfigUpdate(XSessionConfigUpdate& record)
{
    m_mutex.raise(configUpdated, this, record);
}

void StrellXSession::fireMessage(XSessionMsg& record)
{
    m_mutex.raise(messageReceived, this, record);
}

void StrellXSession::fireTransaction(XSessionTransaction& record)
{
    m_mutex.raise(transactionReceived, this, record);
}

StrellMediaTransport* StrellXSession::transportOf(int32_t streamType) const
{
    const auto found = m_transports.find(streamType);
    return found == m_transports.end() ? nullptr : const_cast<StrellMediaTransport*>(found->second.get());
}

void StrellXSession::sendData(const OutgoingPacket& packet, int32_t streamType)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_JOINED) {
        return;
    }
    StrellMediaTransport* transport = transportOf(streamType);
    if (!transport) {
        return;
    }
    const auto id = m_sessionIds.find(streamType);
    if (id == m_sessionIds.end()) {
        return;
    }
    transport->sendData(packet, id->second);
}

void StrellXSession::sendEmptyPacket(int32_t streamType)
{
    OutgoingPacket empty;
    sendData(empty, streamType);
}

void StrellXSession::applyConfigs(const XSessionConfig* config)
{
    if (!config) {
        return;
    }
    XSessionConfigUpdate update;
    for (const StrellEntry& entry : config->configs()) {
        m_configs[entry.key()] = entry.value();
        update.configs[entry.key()] = entry.value();
    }
    if (!update.configs.empty()) {
        fireConfigUpdate(update);
    }
}

void StrellXSession::applyMediaConfig(const XSessionMediaConfig* config)
{
    if (!config) {
        logger().error("get media config null");
        return;
    }
    auto told = [this](int32_t param) {
        XSessionEventArgs args;
        args.type = 0;
        args.param = param;
        fireSessionEvent(args);
    };
    if (config->has_callconfig()) {
        m_hasCallConfig = CallConfigToRecord(config->callconfig(), m_storedCallConfig);
        if (m_hasCallConfig) {
            told(0);
        }
    }
    if (config->has_audioconfig()) {
        m_hasAudioConfig = AudioConfigToRecord(config->audioconfig(), m_storedAudioConfig);
        if (m_hasAudioConfig) {
            told(3);
        }
    }
    if (config->has_cameraconfig()) {
        m_hasCameraConfig = VideoConfigToRecord(config->cameraconfig(), m_storedCameraConfig);
        if (m_hasCameraConfig) {
            told(1);
        }
    }
    if (config->has_captureconfig()) {
        m_hasCaptureConfig = VideoConfigToRecord(config->captureconfig(), m_storedCaptureConfig);
        if (m_hasCaptureConfig) {
            told(2);
        }
    }
}

void StrellXSession::setMediaTypes(const std::vector<int32_t>& types)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_INIT) {
        logger().error("can not set media types,need state init");
        return;
    }
    m_mediaTypes.insert(types.begin(), types.end());
}

void StrellXSession::addSetting(const std::string& name, const std::string& value)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    logger().information("xsession %s add setting %s:%s", EscapeLogText(getKey()), EscapeLogText(name),
                         EscapeLogText(value));
    if (getState() != SESSION_INIT) {
        logger().warning("xsession add setting may be not right time");
    }
    m_settings[name] = value;
}

std::map<std::string, XSessionPublisher> StrellXSession::publishers() const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return m_publishers;
}

std::set<int32_t> StrellXSession::publishedTypes() const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return m_publishedTypes;
}

std::map<std::string, std::set<int32_t>> StrellXSession::subscribedTypes() const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return m_subscribedTypes;
}

int32_t StrellXSession::getRtt(int32_t streamType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    StrellMediaTransport* transport = transportOf(streamType);
    return transport ? transport->getRtt() : -1;
}

int32_t StrellXSession::getUpLoss(int32_t streamType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    StrellMediaTransport* transport = transportOf(streamType);
    return transport ? static_cast<int32_t>(transport->getUpLoss()) : -1;
}

int32_t StrellXSession::getDownLoss(int32_t streamType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    StrellMediaTransport* transport = transportOf(streamType);
    return transport ? static_cast<int32_t>(transport->getDownLoss()) : -1;
}

namespace {

// One of the six counters of a path's statistics, in the interface's order.
int64_t Counter(const StrellMediaTransport* transport, int which)
{
    if (!transport) {
        return 0;
    }
    const LinkStats stats = transport->stats();
    switch (which) {
    case 0:
        return static_cast<int64_t>(stats.dataPackets[0]);
    case 1:
        return static_cast<int64_t>(stats.dataBytes[0]);
    case 2:
        return static_cast<int64_t>(stats.dataPackets[1]);
    case 3:
        return static_cast<int64_t>(stats.dataBytes[1]);
    case 4:
        return static_cast<int64_t>(stats.mediaPackets);
    default:
        return static_cast<int64_t>(stats.mediaBytes);
    }
}

} // namespace

int64_t StrellXSession::getSentPackets(int32_t streamType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return Counter(transportOf(streamType), 0);
}

int64_t StrellXSession::getSentBytes(int32_t streamType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return Counter(transportOf(streamType), 1);
}

int64_t StrellXSession::getSentFlaggedPackets(int32_t streamType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return Counter(transportOf(streamType), 2);
}

int64_t StrellXSession::getSentFlaggedBytes(int32_t streamType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return Counter(transportOf(streamType), 3);
}

int64_t StrellXSession::getReceivedPackets(int32_t streamType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return Counter(transportOf(streamType), 4);
}

int64_t StrellXSession::getReceivedBytes(int32_t streamType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return Counter(transportOf(streamType), 5);
}

std::string StrellXSession::getTraceroute(int32_t streamType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    StrellMediaTransport* transport = transportOf(streamType);
    return transport ? transport->tracerouteResult() : std::string();
}

std::map<int32_t, XSessionStream> StrellXSession::localStreams() const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return m_localStreams;
}

std::map<std::string, std::string> StrellXSession::configs() const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    return m_configs;
}

bool StrellXSession::callConfig(CallConfigRecord& out) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (m_hasCallConfig) {
        out = m_storedCallConfig;
    }
    return m_hasCallConfig;
}

bool StrellXSession::audioConfig(AudioConfigRecord& out) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (m_hasAudioConfig) {
        out = m_storedAudioConfig;
    }
    return m_hasAudioConfig;
}

bool StrellXSession::cameraConfig(VideoConfigRecord& out) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (m_hasCameraConfig) {
        out = m_storedCameraConfig;
    }
    return m_hasCameraConfig;
}

bool StrellXSession::captureConfig(VideoConfigRecord& out) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (m_hasCaptureConfig) {
        out = m_storedCaptureConfig;
    }
    return m_hasCaptureConfig;
}

int64_t StrellXSession::chosenAccess(int32_t streamType) const
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    StrellMediaTransport* transport = transportOf(streamType);
    return transport ? transport->accessId() : 0;
}

int StrellXSession::join()
{
    logger().information("call StrellXSession join state: %?i.", static_cast<int>(getState()));
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_INIT) {
        // A second join must not end a session that is joined or on its way.
        logger().error("error state request join %?i", static_cast<int>(getState()));
        return -1;
    }
    setState(SESSION_JOINING);
    requestJoin();
    logger().information("requestJoin success. state: %?i.", static_cast<int>(getState()));
    return 0;
}

void StrellXSession::requestJoin()
{
    JoinXSessionRequest body;
    body.set_ip(userAgent()->externalIp());
    for (int32_t type : m_mediaTypes) {
        body.add_streamtypes(type);
    }
    Poco::AutoPtr<StrellRequest> request = makeRequest(StrellMessage_Method_INVITE, body, kEvent);
    for (const auto& setting : m_settings) {
        StrellHeader* header = request->message()->add_others();
        header->set_name(setting.first);
        header->set_value(setting.second);
    }
    Poco::AutoPtr<StrellTransaction> transaction = StrellTransaction::Create(request.get(), userAgent());
    transaction->responseEvent += makeDelegate(this, &StrellXSession::onJoinResponse);
    transaction->timeoutEvent += makeDelegate(this, &StrellXSession::onJoinTimeout);
    transaction->SendRequest();
}

void StrellXSession::onJoinTimeout(const void*)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() == SESSION_JOINING) {
        logger().error("join session timeout");
        setError(5002);
    }
}

StrellXSession::TransportPtr StrellXSession::openTransport(int64_t accessId, const std::string& ip,
                                                           int32_t port, const std::string& auth, bool main,
                                                           int64_t coreId, int32_t streamType)
{
    Poco::Net::SocketAddress address;
    try {
        if (port <= 0 || port > 65535) {
            throw Poco::InvalidArgumentException("port out of range");
        }
        address = Poco::Net::SocketAddress(ip, static_cast<uint16_t>(port));
    } catch (const Poco::Exception& e) {
        logger().error("bad media access address %s:%d: %s", EscapeLogText(ip), static_cast<int>(port),
                       e.displayText());
        return nullptr;
    }
    TransportPtr transport(new StrellMediaTransport(accessId, address, auth, userAgent()->core(),
                                                    userAgent()->agentTimer(), main));
    transport->setCoreId(coreId);
    transport->setStreamType(streamType);
    m_allTransports.push_back(transport);
    if (main) {
        transport->stateChanged += makeDelegate(this, &StrellXSession::onMainTransportState);
    } else {
        m_candidateTransports[streamType].push_back(transport);
        transport->stateChanged += makeDelegate(this, &StrellXSession::onCandidateTransportState);
    }
    transport->packetReceived += makeDelegate(this, &StrellXSession::onTransportPacket);
    transport->start();
    return transport;
}

void StrellXSession::onJoinResponse(const void*, ResponsePtr& response)
{
    logger().information("onJoinResponse , _state: %?i.", static_cast<int>(getState()));
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_JOINING || !response) {
        return;
    }
    if (!response->isOk()) {
        logger().error("join session error res code %d", response->code());
        setError(5003);
        return;
    }
    logger().information("join session sid %s", EscapeLogText(response->sid()));
    setSid(response->sid());
    setPeerId(response->message()->to().id());
    if (JoinXSessionResponse* body = response->getBody<JoinXSessionResponse>()) {
        if (body->has_configs()) {
            logger().information("receive configs %s", XSessionConfigToString(&body->configs()));
            applyConfigs(&body->configs());
        }
        if (body->has_mediaconfig()) {
            logger().information("receive init media config %s",
                                 XSessionMediaConfigToString(&body->mediaconfig()));
            const XSessionMediaConfig copy = body->mediaconfig();
            applyMediaConfig(&copy);
        }
        // A raised event may have let a leave or an error in.
        if (getState() != SESSION_JOINING) {
            return;
        }
        std::map<int32_t, std::string> addresses;
        auto addAddress = [&addresses](int32_t type, const std::string& ip, int32_t port) {
            std::string& list = addresses[type];
            list += (list.empty() ? "" : "|") + ip + ":" + std::to_string(port);
        };
        for (const StreamInfo& stream : body->streams()) {
            const int32_t type = stream.streamtype();
            XSessionStream local;
            local.streamId = stream.mediaid();
            local.streamType = type;
            m_localStreams[type] = local;
            logger().information("new main transport %?X to %s:%d for type %d", stream.accessid(),
                                 EscapeLogText(stream.ip()), static_cast<int>(stream.port()),
                                 static_cast<int>(type));
            const int64_t coreId = stream.has_coreid() ? stream.coreid() : 0;
            m_sessionIds[type] = stream.sessionid();
            if (!openTransport(stream.accessid(), stream.ip(), stream.port(), stream.auth(), true, coreId,
                               type)) {
                // A type without a main path could never be chosen: the
                // join goes on without it rather than wait for ever.
                m_localStreams.erase(type);
                m_sessionIds.erase(type);
                continue;
            }
            addAddress(type, stream.ip(), stream.port());
            for (const AccessCandidateInfo& candidate : stream.candidates()) {
                if (candidate.accessid() == stream.accessid()) {
                    continue;
                }
                logger().information("new candidate transport %?X to %s:%d for type %d", candidate.accessid(),
                                     EscapeLogText(candidate.ip()), static_cast<int>(candidate.port()),
                                     static_cast<int>(type));
                if (openTransport(candidate.accessid(), candidate.ip(), candidate.port(), candidate.auth(),
                                  false, coreId, type)) {
                    addAddress(type, candidate.ip(), candidate.port());
                }
            }
        }
        setInfo("vmps", addresses[2]);
        setInfo("amps", addresses[1]);
        setInfo("smps", addresses[10]);
    }
    if (m_allTransports.empty()) {
        if (!m_mediaTypes.empty()) {
            logger().error("failed to join session %s, transport size = 0", EscapeLogText(getKey()));
            setError(5004);
        } else {
            checkMediaTransport();
        }
    }
}

void StrellXSession::onMainTransportState(const void* sender, MediaTransportState& state)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    auto* transport = static_cast<StrellMediaTransport*>(const_cast<void*>(sender));
    if (getState() == SESSION_JOINING) {
        const int32_t type = transport->streamType();
        if (state == MEDIA_CONNECTED) {
            m_transports[type] = TransportPtr(transport, true);
        } else if (state == MEDIA_ERROR) {
            logger().warning("main transport %?X error(%d) on joining.", transport->accessId(),
                             static_cast<int>(transport->errorCode()));
            m_failedTransports.push_back(TransportPtr(transport, true));
            for (const TransportPtr& candidate : m_candidateTransports[type]) {
                if (candidate->state() == MEDIA_CONNECTED) {
                    m_transports[type] = candidate;
                }
            }
        }
        checkMediaTransport();
    } else if (getState() == SESSION_JOINED && state == MEDIA_ERROR) {
        onJoinedTransportError(transport, true);
    }
}

void StrellXSession::onCandidateTransportState(const void* sender, MediaTransportState& state)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    auto* transport = static_cast<StrellMediaTransport*>(const_cast<void*>(sender));
    if (getState() == SESSION_JOINING) {
        const int32_t type = transport->streamType();
        if (state == MEDIA_CONNECTED && !m_failedTransports.empty() && !transportOf(type)) {
            for (const TransportPtr& failed : m_failedTransports) {
                if (failed->streamType() == type) {
                    m_transports[type] = TransportPtr(transport, true);
                    break;
                }
            }
        } else if (state == MEDIA_ERROR) {
            logger().warning("backup transport %?X error(%d) on joining.", transport->accessId(),
                             static_cast<int>(transport->errorCode()));
        }
        checkMediaTransport();
    } else if (getState() == SESSION_JOINED && state == MEDIA_ERROR) {
        onJoinedTransportError(transport, false);
    }
}

void StrellXSession::onJoinedTransportError(StrellMediaTransport* transport, bool main)
{
    const int32_t type = transport->streamType();
    StrellMediaTransport* chosen = transportOf(type);
    if (chosen && chosen != transport) {
        return;
    }
    if (chosen && switchTransport(type)) {
        return;
    }
    const int32_t code = transport->errorCode();
    if (main) {
        logger().error("main transport %?X error(%d).", transport->accessId(), static_cast<int>(code));
    } else {
        logger().error("backup transport %?X error(%d) on joined.", transport->accessId(),
                       static_cast<int>(code));
    }
    setError(code == 104 ? 5006 : code == 103 ? 5008 : 5007);
}

void StrellXSession::checkMediaTransport()
{
    logger().information("call checkMediaTransport, session state: %?i", static_cast<int>(getState()));
    if (getState() != SESSION_JOINING) {
        return;
    }
    if (m_transports.size() == m_localStreams.size()) {
        XSessionAckBody body;
        for (const auto& entry : m_transports) {
            const int64_t coreId = entry.second->coreId();
            if (coreId == 0) {
                break;
            }
            XSessionAckBody_CoreAndAccess* pair = body.add_confirmaccess();
            pair->set_core(coreId);
            pair->set_access(entry.second->accessId());
        }
        Poco::AutoPtr<StrellRequest> request = body.confirmaccess_size() > 0
                                                   ? makeRequest(StrellMessage_Method_ACK, body, kEvent)
                                                   : makeRequest(StrellMessage_Method_ACK, kEvent);
        request->message()->mutable_to()->set_id(getPeerId());
        request->message()->set_sid(getSid());
        userAgent()->SendMessage(request.get());
        setState(SESSION_JOINED);
        return;
    }
    if (m_failedTransports.empty()) {
        return;
    }
    for (const TransportPtr& transport : m_allTransports) {
        if (transport->state() == MEDIA_CONNECTING || transport->state() == MEDIA_INIT) {
            return;
        }
    }
    logger().error("media transport access failed");
    setError(5005);
}

void StrellXSession::onTransportPacket(const void* sender, DataPacket& packet)
{
    if (getState() != SESSION_JOINED) {
        return;
    }
    DataReceivedArgs args;
    args.data = packet.data;
    args.size = packet.size;
    args.streamType = static_cast<const StrellMediaTransport*>(sender)->streamType();
    dataReceived.notify(this, args);
}

void StrellXSession::onStateChanged(SessionState oldState, SessionState newState)
{
    StrellSession::onStateChanged(oldState, newState);
    // A handler of the change may have left already: no timers then, which
    // would only keep the session alive until their first run.
    if (newState == SESSION_JOINED && getState() == SESSION_JOINED) {
        Poco::Util::Timer* timer = userAgent()->agentTimer();
        const long interval = std::max(1, userAgent()->core()->options().sessionKeepAliveMs.load());
        if (m_kaTimer) {
            m_kaTimer->cancel();
        }
        if (m_digTimer) {
            m_digTimer->cancel();
        }
        m_kaTimer = new XSessionTask(this, &StrellXSession::onKaTimer);
        m_digTimer = new XSessionTask(this, &StrellXSession::onDigTimer);
        if (timer) {
            timer->schedule(m_kaTimer, interval, interval);
            timer->schedule(m_digTimer, kDigIntervalMs, kDigIntervalMs);
        }
    } else if (oldState == SESSION_JOINED) {
        if (m_kaTimer) {
            m_kaTimer->cancel();
            m_kaTimer = nullptr;
        }
        if (m_digTimer) {
            m_digTimer->cancel();
            m_digTimer = nullptr;
        }
    }
}

void StrellXSession::onKaTimer(Poco::Util::TimerTask& task)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() == SESSION_JOINED && !task.isCancelled()) {
        logger().debug("session ka timeout to send keepalive.");
        sendSkaRequest();
        return;
    }
    task.cancel();
    if (m_kaTimer) {
        m_kaTimer->cancel();
        m_kaTimer = nullptr;
    }
}

void StrellXSession::onDigTimer(Poco::Util::TimerTask& task)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() == SESSION_JOINED && !task.isCancelled()) {
        logger().debug("session dig timeout to send dig.");
        for (const auto& entry : m_localStreams) {
            sendEmptyPacket(entry.second.streamType);
        }
        return;
    }
    task.cancel();
    if (m_digTimer) {
        m_digTimer->cancel();
        m_digTimer = nullptr;
    }
}

void StrellXSession::sendSkaRequest()
{
    Poco::AutoPtr<StrellRequest> request = makeRequest(StrellMessage_Method_SKA, kEvent);
    userAgent()->SendMessage(request.get());
}

void StrellXSession::keepAlive()
{
    // The user agent calls this under its own lock, which never comes before
    // the session's.
    if (getState() == SESSION_JOINED) {
        sendSkaRequest();
    }
}

bool StrellXSession::switchTransport(int32_t streamType)
{
    logger().information("switch transport on stream type %?i", streamType);
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_JOINED) {
        logger().error("failed to switch transport,need joined state");
        return false;
    }
    StrellMediaTransport* chosen = transportOf(streamType);
    if (!chosen) {
        logger().error("no this stream type %?i", streamType);
        return false;
    }
    const int64_t from = chosen->accessId();
    for (const TransportPtr& transport : m_allTransports) {
        if (transport->streamType() == streamType && transport->accessId() != from &&
            transport->state() == MEDIA_CONNECTED) {
            m_transports[streamType] = transport;
            for (int i = 0; i < 4; ++i) {
                sendEmptyPacket(streamType);
            }
            logger().information("transport switch ok,type %?i,from %?X to %?X", streamType, from,
                                 transport->accessId());
            return true;
        }
    }
    return false;
}

void StrellXSession::closeTransports()
{
    // The handlers stay bound: taking one out waits for a call of it that
    // may be waiting for this session's lock. A late call finds the session
    // past joining and does nothing; the last reference to a stopped
    // transport lets go of them.
    for (TransportPtr& transport : m_allTransports) {
        transport->stop();
    }
    m_transports.clear();
    m_allTransports.clear();
    m_candidateTransports.clear();
    m_failedTransports.clear();
}

void StrellXSession::leave()
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    const SessionState state = getState();
    if (state != SESSION_INIT) {
        closeTransports();
    }
    if (state == SESSION_JOINING || state == SESSION_JOINED) {
        Poco::AutoPtr<StrellRequest> request = makeRequest(StrellMessage_Method_BYE, kEvent);
        userAgent()->SendMessage(request.get());
        setState(SESSION_LEAVE);
    }
}

void StrellXSession::onRequest(StrellRequest& request)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    switch (request.method()) {
    case StrellMessage_Method_BYE: {
        const int code = request.message()->has_code() ? request.code() : 9999;
        logger().information("media server kick xsession off, code %?i", code);
        setError(code);
        return;
    }
    case StrellMessage_Method_INFO: {
        // The caller answers by cid; an unanswered one expires unanswered.
        StrellTransaction::CreateServer(&request, userAgent());
        XSessionTransaction record;
        record.cid = request.cid();
        record.event = request.event();
        record.body = request.message()->body();
        fireTransaction(record);
        return;
    }
    case StrellMessage_Method_NOTIFY:
        break;
    default:
        return;
    }
    const std::string event = request.event();
    if (event == "media.xsession.update") {
        onPublisherUpdate(request);
    } else if (event == "media.xsession.rtmp") {
        XSessionRtmpUpdate record;
        record.rtmp = request.getHeader("rtmp", std::string());
        fireRtmpUpdate(record);
    } else if (event == "media.config.update") {
        if (XSessionMediaConfig* config = request.getBody<XSessionMediaConfig>()) {
            logger().information("update media config %s", XSessionMediaConfigToString(config));
            const XSessionMediaConfig copy = *config;
            applyMediaConfig(&copy);
        }
    } else if (event == "xsession.config.update") {
        if (XSessionConfig* config = request.getBody<XSessionConfig>()) {
            logger().information("update xsession config %s", XSessionConfigToString(config));
            const XSessionConfig copy = *config;
            applyConfigs(&copy);
        }
    } else if (event == "x.msg") {
        XSessionMessage* body = request.getBody<XSessionMessage>();
        if (!body) {
            return;
        }
        const std::string from = request.getHeader("from", std::string());
        if (from.empty()) {
            logger().error("error msg from xsession");
            return;
        }
        logger().information("msg from %s, content %s", EscapeLogText(from), EscapeLogText(body->content()));
        XSessionMsg record;
        record.type = body->type();
        record.from = from;
        record.content = body->content();
        fireMessage(record);
    } else if (event == "bot100.notify") {
        onBot100Notify(request);
    }
}

void StrellXSession::onPublisherUpdate(StrellRequest& request)
{
    if (getState() != SESSION_JOINING && getState() != SESSION_JOINED) {
        logger().warning("other state receive publisher update");
        return;
    }
    PublisherUpdate* found = request.getBody<PublisherUpdate>();
    if (!found) {
        logger().error("get publisher update null");
        return;
    }
    // A copy: the raised event lets other threads at the holder's body.
    const PublisherUpdate update = *found;
    const std::string self = EscapeLogText(userAgent()->GetKey());
    logger().information("%s update data %s", self, PublisherUpdateToString(&update));
    XSessionPublisherUpdate record;
    if (update.type() == PublisherUpdate_Type_REMOVE) {
        record.type = 1;
        for (const RemotePublisher& publisher : update.publishers()) {
            XSessionPublisher gone;
            gone.key = publisher.key();
            const auto known = m_publishers.find(publisher.key());
            if (known != m_publishers.end()) {
                const bool subscribed = m_subscribedTypes.count(publisher.key()) > 0;
                for (const RemoteStream& stream : publisher.streams()) {
                    gone.streams[stream.type()] = XSessionStream{stream.streamid(), stream.type()};
                    known->second.streams.erase(stream.type());
                    if (subscribed) {
                        const auto types = m_subscribedTypes.find(publisher.key());
                        if (types != m_subscribedTypes.end()) {
                            types->second.erase(stream.type());
                            if (types->second.empty()) {
                                m_subscribedTypes.erase(types);
                            }
                        }
                    }
                    logger().information("%s remove remote publisher %s,media type %d", self,
                                         EscapeLogText(publisher.key()), static_cast<int>(stream.type()));
                }
                if (known->second.streams.empty()) {
                    m_publishers.erase(known);
                }
            }
            record.publishers.push_back(gone);
        }
    } else if (update.type() == PublisherUpdate_Type_ADD) {
        record.type = 0;
        for (const RemotePublisher& publisher : update.publishers()) {
            XSessionPublisher added;
            added.key = publisher.key();
            XSessionPublisher& entry = m_publishers[publisher.key()];
            entry.key = publisher.key();
            for (const RemoteStream& stream : publisher.streams()) {
                const XSessionStream one{stream.streamid(), stream.type()};
                added.streams[stream.type()] = one;
                entry.streams[stream.type()] = one;
                logger().information("add remote publisher %s,media type %d", EscapeLogText(publisher.key()),
                                     static_cast<int>(stream.type()));
            }
            record.publishers.push_back(added);
        }
    } else {
        return;
    }
    if (getState() == SESSION_JOINED && !record.publishers.empty()) {
        firePublisherUpdate(record);
    }
}

void StrellXSession::onBot100Notify(StrellRequest& request)
{
    BOT100Notify* body = request.getBody<BOT100Notify>();
    if (!body) {
        logger().warning("failed to get body of BOT100Notify");
        return;
    }
    logger().debug("dump received BOT100Notify: %s", MessageShortText(body));
    if (body->action() != "broadcast") {
        logger().warning("unacceptable BOT100Notify action %s", EscapeLogText(body->action()));
        return;
    }
    XSessionBOT100Notify record;
    record.action = body->action();
    record.cause = body->cause();
    std::string joined;
    for (const std::string& arg : body->args()) {
        record.args.push_back(arg);
        joined += (joined.empty() && record.args.size() == 1 ? "" : ",") + arg;
    }
    logger().information("received BOT100Notify: action=%s, cause=%s, args=%s", EscapeLogText(record.action),
                         EscapeLogText(record.cause), EscapeLogText(joined));
    fireBot100Notify(record);
}

std::string StrellXSession::sendTransactionRequest(int method, const std::string& event,
                                                   const google::protobuf::Message& body,
                                                   PendingChange* change)
{
    Poco::AutoPtr<StrellRequest> request = makeRequest(method, body, event);
    Poco::AutoPtr<StrellTransaction> transaction = StrellTransaction::Create(request.get(), userAgent());
    transaction->responseEvent += makeDelegate(this, &StrellXSession::onResponse);
    transaction->timeoutEvent += makeDelegate(this, &StrellXSession::onTransactionTimeout);
    // Filed before the request goes: its answer may come on another thread
    // as soon as it is out (and waits for the session lock held here).
    if (change) {
        m_pendingChanges[transaction->id()] = *change;
    }
    transaction->SendRequest();
    return transaction->id();
}

void StrellXSession::publish(const std::vector<int32_t>& types)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_JOINED) {
        logger().error("failed to publish,need joined state");
        return;
    }
    PublishStream body;
    PendingChange change;
    change.event = "media.xsession.publish";
    for (int32_t type : types) {
        if (m_publishedTypes.insert(type).second) {
            body.add_streamtypes(type);
            change.types.push_back(type);
        }
    }
    if (body.streamtypes_size() == 0) {
        logger().warning("publish stream == 0");
        return;
    }
    sendTransactionRequest(StrellMessage_Method_INFO, change.event, body, &change);
}

void StrellXSession::unPublish(const std::vector<int32_t>& types)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_JOINED) {
        logger().error("failed to un publish,need joined state");
        return;
    }
    UnPublishStream body;
    for (int32_t type : types) {
        if (m_publishedTypes.erase(type) > 0) {
            body.add_streamtypes(type);
        }
    }
    if (body.streamtypes_size() == 0) {
        logger().warning("un publish stream == 0");
        return;
    }
    sendTransactionRequest(StrellMessage_Method_INFO, "media.xsession.unpublish", body, nullptr);
}

void StrellXSession::subscribe(const std::vector<XSessionPublisher>& publishers)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_JOINED) {
        logger().error("failed to subscribe,need joined state");
        return;
    }
    // Every entry is checked before any is recorded: a list that is refused
    // leaves nothing behind that would block a later subscribe.
    for (const XSessionPublisher& entry : publishers) {
        if (m_publishers.count(entry.key) == 0) {
            logger().error("failed to subscribe %s ,no publisher", EscapeLogText(entry.key));
            return;
        }
    }
    SubscribePublisher body;
    PendingChange change;
    change.event = "media.xsession.subscribe";
    for (const XSessionPublisher& entry : publishers) {
        const XSessionPublisher& known = m_publishers.at(entry.key);
        PublisherInfo* info = nullptr;
        for (const auto& wanted : entry.streams) {
            const int32_t type = wanted.first;
            if (known.streams.count(type) == 0) {
                logger().error("failed to subscribe %s type %d,no type", EscapeLogText(entry.key),
                               static_cast<int>(type));
                continue;
            }
            std::set<int32_t>& subscribed = m_subscribedTypes[entry.key];
            if (!subscribed.insert(type).second) {
                logger().warning("has subsrcibe %s type %d", EscapeLogText(entry.key),
                                 static_cast<int>(type));
                continue;
            }
            if (!info) {
                info = body.add_publishers();
                info->set_key(entry.key);
            }
            info->add_streamtypes(type);
            change.subscribed.emplace_back(entry.key, type);
        }
        // No empty entries are left by a publisher that brought nothing.
        const auto types = m_subscribedTypes.find(entry.key);
        if (types != m_subscribedTypes.end() && types->second.empty() && !info) {
            m_subscribedTypes.erase(types);
        }
    }
    if (body.publishers_size() == 0) {
        logger().warning("subscribe publishers == 0");
        return;
    }
    sendTransactionRequest(StrellMessage_Method_INFO, change.event, body, &change);
}

void StrellXSession::unSubscribe(const std::vector<XSessionPublisher>& publishers)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_JOINED) {
        logger().error("failed to un subscribe,need joined state");
        return;
    }
    for (const XSessionPublisher& entry : publishers) {
        if (m_publishers.count(entry.key) == 0) {
            logger().error("failed to un subscribe %s ,no publisher", EscapeLogText(entry.key));
            return;
        }
    }
    UnSubscribePublisher body;
    for (const XSessionPublisher& entry : publishers) {
        const XSessionPublisher& known = m_publishers.at(entry.key);
        PublisherInfo* info = nullptr;
        for (const auto& wanted : entry.streams) {
            const int32_t type = wanted.first;
            if (known.streams.count(type) == 0) {
                logger().error("failed to un subscribe %s type %d, no type", EscapeLogText(entry.key),
                               static_cast<int>(type));
                continue;
            }
            const auto subscribed = m_subscribedTypes.find(entry.key);
            if (subscribed == m_subscribedTypes.end() || subscribed->second.erase(type) == 0) {
                logger().warning("has not subsrcibed %s type %d", EscapeLogText(entry.key),
                                 static_cast<int>(type));
                continue;
            }
            if (!info) {
                info = body.add_publishers();
                info->set_key(entry.key);
            }
            info->add_streamtypes(type);
        }
    }
    if (body.publishers_size() == 0) {
        logger().warning("unSubscribe publishers == 0");
        return;
    }
    sendTransactionRequest(StrellMessage_Method_INFO, "media.xsession.unsubscribe", body, nullptr);
}

void StrellXSession::takeBack(const std::string& cid)
{
    const auto found = m_pendingChanges.find(cid);
    if (found == m_pendingChanges.end()) {
        return;
    }
    const PendingChange change = found->second;
    m_pendingChanges.erase(found);
    // A later request that names the same type (after an unpublish or
    // unsubscribe in between) keeps it.
    auto laterHas = [this](int32_t type, const std::string* key) {
        for (const auto& pending : m_pendingChanges) {
            if (!key && std::count(pending.second.types.begin(), pending.second.types.end(), type) > 0) {
                return true;
            }
            if (key && std::count(pending.second.subscribed.begin(), pending.second.subscribed.end(),
                                  std::make_pair(*key, type)) > 0) {
                return true;
            }
        }
        return false;
    };
    for (int32_t type : change.types) {
        if (!laterHas(type, nullptr)) {
            m_publishedTypes.erase(type);
        }
    }
    for (const auto& entry : change.subscribed) {
        const auto types = m_subscribedTypes.find(entry.first);
        if (types != m_subscribedTypes.end() && !laterHas(entry.second, &entry.first)) {
            types->second.erase(entry.second);
        }
    }
}

void StrellXSession::onResponse(const void*, ResponsePtr& response)
{
    if (!response || response->method() != StrellMessage_Method_INFO) {
        return;
    }
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (response->isOk()) {
        m_pendingChanges.erase(response->cid());
        return;
    }
    const std::string event = response->event();
    if (event == "media.xsession.publish") {
        logger().error("publish failed.");
    } else if (event == "media.xsession.unpublish") {
        logger().error("un-publish failed.");
    } else if (event == "media.xsession.subscribe") {
        logger().error("subscribe failed.");
    } else if (event == "media.xsession.unsubscribe") {
        logger().error("un-subscribe failed.");
    }
    takeBack(response->cid());
}

void StrellXSession::onTransactionTimeout(const void* sender)
{
    const auto* transaction = static_cast<const StrellTransaction*>(sender);
    StrellObjectLock::ScopedLock lock(m_mutex);
    const std::string event = transaction->request()->event();
    logger().error("%s timeout", EscapeLogText(event));
    takeBack(transaction->id());
}

int StrellXSession::sendMessage(int32_t type, const std::string& content, const std::string& to)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_JOINED) {
        logger().error("failed to send message,need joined state");
        return -1;
    }
    XSessionMessage body;
    body.set_type(type);
    body.set_content(content);
    Poco::AutoPtr<StrellRequest> request = makeRequest(StrellMessage_Method_NOTIFY, body, "x.msg");
    StrellHeader* header = request->message()->add_others();
    header->set_name("to");
    header->set_value(to);
    userAgent()->SendMessage(request.get());
    return 0;
}

int StrellXSession::sendResolutionChanged(int32_t width, int32_t height)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_JOINED) {
        logger().error("failed to send SendResolutionChanged,need joined state");
        return -1;
    }
    VideoVGA body;
    body.set_width(width);
    body.set_height(height);
    Poco::AutoPtr<StrellRequest> request = makeRequest(StrellMessage_Method_NOTIFY, body, "video.vga");
    userAgent()->SendMessage(request.get());
    return 0;
}

void StrellXSession::respondTransaction(const std::string& cid, int32_t code, const std::string& body)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (!body.empty()) {
        userAgent()->RespondTransaction(cid, code, body);
    } else {
        userAgent()->RespondTransaction(cid, code);
    }
}

int StrellXSession::startBot100(const char* refusal, const std::string& action, std::vector<std::string> args,
                                void (StrellXSession::*onResponse)(const void*, ResponsePtr&),
                                void (StrellXSession::*onTimeout)(const void*))
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    if (getState() != SESSION_JOINED) {
        logger().error(refusal);
        return -1;
    }
    BOT100Action body;
    body.set_action(action);
    for (const std::string& arg : args) {
        body.add_args(arg);
    }
    Poco::AutoPtr<StrellRequest> request = makeRequest(StrellMessage_Method_BOT100, body, "bot100.action");
    Poco::AutoPtr<StrellTransaction> transaction = StrellTransaction::Create(request.get(), userAgent());
    transaction->responseEvent += makeDelegate(this, onResponse);
    transaction->timeoutEvent += makeDelegate(this, onTimeout);
    transaction->SendRequest();
    return 0;
}

namespace {

std::vector<std::string> Bot100Args(bool aibot, const std::string& subject)
{
    std::vector<std::string> args;
    if (aibot) {
        args.push_back("aibot");
    }
    args.push_back(subject);
    return args;
}

std::string JoinTexts(const std::vector<std::string>& texts)
{
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out += (i ? "," : "") + texts[i];
    }
    return out;
}

} // namespace

int StrellXSession::bot100List(bool aibot, const std::string& subject)
{
    return startBot100("failed to send bot100List,need joined state", "list", Bot100Args(aibot, subject),
                       &StrellXSession::onBot100ListResponse, &StrellXSession::onBot100ListTimeout);
}

int StrellXSession::bot100Play(bool aibot, const std::string& subject, int32_t number)
{
    std::vector<std::string> args = Bot100Args(aibot, subject);
    args.push_back(std::to_string(number));
    return startBot100("failed to send bot100Play,need joined state", "play", args,
                       &StrellXSession::onBot100PlayResponse, &StrellXSession::onBot100PlayTimeout);
}

int StrellXSession::bot100Stop(bool aibot, const std::string& subject)
{
    return startBot100("failed to send bot100Stop,need joined state", "stop", Bot100Args(aibot, subject),
                       &StrellXSession::onBot100StopResponse, &StrellXSession::onBot100StopTimeout);
}

int StrellXSession::bot100SetPause(bool aibot, const std::string& subject, bool pause)
{
    if (pause) {
        return startBot100("failed to send bot100SetPause,need joined state", "pause",
                           Bot100Args(aibot, subject), &StrellXSession::onBot100PauseResponse,
                           &StrellXSession::onBot100PauseTimeout);
    }
    return startBot100("failed to send bot100SetPause,need joined state", "resume",
                       Bot100Args(aibot, subject), &StrellXSession::onBot100ResumeResponse,
                       &StrellXSession::onBot100ResumeTimeout);
}

void StrellXSession::onBot100Response(const std::string& action, ResponsePtr& response)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    const bool pause = action == "pause" || action == "resume";
    const std::string name = pause ? "set pause" : action;
    const std::string dumpName = pause ? "setPause" : action;
    XSessionBOT100Action record;
    record.action = action;
    if (!response) {
        return;
    }
    if (!response->isOk()) {
        logger().error("bot100 %s error code %d", name, response->code());
        record.error = "error";
        fireBot100Action(record);
        return;
    }
    logger().debug("dump bot100 %s response: %s", dumpName, StrellMessageToString(response->message()));
    BOT100Action* body = response->getBody<BOT100Action>();
    if (!body || (action == "play" && body->results_size() == 0)) {
        logger().error("bot100 %s response invalid", name);
        record.error = "invalid";
        fireBot100Action(record);
        return;
    }
    const std::string first = body->args_size() > 0 ? EscapeLogText(body->args(0)) : std::string();
    if (action == "list") {
        record.results.assign(body->results().begin(), body->results().end());
        logger().information("bot100 list responsed ok: action=%s, channel=%s, results=%s", record.action,
                             first, EscapeLogText(JoinTexts(record.results)));
    } else if (action == "play") {
        record.results.push_back(body->results(0));
        logger().information("bot100 play responsed ok: action=%s, resource=%s, result=%s", record.action,
                             first, EscapeLogText(record.results.front()));
    } else if (action == "stop") {
        logger().information("bot100 stop responsed ok: action=%s, key=%s", record.action, first);
    } else {
        logger().information("bot100 set pause responsed ok: action=%s, key=%s", record.action, first);
    }
    fireBot100Action(record);
}

void StrellXSession::onBot100Timeout(const std::string& action)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    const bool pause = action == "pause" || action == "resume";
    logger().error("bot100 %s timeout", std::string(pause ? "set pause" : action));
    XSessionBOT100Action record;
    record.action = action;
    record.error = "timeout";
    fireBot100Action(record);
}

void StrellXSession::onBot100ListResponse(const void*, ResponsePtr& response)
{
    onBot100Response("list", response);
}

void StrellXSession::onBot100ListTimeout(const void*)
{
    onBot100Timeout("list");
}

void StrellXSession::onBot100PlayResponse(const void*, ResponsePtr& response)
{
    onBot100Response("play", response);
}

void StrellXSession::onBot100PlayTimeout(const void*)
{
    onBot100Timeout("play");
}

void StrellXSession::onBot100StopResponse(const void*, ResponsePtr& response)
{
    onBot100Response("stop", response);
}

void StrellXSession::onBot100StopTimeout(const void*)
{
    onBot100Timeout("stop");
}

void StrellXSession::onBot100PauseResponse(const void*, ResponsePtr& response)
{
    onBot100Response("pause", response);
}

void StrellXSession::onBot100PauseTimeout(const void*)
{
    onBot100Timeout("pause");
}

void StrellXSession::onBot100ResumeResponse(const void*, ResponsePtr& response)
{
    onBot100Response("resume", response);
}

void StrellXSession::onBot100ResumeTimeout(const void*)
{
    onBot100Timeout("resume");
}

} // namespace strell
