// The class message records of the board, storage, chat, order, settings and
// hand-up sets: one round trip over every declaration, driven by a table that
// also holds each command's id and which header values travel with it, and
// hand-made bytes for the records whose wire form is not a plain copy.

#include "cipher/PacketCipher.h"
#include "codec/BodyCodec.h"
#include "codec/MsgDump.h"
#include "codec/PacketParser.h"
#include "helpers/Bytes.h"
#include "helpers/FillRecord.h"
#include "helpers/LogCapture.h"
#include "helpers/SmallestBody.h"
#include "imora/ClassBoardRecords.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassHandUpRecords.h"
#include "imora/ClassOrderRecords.h"
#include "imora/ClassSettingsRecords.h"
#include "imora/ClassStorageRecords.h"
#include "task/mbFactory.h"

#include <ace/Message_Block.h>
#include <cstring>
#include <gtest/gtest.h>

using namespace svctest;

namespace {

// What a row expects of the context when a header value is copied into a record and back out to a
// fresh header. With Zero nothing comes through; with Both the same number comes out that went in.
enum class Ctx
{
    Zero = 1, // header context 0 out, record context 0 in
    Both,     // the record's context out, the header's in
};
enum class Sender
{
    None = 1,
    FromHeader, // senderId holds the packet's sender on receipt
};

// One record type and the values its layout is held to. The expectations are written out by hand
// rather than read from the layout, so a changed declaration shows up as a mismatch instead of
// agreeing with itself.
struct Row
{
    const char* name;
    // Holds the address of what LayoutOf returns, so that layout has to live as long as the table.
    const imora::RecordLayout* layout;
    // Not unique among the rows: a request and its reply mostly share one id, as 0x130120 does for
    // ClassMemHandUp_C2S and ClassMemHandUp_S2C.
    uint32_t cmdId;
    Ctx ctx;
    Sender sender;
};

// The type is given once and serves both as text for the failure trace and as the template
// argument. The last two arguments are bare enumerator names, which the macro qualifies with Ctx::
// and Sender::.
#define ROW(T, cmd, ctx, sender)                                                                             \
    Row                                                                                                      \
    {                                                                                                        \
#T, &imora::LayoutOf < T>(), cmd, Ctx::ctx, Sender::sender                                           \
    }

// Two tests walk this table, so a record declared elsewhere is covered by them once it has a row
// here. Take the id from the protocol and not from the name: ChangeBookRequest_C2S pairs with
// ChangeBookConfirm_S2C under 0x130145, while ChangeBookConfirm_C2S pairs with
// ChangeBookRequest_S2C under 0x130146. ClassChatMsg shows both header rules at once: its context
// goes in and out, and its sender is filled in on receipt.
const Row kRows[] = {
    // Books, whiteboard data and class data.
    ROW(SetBookCurrentPage_C2S, 0x13014c, Zero, None),
    ROW(SetBookCurrentPage_S2C, 0x13014c, Zero, None),
    ROW(SetBookCurrentPageNotify_S2C, 0x13014d, Zero, None),
    ROW(SetBookScrollbarPos_C2S, 0x13014e, Zero, None),
    ROW(SetBookScrollbarPos_S2C, 0x13014e, Zero, None),
    ROW(SetBookScrollbarPosNotify_S2C, 0x13014f, Zero, None),
    ROW(WhiteboardDataNotify_S2C, 0x130155, Zero, FromHeader),
    ROW(GetInfoWriteOnBoard_C2S, 0x130156, Zero, None),
    ROW(AddInfoWriteOnBoard_C2S, 0x130157, Zero, None),
    ROW(AddInfoWriteOnBoard_S2C, 0x130157, Zero, None),
    ROW(DelInfoWriteOnBoard_C2S, 0x130158, Zero, None),
    ROW(DelInfoWriteOnBoard_S2C, 0x130158, Zero, None),
    ROW(EditInfoWriteOnBoard_C2S, 0x130159, Zero, None),
    ROW(EditInfoWriteOnBoard_S2C, 0x130159, Zero, None),
    ROW(ClearInfoWriteOnBoard_C2S, 0x13015a, Zero, None),
    ROW(ClearInfoWriteOnBoard_S2C, 0x13015a, Zero, None),
    ROW(ClassDataNotify_S2C, 0x130150, Zero, FromHeader),
    ROW(GetClassData_C2S, 0x13015f, Zero, None),
    ROW(AddClassData_C2S, 0x130151, Zero, None),
    ROW(AddClassData_S2C, 0x130151, Zero, None),
    ROW(DelClassData_C2S, 0x130152, Zero, None),
    ROW(DelClassData_S2C, 0x130152, Zero, None),
    ROW(EditClassData_C2S, 0x130153, Zero, None),
    ROW(EditClassData_S2C, 0x130153, Zero, None),
    ROW(ClearClassData_C2S, 0x130154, Zero, None),
    ROW(ClearClassData_S2C, 0x130154, Zero, None),
    // Storage, transfer data and reports.
    ROW(GeneralNotice_C2S, 0x1300f0, Zero, None),
    ROW(GeneralNotice_S2C, 0x1300f0, Zero, None),
    ROW(GeneralNoticeNotify_S2C, 0x1300f1, Zero, None),
    ROW(AddGeneralStorage_C2S, 0x1300f3, Zero, None),
    ROW(AddGeneralStorage_S2C, 0x1300f3, Zero, None),
    ROW(DelGeneralStorage_C2S, 0x1300f4, Zero, None),
    ROW(DelGeneralStorage_S2C, 0x1300f4, Zero, None),
    ROW(GetGeneralStorage_C2S, 0x1300f5, Zero, None),
    ROW(GetGeneralStorage_S2C, 0x1300f5, Zero, None),
    ROW(ConsistentStorageNotify_S2C, 0x1300f8, Zero, None),
    ROW(AddConsistentStorage_C2S, 0x1300f9, Zero, None),
    ROW(AddConsistentStorage_S2C, 0x1300f9, Zero, None),
    ROW(DelConsistentStorage_C2S, 0x1300fa, Zero, None),
    ROW(DelConsistentStorage_S2C, 0x1300fa, Zero, None),
    ROW(GetConsistentStorage_C2S, 0x1300fb, Zero, None),
    ROW(ClassTransferData_C2S, 0x1300e0, Both, None),
    ROW(ClassTransferData_S2C, 0x1300e0, Both, None),
    ROW(ClassTransferDataNotify, 0x1300e1, Both, None),
    ROW(ClassCommPlayBackReq_C2S, 0x130300, Both, None),
    ROW(ClassCommPlayBackReq_S2C, 0x130300, Both, None),
    ROW(ClassCommPlayBackNotice, 0x130301, Both, None),
    ROW(ClassReportWallStat_C2S, 0x130183, Zero, None),
    ROW(ClassReportWallStat_S2C, 0x130183, Zero, None),
    ROW(ClassReportRBIData_C2S, 0x130193, Zero, None),
    ROW(ClassReportRBIData_S2C, 0x130193, Zero, None),
    ROW(ClassGetUserStar_C2S, 0x130192, Zero, None),
    ROW(ClassGetUserStar_S2C, 0x130192, Zero, None),
    ROW(ClassModifyUserName_C2S, 0x130200, Zero, None),
    ROW(ClassModifyUserName_S2C, 0x130200, Zero, None),
    ROW(ClassModifyUserNameNotify, 0x130201, Zero, None),
    // Chat, board strokes, pages and quizzes.
    ROW(ClassChatMsg, 0x130016, Both, FromHeader),
    ROW(ClassLatestChatMsg, 0x130023, Both, None),
    ROW(ClassChatMsgMediaConfirm, 0x130024, Both, FromHeader),
    ROW(ClassPrelectBoardData, 0x130017, Both, FromHeader),
    ROW(ClassPencilPos, 0x130018, Both, FromHeader),
    ROW(ClassDocPage, 0x130019, Both, FromHeader),
    ROW(ClassInteractMaterialPage_C2S, 0x13001d, Both, None),
    ROW(ClassInteractMaterialPage_S2C, 0x13001d, Both, None),
    ROW(ClassInteractMaterialPageNotify, 0x13001e, Both, None),
    ROW(ClassInteractMaterialNotify_S2C, 0x13001c, Both, None),
    ROW(ClassQuestion, 0x130021, Both, None),
    ROW(ClassAnswer, 0x130022, Both, FromHeader),
    // AV quality, orders, SDK room ids and course notices.
    ROW(GetClassAVQuaReportInterval_C2S, 0x130026, Both, None),
    ROW(GetClassAVQuaReportInterval_S2C, 0x130026, Both, None),
    ROW(ClassAVQualityData, 0x130027, Both, None),
    ROW(GetClassAVQuaDataConf_C2S, 0x130028, Both, None),
    ROW(GetClassAVQuaDataConf_S2C, 0x130028, Both, None),
    ROW(SetClassAVQuaDataConf_C2S, 0x130029, Both, None),
    ROW(SetClassAVQuaDataConf_S2C, 0x130029, Both, None),
    ROW(GetClassOrderList_C2S, 0x130030, Both, None),
    ROW(GetClassOrderList_S2C, 0x130030, Both, None),
    ROW(DelClassOrderNotify, 0x130038, Zero, None),
    ROW(UpdateClassOrderNotify, 0x13003a, Both, None),
    ROW(GetSDKRoomID_C2S, 0x13003b, Both, None),
    ROW(GetSDKRoomID_S2C, 0x13003b, Both, None),
    ROW(SDKRoomIDChangeNotify, 0x13003c, Both, None),
    ROW(FreeSDKRoomIDNotify, 0x13003d, Zero, None),
    ROW(SetSDKRoomIDs_C2S, 0x13003f, Both, None),
    ROW(SetSDKRoomIDs_S2C, 0x13003f, Both, None),
    ROW(PurchaseCourseNotify, 0x130051, Both, None),
    ROW(SubscribeNotify_S2C, 0x130170, Both, None),
    ROW(CourseMsgNotify, 0x130053, Both, None),
    ROW(RecommCourseNotifyTea_S2C, 0x13005b, Both, None),
    ROW(RecommCourseNotifyStu_S2C, 0x13005c, Both, None),
    ROW(AgreeRecommCourse_C2S, 0x13005d, Both, None),
    // Class settings and AV engine control.
    ROW(CClassGetCommSet_C2S, 0x130001, Zero, None),
    ROW(ClassCommSet, 0x130002, Both, None),
    ROW(ClassCommSet_S2C, 0x130001, Both, None),
    ROW(GetMediaConfig_C2S, 0x130004, Zero, None),
    ROW(GetMediaConfig_S2C, 0x130004, Zero, None),
    ROW(GetClassMaxLiveUserNum_C2S, 0x13000e, Both, None),
    ROW(GetClassMaxLiveUserNum_S2C, 0x13000e, Both, None),
    ROW(GetAliveClassNum_C2S, 0x13000f, Both, None),
    ROW(GetAliveClassNum_S2C, 0x13000f, Both, None),
    ROW(SetAVSDKRatio_C2S, 0x130100, Both, None),
    ROW(SetAVSDKRatio_S2C, 0x130100, Both, None),
    ROW(GetAVSDKRatio_C2S, 0x130101, Both, None),
    ROW(GetAVSDKRatio_S2C, 0x130101, Both, None),
    ROW(GetAVSDKType_C2S, 0x130104, Zero, None),
    ROW(GetAVSDKType_S2C, 0x130104, Zero, None),
    ROW(ConfirmAVSDKList_C2S, 0x130114, Both, None),
    ROW(SwitchAVSDK_C2S, 0x130117, Both, None),
    ROW(SwitchAVSDKNotify, 0x130118, Both, None),
    ROW(ChangeAVSDKList_C2S, 0x13011c, Both, None),
    ROW(ChangeAVSDKList_S2C, 0x13011c, Both, None),
    ROW(QZSDKListChangeNotify_New, 0x13011d, Both, None),
    // Hand-up, microphone queue, rights, books, pens and history.
    ROW(ClassMemHandUp_C2S, 0x130120, Both, None),
    ROW(ClassMemHandUp_S2C, 0x130120, Both, None),
    ROW(ClassMemHandDown_C2S, 0x130121, Both, None),
    ROW(ClassMemHandDown_S2C, 0x130121, Both, None),
    ROW(ChangeMicQueue_C2S, 0x130122, Both, None),
    ROW(ChangeMicQueue_S2C, 0x130122, Both, None),
    ROW(MicQueueChangeNotify, 0x130123, Both, None),
    ROW(MicQueueChangeNotify3, 0x130125, Both, None),
    ROW(ChangeUserRight_C2S, 0x13002a, Zero, None),
    ROW(ChangeUserRight_S2C, 0x13002a, Zero, None),
    ROW(ChangeUserRightNotify, 0x13002b, Zero, None),
    ROW(ChangeBookRequest_C2S, 0x130145, Zero, None),
    ROW(ChangeBookConfirm_S2C, 0x130145, Zero, FromHeader),
    ROW(ChangeBookConfirm_C2S, 0x130146, Zero, None),
    ROW(ChangeBookRequest_S2C, 0x130146, Zero, None),
    ROW(GetPenColor_C2S, 0x13015b, Zero, None),
    ROW(GetPenColor_S2C, 0x13015b, Zero, None),
    ROW(EnterClassroomHistoryNotify_C2S, 0x130143, Zero, None),
    ROW(EnterClassroomHistoryNotify_S2C, 0x130144, Both, None),
    ROW(ClassDotData_C2S, 0x130020, Both, None),
};
#undef ROW

// The record comes as a bare pointer, so nothing checks that it is of the layout's type; the
// caller must pass a matching pair. A failed pack is reported with the type name but does not stop
// the test, and the caller then compares whatever was written so far.
std::string Pack(const imora::RecordLayout& layout, const void* rec)
{
    std::string out;
    EXPECT_TRUE(imora::PackToBytes(layout, rec, out)) << layout.typeName;
    return out;
}

// Reports only whether the record could be read. The reader is dropped afterwards without a look
// at its position, so bytes left over are not noticed here; callers that care compare a repacked
// copy.
bool Unpack(const imora::RecordLayout& layout, const std::string& bytes, void* rec)
{
    imora::ByteReader reader(bytes.data(), bytes.size());
    return imora::UnpackRecord(reader, layout, rec);
}

// Gives the first binding for the field, or null when the record has none. The layout keeps
// ownership, so the pointer is good only while the layout lives.
const imora::HeaderBinding* FindHeader(const imora::RecordLayout& layout, imora::HeaderField field)
{
    for (const auto& h : layout.header) {
        if (h->field == field) {
            return h.get();
        }
    }
    return nullptr;
}

} // namespace

