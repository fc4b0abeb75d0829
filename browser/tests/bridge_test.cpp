// The browser side of the page bridge: page-call reception with its gap
// checks and ready flag, and the sender of scripts, answers and typed pairs.
#include "BridgeDoubles.h"
#include "FakeEngineEnv.h"
#include "QBrowserHandler.h"
#include "QZBrowserImpl.h"

#include <QDir>
#include <QElapsedTimer>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using bridgetest::Args;
using bridgetest::TestBrowser;

namespace {

// Replaces the base's bare event names with the full content of each page call, so tests can
// compare URL, type and text, plus the callback number where there is one.
class CallDelegate : public browsertest::RecordingDelegate
{
public:
    QStringList calls;
    void OnJSCallCPlus(CefString& url, CefString& type, CefString& param) override
    {
        // The three texts go in with one arg call, so a percent sequence inside one of them is not
        // taken for a place marker, as it could be with chained calls.
        calls << QStringLiteral("%1|%2|%3").arg(url, type, param);
    }
    void OnJSCallCPlusWithCallback(CefString& url, CefString& type, CefString& param, int id) override
    {
        calls << QStringLiteral("%1|%2|%3|%4").arg(url, type, param).arg(id);
    }
};

// Every test browser takes the next number. The log is shared by the whole process, and the
// distinct numbers let a test pick out its own browser's lines.
int g_browserId = 500;

// One browser with its handler and recording delegate, ready to be fed messages as if a page had
// sent them.
struct Receiver
{
    Receiver()
        : browser(new TestBrowser(g_browserId++)), handler(new client::QBrowserHandler(&delegate, false))
    {
    }
    // The handler is reference counted and may outlive this struct, while it points at a delegate
    // that is a plain member here; detaching cuts that pointer first.
    ~Receiver() { handler->DetachDelegate(); }
    bool receive(const QString& name, const QVariantList& args)
    {
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(name);
        for (int i = 0; i < args.size(); ++i) {
            // Keeps the argument types a page would send: {7, "a", "1"} becomes an int followed by
            // two strings.
            if (args[i].type() == QVariant::Int) {
                m->GetArgumentList()->SetInt(size_t(i), args[i].toInt());
            } else {
                m->GetArgumentList()->SetString(size_t(i), args[i].toString());
            }
        }
        // The message comes from the sub frame on purpose: the tests expect the main frame's URL
        // in the calls, so a mix-up of the two frames would show.
        return handler->OnProcessMessageReceived(browser.get(), browser->sub.get(), PID_RENDERER, m);
    }
    QString id() const { return QString::number(browser->GetIdentifier()); }

    CallDelegate delegate;
    CefRefPtr<TestBrowser> browser;
    CefRefPtr<client::QBrowserHandler> handler;
};

int Mark()
{
    // The number of lines so far serves as a position, and Since returns what was logged after it,
    // which keeps older lines out of a check.
    return browsertest::BrowserLogLines().size();
}

QStringList Since(int mark)
{
    return browsertest::BrowserLogLines().mid(mark);
}

} // namespace

TEST(PageCallReception, EncodedCallsCountsAndGaps)
{
    Receiver r;
    const QString url = r.browser->main->url;
    // A well-formed message holds an index and then whole pairs, so its size is odd and at least
    // 3. Sizes 2 and 4 are both refused: the message still counts as handled, but it logs one
    // error.
    for (const QVariantList& args : {QVariantList{1, "t"}, QVariantList{1, "t", "p", "u"}}) {
        const int mark = Mark();
        EXPECT_TRUE(r.receive("QZ_IPC_R2B_CALL_CPLUS_ENCODE", args));
        const QStringList bad = Since(mark).filter("invalid param");
        ASSERT_EQ(bad.size(), 1);
        EXPECT_TRUE(
            bad[0].contains(QStringLiteral("ERROR: [BrowserID:%1] invalid param : "
                                           "name:[QZ_IPC_R2B_CALL_CPLUS_ENCODE] size:[%2] MainURL:[%3]")
                                .arg(r.id())
                                .arg(args.size())
                                .arg(url)));
    }
    // Not even the complete pair "t", "p" of the four-argument message was delivered.
    EXPECT_TRUE(r.delegate.calls.isEmpty());

    int mark = Mark();
    // The first index seen may be any number: starting at 7 reports no loss. One message with two
    // pairs gives two calls and two log lines.
    EXPECT_TRUE(r.receive("QZ_IPC_R2B_CALL_CPLUS_ENCODE", {7, "a", "1", "b", "2"}));
    EXPECT_EQ(r.delegate.calls, QStringList({url + "|a|1", url + "|b|2"}));
    EXPECT_EQ(Since(mark).filter(QStringLiteral("INFO: [BrowserID:%1] JS->C++ : type:").arg(r.id())).size(),
              2);
    // From 7 to 8 is in order, from 8 to 10 one message is missing, and 10 to 1 is a fresh count.
    // So exactly one loss is expected, between 8 and 10.
    for (int index : {8, 10, 1}) {
        EXPECT_TRUE(r.receive("QZ_IPC_R2B_CALL_CPLUS_ENCODE", {index, "c", "3"}));
    }
    const QStringList lost = Since(mark).filter("Lost message");
    ASSERT_EQ(lost.size(), 1);
    EXPECT_TRUE(lost[0].contains("last_seq:[8] current_seq:[10]"));

    // Without a delegate the pairs go nowhere and count as not handled.
    r.handler->DetachDelegate();
    EXPECT_FALSE(r.receive("QZ_IPC_R2B_CALL_CPLUS_ENCODE", {2, "d", "4"}));
    // Two calls from the double pair and three from the loop; the message after the detach added
    // none.
    EXPECT_EQ(r.delegate.calls.size(), 5);
}

