// Class and sub-class records at the codec: hand-made body bytes for the
// irregular cases, the enter reply's list rule, and the user-data limit on
// the receiving side.
#include "codec/BodyCodec.h"
#include "helpers/Bytes.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/SubClassRecords.h"

#include <gtest/gtest.h>

namespace {

using svctest::Hex;
using svctest::ToHex;

// EXPECT_TRUE marks the test failed but does not stop it, so after a failed pack the caller
// compares whatever bytes out then holds.
template <class R> std::string Body(const R& record)
{
    std::string out;
    EXPECT_TRUE(imora::PackToBytes(record, out));
    return out;
}

TEST(ClassRecordBytes, UserDefineDataKeyIsOneUnsignedByte)
{
    ClassUserDefineData_C2S data;
    data.context = 5;
    data.classId = 0x1A00000000000007;
    data.key = 153;
    data.value = L"é";
    // The context is set to 5 yet has no bytes here. A text is a four-byte big-endian length, the
    // UTF-8 bytes and a closing zero, with the zero counted: é is C3 A9, so the length is 3.
    EXPECT_EQ(ToHex(Body(data)), ToHex(Hex("1A 00 00 00 00 00 00 07  99  00 00 00 03 C3 A9 00")));

    ClassUserDefineData_S2C got;
    // An empty text still takes five bytes, length 1 and its zero. The key byte 99 must come back
    // as 153; read as a signed byte it would be -103.
    const std::string bytes = Hex("00 00 00 00 00 00 00 07  00 00 00 00 00 00 00 2A  99  00 00 00 01 00");
    ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), got));
    EXPECT_EQ(got.key, 153);
    EXPECT_EQ(got.uid, 42);
    EXPECT_TRUE(got.value.empty());
}

TEST(ClassRecordBytes, SubClassChatHasNoSenderAndRoleAfterTheNick)
{
    SubClassChatMsg chat;
    chat.scope = 0;
    chat.byte2 = 1;
    chat.classKey = 2;
    chat.subClassKey = 3;
    chat.senderId = 0x7777; // header only
    chat.courseRole = 4;
    chat.targetCount = 9; // the list decides
    chat.targets = {5};
    chat.nickName = L"A";
    chat.sendTimeSec = 6;
    chat.fontOption = L"";
    chat.text = L"B";
    // One target is listed, so the count goes out as 1 and not as the 9 set above. The role 04
    // stands between the nick name and the eight-byte time.
    EXPECT_EQ(ToHex(Body(chat)), ToHex(Hex("00 01  00 00 00 00 00 00 00 02  00 00 00 00 00 00 00 03"
                                           "  00 00 00 01  00 00 00 00 00 00 00 05"
                                           "  00 00 00 02 41 00  04  00 00 00 00 00 00 00 06"
                                           "  00 00 00 01 00  00 00 00 02 42 00")));

    // The latest-chat item carries the role after the nick name too.
    SubClassLatestChatMsg::MsgItem item;
    const std::string bytes = Hex("00 00 00 00 00 00 00 09  00 00 00 02 43 00  40  00 00 00 00 00 00 00 0A"
                                  "  00 00 00 01 00  00 00 00 02 44 00");
    ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), item));
    EXPECT_EQ(item.senderId, 9);
    EXPECT_EQ(item.nickName, L"C");
    EXPECT_EQ(item.courseRole, 0x40);
    EXPECT_EQ(item.sendTimeSec, 10);
    EXPECT_EQ(item.text, L"D");
}

TEST(ClassRecordBytes, DeviceStatusKeepsTheCountAsSent)
{
    UserDeviceStatusNotify notice;
    // The count takes two bytes and each text has its own length, so the empty second text is the
    // five bytes 00 00 00 01 00 and still counts as an entry.
    const std::string bytes = Hex("00 00 00 00 00 00 00 01  00 02  00 00 00 02 61 00  00 00 00 01 00");
    ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), notice));
    EXPECT_EQ(notice.count, 2);
    EXPECT_EQ(notice.statusList, (std::vector<std::wstring>{L"a", L""}));
}

