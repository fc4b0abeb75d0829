// The chat manager over a real connection: what its slots send, the
// acknowledgements it sends by itself, and what reaches its sinks.
#include "codec/BodyCodec.h"
#include "helpers/ManagerFixture.h"
#include "imora/ChatMgr.h"
#include "imora/TransactBase.h"
#include "str/ImoraStr.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// The chat records as they were when their texts were wide: what a sender
// of wide texts puts on the wire, and what a receiver used to read.
namespace widechat {

// The wide twin of CChatMsg. Members stand in the order the tests fill them with braces, so moving
// one silently changes what those initialisers set.
struct Msg
{
    int64_t msgId = 0;
    int32_t value = 0;
    std::wstring text1;
    std::wstring text2;
};
// The order of the members here is their order on the wire. It has to match that of CChatMsg,
// since the two are compared byte for byte.
IMORA_RECORD(Msg, "CChatMsg", 0x120010, &Msg::msgId, &Msg::value, &Msg::text1, &Msg::text2);

struct Item
{
    int64_t msgId = 0;
    int32_t value = 0;
    int64_t senderId = 0;
    std::wstring text1;
    std::wstring text2;
};
// Command 0 marks a record that is not sent by itself; it travels only as an element of Batch
// below.
IMORA_RECORD(Item, "CBatchChatMsg::CMsgItem", 0, &Item::msgId, &Item::value, &Item::senderId, &Item::text1,
             &Item::text2);

struct Batch
{
    int32_t batchValue = 0;
    std::vector<Item> items;
};
// The count goes out as a 32-bit number right before the elements, taken from the vector's size,
// so Batch needs no member for it.
IMORA_RECORD(Batch, "CBatchChatMsg", 0x120012, &Batch::batchValue, imora::Count<uint32_t>(), &Batch::items);

} // namespace widechat

