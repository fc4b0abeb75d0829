// The board base: the typed send and its held queue, the event logs some
// types write, the pen colour text, the course area, the pages seen, the
// user descriptions, and the order of the board interface.
#include "CWBDrawAdapter.h"
#include "WBTestBoard.h"
#include "WBTestRecords.h"
#include "bus/BroadcastSignalManager.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "helpers/SvcRecordingManagers.h"
#include "imora/ClassChatRecords.h"
#include "log/LogManager.h"
#include "testsupport/MainLog.h"
#include "whiteboard/IWhiteBoard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using wbtest::BaseBoard;

// Itanium ABI: a pointer to a virtual member holds 1 + the byte offset of
// its vtable slot; the destructor takes two slots.
template <typename F> int SlotOf(F member)
{
    // The two words of a member pointer under that ABI. Slot arithmetic reads ptr alone; adj, the
    // adjustment of the object pointer, is there so that the sizes match.
    struct Raw
    {
        std::ptrdiff_t ptr;
        std::ptrdiff_t adj;
    };
    Raw raw{};
    // A member pointer of another size would make the copy below read past its end or fill Raw
    // only in part, so such a platform fails at compile time.
    static_assert(sizeof(member) == sizeof(raw), "Itanium member pointer");
    // The bytes are copied because the language has no cast from a member pointer to an integer.
    std::memcpy(&raw, &member, sizeof(raw));
    // Counts the destructor's two entries as one slot. With 8-byte pointers the first method after
    // it sits at byte 16 and is held as 17: (17 - 1) / 8 - 1 = 1.
    return static_cast<int>((raw.ptr - 1) / static_cast<std::ptrdiff_t>(sizeof(void*))) - 1;
}

// Pins the place of the listed methods in the vtable, since callers built against the interface
// call by position. Numbers missing from the table, such as 9 to 11, are slots not checked by
// name, but adding or removing a virtual method there still shifts the rows that follow.
TEST(WhiteBoardInterface, SlotOrder)
{
    struct Row
    {
        int slot;
        int actual;
        const char* name;
    };
    const Row rows[] = {
        {1, SlotOf(&IWhiteBoard::SetFrameInfo), "SetFrameInfo"},
        {2, SlotOf(&IWhiteBoard::InitWBInfo), "InitWBInfo"},
        {3, SlotOf(&IWhiteBoard::CreateWB), "CreateWB"},
        {4, SlotOf(&IWhiteBoard::DestroyWB), "DestroyWB"},
        {5, SlotOf(&IWhiteBoard::EnsureWebBrowser), "EnsureWebBrowser"},
        {6, SlotOf(&IWhiteBoard::RefreshWB), "RefreshWB"},
        {7, SlotOf(&IWhiteBoard::RetryCourseDownload), "RetryCourseDownload"},
        {8, SlotOf(&IWhiteBoard::CancelPdfDownload), "CancelPdfDownload"},
        {12, SlotOf(&IWhiteBoard::GetCurrentPage), "GetCurrentPage"},
        {14, SlotOf(&IWhiteBoard::ChangeMaterial), "ChangeMaterial"},
        {16, SlotOf(&IWhiteBoard::SetToolsColor), "SetToolsColor"},
        {17, SlotOf(&IWhiteBoard::CallJs), "CallJs"},
        {18, SlotOf(&IWhiteBoard::ChangeBook), "ChangeBook"},
        {19, SlotOf(&IWhiteBoard::SetLocalPdf), "SetLocalPdf"},
        {20, SlotOf(&IWhiteBoard::ShowWB), "ShowWB"},
        {21, SlotOf(&IWhiteBoard::WBNotify), "WBNotify"},
        {23, SlotOf(&IWhiteBoard::IsSupport1V1H5), "IsSupport1V1H5"},
        {28, SlotOf(&IWhiteBoard::SetInstructionData), "SetInstructionData"},
        {30, SlotOf(&IWhiteBoard::RegisterInstructionVisibleCallback), "RegisterInstructionVisibleCallback"},
    };
    // EXPECT instead of ASSERT lets one run name each method that moved.
    for (const Row& row : rows) {
        EXPECT_EQ(row.actual, row.slot) << row.name;
    }
}