// Works through layouts alone, with no static record type, which is why records are made by
// create() and compared by their bytes and their dump. A round trip cannot see a mistake made the
// same way in both directions, such as two swapped fields; the tests with hand-written bytes pin
// the order down.
TEST(ClassMsgRecords, EveryRecordRoundTripsAndCarriesItsHeaderValues)
{
    LogCapture log;
    for (const Row& row : kRows) {
        // Puts the record's name on any failure in this pass of the loop; without it a failing
        // line would not tell which row it was.
        SCOPED_TRACE(row.name);
        const imora::RecordLayout& layout = *row.layout;
        EXPECT_EQ(layout.cmdId, row.cmdId);

        auto sent = layout.create();
        // Starts again at 0 for every row, so the seed a record is filled from does not depend on
        // its place in the table.
        uint64_t seed = 0;
        Fill(layout, sent->get_body(), seed);
        const std::string bytes = Pack(layout, sent->get_body());
        EXPECT_GE(bytes.size(), imora::MinWireBytes(layout));

        auto received = layout.create();
        // Fatal, so a record that cannot be read back ends the whole test and the rows after it
        // are not tried.
        ASSERT_TRUE(Unpack(layout, bytes, received->get_body()));
        // The records have no common comparison to use here, so the received one is packed again
        // and its bytes are held against the first packing. Hex keeps a mismatch readable.
        EXPECT_EQ(ToHex(Pack(layout, received->get_body())), ToHex(bytes));
        EXPECT_EQ(imora::DumpRecordText(layout, received->get_body()),
                  imora::DumpRecordText(layout, sent->get_body()));

        // Every list, string and nested record is bounded by the bytes present.
        if (!bytes.empty()) {
            // A new record, so nothing read earlier can help. With 16 bytes packed, 15 are offered
            // and must be refused. A record with no body is left out by the condition: for it
            // size() - 1 would wrap round, substr would give the same empty string, and the read
            // would rightly succeed.
            auto cut = layout.create();
            EXPECT_FALSE(Unpack(layout, bytes.substr(0, bytes.size() - 1), cut->get_body()));
        }

        // Header values: the context travels both ways or not at all, the
        // sender only into the records that keep it, never out.
        SPacketHead in{};
        // Values with differing bytes, so a swapped or shortened copy shows: the sender cut to 32
        // bits would read 0x55667788.
        in.context = 0x0A0B0C0D;
        in.src_id = 0x1122334455667788;
        // Goes into the record that was just read, so the header's values have to replace what
        // Fill and the round trip left in those members.
        imora::HeaderToRecord(in, *received);
        SPacketHead out{};
        imora::HeaderToPacket(*received, out);
        // The value passes through two copies, header to record and record to header, and only the
        // end is looked at. A 0 for a Zero row therefore says that the context was dropped, not at
        // which of the two steps.
        EXPECT_EQ(out.context, row.ctx == Ctx::Both ? 0x0A0B0C0Du : 0u);
        // The record may well hold a sender by now, yet the outgoing header must stay at 0; the
        // sending side sets its own.
        EXPECT_EQ(out.src_id, 0u);
        EXPECT_EQ(out.dst_id, 0u);
        const imora::HeaderBinding* sender = FindHeader(layout, imora::HeaderField::Sender);
        if (row.sender == Sender::FromHeader) {
            // Fatal because the binding is used on the next line.
            ASSERT_NE(sender, nullptr);
            EXPECT_EQ(sender->get(received->get_body()), 0x1122334455667788u);
        } else {
            // The binding itself must be missing, so giving a record a sender binding means
            // changing its row to FromHeader as well.
            EXPECT_EQ(sender, nullptr);
        }
    }
}