namespace {

// Counts pieces, not bytes: a two-byte character repeated 300 times gives 600 bytes. Whole pieces
// are joined, so a multi-byte character is never cut; zero times gives an empty string.
std::string Repeat(const std::string& piece, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Texts a chat carries: empty, at and past 255 bytes, other scripts, four-
// byte characters.
const std::vector<std::wstring>& WideTexts()
{
    static const std::vector<std::wstring> texts{
        L"",
        std::wstring(255, L'a'),
        std::wstring(100, L'\u8001'), // 300 bytes
        L"\u0645\u0631\u062D\u0628\u0627 \u041F\u0440\u0438\u0432\u0435\u0442 \u0130\u0131 \u00E9e\u0301",
        L"\U0001F600 \U00020000 end",
    };
    return texts;
}

// Bytes no wide sender makes: a cut sequence, a stray continuation, an
// overlong form, a surrogate, a byte that never starts one.
const std::vector<std::string>& InvalidTexts()
{
    // Static, so that two calls return the same vector: a caller below takes begin() from one call
    // and end() from another. No text holds a zero byte, so building them from literals loses
    // nothing.
    static const std::vector<std::string> texts{"ab\xC3", "\x80x", "\xE0\x80\xAF", "\xED\xA0\x80",
                                                "\xFF\xFE"};
    return texts;
}

std::string Utf8(const std::wstring& text)
{
    std::string out;
    // EXPECT, not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns a string. After a failure the caller goes on with whatever is in out.
    EXPECT_TRUE(ImoraStr::WideToUtf8(text, out));
    return out;
}

std::wstring Wide(const std::string& text)
{
    std::wstring out;
    // The conversion must report success for malformed bytes too: the invalid texts below pass
    // through here and are expected to come back with replacement characters, not as an error.
    EXPECT_TRUE(ImoraStr::Utf8ToWide(text.data(), text.size(), out));
    return out;
}

TEST(ChatTexts, TheWireIsByteForByteWhatWideTextsMadeAndReadsBackAsTheyDid)
{
    for (const std::wstring& wide : WideTexts()) {
        const std::string utf8 = Utf8(wide);
        SCOPED_TRACE(testing::Message() << utf8.size() << "-byte text " << utf8);
        // The added character makes the second text one byte longer, so the 255-byte case also
        // covers 256 bytes and the empty case also covers a single byte.
        widechat::Msg before{-5, 7, wide, wide + L"!"};
        CChatMsg now{-5, 7, utf8, utf8 + "!"};
        std::string wasBytes;
        std::string nowBytes;
        ASSERT_TRUE(imora::PackToBytes(before, wasBytes));
        ASSERT_TRUE(imora::PackToBytes(now, nowBytes));
        EXPECT_EQ(nowBytes, wasBytes);

        widechat::Batch wasBatch;
        TBatchChatMsg nowBatch;
        for (int i = 0; i < 3; ++i) {
            // Only the middle item has an empty second text. If its length were written or read
            // wrongly, the third item would shift, which is why items[2] is looked at after
            // unpacking.
            wasBatch.items.push_back(widechat::Item{i, i, 100 + i, wide, i == 1 ? L"" : wide});
            nowBatch.items.push_back(ChatBatchItem{i, i, 100 + i, utf8, i == 1 ? "" : utf8});
        }
        ASSERT_TRUE(imora::PackToBytes(wasBatch, wasBytes));
        ASSERT_TRUE(imora::PackToBytes(nowBatch, nowBytes));
        EXPECT_EQ(nowBytes, wasBytes);
        TBatchChatMsg back;
        // Crosses the two forms: bytes packed from the wide record are read into the narrow one,
        // as when the sender still uses wide texts.
        ASSERT_TRUE(imora::UnpackFromBytes(wasBytes.data(), wasBytes.size(), back));
        ASSERT_EQ(back.items.size(), 3u);
        EXPECT_EQ(back.items[2].text1, utf8);
        EXPECT_EQ(Wide(back.items[0].text2), wide);
    }
    // Bytes that are not UTF-8 are kept as received; a sink converting them
    // gets what the wide record read: U+FFFD for each byte that does not
    // start a valid sequence.
    for (const std::string& bytes : InvalidTexts()) {
        SCOPED_TRACE(testing::Message() << "invalid text " << testing::PrintToString(bytes));
        CChatMsg sent{1, 2, bytes, "b"};
        std::string wire;
        ASSERT_TRUE(imora::PackToBytes(sent, wire));
        CChatMsg now;
        widechat::Msg was;
        // Both records read the same bytes: the narrow one must keep them untouched, while the
        // wide one converts them as it reads. Converting the narrow text afterwards must give the
        // same result.
        ASSERT_TRUE(imora::UnpackFromBytes(wire.data(), wire.size(), now));
        ASSERT_TRUE(imora::UnpackFromBytes(wire.data(), wire.size(), was));
        EXPECT_EQ(now.text1, bytes);
        EXPECT_EQ(Wide(now.text1), was.text1);
        // Without this the comparison above would also hold if both conversions simply dropped the
        // bad bytes.
        EXPECT_NE(was.text1.find(L'\uFFFD'), std::wstring::npos);
    }
}

using svctest::ManagerFixture;

// Keeps copies, not the pointers it is handed: the record behind a pointer is used again for the
// next message, so a stored pointer would show later contents.
struct ChatSink : IChatSink
{
    void OnChatMsg(const TChatMsg* m) override { msgs.push_back(*m); }
    void OnChatMsgMediaConfirm(const TChatMsgMediaConfirm* m) override { confirms.push_back(*m); }
    void OnQuickOpenCourseRsp(const QuickOpenCourse_S2C* r) override { courses.push_back(*r); }
    std::vector<TChatMsg> msgs;
    std::vector<TChatMsgMediaConfirm> confirms;
    std::vector<QuickOpenCourse_S2C> courses;
};

class ChatManagerTest : public ManagerFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the chat manager is asked for only after that, and the
        // sink is added before a test pushes anything.
        ManagerFixture::SetUp();
        chat = CTransactSvc::GetChatMgr();
        ASSERT_NE(chat, nullptr);
        chat->AddSink(&sink);
    }
    // A reply the server sends last; once it is in, everything before it
    // has been handled.
    void Barrier()
    {
        QuickOpenCourse_S2C done;
        done.text = "barrier";
        // Counted before the push: if the reply came in before the count was taken, the wait would
        // look for one more that never comes. Comparing with a count also lets a test call this
        // repeatedly.
        const size_t before = sink.courses.size();
        ASSERT_TRUE(Push(done, 0));
        ASSERT_TRUE(testsupport::WaitFor([&]() { return sink.courses.size() > before; }));
    }