TEST(PageCallReception, PlainCallsReadyFlagAndCallbacks)
{
    Receiver a;
    Receiver b;
    const int mark = Mark();
    // Each browser's page numbers its own calls: no false gap between them.
    EXPECT_TRUE(a.receive("QZ_IPC_R2B_CALL_CPLUS", {"t", "p", 1}));
    EXPECT_TRUE(b.receive("QZ_IPC_R2B_CALL_CPLUS", {"t", "p", 1}));
    // The previous index of this browser is 1, so 3 is a gap. The call of b in between must
    // neither hide it nor cause another.
    EXPECT_TRUE(a.receive("QZ_IPC_R2B_CALL_CPLUS", {"t", "p", 3}));
    const QStringList f = Since(mark).filter("[F][");
    // The two filters give the same list only if every gap line belongs to a; in [3:1] the
    // received index stands before the last one.
    EXPECT_EQ(f, Since(mark).filter(QStringLiteral("[F][%1][97][3:1]").arg(a.id())));
    EXPECT_EQ(f.size(), 1);
    EXPECT_EQ(Since(mark).filter(QStringLiteral("[%1][103][QZ_IPC_R2B_CALL_CPLUS][t][p]").arg(a.id())).size(),
              2);

    struct Step
    {
        int state;
        bool ready;
    };
    // State 0 sets the ready flag and 1 clears it. State 2 appears after each of them to show that
    // it leaves the flag as it was: true after 0, false after 1.
    for (const Step& s : {Step{0, true}, Step{2, true}, Step{1, false}, Step{2, false}, Step{0, true}}) {
        const int m = Mark();
        EXPECT_TRUE(a.receive("QZ_IPC_R2B_NOTIFY", {s.state}));
        EXPECT_EQ(a.handler->IsJsReaday(), s.ready) << s.state;
        EXPECT_EQ(Since(m)
                      .filter(QStringLiteral("[%1][119][QZ_IPC_R2B_NOTIFY][%2]").arg(a.id()).arg(s.state))
                      .size(),
                  1);
    }
    // A new page document starts again at 1: no gap.
    const int afterReady = Mark();
    EXPECT_TRUE(a.receive("QZ_IPC_R2B_CALL_CPLUS", {"t", "p", 1}));
    EXPECT_TRUE(Since(afterReady).filter("[F][").isEmpty());

    EXPECT_TRUE(a.receive("QZ_IPC_R2B_CALLBACK", {4, "ty", "pa"}));
    EXPECT_EQ(a.delegate.calls.last(), a.browser->main->url + "|ty|pa|4");
    const int beforeOther = Mark();
    // An unknown message name is reported as not handled, so the caller can offer it elsewhere,
    // and it leaves no line from this function in the log.
    EXPECT_FALSE(a.receive("QZ_IPC_R2B_OTHER", {1}));
    EXPECT_TRUE(Since(beforeOther).filter("OnProcessMessageReceived").isEmpty());
}

