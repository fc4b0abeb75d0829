// Received records unpacked into a kept record of their type: each one must
// read exactly as it would into a fresh record, whatever came before it.
#include "codec/BodyCodec.h"
#include "imora/KeptRecord.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace kepttest {

struct Item
{
    int64_t id = 0;
    std::string text;
    std::wstring wide;
    int32_t local = 7; // never on the wire
};
IMORA_RECORD(Item, "KeptItem", 0, &Item::id, &Item::text, &Item::wide);

struct List
{
    int32_t value = 0;
    std::vector<Item> items;
    std::vector<std::string> names;
    std::vector<uint16_t> numbers;
    std::wstring title;
    int32_t seen = -1;          // never on the wire
    std::string note = "fresh"; // never on the wire
};
IMORA_RECORD(List, "KeptList", 0x130077, &List::value, imora::Count<uint32_t>(), &List::items,
             imora::Count<uint16_t>(), &List::names, imora::Count<uint8_t>(), &List::numbers, &List::title);

bool operator==(const Item& a, const Item& b)
{
    return a.id == b.id && a.text == b.text && a.wide == b.wide && a.local == b.local;
}
bool operator==(const List& a, const List& b)
{
    return a.value == b.value && a.items == b.items && a.names == b.names && a.numbers == b.numbers &&
           a.title == b.title && a.seen == b.seen && a.note == b.note;
}

} // namespace kepttest

namespace {

using kepttest::Item;
using kepttest::List;

// A list of n items whose texts run across odd lengths, other scripts and
// empty ones.
List ListOf(int n, size_t textBytes)
{
    List list;
    list.value = n;
    for (int i = 0; i < n; ++i) {
        Item item;
        item.id = 1000 + i;
        item.text = std::string(textBytes + static_cast<size_t>(i % 3), static_cast<char>('a' + i % 26));
        item.wide = i % 4 == 0 ? std::wstring() : L"\u8001\u5E08 " + std::to_wstring(i) + L" \U0001F600";
        list.items.push_back(item);
        if (i % 2 == 0) {
            list.names.push_back(i % 4 == 0 ? "" : "\xE4\xB8\xAD" + std::to_string(i));
        }
        list.numbers.push_back(static_cast<uint16_t>(i * 257));
    }
    list.title = n % 2 == 0 ? std::wstring() : std::wstring(static_cast<size_t>(n) * 3 + 1, L'\u00E9');
    return list;
}

// What Take promises: a new record's values, its vectors holding only new
// elements (the next unpack sizes them to its count).
bool AsNewButForRoom(const List& list)
{
    const List made;
    for (const Item& item : list.items) {
        if (!(item == Item{})) {
            return false;
        }
    }
    for (const std::string& name : list.names) {
        if (!name.empty()) {
            return false;
        }
    }
    for (uint16_t number : list.numbers) {
        if (number != 0) {
            return false;
        }
    }
    return list.value == made.value && list.title == made.title && list.seen == made.seen &&
           list.note == made.note;
}

std::string Packed(const List& list)
{
    std::string bytes;
    EXPECT_TRUE(imora::PackToBytes(list, bytes));
    return bytes;
}

TEST(KeptRecord, EachBodyReadsIntoTheKeptRecordAsIntoAFreshOne)
{
    // Growing, shrinking to nothing and growing again, the batch of 20 twice.
    const std::vector<std::pair<int, size_t>> bodies{{20, 22}, {3, 0},   {0, 5},   {20, 22}, {1, 255},
                                                     {40, 1},  {20, 17}, {2, 300}, {0, 0},   {20, 22}};
    const List* last = nullptr;
    bool reused = false;
    for (const auto& [n, textBytes] : bodies) {
        SCOPED_TRACE(testing::Message() << n << " items of " << textBytes << " bytes");
        const std::string bytes = Packed(ListOf(n, textBytes));
        List fresh;
        ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), fresh));

        List* kept = imora::KeptRecord<List>::Take();
        ASSERT_NE(kept, nullptr);
        reused = reused || kept == last;
        EXPECT_TRUE(AsNewButForRoom(*kept));
        ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), *kept));
        EXPECT_TRUE(*kept == fresh);
        EXPECT_EQ(Packed(*kept), bytes);

        // What a receiver leaves in it must not reach the next one.
        kept->seen = n;
        kept->note = "used by a receiver";
        for (Item& item : kept->items) {
            item.local = -1;
        }
        last = kept;
        imora::KeptRecord<List>::Give(kept);
    }
    EXPECT_TRUE(reused) << "the record given back is the one taken next";
}

