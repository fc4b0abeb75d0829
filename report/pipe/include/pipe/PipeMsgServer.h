#pragma once

#include "pipe/PipeSend.h"
#include "pipe/PipeServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class ThreadTask;
class QTimer;

// The server end of the pipe protocol: a listener on its pipe, a table of
// registered clients keyed by their pipe names (letter case ignored),
// heartbeat bookkeeping with a check every heartbeat time-out, and sends
// and posts to one client or to all ("BroadcastPipeMessage").
//
// Threads: StartServer and StopServer on the owner's thread. Listener
// workers raise OnPipeMessage, OnAddClient, OnRemoveClient, OnForceQuit and
// a heartbeat's OnClientStateChanged(name, 1), one at a time; the server's
// own thread ("CPipeMsgServer") runs the checks and raises their
// OnClientStateChanged, possibly while a worker is in OnPipeMessage. Events
// are raised outside the member lock.
namespace qzpipe {

struct CPipeMember
{
    std::u16string name;
    uint32_t lastHeartTick = 0; // 0: none seen yet
    bool alive = true;
};

struct CaseInsensitiveLess
{
    bool operator()(const std::u16string& a, const std::u16string& b) const;
};

class CPipeMemberMap
{
public:
    bool AddMember(std::unique_ptr<CPipeMember> member);
    std::unique_ptr<CPipeMember> RemoveMember(const std::u16string& name);
    CPipeMember* FindMember(const std::u16string& name);
    void ClearMembers() { m_members.clear(); }
    size_t GetCount() const { return m_members.size(); }
    template <typename F> void ForEach(F f)
    {
        for (auto& entry : m_members) {
            f(*entry.second);
        }
    }

private:
    std::map<std::u16string, std::unique_ptr<CPipeMember>, CaseInsensitiveLess> m_members;
};

class CPipeMsgServerEventHandler : public CPipeMessageHandler
{
public:
    virtual void OnAddClient(const std::u16string& clientName) = 0;
    // removedBySelf is 0 when the client unregistered itself.
    virtual void OnRemoveClient(const std::u16string& clientName, int removedBySelf) = 0;
    // state: 1 alive, 0 dead.
    virtual void OnClientStateChanged(const std::u16string& clientName, int state) = 0;
    virtual void OnForceQuit() = 0;
};

class CPipeMsgServer : public CPipeMsgServerEventHandler
{
public:
    static constexpr const char16_t* kBroadcast = u"BroadcastPipeMessage";

    // checkFloorMs: the shortest heartbeat time-out a start accepts.
    CPipeMsgServer(std::u16string pipeName, uint32_t instanceCount = 255, uint32_t checkFloorMs = 500);
    // A subclass calls StopServer in its own destructor: events are virtual.
    ~CPipeMsgServer() override;

    bool StartServer(uint32_t heartbeatTimeoutMs);
    bool StopServer();
    int SendToClient(const std::u16string& clientName, CPipeMessageBase* message, uint32_t timeoutMs);
    int PostToClient(const std::u16string& clientName, CPipeMessageBase* message, IPipePostCallback* callback,
                     uint32_t timeoutMs);

    bool IsRunning() const { return m_thread != nullptr; }
    uint32_t HeartbeatTimeoutMs() const { return m_heartbeatTimeoutMs; }
    size_t ClientCount();
    // Whether the client is registered, and its alive flag.
    bool ClientState(const std::u16string& clientName, bool& alive);

    // Framework messages first (register, unregister, heartbeat,
    // force-quit); ids above 1000 are the application's. A subclass passes
    // what it does not take to this one.
    void OnPipeMessage(CPipeMessageBase* message) override;
    void OnAddClient(const std::u16string&) override {}
    void OnRemoveClient(const std::u16string&, int) override {}
    void OnClientStateChanged(const std::u16string&, int) override {}
    void OnForceQuit() override {}

private:
    void HandleAddClient(const std::u16string& name);
    void HandleRemoveClient(const std::u16string& name);
    void HandleHeart(const std::u16string& name);
    void CheckClients();
    int Broadcast(const std::function<int(const std::u16string&)>& send, int reachedResult);

    std::mutex m_memberLock;
    CPipeMemberMap m_members;
    const std::u16string m_pipeName;
    const uint32_t m_instanceCount;
    const uint32_t m_checkFloorMs;
    CPipeServer m_listener;
    uint32_t m_heartbeatTimeoutMs = 3000;
    std::unique_ptr<ThreadTask> m_thread;
    QTimer* m_checkTimer = nullptr; // on m_thread
};

// Milliseconds of a steady clock, wrapping like a 32-bit tick count.
uint32_t PipeTickMs();

} // namespace qzpipe
