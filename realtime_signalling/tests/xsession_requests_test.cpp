// A joined extended session over a real user agent whose envelopes are kept
// instead of sent, and real transactions answered (or left to time out) by
// the test: publish and subscribe bookkeeping, what the server tells the
// session, messages, video size, BOT100 actions and the settings.
#include "Await.h"
#include "LogCapture.h"
#include "core/StrellCore.h"
#include "mcs.pb.h"
#include "net/StrellTransaction.h"
#include "sap.pb.h"
#include "session/StrellUserAgent.h"
#include "session/StrellXSession.h"
#include "strell.pb.h"
#include "testsupport/TestEnv.h"

#include <Poco/Delegate.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

using strell::SessionState;

// A test reads a request back with withEvent() and hands that same envelope to reply(). The
// envelope's cid equals the id of the transaction kept in m_open, and that is how the two are
// matched.
class RecordingAgent : public strell::StrellUserAgent
{
public:
    RecordingAgent(strell::StrellCore* core, const strell::StrellUserConfig& user)
        : StrellUserAgent(core, user)
    {
    }
    // The base class is not called, so an envelope goes no further than this list.
    void SendMessage(strell::StrellRefMessage* holder) override { sent.add(*holder->message()); }
    void AddTransaction(strell::StrellTransaction* transaction) override
    {
        {
            // The lock covers the map only. It is released before the base class runs, because the
            // mutex is not recursive and a call from there back into reply() or transaction()
            // would block.
            std::lock_guard<std::mutex> lock(m_lock);
            // The true makes the AutoPtr take a reference of its own. Without it the map would
            // later release a count it never took.
            m_open[transaction->id()] = Poco::AutoPtr<strell::StrellTransaction>(transaction, true);
        }
        StrellUserAgent::AddTransaction(transaction);
    }
    // What went out with this event, in order.
    std::vector<StrellMessage> withEvent(const std::string& event) const
    {
        // Yields a snapshot: envelopes sent later are not in it, so the tests call this again
        // after each further request.
        std::vector<StrellMessage> out;
        for (const StrellMessage& message : sent.values()) {
            if (message.event() == event) {
                out.push_back(message);
            }
        }
        return out;
    }
    // Answers the client transaction of a request that went out.
    void reply(const StrellMessage& request, int code, const std::string& body = std::string())
    {
        Poco::AutoPtr<strell::StrellTransaction> transaction;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // An unknown cid makes operator[] insert a null entry, which the check below turns
            // into a test failure.
            transaction = m_open[request.cid()];
        }
        // A failed ASSERT returns from this helper only; the test that called it carries on.
        ASSERT_TRUE(transaction) << request.event();
        // The answer starts as a copy of the request, so cid, seq, event and sid match without
        // being set one by one. Only the type, the code and the body differ.
        auto* envelope = new StrellMessage(request);
        envelope->set_type(StrellMessage_Type_RESPONSE);
        envelope->set_code(code);
        // The copy still carries the request's body. Without this an answer given no body would
        // echo the request.
        envelope->clear_body();
        if (!body.empty()) {
            envelope->set_body(body);
        }
        Poco::AutoPtr<strell::StrellResponse> response(new strell::StrellResponse(envelope));
        // Delivered on the test's own thread and with m_lock already released, so whatever the
        // transaction does in response may use this agent again.
        transaction->OnResponse(*response);
    }
    // Gives the caller a reference of its own, which keeps the transaction readable after others
    // have let go of it. The result is null for an unknown cid.
    Poco::AutoPtr<strell::StrellTransaction> transaction(const std::string& cid)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_open[cid];
    }
    // As a user's logout does: what is still open ends, so nothing keeps
    // the session and this agent alive past the test.
    void endOpenTransactions()
    {
        std::map<std::string, Poco::AutoPtr<strell::StrellTransaction>> open;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // The references are moved out under the lock and dropped after it, so that no
            // transaction is destroyed while m_lock is held.
            open.swap(m_open);
        }
        open.clear();
        Logout();
    }
    strelltest::Recorder<StrellMessage> sent;

private:
    std::mutex m_lock;
    std::map<std::string, Poco::AutoPtr<strell::StrellTransaction>> m_open;
};

// Deriving from the session lets joinAtOnce() call onJoinResponse() itself instead of waiting for
// a server.
class TestXSession : public strell::StrellXSession
{
public:
    using StrellXSession::StrellXSession;
    // Takes a session that has not joined yet to the joined state before it returns. The sid and
    // id set here are what later requests carry: the publish test expects "sid-9" and 0x99 in its
    // envelopes.
    void joinAtOnce()
    {
        ASSERT_EQ(join(), 0);
        auto* envelope = new StrellMessage();
        envelope->set_type(StrellMessage_Type_RESPONSE);
        envelope->set_method(StrellMessage_Method_INVITE);
        envelope->set_seq(1);
        envelope->set_code(0);
        envelope->set_sid("sid-9");
        // Called for its side effect: in protobuf a mutable accessor marks the field as present,
        // so the answer has a from part, though an empty one.
        envelope->mutable_from();
        envelope->mutable_to()->set_id(0x99);
        strell::ResponsePtr response(new strell::StrellResponse(envelope));
        onJoinResponse(this, response);
    }
};

