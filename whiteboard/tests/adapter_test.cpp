// The drawing adapter against hand-made byte fixtures: page drawings packed
// for the class, received records turned back into page messages, the undo
// history, and records from the network that lie about their lengths.
#include "CWBDrawAdapter.h"
#include "imora/ClassChatRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Four different bytes, so a swapped byte order would show: packed low byte first, this time is 04
// 03 02 01.
qint64 FixedClock()
{
    return 0x01020304;
}

using Bytes = std::vector<uint8_t>;

// Text that does not parse gives an empty object, so a bad message shows up as zeros and empty
// strings in the checks that follow, not as a failure here.
QJsonObject Object(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// QJsonObject keeps its keys sorted, so the compact text does not depend on the order in which
// they were written and can be compared as a string.
QString Json(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The 20-byte header of kinds 0..6 followed by a rectangle.
Bytes Header(uint8_t kind, uint16_t seq, uint32_t time, uint16_t w, uint16_t h, uint8_t size, uint32_t colour)
{
    // The 20 bytes are 3 for kind and number, 8 for the time, 5 for canvas width, height and size,
    // and 4 for the colour, with the low byte first throughout.
    Bytes b{kind, uint8_t(seq), uint8_t(seq >> 8)};
    // The upper four bytes of the time stay zero. Testing i < 4 first also keeps the shift below
    // 32, as shifting a 32-bit value by 32 or more is undefined.
    for (int i = 0; i < 8; ++i) {
        b.push_back(i < 4 ? uint8_t(time >> (8 * i)) : 0);
    }
    b.insert(b.end(), {uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), size});
    // Red sits in the lowest byte: 0xFF goes out as FF 00 00 00 and is the page's #FF0000.
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8_t(colour >> (8 * i)));
    }
    return b;
}

// Low byte first: 800, which is 0x0320, goes out as 20 03.
void Add16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Writing the low half first keeps the whole value little-endian: 5 becomes 05 00 00 00.
void Add32(Bytes& b, uint32_t v)
{
    Add16(b, uint16_t(v));
    Add16(b, uint16_t(v >> 16));
}

// A pen record is the header, the box as left, top, right and bottom, a 32-bit point count, then x
// and y for each point. The count is a parameter of its own so that a test can claim more points
// than the record holds.
Bytes Pen(uint16_t seq, const std::vector<std::pair<int16_t, int16_t>>& points, uint32_t count)
{
    Bytes b = Header(4, seq, 100, 800, 600, 3, 0xFF);
    for (uint16_t v : {10, 20, 110, 60}) {
        Add16(b, v);
    }
    Add32(b, count);
    for (const auto& p : points) {
        Add16(b, uint16_t(p.first));
        Add16(b, uint16_t(p.second));
    }
    return b;
}

// Builds a received "add" with one item per byte string. Item ids run 1, 2, 3 by position and are
// separate from the number inside each header, so Pen(7, ...) in first place has item id 1 and
// header number 7.
ClassPrelectBoardData Added(std::vector<Bytes> items)
{
    ClassPrelectBoardData record;
    record.operation = 1;
    int id = 1;
    for (Bytes& data : items) {
        ClassPrelectBoardData::BoardItem item;
        item.firstWord = 100;
        item.secondWord = id++;
        item.data = std::move(data);
        record.items.push_back(std::move(item));
    }
    return record;
}

// gtest builds a new fixture for each test, so the adapter's counter and history start fresh and
// the first drawing packed in a test gets number 1.
class DrawAdapter : public ::testing::Test
{
protected:
    // Set before a test packs its first drawing, because the expected bytes contain the exact
    // time.
    void SetUp() override { adapter.SetSecondsClock(&FixedClock); }
    CWBDrawAdapter adapter;
};