// Uses the same table as the round trip, so a new row is checked here without any further edit.
TEST(ClassMsgRecords, SmallestBodyOfEveryRecordIsExact)
{
    for (const Row& row : kRows) {
        ExpectSmallestBodyIsExact(*row.layout);
    }
}

TEST(ClassMsgRecords, EmptyRecordsAndEmptyListsSendTheirCountsAsZero)
{
    // These two records have no body fields and pack to nothing, though the table marks both as
    // carrying a context: that value travels in the packet header and adds no bytes here.
    const GetClassAVQuaDataConf_C2S conf;
    EXPECT_EQ(Pack(imora::LayoutOf<GetClassAVQuaDataConf_C2S>(), &conf), "");
    const GetAVSDKRatio_C2S ratio;
    EXPECT_EQ(Pack(imora::LayoutOf<GetAVSDKRatio_C2S>(), &ratio), "");

    AddInfoWriteOnBoard_C2S add;
    add.classId = 5;
    add.page = 2;
    // What was not set is still sent, as zeros. The body is 15 bytes: class id 5 in the first
    // eight, page 2 in the two bytes at offset 11, and a closing pair of zeros.
    EXPECT_EQ(ToHex(Pack(imora::LayoutOf<AddInfoWriteOnBoard_C2S>(), &add)),
              ToHex(Hex("00 00 00 00 00 00 00 05  00 00  00  00 02  00 00")));

    // An item without bytes still keeps its words.
    ClassPrelectBoardData board;
    board.items.resize(1);
    board.items[0].firstWord = 7;
    board.items[0].secondWord = -1;
    const std::string bytes = Pack(imora::LayoutOf<ClassPrelectBoardData>(), &board);
    // The count of 1 stands in the last four bytes of the first line. The item itself then takes
    // 12 bytes: 7, then -1 as FF FF FF FF, then a length of 0 with no data behind it.
    EXPECT_EQ(ToHex(bytes), ToHex(Hex("00 00 00 00 00 00 00 00  00 00 00 00  00 00 00 00  00  00 00 00 01"
                                      "00 00 00 07  FF FF FF FF  00 00 00 00")));
    ClassPrelectBoardData back;
    ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), back));
    // Fatal, since the checks below index the first item.
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_EQ(back.items[0].secondWord, -1);
    EXPECT_TRUE(back.items[0].data.empty());
    EXPECT_TRUE(back.data.empty());

    ChangeBookRequest_C2S book;
    book.classId = 1;
    // An empty text is not zero bytes long on the wire. Its length counts the terminator, so it
    // goes out as length 1 and one 00 byte, unlike an empty list, which is a bare count of 0.
    EXPECT_EQ(ToHex(Pack(imora::LayoutOf<ChangeBookRequest_C2S>(), &book)),
              ToHex(Hex("00 00 00 00 00 00 00 01  00 00 00 01 00")));
}

