// Ids, object templates, class factories and the loader, against a real
// component library opened with dlopen.
#include "TestInterfaces.h"
#include "com/ClassFactory.h"
#include "com/ComPtr.h"
#include "com/Library.h"
#include "com/WideString.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace com;

namespace {

// The lower-case id must come back in upper case, so formatting does not depend on how the id was
// written.
TEST(ComGuid, ParsesBraceFormBothCasesAndFormatsBack)
{
    struct Case
    {
        GUID id;
        const char* text;
    };
    const Case cases[] = {
        {COM_GUID("{5F7CB37A-B208-4E01-BE08-A3E8DD0CDBAE}"), "{5F7CB37A-B208-4E01-BE08-A3E8DD0CDBAE}"},
        {COM_GUID("{b014bc28-2efb-49f0-964f-82a67918f084}"), "{B014BC28-2EFB-49F0-964F-82A67918F084}"},
        {COM_GUID("{00000000-0000-0000-0000-000000000000}"), "{00000000-0000-0000-0000-000000000000}"},
    };
    for (const Case& c : cases) {
        // 32 hex digits, 4 dashes, 2 braces and the terminator make 39.
        char text[39] = {};
        FormatGuid(c.id, text);
        EXPECT_STREQ(c.text, text);
    }
    constexpr GUID id = ParseGuid("{5F7CB37A-B208-4E01-BE08-A3E8DD0CDBAE}");
    // As static assertions these also prove that ParseGuid works at compile time, which the kIid
    // constants rely on.
    static_assert(id.Data1 == 0x5F7CB37Au && id.Data2 == 0xB208 && id.Data3 == 0x4E01, "fields");
    static_assert(id.Data4[0] == 0xBE && id.Data4[1] == 0x08 && id.Data4[7] == 0xAE, "bytes in order");
    EXPECT_NE(cases[0].id, cases[1].id);
}

// A class that counts its construction steps, for the object templates.
struct Steps
{
    int constructed = 0;
    int released = 0;
};
// Shared by the tests of this file, so a test that reads the counts resets them first.
Steps g_steps;

// Has two interface bases, each with its own IUnknown; ICounter stands first in the map and
// therefore supplies the identity.
class Probe : public ObjectRoot, public ICounter, public ITicks
{
public:
    using Interfaces = InterfaceMap<ICounter, ITicks>;

    HRESULT FinalConstruct()
    {
        // Counted before the outcome is chosen, so a failing construction counts as well.
        ++g_steps.constructed;
        return m_fail ? E_OUTOFMEMORY : S_OK;
    }
    void FinalRelease() { ++g_steps.released; }

    int Next() override { return 1; }
    int Alive() override { return 0; }
    HRESULT OnTick(int) override { return S_OK; }

    // Static because CreateObject passes no constructor arguments; a test that sets it must set it
    // back.
    static bool m_fail;
};
bool Probe::m_fail = false;

// An outer object that aggregates a Probe and hands out its interfaces.
class Outer : public ObjectRoot, public ITicksSource
{
public:
    using Interfaces = InterfaceMap<ITicksSource>;

    // The inner object keeps the outer pointer without counting it, so this creates no reference
    // cycle. m_inner holds the inner unknown's only reference.
    HRESULT FinalConstruct() { return CreateObject<Probe>(this, IUnknown::kIid, m_inner.PutVoid()); }
    void FinalRelease() { m_inner.Reset(); }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        // The outer's own map comes first, so IUnknown and ITicksSource are answered by the outer
        // and only the rest goes to the inner object.
        const HRESULT hr = Interfaces::Query(this, iid, out);
        if (hr == S_OK) {
            AddRef();
            return hr;
        }
        return m_inner ? m_inner->QueryInterface(iid, out) : hr;
    }
    void Fire(int) override {}

    ComPtr<IUnknown> m_inner;
};

// Counts by hand instead of through ComObject, whose QueryInterface would look only at the class's
// map and not reach m_inner. It also takes no module lock, so only the inner Probe shows up in
// CanUnloadNow.
class OuterObject final : public Outer
{
public:
    ULONG AddRef() override { return ++m_refCount; }
    ULONG Release() override
    {
        const ULONG left = --m_refCount;
        if (left == 0) {
            // Drops the inner object while the outer is still whole, as the inner one holds a
            // plain pointer to it.
            FinalRelease();
            delete this;
        }
        return left;
    }
    ULONG Count() const { return m_refCount.load(); }
};