    IChatMgr* chat = nullptr;
    ChatSink sink;
};

TEST_F(ChatManagerTest, ChatMessageReachesSinksAndIsAcknowledgedToItsSender)
{
    CChatMsg msg;
    msg.msgId = 42;
    msg.value = -2;
    msg.text1 = u8"\u4f60\u597d";
    msg.text2 = "b";
    ASSERT_TRUE(Push(msg, 7, 555));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return sink.msgs.size() == 1; }));
    EXPECT_EQ(sink.msgs[0].context, 7u);
    EXPECT_EQ(sink.msgs[0].senderId, 555);
    EXPECT_EQ(sink.msgs[0].targetId, 0);
    EXPECT_EQ(sink.msgs[0].value, 0xFFFFFFFEull); // widened with zeros
    EXPECT_EQ(sink.msgs[0].text1, u8"\u4f60\u597d");

    CChatMsgAck ack;
    SPacketHead head{};
    ASSERT_TRUE(Received(0x120011, ack, &head));
    EXPECT_EQ(ack.msgId, 42);
    EXPECT_EQ(ack.status, 1);
    EXPECT_EQ(head.context, 7u);
    // The acknowledgement goes back to the sender of the message, under the context the message
    // came with.
    EXPECT_EQ(head.dst_id, 555u);
}

TEST_F(ChatManagerTest, EachMessageReachesSinksAsSentWhateverMessageCameBefore)
{
    // Messages are unpacked into the record the last one was delivered in:
    // long texts, then empty ones, other scripts, back to long; each from
    // another sender and context, each acknowledged with its own id.
    struct Case
    {
        int64_t msgId;
        int32_t value;
        std::string text1;
        std::string text2;
        uint32_t context;
        uint64_t sender;
    };
    // The fifth case takes the id, context and sender to their limits: a sender of all ones reads
    // as -1 in the signed senderId. The fourth has sender 0, which must still be acknowledged.
    const std::vector<Case> cases{
        {1, 7, Repeat(u8"\u00E9", 300), Repeat("{\"font\":1}", 9), 11, 501},
        {2, 0, "", "", 0, 502},
        {-3, -1, u8"\u8001\u5E08\u597D", "", 12, 503},
        {4, 1, "", "b", 13, 0},
        {0x7FFFFFFFFFFFFFFF, 2, Repeat("x", 64), Repeat(u8"\U0001F600", 20), 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFF},
        {6, 3, "s", "t", 14, 506},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        CChatMsg msg;
        msg.msgId = c.msgId;
        msg.value = c.value;
        msg.text1 = c.text1;
        msg.text2 = c.text2;
        ASSERT_TRUE(Push(msg, c.context, c.sender));
        // Waiting here before the next push keeps the messages apart, so that case i is both
        // message i in the sink and acknowledgement i on the server.
        ASSERT_TRUE(testsupport::WaitFor([&]() { return sink.msgs.size() == i + 1; }));
        SCOPED_TRACE(testing::Message() << "message " << i);
        const TChatMsg& got = sink.msgs[i];
        EXPECT_EQ(got.msgId, c.msgId);
        // Two casts, since the value is widened without its sign: -1 becomes 0xFFFFFFFF. A direct
        // cast to 64 bits would give sixteen F digits and not match.
        EXPECT_EQ(got.value, static_cast<uint64_t>(static_cast<uint32_t>(c.value)));
        EXPECT_EQ(got.text1, c.text1);
        EXPECT_EQ(got.text2, c.text2);
        EXPECT_EQ(got.context, c.context);
        EXPECT_EQ(got.senderId, static_cast<int64_t>(c.sender));
        EXPECT_EQ(got.targetId, 0);

        CChatMsgAck ack;
        SPacketHead head{};
        // The last argument picks which packet of this command to read, counting from 0.
        ASSERT_TRUE(Received(0x120011, ack, &head, i));
        EXPECT_EQ(ack.msgId, c.msgId);
        EXPECT_EQ(head.context, c.context);
        EXPECT_EQ(head.dst_id, c.sender);
    }
}

