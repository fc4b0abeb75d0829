#include "StrellTransaction.h"

#include "core/StrellCore.h"
#include "core/StrellLogger.h"

#include <Poco/Timestamp.h>
#include <Poco/UUIDGenerator.h>

namespace strell {

StrellTransaction::StrellTransaction(StrellRequest* request, StrellTransactionOwner* owner, bool isClient)
    : m_owner(owner, true), m_request(request, true), m_isClient(isClient),
      m_state(isClient ? TRANSACTION_INIT : TRANSACTION_PENDING),
      m_timeoutMs(owner->core()->options().transactionTimeoutMs.load())
{
}

Poco::AutoPtr<StrellTransaction> StrellTransaction::Create(StrellRequest* request,
                                                           StrellTransactionOwner* owner)
{
    request->message()->set_cid(Poco::UUIDGenerator::defaultGenerator().createRandom().toString());
    return Poco::AutoPtr<StrellTransaction>(new StrellTransaction(request, owner, true));
}

Poco::AutoPtr<StrellTransaction> StrellTransaction::CreateServer(StrellRequest* request,
                                                                 StrellTransactionOwner* owner)
{
    Poco::AutoPtr<StrellTransaction> transaction(new StrellTransaction(request, owner, false));
    Poco::Mutex::ScopedLock lock(transaction->m_lock);
    transaction->Arm();
    owner->AddTransaction(transaction.get());
    return transaction;
}

TransactionState StrellTransaction::state() const
{
    Poco::Mutex::ScopedLock lock(m_lock);
    return m_state;
}

void StrellTransaction::Arm()
{
    Poco::Util::Timer* timer = m_owner->agentTimer();
    if (!timer) {
        return;
    }
    m_timerTask = new StrellTimerWapper<StrellTransaction>(this, &StrellTransaction::OnTimeout);
    Poco::Timestamp at;
    at += static_cast<Poco::Timestamp::TimeDiff>(m_timeoutMs) * 1000;
    timer->schedule(m_timerTask, at);
}

void StrellTransaction::Disarm()
{
    if (m_timerTask) {
        m_timerTask->cancel();
        m_timerTask = nullptr;
    }
}

void StrellTransaction::SendRequest()
{
    Poco::Mutex::ScopedLock lock(m_lock);
    if (!m_isClient || m_state != TRANSACTION_INIT) {
        logger().error("error transaction state to send request");
        return;
    }
    SetState(TRANSACTION_PENDING);
    Arm();
    m_owner->AddTransaction(this);
    m_owner->SendMessage(m_request.get());
}

void StrellTransaction::OnResponse(StrellResponse& response)
{
    Poco::Mutex::ScopedLock lock(m_lock);
    if (!m_isClient || m_state != TRANSACTION_PENDING) {
        return;
    }
    Disarm();
    m_owner->RemoveTransaction(this);
    // Taken before the handlers run, so a handler that reads the state or
    // answers again sees the transaction ended.
    m_state = TRANSACTION_COMPLETED;
    FireResponse(response);
    FireStateChanged();
}

void StrellTransaction::OnTimeout(Poco::Util::TimerTask& task)
{
    Poco::Mutex::ScopedLock lock(m_lock);
    const bool current = m_timerTask.get() == &task;
    if (current) {
        m_timerTask = nullptr;
    }
    if (task.isCancelled() || !current || m_state != TRANSACTION_PENDING) {
        return;
    }
    m_owner->RemoveTransaction(this);
    m_state = TRANSACTION_TIMEOUT;
    FireTimeout();
    FireStateChanged();
}

bool StrellTransaction::Cancel()
{
    Poco::Mutex::ScopedLock lock(m_lock);
    if (!m_isClient || m_state != TRANSACTION_PENDING) {
        return false;
    }
    Disarm();
    m_owner->RemoveTransaction(this);
    SetState(TRANSACTION_COMPLETED);
    return true;
}

void StrellTransaction::Respond(int code)
{
    Respond(code, std::string());
}

void StrellTransaction::Respond(int code, const std::string& body)
{
    Poco::Mutex::ScopedLock lock(m_lock);
    if (m_isClient || m_state != TRANSACTION_PENDING) {
        return;
    }
    Poco::AutoPtr<StrellResponse> response = m_request->createResponse();
    response->message()->set_code(code);
    if (!body.empty()) {
        response->message()->set_body(body);
    }
    SendResponse(response.get());
    Complete();
}

void StrellTransaction::SendResponse(StrellResponse* response)
{
    if (m_isClient || m_state != TRANSACTION_PENDING) {
        return;
    }
    m_owner->SendMessage(response);
    Complete();
}

void StrellTransaction::Complete()
{
    if (m_state != TRANSACTION_PENDING) {
        return;
    }
    // The server transaction's task finds the state ended and does nothing;
    // cancelling it now also lets go of the reference it holds.
    Disarm();
    m_owner->RemoveTransaction(this);
    SetState(TRANSACTION_COMPLETED);
}

void StrellTransaction::SetState(TransactionState state)
{
    m_state = state;
    FireStateChanged();
}

namespace {

// Runs a notification with one hold of the lock given up.
template <class Notify> void Unlocked(Poco::Mutex& lock, Notify notify)
{
    lock.unlock();
    try {
        notify();
    } catch (...) {
        lock.lock();
        throw;
    }
    lock.lock();
}

} // namespace

void StrellTransaction::FireTimeout()
{
    Poco::AutoPtr<StrellTransaction> keep(this, true);
    Unlocked(m_lock, [this]() { timeoutEvent.notify(this); });
}

void StrellTransaction::FireResponse(StrellResponse& response)
{
    Poco::AutoPtr<StrellTransaction> keep(this, true);
    ResponsePtr argument(&response, true);
    Unlocked(m_lock, [this, &argument]() { responseEvent.notify(this, argument); });
}

void StrellTransaction::FireStateChanged()
{
    Poco::AutoPtr<StrellTransaction> keep(this, true);
    TransactionState state = m_state;
    Unlocked(m_lock, [this, &state]() { stateEvent.notify(this, state); });
}

} // namespace strell
