// The cookie rules of one connection point, the container, and the relay of
// a callback proxy with sinks that fail or change the point mid-relay.
#include "TestInterfaces.h"
#include "com/ComPtr.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace com;

namespace {

// The second point's interface. No sink is ever advised on it; it gives the container a second
// entry to enumerate, and gives Mute something to answer that the ITicks point does not accept.
struct IOther : IUnknown
{
    static constexpr GUID kIid = ParseGuid("{3C1F7A52-0B6E-4D1A-9E27-5A4C8D2B6F04}");
};

// Stands between Source and its sinks. The lambda drops what each sink returns and OnTick itself
// answers S_OK, so a caller of Fire never learns that a sink failed.
class Proxy : public CallbackProxyBase<ITicks>
{
public:
    HRESULT OnTick(int value) override
    {
        Relay<ITicks>([value](ITicks* sink) { sink->OnTick(value); });
        return S_OK;
    }
};

// Two points in map order: ITicks, then IOther.
class Source : public ObjectRoot, public ITicksSource, public ConnectionPointContainerImpl
{
public:
    using Interfaces = InterfaceMap<ITicksSource, IConnectionPointContainer>;

    // The order of this list is the order in which EnumConnectionPoints hands the points out,
    // which the container test relies on.
    Source() { InitConnectionPoints(ObjectLock(), {ITicks::kIid, IOther::kIid}); }
    HRESULT FinalConstruct()
    {
        HRESULT hr = ComObject<Proxy>::CreateInstance(&m_proxy);
        if (Succeeded(hr)) {
            // Source keeps a raw pointer, so this reference is what keeps the proxy alive; the
            // Release in FinalRelease pairs with it.
            m_proxy->AddRef();
            // Source has more than one COM interface among its bases, so the cast names the one
            // that stands for the object.
            m_proxy->SetOwner(this, static_cast<ITicksSource*>(this));
        }
        return hr;
    }
    // Also copes with a failed FinalConstruct, where m_proxy may still be null. The late OnTick
    // has to come before Release, which may destroy the proxy.
    void FinalRelease()
    {
        if (m_proxy != nullptr) {
            if (m_fireWhileDying) {
                m_proxy->OnTick(99); // a notice that raced the last Release
            }
            m_proxy->Release();
        }
    }
    // Has no null check: it may be called only on a Source whose FinalConstruct succeeded.
    void Fire(int value) override { m_proxy->OnTick(value); }

    ComObject<Proxy>* m_proxy = nullptr;
    bool m_fireWhileDying = false;
};

// A sink that records its calls as "name:value" in a log shared by the whole test, so the log
// shows the order across sinks. m_log must be set before the first OnTick; MakeSink does that.
class Sink : public ObjectRoot, public ITicks
{
public:
    using Interfaces = InterfaceMap<ITicks>;

    HRESULT OnTick(int value) override
    {
        m_log->push_back(m_name + ":" + std::to_string(value));
        // Runs after the entry is logged, while the relay is still inside this call, so whatever
        // m_during changes on the point happens mid-relay.
        if (m_during) {
            m_during();
        }
        return m_result;
    }
    ULONG Count() const { return m_refCount.load(); }

    std::string m_name;
    std::vector<std::string>* m_log = nullptr;
    HRESULT m_result = S_OK;
    std::function<void()> m_during;
};

// An object that answers IUnknown only.
class Mute : public ObjectRoot, public IOther
{
public:
    using Interfaces = InterfaceMap<IOther>;
};

class ConnectionPointTest : public ::testing::Test
{
protected:
    // Takes three views of one Source: its own interface, its container and its ITicks point. Each
    // step needs the one before, so a failed ASSERT ends the set-up there.
    void SetUp() override
    {
        ComObject<Source>* source = nullptr;
        ASSERT_EQ(S_OK, ComObject<Source>::CreateInstance(&source));
        m_source = source;
        ASSERT_EQ(S_OK, m_source.As(m_container));
        ASSERT_EQ(S_OK, m_container->FindConnectionPoint(ITicks::kIid, m_point.Put()));
    }