TEST_F(ChatManagerTest, BatchIsAcknowledgedWithItsHighestIdAndDeliveredItemByItem)
{
    TBatchChatMsg batch;
    batch.batchValue = 3;
    // The low bytes 5, 0 and 7 give senders 105, 100 and 107 and texts m5, m0 and m7. The middle
    // id is negative when signed, so a signed comparison would wrongly pick 7 as the highest.
    for (uint64_t id : {5ull, 0x8000000000000000ull, 7ull}) {
        ChatBatchItem item;
        item.msgId = static_cast<int64_t>(id);
        item.value = static_cast<int32_t>(id & 0xFF);
        item.senderId = static_cast<int64_t>(100 + (id & 0xFF));
        item.text1 = "m" + std::to_string(id & 0xFF);
        batch.items.push_back(item);
    }
    ASSERT_TRUE(Push(batch, 9, 1));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return sink.msgs.size() == 3; }));
    const int64_t senders[] = {105, 100, 107};
    for (size_t i = 0; i < 3; ++i) {
        // The context 9 of the batch is not passed on to the items; only the acknowledgement
        // carries it. The sender likewise comes from the item, not from the header's 1.
        EXPECT_EQ(sink.msgs[i].context, 0u);
        EXPECT_EQ(sink.msgs[i].senderId, senders[i]);
        EXPECT_EQ(sink.msgs[i].text1, batch.items[i].text1);
    }
    CChatMsgAck ack;
    SPacketHead head{};
    ASSERT_TRUE(Received(0x120011, ack, &head));
    EXPECT_EQ(static_cast<uint64_t>(ack.msgId), 0x8000000000000000ull); // compared unsigned
    EXPECT_EQ(head.context, 9u);
    EXPECT_EQ(head.dst_id, 1u);

    // An empty batch is acknowledged with 0 and reaches no sink; a
    // received acknowledgement reaches none either.
    ASSERT_TRUE(Push(TBatchChatMsg(), 0, 2));
    CChatMsgAck echoed;
    echoed.msgId = 1;
    ASSERT_TRUE(Push(echoed, 0, 2));
    // Neither push should add a message, so there is no count to wait for; only a later reply
    // shows that both have been handled.
    Barrier();
    EXPECT_EQ(sink.msgs.size(), 3u);
    ASSERT_TRUE(Received(0x120011, ack, &head, 1));
    EXPECT_EQ(ack.msgId, 0);
    EXPECT_EQ(head.dst_id, 2u);
}

