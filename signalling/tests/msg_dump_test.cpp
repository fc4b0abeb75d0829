#include "codec/MsgDump.h"
#include "helpers/TestRecords.h"

#include <gtest/gtest.h>

using namespace svctest;

namespace {

struct Scalars
{
    uint8_t u8 = 0;
    uint8_t i8 = 0;
    uint32_t u32 = 0;
    uint32_t i32 = 0;
    float f = 0;
    double d = 0;
    std::string s;
};
IMORA_RECORD(Scalars, "Scalars", 1, &Scalars::u8, imora::As<int8_t>(&Scalars::i8), &Scalars::u32,
             imora::As<int32_t>(&Scalars::i32), &Scalars::f, &Scalars::d, &Scalars::s);

struct Lists
{
    std::vector<int8_t> bytes;
    std::vector<std::string> texts;
};
IMORA_RECORD(Lists, "Lists", 2, imora::Count<uint8_t>(), imora::As<int8_t>(&Lists::bytes),
             imora::Count<uint8_t>(), &Lists::texts);
struct UnsignedLists
{
    std::vector<uint8_t> bytes;
};
IMORA_RECORD(UnsignedLists, "UnsignedLists", 3, imora::Count<uint8_t>(), &UnsignedLists::bytes);

struct Chat
{
    uint64_t id = 0;
    std::string text;
};
IMORA_RECORD(Chat, "Chat", 0x120010, &Chat::id, &Chat::text);

} // namespace

TEST(MsgDump, ScalarTexts)
{
    Scalars s;
    s.u8 = 0xFF;
    s.i8 = 0xFF;
    s.u32 = 0xFFFFFFFF;
    s.i32 = 0xFFFFFFFF;
    s.f = 1.5f;
    s.d = 1.5;
    EXPECT_EQ(
        imora::DumpRecordText(imora::LayoutOf<Scalars>(), &s),
        R"({"K1":"255","K2":"-1","K3":"4294967295","K4":"-1","K5":"1.500000","K6":"1.500000","K7":""})");
}

TEST(MsgDump, VectorTexts)
{
    Lists l;
    l.bytes = {-1, 0, 5};
    l.texts = {"x\"y", "z"};
    EXPECT_EQ(imora::DumpRecordText(imora::LayoutOf<Lists>(), &l),
              R"({"K1":"3","K2":[-1,0,5],"K3":"2","K4":[x\"y,z]})");
    UnsignedLists u;
    u.bytes = {255, 0, 5};
    EXPECT_EQ(imora::DumpRecordText(imora::LayoutOf<UnsignedLists>(), &u), R"({"K1":"3","K2":[255,0,5]})");
}

TEST(MsgDump, PacketTextAndEscaping)
{
    Chat c;
    c.id = 7;
    c.text = "a\"b\\\x01";
    imora::RecordRef<Chat> body(c);
    EXPECT_EQ(imora::DumpPacketText(body.get_cmd_id(), body),
              "{\"cmdid\":\"0X120010\",\"K1\":{\"K1\":\"7\",\"K2\":\"a\\\"b\\\x01\"}}");
}

TEST(MsgDump, RecordVectorsAreNumberedAndCountedByTheirCountField)
{
    CTwoVectors two;
    two.id = 1;
    two.first.resize(1);
    two.first[0].msgId = 5;
    two.first[0].text1 = "q";
    two.n1 = 1;
    two.second.resize(2); // its kept count says 0: shown empty
    two.n2 = 0;
    EXPECT_EQ(imora::DumpRecordText(imora::LayoutOf<CTwoVectors>(), &two),
              R"({"K1":"1","K2":"1","K3":[{"K1":"5","K2":"0","K3":"0","K4":"q","K5":""}],"K4":"0","K5":[]})");

    // A count above the elements held is capped.
    two.n2 = 9;
    const std::string text = imora::DumpRecordText(imora::LayoutOf<CTwoVectors>(), &two);
    EXPECT_NE(text.find(R"("K4":"9","K5":[{"K1":"0","K2":"0","K3":"0","K4":"","K5":""},{"K1":"0")"),
              std::string::npos)
        << text;
}

TEST(MsgDump, WideTextsShowAsUtf8)
{
    TChatMsg msg;
    msg.value = 0x100000002ull; // shown as the wire's 32 bits
    msg.text1 = L"\u4E2D";
    EXPECT_EQ(imora::DumpRecordText(imora::LayoutOf<TChatMsg>(), &msg),
              "{\"K1\":\"0\",\"K2\":\"2\",\"K3\":\"\xE4\xB8\xAD\",\"K4\":\"\"}");
}
