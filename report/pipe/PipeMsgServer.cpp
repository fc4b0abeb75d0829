#include "pipe/PipeMsgServer.h"

#include "ascii/AsciiCase.h"
#include "thread/ThreadTask.h"

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <vector>

namespace qzpipe {

namespace {

bool IsBroadcast(const std::u16string& name)
{
    return ascii::EqualsIgnoringCase(name, std::u16string_view(CPipeMsgServer::kBroadcast));
}

} // namespace

uint32_t PipeTickMs()
{
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool CaseInsensitiveLess::operator()(const std::u16string& a, const std::u16string& b) const
{
    return ascii::LessIgnoringCase(a, b);
}

bool CPipeMemberMap::AddMember(std::unique_ptr<CPipeMember> member)
{
    if (!member || m_members.count(member->name) != 0) {
        return false;
    }
    const std::u16string name = member->name;
    m_members.emplace(name, std::move(member));
    return true;
}

std::unique_ptr<CPipeMember> CPipeMemberMap::RemoveMember(const std::u16string& name)
{
    const auto it = m_members.find(name);
    if (it == m_members.end()) {
        return nullptr;
    }
    std::unique_ptr<CPipeMember> member = std::move(it->second);
    m_members.erase(it);
    return member;
}

CPipeMember* CPipeMemberMap::FindMember(const std::u16string& name)
{
    const auto it = m_members.find(name);
    return it == m_members.end() ? nullptr : it->second.get();
}

CPipeMsgServer::CPipeMsgServer(std::u16string pipeName, uint32_t instanceCount, uint32_t checkFloorMs)
    : m_pipeName(std::move(pipeName)), m_instanceCount(instanceCount), m_checkFloorMs(checkFloorMs)
{
}

CPipeMsgServer::~CPipeMsgServer()
{
    StopServer();
}

bool CPipeMsgServer::StartServer(uint32_t heartbeatTimeoutMs)
{
    if (m_thread) {
        return false;
    }
    m_listener.SetMessageHandler(this);
    if (!m_listener.StartPipeServer(m_pipeName, m_instanceCount)) {
        return false;
    }
    m_heartbeatTimeoutMs = std::max(heartbeatTimeoutMs, m_checkFloorMs);
    m_thread = std::make_unique<ThreadTask>(
        QStringLiteral("CPipeMsgServer"),
        [this] {
            m_checkTimer = new QTimer;
            QObject::connect(m_checkTimer, &QTimer::timeout, m_checkTimer, [this] { CheckClients(); });
            m_checkTimer->start(static_cast<int>(m_heartbeatTimeoutMs));
        },
        [this] {
            delete m_checkTimer;
            m_checkTimer = nullptr;
        });
    return true;
}

bool CPipeMsgServer::StopServer()
{
    if (m_thread) {
        m_thread->StopAndJoin();
        m_thread.reset();
    }
    m_listener.StopPipeServer();
    m_listener.SetMessageHandler(nullptr);
    std::lock_guard<std::mutex> lock(m_memberLock);
    m_members.ClearMembers();
    return true;
}

size_t CPipeMsgServer::ClientCount()
{
    std::lock_guard<std::mutex> lock(m_memberLock);
    return m_members.GetCount();
}

bool CPipeMsgServer::ClientState(const std::u16string& clientName, bool& alive)
{
    std::lock_guard<std::mutex> lock(m_memberLock);
    const CPipeMember* member = m_members.FindMember(clientName);
    if (member == nullptr) {
        return false;
    }
    alive = member->alive;
    return true;
}

void CPipeMsgServer::OnPipeMessage(CPipeMessageBase* message)
{
    if (message == nullptr) {
        return;
    }
    switch (message->GetMessageId()) {
    case kMsgOperator:
        if (const auto* op = dynamic_cast<CPipeMessageOperator*>(message)) {
            if (op->Result == kOpAddClient) {
                HandleAddClient(op->GetFrom());
            } else if (op->Result == kOpRemoveClient) {
                HandleRemoveClient(op->GetFrom());
            } else if (op->Result == kOpForceQuit) {
                OnForceQuit();
            }
        }
        break;
    case kMsgHeart:
        if (dynamic_cast<CPipeMessage*>(message) != nullptr) {
            HandleHeart(message->GetFrom());
        }
        break;
    default:
        break;
    }
    // Nothing to fan out to: the application receives its messages by
    // overriding this operation.
}

void CPipeMsgServer::HandleAddClient(const std::u16string& name)
{
    {
        std::lock_guard<std::mutex> lock(m_memberLock);
        m_members.RemoveMember(name);
        auto member = std::make_unique<CPipeMember>();
        member->name = name;
        m_members.AddMember(std::move(member));
    }
    OnAddClient(name);
}

void CPipeMsgServer::HandleRemoveClient(const std::u16string& name)
{
    std::unique_ptr<CPipeMember> removed;
    {
        std::lock_guard<std::mutex> lock(m_memberLock);
        removed = m_members.RemoveMember(name);
    }
    removed.reset();
    OnRemoveClient(name, 0);
}

void CPipeMsgServer::HandleHeart(const std::u16string& name)
{
    bool wasDead = false;
    std::u16string memberName;
    {
        std::lock_guard<std::mutex> lock(m_memberLock);
        CPipeMember* member = m_members.FindMember(name);
        if (member == nullptr) {
            return;
        }
        wasDead = !member->alive;
        member->lastHeartTick = PipeTickMs();
        member->alive = true;
        memberName = member->name;
    }
    if (wasDead) {
        OnClientStateChanged(memberName, 1);
    }
}

void CPipeMsgServer::CheckClients()
{
    std::vector<std::pair<std::u16string, int>> changed;
    {
        std::lock_guard<std::mutex> lock(m_memberLock);
        const uint32_t now = PipeTickMs();
        m_members.ForEach([&](CPipeMember& member) {
            bool alive = true;
            if (member.lastHeartTick != 0 && now > member.lastHeartTick) {
                alive = now - member.lastHeartTick <= m_heartbeatTimeoutMs;
            } else {
                // None seen yet, or the counter wrapped: judged from now on.
                member.lastHeartTick = now;
            }
            if (alive != member.alive) {
                member.alive = alive;
                changed.emplace_back(member.name, alive ? 1 : 0);
            }
        });
    }
    for (const auto& [name, state] : changed) {
        OnClientStateChanged(name, state);
    }
}

int CPipeMsgServer::Broadcast(const std::function<int(const std::u16string&)>& send, int reachedResult)
{
    std::lock_guard<std::mutex> lock(m_memberLock);
    bool all = true;
    m_members.ForEach([&](CPipeMember& member) { all = send(member.name) == reachedResult && all; });
    return all ? kSendOk : kSendBroadcastIncomplete;
}

int CPipeMsgServer::SendToClient(const std::u16string& clientName, CPipeMessageBase* message,
                                 uint32_t timeoutMs)
{
    if (IsBroadcast(clientName)) {
        return Broadcast(
            [&](const std::u16string& name) { return SendPipeMessage(name, m_pipeName, message, timeoutMs); },
            kSendOk);
    }
    return SendPipeMessage(clientName, m_pipeName, message, timeoutMs);
}

int CPipeMsgServer::PostToClient(const std::u16string& clientName, CPipeMessageBase* message,
                                 IPipePostCallback* callback, uint32_t timeoutMs)
{
    if (IsBroadcast(clientName)) {
        return Broadcast(
            [&](const std::u16string& name) {
                return PostPipeMessage(name, m_pipeName, message, callback, timeoutMs);
            },
            kSendPosted);
    }
    return PostPipeMessage(clientName, m_pipeName, message, callback, timeoutMs);
}

} // namespace qzpipe
