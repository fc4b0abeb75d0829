/*
 * Checks a registry that maps a name to observers and calls their member functions, on the calling
 * thread, when the name is announced. The tests share one registry instance, so they use distinct
 * names and take their stack-allocated observers out again before returning. ListObserver records
 * the arguments it receives, while PlainObserver counts calls and can run a hook from inside one.
 * Together the tests pin down exact name matching, one callable per observer and name, argument
 * types fixed by the first registration, and changes made during an announcement or from another
 * thread.
 */
#include "bus/CallbackDelegate.h"
#include "tests/helpers/HttpTestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

CallbackDelegate* Registry()
{
    return CallbackDelegate::GetInstance();
}

// An observer of the decoration list callback: (bool, const QByteArray&).
struct ListObserver
{
    QStringList calls;
    // The bool is formatted as a number, so (true, "[1]") is stored as "1:[1]" and (false, "[]")
    // starts with "0:". Keeping text instead of a count shows which method ran and with what
    // arguments.
    void OnResponseList(bool ok, const QByteArray& json)
    {
        calls << QStringLiteral("%1:%2").arg(ok).arg(QString::fromUtf8(json));
    }
    void OnResponseListAgain(bool ok, const QByteArray& json)
    {
        calls << QStringLiteral("again %1:%2").arg(ok).arg(QString::fromUtf8(json));
    }
};

// An observer of a callback without arguments.
struct PlainObserver
{
    int calls = 0;
    // Runs inside OnCreated, after the count has gone up. It is empty by default, and calling an
    // empty std::function throws, hence the check before the call.
    std::function<void()> during;
    void OnCreated()
    {
        ++calls;
        if (during) {
            during();
        }
    }
    // Shares its counter with OnCreated, so a test that registers both has to add them up.
    void OnText(QString) { ++calls; }
    void OnCount() const { ++constCalls; }
    // Mutable so that the const OnCount can change it, and separate from calls so that a test can
    // tell which of the two methods ran.
    mutable int constCalls = 0;
};

} // namespace

TEST(CallbackDelegate, RegisterAnnounceAndRemove)
{
    // The number at the end keeps this name apart from those of the other tests. A name keeps its
    // argument types after its observers have left, so reusing one with other types would get the
    // registration refused.
    const char* name = "IDecorationManagerCallback::OnResponseList#1";
    ListObserver a;
    ListObserver b;
    Registry()->RegisterMultiDelegateCallBack(name, &a, &ListObserver::OnResponseList);
    Registry()->RegisterMultiDelegateCallBack(name, &b, &ListObserver::OnResponseList);

    Registry()->InvokeMultiDelegateCallBack(name, true, QByteArray("[1]"));
    // Checked straight after the announcement, with no event loop turning in between: the
    // observers have run by the time InvokeMultiDelegateCallBack returns.
    EXPECT_EQ(a.calls, QStringList{"1:[1]"});
    EXPECT_EQ(b.calls, QStringList{"1:[1]"});

    // A second registration of the same observer replaces its callable.
    Registry()->RegisterMultiDelegateCallBack(name, &a, &ListObserver::OnResponseListAgain);
    Registry()->InvokeMultiDelegateCallBack(name, false, QByteArray("[]"));
    // Exactly one new entry, and it is the "again" form: the observer's address identifies the
    // registration, so the old callable is gone and not called as well.
    EXPECT_EQ(a.calls, (QStringList{"1:[1]", "again 0:[]"}));

    Registry()->UnregisterMultiDelegateCallBack(name, &a);
    Registry()->InvokeMultiDelegateCallBack(name, true, QByteArray("x"));
    EXPECT_EQ(a.calls.size(), 2);
    // b was never touched, so it has seen all three announcements: "[1]", "[]" and "x".
    EXPECT_EQ(b.calls.size(), 3);

    // Removing what is not there does nothing.
    ListObserver stranger;
    // Two different misses: a known name with an observer that never joined it, then an unknown
    // name with an observer that is registered elsewhere.
    Registry()->UnregisterMultiDelegateCallBack(name, &stranger);
    Registry()->UnregisterMultiDelegateCallBack("IDecorationManagerCallback::NobodyHere", &b);
    Registry()->InvokeMultiDelegateCallBack(name, true, QByteArray("y"));
    EXPECT_EQ(b.calls.size(), 4);

    // Names are exact: another letter case is another name.
    Registry()->InvokeMultiDelegateCallBack("idecorationmanagercallback::onresponselist#1", true,
                                            QByteArray("z"));
    EXPECT_EQ(b.calls.size(), 4);
    // b lives on this test's stack and the registry outlives it, so a registration left behind
    // would point at a dead object.
    Registry()->UnregisterMultiDelegateCallBack(name, &b);
}

