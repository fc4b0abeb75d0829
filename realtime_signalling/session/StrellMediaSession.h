#pragma once

#include "session/StrellEventRecords.h"
#include "session/StrellMediaTransport.h"
#include "session/StrellSession.h"

#include <Poco/AutoPtr.h>
#include <Poco/BasicEvent.h>
#include <Poco/Util/TimerTask.h>
#include <cstdint>
#include <string>
#include <vector>

namespace strell {

// The plain media session: asks the media control for one audio and one
// video access point, opens a media transport to each, joins once enough of
// them are connected, keeps the session alive, carries the caller's packets
// on the first connected path of each kind and follows the remote streams
// the server announces.
//
// Threads: the C interface's callers, the socket thread (answers, routed
// requests, transport events) and the agent's timer all take the session
// lock; events are raised with it released. Received packets are handed on
// from the socket thread without the session lock.
class StrellMediaSession : public StrellSession
{
public:
    struct AccessPoint
    {
        int64_t accessId = 0;
        std::string ip;
        uint16_t port = 0;
        std::string auth;
    };

    StrellMediaSession(StrellUserAgent* userAgent, const std::string& key);

    int join() override;
    void leave() override;
    void keepAlive() override;
    void onRequest(StrellRequest& request) override;
    void onResponse(const void* sender, ResponsePtr& response) override;

    virtual void sendVideo(const OutgoingPacket& packet);
    virtual void sendAudio(const OutgoingPacket& packet);

    // mediaType 1 audio, 2 video; -1 without a transport of that kind.
    int32_t getRtt(int mediaType) const;
    int32_t getUpLoss(int mediaType) const;
    int32_t getDownLoss(int mediaType) const;

    struct LocalStream
    {
        int32_t assrc = 0;
        int32_t assrcRed = 0;
        int32_t vssrc = 0;
        int32_t vssrcRed = 0;
    };
    LocalStream localStream() const;
    std::vector<StrellMediaStream> remoteStreams() const;
    int64_t mediaStreamId() const;

    Poco::BasicEvent<StrellMediaUpdate> mediaUpdated;
    Poco::BasicEvent<DataPacket> videoPacketReceived;
    Poco::BasicEvent<DataPacket> audioPacketReceived;

protected:
    ~StrellMediaSession() override;
    void onStateChanged(SessionState oldState, SessionState newState) override;

private:
    typedef std::vector<Poco::AutoPtr<StrellMediaTransport>> TransportList;
    typedef std::vector<StrellMediaTransport*> PlainList;

    void requestMediaAccess();
    void onMediaAccessResponse(const void* sender, ResponsePtr& response);
    void onMediaAccessTimeout(const void* sender);
    void openTransports();
    void onAudioTransportState(const void* sender, MediaTransportState& state);
    void onVideoTransportState(const void* sender, MediaTransportState& state);
    void onTransportState(StrellMediaTransport* transport, MediaTransportState state, PlainList& waiting,
                          PlainList& active);
    void onAudioPacket(const void* sender, DataPacket& packet);
    void onVideoPacket(const void* sender, DataPacket& packet);
    void checkAccess();
    void requestJoin();
    void onJoinResponse(const void* sender, ResponsePtr& response);
    void onJoinTimeout(const void* sender);
    void onKeepAliveTimer(Poco::Util::TimerTask& task);
    void sendSessionKeepAlive();
    void closeTransports();
    void applyUpdate(StrellRequest& request);
    StrellMediaTransport* first(int mediaType) const;

    Poco::AutoPtr<Poco::Util::TimerTask> m_kaTimer;
    std::vector<AccessPoint> m_audioAccessPoints;
    std::vector<AccessPoint> m_videoAccessPoints;
    TransportList m_audioTransports;
    TransportList m_videoTransports;
    PlainList m_activeAudio;
    PlainList m_activeVideo;
    PlainList m_waitingAudio;
    PlainList m_waitingVideo;
    bool m_joinRequested = false;
    int64_t m_mediaStreamId = 0;
    LocalStream m_local;
    std::vector<StrellMediaStream> m_remoteStreams;
};

} // namespace strell