    // The returned ComPtr holds the sink's only reference. A count of 1 is therefore the baseline
    // in the tests, and each Advise still in force adds one.
    ComPtr<ComObject<Sink>> MakeSink(const std::string& name)
    {
        ComObject<Sink>* sink = nullptr;
        EXPECT_EQ(S_OK, ComObject<Sink>::CreateInstance(&sink));
        sink->m_name = name;
        sink->m_log = &m_log;
        return ComPtr<ComObject<Sink>>(sink);
    }
    ULONG Advise(const ComPtr<ComObject<Sink>>& sink)
    {
        // Starts at a value no test expects as a cookie, so an Advise that left it unwritten would
        // show up.
        ULONG cookie = 77;
        EXPECT_EQ(S_OK, m_point->Advise(static_cast<ITicks*>(sink.Get()), &cookie));
        return cookie;
    }
    // The downcast is unchecked: it holds only because the fixture's point is a ConnectionPoint.
    std::size_t Slots() const { return static_cast<ConnectionPoint*>(m_point.Get())->SlotCount(); }

    ComPtr<ITicksSource> m_source;
    ComPtr<IConnectionPointContainer> m_container;
    ComPtr<IConnectionPoint> m_point;
    std::vector<std::string> m_log;
};

TEST_F(ConnectionPointTest, CookiesAreSlotsPlusOneReusedAndGrowing)
{
    auto a = MakeSink("a");
    EXPECT_EQ(0u, Slots()) << "no storage before the first Advise";
    EXPECT_EQ(1u, Advise(a));
    // The first Advise makes room for four sinks. The sink went into slot 0, hence cookie 1.
    EXPECT_EQ(4u, Slots());
    EXPECT_EQ(2u, a->Count()) << "the point holds one reference";
    EXPECT_EQ(S_OK, m_point->Unadvise(1));
    EXPECT_EQ(1u, a->Count());
    EXPECT_EQ(1u, Advise(a)) << "a freed cookie is handed out again";

    std::vector<ComPtr<ComObject<Sink>>> more;
    // Cookie 1 is taken by a, so these four sinks get 2 to 5. Cookie 5 means slot 4, which the
    // array of four (slots 0 to 3) does not have, so it has to grow.
    for (ULONG expected = 2; expected <= 5; ++expected) {
        more.push_back(MakeSink("s"));
        EXPECT_EQ(expected, Advise(more.back()));
    }
    EXPECT_EQ(8u, Slots()) << "the fifth Advise doubled the array";
    EXPECT_EQ(S_OK, m_point->Unadvise(3));
    // Slots 2, 5, 6 and 7 are empty here, and slot 2 gives cookie 3. The sink a is now advised
    // twice, under 1 and 3.
    EXPECT_EQ(3u, Advise(a)) << "the lowest empty slot comes first";

    struct Bad
    {
        ULONG cookie;
        HRESULT expected;
    };
    // With eight slots the possible cookies are 1 to 8. Zero lies below them, 9 is the first
    // above, the largest ULONG is far outside, and 6 is in range but its slot is empty.
    const Bad bad[] = {{0, CONNECT_E_NOCONNECTION},
                       {9, CONNECT_E_NOCONNECTION},
                       {0xFFFFFFFFu, CONNECT_E_NOCONNECTION},
                       {6, CONNECT_E_NOCONNECTION}};
    for (const Bad& b : bad) {
        EXPECT_EQ(b.expected, m_point->Unadvise(b.cookie)) << b.cookie;
    }
    EXPECT_EQ(S_OK, m_point->Unadvise(2));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, m_point->Unadvise(2)) << "a second Unadvise of the same cookie";
    EXPECT_EQ(8u, Slots()) << "the array never shrinks";
}

