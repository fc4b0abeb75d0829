#pragma once

#include "net/StrellConnection.h"
#include "strell_message.h"

#include <Poco/AutoPtr.h>
#include <Poco/BasicEvent.h>
#include <Poco/Mutex.h>
#include <Poco/RefCountedObject.h>
#include <Poco/Util/Timer.h>
#include <Poco/Util/TimerTask.h>
#include <string>

namespace strell {

class StrellCore;
class StrellTransaction;

enum TransactionState : int32_t
{
    TRANSACTION_INIT = 0,
    TRANSACTION_PENDING = 1,
    TRANSACTION_COMPLETED = 2,
    TRANSACTION_TIMEOUT = 3,
};

// What a transaction needs of the user agent that owns it: the table of
// open transactions, the way out, the settings and the timer that runs its
// time-out. Called with the transaction's lock held (transaction first,
// owner second).
class StrellTransactionOwner : public Poco::RefCountedObject
{
public:
    virtual void AddTransaction(StrellTransaction* transaction) = 0;
    virtual void RemoveTransaction(StrellTransaction* transaction) = 0;
    virtual void SendMessage(StrellRefMessage* holder) = 0;
    virtual StrellCore* core() = 0;
    virtual Poco::Util::Timer* agentTimer() = 0;

protected:
    ~StrellTransactionOwner() override = default;
};

// One request and its outcome: a client transaction ends with the response
// that carries its id (cid) or with a time-out; a server transaction waits
// for the answer the library gives later by its id, and is dropped after
// the same time-out.
//
// Threads: any; the recursive lock serializes them, events run on the
// calling thread with it released.
class StrellTransaction : public Poco::RefCountedObject
{
public:
    static Poco::AutoPtr<StrellTransaction> Create(StrellRequest* request, StrellTransactionOwner* owner);
    static Poco::AutoPtr<StrellTransaction> CreateServer(StrellRequest* request,
                                                         StrellTransactionOwner* owner);

    StrellTransaction(const StrellTransaction&) = delete;
    StrellTransaction& operator=(const StrellTransaction&) = delete;

    void SendRequest();
    virtual void OnResponse(StrellResponse& response);
    void Respond(int code);
    void Respond(int code, const std::string& body);
    bool Cancel();

    std::string id() const { return m_request->cid(); }
    TransactionState state() const;
    bool isClient() const { return m_isClient; }
    StrellRequest* request() const { return const_cast<StrellRequest*>(m_request.get()); }
    int timeoutMs() const { return m_timeoutMs; }

    Poco::BasicEvent<void> timeoutEvent;
    Poco::BasicEvent<ResponsePtr> responseEvent;
    Poco::BasicEvent<TransactionState> stateEvent;

protected:
    StrellTransaction(StrellRequest* request, StrellTransactionOwner* owner, bool isClient);
    ~StrellTransaction() override = default;

    virtual void FireTimeout();
    virtual void FireResponse(StrellResponse& response);
    virtual void FireStateChanged();

private:
    void OnTimeout(Poco::Util::TimerTask& task);
    void SendResponse(StrellResponse* response);
    void Complete();
    void SetState(TransactionState state);
    void Arm();
    void Disarm();

    Poco::AutoPtr<StrellTransactionOwner> m_owner;
    Poco::AutoPtr<StrellRequest> m_request;
    bool m_isClient = true;
    mutable Poco::Mutex m_lock;
    TransactionState m_state = TRANSACTION_INIT;
    Poco::AutoPtr<Poco::Util::TimerTask> m_timerTask;
    int m_timeoutMs = 5000;
};

} // namespace strell
