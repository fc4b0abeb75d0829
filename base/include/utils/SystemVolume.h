#pragma once

#include "common/QZExport.h"

#include <atomic>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_time_event;

// The system's master output volume: the default sink's volume in percent
// (the average of its channels, as the sound server rounds them), kept by
// the sound server's own change events on a libpulse loop thread, so that
// reading it never waits on the server. -1 while there is no answer yet,
// no server, or the server went away; a lost or refused connection is tried
// again every few seconds. It never starts a server.
//
// Threads: Percent and Answers from any thread; everything else runs on
// the loop's thread (the constructor and destructor take its lock only
// while the loop does no more than poll).
class QZ_API SystemVolume
{
public:
    explicit SystemVolume(int retryMs = 3000);
    ~SystemVolume();
    SystemVolume(const SystemVolume&) = delete;
    SystemVolume& operator=(const SystemVolume&) = delete;

    // The process's reading, started at the first call.
    static SystemVolume* Instance();

    int Percent() const { return m_percent.load(); }
    // How many volume answers have come (tests wait on a change with it).
    int Answers() const { return m_answers.load(); }

private:
    static void StateCallback(pa_context* context, void* self);
    void Connect();
    void Retry();
    void Query();
    void Answer(int percent);

    const int m_retryMs;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_time_event* m_retry = nullptr;
    std::atomic<int> m_percent{-1};
    std::atomic<int> m_answers{0};
};