// The fixture's board has a browser but no loaded page, and it knows neither user nor course until
// a test calls Init. Tests rely on both states: calls are held before MarkLoaded, and typed sends
// write no event before Init.
class Board : public ::testing::Test
{
protected:
    void SetUp() override
    {
        user.relId = 42;
        user.roleStyle = 1;
        course.id = 9001;
        course.style = 2;
        board.GiveBrowser();
    }
    // The course's address is cast to the room type merely to pass a non-null pointer; the cast
    // converts nothing, so it is no room object to call into.
    void Init() { board.InitWBInfo(&user, &course, reinterpret_cast<IServiceQZRoom*>(&course), nullptr); }
    // Takes the mark that LogCount returned before the call under test, so events written earlier
    // do not count.
    std::vector<int> EventsSince(size_t before) { return wbtest::EventsSince(before); }
    size_t LogCount() { return wbtest::LogCount(); }

    // User and course are declared before the board and so are destroyed after it; the board was
    // handed their addresses.
    wbtest::User user;
    wbtest::Course course;
    BaseBoard board;
};

// The ten texts of a book item travel by position: each reader names the
// same field, and a position outside 0..9 names none.
TEST(BookItem, TextsByPosition)
{
    ListItmData item;
    // The order of this array is the mapping under test: position 0 is strId and position 9 is
    // strController. Pointers are compared, not texts, so two empty fields cannot be mistaken for
    // each other.
    QString* fields[] = {&item.strId,          &item.strName,      &item.strTeaUrl,   &item.strTeaMd5,
                         &item.strStuUrl,      &item.strStuMd5,    &item.strTeaH5Url, &item.strStuH5Url,
                         &item.strH5PageCount, &item.strController};
    // The same item seen as const, so that the lookup on a const item is checked against the same
    // fields.
    const ListItmData& reader = item;
    for (int position = 0; position < ListItmData::kTextCount; ++position) {
        EXPECT_EQ(item.text(position), fields[position]) << position;
        EXPECT_EQ(reader.text(position), fields[position]) << position;
    }
    // The nearest position on either side of the range, -1 and 10, must give a null pointer and
    // not a neighbouring member.
    for (int position : {-1, ListItmData::kTextCount}) {
        EXPECT_EQ(item.text(position), nullptr) << position;
        EXPECT_EQ(reader.text(position), nullptr) << position;
    }
}

// The PDF board's page calls that carry a JSON object: a good one reaches
// the bus (or the tips setting), none or an empty one reaches nothing.
TEST(PdfBoardCalls, ObjectsReachTheBusAndBadOnesNothing)
{
    wbtest::User user;
    wbtest::Course course;
    course.id = 7070;
    course.style = 0;
    wbtest::PdfBoard board;
    board.InitWBInfo(&user, &course, reinterpret_cast<IServiceQZRoom*>(&course), nullptr);
    board.GiveBrowser();
    auto* bus = BroadcastSignalManager::GetInstance();
    // The spies are attached before the first call, so a signal raised by one of the bad texts
    // below would be counted.
    QSignalSpy pages(bus, &BroadcastSignalManager::signal_IServiceQZWhiteBoardCallBack_OnUpdatePageNum);
    QSignalSpy areas(bus, &BroadcastSignalManager::signal_IServiceQZWhiteBoardCallBack_OnCourseAreaNotify);
    // Three ways to have no usable object: text that does not parse, an object without members,
    // and valid JSON that is an array.
    for (const char* bad : {"not json", "{}", "[1]"}) {
        board.slotJSCallCPlus(QString(), "teenpage", bad);
        board.slotJSCallCPlus(QString(), "courseAreaData", bad);
        board.slotJSCallCPlus(QString(), "tipdata", bad);
    }
    EXPECT_EQ(pages.size(), 0);
    EXPECT_EQ(areas.size(), 0);

    board.slotJSCallCPlus(QString(), "teenpage", R"({"cur": 2, "count": 9})");
    ASSERT_EQ(pages.size(), 1);
    // The bus gets the count first and then the page. The page's own number counts from zero, so
    // cur 2 is announced as page 3.
    EXPECT_EQ(pages[0][0].toULongLong(), 9u);
    EXPECT_EQ(pages[0][1].toULongLong(), 3u);
    board.slotJSCallCPlus(QString(), "courseAreaData",
                          R"({"pX": 40, "pY": 20, "width": 400, "height": 300})");
    ASSERT_EQ(areas.size(), 1);
    EXPECT_GT(areas[0][2].toUInt(), 0u);
    EXPECT_EQ(areas[0][2].toUInt() * 3, areas[0][3].toUInt() * 4); // the shape survives the scaling

    const QString tip = QStringLiteral("/Tips/7070");
    // Starts the setting at 1, so the 0 read at the end can only come from the Close call.
    IniManager::SetH5ConfigIniValue(tip, "1");
    board.slotJSCallCPlus(QString(), "tipdata", R"({"type": "fixdata", "status": "open"})");
    QString value;
    IniManager::GetH5ConfigIniValue(tip, QString(), value);
    EXPECT_EQ(value, "1");
    // The type and status are spelled with other capitals than in the call before and still take
    // effect, so the match ignores case.
    board.slotJSCallCPlus(QString(), "tipdata", R"({"type": "FixData", "status": "Close"})");
    IniManager::GetH5ConfigIniValue(tip, QString(), value);
    EXPECT_EQ(value, "0");
}