TEST_F(ChatManagerTest, EachBatchReachesSinksAsSentWhateverBatchCameBefore)
{
    // Batches are unpacked into the record the last one left: shrinking,
    // emptied, grown, past the size kept and back.
    const std::vector<std::pair<int, size_t>> batches{{20, 22}, {3, 0},    {0, 0}, {1, 255},
                                                      {20, 9},  {400, 60}, {2, 1}, {20, 22}};
    // The sink is never emptied between batches, so this is a running total: 20, 23, 23, 24, 44,
    // 444, 446, 466.
    size_t expected = 0;
    for (const auto& [n, textChars] : batches) {
        SCOPED_TRACE(testing::Message() << n << " items of " << textChars << " characters");
        TBatchChatMsg batch;
        batch.batchValue = n;
        for (int i = 0; i < n; ++i) {
            ChatBatchItem item;
            item.msgId = i + 1;
            item.value = n;
            item.senderId = 1000 + i;
            // Lengths vary by up to two characters within a batch, so neighbouring items differ.
            // The character takes two bytes: 22 characters give texts of 44, 46 and 48 bytes.
            item.text1 = Repeat(u8"\u00E9", textChars + static_cast<size_t>(i % 3));
            item.text2 = i % 2 == 0 ? std::string() : u8"\u8001\u5E08" + std::to_string(i);
            batch.items.push_back(item);
        }
        const size_t before = sink.msgs.size();
        ASSERT_TRUE(Push(batch, 0, 3));
        Barrier();
        expected += static_cast<size_t>(n);
        // ASSERT, because the loop below indexes the sink by these counts and would read past its
        // end if items were missing.
        ASSERT_EQ(sink.msgs.size(), expected);
        for (int i = 0; i < n; ++i) {
            const TChatMsg& got = sink.msgs[before + static_cast<size_t>(i)];
            EXPECT_EQ(got.senderId, 1000 + i);
            EXPECT_EQ(got.value, static_cast<uint64_t>(n));
            EXPECT_EQ(got.text1, batch.items[static_cast<size_t>(i)].text1);
            EXPECT_EQ(got.text2, batch.items[static_cast<size_t>(i)].text2);
        }
    }
}

TEST_F(ChatManagerTest, SinksReadEachTextAsItsSenderWroteIt)
{
    std::vector<std::string> texts;
    for (const std::wstring& wide : WideTexts()) {
        texts.push_back(Utf8(wide));
    }
    texts.insert(texts.end(), InvalidTexts().begin(), InvalidTexts().end());
    TBatchChatMsg batch;
    for (size_t i = 0; i < texts.size(); ++i) {
        CChatMsg msg;
        msg.msgId = static_cast<int64_t>(i);
        msg.text1 = texts[i];
        // The second text runs through the list backwards, so valid and invalid texts meet in one
        // record: with ten texts, message 0 pairs the empty one with the last invalid one.
        msg.text2 = texts[texts.size() - 1 - i];
        ASSERT_TRUE(Push(msg, 0, 40));
        batch.items.push_back(ChatBatchItem{static_cast<int64_t>(i), 0, 41, msg.text1, msg.text2});
    }
    ASSERT_TRUE(Push(batch, 0, 41));
    Barrier();
    ASSERT_EQ(sink.msgs.size(), 2 * texts.size());
    for (size_t i = 0; i < sink.msgs.size(); ++i) {
        // The single messages come first and the batch items after them, both in list order. With
        // ten texts, entry 13 is batch item 3; senders 40 and 41 tell the two ways apart.
        const size_t k = i % texts.size();
        SCOPED_TRACE(testing::Message() << (i < texts.size() ? "message " : "batch item ") << k);
        EXPECT_EQ(sink.msgs[i].senderId, i < texts.size() ? 40 : 41);
        EXPECT_EQ(sink.msgs[i].text1, texts[k]);
        EXPECT_EQ(sink.msgs[i].text2, texts[texts.size() - 1 - k]);
    }
}