TEST(CallbackDelegate, ArgumentTypesAreCheckedAgainstTheNamesDelegate)
{
    // The refusals below are observed through the main log, so logging has to be ready before the
    // first one.
    httptest::EnsureLogs();
    const char* name = "IEmojiManagerCallback::OnDownloadComplete#2";
    ListObserver list;
    PlainObserver plain;
    Registry()->RegisterMultiDelegateCallBack(name, &list, &ListObserver::OnResponseList);

    // Announcing with other types must not reach an observer of (bool, QByteArray).
    Registry()->InvokeMultiDelegateCallBack(name, 1);
    Registry()->InvokeMultiDelegateCallBack(name, true, QString("text"));
    Registry()->InvokeMultiDelegateCallBack(name);
    EXPECT_TRUE(list.calls.isEmpty());
    EXPECT_TRUE(httptest::WaitForMainLog(QStringLiteral(
        "refused: argument types differ from the delegate of IEmojiManagerCallback::OnDownloadComplete#2")));
    EXPECT_TRUE(
        httptest::ReadMainLog().contains(QStringLiteral("CallbackDelegate::InvokeMultiDelegateCallBack")));

    // Nor may an observer of other types join the name.
    Registry()->RegisterMultiDelegateCallBack(name, &plain, &PlainObserver::OnCreated);
    // The refused registration shows in two ways: a log entry naming the method, and plain still
    // at 0 after an announcement with the right types has reached list.
    EXPECT_TRUE(httptest::WaitForMainLog(QStringLiteral("CallbackDelegate::RegisterMultiDelegateCallBack")));
    Registry()->InvokeMultiDelegateCallBack(name, true, QByteArray("ok"));
    EXPECT_EQ(list.calls, QStringList{"1:ok"});
    EXPECT_EQ(plain.calls, 0);

    // Explicit types let a literal announce a QString callback.
    const char* textName = "IEmojiManagerCallback::OnDownloadStart#2";
    Registry()->RegisterMultiDelegateCallBack(textName, &plain, &PlainObserver::OnText);
    // Without the explicit type, deduction from the literal would give a character type instead of
    // QString, and the announcement would not match OnText.
    Registry()->InvokeMultiDelegateCallBack<QString>(textName, "emoji.zip");
    EXPECT_EQ(plain.calls, 1);

    // Null names and observers are refused.
    Registry()->RegisterMultiDelegateCallBack(nullptr, &plain, &PlainObserver::OnCreated);
    // The class is spelled out because nullptr gives the compiler nothing to deduce the observer
    // type from.
    Registry()->RegisterMultiDelegateCallBack<PlainObserver>(textName, nullptr, &PlainObserver::OnText);
    Registry()->InvokeMultiDelegateCallBack(nullptr, 1);
    Registry()->InvokeMultiDelegateCallBack<QString>(textName, "again");
    // The second call shows that the refused null registrations left the existing entry for
    // textName intact.
    EXPECT_EQ(plain.calls, 2);
    Registry()->UnregisterMultiDelegateCallBack(name, &list);
    Registry()->UnregisterMultiDelegateCallBack(textName, &plain);
}

TEST(CallbackDelegate, AnEmptiedDelegateStaysAndAnUnknownNameCreatesNone)
{
    PlainObserver plain;
    ListObserver list;

    // Announcing an unregistered name leaves the name free for any types.
    const char* fresh = "IServiceQZRoomInputAVDataCallback::OnVDRunTimeCreated#3";
    // If this announcement had created a delegate for (int, QString), the registration of
    // OnCreated, which takes nothing, would be refused and the count below would stay 0.
    Registry()->InvokeMultiDelegateCallBack(fresh, 42, QString("x"));
    Registry()->RegisterMultiDelegateCallBack(fresh, &plain, &PlainObserver::OnCreated);
    Registry()->InvokeMultiDelegateCallBack(fresh);
    EXPECT_EQ(plain.calls, 1);

    // After the last observer left, the delegate (and its types) remain.
    Registry()->UnregisterMultiDelegateCallBack(fresh, &plain);
    Registry()->RegisterMultiDelegateCallBack(fresh, &list, &ListObserver::OnResponseList);
    // These types fit OnResponseList but not the name, which still belongs to callbacks without
    // arguments, so list was never admitted.
    Registry()->InvokeMultiDelegateCallBack(fresh, true, QByteArray("no"));
    EXPECT_TRUE(list.calls.isEmpty());
    Registry()->RegisterMultiDelegateCallBack(fresh, &plain, &PlainObserver::OnCreated);
    Registry()->InvokeMultiDelegateCallBack(fresh);
    EXPECT_EQ(plain.calls, 2);

    // Const member functions register too.
    Registry()->RegisterMultiDelegateCallBack(fresh, &plain, &PlainObserver::OnCount);
    // OnCount has replaced OnCreated for the same observer, so constCalls goes to 1 while calls
    // stays at 2.
    Registry()->InvokeMultiDelegateCallBack(fresh);
    EXPECT_EQ(plain.constCalls, 1);
    EXPECT_EQ(plain.calls, 2);
    Registry()->UnregisterMultiDelegateCallBack(fresh, &plain);
}

