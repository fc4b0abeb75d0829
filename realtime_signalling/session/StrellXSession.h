#pragma once

#include "core/StrellMessageText.h"
#include "session/StrellEventRecords.h"
#include "session/StrellMediaTransport.h"
#include "session/StrellSession.h"

#include <Poco/AutoPtr.h>
#include <Poco/BasicEvent.h>
#include <Poco/Util/TimerTask.h>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace strell {

// The extended session: joins with one media access per asked stream type
// (a main path and any candidates the server offers), keeps one connected
// path chosen per type, confirms the join with the chosen accesses, keeps
// the session and its paths alive, moves a type to another connected path
// when its chosen one fails, and takes over the configurations the server
// sends.
//
// Threads: the C interface's callers, the socket thread (answers, routed
// requests, transport events) and the agent's timer (keep-alive, dig) take
// the session lock; events are raised with it released. Received packets
// are handed on without the session lock.
class StrellXSession : public StrellSession
{
public:
    StrellXSession(StrellUserAgent* userAgent, const std::string& key);

    // 0 the join request went out; -1 when the session is past its first
    // state (nothing changes then).
    int join() override;
    void leave() override;
    void keepAlive() override;
    void onRequest(StrellRequest& request) override;
    void onResponse(const void* sender, ResponsePtr& response) override;

    // BOT100 actions: 0 the request went out, -1 not joined. The outcome
    // comes as one bot100ActionCompleted record (a response or a time-out).
    virtual int bot100List(bool aibot, const std::string& subject);
    virtual int bot100Play(bool aibot, const std::string& subject, int32_t number);
    virtual int bot100Stop(bool aibot, const std::string& subject);
    virtual int bot100SetPause(bool aibot, const std::string& subject, bool pause);
    virtual void fireBot100Action(XSessionBOT100Action& record);
    virtual void fireBot100Notify(XSessionBOT100Notify& record);
    // Only what changes is sent; the types of a request that the server
    // refuses or never answers are taken back, so a retry sends them again.
    virtual void publish(const std::vector<int32_t>& types);
    virtual void unPublish(const std::vector<int32_t>& types);
    // The stream types are the keys of each publisher's streams. A list
    // naming an unknown publisher changes nothing and sends nothing.
    virtual void subscribe(const std::vector<XSessionPublisher>& publishers);
    virtual void unSubscribe(const std::vector<XSessionPublisher>& publishers);
    // Packets without payload are allowed (they keep the path open).
    virtual void sendData(const OutgoingPacket& packet, int32_t streamType);
    // 0 sent (no answer is awaited), -1 not joined.
    virtual int sendMessage(int32_t type, const std::string& content, const std::string& to);
    virtual int sendResolutionChanged(int32_t width, int32_t height);
    // The answer to an INFO the session handed out; an unknown cid is
    // logged by the user agent.
    virtual void respondTransaction(const std::string& cid, int32_t code, const std::string& body);
    virtual void firePublisherUpdate(XSessionPublisherUpdate& record);
    virtual void fireRtmpUpdate(XSessionRtmpUpdate& record);
    virtual void fireSessionEvent(XSessionEventArgs& record);
    virtual void fireConfigUpdate(XSessionConfigUpdate& record);
    virtual void fireMessage(XSessionMsg& record);
    virtual void fireTransaction(XSessionTransaction& record);

    // The stream types the join asks for; only before the join (added to
    // what an earlier call set).
    void setMediaTypes(const std::vector<int32_t>& types);
    // A header of the join request.
    void addSetting(const std::string& name, const std::string& value);

    std::map<std::string, XSessionPublisher> publishers() const;
    std::set<int32_t> publishedTypes() const;
    std::map<std::string, std::set<int32_t>> subscribedTypes() const;
    // Of the chosen path of a type: -1 (int32) or 0 (int64) without one.
    int32_t getRtt(int32_t streamType) const;
    int32_t getUpLoss(int32_t streamType) const;
    int32_t getDownLoss(int32_t streamType) const;
    int64_t getSentPackets(int32_t streamType) const;
    int64_t getSentBytes(int32_t streamType) const;
    int64_t getSentFlaggedPackets(int32_t streamType) const;
    int64_t getSentFlaggedBytes(int32_t streamType) const;
    int64_t getReceivedPackets(int32_t streamType) const;
    int64_t getReceivedBytes(int32_t streamType) const;
    std::string getTraceroute(int32_t streamType) const;

    std::map<int32_t, XSessionStream> localStreams() const;
    std::map<std::string, std::string> configs() const;
    bool callConfig(CallConfigRecord& out) const;
    bool audioConfig(AudioConfigRecord& out) const;
    bool cameraConfig(VideoConfigRecord& out) const;
    bool captureConfig(VideoConfigRecord& out) const;
    // The access id of the chosen path of a type, 0 without one.
    int64_t chosenAccess(int32_t streamType) const;

