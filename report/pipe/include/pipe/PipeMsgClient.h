#pragma once

#include "pipe/PipeSend.h"
#include "pipe/PipeServer.h"

#include <atomic>
#include <memory>
#include <string>

class ThreadTask;
class QTimer;

// The client end of the pipe protocol: registers its own pipe with a
// server, keeps a heartbeat with it, reports each failed heartbeat as a
// dead server, registers again with a server that answers after failed
// heartbeats (it may be a new one that knows no client), withdraws its
// registration when it stops, and listens on its own pipe for what the
// server pushes.
//
// Threads: StartClient, StopClient, SendToServer and PostToServer on the
// owner's thread. The client's own thread ("CPipeMsgClient") registers,
// beats and unregisters and raises OnServerDead; a worker of its listener
// raises OnPipeMessage and OnForceQuit, one call at a time.
namespace qzpipe {

class CPipeMsgClientEventHandler : public CPipeMessageHandler
{
public:
    virtual void OnServerDead(const std::u16string& serverName) = 0;
    virtual void OnForceQuit() = 0;
};

struct PipeClientTiming
{
    uint32_t retryMs = 3000;      // between registration attempts
    uint32_t heartFloorMs = 400;  // shortest heartbeat interval
    uint32_t sendTimeoutMs = 500; // connect budget of register, heartbeat, unregister
};

class CPipeMsgClient : public CPipeMsgClientEventHandler
{
public:
    using Timing = PipeClientTiming;

    explicit CPipeMsgClient(std::u16string ownName, uint32_t instanceCount = 255, Timing timing = Timing());
    // A subclass calls StopClient in its own destructor: events are virtual.
    ~CPipeMsgClient() override;

    bool StartClient(const std::u16string& serverName, uint32_t heartbeatMs);
    bool StopClient();
    int SendToServer(CPipeMessageBase* message, uint32_t timeoutMs);
    // 1 when queued, never 0.
    int PostToServer(CPipeMessageBase* message, IPipePostCallback* callback, uint32_t timeoutMs);

    bool IsRunning() const { return m_thread != nullptr; }
    // On the client's own thread (its events and the host's calls from it).
    bool OnClientThread() const;
    const std::u16string& OwnName() const { return m_ownName; }
    uint32_t HeartbeatMs() const { return m_heartbeatMs.load(); }

    // Framework messages first (force-quit); ids above 1000 are the
    // application's. A subclass passes what it does not take to this one.
    void OnPipeMessage(CPipeMessageBase* message) override;
    void OnServerDead(const std::u16string&) override {}
    void OnForceQuit() override {}

protected:
    // First thing on the client's thread, before the registration.
    virtual void OnClientThreadStart() {}
    // Last of the set-up on the client's thread: its timers run.
    virtual void OnClientThreadRunning() {}
    // Every heartbeat's send result (0: the server answered), before
    // OnServerDead for a failed one.
    virtual void OnHeartResult(int /*result*/) {}
    // Registered again with a server that answers after failed heartbeats:
    // what the server learnt of this client goes to it again here.
    virtual void OnServerBack() {}

private:
    void BeforeRun();
    void AfterRun();
    void OnHeart();
    int SendOperator(uint32_t code);

    CPipeServer m_listener;
    std::u16string m_serverName;
    const std::u16string m_ownName;
    const uint32_t m_instanceCount;
    const Timing m_timing;
    // Raised to the floor on the client thread, read on any.
    std::atomic<uint32_t> m_heartbeatMs{1000};
    // Client thread: a heartbeat failed since the last registration.
    bool m_serverLost = false;
    std::unique_ptr<ThreadTask> m_thread;
    QTimer* m_heartTimer = nullptr; // on m_thread
    QTimer* m_retryTimer = nullptr; // on m_thread
};

} // namespace qzpipe
