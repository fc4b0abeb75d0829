#pragma once

#include "Router.h"
#include "SeedData.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace backend {

// The detection service of "ittest_" sessions: a member "ittest_service"
// that talks the session's member through the guided device check with
// typed session messages (21: a line, 22: the verdict), and keeps the
// detection logs (type 200) that members send.
//
// One Guide per session; each media road (the relay, the real-time
// signalling's media server) keeps its sessions' guides, hands them the
// member's typed messages and its count of audio packets, ticks them, and
// carries the lines they say to the session's members.
//
// GET /_backend/detection/logs?uid=U -> {"logs": [{"text", "fields"}, ...]}:
//     the detection logs members of "ittest_" sessions sent, oldest first.
//
// Threads: a guide belongs to its road's thread; the logs are under a lock
// (the HTTP threads read them).
class DetectionService
{
public:
    static constexpr const char* kServiceUser = "ittest_service";
    static bool IsDetectionSession(const std::string& session)
    {
        return session.find("ittest_") != std::string::npos;
    }

    // A line of the service to the session's members: its message type and
    // JSON text.
    using Say = std::function<void(uint32_t type, const std::string& json)>;

    class Guide
    {
    public:
        // The member joined: the welcome follows once its engine settled in.
        void Start(const std::string& session, int64_t nowMs);
        bool Active() const { return m_step != Step::Idle && m_step != Step::Done; }

    private:
        friend class DetectionService;
        enum class Step
        {
            Idle = 1,
            Welcome,
            Speaker,
            Microphone,
            Camera,
            Done,
        };
        void Finish(int failedType, const Say& say);

        std::string m_session;
        Step m_step = Step::Idle;
        int64_t m_stepStartMs = 0;
        int64_t m_nextDueMs = 0; // the next line the service says by itself; 0: none
        uint32_t m_audioAtStart = 0;
        bool m_welcomed = false;
        bool m_cameraAsked = false;
    };

    explicit DetectionService(const SeedData& seed);
    DetectionService(const DetectionService&) = delete;
    DetectionService& operator=(const DetectionService&) = delete;

    void Register(Router& router);

    // A typed message of the member (user) to the service; audioReceived:
    // the audio packets the road got from it so far.
    void Message(Guide& guide, const std::string& user, uint32_t type, const std::string& text,
                 uint32_t audioReceived, int64_t nowMs, const Say& say);
    // The lines the service says by itself (welcome, timeouts, the camera).
    void Tick(Guide& guide, uint32_t audioReceived, int64_t nowMs, const Say& say);

    static constexpr int64_t kMicrophoneWaitMs = 10000;
    static constexpr uint32_t kMicrophonePackets = 100; // about a second of voice
    static constexpr size_t kMaxText = 4096;

private:
    void KeepLog(const std::string& user, const std::string& text);

    const SeedData& m_seed;
    std::mutex m_lock;                                   // guards m_logs
    std::map<uint64_t, std::vector<std::string>> m_logs; // uid -> type-200 texts, oldest first
};

} // namespace backend
