// The object collection and the object map, and the map made through the
// class factory of AVRTStrell8 opened with dlopen.
#include "base/ObjectMap.h"
#include "com/ComPtr.h"
#include "com/Library.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace avrt;
using com::ComPtr;

namespace {

// Checks the plain object collection, then the keyed object map, and last a map created inside the
// library loaded at run time. Small counted Items stand in for stored objects: their ids show
// order and identity, and their reference counts show who still holds them. The map is examined
// through two interfaces of one object, by key and by position, and the two views must agree after
// every change.
struct IItem : com::IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{0D3E55A1-7B21-4C0F-8E3A-2F9B1C6D4E01}");
    virtual int Id() = 0;
};

class Item : public com::ObjectRoot, public IItem
{
public:
    using Interfaces = com::InterfaceMap<IItem>;
    int Id() override { return m_id; }
    // Exposes the reference count, so tests can prove that a container took or released its hold.
    com::ULONG Count() const { return m_refCount.load(); }
    int m_id = 0;
};

using ItemPtr = ComPtr<com::ComObject<Item>>;

// The returned pointer holds the only reference, so a Count of 1 later on means that no container
// has the item any more.
ItemPtr MakeItem(int id)
{
    com::ComObject<Item>* item = nullptr;
    EXPECT_EQ(com::S_OK, com::ComObject<Item>::CreateInstance(&item));
    item->m_id = id;
    return ItemPtr(item);
}

// The pointer is borrowed: no reference is added, and the ItemPtr must outlive its use. Going
// through IItem names the base that supplies IUnknown.
com::IUnknown* Unk(const ItemPtr& item)
{
    return static_cast<IItem*>(item.Get());
}

// Returns -1 when the element cannot be had, an id no test item uses. The reference from GetAt is
// released on return, so looking does not disturb the counts.
int IdAt(com::IObjectArray* array, std::uint32_t index)
{
    ComPtr<IItem> item;
    if (com::Failed(array->GetAt(index, IItem::kIid, item.PutVoid()))) {
        return -1;
    }
    return item->Id();
}

std::vector<int> Ids(com::IObjectArray* array)
{
    std::uint32_t count = 0;
    EXPECT_EQ(com::S_OK, array->GetCount(&count));
    std::vector<int> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        out.push_back(IdAt(array, i));
    }
    return out;
}

// An array whose third GetAt fails.
class BrokenArray : public com::ObjectRoot, public com::IObjectArray
{
public:
    using Interfaces = com::InterfaceMap<com::IObjectArray>;
    // The true count is reported, so a caller walks on to index 2 and meets the failure there.
    com::HRESULT GetCount(std::uint32_t* count) override
    {
        *count = static_cast<std::uint32_t>(m_items.size());
        return com::S_OK;
    }
    com::HRESULT GetAt(std::uint32_t index, com::REFIID iid, void** out) override
    {
        if (index == 2) {
            return com::E_OUTOFMEMORY;
        }
        return Unk(m_items[index])->QueryInterface(iid, out);
    }
    std::vector<ItemPtr> m_items;
};

