#pragma once

// The detection job of a classroom's media side: the network monitor (its
// reports reach the network handler, which the manager makes) and the
// audio detection with its permission, read from the strategy node
// "SPEECHRECONGINATION" for this member's role and the course's style.
// No audio detection component is supplied: a start resets the detection
// counters and starts nothing.
//
// Threads: the monitor's and the detection's calls re-post themselves to
// the media thread; the permission is read on the caller's thread.

#include "MediaJobParts.h"
#include "RoomFaces.h"

#include <atomic>

namespace room_media {

class MediaDetection final : public IRoomMediaDetectionJob
{
public:
    // The engine, the media thread, the network monitor's receiver (from the
    // host parts) and the course's facts.
    MediaDetection(const MediaEngineParts& engine, MediaThreadParts& thread, MediaHostParts& host,
                   const MediaCourseFacts& facts);

    void StartRTTMonitor(quint32 interval) override;
    void StopRTTMonitor() override;
    void StartAudioDetect() override;
    void StopAudioDetect() override;
    void UpdateAudioDetectConfig() override;
    bool IsAudioDetectEnabled() const { return m_audioDetectEnabled.load(); }

private:
    const MediaEngineParts& m_engine;
    MediaThreadParts& m_thread;
    MediaHostParts& m_host;
    const MediaCourseFacts m_facts;
    std::atomic<bool> m_audioDetectEnabled{false};
};

} // namespace room_media

using room_media::MediaDetection;