TEST(CallbackDelegate, ObserversMayAnnounceRegisterAndRemoveWhileAnnounced)
{
    const char* outer = "IServiceQZRoomInputAVDataCallback::OnFaceSceneObjCreated#4";
    const char* inner = "IServiceQZRoomInputAVDataCallback::OnVDRunTimeCreated#4";
    PlainObserver announcer;
    PlainObserver innerObserver;
    Registry()->RegisterMultiDelegateCallBack(inner, &innerObserver, &PlainObserver::OnCreated);

    // Announcing another name from inside an observer, on the same thread.
    announcer.during = [&] { Registry()->InvokeMultiDelegateCallBack(inner); };
    Registry()->RegisterMultiDelegateCallBack(outer, &announcer, &PlainObserver::OnCreated);
    Registry()->InvokeMultiDelegateCallBack(outer);
    EXPECT_EQ(announcer.calls, 1);
    EXPECT_EQ(innerObserver.calls, 1);
    Registry()->UnregisterMultiDelegateCallBack(outer, &announcer);

    // Changing the observers of the name being announced: whoever runs first
    // removes the other and adds a newcomer; the removed one is not called,
    // the newcomer only from the next announcement on.
    PlainObserver first;
    PlainObserver second;
    PlainObserver newcomer;
    const char* same = "IDecorationManagerCallback::OnCacheComplete#4";
    auto removeOther = [&](PlainObserver* other) {
        // other is copied because it is a parameter of the enclosing lambda and is gone once that
        // returns. The test's locals are captured by reference and outlive both hooks.
        return [&, other] {
            Registry()->UnregisterMultiDelegateCallBack(same, other);
            Registry()->RegisterMultiDelegateCallBack(same, &newcomer, &PlainObserver::OnCreated);
            // One of these two removes the observer that is running right now, and the other
            // repeats the removal above, which does nothing.
            Registry()->UnregisterMultiDelegateCallBack(same, &first);
            Registry()->UnregisterMultiDelegateCallBack(same, &second);
        };
    };
    first.during = removeOther(&second);
    second.during = removeOther(&first);
    Registry()->RegisterMultiDelegateCallBack(same, &first, &PlainObserver::OnCreated);
    Registry()->RegisterMultiDelegateCallBack(same, &second, &PlainObserver::OnCreated);
    Registry()->InvokeMultiDelegateCallBack(same);
    // The sum is tested because the test does not depend on which of the two is called first, just
    // that the one called keeps the other from running.
    EXPECT_EQ(first.calls + second.calls, 1);
    EXPECT_EQ(newcomer.calls, 0);
    Registry()->InvokeMultiDelegateCallBack(same);
    EXPECT_EQ(first.calls + second.calls, 1);
    EXPECT_EQ(newcomer.calls, 1);
    Registry()->UnregisterMultiDelegateCallBack(same, &newcomer);
    Registry()->UnregisterMultiDelegateCallBack(inner, &innerObserver);
}

TEST(CallbackDelegate, AnnouncementsRunOnTheAnnouncingThreadWhileOthersRegister)
{
    const char* name = "IDecorationManagerCallback::OnDownloadStart#5";
    struct ThreadObserver
    {
        std::atomic<int> calls{0};
        std::atomic<bool> wrongThread{false};
        // Set for the main observer alone. The churn observers keep the default id, so their
        // wrongThread can become true, but it is not examined.
        std::thread::id expected;
        void OnStart(int)
        {
            ++calls;
            if (std::this_thread::get_id() != expected) {
                wrongThread = true;
            }
        }
    };
    ThreadObserver observer;
    // Sized once and never grown, because the registry identifies observers by address.
    std::vector<ThreadObserver> churn(16);
    std::atomic<bool> stop{false};

    std::thread announcer([&] {
        // Written before the registration on the same thread, so OnStart cannot run for this
        // observer until the value is in place.
        observer.expected = std::this_thread::get_id();
        Registry()->RegisterMultiDelegateCallBack(name, &observer, &ThreadObserver::OnStart);
        for (int i = 0; i < 2000; ++i) {
            Registry()->InvokeMultiDelegateCallBack(name, i);
        }
        stop = true;
    });
    std::thread registrar([&] {
        // The flag is read just between full rounds, so every churn observer has been removed
        // again by the time this thread ends.
        while (!stop.load()) {
            for (auto& o : churn) {
                Registry()->RegisterMultiDelegateCallBack(name, &o, &ThreadObserver::OnStart);
            }
            for (auto& o : churn) {
                Registry()->UnregisterMultiDelegateCallBack(name, &o);
            }
        }
    });
    announcer.join();
    registrar.join();
    // Observers coming and going must neither drop nor repeat a call for one that stays
    // registered.
    EXPECT_EQ(observer.calls.load(), 2000);
    EXPECT_FALSE(observer.wrongThread.load());
    Registry()->UnregisterMultiDelegateCallBack(name, &observer);
}