TEST(ObjectCollection, ListOperationsAndTheirCodes)
{
    ComPtr<com::IObjectCollection> list;
    EXPECT_EQ(com::E_INVALIDARG, CreateObjectCollection(nullptr));
    ASSERT_EQ(com::S_OK, CreateObjectCollection(list.Put()));
    void* out = nullptr;
    // The same bad position has two codes: GetAt answers E_INVALIDARG and RemoveObjectAt answers
    // E_FAIL.
    EXPECT_EQ(com::E_INVALIDARG, list->GetAt(0, IItem::kIid, &out)) << "empty";
    EXPECT_EQ(com::E_FAIL, list->RemoveObjectAt(0));
    EXPECT_EQ(com::E_INVALIDARG, list->GetCount(nullptr));
    EXPECT_EQ(com::E_INVALIDARG, list->AddObject(nullptr));
    EXPECT_EQ(com::E_INVALIDARG, list->AddFromArray(nullptr));

    auto a = MakeItem(1);
    auto b = MakeItem(2);
    auto c = MakeItem(3);
    for (const auto& item : {a, b, c}) {
        ASSERT_EQ(com::S_OK, list->AddObject(Unk(item)));
    }
    // One reference is b itself and one is the list's. The copies made for the loop above are
    // already gone.
    EXPECT_EQ(2u, b->Count());
    ASSERT_EQ(com::S_OK, list->RemoveObjectAt(1));
    EXPECT_EQ(1u, b->Count()) << "removal released the list's reference";
    EXPECT_EQ(3, IdAt(list.Get(), 1)) << "later elements keep their order";
    // Two elements are left, so index 2 is just past the end.
    EXPECT_EQ(com::E_FAIL, list->RemoveObjectAt(2));
    EXPECT_EQ((std::vector<int>{1, 3}), Ids(list.Get()));

    // Appending from arrays: an empty one adds nothing, a broken one keeps
    // what came before the failure.
    ComPtr<com::IObjectCollection> empty;
    ASSERT_EQ(com::S_OK, CreateObjectCollection(empty.Put()));
    ComPtr<com::IObjectArray> emptyArray;
    ASSERT_EQ(com::S_OK, empty.As(emptyArray));
    EXPECT_EQ(com::S_OK, list->AddFromArray(emptyArray.Get()));
    com::ComObject<BrokenArray>* broken = nullptr;
    ASSERT_EQ(com::S_OK, com::ComObject<BrokenArray>::CreateInstance(&broken));
    // Holds the array for the rest of the test, while the raw pointer is used to fill it and pass
    // it on.
    ComPtr<com::ComObject<BrokenArray>> keep(broken);
    broken->m_items = {MakeItem(7), MakeItem(8), MakeItem(9)};
    // Elements 0 and 1 were added before index 2 failed. Nothing is rolled back, so 7 and 8 stay
    // and 9 never arrives.
    EXPECT_EQ(com::E_OUTOFMEMORY, list->AddFromArray(broken));
    EXPECT_EQ((std::vector<int>{1, 3, 7, 8}), Ids(list.Get()));

    // One pointer for all three faces; the last Release frees the elements.
    ComPtr<com::IObjectArray> array;
    ComPtr<com::IUnknown> unknown;
    ASSERT_EQ(com::S_OK, list.As(array));
    ASSERT_EQ(com::S_OK, list.As(unknown));
    // Equal addresses show that the interfaces share one object rather than separate ones pointing
    // at each other.
    EXPECT_EQ(static_cast<void*>(list.Get()), static_cast<void*>(array.Get()));
    EXPECT_EQ(static_cast<void*>(list.Get()), static_cast<void*>(unknown.Get()));
    array.Reset();
    unknown.Reset();
    // Each of the three pointers keeps the list alive, so the items are released only once the
    // last one is reset.
    list.Reset();
    EXPECT_EQ(1u, a->Count());
    EXPECT_EQ(1u, c->Count());
}

class ObjectMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(com::S_OK, com::CreateObject<CObjectMap>(nullptr, IObjectMap::kIid, m_map.PutVoid()));
        // Both pointers lead to the same map: m_map works by key and m_list by position.
        ASSERT_EQ(com::S_OK, m_map.As(m_list));
    }
    // The leading colons are needed, because the member of the same name hides the free function.
    std::vector<int> Ids() { return ::Ids(m_list.Get()); }
    // Gives -1 for an absent key, so one comparison covers both the lookup and the object found.
    int IdOfKey(std::uint64_t key)
    {
        ComPtr<IItem> item;
        return com::Succeeded(m_map->QueryByKey(key, IItem::kIid, item.PutVoid())) ? item->Id() : -1;
    }

    ComPtr<IObjectMap> m_map;
    ComPtr<com::IObjectCollection> m_list;
};

TEST_F(ObjectMapTest, KeysAndPositionsStayInStep)
{
    auto seven = MakeItem(7);
    auto three = MakeItem(3);
    auto five = MakeItem(5);
    EXPECT_EQ(com::S_OK, m_map->AddByKey(7, Unk(seven)));
    EXPECT_EQ(com::S_OK, m_map->AddByKey(3, Unk(three)));
    // The largest 64-bit value is an ordinary key and not reserved as a sign for "none".
    EXPECT_EQ(com::S_OK, m_map->AddByKey(0xFFFFFFFFFFFFFFFFull, Unk(five)));
    EXPECT_EQ((std::vector<int>{7, 3, 5}), Ids()) << "the order of addition";
    // S_FALSE still counts as success under COM rules, so a test for failure alone would not
    // notice the refused key.
    EXPECT_EQ(com::S_FALSE, m_map->AddByKey(7, Unk(three)));
    EXPECT_EQ(7, IdOfKey(7)) << "a present key keeps its object";
    EXPECT_EQ(5, IdOfKey(0xFFFFFFFFFFFFFFFFull));

    struct Refused
    {
        const char* what;
        com::HRESULT got;
        com::HRESULT expected;
    };
    // The calls run here, in list order, while the array is being filled; the loop below only
    // compares their results. With three entries, position 3 is the first one past the end.
    const Refused refused[] = {
        {"AddObject", m_list->AddObject(Unk(seven)), com::E_NOTIMPL},
        {"AddFromArray", m_list->AddFromArray(m_list.Get()), com::E_NOTIMPL},
        {"RemoveObjectAt past the end", m_list->RemoveObjectAt(3), com::S_FALSE},
        {"RemoveByKey absent", m_map->RemoveByKey(4), com::S_FALSE},
        {"QueryByKey absent", m_map->QueryByKey(4, IItem::kIid, nullptr), com::E_FAIL},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(r.expected, r.got) << r.what;
    }
    // None of the refused calls may have changed the list.
    EXPECT_EQ((std::vector<int>{7, 3, 5}), Ids());

    // Position 1 belongs to key 3, the second one added.
    EXPECT_EQ(com::S_OK, m_list->RemoveObjectAt(1));
    EXPECT_EQ(-1, IdOfKey(3)) << "removing by position erased the key";
    // Only the test's own reference is left, so neither the key nor the position still holds the
    // object.
    EXPECT_EQ(1u, three->Count()) << "both sides let go";
    EXPECT_EQ(com::S_OK, m_map->RemoveByKey(7));
    EXPECT_EQ((std::vector<int>{5}), Ids());

    EXPECT_EQ(com::S_OK, m_list->Clear());
    EXPECT_EQ((std::vector<int>{}), Ids());
    EXPECT_EQ(-1, IdOfKey(0xFFFFFFFFFFFFFFFFull));
    EXPECT_EQ(1u, five->Count());
}

