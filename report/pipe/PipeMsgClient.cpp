#include "pipe/PipeMsgClient.h"

#include "thread/ThreadTask.h"

#include <QTimer>
#include <algorithm>

namespace qzpipe {

CPipeMsgClient::CPipeMsgClient(std::u16string ownName, uint32_t instanceCount, Timing timing)
    : m_ownName(std::move(ownName)), m_instanceCount(instanceCount), m_timing(timing)
{
}

CPipeMsgClient::~CPipeMsgClient()
{
    StopClient();
}

bool CPipeMsgClient::StartClient(const std::u16string& serverName, uint32_t heartbeatMs)
{
    if (serverName.empty() || m_thread) {
        return false;
    }
    m_listener.SetMessageHandler(this);
    if (!m_listener.StartPipeServer(m_ownName, m_instanceCount)) {
        return false;
    }
    m_serverName = serverName;
    m_heartbeatMs = heartbeatMs;
    m_thread = std::make_unique<ThreadTask>(
        QStringLiteral("CPipeMsgClient"), [this] { BeforeRun(); }, [this] { AfterRun(); });
    return true;
}

bool CPipeMsgClient::StopClient()
{
    if (m_thread) {
        m_thread->StopAndJoin();
        m_thread.reset();
    }
    m_listener.StopPipeServer();
    m_listener.SetMessageHandler(nullptr);
    return true;
}

bool CPipeMsgClient::OnClientThread() const
{
    return m_thread != nullptr && m_thread->IsCurrentThread();
}

int CPipeMsgClient::SendToServer(CPipeMessageBase* message, uint32_t timeoutMs)
{
    return SendPipeMessage(m_serverName, m_ownName, message, timeoutMs);
}

int CPipeMsgClient::PostToServer(CPipeMessageBase* message, IPipePostCallback* callback, uint32_t timeoutMs)
{
    return PostPipeMessage(m_serverName, m_ownName, message, callback, timeoutMs);
}

int CPipeMsgClient::SendOperator(uint32_t code)
{
    CStackPipeMessage<CPipeMessageOperator> op;
    op.Result = code;
    return SendToServer(&op, m_timing.sendTimeoutMs);
}

void CPipeMsgClient::BeforeRun()
{
    OnClientThreadStart();
    m_heartbeatMs = std::max(m_heartbeatMs.load(), m_timing.heartFloorMs);
    m_heartTimer = new QTimer;
    QObject::connect(m_heartTimer, &QTimer::timeout, m_heartTimer, [this] { OnHeart(); });
    m_retryTimer = new QTimer;
    QObject::connect(m_retryTimer, &QTimer::timeout, m_retryTimer, [this] {
        if (SendOperator(kOpAddClient) == kSendOk) {
            m_retryTimer->stop();
        }
    });
    if (SendOperator(kOpAddClient) != kSendOk) {
        m_retryTimer->start(static_cast<int>(m_timing.retryMs));
    }
    m_heartTimer->start(static_cast<int>(m_heartbeatMs.load()));
    OnClientThreadRunning();
}

void CPipeMsgClient::AfterRun()
{
    delete m_heartTimer;
    m_heartTimer = nullptr;
    delete m_retryTimer;
    m_retryTimer = nullptr;
    SendOperator(kOpRemoveClient);
}

void CPipeMsgClient::OnHeart()
{
    if (m_serverName.empty()) {
        return;
    }
    CStackPipeMessage<CPipeMessage> heart(kMsgHeart);
    const int result = SendToServer(&heart, m_timing.sendTimeoutMs);
    if (result == kSendOk && m_serverLost && SendOperator(kOpAddClient) == kSendOk) {
        m_serverLost = false;
        OnServerBack();
    }
    OnHeartResult(result);
    if (result != kSendOk) {
        m_serverLost = true;
        OnServerDead(m_serverName);
    }
}

void CPipeMsgClient::OnPipeMessage(CPipeMessageBase* message)
{
    if (message == nullptr) {
        return;
    }
    if (message->GetMessageId() == kMsgOperator) {
        const auto* op = dynamic_cast<CPipeMessageOperator*>(message);
        if (op != nullptr && op->Result == kOpForceQuit) {
            OnForceQuit();
        }
    }
    // Nothing to fan out to: the application receives its messages by
    // overriding this operation.
}

} // namespace qzpipe
