// The whiteboard control: which board a course gets, and how the page of a
// PDF course starts (file in Course, in Course1, in neither, no address).
#include "CWBDrawAdapter.h"
#include "QZWhiteBoard1V1H5.h"
#include "QZWhiteBoardPdf.h"
#include "QtWBWidget.h"
#include "WBRecordingClassMgr.h"
#include "WBStatusFrames.h"
#include "WBTestRecords.h"
#include "bus/BroadcastSignalManager.h"
#include "config/IniManager.h"
#include "helpers/SvcRecordingManagers.h"
#include "imora/ClassChatRecords.h"
#include "whiteboard/CWBControlObject.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// ChooseBoardClass gets the course alone and answers with a class name, so no control, frame or
// board is made here; the web course test below checks the class of boards really made.
TEST(WBControl, BoardChoice)
{
    struct Case
    {
        int style;
        bool h5;
        int typeEx;
        const char* board;
    };
    // h5 and typeEx count only for some styles. Style 0 with h5 goes from QZWhiteBoard1V1H5 to
    // QZWhiteBoard1V1AIH5 when typeEx is 12, while 26 with h5 stays QZWhiteBoard1VMLCH5. Style 3
    // gets the PDF board even with h5 and 12, and style 2 gets QZWhiteBoard1VMVH5 without h5.
    const Case cases[] = {
        {0, false, 0, "QZWhiteBoardPdf"},        {0, true, 0, "QZWhiteBoard1V1H5"},
        {0, true, 12, "QZWhiteBoard1V1AIH5"},    {2, false, 0, "QZWhiteBoard1VMVH5"},
        {8, true, 0, "QZWhiteBoard1VMVH5"},      {9, false, 12, "QZWhiteBoard1VMVH5"},
        {16, false, 0, "QZWhiteBoard1VMVH5"},    {126, true, 0, "QZWhiteBoard1VMVH5"},
        {1, false, 0, "QZWhiteBoardPdf"},        {1, true, 0, "QZWhiteBoard1VMLCH5"},
        {26, false, 0, "QZWhiteBoardPdf"},       {26, true, 12, "QZWhiteBoard1VMLCH5"},
        {28, false, 0, "QZWhiteBoard1VMVH5RBC"}, {3, true, 12, "QZWhiteBoardPdf"},
    };
    for (const Case& c : cases) {
        wbtest::Course course;
        course.style = c.style;
        course.h5 = c.h5;
        course.typeEx = c.typeEx;
        EXPECT_STREQ(CWBControlObject::ChooseBoardClass(&course), c.board)
            << c.style << "/" << c.h5 << "/" << c.typeEx;
    }
}

TEST(WBControl, WithoutFrameOrBoard)
{
    CWBControlObject control;
    QRect rect(1, 2, 3, 4);
    // Neither SetInfo nor InitWB has run, so there is no frame to measure; the caller's rectangle
    // must come back as it went in, not emptied.
    control.GetCourseRect(rect);
    EXPECT_EQ(rect, QRect(1, 2, 3, 4));
    EXPECT_TRUE(control.OnPenColorChanged(0xff));
    EXPECT_FALSE(control.ChangePDFCourse(nullptr));
    EXPECT_FALSE(control.IsSupport1V1H5());
    control.CloseBrowser();
}

// Each test makes its control as a local, so it is destroyed before the zone, course and user it
// was given pointers to, which are members and outlive the test body.
class WBControlStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path is static and holds for each board made until TearDown sets it anew; left in
        // place it would reach tests that run later in the same program.
        QZWhiteBoardPdf::SetBoardPagePath(QDir::temp().filePath("no-board-page.html"));
        user.relId = 7;
        user.roleStyle = 1;
        course.id = 5005;
        course.style = 0;
        zone.resize(800, 600);
    }
    void TearDown() override { QZWhiteBoardPdf::SetBoardPagePath(QString()); }

    // Event 58 actions written by the board since then.
    std::vector<int> PdfActions(size_t from) { return wbtest::EventsSince(from, 58); }
    size_t LogCount() { return wbtest::LogCount(); }
    bool Start(CWBControlObject& control)
    {
        QRect rect = zone.rect();
        control.SetInfo(&zone, rect, 0);
        return control.InitWB(&user, &course, reinterpret_cast<IServiceQZRoom*>(&course), nullptr);
    }

    wbtest::User user;
    wbtest::Course course;
    QWidget zone;
};