// Collects what the session raises. The arguments come by reference and belong to the event, so
// each handler stores what the tests need, and the tests compare counts to prove that something
// was or was not raised.
struct Seen
{
    void onPublishers(const void*, strell::XSessionPublisherUpdate& update) { publishers.add(update); }
    void onEvent(const void*, strell::XSessionEventArgs& args) { events.add(args.param); }
    void onConfig(const void*, strell::XSessionConfigUpdate& update) { configs.add(update.configs); }
    void onRtmp(const void*, strell::XSessionRtmpUpdate& update) { rtmp.add(update.rtmp); }
    void onMessage(const void*, strell::XSessionMsg& message) { messages.add(message); }
    void onNotify(const void*, strell::XSessionBOT100Notify& notify) { notices.add(notify); }
    void onAction(const void*, strell::XSessionBOT100Action& action) { actions.add(action); }
    void onTransaction(const void*, strell::XSessionTransaction& transaction)
    {
        transactions.add(transaction);
    }
    strelltest::Recorder<strell::XSessionPublisherUpdate> publishers;
    strelltest::Recorder<int> events;
    strelltest::Recorder<std::map<std::string, std::string>> configs;
    strelltest::Recorder<std::string> rtmp;
    strelltest::Recorder<strell::XSessionMsg> messages;
    strelltest::Recorder<strell::XSessionBOT100Notify> notices;
    strelltest::Recorder<strell::XSessionBOT100Action> actions;
    strelltest::Recorder<strell::XSessionTransaction> transactions;
};

// Streams are keyed by type, so a repeated type collapses into one entry.
strell::XSessionPublisher Wanted(const std::string& key, const std::vector<int>& types)
{
    strell::XSessionPublisher publisher;
    publisher.key = key;
    for (int type : types) {
        publisher.streams[type] = strell::XSessionStream{0, type};
    }
    return publisher;
}

// Checks the condition every few milliseconds until it holds or 5 s pass.
bool Eventually(const std::function<bool()>& condition)
{
    // A steady clock, so a change of the system time can neither cut the wait short nor stretch
    // it.
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(5000));
    // The condition is tested before the clock. It therefore runs at least once, costs no sleep
    // when it already holds, and still counts if it came true during the last sleep.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Turns a protobuf list into a vector so that one EXPECT_EQ checks content, order and length
// together.
std::vector<int> Types(const google::protobuf::RepeatedField<int32_t>& types)
{
    return std::vector<int>(types.begin(), types.end());
}

// Each test gets its own core, agent and session, in the not yet joined state. A test drives the
// session from both sides: directly as the caller, and through tell() and the agent's reply() as
// the server.
class XSessionRequestsTest : public ::testing::Test
{
protected:
    XSessionRequestsTest()
    {
        // The options must be filled in before the core is built from them below.
        options.tracerouteIntervalMs = 0;
        // Short enough for the tests that wait for a time-out, which allow 5000 ms for it. It also
        // means that a test has to answer a request within this second if it wants its answer to
        // count.
        options.transactionTimeoutMs = 1000;
        // The capture swaps the logger's channel without a lock: before the
        // core makes the threads that log.
        log = std::make_unique<strelltest::LogCapture>();
        core = std::make_unique<strell::StrellCore>(options);
        core->start();
        strell::StrellUserConfig user;
        user.key = "student1";
        // The AutoPtr adopts the reference that new created, so no extra count is taken here or
        // for the session below.
        agent = new RecordingAgent(core.get(), user);
        session = new TestXSession(agent.get(), "900001");
        // A delegate holds a plain pointer to seen and does not keep it alive, so every += here
        // needs its -= in the destructor.
        session->publisherUpdated += Poco::delegate(&seen, &Seen::onPublishers);
        session->sessionEvent += Poco::delegate(&seen, &Seen::onEvent);
        session->configUpdated += Poco::delegate(&seen, &Seen::onConfig);
        session->rtmpUpdated += Poco::delegate(&seen, &Seen::onRtmp);
        session->messageReceived += Poco::delegate(&seen, &Seen::onMessage);
        session->bot100Notified += Poco::delegate(&seen, &Seen::onNotify);
        session->bot100ActionCompleted += Poco::delegate(&seen, &Seen::onAction);
        session->transactionReceived += Poco::delegate(&seen, &Seen::onTransaction);
    }
    // The order matters. The session leaves first, then the delegates go, then the open
    // transactions end, and only then are the session, the agent and the core given up.
    ~XSessionRequestsTest() override
    {
        // Done while the delegates are still attached, so anything raised by leaving lands in a
        // recorder that exists.
        session->leave();
        // Poco compares delegates by target object and method, so a freshly built one removes the
        // one added in the constructor.
        session->publisherUpdated -= Poco::delegate(&seen, &Seen::onPublishers);
        session->sessionEvent -= Poco::delegate(&seen, &Seen::onEvent);
        session->configUpdated -= Poco::delegate(&seen, &Seen::onConfig);
        session->rtmpUpdated -= Poco::delegate(&seen, &Seen::onRtmp);
        session->messageReceived -= Poco::delegate(&seen, &Seen::onMessage);
        session->bot100Notified -= Poco::delegate(&seen, &Seen::onNotify);
        session->bot100ActionCompleted -= Poco::delegate(&seen, &Seen::onAction);
        session->transactionReceived -= Poco::delegate(&seen, &Seen::onTransaction);
        // Must come before the two references below are dropped, since an open transaction can
        // hold on to the session and the agent.
        agent->endOpenTransactions();
        session = nullptr;
        agent = nullptr;
        core->stop();
        // Last, for the reason given in the constructor: the capture may only be changed while no
        // thread of the core can log.
        log.reset();
    }