TEST(ComObjects, PlainObjectCountsQueriesAndRunsItsFinalSteps)
{
    g_steps = {};
    ComPtr<ICounter> counter;
    ASSERT_EQ(S_OK, CreateObject<Probe>(nullptr, ICounter::kIid, counter.PutVoid()));
    EXPECT_EQ(1, g_steps.constructed);

    ComPtr<ITicks> ticks;
    ASSERT_EQ(S_OK, counter.As(ticks));
    ComPtr<IUnknown> a;
    ComPtr<IUnknown> b;
    ASSERT_EQ(S_OK, counter.As(a));
    // counter and ticks point at different bases of the Probe, yet both queries must yield the
    // ICounter side's IUnknown.
    ASSERT_EQ(S_OK, ticks.As(b));
    EXPECT_EQ(a.Get(), b.Get()) << "one identity whichever face is asked";
    ComPtr<ITicksSource> none;
    EXPECT_EQ(E_NOINTERFACE, counter.As(none));
    EXPECT_FALSE(none);

    EXPECT_EQ(E_POINTER, counter->QueryInterface(ICounter::kIid, nullptr));
    a.Reset();
    b.Reset();
    ticks.Reset();
    // Three of the four references are gone; counter still holds the last.
    EXPECT_EQ(0, g_steps.released);
    counter.Reset();
    EXPECT_EQ(1, g_steps.released);
    EXPECT_EQ(S_OK, CanUnloadNow());

    // A failing FinalConstruct gives its code and no object.
    Probe::m_fail = true;
    // Starts non-null, so the check below proves that the call cleared it.
    void* out = &g_steps;
    EXPECT_EQ(E_OUTOFMEMORY, CreateObject<Probe>(nullptr, ICounter::kIid, &out));
    EXPECT_EQ(nullptr, out);
    Probe::m_fail = false;
    // The failed object was deleted and its module lock given back.
    EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST(ComObjects, AggregateSharesTheOuterIdentityAndCount)
{
    g_steps = {};
    auto* outer = new OuterObject;
    // The count must be above zero before FinalConstruct, or a query and release during it would
    // delete the outer object.
    outer->AddRef();
    ASSERT_EQ(S_OK, outer->FinalConstruct());
    EXPECT_EQ(1, g_steps.constructed);

    ICounter* counter = nullptr;
    // The outer map does not know ICounter, so the inner object answers; the face it returns
    // forwards AddRef to the outer, whose count goes from 1 to 2.
    ASSERT_EQ(S_OK, outer->QueryInterface(ICounter::kIid, reinterpret_cast<void**>(&counter)));
    EXPECT_EQ(2u, outer->Count()) << "the inner face counts on the outer object";
    IUnknown* identity = nullptr;
    // The query goes from the inner face to the outer object, which returns its own identity.
    ASSERT_EQ(S_OK, counter->QueryInterface(IUnknown::kIid, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(static_cast<ITicksSource*>(outer)), identity);
    ITicksSource* back = nullptr;
    EXPECT_EQ(S_OK, counter->QueryInterface(ITicksSource::kIid, reinterpret_cast<void**>(&back)));
    back->Release();
    identity->Release();
    counter->Release();
    EXPECT_EQ(1u, outer->Count());

    // Aggregation asks for IUnknown only.
    void* out = nullptr;
    // The id is checked before anything is created, so no second Probe appears in the counts.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CreateObject<Probe>(outer, ICounter::kIid, &out));
    EXPECT_EQ(nullptr, out);

    // The last release resets m_inner, which destroys the aggregate and runs the Probe's
    // FinalRelease.
    outer->Release();
    EXPECT_EQ(1, g_steps.released);
    EXPECT_EQ(S_OK, CanUnloadNow());
}

// A sink living in the test program; it adds up the values it is sent.
class Recorder : public ObjectRoot, public ITicks
{
public:
    using Interfaces = InterfaceMap<ITicks>;
    HRESULT OnTick(int value) override
    {
        m_seen += value;
        return S_OK;
    }
    int m_seen = 0;
};

TEST(ComLibrary, ObjectFromTheFactoryThenUnloadAndReloadWithFreshStatics)
{
    const std::string path = TEST_COMPONENT_PATH;
    // The library must not be mapped beforehand, or the checks after Unload would prove nothing.
    ASSERT_FALSE(Library::IsMapped(path));
    // The second round shows the reload: were the statics to survive dlclose, Next would not start
    // at 1 again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Library library;
        ASSERT_EQ(S_OK, library.Load(path)) << library.Error();
        EXPECT_TRUE(Library::IsMapped(path));

        ComPtr<IClassFactory> factory;
        ASSERT_EQ(S_OK, library.GetClassObject(CLSID_TestCounter, IClassFactory::kIid, factory.PutVoid()));
        EXPECT_EQ(S_FALSE, library.CanUnloadNow()) << "a live class factory holds the library";
        ComPtr<ICounter> counter;
        ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, ICounter::kIid, counter.PutVoid()));
        // From here on the counter object alone has to hold the library.
        factory.Reset();
        EXPECT_EQ(1, counter->Next()) << "statics start afresh with every load";
        EXPECT_EQ(2, counter->Next());
        EXPECT_EQ(1, counter->Alive());
        EXPECT_EQ(S_FALSE, library.CanUnloadNow());

        // Sinks of the host on a point of the library's object.
        ComPtr<ITicksSource> source;
        ASSERT_EQ(S_OK,
                  library.CreateInstance(CLSID_TestTicks, nullptr, ITicksSource::kIid, source.PutVoid()));
        ComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(S_OK, source.As(container));
        ComPtr<IConnectionPoint> point;
        ASSERT_EQ(S_OK, container->FindConnectionPoint(ITicks::kIid, point.Put()));
        ComObject<Recorder>* sink = nullptr;
        ASSERT_EQ(S_OK, ComObject<Recorder>::CreateInstance(&sink));
        // CreateInstance returns count 0. Without this reference, the release in Unadvise would
        // delete the sink before the Release below.
        sink->AddRef();
        ULONG cookie = 0;
        ASSERT_EQ(S_OK, point->Advise(static_cast<ITicks*>(sink), &cookie));
        source->Fire(5);
        EXPECT_EQ(5, sink->m_seen);
        EXPECT_EQ(S_OK, point->Unadvise(cookie));
        sink->Release();
        // A point counts on its container, so it too must go before the library can be unloaded.
        point.Reset();
        container.Reset();
        source.Reset();

        // LockServer holds the library like an object does.
        ASSERT_EQ(S_OK, library.GetClassObject(CLSID_TestCounter, IClassFactory::kIid, factory.PutVoid()));
        factory->LockServer(1);
        factory.Reset();
        counter.Reset();
        // The counter and both factories' references are gone or were dropped above, so only the
        // LockServer call is left to hold the library.
        EXPECT_EQ(S_FALSE, library.CanUnloadNow());
        ASSERT_EQ(S_OK, library.GetClassObject(CLSID_TestCounter, IClassFactory::kIid, factory.PutVoid()));
        // A new factory undoes the lock, which shows that it belongs to the library and not to the
        // factory that took it.
        factory->LockServer(0);
        factory.Reset();
        EXPECT_EQ(S_OK, library.CanUnloadNow());

        // Every smart pointer is empty by now; one that still held an object would call into
        // unmapped code when it releases.
        library.Unload();
        EXPECT_FALSE(Library::IsMapped(path)) << "dlclose unmapped the library";
    }
}

