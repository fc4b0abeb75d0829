/*
 * Wraps the asynchronous PulseAudio client in blocking calls. The library runs on its own loop
 * thread; the constructor and Wait take the loop lock, start something and sleep until a callback
 * signals the loop or a timer set by Arm runs out. m_ready ties them together: the constructor
 * sets it, StateCallback clears it when the connection fails, and queries refuse to start without
 * it. Whoever waits must not be on the loop thread, as that thread delivers the wake-up.
 */
#include "device_setting/audio/PulseSession.h"

#include <sys/time.h>

namespace tavloaudio {

namespace {

// Lives on the waiter's stack, so the timer pointing at it has to be freed by Disarm before the
// waiter returns.
struct Deadline
{
    pa_threaded_mainloop* loop = nullptr;
    bool passed = false;
};

void DeadlinePassed(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
{
    auto* deadline = static_cast<Deadline*>(data);
    deadline->passed = true;
    pa_threaded_mainloop_signal(deadline->loop, 0);
}

// A time event on the loop that wakes a waiter after ms (loop locked).
pa_time_event* Arm(pa_threaded_mainloop* loop, Deadline* deadline, int ms)
{
    deadline->loop = loop;
    struct timeval when
    {
    };
    gettimeofday(&when, nullptr);
    // A timeout of 3000 ms becomes 3,000,000 microseconds from now.
    pa_timeval_add(&when, static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    return api->time_new(api, &when, &DeadlinePassed, deadline);
}

void Disarm(pa_threaded_mainloop* loop, pa_time_event* event)
{
    if (event != nullptr) {
        pa_threaded_mainloop_get_api(loop)->time_free(event);
    }
}

} // namespace

PulseSession::PulseSession(int timeoutMs)
{
    m_loop = pa_threaded_mainloop_new();
    if (m_loop == nullptr || pa_threaded_mainloop_start(m_loop) < 0) {
        m_error = QStringLiteral("no main loop");
        return;
    }
    pa_threaded_mainloop_lock(m_loop);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "QZClient");
    m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop), "QZClient", props);
    pa_proplist_free(props);
    if (m_context == nullptr) {
        m_error = QStringLiteral("no context");
        pa_threaded_mainloop_unlock(m_loop);
        return;
    }
    pa_context_set_state_callback(m_context, &PulseSession::StateCallback, this);
    // Never a server of our own.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        m_error = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
        pa_threaded_mainloop_unlock(m_loop);
        return;
    }
    Deadline deadline;
    pa_time_event* event = Arm(m_loop, &deadline, timeoutMs);
    // Waiting releases the loop lock and takes it back on waking. A wake-up may come for an
    // intermediate state, so the state is read afresh each time. Ready is tested before the
    // deadline, so an answer arriving together with the timeout still counts.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY) {
            m_ready.store(true);
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state) || deadline.passed) {
            m_error = deadline.passed ? QStringLiteral("no answer from the sound server")
                                      : QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
            break;
        }
        pa_threaded_mainloop_wait(m_loop);
    }
    Disarm(m_loop, event);
    pa_threaded_mainloop_unlock(m_loop);
}

PulseSession::~PulseSession()
{
    if (m_loop == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(m_loop);
    if (m_context != nullptr) {
        // Cleared first: disconnecting changes the state, which would otherwise call the lost
        // handler for a deliberate end.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    pa_threaded_mainloop_unlock(m_loop);
    // The lock must be free here, as stopping joins the loop thread, which needs the lock to
    // finish.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void PulseSession::StateCallback(pa_context* context, void* self)
{
    auto* session = static_cast<PulseSession*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    // The exchange makes the lost handler run at most once, and not for a connection that never
    // became ready.
    if (!PA_CONTEXT_IS_GOOD(state) && session->m_ready.exchange(false) && session->m_lost) {
        session->m_lost();
    }
    pa_threaded_mainloop_signal(session->m_loop, 0);
}

void PulseSession::EventCallback(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                                 void* self)
{
    auto* session = static_cast<PulseSession*>(self);
    if (session->m_events) {
        session->m_events(context, type, index);
    }
}

bool PulseSession::Wait(const std::function<pa_operation*(pa_context*)>& start, int timeoutMs)
{
    if (!m_ready.load() || m_context == nullptr) {
        return false;
    }
    pa_threaded_mainloop_lock(m_loop);
    pa_operation* op = start(m_context);
    if (op == nullptr) {
        pa_threaded_mainloop_unlock(m_loop);
        return false;
    }
    // Its end wakes us, whatever its callback does.
    pa_operation_set_state_callback(
        op,
        [](pa_operation*, void* loop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
        },
        m_loop);
    Deadline deadline;
    pa_time_event* event = Arm(m_loop, &deadline, timeoutMs);
    // m_ready is tested too, so that the signal StateCallback sends for a lost connection ends the
    // wait before the timeout.
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !deadline.passed && m_ready.load()) {
        pa_threaded_mainloop_wait(m_loop);
    }
    Disarm(m_loop, event);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    if (!done) {
        // Cancelling keeps the operation's callback from running later, when the caller's data it
        // points to may be gone.
        pa_operation_cancel(op);
    }
    pa_operation_unref(op);
    pa_threaded_mainloop_unlock(m_loop);
    return done;
}

void PulseSession::Signal()
{
    pa_threaded_mainloop_signal(m_loop, 0);
}

bool PulseSession::Subscribe(pa_subscription_mask_t mask, EventHandler handler)
{
    if (!m_ready.load()) {
        return false;
    }
    pa_threaded_mainloop_lock(m_loop);
    // Handler and callback are in place before the server is asked, so the first event finds them.
    m_events = std::move(handler);
    pa_context_set_subscribe_callback(m_context, &PulseSession::EventCallback, this);
    pa_threaded_mainloop_unlock(m_loop);
    return Wait([mask, this](pa_context* c) {
        return pa_context_subscribe(
            c, mask, [](pa_context*, int, void* self) { static_cast<PulseSession*>(self)->Signal(); }, this);
    });
}

void PulseSession::SetLostHandler(std::function<void()> handler)
{
    // Without a loop there is no second thread to guard against, and no lock to take.
    if (m_loop == nullptr) {
        m_lost = std::move(handler);
        return;
    }
    pa_threaded_mainloop_lock(m_loop);
    m_lost = std::move(handler);
    pa_threaded_mainloop_unlock(m_loop);
}

} // namespace tavloaudio