// Fields whose wire order differs from the record's.
TEST(ClassMsgRecords, ReorderedFieldsTravelInBodyOrder)
{
    ClassQuestion q;
    q.value1 = 1;
    q.value2 = 2;
    // Set third but sent last. Eight different bytes make it plain where the value landed and in
    // which byte order.
    q.value3 = 0x0A0B0C0D0E0F1011;
    q.kind = 3;
    q.text1 = L"a";
    q.texts = {L"b"};
    q.values = {-1, 2};
    // After the two ids and the kind byte come the text "a" with length 2, a second text left
    // empty, the list holding "b", and the two signed bytes, where -1 is FF. value3 closes the
    // body.
    const std::string question = Hex("00 00 00 00 00 00 00 01  00 00 00 00 00 00 00 02  03"
                                     "00 00 00 02 61 00  00 00 00 01 00"
                                     "00 00 00 01  00 00 00 02 62 00"
                                     "00 00 00 02  FF 02"
                                     "0A 0B 0C 0D 0E 0F 10 11");
    EXPECT_EQ(ToHex(Pack(imora::LayoutOf<ClassQuestion>(), &q)), ToHex(question));
    ClassQuestion qBack;
    // Reads the hand-written bytes and not the packed ones, so packing and unpacking are each held
    // to the same outside reference.
    ASSERT_TRUE(imora::UnpackFromBytes(question.data(), question.size(), qBack));
    EXPECT_EQ(qBack.value3, 0x0A0B0C0D0E0F1011);
    EXPECT_EQ(qBack.kind, 3);
    EXPECT_EQ(qBack.texts, std::vector<std::wstring>{L"b"});
    EXPECT_EQ(qBack.values, (std::vector<int8_t>{-1, 2}));

    const std::string purchase = Hex("07  00 00 00 00 00 00 00 01  00 00 00 00 00 00 00 02"
                                     "00 00 00 00 00 00 00 03  00 00 00 00 00 00 00 04"
                                     "00 00 00 02 78 00  00 00 00 01 00  01");
    PurchaseCourseNotify p;
    ASSERT_TRUE(imora::UnpackFromBytes(purchase.data(), purchase.size(), p));
    EXPECT_EQ(p.firstByte, 7);
    EXPECT_EQ(p.lastByte, 1);
    // The four ids are 1 to 4 in body order, so the last one being 4 shows that the first byte was
    // taken before them and none was skipped.
    EXPECT_EQ(p.id4, 4);
    EXPECT_EQ(p.text1, L"x");
    SubscribeNotify_S2C s;
    // The same bytes serve a second record of the same wire form. Its last byte is right only if
    // every field ahead of it takes as many bytes as in PurchaseCourseNotify.
    ASSERT_TRUE(imora::UnpackFromBytes(purchase.data(), purchase.size(), s));
    EXPECT_EQ(s.lastByte, 1);

    const std::string pen = Hex("00 00 00 00  00 00 00 00 00 00 00 09  00 00 FF 00");
    GetPenColor_S2C c;
    ASSERT_TRUE(imora::UnpackFromBytes(pen.data(), pen.size(), c));
    // The eight-byte value comes before the colour in the body. The final four bytes, 00 00 FF 00,
    // read as 0x00FF00.
    EXPECT_EQ(c.color, 0x00FF00);
    EXPECT_EQ(c.value, 9);
    EXPECT_EQ(ToHex(Pack(imora::LayoutOf<GetPenColor_S2C>(), &c)), ToHex(pen));
}