    // A request of the server to the session.
    void tell(int method, const std::string& event, const std::string& body,
              const std::vector<std::pair<std::string, std::string>>& headers = {}, bool withCode = false,
              int code = 0)
    {
        auto* envelope = new StrellMessage();
        envelope->set_type(StrellMessage_Type_REQUEST);
        envelope->set_method(static_cast<StrellMessage_Method>(method));
        envelope->set_seq(77);
        envelope->set_event(event);
        envelope->set_sid("sid-9");
        // Every request gets its own cid, "server-1", "server-2" and so on, because
        // respondTransaction() finds the transaction to answer by it.
        envelope->set_cid("server-" + std::to_string(++m_cid));
        envelope->mutable_from()->set_key("900001");
        envelope->mutable_to()->set_key("student1");
        // An empty string leaves the field unset, so the session sees a request without a body.
        // This also holds for a message that serializes to zero bytes.
        if (!body.empty()) {
            envelope->set_body(body);
        }
        // Separates a code of 0 from no code at all; the two BYE tests depend on that difference.
        if (withCode) {
            envelope->set_code(code);
        }
        for (const auto& header : headers) {
            StrellHeader* h = envelope->add_others();
            h->set_name(header.first);
            h->set_value(header.second);
        }
        Poco::AutoPtr<strell::StrellRequest> request(new strell::StrellRequest(envelope));
        // Handed to the session on the test's thread, past the agent, so a test can check the
        // outcome right after tell() returns.
        session->onRequest(*request);
    }

    // One notice about one publisher. The stream id is 100 plus the type, so type 2 gets id 102,
    // which lets a test tell an id from a type.
    void announce(PublisherUpdate_Type type, const std::string& key, const std::vector<int>& types)
    {
        PublisherUpdate update;
        update.set_type(type);
        RemotePublisher* publisher = update.add_publishers();
        publisher->set_key(key);
        for (int t : types) {
            RemoteStream* stream = publisher->add_streams();
            stream->set_type(t);
            stream->set_streamid(100 + t);
        }
        tell(StrellMessage_Method_NOTIFY, "media.xsession.update", update.SerializeAsString());
    }

    // Counts envelopes of every event. Tests compare it before and after a call to show that
    // exactly one or none went out.
    std::size_t sentCount() const { return agent->sent.values().size(); }

    strell::StrellCoreOptions options;
    std::unique_ptr<strell::StrellCore> core;
    std::unique_ptr<strelltest::LogCapture> log;
    Poco::AutoPtr<RecordingAgent> agent;
    Poco::AutoPtr<TestXSession> session;
    // A plain member, so it outlives the destructor's body, in which the delegates pointing at it
    // are removed.
    Seen seen;

private:
    // Starts again for each test, as the fixture is built anew.
    int m_cid = 0;
};

