#pragma once

// One connection to the sound server (PulseAudio) on its own threaded main
// loop, for the audio endpoint watcher and the audio session manager.
// Never starts a server of its own; a server that is not there, or that
// goes away, leaves the session closed (every query then fails).
//
// Threads: any thread may query; callbacks run on the loop's thread with
// the loop locked, and must not block.

#include "utils/LatePulse.h"

#include <QString>
#include <atomic>
#include <functional>

namespace tavloaudio {

class PulseSession
{
public:
    // Connects and waits up to timeoutMs for the server; see Ready().
    explicit PulseSession(int timeoutMs = 3000);
    ~PulseSession();
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    bool Ready() const { return m_ready.load(); }
    QString Error() const { return m_error; }

    // Runs start (loop locked) and waits for the operation it returns to
    // end, up to timeoutMs; false when there was none or it did not end.
    bool Wait(const std::function<pa_operation*(pa_context*)>& start, int timeoutMs = 3000);
    // Wakes Wait (from a callback, the loop locked).
    void Signal();

    // Events of the subscription mask, on the loop's thread (locked: the
    // handler may start operations on the context, never wait for them).
    using EventHandler =
        std::function<void(pa_context* context, pa_subscription_event_type_t type, uint32_t index)>;
    bool Subscribe(pa_subscription_mask_t mask, EventHandler handler);
    // Called (loop thread) when a ready connection fails or ends.
    void SetLostHandler(std::function<void()> handler);

private:
    static void StateCallback(pa_context* context, void* self);
    static void EventCallback(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                              void* self);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    std::atomic<bool> m_ready{false};
    QString m_error;
    EventHandler m_events;
    std::function<void()> m_lost;
};

} // namespace tavloaudio