// Raw narrow text: the page text's bytes pass unchanged, UTF-8 or not.
TEST(ClassMsgRecords, DocumentPageTextTravelsByteForByte)
{
    ClassDocPage page;
    page.classId = 1;
    page.pageCount = 2;
    page.curPage = 1;
    // These four bytes are not valid UTF-8, since C4 must be followed by a continuation byte and
    // E3 is none. A trip through wide text would change them, so this fails if the field is ever
    // treated like the other texts.
    page.pageText = "\xC4\xE3\xBA\xC3";
    // The text's length is 5, four bytes and the terminator. Page count 2 and current page 1 take
    // two bytes each just before it.
    const std::string bytes = Hex("00 00 00 00 00 00 00 01  00 00 00 00 00 00 00 00  00  00 02  00 01"
                                  "00 00 00 05 C4 E3 BA C3 00");
    EXPECT_EQ(ToHex(Pack(imora::LayoutOf<ClassDocPage>(), &page)), ToHex(bytes));
    ClassDocPage back;
    ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), back));
    EXPECT_EQ(back.pageText, "\xC4\xE3\xBA\xC3");
}

// Count members the caller fills never reach the wire; counts kept on receipt
// are what the body said, or the list's size where the record says so.
TEST(ClassMsgRecords, CountsKeptOrReplacedByTheListSize)
{
    ClassTransferData_C2S transfer;
    transfer.classId = 1;
    transfer.srcSubClassId = 2;
    transfer.broadcastType = 3;
    // The three counts are set to 5 on purpose, while the lists hold two, no and one entries. The
    // expected bytes carry 2, 0 and 1, so the lists alone decide what is sent.
    transfer.targetSubClassCount = 5;
    transfer.targetSubClassIds = {10, 11};
    transfer.targetUserCount = 5;
    transfer.transferTypeCount = 5;
    transfer.transferTypes = {7};
    transfer.key = L"k";
    transfer.value = L"v";
    EXPECT_EQ(ToHex(Pack(imora::LayoutOf<ClassTransferData_C2S>(), &transfer)),
              ToHex(Hex("00 00 00 00 00 00 00 01  00 00 00 00 00 00 00 02  03"
                        "00 00 00 02  00 00 00 00 00 00 00 0A  00 00 00 00 00 00 00 0B"
                        "00 00 00 00"
                        "00 00 00 01  00 07"
                        "00 00 00 02 6B 00  00 00 00 02 76 00")));

    ChangeAVSDKList_C2S list;
    list.classId = 1;
    // Here the count is a single byte, 02 and not the 5 set above, followed by the types 12 and 8
    // as 0C 08.
    list.sdkCount = 5;
    list.sdkTypes = {12, 8};
    EXPECT_EQ(ToHex(Pack(imora::LayoutOf<ChangeAVSDKList_C2S>(), &list)),
              ToHex(Hex("00 00 00 00 00 00 00 01  02  0C 08")));

    ClassReportWallStat_C2S wall;
    // The list is empty, so the two count bytes are 00 00 in spite of the 1.
    wall.count = 1;
    EXPECT_EQ(ToHex(Pack(imora::LayoutOf<ClassReportWallStat_C2S>(), &wall)),
              ToHex(Hex("00 00 00 00 00 00 00 00  00 00")));

    const std::string media = Hex("00 00 00 00  00 00 00 00 00 00 00 01  00 00 00 02  02"
                                  "00 00 00 03  00 00 00 04");
    // On receipt the count member is filled in: the single byte 02 ahead of the values gives count
    // 2 and the four-byte values 3 and 4.
    GetMediaConfig_S2C config;
    ASSERT_TRUE(imora::UnpackFromBytes(media.data(), media.size(), config));
    EXPECT_EQ(config.count, 2);
    EXPECT_EQ(config.values, (std::vector<int32_t>{3, 4}));

    const std::string sdks = Hex("00 00 00 00 00 00 00 09  00 00 00 00 00 00 00 04  02  0C 08");
    QZSDKListChangeNotify_New notify;
    ASSERT_TRUE(imora::UnpackFromBytes(sdks.data(), sdks.size(), notify));
    EXPECT_EQ(notify.cid_, 9);
    EXPECT_EQ(notify.source_uid_, 4);
    EXPECT_EQ(notify.sdk_num_, 2);
    EXPECT_EQ(notify.vec_sdk_, (std::vector<int8_t>{12, 8}));

    const std::string stars = Hex("00 00 00 00  00 00 00 00 00 00 00 01  00 02"
                                  "00 00 00 00 00 00 00 05  00 00 00 03"
                                  "00 00 00 00 00 00 00 06  00 00 00 00");
    ClassGetUserStar_S2C star;
    ASSERT_TRUE(imora::UnpackFromBytes(stars.data(), stars.size(), star));
    // The two-byte count 00 02 is kept and matches the list. Each entry is 12 bytes, an eight-byte
    // id and a four-byte number of stars.
    EXPECT_EQ(star.count, 2);
    ASSERT_EQ(star.items.size(), 2u);
    EXPECT_EQ(star.items[0].stars, 3u);

    // Three queue members with a speaker count of 1; an empty queue; a
    // negative count, which the codec reads as an empty list.
    const std::string head = "00 00 00 00 00 00 00 05  00  00 00 00 00 00 00 00 00  00 01";
    // Each member is an eight-byte id and a text. The first name is one character of three UTF-8
    // bytes, so its length is 4 with the terminator; the third name is empty and has length 1.
    // That the third id reads as 3 shows that both names before it were measured correctly.
    const std::string three = Hex((head + "00 00 00 03"
                                          "00 00 00 00 00 00 00 01  00 00 00 04 E5 BC A0 00"
                                          "00 00 00 00 00 00 00 02  00 00 00 02 62 00"
                                          "00 00 00 00 00 00 00 03  00 00 00 01 00")
                                      .c_str());
    MicQueueChangeNotify3 queue;
    ASSERT_TRUE(imora::UnpackFromBytes(three.data(), three.size(), queue));
    EXPECT_EQ(queue.speakerCount, 1);
    EXPECT_EQ(queue.memberCount, 3);
    ASSERT_EQ(queue.members.size(), 3u);
    EXPECT_EQ(queue.members[0].name, L"\u5F20");
    EXPECT_EQ(queue.members[2].userId, 3);
    // FF FF FF FF is -1 as a signed count and is accepted as an empty list. A count that is
    // positive but too large is a different case and is refused, as the last test shows.
    for (const char* count : {"00 00 00 00", "FF FF FF FF"}) {
        const std::string bytes = Hex((head + count).c_str());
        MicQueueChangeNotify3 empty;
        // A stale value, so that 0 afterwards must have been written by the read. For the negative
        // count it also shows that the member takes the list's size and not the -1 from the body.
        empty.memberCount = 9;
        ASSERT_TRUE(imora::UnpackFromBytes(bytes.data(), bytes.size(), empty)) << count;
        EXPECT_EQ(empty.memberCount, 0) << count;
        EXPECT_TRUE(empty.members.empty());
    }
}

