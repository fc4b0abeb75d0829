#include "StrellXSession.h"

#include "StrellUserAgent.h"
#include "core/StrellCore.h"
#include "core/StrellDelegate.h"
#include "core/StrellLogger.h"
#include "mcs.pb.h"
#include "net/StrellTransaction.h"

#include <Poco/Net/SocketAddress.h>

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
        return;
    }
    m_mediaTypes = std::set<int32_t>(types.begin(), types.end());
}

void StrellXSession::addSetting(const std::string& name, const std::string& value)
{
    StrellObjectLock::ScopedLock lock(m_mutex);
    m_settings[name] = value;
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
    if (request.method() == StrellMessage_Method_BYE) {
        const int code = request.message()->has_code() ? request.code() : 9999;
        logger().information("media server kick xsession off,code %?i", code);
        setError(code);
    }
}

void StrellXSession::onResponse(const void*, ResponsePtr&) {}

} // namespace strell
