// Transactions on an owner that records what it is asked to file and send,
// with a real timer: the table of outcomes (response, late response,
// double answer, cancel, time-out).
#include "Await.h"
#include "LogCapture.h"
#include "core/StrellCore.h"
#include "net/StrellTransaction.h"

#include <Poco/Delegate.h>
#include <chrono>
#include <gtest/gtest.h>
#include <map>

namespace {

using strell::StrellTransaction;

// Stands in for the owner and keeps the filed transactions by id. The pointers are plain and hold
// no reference, so the tests keep the transactions alive. The table has a lock because a time-out
// removes its transaction on the timer's thread while the test reads the count.
class FakeOwner : public strell::StrellTransactionOwner
{
public:
    explicit FakeOwner(strell::StrellCore* core) : m_core(core) {}
    void AddTransaction(StrellTransaction* transaction) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        filed[transaction->id()] = transaction;
    }
    void RemoveTransaction(StrellTransaction* transaction) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        filed.erase(transaction->id());
    }
    void SendMessage(strell::StrellRefMessage* holder) override
    {
        // Packs type and code into one number: a request of type 1 with code 0 gives 100, a
        // response of type 2 with code 7 gives 207.
        sent.add(holder->message()->type() * 100 + holder->message()->code());
    }
    strell::StrellCore* core() override { return m_core; }
    Poco::Util::Timer* agentTimer() override { return &timer; }
    std::size_t filedCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return filed.size();
    }
    // Waits until the timer has dropped its queued tasks, while the table and its lock still exist
    // for a task that is just running.
    ~FakeOwner() override { timer.cancel(true); }

    Poco::Util::Timer timer;
    strelltest::Recorder<int> sent; // type * 100 + code
    std::map<std::string, StrellTransaction*> filed;

private:
    strell::StrellCore* m_core;
    std::mutex m_mutex;
};

// Collects the events of one transaction. The delegates keep its address and are not removed, so
// declare it before the transaction and it will be destroyed after it.
struct Outcome
{
    void OnResponse(const void*, strell::ResponsePtr& response) { responses.add(response->code()); }
    void OnTimeout(const void*)
    {
        // Stamped before the count that wakes the test, which then reads it.
        at = std::chrono::steady_clock::now();
        timeouts.add(1);
    }
    strelltest::Recorder<int> responses;
    strelltest::Recorder<int> timeouts;
    std::chrono::steady_clock::time_point at;
};

class TransactionTest : public ::testing::Test
{
protected:
    TransactionTest()
    {
        strell::StrellCoreOptions options;
        // Short enough to wait for in a test. The checks that no time-out comes wait 600 ms, twice
        // this setting.
        options.transactionTimeoutMs = 300;
        core.reset(new strell::StrellCore(options));
        owner = new FakeOwner(core.get());
    }

    Poco::AutoPtr<StrellTransaction> Client(Outcome& outcome)
    {
        Poco::AutoPtr<strell::StrellRequest> request =
            strell::CreateStrellRequest(StrellMessage_Method_SERVICE, "x");
        Poco::AutoPtr<StrellTransaction> transaction = StrellTransaction::Create(request.get(), owner.get());
        transaction->responseEvent += Poco::delegate(&outcome, &Outcome::OnResponse);
        transaction->timeoutEvent += Poco::delegate(&outcome, &Outcome::OnTimeout);
        return transaction;
    }

    Poco::AutoPtr<strell::StrellResponse> ResponseTo(StrellTransaction& transaction, int code)
    {
        Poco::AutoPtr<strell::StrellResponse> response = transaction.request()->createResponse();
        response->message()->set_code(code);
        return response;
    }

    // Declared before the owner, which keeps a plain pointer to it and so has to go first.
    std::unique_ptr<strell::StrellCore> core;
    Poco::AutoPtr<FakeOwner> owner;
};

TEST_F(TransactionTest, AClientTransactionEndsWithItsResponseOnce)
{
    Outcome outcome;
    Poco::AutoPtr<StrellTransaction> transaction = Client(outcome);
    // The test gave the request no id, so this one was made for it.
    EXPECT_EQ(transaction->id().size(), 36u);
    EXPECT_EQ(transaction->state(), strell::TRANSACTION_INIT);
    transaction->SendRequest();
    EXPECT_EQ(transaction->state(), strell::TRANSACTION_PENDING);
    EXPECT_EQ(owner->filedCount(), 1u);
    EXPECT_EQ(owner->sent.values(), std::vector<int>{100});

    strelltest::LogCapture log;
    // Only a transaction in its initial state can be sent. The second call logs an error and sends
    // nothing, so the count stays at one.
    transaction->SendRequest();
    EXPECT_TRUE(log.has("error transaction state to send request"));
    EXPECT_EQ(owner->sent.values().size(), 1u);

    transaction->OnResponse(*ResponseTo(*transaction, 0));
    // The first response has completed the transaction, so code 5 raises no event and the list
    // holds just the 0.
    transaction->OnResponse(*ResponseTo(*transaction, 5));
    EXPECT_EQ(outcome.responses.values(), std::vector<int>{0});
    EXPECT_EQ(transaction->state(), strell::TRANSACTION_COMPLETED);
    EXPECT_EQ(owner->filedCount(), 0u);
    EXPECT_FALSE(transaction->Cancel());
    // The cancelled time-out never fires.
    EXPECT_FALSE(outcome.timeouts.waitForCount(1, 600));
}