// The general store's get reply sends its entries without owners; the
// consistent store's notice sends them with theirs.
TEST(ClassMsgRecords, StorageEntriesCarryTheirOwnerOnlyInTheNotice)
{
    GetGeneralStorage_S2C general;
    general.classId = 1;
    general.items.resize(1);
    general.items[0].key = L"a";
    general.items[0].value = L"b";
    // Set so that its absence can be seen: the expected entry ends after the value text, with no
    // eight bytes for the owner.
    general.items[0].ownerId = 99;
    const std::string generalBytes = Hex("00 00 00 00  00 00 00 00 00 00 00 01  00 01"
                                         "00 00 00 02 61 00  00 00 00 02 62 00");
    EXPECT_EQ(ToHex(Pack(imora::LayoutOf<GetGeneralStorage_S2C>(), &general)), ToHex(generalBytes));
    GetGeneralStorage_S2C generalBack;
    ASSERT_TRUE(imora::UnpackFromBytes(generalBytes.data(), generalBytes.size(), generalBack));
    ASSERT_EQ(generalBack.items.size(), 1u);
    EXPECT_EQ(generalBack.items[0].key, L"a");
    EXPECT_EQ(generalBack.items[0].value, L"b");
    // The reply had no owner to give, so the member keeps its default of 0; callers cannot learn
    // the owner from this record.
    EXPECT_EQ(generalBack.items[0].ownerId, 0);

    // The entry has the same two texts as above and then eight bytes more, ending in 63, which is
    // owner 99.
    const std::string notice = Hex("00 00 00 00 00 00 00 01  02  00 01"
                                   "00 00 00 02 61 00  00 00 00 02 62 00  00 00 00 00 00 00 00 63");
    ConsistentStorageNotify_S2C consistent;
    ASSERT_TRUE(imora::UnpackFromBytes(notice.data(), notice.size(), consistent));
    EXPECT_EQ(consistent.operate, 2);
    ASSERT_EQ(consistent.items.size(), 1u);
    EXPECT_EQ(consistent.items[0].ownerId, 99);
}