// A room makes its board after its first picture: the class's page, a
// drawing and the teacher's leave that come before reach the board the
// control then makes, once, in the order they came; what comes after goes
// straight to the board.
TEST_F(WBControlStart, WhatTheClassSendsBeforeTheBoardIsMadeReachesIt)
{
    auto* mgr = wbtest::RecordingClass();
    ASSERT_NE(mgr, nullptr);
    // As the class manager calls its sinks.
    const auto toSinks = [mgr](const std::function<void(IClassSink*)>& call) {
        // The loop runs over a copy of the sink list, since a sink that registers or leaves while
        // it is being called could otherwise invalidate the iterators.
        for (IClassSink* sink : std::vector<IClassSink*>(mgr->sinks)) {
            call(sink);
        }
    };
    CWBDrawAdapter teacher;
    ClassPrelectBoardData pen;
    ASSERT_TRUE(teacher.GetOldWBData(
        QStringLiteral(
            R"({"handleType":0,"drawingType":0,"id":1,"specialValue":{"canvasWidth":800,)"
            R"("canvasHeight":600,"child_div_W":100,"child_div_H":40,"margin_left":10,"margin_top":20,)"
            R"("pencil_size":3,"pencil_color":"#FF0000","point":[{"x":10,"y":20},{"x":60,"y":40}]}})"),
        pen));
    // The 64-bit literal is needed because a plain int cannot be shifted by 56. The result has 1
    // in its top byte and 8 at the bottom: 0x0100000000000008.
    pen.senderId = static_cast<int64_t>((1ULL << 56) | 8); // a teacher's uid
    ClassDocPage turn;
    turn.pageCount = 5;
    turn.curPage = 2;
    turn.senderId = pen.senderId;

    CWBControlObject control;
    // Holding has to start before the first call to the sinks: from here on the control keeps what
    // comes, as there is no board yet to give it to.
    control.HoldClassData();
    toSinks([&](IClassSink* sink) { sink->OnRecvDocPage(&turn); });
    toSinks([&](IClassSink* sink) { sink->OnPrelectBoardData(&pen); });
    // The leave travels as a signal of BroadcastSignalManager, not through the sinks, so the
    // control has to bring two sources together. One page, one drawing and one leave make the 3
    // expected below.
    emit BroadcastSignalManager::GetInstance()->signal_IServiceQZRoomUserCallback2_OnTeacherLeaveRoom(
        QSharedPointer<IQZRemoteUser>());
    EXPECT_EQ(control.HeldClassData(), 3);

    ASSERT_TRUE(Start(control));
    auto* board = dynamic_cast<QZWhiteBoardPdf*>(control.Board());
    ASSERT_NE(board, nullptr);
    // InitWB has handed everything held to the new board. The checks after this look for one held
    // item each: the page, the drawing, the leave.
    EXPECT_EQ(control.HeldClassData(), 0);
    EXPECT_FALSE(board->ClassPage().isEmpty());
    EXPECT_EQ(board->PageDrawingCount(), 1);
    EXPECT_TRUE(board->TeacherInOutText().contains(QStringLiteral("\"Bl_E_O\": 0")))
        << board->TeacherInOutText().toStdString();

    // The same drawing once more, with the same id 1, takes the count from 1 to 2. A control still
    // holding would leave it at 1, and one that delivered it twice would give 3.
    toSinks([&](IClassSink* sink) { sink->OnPrelectBoardData(&pen); });
    EXPECT_EQ(board->PageDrawingCount(), 2);
}

TEST_F(WBControlStart, PageStartsFromWhereTheBookIs)
{
    const QString md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
    struct Case
    {
        const char* name;
        const char* folder; // where the file is put; nullptr: nowhere
        const char* url;
        std::vector<int> actions; // 4: the page was asked for; 0: a download started
    };
    const Case cases[] = {
        {"Course", "Course", "http://127.0.0.1:1/b.pdf", {4}},
        {"Course1", "Course1", "http://127.0.0.1:1/b.pdf", {4}},
        {"neither", nullptr, "http://127.0.0.1:1/b.pdf", {0}},
        {"no address", nullptr, "", {}},
    };
    for (const Case& c : cases) {
        course.SetBook(QString::fromLatin1(c.url), md5);
        QString product;
        IniManager::GetCommonConfigPath(product);
        // Both folders are cleared in each round because the rounds share one MD5: the file put
        // into Course1 by the second would otherwise be found by the third, which expects a
        // download, {0}, and not {4}.
        for (const char* folder : {"Course", "Course1"}) {
            QFile::remove(QStringLiteral("%1/%2/%3.pdf").arg(product, folder, md5));
        }
        if (c.folder != nullptr) {
            QDir().mkpath(QStringLiteral("%1/%2").arg(product, c.folder));
            QFile file(QStringLiteral("%1/%2/%3.pdf").arg(product, c.folder, md5));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4\n");
        }
        const size_t before = LogCount();
        CWBControlObject control;
        ASSERT_TRUE(Start(control)) << c.name;
        // The whole list is compared: a file that is found must ask for the page without also
        // starting a download, and a course with neither file nor address must write no action at
        // all, though InitWB still returns true.
        EXPECT_EQ(PdfActions(before), c.actions) << c.name;
        ASSERT_NE(control.Frame(), nullptr);
        EXPECT_EQ(control.Frame()->parentWidget(), &zone);
        EXPECT_NE(zone.layout(), nullptr);
        EXPECT_EQ(control.Board()->parentWidget(), control.Frame());
    }
}

TEST_F(WBControlStart, WebCoursesGetTheirBoardsWithOrWithoutAPage)
{
    course.h5 = true;
    course.texts = {
        {23, "https://h5.test/h5course/5005/index.html"}, {24, "https://h5.test/c.js"}, {25, "3"}};
    struct Case
    {
        int style;
        int typeEx;
        const char* board;
        bool page;
    };
    const Case cases[] = {
        {0, 0, "QZWhiteBoard1V1H5", true},       {0, 12, "QZWhiteBoard1V1AIH5", false},
        {2, 0, "QZWhiteBoard1VMVH5", true},      {16, 0, "QZWhiteBoard1VMVH5", true},
        {28, 0, "QZWhiteBoard1VMVH5RBC", false}, {26, 0, "QZWhiteBoard1VMLCH5", true},
    };
    for (const Case& c : cases) {
        course.style = c.style;
        course.typeEx = c.typeEx;
        CWBControlObject control;
        ASSERT_TRUE(Start(control)) << c.style;
        ASSERT_NE(control.Frame(), nullptr);
        ASSERT_NE(control.Board(), nullptr) << c.style;
        // metaObject is virtual, so this names the class of the object made, not the type of the
        // pointer that Board() returns.
        EXPECT_STREQ(control.Board()->metaObject()->className(), c.board);
        EXPECT_EQ(control.Board()->parentWidget(), control.Frame());
        EXPECT_EQ(control.Board()->Browser() != nullptr, c.page) << c.board;
        EXPECT_TRUE(control.IsSupport1V1H5());
        if (!c.page) {
            // Nothing to wait for: the frame shows no download over the board.
            EXPECT_TRUE(control.Frame()->Status().frame_loading->isHidden()) << c.board;
            EXPECT_TRUE(control.Frame()->Status().frame_manual->isHidden()) << c.board;
        }
    }
    // The one-to-one board asks for its page with an event log.
    course.style = 0;
    course.typeEx = 0;
    const size_t before = LogCount();
    CWBControlObject control;
    ASSERT_TRUE(Start(control));
    EXPECT_EQ(wbtest::EventsSince(before, 59), std::vector<int>{0});
}

// What the board says about its page reaches the frame it was put into:
// the frame shows the loading, the failure and the download's progress.
TEST_F(WBControlStart, TheFrameShowsWhatItsBoardSays)
{
    CWBControlObject control;
    ASSERT_TRUE(Start(control));
    QtWBWidget* frame = control.Frame();
    auto* board = dynamic_cast<QZWhiteBoardPdf*>(control.Board());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(board, nullptr);

    // The signals are emitted by hand, so no page needs to load. The frame is checked straight
    // after each one with no event loop between, which works only while the connections run
    // directly and are not queued.
    emit board->showH5Loading();
    ASSERT_NE(frame->Status().frame_h5_loading, nullptr);
    EXPECT_FALSE(frame->Status().frame_h5_loading->isHidden());
    emit board->hideH5Loading();
    EXPECT_TRUE(frame->Status().frame_h5_loading->isHidden());

    emit board->showErrPage();
    ASSERT_NE(frame->Status().frame_load_failed, nullptr);
    EXPECT_FALSE(frame->Status().frame_load_failed->isHidden());

    emit board->signalH5DownloadProgress(QStringLiteral("42"));
    const QString shown = frame->Status().label_load_process->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("42"))) << shown.toStdString();
}

TEST_F(WBControlStart, ZoneWithLayoutKeepsIt)
{
    // Passing the zone to the constructor installs the layout before Start. A QWidget takes only
    // one layout, so the control has to add its frame to this one.
    auto* layout = new QVBoxLayout(&zone);
    layout->setContentsMargins(5, 5, 5, 5);
    course.SetBook(QString(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    CWBControlObject control;
    ASSERT_TRUE(Start(control));
    EXPECT_EQ(zone.layout(), layout);
    // indexOf gives -1 for a widget that is not in the layout; 0 means the frame stands in it as
    // the first item.
    EXPECT_EQ(layout->indexOf(control.Frame()), 0);
}

} // namespace