// Another member's strokes and pointer reach the PDF board's page only from
// a teacher, or in a one-to-one course from its student; a page turn from
// anyone. The member's own board sends by the same rule.
TEST(PdfBoardArrivals, StrokesAndPointerOnlyFromWhoMayDrawPageTurnsFromAnyone)
{
    // The log has to be running before the boards act, because the end of the test reads back what
    // they wrote.
    LogManager::InitInstance({LogManager::LOG_MAIN});
    // A sender id carries the role style in its top byte and the member's number in the lower 56
    // bits: here role 1 and number 40.
    constexpr qint64 kTeacher = (1LL << 56) | 40;
    constexpr qint64 kPaired = 41; // role style 0: a student
    constexpr qint64 kOther = 42;
    struct Case
    {
        const char* what;
        int style;
        qint64 sender;
        bool drawn;
    };
    const Case cases[] = {
        {"a student in a lecture", 1, kPaired, false},
        {"the teacher in a lecture", 1, kTeacher, true},
        {"no sender", 1, 0, false},
        {"the one-to-one student", 0, kPaired, true},
        {"another student of a one-to-one", 0, kOther, false},
        {"the one-to-one teacher", 0, kTeacher, true},
    };
    // The adapter turns page JSON into the record that travels between members. One record serves
    // all the cases, and just its sender changes.
    CWBDrawAdapter drawer;
    ClassPrelectBoardData stroke;
    ASSERT_TRUE(drawer.GetOldWBData(
        QStringLiteral(
            R"({"handleType":0,"drawingType":0,"id":1,"specialValue":{"canvasWidth":800,)"
            R"("canvasHeight":600,"child_div_W":100,"child_div_H":40,"margin_left":10,"margin_top":20,)"
            R"("pencil_size":3,"pencil_color":"#FF0000","point":[{"x":10,"y":20},{"x":60,"y":40}]}})"),
        stroke));
    ClassPencilPos pointer;
    // Each word packs the canvas size in its upper 16 bits and the position in its lower 16: x is
    // 10 on a canvas 800 wide, y is 20 on one 600 high.
    pointer.xWord = (800 << 16) | 10;
    pointer.yWord = (600 << 16) | 20;
    ClassDocPage turn;
    turn.pageCount = 5;
    turn.curPage = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wbtest::User self;
        // Strips the role byte, so the teacher's sender id gives the plain number 40; the role is
        // passed on separately through roleStyle.
        self.relId = static_cast<quint64>(c.sender) & 0x00FFFFFFFFFFFFFFULL;
        self.roleStyle = c.sender == kTeacher ? 1 : 0;
        wbtest::Course course;
        course.id = 7071;
        course.style = c.style;
        // The paired student stays the same in all the cases, which is why kPaired may draw with
        // style 0 while kOther may not.
        course.int64s[30001] = kPaired;
        // A new board for each case, so an empty Last and a drawing count of zero mean that this
        // case's record was refused.
        wbtest::PdfBoard board;
        board.InitWBInfo(&self, &course, reinterpret_cast<IServiceQZRoom*>(&course), nullptr);
        board.GiveBrowser();
        board.MarkLoaded();
        // Its own board sends what the others' draw.
        EXPECT_EQ(board.CanSendBoardSync(), c.drawn && c.sender != 0);

        stroke.senderId = c.sender;
        pointer.senderId = c.sender;
        turn.senderId = c.sender;
        board.OnPrelectBoardData(&stroke);
        EXPECT_EQ(!board.Last("paint").isEmpty(), c.drawn);
        EXPECT_EQ(board.PageDrawingCount(), c.drawn ? 1 : 0);
        board.OnPencilPos(&pointer);
        EXPECT_EQ(!board.Last("mouse").isEmpty(), c.drawn);
        // (A turn to another page clears the page's drawings.)
        board.OnRecvDocPage(&turn);
        // A page turn asks for no role, but it does need a sender: the case with id 0 is refused
        // here too.
        EXPECT_EQ(!board.Last("page").isEmpty(), c.sender != 0);
    }
    // A drawn record is one short line of the board's log, never the
    // stroke's points (the page call's own line carries what it sends).
    const QString log = testsupport::MainLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("+++  OnPrelectBoardData = 1 drawing(s), ")));
    for (const QString& line : log.split('\n')) {
        if (line.contains(QStringLiteral("OnPrelectBoardData"))) {
            EXPECT_FALSE(line.contains(QStringLiteral("\"point\""))) << line.toStdString();
        }
    }
}