// A read-only view of the library's file (a symbolizer keeps one of each
// library whose frames it named, also after the library's close) is not
// the library loaded; its load is.
TEST(ComLibrary, AReadOnlyViewOfItsFileIsNoLoad)
{
    const std::string path = TEST_COMPONENT_PATH;
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The mapping outlives the descriptor closed below. It puts the path in the process's map list
    // without execute permission.
    void* view = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(view, MAP_FAILED);
    EXPECT_FALSE(Library::IsMapped(path));
    {
        Library library;
        ASSERT_EQ(S_OK, library.Load(path)) << library.Error();
        EXPECT_TRUE(Library::IsMapped(path));
        library.Unload();
    }
    // The view is still mapped here, so this separates it from the executable mapping that Unload
    // removed.
    EXPECT_FALSE(Library::IsMapped(path));
    ::munmap(view, 4096);
}

TEST(ComLibrary, RefusesWhatItCannotServe)
{
    Library library;
    EXPECT_EQ(E_FAIL, library.Load("/nonexistent/libnothing.so"));
    EXPECT_FALSE(library.Error().empty());
    void* out = &library;
    // After a failed Load there is no function to call; the answer is E_FAIL and out is cleared.
    EXPECT_EQ(E_FAIL, library.GetClassObject(CLSID_TestCounter, IClassFactory::kIid, &out));
    EXPECT_EQ(nullptr, out);

    ASSERT_EQ(S_OK, library.Load(TEST_COMPONENT_PATH));
    out = &library;
    // An interface id serves here as a class id that the library does not offer.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, library.GetClassObject(ICounter::kIid, IClassFactory::kIid, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_POINTER, library.GetClassObject(CLSID_TestCounter, IClassFactory::kIid, nullptr));
    // The object is created before it is asked for ITicks, so the refusal must also destroy it;
    // the next check confirms that.
    EXPECT_EQ(E_NOINTERFACE, library.CreateInstance(CLSID_TestCounter, nullptr, ITicks::kIid, &out));
    EXPECT_EQ(S_OK, library.CanUnloadNow()) << "a failed query leaves nothing alive";
}

TEST(ComWideString, LengthPrefixedTextAndEmbeddedZeros)
{
    BSTR text = SysAllocString(u"h\u00e9llo \U0001F600");
    ASSERT_NE(nullptr, text);
    // Six units for the letters and the space plus a surrogate pair give 8 units, hence 16 bytes.
    EXPECT_EQ(8u, SysStringLen(text)) << "UTF-16 units: the emoji takes two";
    EXPECT_EQ(16u, SysStringByteLen(text));
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, reinterpret_cast<char*>(text) - 4, 4);
    EXPECT_EQ(16u, prefix) << "the byte count sits right before the text";
    EXPECT_EQ(u'\0', text[8]);
    SysFreeString(text);

    const char16_t withZero[] = {u'a', u'\0', u'b'};
    // The explicit length carries the text past its inner zero; SysAllocString would stop after
    // one character.
    text = SysAllocStringLen(withZero, 3);
    EXPECT_EQ(3u, SysStringLen(text));
    EXPECT_EQ(u'b', text[2]);
    SysFreeString(text);

    // A null source gives an allocated empty string, which still has to be freed.
    text = SysAllocString(nullptr);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(0u, SysStringLen(text));
    SysFreeString(text);
    SysFreeString(nullptr);
    EXPECT_EQ(0u, SysStringLen(nullptr));
}

} // namespace