// Types are recorded as soon as they are sent, not when the server agrees, so a later publish
// leaves them out. A refusal or a time-out removes them again.
TEST_F(XSessionRequestsTest, PublishSendsOnlyWhatChangesAndTakesBackWhatTheServerRefuses)
{
    // Refused before joining, and not recorded either: type 1 is still sent by the first publish
    // after the join.
    session->publish({1});
    EXPECT_TRUE(log->has("failed to publish,need joined state"));
    EXPECT_TRUE(agent->withEvent("media.xsession.publish").empty());
    session->joinAtOnce();

    // Traced: {1, 2, 1} sends 1 and 2, {2, 3} sends only 3 as 2 is recorded, and {3} has nothing
    // left to send. That makes two envelopes for three calls.
    session->publish({1, 2, 1});
    session->publish({2, 3});
    session->publish({3});
    EXPECT_TRUE(log->has("publish stream == 0"));
    std::vector<StrellMessage> sent = agent->withEvent("media.xsession.publish");
    // ASSERT rather than EXPECT, because the lines below index into the list.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method(), StrellMessage_Method_INFO);
    EXPECT_EQ(sent[0].sid(), "sid-9");
    EXPECT_EQ(sent[0].to().id(), 0x99);
    PublishStream body;
    ASSERT_TRUE(body.ParseFromString(sent[0].body()));
    EXPECT_EQ(Types(body.streamtypes()), (std::vector<int>{1, 2}));
    ASSERT_TRUE(body.ParseFromString(sent[1].body()));
    EXPECT_EQ(Types(body.streamtypes()), (std::vector<int>{3}));

    // The first is taken, the second refused: 3 may be published again.
    agent->reply(sent[0], 0);
    agent->reply(sent[1], 5);
    EXPECT_TRUE(log->has("publish failed."));
    EXPECT_EQ(session->publishedTypes(), (std::set<int32_t>{1, 2}));
    // A third envelope can only go out if the refusal removed 3 from the record.
    session->publish({3});
    ASSERT_EQ(agent->withEvent("media.xsession.publish").size(), 3u);

    // Withdrawn and published again while the first is unanswered: the
    // first one's refusal leaves the second's type recorded.
    session->publish({5});
    session->unPublish({5});
    session->publish({5});
    sent = agent->withEvent("media.xsession.publish");
    // The envelopes so far: 0 with {1, 2}, 1 with the refused 3, 2 with 3 again, 3 with the first
    // 5 and 4 with the second 5.
    ASSERT_EQ(sent.size(), 5u);
    agent->reply(sent[3], 5);
    EXPECT_EQ(session->publishedTypes().count(5), 1u);
    // Accepted, so that this request cannot take 5 back by timing out.
    agent->reply(sent[4], 0);

    // Never answered: taken back at the time-out, with its line.
    session->publish({4});
    // Polled, because the time-out comes about a second later and not from a call made here.
    ASSERT_TRUE(Eventually([this]() { return session->publishedTypes().count(4) == 0; }));
    EXPECT_TRUE(log->has("media.xsession.publish timeout"));

    // 7 was never published, so there is nothing to withdraw and no envelope goes out.
    session->unPublish({7});
    EXPECT_TRUE(log->has("un publish stream == 0"));
    session->unPublish({2, 1});
    sent = agent->withEvent("media.xsession.unpublish");
    ASSERT_EQ(sent.size(), 2u); // the first withdrew 5
    UnPublishStream withdrawn;
    ASSERT_TRUE(withdrawn.ParseFromString(sent[1].body()));
    // The types are in the caller's order, 2 before 1.
    EXPECT_EQ(Types(withdrawn.streamtypes()), (std::vector<int>{2, 1}));
    agent->reply(sent[1], 5);
    EXPECT_TRUE(log->has("un-publish failed."));
}

TEST_F(XSessionRequestsTest, SubscribeChecksEveryPublisherFirstAndTakesBackARefusal)
{
    session->joinAtOnce();
    // Subscribing is checked against the announced publishers and their types, so the
    // announcements have to come first.
    announce(PublisherUpdate_Type_ADD, "p1", {1, 2});
    announce(PublisherUpdate_Type_ADD, "p2", {10});

    session->subscribe({Wanted("p1", {2, 1})});
    std::vector<StrellMessage> sent = agent->withEvent("media.xsession.subscribe");
    ASSERT_EQ(sent.size(), 1u);
    SubscribePublisher body;
    ASSERT_TRUE(body.ParseFromString(sent[0].body()));
    ASSERT_EQ(body.publishers_size(), 1);
    EXPECT_EQ(body.publishers(0).key(), "p1");
    // Asked for as {2, 1} but sent in ascending order, since the wanted streams are keyed by type.
    EXPECT_EQ(Types(body.publishers(0).streamtypes()), (std::vector<int>{1, 2}));
    agent->reply(sent[0], 0);

    // An unknown publisher later in the list: nothing sent and nothing
    // recorded, so the known one can still be subscribed.
    session->subscribe({Wanted("p2", {10}), Wanted("ghost", {1})});
    EXPECT_TRUE(log->has("failed to subscribe ghost ,no publisher"));
    EXPECT_EQ(agent->withEvent("media.xsession.subscribe").size(), 1u);
    // p2 comes first in the list and is known, yet it has no key here: the whole list is checked
    // before anything is recorded.
    EXPECT_EQ(session->subscribedTypes().count("p2"), 0u);
    session->subscribe({Wanted("p2", {10})});
    sent = agent->withEvent("media.xsession.subscribe");
    ASSERT_EQ(sent.size(), 2u);

    // Refused by the server: taken back, the retry goes out.
    agent->reply(sent[1], 5);
    EXPECT_TRUE(log->has("subscribe failed."));
    // After a refusal the key stays with an empty set, unlike above, where it was never made. at()
    // would throw if the key were gone.
    EXPECT_EQ(session->subscribedTypes().at("p2"), std::set<int32_t>());
    session->subscribe({Wanted("p2", {10})});
    ASSERT_EQ(agent->withEvent("media.xsession.subscribe").size(), 3u);

    // Known types only, each once.
    session->subscribe({Wanted("p1", {1, 3})});
    // Type 1 is already subscribed and type 3 was not announced for p1. Both drop out one by one,
    // the request ends up empty and the count stays at 3.
    EXPECT_TRUE(log->has("has subsrcibe p1 type 1"));
    EXPECT_TRUE(log->has("failed to subscribe p1 type 3,no type"));
    EXPECT_TRUE(log->has("subscribe publishers == 0"));
    EXPECT_EQ(agent->withEvent("media.xsession.subscribe").size(), 3u);

    // The last type unsubscribed leaves the key with no types; subscribing
    // it again goes out.
    session->unSubscribe({Wanted("p1", {1, 2})});
    // Type 2 went with the call before, so nothing is left to send and the count of unsubscribe
    // requests stays at one.
    session->unSubscribe({Wanted("p1", {2})});
    EXPECT_TRUE(log->has("has not subsrcibed p1 type 2"));
    EXPECT_TRUE(log->has("unSubscribe publishers == 0"));
    session->unSubscribe({Wanted("ghost", {1})});
    EXPECT_TRUE(log->has("failed to un subscribe ghost ,no publisher"));
    ASSERT_EQ(agent->withEvent("media.xsession.unsubscribe").size(), 1u);
    EXPECT_EQ(session->subscribedTypes().at("p1"), std::set<int32_t>());
    session->subscribe({Wanted("p1", {1})});
    EXPECT_EQ(agent->withEvent("media.xsession.subscribe").size(), 4u);
}

