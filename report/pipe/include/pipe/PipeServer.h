#pragma once

#include "pipe/PipeMessage.h"
#include "pipe/WorkerThreads.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Pipes between the programs of one user: each pipe name ("\\.\pipe\Name")
// is an AF_UNIX SOCK_SEQPACKET socket "Name" in the runtime folder, so one
// frame is one socket message. The folder is the user's only (0700), the
// sockets too (0600), and the listener refuses a peer of another uid.
//
// CPipeServer is the listener: one thread accepts connections and hands
// each one to a pool of workers (started as connections wait for one, see
// WorkerThreads) that read one request, decode it, give it
// to the installed handler and answer with one result frame.
//
// Threads: start, stop and SetMessageHandler on the owner's thread;
// OnPipeMessage runs on a worker, one call at a time per listener (under
// the handler lock), while reading, decoding and answering run in parallel.
namespace qzpipe {

// "\\.\pipe\" + letters, digits, "_", "." or "-", no "..": the only names a
// peer may give, since the receiver later connects to them.
bool IsValidPipeName(const std::u16string& name);
// Runtime folder + the name's last component; empty (with one log line)
// for an invalid name or a path too long for a socket address.
std::string PipeSocketPath(const std::u16string& name);
// Creates the runtime folder owner-only when missing; false when it cannot
// be made or belongs to another user.
bool EnsurePipeFolder();

// One connected end of one exchange.
class CPipe
{
public:
    CPipe() = default;
    explicit CPipe(int fd) : m_fd(fd) {}
    ~CPipe();
    CPipe(const CPipe&) = delete;
    CPipe& operator=(const CPipe&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Handle() const { return m_fd; }
    void Close();
    // Takes over a connected descriptor, closing the one held.
    void Attach(int fd)
    {
        Close();
        m_fd = fd;
    }
    // One whole frame, its size peeked and checked against the cap before a
    // buffer is made; false on a time-out, a closed peer or an oversized
    // frame (which is then consumed).
    bool ReadData(CPipeStream& stream, int timeoutMs);
    bool WriteData(const CPipeStream& stream);

private:
    int m_fd = -1;
};

class CPipeMessageHandler
{
public:
    virtual ~CPipeMessageHandler() = default;
    virtual void OnPipeMessage(CPipeMessageBase* message) = 0;
};

class CPipeServer
{
public:
    // The time a connected client gets to send its request.
    static constexpr int kDefaultRequestTimeoutMs = 5000;

    CPipeServer();
    virtual ~CPipeServer();
    CPipeServer(const CPipeServer&) = delete;
    CPipeServer& operator=(const CPipeServer&) = delete;

    // False when the name is invalid, the listener runs, another listener
    // already serves the name, or the socket, the pool or the thread cannot
    // be made.
    virtual bool StartPipeServer(const std::u16string& name, uint32_t instanceCount = 255);
    // Returns at once for a listener blocked in accept; waits for the
    // workers to finish their connections.
    virtual bool StopPipeServer();
    virtual void SetMessageHandler(CPipeMessageHandler* handler);

    bool IsRunning() const { return m_listener.joinable(); }
    void SetRequestTimeoutMs(int timeoutMs) { m_requestTimeoutMs = timeoutMs; }
    // Connections waiting for a worker beyond this many are closed at once.
    void SetMaxQueuedConnections(size_t count)
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_maxQueued = count;
    }
    // Connections refused because they came from another user.
    uint64_t RefusedPeerCount() const { return m_refusedPeers.load(); }

private:
    void Run();
    bool Enqueue(int fd);
    void WorkerLoop();
    void PipeWork(CPipe& pipe);

    std::recursive_mutex m_handlerLock;
    CPipeMessageHandler* m_handler = nullptr;
    std::u16string m_name;
    uint32_t m_instanceCount = 255;
    uint32_t m_registration = 0;
    std::string m_path;
    int m_listenFd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_listener;
    int m_requestTimeoutMs = kDefaultRequestTimeoutMs;
    std::atomic<uint64_t> m_refusedPeers{0};

    std::mutex m_queueLock;
    std::condition_variable m_queueWake;
    std::deque<int> m_queue;
    size_t m_maxQueued = 1024;
    bool m_poolStopping = false;
    WorkerThreads m_workers;
};

} // namespace qzpipe