TEST_F(Board, HeldUntilLoadEndInOrderWithoutLineBreaks)
{
    // The carriage return and line feeds are dropped and the space is kept, which gives the
    // one-line text expected below.
    board.CallJs("a", "{\r\n \"x\": 1\n}");
    board.CallJsImpl("b", QJsonValue(QJsonObject{{"y", 2}}));
    board.CallJs("c", "3");
    EXPECT_TRUE(board.sent.isEmpty());
    board.MarkLoaded();
    ASSERT_EQ(board.sent.size(), 3);
    EXPECT_EQ(board.sent[0], qMakePair(QString("a"), QString("{ \"x\": 1}")));
    EXPECT_EQ(board.sent[1].first, "b");
    EXPECT_TRUE(board.sent[1].second.contains('\n')); // the object form keeps the indented rendering
    EXPECT_EQ(board.sent[2].first, "c");

    // A new load holds again, and the next load end replays.
    board.MarkGone();
    board.CallJs("d", "4");
    EXPECT_EQ(board.sent.size(), 3);
    board.MarkLoaded();
    EXPECT_EQ(board.sent.last().first, "d");
}

// Bounds what a page that never loads can pile up. Of the calls made, 0 is still the first one
// replayed, so the queue refuses late calls and does not push out the oldest.
TEST_F(Board, HeldQueueIsCapped)
{
    for (int i = 0; i < QZWhiteBoardBase::kHeldCap + 5; ++i) {
        board.CallJs("p", QString::number(i));
    }
    EXPECT_EQ(board.HeldCount(), QZWhiteBoardBase::kHeldCap);
    board.MarkLoaded();
    EXPECT_EQ(board.sent.size(), QZWhiteBoardBase::kHeldCap);
    EXPECT_EQ(board.sent.first().second, "0");
}

