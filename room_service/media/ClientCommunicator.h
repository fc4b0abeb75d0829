#pragma once

// The client end of the channel to the video effect server: the two opened
// blocks and the listener thread that polls the server-to-client block
// every 5 ms and hands each waiting frame to the receiver, on the listener
// thread. One communicator per server start.
//
// Threads: open/close/notify by the input object (its caller's thread, its
// worker, or the process thread); the receiver runs on the listener
// thread. The pair is unmapped only once the listener has ended: a
// listener that outlives the close wait keeps the pair until it ends.

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class DualSharedMemory;

class ClientCommunicator
{
public:
    // Gets the server-to-client block with a frame waiting; true when it
    // took the frame (cleared the ready flag), false when it left it.
    using Receiver = std::function<bool(std::uint8_t* serverToClient)>;

    explicit ClientCommunicator(Receiver receiver);
    ~ClientCommunicator();
    ClientCommunicator(const ClientCommunicator&) = delete;
    ClientCommunicator& operator=(const ClientCommunicator&) = delete;

    bool openSharedMemory();
    std::uint8_t* clientToServer() const;
    std::uint8_t* serverToClient() const;
    void notifyServer(const QString& text);
    void closeSharedMemory();
    void sendQuitCommand();

    // The listener has ended (tests).
    bool ListenerEnded() const;

private:
    struct Listener;
    static void Listen(Receiver receiver, std::shared_ptr<DualSharedMemory> pair,
                       std::shared_ptr<Listener> state);

    Receiver m_receiver;
    mutable std::mutex m_lock;
    std::shared_ptr<DualSharedMemory> m_pair;
    std::shared_ptr<Listener> m_listener;
};