TEST(KeptRecord, FlatRecordsComeBackAsNewWithTheirTextsRoom)
{
    // Numbers and texts only: kept too, so that a short body allocates
    // nothing; what a receiver left in it is gone.
    Item* first = imora::KeptRecord<Item>::Take();
    ASSERT_NE(first, nullptr);
    first->id = 9;
    first->text = std::string(200, 'r');
    first->wide = L"left by a receiver";
    first->local = -1;
    imora::KeptRecord<Item>::Give(first);
    Item* next = imora::KeptRecord<Item>::Take();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next, first);
    EXPECT_TRUE(*next == Item{});
    EXPECT_GE(next->text.capacity(), 200u);

    const std::string bytes = [] {
        Item sent;
        sent.id = 5;
        sent.text = "short";
        std::string out;
        EXPECT_TRUE(imora::PackToBytes(sent, out));
        return out;
    }();
    ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), *next));
    EXPECT_EQ(next->id, 5);
    EXPECT_EQ(next->text, "short");
    EXPECT_TRUE(next->wide.empty());
    EXPECT_EQ(next->local, 7);
    imora::KeptRecord<Item>::Give(next);
}

TEST(KeptRecord, FlatRecordsComeBackAsNewEachTimeOnEachThread)
{
    // A flat record is made new by the thread that gives it back, from what
    // that thread keeps for it: what is kept must stay as new however often
    // it is used, on a thread that gives back for the first time too.
    std::atomic<int> faults{0};
    auto rounds = [&faults](int mark) {
        for (int i = 0; i < 50; ++i) {
            Item* item = imora::KeptRecord<Item>::Take();
            if (item == nullptr || !(*item == Item{})) {
                ++faults;
                delete item;
                return;
            }
            item->id = mark * 1000 + i;
            item->text = std::string(40 + static_cast<size_t>(i), 'a' + static_cast<char>(mark));
            item->wide = std::wstring(30, L'\u00FC');
            item->local = -mark;
            imora::KeptRecord<Item>::Give(item);
        }
    };
    rounds(1);
    std::thread other(rounds, 2);
    other.join();
    rounds(3);
    EXPECT_EQ(faults.load(), 0);
    Item* last = imora::KeptRecord<Item>::Take();
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(*last == Item{});
    EXPECT_GE(last->text.capacity(), 40u);
    imora::KeptRecord<Item>::Give(last);
}

TEST(KeptRecord, RecordsGoBackAndForthBetweenThreadsWithoutBeingShared)
{
    // Each thread marks what it took; a record handed to two at once would
    // show the other's mark.
    std::atomic<int> faults{0};
    auto work = [&faults](int mark) {
        for (int i = 0; i < 20000; ++i) {
            List* list = imora::KeptRecord<List>::Take();
            if (list == nullptr) {
                ++faults;
                return;
            }
            if (!AsNewButForRoom(*list)) {
                ++faults;
            }
            list->value = mark;
            list->items.resize(static_cast<size_t>(i % 3));
            for (int k = 0; k < 50; ++k) {
                if (list->value != mark) {
                    ++faults;
                }
            }
            imora::KeptRecord<List>::Give(list);
        }
    };
    std::thread a(work, 1);
    std::thread b(work, 2);
    work(3);
    a.join();
    b.join();
    EXPECT_EQ(faults.load(), 0);
}

} // namespace