namespace {

// For tests that need whole packets, header and body, instead of a body alone. Send and Receive go
// through PacketParser, and the key table is installed for the length of one test.
class ClassMsgPacketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        auto table = SvcKeyTable::Load(std::string(IMORA_DEFAULT_KEYS), error);
        // A failure here is fatal, so the test body does not run without keys; the loader's own
        // message is shown.
        ASSERT_TRUE(table) << error;
        PacketCipher::InstallKeyTable(table);
    }
    // The table is held by PacketCipher and not by the fixture, so it would otherwise stay in
    // place for the tests that follow in the same process.
    void TearDown() override { PacketCipher::InstallKeyTable(nullptr); }

    // Packs the record as the library sends it, from the given sender.
    std::string Send(SPacketBodyBase& body, uint64_t senderId, SPacketHead* headOut = nullptr)
    {
        SPacket packet;
        packet.head.src_id = senderId;
        // Borrowed from the caller. The pointer is cleared again after Pack, so the packet no
        // longer refers to a body it does not own when it goes out of scope.
        packet.body = &body;
        // Starts as null, so a Pack that produced no block can be told apart below and gives an
        // empty string.
        ACE_Message_Block* out = nullptr;
        EXPECT_EQ(PacketParser::Instance().Pack(packet, out), 0);
        packet.body = nullptr;
        // Copied after Pack because Pack completes the header. Send itself sets just the sender;
        // the context and command id that the tests look at come from the body.
        if (headOut != nullptr) {
            *headOut = packet.head;
        }
        if (out == nullptr) {
            return std::string();
        }
        // The bytes must be copied out before the block goes back to the factory, because rd_ptr
        // points into it.
        std::string bytes(out->rd_ptr(), out->length());
        mbFactory::instance()->free_block(out);
        return bytes;
    }

    // Takes a packet in two steps: LoadPacket first, with no body attached, then Unpack into the
    // caller's record. Returns the parser's code, 0 for success. If loading fails, neither the
    // record nor headOut is touched.
    template <class T> int Receive(const std::string& bytes, T& record, SPacketHead* headOut = nullptr)
    {
        ACE_Message_Block block(bytes.size());
        block.copy(bytes.data(), bytes.size());
        SPacket packet;
        int rc = PacketParser::Instance().LoadPacket(packet, &block);
        if (rc != 0) {
            return rc;
        }
        // Refers to the caller's record, which is how the values read reach the test.
        imora::RecordRef<T> body(record);
        packet.body = &body;
        rc = PacketParser::Instance().Unpack(packet);
        // The body wrapper was declared after the packet and so is destroyed before it; clearing
        // the pointer keeps the packet from holding a dangling one. The header is copied out even
        // when Unpack failed.
        packet.body = nullptr;
        if (headOut != nullptr) {
            *headOut = packet.head;
        }
        return rc;
    }
};

} // namespace

