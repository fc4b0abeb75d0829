// Every record of the session managers through the one codec: a filled
// record packs, unpacks into a fresh one and packs to the same bytes; a few
// records against bytes written out by hand from the body formats; the
// count a field cannot hold is refused.
#include "codec/BodyCodec.h"
#include "helpers/Bytes.h"
#include "helpers/SmallestBody.h"
#include "imora/ChatRecords.h"
#include "imora/ConnectRecords.h"
#include "imora/FTransRecords.h"
#include "imora/SessionRecordTable.h"
#include "imora/SessionRecords.h"
#include "imora/StatisRecords.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>

namespace {

using imora::FieldBinding;
using imora::RecordLayout;
using imora::Shape;
using svctest::Hex;
using svctest::ToHex;

// Deterministic values for every member: numbers count up, texts mix ASCII
// and Chinese, vectors get three elements (records two).
void Fill(const RecordLayout& layout, void* record, uint64_t& n)
{
    for (const auto& f : layout.fields) {
        switch (f->shape) {
        case Shape::Number:
            f->setNumber(record, 0x0102030405060708ull * ++n);
            break;
        case Shape::String: {
            const std::string text = "t" + std::to_string(++n) + "\xE4\xB8\xAD";
            f->setText(record, text.data(), text.size());
            break;
        }
        case Shape::Record:
            Fill(*f->subLayout(), f->sub(record), n);
            break;
        case Shape::NumberVector: {
            ASSERT_TRUE(f->resize(record, 3));
            auto* bytes = static_cast<uint8_t*>(f->data(record));
            for (size_t i = 0; i < 3 * f->storageWidth; ++i) {
                bytes[i] = static_cast<uint8_t>(++n * 37);
            }
            break;
        }
        case Shape::StringVector:
            ASSERT_TRUE(f->resize(record, 3));
            for (size_t i = 0; i < 3; ++i) {
                const std::string text = "e" + std::to_string(++n);
                f->setElemText(record, i, text.data(), text.size());
            }
            break;
        case Shape::RecordVector:
            ASSERT_TRUE(f->resize(record, 2));
            for (size_t i = 0; i < 2; ++i) {
                Fill(*f->subLayout(), f->elem(record, i), n);
            }
            break;
        case Shape::Fixed:
        case Shape::Count:
            break;
        }
    }
}

TEST(ManagerRecords, EveryRecordRoundTripsThroughTheCodec)
{
    const auto& table = imora::SessionRecordTable();
    EXPECT_EQ(table.size(), 89u);
    std::set<const RecordLayout*> seen;
    for (const imora::RecordEntry& entry : table) {
        const RecordLayout& layout = *entry.layout;
        SCOPED_TRACE(layout.typeName + " / " + layout.wireName);
        EXPECT_TRUE(seen.insert(entry.layout).second) << "listed twice";
        EXPECT_EQ(entry.direction == imora::RecordDirection::Item, layout.cmdId == 0);

        auto original = layout.create();
        ASSERT_TRUE(original);
        uint64_t n = 0;
        Fill(layout, original->get_body(), n);
        std::string first;
        ASSERT_TRUE(imora::PackToBytes(layout, original->get_body(), first));
        EXPECT_GE(first.size(), imora::MinWireBytes(layout));

        auto copy = layout.create();
        imora::ByteReader reader(first.data(), first.size());
        ASSERT_TRUE(imora::UnpackRecord(reader, layout, copy->get_body()));
        EXPECT_EQ(reader.remaining(), 0u);
        std::string second;
        ASSERT_TRUE(imora::PackToBytes(layout, copy->get_body(), second));
        EXPECT_EQ(ToHex(second), ToHex(first));

        // One byte short never decodes.
        if (!first.empty()) {
            auto cut = layout.create();
            imora::ByteReader shortReader(first.data(), first.size() - 1);
            EXPECT_FALSE(imora::UnpackRecord(shortReader, layout, cut->get_body()));
        }
    }
}

TEST(ManagerRecords, SmallestBodyOfEveryRecordIsExact)
{
    for (const imora::RecordEntry& entry : imora::SessionRecordTable()) {
        svctest::ExpectSmallestBodyIsExact(*entry.layout);
    }
}

template <class T> std::string Packed(const T& record)
{
    std::string out;
    EXPECT_TRUE(imora::PackToBytes(record, out));
    return ToHex(out);
}

// Bytes written out by hand from the format letters: big-endian numbers, a
// string as its length counting the closing zero, the bytes, the zero; a
// count field as the number of elements at its own width.
TEST(ManagerRecords, HandWrittenBytes)
{
    EXPECT_EQ(Packed(CLbsConnect_C2S_V2()), ToHex(Hex("00000000 00 00 0000000000000000")));

    CLogin_C2S login;
    login.account = L"20001";
    login.onlineState = 3;
    login.text.clear();
    EXPECT_EQ(Packed(login), ToHex(Hex("00 00000006 3230303031 00 00000000 03 00000001 00")));

    CConnect_C2S connect;
    connect.clientVersion = L"1.2";
    connect.hardwareAddress = "00-1A";
    connect.osFlag = 1;
    EXPECT_EQ(Packed(connect), ToHex(Hex("00000001 00000004 312E32 00 00000006 30302D3141 00 01")));

    // value2 travels after the text, value3 before it.
    Complaint_C2S complaint;
    complaint.id1 = 1;
    complaint.id2 = 2;
    complaint.kind = 3;
    complaint.value1 = 1;
    complaint.value2 = 2;
    complaint.value3 = 3;
    complaint.text = L"\u4e2d";
    EXPECT_EQ(Packed(complaint), ToHex(Hex("0000000000000001 0000000000000002 03 00000001 00000003"
                                           " 00000004 E4B8AD 00 00000002")));

    PushCommonUserMsgAck_C2S ack;
    ack.idCount = 9; // not what goes out
    ack.msgIds = {5, -1};
    EXPECT_EQ(Packed(ack), ToHex(Hex("02 0000000000000005 FFFFFFFFFFFFFFFF")));

    CChatMsgAck chatAck;
    chatAck.msgId = static_cast<int64_t>(0x8000000000000000ull);
    chatAck.status = 1;
    EXPECT_EQ(Packed(chatAck), ToHex(Hex("8000000000000000 0001")));

    UserTextLog_C2S log;
    log.logType = 2;
    EXPECT_EQ(Packed(log), ToHex(Hex("0002 00000001 00")));

    RequestWebLogs_C2S web;
    web.kind = 1;
    web.userIds = {7, 8, 9};
    web.text = "x";
    web.value = -1;
    EXPECT_EQ(Packed(web), ToHex(Hex("01 00000003 0000000000000007 0000000000000008 0000000000000009"
                                     " 00000002 78 00 FFFFFFFF")));

    EXPECT_EQ(Packed(CGetDateTime_C2S()), "");
}

TEST(ManagerRecords, HandWrittenBytesDecode)
{
    // Two test addresses, in wire order, and the figures after them.
    const std::string cfg = Hex("00000002 00000009 31302E302E302E3100 00000009 31302E302E302E3200"
                                " 1F90 02 0005 00000064 0400 000000C8 0800 01 FFFFFFFF");
    GetNetTestCfg_S2C net;
    ASSERT_TRUE(imora::UnpackFromBytes(cfg.data(), cfg.size(), net));
    EXPECT_EQ(net.TestIPNum, 2);
    EXPECT_EQ(net.VecTestIP, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(net.Port, 8080);
    EXPECT_EQ(net.TestType, 2);
    EXPECT_EQ(net.RunTime, 5);
    EXPECT_EQ(net.SendBandwidth, 100);
    EXPECT_EQ(net.SendSize, 1024);
    EXPECT_EQ(net.ReceiveBandwidth, 200);
    EXPECT_EQ(net.ReceiveSize, 2048);
    EXPECT_EQ(net.WorkingMode, 1);
    EXPECT_EQ(net.Reserved, -1);

    // An empty push notice still carries its flag and text.
    const std::string push = Hex("01 00 00000003 6869 00");
    PushCommonUserMsgNotify_S2C notice;
    ASSERT_TRUE(imora::UnpackFromBytes(push.data(), push.size(), notice));
    EXPECT_EQ(notice.moreMessages, 1);
    EXPECT_EQ(notice.msgCount, 0);
    EXPECT_TRUE(notice.items.empty());
    EXPECT_EQ(notice.text, L"hi");

    // The quick-open-course text stays the bytes received.
    const std::string quick = Hex("00000000 00000001 00000004 E4B8AD 00");
    QuickOpenCourse_S2C course;
    ASSERT_TRUE(imora::UnpackFromBytes(quick.data(), quick.size(), course));
    EXPECT_EQ(course.text, "\xE4\xB8\xAD");

    // An LBS reply: servers with their ports, the HTTP list with its counts.
    const std::string lbs = Hex("00000000 00000002 7F000001 00000002 1770 1771 0A000002 00000000"
                                " 0001 01 7F000001 01 01BB");
    CLbsConnect_S2C_V2 reply;
    ASSERT_TRUE(imora::UnpackFromBytes(lbs.data(), lbs.size(), reply));
    ASSERT_EQ(reply.servers.size(), 2u);
    EXPECT_EQ(reply.servers[0].address, 0x7F000001u);
    EXPECT_EQ(reply.servers[0].ports, (std::vector<uint16_t>{6000, 6001}));
    EXPECT_TRUE(reply.servers[1].ports.empty());
    ASSERT_EQ(reply.httpServers.size(), 1u);
    EXPECT_EQ(reply.httpCount, 1);
    EXPECT_EQ(reply.httpServers[0].scheme, 1);
    EXPECT_EQ(reply.httpServers[0].portCount, 1);
    EXPECT_EQ(reply.httpServers[0].ports, std::vector<uint16_t>{443});
}

// A list longer than its count field can say is refused, not sent with a
// cut count.
TEST(ManagerRecords, ListsLongerThanTheirCountFieldAreRefused)
{
    PushCommonUserMsgAck_C2S ack;
    ack.msgIds.assign(255, 1);
    std::string out;
    EXPECT_TRUE(imora::PackToBytes(ack, out));
    EXPECT_EQ(static_cast<uint8_t>(out[0]), 0xFF);
    ack.msgIds.push_back(2);
    EXPECT_FALSE(imora::PackToBytes(ack, out));

    HttpServerAddr http;
    http.ports.assign(256, 80);
    EXPECT_FALSE(imora::PackToBytes(http, out));
}

} // namespace