// The receiving side holds the same limit: a server refuses a longer text.
TEST(ClassRecordBytes, EnterUserDataOverTheLimitDoesNotPackOrUnpack)
{
    ClassEnter3_C2S enter;
    enter.userData = std::wstring(1024, L'x');
    const std::string ok = Body(enter);
    EXPECT_FALSE(ok.empty());
    ClassEnter3_C2S back;
    EXPECT_TRUE(imora::UnpackFromBytes(ok.data(), ok.size(), back));
    EXPECT_EQ(back.userData.size(), 1024u);

    enter.userData += L'x';
    std::string tooLong;
    EXPECT_FALSE(imora::PackToBytes(enter, tooLong));
    // Same body with the text grown by one byte in place.
    std::string grown = ok;
    // The user data is the last field of the body, so its closing zero is the last byte and the
    // new x goes in just before it.
    grown.insert(grown.size() - 1, "x");
    // The length field has to grow with the text, or it would not cover the inserted byte. Counted
    // from the end there are 4 length bytes, 1025 of text and 1 zero, 1030 in all; the new length
    // is 1025 + 1 = 1026.
    imora::StoreBE(reinterpret_cast<uint8_t*>(&grown[grown.size() - 1030]), 1026, 4);
    ClassEnter3_C2S refused;
    EXPECT_FALSE(imora::UnpackFromBytes(grown.data(), grown.size(), refused));
}

TEST(ClassEnterReply, ThirdAndFourthListsCompleteTheSecondOnlyWhenTheyMatch)
{
    struct Case
    {
        size_t members, orders, infos;
        bool ordersUsed, infosUsed;
    };
    // A list matches when its size equals the number of members; longer and shorter both fail. The
    // two lists are judged apart: 3/3/2 keeps the order numbers and drops all texts. With 0/0/0
    // the sizes agree, so the reply counts as complete.
    const Case cases[] = {
        {3, 3, 3, true, true},   {3, 3, 2, true, false}, {3, 2, 3, false, true},
        {3, 0, 0, false, false}, {0, 0, 0, true, true},  {2, 4, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.members << "/" << c.orders << "/" << c.infos);
        CClassEnter2_S2C wire;
        wire.classId = 7;
        wire.memberList1.resize(1);
        wire.memberList1[0].uid = 1;
        for (size_t i = 0; i < c.members; ++i) {
            CClassEnter2_S2C::MemInfo m;
            m.uid = static_cast<int64_t>(10 + i);
            m.name = L"成员";
            wire.memberList2.push_back(m);
        }
        for (size_t i = 0; i < c.orders; ++i) {
            wire.orderNos.push_back(static_cast<int32_t>(100 + i));
        }
        for (size_t i = 0; i < c.infos; ++i) {
            // No text here is empty, so an empty info in the result means that the list was not
            // used.
            wire.infos.push_back(L"{\"user2\":" + std::to_wstring(i) + L"}");
        }
        ClassEnter_S2C out;
        // ToClassEnter tells whether both lists matched but fills out in either case, which is why
        // the checks below run for every row.
        EXPECT_EQ(imora::ToClassEnter(wire, out), c.ordersUsed && c.infosUsed);
        ASSERT_EQ(out.memberList1.size(), 1u);
        EXPECT_EQ(out.memberList1[0].orderNo, 0);
        EXPECT_TRUE(out.memberList1[0].info.empty());
        ASSERT_EQ(out.memberList2.size(), c.members);
        for (size_t i = 0; i < c.members; ++i) {
            EXPECT_EQ(out.memberList2[i].uid, static_cast<int64_t>(10 + i));
            EXPECT_EQ(out.memberList2[i].name, L"成员");
            EXPECT_EQ(out.memberList2[i].orderNo, c.ordersUsed ? static_cast<int32_t>(100 + i) : 0);
            EXPECT_EQ(out.memberList2[i].info.empty(), !c.infosUsed);
        }
    }
}

} // namespace