TEST_F(ChatManagerTest, RequestsCarryTheirHeaderValues)
{
    TChatMsg msg;
    msg.context = 3;
    msg.targetId = 777;
    msg.value = 0x100000007ull; // only the lower 32 bits travel
    msg.text1 = "hi";
    EXPECT_EQ(chat->SendChatMsg(&msg), 0);
    CChatMsg wire;
    SPacketHead head{};
    ASSERT_TRUE(Received(0x120010, wire, &head));
    EXPECT_EQ(wire.msgId, 0);
    EXPECT_EQ(wire.value, 7);
    EXPECT_EQ(wire.text1, "hi");
    // Context and target travel in the packet head, not in the body, so they are checked there.
    EXPECT_EQ(head.context, 3u);
    EXPECT_EQ(head.dst_id, 777u);

    TChatMsgMediaConfirm confirm;
    confirm.context = 4;
    confirm.targetId = 778;
    confirm.value = -1;
    confirm.text = L"ok";
    EXPECT_EQ(chat->SendChatMsgMediaConfirm(&confirm), 0);
    TChatMsgMediaConfirm confirmWire;
    ASSERT_TRUE(Received(0x120013, confirmWire, &head));
    EXPECT_EQ(confirmWire.value, -1);
    EXPECT_EQ(head.context, 4u);
    EXPECT_EQ(head.dst_id, 778u);

    QuickOpenCourse_C2S course;
    course.context = 9; // never sent
    course.value1 = 1;
    course.text3 = L"c";
    EXPECT_EQ(chat->QuickOpenCourse(&course), 0);
    QuickOpenCourse_C2S courseWire;
    ASSERT_TRUE(Received(0x120100, courseWire, &head));
    EXPECT_EQ(head.context, 0u);
    EXPECT_EQ(courseWire.value1, 1);
    EXPECT_EQ(courseWire.text3, L"c");
}

TEST_F(ChatManagerTest, MediaConfirmationKeepsTheSenderAndQuickOpenCourseKeepsUtf8)
{
    TChatMsgMediaConfirm confirm;
    confirm.context = 6; // both ways: the record's context is the header's
    confirm.value = 2;
    confirm.text = L"\u597d";
    confirm.targetId = 99; // not on the wire's body; the header decides
    ASSERT_TRUE(Push(confirm, 6, 321));
    QuickOpenCourse_S2C course;
    course.result = 1;
    course.text = "\xE5\xA5\xBD";
    ASSERT_TRUE(Push(course, 6));
    // The course was pushed after the confirmation, so once it is in, the confirmation has been
    // handled too and can be checked without a wait of its own.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return sink.courses.size() == 1; }));
    ASSERT_EQ(sink.confirms.size(), 1u);
    EXPECT_EQ(sink.confirms[0].context, 6u);
    EXPECT_EQ(sink.confirms[0].senderId, 321);
    EXPECT_EQ(sink.confirms[0].targetId, 0);
    EXPECT_EQ(sink.confirms[0].text, L"\u597d");
    // Pushed with context 6 but delivered with 0: unlike the confirmation, this record does not
    // take its context from the header.
    EXPECT_EQ(sink.courses[0].context, 0u);
    EXPECT_EQ(sink.courses[0].text, "\xE5\xA5\xBD");
}

TEST_F(ChatManagerTest, SinkListAndHandlerTable)
{
    // The handler of 0x120100 sits at index 256 of the range.
    CTransacBase* m = mgr()->manager(ManagerSlot::Chat);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->cmd_ranges().size(), 1u);
    // Index is the command's offset from 0x120000, so 288 entries reach up to 0x12011F, and index
    // 0x10 below is the chat message 0x120010.
    EXPECT_EQ(m->cmd_ranges()[0].handlers.size(), 288u);
    EXPECT_NE(m->cmd_ranges()[0].handlers[0x10].convert, nullptr);

    // Added twice, removed once: not called any more.
    ChatSink other;
    chat->AddSink(&other);
    chat->AddSink(&other);
    chat->RemoveSink(&other);
    chat->RemoveSink(&other);
    CChatMsg msg;
    ASSERT_TRUE(Push(msg, 0, 5));
    ASSERT_TRUE(testsupport::WaitFor([&]() { return sink.msgs.size() == 1; }));
    EXPECT_TRUE(other.msgs.empty());
    // Without sinks the message is still acknowledged.
    chat->RemoveSink(&sink);
    ASSERT_TRUE(Push(msg, 0, 6));
    CChatMsgAck ack;
    SPacketHead head{};
    // No sink is left to show that the message came in, so the acknowledgement itself is the sign.
    // Index 1, because the message from sender 5 was acknowledged first.
    ASSERT_TRUE(Received(0x120011, ack, &head, 1));
    EXPECT_EQ(head.dst_id, 6u);
}

} // namespace