TEST_F(XSessionRequestsTest, PublisherUpdatesKeepTheTablesAndTellTheCaller)
{
    // An update that comes before the join is logged and dropped. The count of 1 after the next
    // announcement shows that this one was not raised.
    announce(PublisherUpdate_Type_ADD, "early", {1});
    EXPECT_TRUE(log->has("other state receive publisher update"));
    session->joinAtOnce();

    announce(PublisherUpdate_Type_ADD, "p1", {1, 2});
    ASSERT_EQ(seen.publishers.values().size(), 1u);
    strell::XSessionPublisherUpdate update = seen.publishers.values().back();
    // The caller sees an ADD as type 0 and, further down, a REMOVE as type 1.
    EXPECT_EQ(update.type, 0);
    ASSERT_EQ(update.publishers.size(), 1u);
    EXPECT_EQ(update.publishers[0].streams.size(), 2u);
    EXPECT_EQ(update.publishers[0].streams.at(2).streamId, 102);
    EXPECT_TRUE(log->has("add remote publisher p1,media type 2"));
    announce(PublisherUpdate_Type_ADD, "p1", {1, 2}); // again: raised again
    EXPECT_EQ(seen.publishers.values().size(), 2u);
    EXPECT_EQ(session->publishers().at("p1").streams.size(), 2u);

    // Left unanswered on purpose of the bookkeeping: the types count as subscribed from the moment
    // the request is sent.
    session->subscribe({Wanted("p1", {1, 2})});
    announce(PublisherUpdate_Type_REMOVE, "p1", {1});
    update = seen.publishers.values().back();
    EXPECT_EQ(update.type, 1);
    ASSERT_EQ(update.publishers.size(), 1u);
    // The update names only what was removed, type 1, while the session's own tables keep what is
    // left, type 2.
    EXPECT_EQ(update.publishers[0].streams.size(), 1u);
    EXPECT_EQ(update.publishers[0].streams.count(1), 1u);
    EXPECT_EQ(session->publishers().at("p1").streams.size(), 1u);
    EXPECT_EQ(session->subscribedTypes().at("p1"), (std::set<int32_t>{2}));
    EXPECT_TRUE(log->has("student1 remove remote publisher p1,media type 1"));
    announce(PublisherUpdate_Type_REMOVE, "p1", {2});
    // Losing its last stream removes the publisher from both tables. That differs from
    // unSubscribe(), which leaves the key with an empty set.
    EXPECT_EQ(session->publishers().count("p1"), 0u);
    EXPECT_EQ(session->subscribedTypes().count("p1"), 0u);

    // Unknown publishers are still named, without streams.
    announce(PublisherUpdate_Type_REMOVE, "ghost", {1});
    update = seen.publishers.values().back();
    ASSERT_EQ(update.publishers.size(), 1u);
    EXPECT_EQ(update.publishers[0].key, "ghost");
    EXPECT_TRUE(update.publishers[0].streams.empty());

    // Nothing raised: no publishers, UPDATE, no body, an unknown type.
    const std::size_t raised = seen.publishers.values().size();
    PublisherUpdate empty;
    empty.set_type(PublisherUpdate_Type_ADD);
    tell(StrellMessage_Method_NOTIFY, "media.xsession.update", empty.SerializeAsString());
    announce(PublisherUpdate_Type_UPDATE, "p3", {1});
    // An UPDATE is not only kept from the caller, it does not enter p3 into the table either.
    EXPECT_EQ(session->publishers().count("p3"), 0u);
    tell(StrellMessage_Method_NOTIFY, "media.xsession.update", std::string());
    EXPECT_TRUE(log->has("get publisher update null"));
    const std::string typeFour("\x10\x04", 2); // field 2 (type) = 4
    tell(StrellMessage_Method_NOTIFY, "media.xsession.update", typeFour);
    EXPECT_EQ(seen.publishers.values().size(), raised);
}