// Fields taken from the header's sender: never sent from the record, and on
// receipt the packet's sender wins over what the body says.
TEST_F(ClassMsgPacketTest, SenderFieldsComeFromThePacketHeader)
{
    ClassChatMsg chat;
    chat.context = 7;
    // Differs from the 4242 sent below, and appears nowhere in the expected body, which starts
    // with the class id 2A. The time 1700000000 is 65 53 F1 00, and the text is 7 bytes long with
    // its terminator.
    chat.senderId = 5;
    chat.classId = 0x2A;
    chat.sendTimeSec = 1700000000;
    chat.chatText = L"hi \u4E2D";
    std::string body;
    ASSERT_TRUE(imora::PackToBytes(chat, body));
    EXPECT_EQ(ToHex(body), ToHex(Hex("00 00 00 00 00 00 00 2A  00 00 00 00 65 53 F1 00"
                                     "00 00 00 07 68 69 20 E4 B8 AD 00  00 00 00 01 00")));
    imora::RecordRef<ClassChatMsg> chatBody(chat);
    SPacketHead head{};
    const std::string chatPacket = Send(chatBody, 4242, &head);
    // Send was given no context, so the 7 can only have come from the record.
    EXPECT_EQ(head.context, 7u);
    ClassChatMsg chatBack;
    ASSERT_EQ(Receive(chatPacket, chatBack), 0);
    // The sender is the one in the packet header; the record's own 5 was never sent.
    EXPECT_EQ(chatBack.senderId, 4242);
    EXPECT_EQ(chatBack.context, 7u);
    EXPECT_EQ(chatBack.chatText, L"hi \u4E2D");

    ClassAnswer answer;
    answer.value1 = 1;
    answer.value2 = 2;
    answer.senderId = 5; // sent as the body's answerer
    answer.values = {1};
    ASSERT_TRUE(imora::PackToBytes(answer, body));
    // Unlike the chat, this body does carry the record's sender, as its third eight-byte value.
    EXPECT_EQ(ToHex(body), ToHex(Hex("00 00 00 00 00 00 00 01  00 00 00 00 00 00 00 02"
                                     "00 00 00 00 00 00 00 05  00 00 00 01 01")));
    imora::RecordRef<ClassAnswer> answerBody(answer);
    const std::string answerPacket = Send(answerBody, 9);
    ClassAnswer answerBack;
    ASSERT_EQ(Receive(answerPacket, answerBack), 0);
    // Here two senders arrive, 5 in the body and 9 in the header, and the header's must win. This
    // holds only if the header is applied after the body is read, or the body's value is passed
    // over.
    EXPECT_EQ(answerBack.senderId, 9);
    EXPECT_EQ(answerBack.value2, 2);

    ClassChatMsgMediaConfirm confirm;
    confirm.firstValue = 3;
    confirm.senderId = 5;
    confirm.value = 1;
    ASSERT_TRUE(imora::PackToBytes(confirm, body));
    // The 5 is again missing: the body is the first value, the single byte 01 and an empty text.
    EXPECT_EQ(ToHex(body), ToHex(Hex("00 00 00 00 00 00 00 03  01  00 00 00 01 00")));
}

// One record shape sent under the other command that shares it.
TEST_F(ClassMsgPacketTest, SharedShapesGoOutUnderTheCommandAsked)
{
    SwitchAVSDK_C2S request;
    request.classId = 1;
    request.sdkType = 12;
    request.requestFlag = 0;
    // The second argument replaces the record's own command, 0x130117 in the table, while the
    // layout of the body stays the same.
    imora::RecordRef<SwitchAVSDK_C2S> response(request, imora::kRspChangeAVSDK);
    SPacketHead head{};
    const std::string bytes = Send(response, 1, &head);
    EXPECT_EQ(head.cmd_id, 0x130119u);
    // The command id is readable in the packed bytes at offset 11, high byte first.
    EXPECT_EQ(ToHex(bytes.substr(11, 4)), "00 13 01 19");
    SwitchAVSDK_C2S back;
    SPacketHead inHead{};
    // Receive wraps the record without naming a command, so the packet is accepted although its id
    // is not the record's own. A caller that shares one shape between commands has to look at the
    // header to tell them apart.
    ASSERT_EQ(Receive(bytes, back, &inHead), 0);
    EXPECT_EQ(inHead.cmd_id, 0x130119u);
    EXPECT_EQ(back.sdkType, 12);

    AgreeRecommCourse_C2S agree;
    imora::RecordRef<AgreeRecommCourse_C2S> student(agree, imora::kStuAgreeRecommCourse);
    EXPECT_EQ(student.get_cmd_id(), 0x13005eu);
    // With no command given, the wrapper falls back to the record's own id, the one in the table.
    imora::RecordRef<AgreeRecommCourse_C2S> teacher(agree);
    EXPECT_EQ(teacher.get_cmd_id(), 0x13005du);
}

// Counts from the network never size anything beyond the bytes present.
TEST(ClassMsgRecords, CountsBeyondTheBytesPresentAreRefused)
{
    LogCapture log;
    // Claims 2147483647 entries and holds one complete entry. The read must fail as a whole, not
    // stop after the entry that is there.
    const std::string history = Hex("00 00 00 00 00 00 00 01  7F FF FF FF"
                                    "00 00 00 00 00 00 00 02  00  00 00 00 01 00  00 00 00 00");
    EnterClassroomHistoryNotify_S2C h;
    EXPECT_FALSE(imora::UnpackFromBytes(history.data(), history.size(), h));

    // The outer count of 1 is true here; it is the list inside that entry that claims 2147483647
    // with a single byte left. Inner counts need the same bound as outer ones.
    const std::string nested = Hex("00 00 00 00 00 00 00 01  00 00 00 01"
                                   "00 00 00 00 00 00 00 02  00  00 00 00 01 00  7F FF FF FF  01");
    EXPECT_FALSE(imora::UnpackFromBytes(nested.data(), nested.size(), h));

    // A length of 0x7FFFFFF0 for raw bytes, with two present.
    const std::string board = Hex("00 00 00 00 00 00 00 01  00 00 00 00  7F FF FF F0  01 02");
    ClassPrelectBoardData data;
    EXPECT_FALSE(imora::UnpackFromBytes(board.data(), board.size(), data));

    // As a text length FF FF FF FF is refused, whereas the same four bytes as the member count of
    // MicQueueChangeNotify3 mean an empty list.
    const std::string text = Hex("00 00 00 00 00 00 00 01  FF FF FF FF 61");
    ChangeBookRequest_C2S book;
    EXPECT_FALSE(imora::UnpackFromBytes(text.data(), text.size(), book));
}