TEST_F(Board, EventLogsOfTypedSends)
{
    struct Case
    {
        const char* type;
        // For example 6603 is event 66 with action 3.
        int eventAction; // event * 100 + action; 0 none
    };
    const Case cases[] = {{"pageData", 6603}, {"page", 2103}, {"cpp2js_onspeechgraded", 7304}, {"other", 0}};
    // The pass without a user has to come first, because Init is not undone on this board.
    for (bool withUser : {false, true}) {
        if (withUser) {
            Init();
        }
        for (const Case& c : cases) {
            const size_t before = LogCount();
            // The board is never marked loaded here, yet this text form is in sent right after the
            // call, whereas the object form in the held queue test waits for the load end.
            board.CallJsImpl(c.type, QStringLiteral("{}"));
            const std::vector<int> events = EventsSince(before);
            if (withUser && c.eventAction != 0) {
                EXPECT_EQ(events, std::vector<int>{c.eventAction}) << c.type;
            } else {
                EXPECT_TRUE(events.empty()) << c.type;
            }
            EXPECT_EQ(board.sent.last().first, c.type); // sent in every case
        }
    }
}

// The colour is read as red, green and blue from the high byte down and written as six lower-case
// hex digits: 255 is 0000ff, not ff. Zero sends nothing and is the one value in the table that
// returns true.
TEST_F(Board, ToolsColourIsZeroPadded)
{
    board.MarkLoaded();
    struct Case
    {
        unsigned colour;
        bool result;
        const char* text; // nullptr: nothing sent
    };
    for (const Case& c :
         {Case{0, true, nullptr}, Case{255, false, R"({"color":"0000ff"})"},
          Case{65280, false, R"({"color":"00ff00"})"}, Case{0xABCDEF, false, R"({"color":"abcdef"})"}}) {
        const int before = board.sent.size();
        EXPECT_EQ(board.SetToolsColor(c.colour), c.result);
        if (c.text == nullptr) {
            EXPECT_EQ(board.sent.size(), before);
        } else {
            // ASSERT, because last() on an empty list is not allowed.
            ASSERT_EQ(board.sent.size(), before + 1);
            EXPECT_EQ(board.sent.last(), qMakePair(QString("toolsColorSet"), QString(c.text)));
        }
    }
}

TEST_F(Board, ScrollAndCourseArea)
{
    board.MarkLoaded();
    board.OnWBScrollPos(EWBScrollType(0), 120, 0, 2000, 3);
    const QJsonObject scroll = QJsonDocument::fromJson(board.sent.last().second.toUtf8()).object();
    EXPECT_EQ(board.sent.last().first, "scroll");
    // Whole objects are compared, so an additional key would fail the test as well as a missing
    // one.
    EXPECT_EQ(scroll, (QJsonObject{{"CurrentPage", 3}, {"scrollTop", 120}, {"totalHeight", 2000}}));

    // The width of 1000 is what the areas below are stretched to.
    board.resize(1000, 500);
    struct Case
    {
        int in[4];
        int out[4];
    };
    // The first area grows by 1000 / 500 = 2, and its height of 600 is not limited by the board's
    // 500. The second, with equal margins of 250, stays as it is. A width of 0 is left alone,
    // which avoids dividing by it. The last grows by 1000 / 300, so its height 7 becomes 23.33 and
    // is kept as 23.
    for (const Case& c :
         {Case{{0, 10, 500, 300}, {0, 20, 1000, 600}}, Case{{250, 10, 500, 300}, {250, 10, 500, 300}},
          Case{{0, 10, 0, 300}, {0, 10, 0, 300}}, Case{{3, 3, 300, 7}, {10, 10, 1000, 23}}}) {
        int x = c.in[0], y = c.in[1], w = c.in[2], h = c.in[3];
        board.ScaleCourseArea(x, y, w, h);
        EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{c.out[0], c.out[1], c.out[2], c.out[3]}));
    }
}

// Only a repeat of the page just before is skipped: 3, 3, 4, 3 is kept as 3, 4, 3. Taking the text
// empties the record, so the pages are handed over once.
TEST_F(Board, AppearedPages)
{
    for (int page : {3, 3, 4, 3}) {
        board.RecordAppearedPage(page);
    }
    EXPECT_EQ(board.TakeAppearedPagesText(), "3,4,3,");
    EXPECT_EQ(board.TakeAppearedPagesText(), "");
}