TEST_F(XSessionRequestsTest, ServerNoticesAndRequests)
{
    session->joinAtOnce();

    XSessionConfig configs;
    // The key "a" comes twice to show that the later value, "3", wins.
    for (const auto& entry :
         std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "2"}, {"a", "3"}}) {
        StrellEntry* e = configs.add_configs();
        e->set_key(entry.first);
        e->set_value(entry.second);
    }
    tell(StrellMessage_Method_NOTIFY, "xsession.config.update", configs.SerializeAsString());
    const std::map<std::string, std::string> expected{{"a", "3"}, {"b", "2"}};
    ASSERT_EQ(seen.configs.values().size(), 1u);
    EXPECT_EQ(seen.configs.values()[0], expected);
    EXPECT_EQ(session->configs().at("a"), "3");
    // An empty configuration serializes to zero bytes, so this arrives without a body, and no
    // second event is raised.
    tell(StrellMessage_Method_NOTIFY, "xsession.config.update", XSessionConfig().SerializeAsString());
    EXPECT_EQ(seen.configs.values().size(), 1u);

    // A call part out of order is refused, the camera part taken; an audio
    // part is taken whatever its values.
    XSessionMediaConfig media;
    XSessionCallConfig* call = media.mutable_callconfig();
    // The start rate of 100 lies below the minimum of 500, which makes the session refuse this
    // part. The camera part below runs 100, 200, 300 and passes.
    call->set_minbitrate(500);
    call->set_startbitrate(100);
    call->set_maxbitrate(900);
    call->set_reservebitrate(10);
    XSessionVideoConfig* camera = media.mutable_cameraconfig();
    camera->set_minbitrate(100);
    camera->set_startbitrate(200);
    camera->set_maxbitrate(300);
    camera->set_targetbitrate(250);
    camera->set_width(320);
    camera->set_height(240);
    camera->set_qp(30);
    camera->set_maxframerate(15);
    camera->set_enforceminbitrate(false);
    camera->set_enable(true);
    // The partial form skips protobuf's check that required fields are set.
    tell(StrellMessage_Method_NOTIFY, "media.config.update", media.SerializePartialAsString());
    EXPECT_TRUE(log->has("call bitrate config error"));
    // One event, for the camera part alone; a refused part raises none.
    EXPECT_EQ(seen.events.values(), (std::vector<int>{1}));
    strell::CallConfigRecord callRecord;
    // The refused part is not stored, so there is no record to give out.
    EXPECT_FALSE(session->callConfig(callRecord));
    strell::VideoConfigRecord cameraRecord;
    ASSERT_TRUE(session->cameraConfig(cameraRecord));
    EXPECT_EQ(cameraRecord.width, 320);
    XSessionMediaConfig audio;
    // The minimum is above the maximum here, and the part still raises its event, 3.
    audio.mutable_audioconfig()->set_minbitrate(90);
    audio.mutable_audioconfig()->set_maxbitrate(10);
    tell(StrellMessage_Method_NOTIFY, "media.config.update", audio.SerializeAsString());
    EXPECT_EQ(seen.events.values(), (std::vector<int>{1, 3}));

    // The value comes from the "rtmp" header, not from the body. Without the header the event is
    // still raised, with an empty string.
    tell(StrellMessage_Method_NOTIFY, "media.xsession.rtmp", std::string());
    tell(StrellMessage_Method_NOTIFY, "media.xsession.rtmp", std::string(),
         {{"rtmp", "rtmp://127.0.0.1/live"}});
    EXPECT_EQ(seen.rtmp.values(), (std::vector<std::string>{"", "rtmp://127.0.0.1/live"}));

    XSessionMessage message;
    message.set_type(4);
    message.set_content("hello");
    // The sender is taken from the "from" header. Without it the message is logged and dropped,
    // which is why only the second one is counted.
    tell(StrellMessage_Method_NOTIFY, "x.msg", message.SerializeAsString());
    EXPECT_TRUE(log->has("error msg from xsession"));
    tell(StrellMessage_Method_NOTIFY, "x.msg", message.SerializeAsString(), {{"from", "student2"}});
    ASSERT_EQ(seen.messages.values().size(), 1u);
    EXPECT_EQ(seen.messages.values()[0].type, 4);
    EXPECT_EQ(seen.messages.values()[0].from, "student2");
    EXPECT_EQ(seen.messages.values()[0].content, "hello");

    BOT100Notify notify;
    notify.set_action("broadcast");
    notify.set_cause("c");
    notify.add_args("x");
    notify.add_args("y");
    tell(StrellMessage_Method_NOTIFY, "bot100.notify", notify.SerializeAsString());
    EXPECT_TRUE(log->has("received BOT100Notify: action=broadcast, cause=c, args=x,y"));
    // The rest of the message stays as it was, so the action alone decides that this one is turned
    // away.
    notify.set_action("whisper");
    tell(StrellMessage_Method_NOTIFY, "bot100.notify", notify.SerializeAsString());
    EXPECT_TRUE(log->has("unacceptable BOT100Notify action whisper"));
    // A lone 0xff announces a further byte that never comes, so protobuf cannot parse it.
    tell(StrellMessage_Method_NOTIFY, "bot100.notify", std::string("\xff", 1));
    EXPECT_TRUE(log->has("failed to get body of BOT100Notify"));
    ASSERT_EQ(seen.notices.values().size(), 1u);
    EXPECT_EQ(seen.notices.values()[0].args, (std::vector<std::string>{"x", "y"}));

    // An INFO of any bytes reaches the caller as it is; its answer goes
    // once, without a body when none is given.
    const std::string raw("\x00\xff{not json", 11);
    tell(StrellMessage_Method_INFO, "class.ask", raw);
    ASSERT_EQ(seen.transactions.values().size(), 1u);
    const strell::XSessionTransaction asked = seen.transactions.values()[0];
    EXPECT_EQ(asked.event, "class.ask");
    // The bytes start with a zero, so the length of 11 was given explicitly. Comparing whole
    // strings shows that nothing was cut off at the zero.
    EXPECT_EQ(asked.body, raw);
    const std::size_t before = sentCount();
    session->respondTransaction(asked.cid, 0, std::string());
    ASSERT_EQ(sentCount(), before + 1);
    const StrellMessage answer = agent->sent.values().back();
    EXPECT_EQ(answer.type(), StrellMessage_Type_RESPONSE);
    EXPECT_EQ(answer.cid(), asked.cid);
    EXPECT_FALSE(answer.has_body());
    // The first answer used up the transaction, so a second one with the same cid sends nothing.
    session->respondTransaction(asked.cid, 0, "late");
    EXPECT_EQ(sentCount(), before + 1);

    // Other methods change nothing; a BYE without code ends with 9999.
    tell(StrellMessage_Method_SUB, "media.xsession.update", std::string());
    EXPECT_EQ(session->getState(), strell::SESSION_JOINED);
    // No code was set in the request, and the session puts 9999 in its place.
    tell(StrellMessage_Method_BYE, "media.xsession", std::string());
    EXPECT_EQ(session->getState(), strell::SESSION_ERROR);
    EXPECT_EQ(session->getError(), 9999);
    EXPECT_TRUE(log->has("media server kick xsession off, code 9999"));
}