TEST(DelayedCalls, PairsLeaveTogetherPerPeriodAndNumberPerBrowser)
{
    CefRefPtr<TestBrowser> browser(new TestBrowser(g_browserId++));
    auto& sent = browser->main->toRenderer;
    // The arguments are the browser, the flush period in milliseconds, and whether each pair is
    // sent at once instead of being gathered.
    CefRefPtr<BrowserToRenderDelayedCallHelper> sender(
        new BrowserToRenderDelayedCallHelper(browser.get(), 150, false));
    sender->StartWorker();
    sender->AddCommand(std::string("t1"), std::string("v1"));
    // The text holds a character outside ASCII, as does the script below, to show that both
    // QString and UTF-8 std::string input arrive unharmed.
    sender->AddCommand(QStringLiteral("t2"), QString::fromUtf8("v\xe4\xb8\xad"));
    // A script issued after the pairs overtakes them.
    sender->CallJs(std::string("go(\xe4\xb8\xad)"));
    // Two messages, not three: the script travels alone, and both pairs share the message of the
    // next flush.
    ASSERT_TRUE(bridgetest::WaitFor([&] { return sent.size() == 2; }));
    EXPECT_EQ(sent[0]->GetName(), "QZ_IPC_B2R_CALL_JS");
    EXPECT_EQ(sent[0]->GetArgumentList()->GetString(0), QString::fromUtf8("go(\xe4\xb8\xad)"));
    // The batch begins with its index, 1 for this sender's first, followed by type and value of
    // each pair in the order they were added.
    EXPECT_EQ(Args(sent[1]), QString::fromUtf8("1,'t1','v1','t2','v\xe4\xb8\xad'"));

    // Idle periods send nothing: the next message carries the next index.
    QElapsedTimer idle;
    idle.start();
    // Used as a timed wait that keeps the loop turning: 500 ms spans at least three periods of 150
    // ms, in which an empty flush would have shown itself.
    bridgetest::WaitFor([&] { return idle.elapsed() > 500; }, 1000);
    EXPECT_EQ(sent.size(), 2u);
    sender->AddCommand(std::string("t3"), std::string("v3"));
    sender->CallJs(7, std::string("answer"));
    ASSERT_TRUE(bridgetest::WaitFor([&] { return sent.size() == 4; }));
    EXPECT_EQ(Args(sent[2]), "7,'answer'");
    // Index 2 shows that the idle periods used up no number. A skipped number would look like a
    // lost message to a receiver that checks for gaps.
    EXPECT_EQ(Args(sent[3]), "2,'t3','v3'");

    // Another browser's sender counts from 1; sending at once, each pair
    // leaves in its own message on the caller's thread.
    CefRefPtr<TestBrowser> other(new TestBrowser(g_browserId++));
    CefRefPtr<BrowserToRenderDelayedCallHelper> atOnce(
        new BrowserToRenderDelayedCallHelper(other.get(), 150, true));
    atOnce->StartWorker();
    atOnce->AddCommand(std::string("a"), std::string("1"));
    atOnce->AddCommand(std::string("b"), std::string("2"));
    // Checked without any wait, because the messages must already be there when AddCommand
    // returns.
    ASSERT_EQ(other->main->toRenderer.size(), 2u);
    EXPECT_EQ(Args(other->main->toRenderer[0]), "1,'a','1'");
    EXPECT_EQ(Args(other->main->toRenderer[1]), "2,'b','2'");

    // Releasing a sender ends its worker's wait at once; what it still
    // held is dropped.
    CefRefPtr<BrowserToRenderDelayedCallHelper> slow(
        new BrowserToRenderDelayedCallHelper(other.get(), 600000, false));
    slow->StartWorker();
    slow->AddCommand(std::string("never"), std::string("sent"));
    QElapsedTimer stop;
    stop.start();
    slow = nullptr;
    EXPECT_LT(stop.elapsed(), 2000);
    browsertest::Drain();
    // Still the two messages sent at once; the pair held by the released sender did not follow.
    EXPECT_EQ(other->main->toRenderer.size(), 2u);
    sender->StopWorker();
}