TEST_F(ConnectionPointTest, AdviseRefusals)
{
    ComObject<Mute>* mute = nullptr;
    ASSERT_EQ(S_OK, ComObject<Mute>::CreateInstance(&mute));
    ComPtr<ComObject<Mute>> keep(mute);
    ULONG cookie = 77;
    // Mute is a valid object, but its interface map has no ITicks, so the point cannot get the
    // interface it would call.
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, m_point->Advise(static_cast<IOther*>(mute), &cookie));
    EXPECT_EQ(0u, cookie);
    // Set again so that the zero checked below must come from the second call, not be left over
    // from the first.
    cookie = 77;
    EXPECT_EQ(E_POINTER, m_point->Advise(nullptr, &cookie));
    EXPECT_EQ(0u, cookie);
    auto a = MakeSink("a");
    EXPECT_EQ(E_POINTER, m_point->Advise(static_cast<ITicks*>(a.Get()), nullptr));
    EXPECT_EQ(1u, a->Count()) << "a refused Advise keeps no reference";
    EXPECT_EQ(1u, Advise(a)) << "refusals took no slot";
}

TEST_F(ConnectionPointTest, ContainerFindsAndEnumeratesPointsInMapOrder)
{
    ComPtr<IConnectionPoint> point;
    // A borrowed pointer, not null on purpose: the failed lookup must clear it. It owns no
    // reference, so overwriting it loses none.
    IConnectionPoint* raw = m_point.Get();
    EXPECT_EQ(CONNECT_E_NOCONNECTION, m_container->FindConnectionPoint(ICounter::kIid, &raw));
    EXPECT_EQ(nullptr, raw);
    EXPECT_EQ(E_POINTER, m_container->FindConnectionPoint(ITicks::kIid, nullptr));
    EXPECT_EQ(E_POINTER, m_container->EnumConnectionPoints(nullptr));
    EXPECT_EQ(E_POINTER, m_point->GetConnectionInterface(nullptr));

    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(S_OK, m_container->EnumConnectionPoints(points.Put()));
    IConnectionPoint* got[3] = {};
    ULONG fetched = 0;
    // Asking for three when two are left gives both and S_FALSE; fetched, not the result, tells
    // how many entries of got are filled.
    EXPECT_EQ(S_FALSE, points->Next(3, got, &fetched));
    ASSERT_EQ(2u, fetched);
    IID iid{};
    got[0]->GetConnectionInterface(&iid);
    EXPECT_EQ(ITicks::kIid, iid);
    got[1]->GetConnectionInterface(&iid);
    EXPECT_EQ(IOther::kIid, iid);
    ComPtr<IConnectionPointContainer> back;
    ASSERT_EQ(S_OK, got[1]->GetConnectionPointContainer(back.Put()));
    // Going from a point back to its container must give the very pointer the fixture holds, not
    // merely an equivalent one.
    EXPECT_EQ(m_container.Get(), back.Get());
    // Next hands each pointer out with a reference of its own, and got is a plain array, so they
    // are released by hand.
    got[0]->Release();
    got[1]->Release();
}

TEST_F(ConnectionPointTest, EnumConnectionsListsATwiceAdvisedSinkTwiceUnderItsFirstCookie)
{
    auto a = MakeSink("a");
    auto b = MakeSink("b");
    Advise(a);
    Advise(b);
    Advise(a);
    // The cookies were a 1, b 2, a 3. Removing b leaves a gap in slot 1 that the enumeration must
    // skip, giving two entries, both for a.
    m_point->Unadvise(2);
    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(E_POINTER, m_point->EnumConnections(nullptr));
    ASSERT_EQ(S_OK, m_point->EnumConnections(connections.Put()));
    CONNECTDATA entries[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, connections->Next(4, entries, &fetched));
    ASSERT_EQ(2u, fetched);
    for (ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(static_cast<IUnknown*>(static_cast<ITicks*>(a.Get())), entries[i].pUnk);
        // The second entry sits in slot 2 but is still reported with cookie 1, so a cookie read
        // from the enumeration does not tell two connections of one sink apart.
        EXPECT_EQ(1u, entries[i].dwCookie);
        entries[i].pUnk->Release();
    }
}