TEST_F(XSessionRequestsTest, ByeWithCodeZeroIsAnErrorWithCodeZero)
{
    session->joinAtOnce();
    // The same request with a code that is present and 0: it is kept as 0 and not replaced by
    // 9999.
    tell(StrellMessage_Method_BYE, "media.xsession", std::string(), {}, true, 0);
    EXPECT_EQ(session->getState(), strell::SESSION_ERROR);
    EXPECT_EQ(session->getError(), 0);
}

TEST_F(XSessionRequestsTest, MessagesVideoSizeAndBot100Actions)
{
    // Before the join every one of these calls returns -1 and logs its own line.
    EXPECT_EQ(session->sendMessage(1, "hi", "student2"), -1);
    EXPECT_EQ(session->sendResolutionChanged(640, 480), -1);
    EXPECT_EQ(session->bot100List(false, "."), -1);
    EXPECT_EQ(session->bot100SetPause(false, "k", true), -1);
    for (const char* refusal :
         {"failed to send message,need joined state",
          "failed to send SendResolutionChanged,need joined state",
          "failed to send bot100List,need joined state", "failed to send bot100SetPause,need joined state"}) {
        EXPECT_TRUE(log->has(refusal)) << refusal;
    }
    session->joinAtOnce();

    EXPECT_EQ(session->sendMessage(3, "hi", ""), 0);
    std::vector<StrellMessage> sent = agent->withEvent("x.msg");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method(), StrellMessage_Method_NOTIFY);
    ASSERT_EQ(sent[0].others_size(), 1);
    EXPECT_EQ(sent[0].others(0).name(), "to");
    // With no recipient the "to" header is still sent, with an empty value.
    EXPECT_EQ(sent[0].others(0).value(), "");
    EXPECT_EQ(session->sendResolutionChanged(640, 480), 0);
    VideoVGA vga;
    ASSERT_TRUE(vga.ParseFromString(agent->withEvent("video.vga").at(0).body()));
    EXPECT_EQ(vga.width(), 640);
    EXPECT_EQ(vga.height(), 480);

    // Arguments: the bot marker first, the number in decimal.
    EXPECT_EQ(session->bot100Play(true, "S", 30), 0);
    EXPECT_EQ(session->bot100Play(false, "S", -5), 0);
    EXPECT_EQ(session->bot100List(false, "chan"), 0);
    EXPECT_EQ(session->bot100Stop(false, "k"), 0);
    // One method serves two actions: false sends "resume", and true, used at the end of this test,
    // sends "pause".
    EXPECT_EQ(session->bot100SetPause(false, "k", false), 0);
    sent = agent->withEvent("bot100.action");
    // The order of the calls above fixes the indexes used for the replies below: 0 and 1 play, 2
    // list, 3 stop, 4 resume.
    ASSERT_EQ(sent.size(), 5u);
    std::vector<std::vector<std::string>> args;
    std::vector<std::string> actions;
    for (const StrellMessage& message : sent) {
        EXPECT_EQ(message.method(), StrellMessage_Method_BOT100);
        BOT100Action body;
        ASSERT_TRUE(body.ParseFromString(message.body()));
        actions.push_back(body.action());
        args.emplace_back(body.args().begin(), body.args().end());
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"play", "play", "list", "stop", "resume"}));
    EXPECT_EQ(args[0], (std::vector<std::string>{"aibot", "S", "30"}));
    EXPECT_EQ(args[1], (std::vector<std::string>{"S", "-5"}));

    // The answers: two results of a play give the first, none "invalid";
    // code 5 "error"; a stop's results are not passed on.
    auto answer = [](const std::vector<std::string>& results, const std::string& firstArg) {
        BOT100Action body;
        // None of the requests has this action. The records below still say "resume", so a
        // record's action comes from the request and not from the answer.
        body.set_action("x");
        body.add_args(firstArg);
        for (const std::string& result : results) {
            body.add_results(result);
        }
        return body.SerializeAsString();
    };
    // The replies go out in the order of the requests, so a record's index equals that of its
    // request.
    agent->reply(sent[0], 0, answer({"r1", "r2"}, "S"));
    agent->reply(sent[1], 0, answer({}, "S"));
    agent->reply(sent[2], 0, answer({"a", "b"}, "chan"));
    agent->reply(sent[3], 0, answer({"ignored"}, "k"));
    agent->reply(sent[4], 5, answer({"r"}, "k"));
    const std::vector<strell::XSessionBOT100Action> records = seen.actions.values();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].results, (std::vector<std::string>{"r1"}));
    EXPECT_EQ(records[0].error, "");
    EXPECT_EQ(records[1].error, "invalid");
    EXPECT_TRUE(log->has("bot100 play response invalid"));
    EXPECT_EQ(records[2].results, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(log->has("bot100 list responsed ok: action=list, channel=chan, results=a,b"));
    EXPECT_TRUE(records[3].results.empty());
    EXPECT_EQ(records[3].error, "");
    EXPECT_EQ(records[4].action, "resume");
    // With a code other than 0 the record is an error, even though the answer holds a result.
    EXPECT_EQ(records[4].error, "error");

    // Silence: one record with "timeout" after the transaction's time-out.
    EXPECT_EQ(session->bot100SetPause(true, "k", true), 0);
    // Five records exist already, so the sixth is the time-out's. It is due after 1000 ms, well
    // within the 5000 allowed.
    ASSERT_TRUE(seen.actions.waitForCount(6, 5000));
    EXPECT_EQ(seen.actions.values()[5].action, "pause");
    EXPECT_EQ(seen.actions.values()[5].error, "timeout");
    EXPECT_TRUE(log->has("bot100 set pause timeout"));
}