// Every page's sender flushes on the process's one thread: a thread per
// page was started on the interface thread as each page came up, where a
// start waits on the process's stack lock.
TEST(DelayedCalls, EveryPagesPairsLeaveFromOneSharedThread)
{
    // The shared thread is started before the count is taken, or its own start would look like a
    // thread added by the first sender.
    DelayedCallHelperBase::StartFlushThread();
    const auto threads = [] {
        // On Linux this directory has one entry for each thread of the process.
        return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    const int before = threads();
    std::vector<CefRefPtr<TestBrowser>> browsers;
    std::vector<CefRefPtr<BrowserToRenderDelayedCallHelper>> senders;
    for (int i = 0; i < 4; ++i) {
        browsers.emplace_back(new TestBrowser(g_browserId++));
        senders.emplace_back(new BrowserToRenderDelayedCallHelper(browsers.back().get(), 50, false));
        senders.back()->StartWorker();
        senders.back()->AddCommand(std::string("t"), std::to_string(i));
    }
    EXPECT_EQ(threads(), before);
    for (size_t i = 0; i < browsers.size(); ++i) {
        auto& sent = browsers[i]->main->toRenderer;
        ASSERT_TRUE(bridgetest::WaitFor([&] { return sent.size() == 1; })) << i;
        // Every sender starts its own count at 1, although one thread flushes them all.
        EXPECT_EQ(Args(sent[0]), QStringLiteral("1,'t','%1'").arg(i));
    }
    senders.clear();
    // The end of the last sender does not end the thread, which belongs to the process.
    EXPECT_EQ(threads(), before);
}

// A page's end (the window's thread) stops its sender while the flush
// thread is in the middle of its flush, held (a busy machine): the stop
// returns at once, the flush ends on the flush thread, which then lets the
// sender go; nothing more is flushed.
TEST(DelayedCalls, AStopDuringAHeldFlushWaitsForNoneAndTheSenderGoesAfterIt)
{
    // State shared by the test and the sender. It is held through a shared_ptr because the sender
    // may be destroyed on the flush thread, and its destructor still writes here.
    struct Hold
    {
        std::mutex lock;
        std::condition_variable changed;
        int flushes = 0;
        bool released = false;
        // Atomic because the destructor sets it without taking the lock.
        std::atomic<bool> gone{false};
    };
    class HeldSender : public DelayedCallHelperBase
    {
    public:
        explicit HeldSender(std::shared_ptr<Hold> hold)
            : DelayedCallHelperBase(nullptr, 20, false), m_hold(std::move(hold))
        {
        }
        ~HeldSender() override
        {
            // Stops while this class is still whole: once its destructor has finished, a virtual
            // call would no longer reach its CallImpl. The test has already stopped the sender by
            // then, so stopping twice must be allowed.
            StopWorker();
            m_hold->gone = true;
        }

    protected:
        void CallImpl(Commands& batch) override
        {
            // Only flushes that carry commands are counted and held.
            if (batch.empty()) {
                return;
            }
            std::unique_lock<std::mutex> g(m_hold->lock);
            ++m_hold->flushes;
            m_hold->changed.notify_all();
            // Waiting gives up the lock, so the test can read flushes and set released meanwhile.
            // The time limit keeps a failed test from blocking the shared flush thread for good.
            m_hold->changed.wait_for(g, std::chrono::milliseconds(testsupport::Patience(5000)),
                                     [this] { return m_hold->released; });
        }

    private:
        std::shared_ptr<Hold> m_hold;
    };

    auto hold = std::make_shared<Hold>();
    CefRefPtr<HeldSender> sender(new HeldSender(hold));
    sender->StartWorker();
    sender->AddCommand(std::string("t"), std::string("v"));
    {
        std::unique_lock<std::mutex> g(hold->lock);
        // From here on the flush is known to be inside CallImpl, so the stop below surely meets a
        // flush under way. This wait turns no event loop, so the flush has to come from another
        // thread.
        ASSERT_TRUE(hold->changed.wait_for(g, std::chrono::milliseconds(testsupport::Patience(5000)),
                                           [&] { return hold->flushes == 1; }));
    }
    QElapsedTimer stopping;
    stopping.start();
    sender->StopWorker();
    // Added after the stop, so it must never be flushed; the final count of 1 proves it.
    sender->AddCommand(std::string("after"), std::string("stop"));
    // Gives up the test's reference. The object must live on, because its CallImpl is still
    // running on the flush thread.
    sender = nullptr;
    EXPECT_LT(stopping.elapsed(), 1000) << "the stop waited for the flush under way";
    // Cannot be explained by slow timing: the flush is held until released is set below, so a
    // sender gone by now was destroyed during its own flush.
    EXPECT_FALSE(hold->gone) << "the sender went during its flush";
    {
        std::lock_guard<std::mutex> g(hold->lock);
        // Set under the lock, so the change cannot fall between the waiter's check and its sleep
        // and be missed.
        hold->released = true;
    }
    hold->changed.notify_all();
    EXPECT_TRUE(bridgetest::WaitFor([&] { return hold->gone.load(); }));
    std::lock_guard<std::mutex> g(hold->lock);
    EXPECT_EQ(hold->flushes, 1);
}
