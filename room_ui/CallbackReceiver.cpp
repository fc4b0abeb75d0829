#include "room_ui/CallbackReceiver.h"

#include "thread/ThreadAffinity.h"

CallbackPoster::~CallbackPoster()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

void CallbackPoster::Queue(std::function<void()> call)
{
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        wake = m_calls.empty();
        m_calls.push_back(std::move(call));
    }
    // One wake-up per batch; the queued call carries no data of ours, but
    // Qt's event made on this thread is freed on the receiver's, so it
    // goes through the hand-over a thread checker sees.
    if (wake) {
        PostToObjectThread(this, [this] { Drain(); });
    }
}

void CallbackPoster::Drain()
{
    std::deque<std::function<void()>> calls;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        calls.swap(m_calls);
    }
    for (const auto& call : calls) {
        call();
    }
}