// The 38 bytes are 20 of header, 8 of box, 2 for the character count, 3 x 2 for the characters and
// 2 for the closing zero.
TEST_F(DrawAdapter, TextOfThreeCharactersPacksTo38Bytes)
{
    const QString page = QStringLiteral(
        R"({"handleType":0,"drawingType":4,"specialValue":{"canvasWidth":800,"canvasHeight":600,)"
        R"("child_div_W":100,"child_div_H":40,"margin_left":10,"margin_top":20,"pencil_size":3,)"
        R"("str_text":"YWJj","font":{"font_size":32,"font_color":"#FF0000"}}})");
    ClassPrelectBoardData record;
    ASSERT_TRUE(adapter.GetOldWBData(page, record));
    ASSERT_EQ(record.items.size(), 1u);
    // For text the size byte is font_size 32, not pencil_size 3, and the colour comes from
    // font_color. The box that follows is worked out from margin and size: right is 10 + 100 =
    // 110, bottom is 20 + 40 = 60.
    Bytes expected = Header(5, 1, 0x01020304, 800, 600, 32, 0xFF);
    for (uint16_t v : std::initializer_list<uint16_t>{10, 20, 110, 60, 3, 'a', 'b', 'c', 0}) {
        Add16(expected, v);
    }
    EXPECT_EQ(record.operation, 1);
    EXPECT_EQ(record.items[0].data.size(), 38u);
    EXPECT_EQ(record.items[0].data, expected);
    // The item repeats the time and number already packed in its header; an undo later names the
    // drawing by these two.
    EXPECT_EQ(record.items[0].firstWord, 0x01020304);
    EXPECT_EQ(record.items[0].secondWord, 1);
}

// The 52 bytes are 20 of header, 8 of box, 4 for the point count and 5 x 4 for the points.
TEST_F(DrawAdapter, PenOfFivePointsPacksTo52BytesInPageOrder)
{
    // The last y is the string "10" on purpose: coordinates sent as text have to be read as
    // numbers too.
    const QString page = QStringLiteral(
        R"({"handleType":0,"drawingType":0,"specialValue":{"canvasWidth":800,"canvasHeight":600,)"
        R"("child_div_W":100,"child_div_H":40,"margin_left":10,"margin_top":20,"pencil_size":3,)"
        R"("pencil_color":"#ff0000","point":[{"x":1,"y":2},{"x":3,"y":4},{"x":5,"y":6},{"x":7,"y":8},{"x":9,"y":"10"}]}})");
    ClassPrelectBoardData record;
    ASSERT_TRUE(adapter.GetOldWBData(page, record));
    // Lower-case red is not the red the class knows: it goes as the blue.
    Bytes expected = Header(4, 1, 0x01020304, 800, 600, 3, 0xFF7800);
    for (uint16_t v : {10, 20, 110, 60}) {
        Add16(expected, v);
    }
    Add32(expected, 5);
    // Points leave in the order the page drew them; it is on receiving that the order is turned
    // round.
    for (uint16_t v : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
        Add16(expected, v);
    }
    ASSERT_EQ(record.items.size(), 1u);
    EXPECT_EQ(record.items[0].data.size(), 52u);
    EXPECT_EQ(record.items[0].data, expected);
}

TEST_F(DrawAdapter, ReceivedPenReachesThePageReversedWithItsBox)
{
    QStringList out;
    ASSERT_TRUE(adapter.GetH5JsonData(Added({Pen(7, {{1, 2}, {3, 4}}, 2)}), out));
    ASSERT_EQ(out.size(), 1);
    const QJsonObject message = Object(out[0]);
    EXPECT_EQ(message.value("handleType").toInt(), 0);
    EXPECT_EQ(message.value("drawingType").toInt(), 0);
    EXPECT_EQ(message.value("id").toInt(), -1);
    // The page names the drawing by its class number in an undo or a change.
    EXPECT_EQ(message.value("seq").toInt(), 7);
    const QJsonObject special = message.value("specialValue").toObject();
    EXPECT_EQ(special.value("pencil_color").toString(), "#FF0000");
    EXPECT_EQ(special.value("child_div_W").toInt(), 101); // right 110 - left 10 + 1
    // Both edges count, 60 - 20 + 1, so the size does not survive a round trip: a box packed as
    // 100 by 40 comes back as 101 by 41.
    EXPECT_EQ(special.value("child_div_H").toInt(), 41);
    const QJsonArray points = special.value("point").toArray();
    ASSERT_EQ(points.size(), 2);
    // The record holds (1,2) then (3,4) and the page gets (3,4) then (1,2), so the first x is 3
    // and the last y is 2.
    EXPECT_EQ(points[0].toObject().value("x").toInt(), 3);
    EXPECT_EQ(points[1].toObject().value("y").toInt(), 2);
}

TEST_F(DrawAdapter, ColoursBothWays)
{
    struct Case
    {
        uint32_t colour;
        const char* page; // empty: no "pencil_color"
    };
    for (const Case& c : {Case{0xFF, "#FF0000"}, Case{0xFF7800, "#0078FF"}, Case{0x123456, ""}}) {
        // A rectangle is kind 1: the header and two corners, 28 bytes in all, with no point count.
        Bytes rect = Header(1, 3, 100, 800, 600, 2, c.colour);
        for (uint16_t v : {1, 2, 30, 40}) {
            Add16(rect, v);
        }
        QStringList out;
        ASSERT_TRUE(adapter.GetH5JsonData(Added({rect}), out));
        const QJsonObject special = Object(out[0]).value("specialValue").toObject();
        // A missing key reads as an empty string, which is how the unknown colour passes. On
        // failure the colour is printed in decimal, 0xFF7800 as 16742400.
        EXPECT_EQ(special.value("pencil_color").toString(), QString::fromLatin1(c.page)) << c.colour;
        // Class kinds and page drawing types are numbered apart: a rectangle is 1 to the class and
        // 2 to the page, a pen 4 and 0, a text 5 and 4.
        EXPECT_EQ(Object(out[0]).value("drawingType").toInt(), 2);
        EXPECT_EQ(special.value("point").toArray().size(), 2);
    }
}

// The steps share one adapter and depend on their order. The history holds 2 entries after two
// pens, still 2 after the undo of a given drawing, 1 after the plain undo and 0 after the clear.
TEST_F(DrawAdapter, UndoAndClearKeepTheHistory)
{
    // Undo with nothing drawn: time 0, id 0.
    ClassPrelectBoardData undo;
    // Succeeds with nothing to undo and still fills in one item, so a true result does not mean
    // that a drawing was taken out.
    ASSERT_TRUE(adapter.GetOldWBData(R"({"handleType":1,"drawingType":1,"specialValue":{}})", undo));
    EXPECT_EQ(undo.operation, 2);
    ASSERT_EQ(undo.items.size(), 1u);
    EXPECT_EQ(undo.items[0].firstWord, 0);
    EXPECT_EQ(undo.items[0].secondWord, 0);
    EXPECT_TRUE(undo.items[0].data.empty());

    const QString pen = QStringLiteral(
        R"({"handleType":0,"drawingType":0,"specialValue":{"point":[{"x":1,"y":1}],"pencil_size":3}})");
    ClassPrelectBoardData first;
    ClassPrelectBoardData second;
    ASSERT_TRUE(adapter.GetOldWBData(pen, first));
    ASSERT_TRUE(adapter.GetOldWBData(pen, second));
    // The same page text twice makes two entries, numbered 1 and 2; equal drawings are not merged.
    EXPECT_EQ(adapter.History().size(), 2);

    // Undo one given drawing: the entry's time, the entry stays.
    ClassPrelectBoardData one;
    ASSERT_TRUE(adapter.GetOldWBData(
        R"({"handleType":1,"drawingType":11,"target_drawingType":0,"specialValue":{"target_id":1}})", one));
    // The page's drawingType 11 travels in value, while target_id 1 picks the first pen from the
    // history.
    EXPECT_EQ(one.value, 11u);
    EXPECT_EQ(one.items[0].firstWord, 0x01020304);
    // A single zero byte here, where the plain undo above carries no data at all.
    EXPECT_EQ(one.items[0].data, Bytes{0});
    EXPECT_EQ(adapter.History().size(), 2);

    ClassPrelectBoardData last;
    ASSERT_TRUE(adapter.GetOldWBData(R"({"handleType":1,"drawingType":1,"specialValue":{}})", last));
    // A plain undo takes the newest entry, number 2, and leaves number 1.
    EXPECT_EQ(last.items[0].secondWord, 2);
    EXPECT_EQ(adapter.History().size(), 1);

    ClassPrelectBoardData clear;
    ASSERT_TRUE(adapter.GetOldWBData(R"({"handleType":1,"drawingType":2,"specialValue":{}})", clear));
    EXPECT_EQ(clear.operation, 4);
    EXPECT_TRUE(clear.items.empty());
    EXPECT_TRUE(adapter.History().isEmpty());

    // A received clear: one compact message, history emptied.
    ASSERT_TRUE(adapter.GetOldWBData(pen, first));
    // The history was filled again just above, so finding it empty at the end shows that the
    // received clear emptied it.
    ClassPrelectBoardData received;
    received.operation = 4;
    QStringList out;
    ASSERT_TRUE(adapter.GetH5JsonData(received, out));
    EXPECT_EQ(out, QStringList{QStringLiteral(R"({"drawingType":2,"handleType":1})")});
    EXPECT_TRUE(adapter.History().isEmpty());
}

TEST_F(DrawAdapter, ReceivedSequenceNumbersSetTheCounter)
{
    QStringList out;
    ASSERT_TRUE(adapter.GetH5JsonData(Added({Pen(7, {{1, 1}}, 1), Pen(9, {{2, 2}}, 1)}), out));
    EXPECT_EQ(out.size(), 2);
    // The counter follows the numbers in the record headers, 7 and 9, not the item ids 1 and 2
    // that Added() hands out. The next drawing made here is therefore 10 and does not reuse a
    // received number.
    EXPECT_EQ(adapter.SeqNo(), 9);
    ClassPrelectBoardData own;
    ASSERT_TRUE(adapter.GetOldWBData(
        R"({"handleType":0,"drawingType":0,"specialValue":{"point":[{"x":1,"y":1}]}})", own));
    EXPECT_EQ(own.items[0].secondWord, 10);
}

TEST_F(DrawAdapter, PassThroughKindsCarryThePageText)
{
    const QString page =
        QStringLiteral(R"({"handleType":0,"drawingType":500,"specialValue":{"id":3,"type":0}})");
    ClassPrelectBoardData record;
    ASSERT_TRUE(adapter.GetOldWBData(page, record));
    const Bytes& data = record.items[0].data;
    // Two bytes for each UTF-16 unit of the page text, plus five bytes around it.
    ASSERT_EQ(data.size(), size_t(5 + 2 * page.size()));
    // One byte cannot hold 500, so 244 is what remains. The full type survives inside the carried
    // text.
    EXPECT_EQ(data[0], uint8_t(500 & 0xFF));
    QStringList out;
    ASSERT_TRUE(adapter.GetH5JsonData(record, out));
    // The text comes back character for character, unlike a pen drawing, which is rebuilt from its
    // fields.
    EXPECT_EQ(out, QStringList{page});
}

// Records from the network that are shorter than their kind, or whose counts
// run past their end, are dropped; their neighbours still arrive.
TEST_F(DrawAdapter, TruncatedRecordsAreDropped)
{
    Bytes text = Header(5, 1, 100, 800, 600, 32, 0xFF);
    for (uint16_t v : std::initializer_list<uint16_t>{0, 0, 10, 10, 50, 'a'}) { // claims 50 units, holds 1
        Add16(text, v);
    }
    Bytes passThrough{9};
    Add16(passThrough, 40); // claims 40 units, holds none
    // The largest count tests the length sum itself: 32 + 4 x 0xFFFFFFFF wraps to 28 in 32-bit
    // arithmetic, less than the 36 bytes the record holds, so a check done in 32 bits would let it
    // through. Bytes(10, 4) is ten bytes of value 4, the pen kind, while Bytes{9} is a single
    // byte.
    const std::vector<Bytes> bad = {
        Pen(1, {{1, 1}}, 1000000), // count past the end
        Pen(1, {{1, 1}}, 0xFFFFFFFF),
        Bytes(10, 4),                   // shorter than the header
        Header(1, 1, 0, 1, 1, 1, 0xFF), // rectangle without corners
        text,
        passThrough,
        Bytes{9},
    };
    for (const Bytes& data : bad) {
        QStringList out;
        EXPECT_FALSE(adapter.GetH5JsonData(Added({data}), out)) << data.size();
        EXPECT_TRUE(out.isEmpty());
        // The same bytes go in again as operation 3, since a change has to reject them just as an
        // add does.
        ClassPrelectBoardData changed = Added({data});
        changed.operation = 3;
        EXPECT_FALSE(adapter.GetH5JsonData(changed, out));
    }
    QStringList out;
    // One good record is enough for a true result: the bad pen in front is skipped and pen 4 still
    // arrives.
    EXPECT_TRUE(adapter.GetH5JsonData(Added({bad[0], Pen(4, {{5, 6}}, 1)}), out));
    EXPECT_EQ(out.size(), 1);
}

TEST_F(DrawAdapter, PagesAndPointer)
{
    ClassDocPage page;
    // The total is given as text and still read as 12. The current page does not fit 16 bits, so
    // 70000 wraps to 70000 - 65536 = 4464.
    ASSERT_TRUE(adapter.GetOldPageWBData(R"({"TotalPage":"12","CurrentPage":70000})", page));
    EXPECT_EQ(page.pageCount, 12);
    EXPECT_EQ(static_cast<uint16_t>(page.curPage), uint16_t(70000 & 0xFFFF));
    EXPECT_FALSE(adapter.GetOldPageWBData(QStringLiteral("not json"), page));
    page.curPage = -2; // 65534 on the wire
    QString text;
    ASSERT_TRUE(adapter.GetH5PageData(page, text));
    EXPECT_EQ(Object(text).value("CurrentPage").toInt(), 65534);

    ClassPencilPos pos;
    ASSERT_TRUE(adapter.GetOldMousePosData(
        R"({"canvasWidth":800,"canvasHeight":600,"mouseX":12,"mouseY":"34"})", pos));
    EXPECT_EQ(pos.timeSec, 0x01020304);
    // The canvas width fills the upper 16 bits and the pointer's x the lower: 800 x 65536 + 12 =
    // 52428812.
    EXPECT_EQ(pos.xWord, 800 * 65536 + 12);
    ASSERT_TRUE(adapter.GetH5MousePosData(pos, text));
    // Unpacking splits the halves again, and mouseY, which went in as the string "34", comes back
    // as a number.
    EXPECT_EQ(Json(Object(text)), R"({"canvasHeight":600,"canvasWidth":800,"mouseX":12,"mouseY":34})");
}

} // namespace