    Poco::BasicEvent<XSessionBOT100Action> bot100ActionCompleted;
    Poco::BasicEvent<XSessionBOT100Notify> bot100Notified;
    Poco::BasicEvent<XSessionPublisherUpdate> publisherUpdated;
    Poco::BasicEvent<DataReceivedArgs> dataReceived;
    Poco::BasicEvent<XSessionRtmpUpdate> rtmpUpdated;
    Poco::BasicEvent<XSessionEventArgs> sessionEvent;
    Poco::BasicEvent<XSessionConfigUpdate> configUpdated;
    Poco::BasicEvent<XSessionMsg> messageReceived;
    Poco::BasicEvent<XSessionTransaction> transactionReceived;

protected:
    typedef Poco::AutoPtr<StrellMediaTransport> TransportPtr;

    ~StrellXSession() override;
    void onStateChanged(SessionState oldState, SessionState newState) override;

    // Lock held by the caller.
    StrellMediaTransport* transportOf(int32_t streamType) const;
    void sendEmptyPacket(int32_t streamType);
    void applyConfigs(const XSessionConfig* config);
    void applyMediaConfig(const XSessionMediaConfig* config);
    bool switchTransport(int32_t streamType);

    void onJoinResponse(const void* sender, ResponsePtr& response);
    void onJoinTimeout(const void* sender);
    void onTransactionTimeout(const void* sender);

    void onBot100ListResponse(const void* sender, ResponsePtr& response);
    void onBot100ListTimeout(const void* sender);
    void onBot100PlayResponse(const void* sender, ResponsePtr& response);
    void onBot100PlayTimeout(const void* sender);
    void onBot100StopResponse(const void* sender, ResponsePtr& response);
    void onBot100StopTimeout(const void* sender);
    void onBot100PauseResponse(const void* sender, ResponsePtr& response);
    void onBot100PauseTimeout(const void* sender);
    void onBot100ResumeResponse(const void* sender, ResponsePtr& response);
    void onBot100ResumeTimeout(const void* sender);

private:
    // What a publish or subscribe request recorded, taken back when the
    // server refuses it or never answers.
    struct PendingChange
    {
        std::string event;
        std::vector<int32_t> types;                              // publish
        std::vector<std::pair<std::string, int32_t>> subscribed; // subscribe
    };
    // The request's cid; the change, when given, is filed under it.
    std::string sendTransactionRequest(int method, const std::string& event,
                                       const google::protobuf::Message& body, PendingChange* change);
    void takeBack(const std::string& cid);
    void onBot100Response(const std::string& action, ResponsePtr& response);
    void onBot100Timeout(const std::string& action);
    int startBot100(const char* refusal, const std::string& action, std::vector<std::string> args,
                    void (StrellXSession::*onResponse)(const void*, ResponsePtr&),
                    void (StrellXSession::*onTimeout)(const void*));
    void onPublisherUpdate(StrellRequest& request);
    void onBot100Notify(StrellRequest& request);
    void requestJoin();
    TransportPtr openTransport(int64_t accessId, const std::string& ip, int32_t port, const std::string& auth,
                               bool main, int64_t coreId, int32_t streamType);
    void onMainTransportState(const void* sender, MediaTransportState& state);
    void onCandidateTransportState(const void* sender, MediaTransportState& state);
    void onJoinedTransportError(StrellMediaTransport* transport, bool main);
    void onTransportPacket(const void* sender, DataPacket& packet);
    void checkMediaTransport();
    void closeTransports();
    void onKaTimer(Poco::Util::TimerTask& task);
    void onDigTimer(Poco::Util::TimerTask& task);
    void sendSkaRequest();

    Poco::AutoPtr<Poco::Util::TimerTask> m_kaTimer;
    Poco::AutoPtr<Poco::Util::TimerTask> m_digTimer;
    std::vector<TransportPtr> m_allTransports;
    std::map<int32_t, std::vector<TransportPtr>> m_candidateTransports;
    std::map<int32_t, TransportPtr> m_transports;
    std::vector<TransportPtr> m_failedTransports;
    std::map<int32_t, int64_t> m_sessionIds;
    std::map<std::string, XSessionPublisher> m_publishers;
    std::map<int32_t, XSessionStream> m_localStreams;
    std::set<int32_t> m_mediaTypes;
    std::set<int32_t> m_publishedTypes;
    std::map<std::string, std::set<int32_t>> m_subscribedTypes;
    std::map<std::string, std::string> m_settings;
    std::map<std::string, std::string> m_configs;
    bool m_hasCallConfig = false;
    bool m_hasCameraConfig = false;
    bool m_hasCaptureConfig = false;
    bool m_hasAudioConfig = false;
    CallConfigRecord m_storedCallConfig;
    VideoConfigRecord m_storedCameraConfig;
    AudioConfigRecord m_storedAudioConfig;
    VideoConfigRecord m_storedCaptureConfig;
    std::map<std::string, PendingChange> m_pendingChanges; // by cid
};

} // namespace strell
