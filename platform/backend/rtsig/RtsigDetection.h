#pragma once

#include "DetectionService.h"
#include "RtsigMedia.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace backend {

// The detection service on the real-time signalling's media, as on the
// relay: the member of an "ittest_" extended session hears the service as
// the publisher "ittest_service"; its typed messages (the engine's
// datagrams on its audio access) go to the service only, its audio packets
// count for the microphone step, and the service's lines come to it as data
// of its audio access.
//
// Threads: the media thread hands it the members' data and ticks it; the
// media control tells it of members joining and leaving; all under m_lock
// (taken before the media server's own).
class RtsigDetection
{
public:
    RtsigDetection(DetectionService& service, RtsigMedia& media);
    RtsigDetection(const RtsigDetection&) = delete;
    RtsigDetection& operator=(const RtsigDetection&) = delete;

    // The member (the media server's name of it) joined the extended
    // session as user: the guide starts and the media server taps its data.
    void Joined(const std::string& member, const std::string& user, const std::string& session);
    void Left(const std::string& member);

private:
    struct Member
    {
        std::string user;
        int kind = 0; // of the engine's datagrams; 0: not known yet
        uint32_t audioReceived = 0;
        DetectionService::Guide guide;
    };
    bool OnData(const std::string& member, int type, const uint8_t* data, std::size_t size);
    void Tick();
    // Lock held.
    void Say(const std::string& id, const Member& member, uint32_t type, const std::string& json);

    DetectionService& m_service;
    RtsigMedia& m_media;
    std::mutex m_lock;
    std::map<std::string, Member> m_members; // by the media server's name
};

} // namespace backend