TEST_F(ObjectMapTest, OneObjectUnderTwoKeysLeavesOnceAndTakesTheLowerKey)
{
    auto item = MakeItem(1);
    ASSERT_EQ(com::S_OK, m_map->AddByKey(9, Unk(item)));
    ASSERT_EQ(com::S_OK, m_map->AddByKey(4, Unk(item)));
    EXPECT_EQ((std::vector<int>{1, 1}), Ids());
    // Removing 9 takes out one position, and the key erased is the lowest one that leads to the
    // same object, here 4. Key 9 therefore still finds the item through the position that is left.
    EXPECT_EQ(com::S_OK, m_map->RemoveByKey(9));
    EXPECT_EQ((std::vector<int>{1}), Ids());
    EXPECT_EQ(-1, IdOfKey(4)) << "the lower key went";
    EXPECT_EQ(1, IdOfKey(9));
    // Both pointers have to go before the map is destroyed.
    m_map.Reset();
    m_list.Reset();
    EXPECT_EQ(1u, item->Count()) << "the map's destruction released the rest";
}

// An object that answers no IUnknown.
class Faceless final : public IItem
{
public:
    // Refuses every interface, IUnknown included, which is what the map has to cope with.
    com::HRESULT QueryInterface(com::REFIID, void** out) override
    {
        *out = nullptr;
        return com::E_NOINTERFACE;
    }
    com::ULONG AddRef() override { return ++m_count; }
    // Only counts and never deletes, because the test keeps this object on the stack.
    com::ULONG Release() override { return --m_count; }
    int Id() override { return 0; }
    com::ULONG m_count = 1;
};

TEST_F(ObjectMapTest, NullOrFacelessObjectsAddNoEntry)
{
    EXPECT_EQ(com::E_INVALIDARG, m_map->AddByKey(1, nullptr));
    Faceless faceless;
    EXPECT_EQ(com::E_INVALIDARG, m_map->AddByKey(2, &faceless));
    // Back at its starting value, so the refused call kept no reference.
    EXPECT_EQ(1u, faceless.m_count);
    auto item = MakeItem(3);
    EXPECT_EQ(com::S_OK, m_map->AddByKey(1, Unk(item))) << "key 1 stayed free";
    EXPECT_EQ(com::S_OK, m_map->AddByKey(2, Unk(item))) << "key 2 stayed free";
    EXPECT_EQ((std::vector<int>{3, 3}), Ids());
}

TEST(AVRTStrell8, MakesObjectMapsThroughItsClassFactoryAndUnloads)
{
    const std::string path = AVRT_LIBRARY_PATH;
    com::Library library;
    ASSERT_EQ(com::S_OK, library.Load(path)) << library.Error();
    ASSERT_TRUE(com::Library::IsMapped(path));
    {
        ComPtr<IObjectMap> map;
        // The map is created by the library's own code, while the item stored in it comes from the
        // test program.
        ASSERT_EQ(com::S_OK,
                  library.CreateInstance(CLSID_ObjectMap, nullptr, IObjectMap::kIid, map.PutVoid()));
        auto item = MakeItem(11);
        EXPECT_EQ(com::S_OK, map->AddByKey(1, Unk(item)));
        ComPtr<com::IObjectArray> array;
        ASSERT_EQ(com::S_OK, map.As(array));
        EXPECT_EQ((std::vector<int>{11}), Ids(array.Get()));
        // A live map keeps the library in use. The block ends before the next check, so that map,
        // array and item are all released by then.
        EXPECT_EQ(com::S_FALSE, library.CanUnloadNow());
    }
    EXPECT_EQ(com::S_OK, library.CanUnloadNow());
    library.Unload();
    // Asks whether the file is still mapped into the process, which shows more than that Unload
    // returned.
    EXPECT_FALSE(com::Library::IsMapped(path));
}

} // namespace