TEST_F(Board, TeacherFlagFromTheEffectiveRole)
{
    struct Case
    {
        int courseRole;
        int roleStyle;
        bool admin;
        bool teacher;
    };
    // With a course role of -1 the user decides: role style 1 is a teacher, 5 is not, and an admin
    // with style 4 is not. The course roles 126 and 7 make a teacher of a user whose own role
    // style is 0.
    for (const Case& c :
         {Case{-1, 1, false, true}, Case{-1, 5, false, false}, Case{126, 0, false, true},
          Case{-1, 4, true, false} /* 240 */, Case{-1, 1, true, true}, Case{7, 0, false, true}}) {
        BaseBoard other;
        wbtest::User u;
        u.roleStyle = c.roleStyle;
        u.admin = c.admin;
        wbtest::Course k;
        k.ints[10003] = c.courseRole;
        other.InitWBInfo(&u, &k, reinterpret_cast<IServiceQZRoom*>(&k), nullptr);
        EXPECT_EQ(other.IsTeacher(), c.teacher) << c.courseRole << "/" << c.roleStyle;
    }
}

// The course is changed after Init and the answer follows, so the board asks the course at each
// call. Style 2 depends on the course's texts, where turning text 25 from 3 to 0 is enough for a
// no; style 26 follows the h5 flag instead.
TEST_F(Board, CourseSourceByStyle)
{
    Init();
    course.texts = {{23, "c"}, {24, "s"}, {25, "3"}};
    course.style = 3;
    EXPECT_FALSE(board.IsSupport1V1H5());
    course.style = 2;
    EXPECT_TRUE(board.IsSupport1V1H5());
    course.texts[25] = "0";
    EXPECT_FALSE(board.IsSupport1V1H5());
    course.style = 26;
    EXPECT_FALSE(board.IsSupport1V1H5());
    course.h5 = true;
    EXPECT_TRUE(board.IsSupport1V1H5());
}

TEST_F(Board, CourseReportResendsUpToThreeTimes)
{
    // An endpoint that answers nothing; the replies below stand in for it.
    IniManager::SetCommonConfigIniValue(HostTable::SettingPath(HostKey::CourseReportHost),
                                        "https://127.0.0.1:1");
    Init();
    ASSERT_TRUE(board.IsTeacher());
    // Of the four entries just the first is reported: an array, a plain text and an object under
    // an empty name are left out.
    board.SendCourseInfo("0", {{"course", R"({"a": 1})"}, {"array", "[1]"}, {"text", "x"}, {"", "{}"}});
    const QJsonObject report = QJsonDocument::fromJson(board.ReportText().toUtf8()).object();
    EXPECT_EQ(report.keys(), (QStringList{"baseInfo", "course"}));
    EXPECT_EQ(report.value("baseInfo").toObject().value("classId").toString(),
              QString::number(course.GetCourseKey()));
    const QString key = board.ReportKey();
    ASSERT_TRUE(key.startsWith("101_"));

    struct Step
    {
        QByteArray body;
        bool stale;
        int tries;
    };
    // The first send counts as try 1. Success, an empty body and a reply under a stale key leave
    // it there. An ecode that is the string "0" is no success and leads to try 2, a plain failure
    // to try 3, and after that a bad reply sends nothing more.
    const Step steps[] = {
        {R"({"ecode":0})", false, 1}, {"", false, 1},
        {R"({"ecode":1})", true, 1},  {R"({"ecode":"0"})", false, 2},
        {R"({"ecode":1})", false, 3}, {"not json", false, 3},
    };
    for (const Step& s : steps) {
        // The key is read anew at each step, so the reply belongs to the report sent last.
        board.Reply(s.stale ? QStringLiteral("101_1") : board.ReportKey(), s.body);
        EXPECT_EQ(board.Tries(), s.tries) << s.body.toStdString();
    }

    // A student's board never reports.
    BaseBoard student;
    wbtest::User pupil;
    pupil.roleStyle = 0;
    student.InitWBInfo(&pupil, &course, reinterpret_cast<IServiceQZRoom*>(&course), nullptr);
    student.SendCourseInfo("0", {});
    EXPECT_TRUE(student.ReportText().isEmpty());
}

} // namespace