TEST_F(XSessionRequestsTest, MediaTypesSettingsAndStatisticsWithoutPaths)
{
    // The calls add up and repeats fall away: {3, 1, 3} and then {2} give 1, 2, 3 in the
    // invitation.
    session->setMediaTypes({3, 1, 3});
    session->setMediaTypes({2});
    session->addSetting("k", "1");
    session->addSetting("k", "2");
    EXPECT_TRUE(log->has("xsession 900001 add setting k:2"));
    // A plain join() is enough, as only the invitation is looked at and no answer is needed.
    ASSERT_EQ(session->join(), 0);
    // Nothing is sent before the join, so the invitation is the first envelope.
    const StrellMessage invite = agent->sent.values().at(0);
    JoinXSessionRequest request;
    ASSERT_TRUE(request.ParseFromString(invite.body()));
    EXPECT_EQ(Types(request.streamtypes()), (std::vector<int>{1, 2, 3}));
    bool found = false;
    for (const StrellHeader& header : invite.others()) {
        // Settings travel as extra headers of the invitation. The second value given for "k" is
        // the one looked for.
        found = found || (header.name() == "k" && header.value() == "2");
    }
    EXPECT_TRUE(found);

    // join() alone already ends the initial state, even with no answer yet, so settings and types
    // have to be given before it.
    session->setMediaTypes({9});
    EXPECT_TRUE(log->has("can not set media types,need state init"));
    session->addSetting("late", "1");
    EXPECT_TRUE(log->has("xsession add setting may be not right time"));

    strell::VideoConfigRecord untouched;
    // A marker value: it must survive, since a call that returns false leaves the caller's record
    // alone.
    untouched.width = 7;
    EXPECT_FALSE(session->cameraConfig(untouched));
    EXPECT_EQ(untouched.width, 7);
    // Without a path the round trip and the loss give -1, which no real measurement can be
    // mistaken for, while the counters give 0 and the trace is empty.
    EXPECT_EQ(session->getRtt(1), -1);
    EXPECT_EQ(session->getUpLoss(1), -1);
    EXPECT_EQ(session->getSentBytes(1), 0);
    EXPECT_EQ(session->getReceivedPackets(1), 0);
    EXPECT_EQ(session->getTraceroute(1), "");
}

TEST_F(XSessionRequestsTest, AnAnswerAfterTheTimeOutFindsNoTransaction)
{
    session->joinAtOnce();
    tell(StrellMessage_Method_INFO, "class.ask", "q");
    ASSERT_EQ(seen.transactions.values().size(), 1u);
    const std::string cid = seen.transactions.values()[0].cid;
    // Held here so that the state can still be read once the transaction has ended and others have
    // released it.
    Poco::AutoPtr<strell::StrellTransaction> open = agent->transaction(cid);
    ASSERT_TRUE(open);
    ASSERT_TRUE(Eventually([&open]() { return open->state() == strell::TRANSACTION_TIMEOUT; }));
    // Counted after the time-out, so that only an envelope caused by the late answer could change
    // it.
    const std::size_t before = sentCount();
    session->respondTransaction(cid, 0, "late");
    EXPECT_EQ(sentCount(), before);
    EXPECT_TRUE(log->has("can not find transaction id " + cid + ",drop response late"));
}

} // namespace