TEST_F(TransactionTest, ATimeOutEndsItAfterTheSettingAndALateResponseIsNotTaken)
{
    Outcome outcome;
    Poco::AutoPtr<StrellTransaction> transaction = Client(outcome);
    // Taken before the send, so the measured time cannot come out shorter because of a delay in
    // sending.
    const auto sentAt = std::chrono::steady_clock::now();
    transaction->SendRequest();
    // Has to stop the test on failure, since the time stamp read next is set by the time-out
    // handler.
    ASSERT_TRUE(outcome.timeouts.waitForCount(1));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(outcome.at - sentAt).count();
    // Leaves 10 ms below the setting of 300 for differences between clocks, and sets no upper
    // bound, so a slow machine does not fail it.
    EXPECT_GE(elapsed, 290);
    // Read as soon as the event has woken the test, so the state change and the removal from the
    // table must come before the event is raised.
    EXPECT_EQ(transaction->state(), strell::TRANSACTION_TIMEOUT);
    EXPECT_EQ(owner->filedCount(), 0u);
    transaction->OnResponse(*ResponseTo(*transaction, 0));
    EXPECT_TRUE(outcome.responses.values().empty());
    EXPECT_FALSE(transaction->Cancel());
}

// Cancel succeeds only between the send and the end, and it raises neither event.
TEST_F(TransactionTest, CancelEndsQuietly)
{
    Outcome outcome;
    Poco::AutoPtr<StrellTransaction> transaction = Client(outcome);
    EXPECT_FALSE(transaction->Cancel()); // not sent yet
    transaction->SendRequest();
    EXPECT_TRUE(transaction->Cancel());
    EXPECT_EQ(transaction->state(), strell::TRANSACTION_COMPLETED);
    EXPECT_EQ(owner->filedCount(), 0u);
    EXPECT_FALSE(outcome.timeouts.waitForCount(1, 600));
    EXPECT_TRUE(outcome.responses.values().empty());
}

TEST_F(TransactionTest, AServerTransactionIsAnsweredOnceOrDroppedAfterTheTimeOut)
{
    Poco::AutoPtr<strell::StrellRequest> request =
        strell::CreateStrellRequest(StrellMessage_Method_INFO, "ask");
    // A server transaction takes its id from the request's cid.
    request->message()->set_cid("server-1");
    Poco::AutoPtr<StrellTransaction> answered = StrellTransaction::CreateServer(request.get(), owner.get());
    EXPECT_EQ(answered->id(), "server-1");
    // It is pending and filed from its creation, with nothing to send first. Even so Cancel
    // refuses it, unlike a pending client transaction.
    EXPECT_EQ(answered->state(), strell::TRANSACTION_PENDING);
    EXPECT_EQ(owner->filedCount(), 1u);
    EXPECT_FALSE(answered->Cancel());
    answered->Respond(7, "body");
    // The first answer completed the transaction, so code 8 is not sent and 207 stays the only
    // entry.
    answered->Respond(8);
    EXPECT_EQ(owner->sent.values(), std::vector<int>{207});
    EXPECT_EQ(answered->state(), strell::TRANSACTION_COMPLETED);
    EXPECT_EQ(owner->filedCount(), 0u);

    Poco::AutoPtr<strell::StrellRequest> other =
        strell::CreateStrellRequest(StrellMessage_Method_INFO, "ask");
    other->message()->set_cid("server-2");
    Outcome outcome;
    Poco::AutoPtr<StrellTransaction> ignored = StrellTransaction::CreateServer(other.get(), owner.get());
    ignored->timeoutEvent += Poco::delegate(&outcome, &Outcome::OnTimeout);
    ASSERT_TRUE(outcome.timeouts.waitForCount(1));
    EXPECT_EQ(ignored->state(), strell::TRANSACTION_TIMEOUT);
    EXPECT_EQ(owner->filedCount(), 0u);
    // An answer after the time-out is dropped: the one message counted is the answer of the first
    // transaction.
    ignored->Respond(0);
    EXPECT_EQ(owner->sent.values().size(), 1u);
}

} // namespace
