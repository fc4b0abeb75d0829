/*
 * Opens a pair of shared blocks and runs a thread that polls one of them for frames from the
 * server. The listener works on its own references to the block pair and the Listener state, never
 * on the communicator, so it can outlast it. closeSharedMemory asks it to stop, waits for a
 * limited time, then joins or detaches it.
 */
#include "ClientCommunicator.h"

#include "effect_block/EffectShm.h"
#include "log/LogManager.h"
#include "redact/LogLine.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr int kPollMs = 5;
constexpr int kListenerWaitMs = 3000;

} // namespace

// Shared by the communicator and its thread. stop is atomic and read without the lock; done
// belongs to lock and ended. The thread has to be joined or detached before the last reference
// goes, because destroying a joinable std::thread terminates the process.
struct ClientCommunicator::Listener
{
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;
};

ClientCommunicator::ClientCommunicator(Receiver receiver) : m_receiver(std::move(receiver)) {}

ClientCommunicator::~ClientCommunicator()
{
    closeSharedMemory();
}

bool ClientCommunicator::openSharedMemory()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_pair) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("Shared memory already opened"));
        return true;
    }
    auto pair = std::make_shared<DualSharedMemory>();
    std::string error;
    if (!pair->Open(&error)) {
        logline::Print(logline::Stream::Err, "Failed to open shared memories: %s\n", error.c_str());
        QZ_LOG(LogLevel::Error,
               QStringLiteral("Cannot open shared memory: %1").arg(QString::fromStdString(error)));
        return false;
    }
    logline::Print(logline::Stream::Out,
                   "Dual shared memory opened:\n  Client->Server: %s\n  Server->Client: %s\n",
                   EffectShm::kClientToServer, EffectShm::kServerToClient);
    // Stored only after a successful Open, so a failed attempt leaves nothing behind and can be
    // repeated.
    m_pair = pair;
    auto state = std::make_shared<Listener>();
    m_listener = state;
    // The captures are copies and leave out this, which is what lets the thread outlive the
    // communicator.
    state->thread = std::thread([receiver = m_receiver, pair, state] { Listen(receiver, pair, state); });
    QZ_LOG(LogLevel::Info, QStringLiteral("Shared memory opened, S2C listener thread started"));
    return true;
}

// The pointer does not keep the blocks mapped, so it must not be used once closeSharedMemory has
// run.
std::uint8_t* ClientCommunicator::clientToServer() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pair ? m_pair->ClientToServer() : nullptr;
}

std::uint8_t* ClientCommunicator::serverToClient() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pair ? m_pair->ServerToClient() : nullptr;
}

void ClientCommunicator::notifyServer(const QString&)
{
    // Without an open pair there is nobody to wake, and the call does nothing.
    std::uint8_t* block = clientToServer();
    if (block != nullptr) {
        EffectShm::Notify(block, EffectShm::Wake::One);
    }
}

void ClientCommunicator::sendQuitCommand()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("sendQuitCommand: no-op (process killed by caller)"));
}

bool ClientCommunicator::ListenerEnded() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_listener) {
        return true;
    }
    // Taken inside m_lock; no code here takes the two in the opposite order, which could deadlock.
    std::lock_guard<std::mutex> state(m_listener->lock);
    return m_listener->done;
}

void ClientCommunicator::Listen(Receiver receiver, std::shared_ptr<DualSharedMemory> pair,
                                std::shared_ptr<Listener> state)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("S2C listener thread running"));
    std::uint8_t* block = pair->ServerToClient();
    while (!state->stop.load()) {
        bool ready = false;
        EffectShm::BlockLock* lock = EffectShm::Lock(block);
        // When the server holds the lock, the frame counts as not ready and is tried again after
        // the pause, so the thread never blocks here and still notices stop. The lock is released
        // before the receiver runs.
        if (lock->try_lock()) {
            ready = block[EffectShm::kReadyAt] == 1;
            lock->unlock();
        }
        // Stop may have been set since the loop test; this keeps a frame from being handed over
        // then.
        if (state->stop.load()) {
            break;
        }
        // A frame the receiver leaves (channel not ready) is looked at again
        // after the pause, not at once.
        if (!(ready && receiver && receiver(block))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("S2C listener thread exiting"));
    {
        // Set under the lock, so that the close cannot test done, miss the notification and sleep
        // on.
        std::lock_guard<std::mutex> guard(state->lock);
        state->done = true;
    }
    state->ended.notify_all();
}

void ClientCommunicator::closeSharedMemory()
{
    std::shared_ptr<DualSharedMemory> pair;
    std::shared_ptr<Listener> state;
    {
        // Only the handover needs m_lock. The wait below runs without it, and other threads
        // meanwhile get null blocks instead of waiting; a second close finds nothing to do.
        std::lock_guard<std::mutex> guard(m_lock);
        pair = std::move(m_pair);
        state = std::move(m_listener);
    }
    if (state) {
        state->stop.store(true);
    }
    if (pair) {
        EffectShm::BlockLock* lock = EffectShm::Lock(pair->ServerToClient());
        // Only tried, so a server that holds the lock cannot hang the close. The listener polls
        // and sees stop without this wake.
        if (lock->try_lock()) {
            EffectShm::Notify(pair->ServerToClient(), EffectShm::Wake::All);
            lock->unlock();
        }
    }
    if (state && state->thread.joinable()) {
        std::unique_lock<std::mutex> guard(state->lock);
        // The condition also covers a listener that ended before the wait began. Closing from
        // inside the receiver would use up the full 3 s, since the listener cannot end while it is
        // in that call.
        const bool ended = state->ended.wait_for(guard, std::chrono::milliseconds(kListenerWaitMs),
                                                 [&] { return state->done; });
        guard.unlock();
        if (ended) {
            state->thread.join();
        } else {
            // It holds the pair: the blocks are unmapped when it ends.
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("S2C listener still running after %1 ms").arg(kListenerWaitMs));
            state->thread.detach();
        }
    }
}