TEST_F(ConnectionPointTest, RelayCallsEverySinkInCookieOrderOnASnapshot)
{
    auto a = MakeSink("a");
    auto b = MakeSink("b");
    auto c = MakeSink("c");
    auto late = MakeSink("late");
    m_source->Fire(0);
    EXPECT_TRUE(m_log.empty()) << "no sinks, no calls";

    Advise(a);
    const ULONG bCookie = Advise(b);
    const ULONG cCookie = Advise(c);
    // The same sink again, in slot 3 with cookie 4, so one relay calls it first and last.
    Advise(a);
    a->m_result = E_FAIL; // a failing sink does not stop the relay
    // b unadvises itself and c, and advises a newcomer, while it is called.
    b->m_during = [&, done = false]() mutable {
        // Limits the changes to the first call. The flag lives inside the lambda, which is why the
        // lambda is mutable.
        if (done) {
            return;
        }
        done = true;
        EXPECT_EQ(S_OK, m_point->Unadvise(bCookie));
        EXPECT_EQ(S_OK, m_point->Unadvise(cCookie));
        // Slots 1 and 2 have just been emptied, so late gets the lower one. It must still miss the
        // relay that is running.
        Advise(late);
    };
    // c is called although b has already unadvised it, and late is not: the list of sinks was
    // fixed before the first call.
    m_source->Fire(1);
    EXPECT_EQ((std::vector<std::string>{"a:1", "b:1", "c:1", "a:1"}), m_log);

    m_log.clear();
    m_source->Fire(2);
    // late took b's freed slot (cookie 2); b and c are gone.
    EXPECT_EQ((std::vector<std::string>{"a:2", "late:2", "a:2"}), m_log);
    EXPECT_EQ(1u, b->Count()) << "the relay's snapshot let go of the unadvised sink";
    EXPECT_EQ(1u, c->Count());
}

TEST_F(ConnectionPointTest, RelayWithoutAnOwnerOrPointDoesNothing)
{
    auto a = MakeSink("a");
    Advise(a);
    ComObject<Proxy>* lone = nullptr;
    // This proxy has no owner at first, so its relay has no container to ask. The advised sink a
    // is there to show that nothing strays to it.
    ASSERT_EQ(S_OK, ComObject<Proxy>::CreateInstance(&lone));
    ComPtr<ComObject<Proxy>> keep(lone);
    lone->OnTick(1);
    ComObject<Mute>* mute = nullptr;
    ASSERT_EQ(S_OK, ComObject<Mute>::CreateInstance(&mute));
    ComPtr<ComObject<Mute>> keepMute(mute);
    lone->SetOwner(mute, static_cast<IOther*>(mute)); // no container
    lone->OnTick(2);
    EXPECT_TRUE(m_log.empty());
    // One reference is the test's and one the point's: the empty relays neither took nor dropped
    // any.
    EXPECT_EQ(2u, a->Count());
}

// A notice reaching the proxy while its owner is already being destroyed
// must neither reach the sinks nor take the owner's count back up from zero
// (which would destroy the owner a second time).
TEST_F(ConnectionPointTest, RelayDuringTheOwnersDestructionReachesNoOne)
{
    auto a = MakeSink("a");
    Advise(a);
    m_source->Fire(1);
    static_cast<ComObject<Source>*>(m_source.Get())->m_fireWhileDying = true;
    // The point and the container go first, so that resetting m_source gives up the fixture's last
    // reference and runs FinalRelease, which fires 99. An "a:99" in the log would mean that the
    // late notice got through.
    m_point.Reset();
    m_container.Reset();
    m_source.Reset();
    EXPECT_EQ((std::vector<std::string>{"a:1"}), m_log);
    EXPECT_EQ(1u, a->Count()) << "the dead owner's point let go of the sink once";
}

} // namespace
