// The room dialog on a recording room service: size, frames, the close
// road and the demo recording flow.
#include "common/AppPaths.h"
#include "data/DataProvider.h"
#include "helpers/LogLines.h"
#include "helpers/RecordingRoomService.h"
#include "helpers/RoomRecords.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/MessageDialog.h"
#include "room_ui/RoomCaptionFrameDemoJob.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/RoomFrames.h"
#include "testsupport/TestEnv.h"
#include "utils/DiskQueue.h"
#include "widgets/ScaledImageWidget.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A course that is a demo class with recording when the test says so.
class DemoCourse final : public QZCourse
{
public:
    // Both flags start false, so a test that sets neither gets an ordinary room; the recording
    // test turns both on before it builds its dialogs.
    bool demo = false;
    bool record = false;
    int style = 9;
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    // The key and GetCourseStyle read the same field, so one assignment to style changes both
    // answers together.
    quint64 GetCourseKey() const override { return MakeKey(style, 4242); }
    quint64 GetId() const override { return 4242; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(style); }
    bool IsDemoClassRoom() const override { return demo; }
    bool IsRecordEnabled() const override { return record; }
    int GetRecordMaxTime() const override { return 600; }
    int GetRecordMinTime() const override { return 30; }
    // Key 10003 answers 1 and any other key 0; with 1 under that key the role description in
    // routing_test.cpp is "teacher".
    int GetIntValue(unsigned key) const override { return key == 10003 ? 1 : 0; }
};

// The context is built on pointers to the fixture's course and user, so a later change to their
// fields reaches dialogs made afterwards, as the one-to-one check relies on.
class ServiceContext final : public RoomContext
{
public:
    ServiceContext(IQZCourse* course, const IQZUser* user, RecordingRoomService* service)
        : RoomContext(course, user, nullptr, nullptr, service)
    {
    }
};

// Replaces the two answers the room would seek outside itself, whether the user may leave and how
// much disk is free, with fields a test sets. No question box comes up and no real disk decides a
// result.
class Dialog : public RoomDialogBase
{
public:
    Dialog(const RoomContext* context, const WidgetDelegates& delegates)
        : RoomDialogBase(context, delegates, nullptr)
    {
    }
    bool leave = true;
    double freeGiB = 10.0;
    int asked = 0;
    bool CheckLeaveClass() override
    {
        // Counted before the answer is given, so a refused leave counts as asked too.
        ++asked;
        return leave;
    }
    double FreeSpaceGiB() const override { return freeGiB; }
    using RoomDialogBase::NormalSizeFor;
};

class RoomDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test shares the call list with the service, so it can read and clear the list
        // without going through the service.
        service = new RecordingRoomService();
        calls = service->calls;
        context = std::make_unique<ServiceContext>(&course, &user, service);
    }

    // Course and user stand before the context because members are destroyed in reverse order: the
    // context goes while both still exist.
    DemoCourse course;
    TestUser user;
    RecordingRoomService* service = nullptr;
    std::shared_ptr<QStringList> calls;
    std::unique_ptr<ServiceContext> context;
    RoomDialogBase::WidgetDelegates delegates;
};

// Clicks the right button of the box with that name once it is shown.
void ClickWhenShown(const QString& name, std::function<void()> then = {})
{
    // The slots under test block in the box's own loop, so this has to be called before them; the
    // timer then fires inside that loop. A tick that finds no matching box arms another 20 ms
    // later.
    QTimer::singleShot(20, [name, then]() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<MessageDialog*>(widget);
            // A box that exists but is not visible yet is passed over and looked for again on the
            // next tick.
            if (box && box->objectName() == name && box->isVisible()) {
                if (then) {
                    then();
                }
                // The click may end the box's loop, so whatever the caller passed has run before
                // it, with the box still up.
                box->rightButton()->click();
                return;
            }
        }
        ClickWhenShown(name, then);
    });
}

// A ratio of 0.1 or less leaves the two numbers as they were, and 1.0 gives the whole 1920 by
// 1040. The last two rows are 3360 by 1890 divided by the ratio: 1680 by 945 for 2.0 and 1344 by
// 756 for 2.5.
TEST(RoomDialogSize, NormalSizeByRatio)
{
    struct Case
    {
        double ratio;
        int width, height;
    };
    const Case cases[] = {{0.1, 7, 8}, {0.05, 7, 8}, {1.0, 1920, 1040}, {2.0, 1680, 945}, {2.5, 1344, 756}};
    for (const Case& c : cases) {
        // Set anew for every case: 7 and 8 coming back prove the function wrote nothing, which
        // leftovers of the case before would hide.
        int width = 7;
        int height = 8;
        Dialog::NormalSizeFor(c.ratio, 1920, 1040, width, height);
        EXPECT_EQ(width, c.width) << c.ratio;
        EXPECT_EQ(height, c.height) << c.ratio;
    }
}

TEST_F(RoomDialogTest, FramesScaleAndRefuseOtherFrameNumbers)
{
    Dialog dialog(context.get(), delegates);
    EXPECT_EQ(context->GetRoomWidget(), &dialog);
    // The cast cuts the fraction off, so a scale of 1.5 gives 420; the expected side is worked out
    // from the running scale instead of a fixed number.
    const int side = static_cast<int>(DataProvider::GetInstance()->GetWindowScale() * 280.0);
    EXPECT_EQ(dialog.GetRoomMiddleFrame()->minimumWidth(), side);
    EXPECT_EQ(dialog.GetRoomRightFrame()->maximumWidth(), side);
    EXPECT_EQ(dialog.GetRoomCaptionFrame()->maximumHeight(), 40);
    EXPECT_EQ(dialog.GetRoomCourseWareWidget(), dialog.GetRoomLeftFrame());
    EXPECT_NE(dialog.GetRoomTopLeftWidget(), nullptr);
    EXPECT_EQ(dialog.GetRoomTopRightWidget(), nullptr);

    // The frame numbers below lie outside the range: the right frame is 3, as the spacing check
    // further down shows, so 4 is the first number past it and -1 the first below zero.
    auto* refused = new QWidget();
    for (int frame : {-1, 4, 100}) {
        dialog.AddWidgetToFrame(refused, frame);
        dialog.InsertWidgetToFrame(refused, frame, 0);
        dialog.AddSpacerItemToFrame(frame, 5);
        dialog.AddLayoutItemToFrame(new QSpacerItem(1, 1), frame); // refused items are freed
    }
    // A refused widget gets no parent and stays with its caller, unlike a refused layout item, so
    // the test deletes it itself.
    EXPECT_EQ(refused->parent(), nullptr);
    delete refused;

    auto* right = new QWidget();
    dialog.AddWidgetToFrame(right, RoomDialogBase::ROOM_FRAME_RIGHT);
    EXPECT_EQ(right->parentWidget(), dialog.GetRoomRightFrame());
    auto* caption = new QWidget();
    dialog.InsertWidgetToFrame(caption, RoomDialogBase::ROOM_FRAME_CAPTION, 0);
    EXPECT_EQ(caption->parentWidget(), dialog.GetRoomCaptionFrame());

    // Zone 0 must not give the caption frame the whiteboard's name, while zone 1 gives that name
    // to the left frame.
    dialog.AllocateWhiteBoardZone(0);
    EXPECT_NE(dialog.GetRoomCaptionFrame()->objectName(), QStringLiteral("frame_whiteboard"));
    dialog.AllocateWhiteBoardZone(1);
    EXPECT_EQ(dialog.GetRoomLeftFrame()->objectName(), QStringLiteral("frame_whiteboard"));
    // Two different values, so the 9 read back from the right frame can come from the call for
    // frame 3 alone.
    dialog.SetFrameLayoutSpcing(0, 33);
    dialog.SetFrameLayoutSpcing(3, 9);
    EXPECT_EQ(static_cast<RoomFrameBase*>(dialog.GetRoomRightFrame())->GetLayout()->spacing(), 9);

    // A one-to-one course has no middle frame on screen.
    course.style = 0;
    Dialog oneToOne(context.get(), delegates);
    // A child of a window that is not shown is never visible, so without this the next check would
    // pass for any course.
    oneToOne.show();
    EXPECT_FALSE(oneToOne.GetRoomMiddleFrame()->isVisible());
}

// Every room kind keeps the other members' lines and builds its tile column
// here: lines only from others and never empty, the newest 200, read back
// through the property the control socket reads; tiles at 4:3 in the
// frame asked for.
TEST_F(RoomDialogTest, OtherMembersLinesAndTheTileColumnAreTheBases)
{
    Dialog dialog(context.get(), delegates);
    dialog.OnRecOtherChatMsg(false, QStringLiteral("own line"));
    dialog.OnRecOtherChatMsg(true, QString());
    for (int i = 0; i < 205; ++i) {
        dialog.OnRecOtherChatMsg(true, QStringLiteral("line %1").arg(i));
    }
    const QStringList lines = dialog.property("otherChatLines").toStringList();
    ASSERT_EQ(lines.size(), 200);
    EXPECT_EQ(lines.first(), QStringLiteral("line 5"));
    EXPECT_EQ(lines.last(), QStringLiteral("line 204"));

    // One tile is made per name, in the order given. At a width of 200 the 4:3 shape makes a tile
    // 150 high, so two take 300 of the column's 310.
    ImageColorWidget* column = dialog.InsertTileColumn(
        RoomDialogBase::ROOM_FRAME_RIGHT, 0,
        {QStringLiteral("above_mediawindow"), QStringLiteral("blow_mediawindow")}, 200, 310);
    EXPECT_EQ(column->parentWidget(), dialog.GetRoomRightFrame());
    EXPECT_EQ(column->height(), 310);
    const QList<MediaWindow*> tiles = column->findChildren<MediaWindow*>();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles.at(1)->objectName(), QStringLiteral("blow_mediawindow"));
    EXPECT_EQ(tiles.at(0)->size(), QSize(200, 150));
}

TEST_F(RoomDialogTest, EntersOnceAndKeysDoNotCloseIt)
{
    Dialog dialog(context.get(), delegates);
    // The second show must not enter the room again, or the service would see two entries for one
    // stay.
    dialog.show();
    dialog.hide();
    dialog.show();
    EXPECT_EQ(calls->count("EnterQZRoom"), 1);
    // In a plain QDialog Escape rejects and Return or Enter presses the default button; here a
    // stray key must leave the class running.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&dialog, key);
        EXPECT_TRUE(dialog.isVisible()) << key;
    }
    EXPECT_FALSE(dialog.IsBeginClose());
}

// The closed column drives most checks: a close that goes through hides the dialog, sends both
// signals once, leaves the room once and sets the close time. A refused one does none of this.
TEST_F(RoomDialogTest, CloseRoadByType)
{
    struct Case
    {
        const char* name;
        std::function<void(Dialog&)> close;
        bool leave;
        int asked;
        bool closed;
    };
    const Case cases[] = {
        {"type 0 allowed", [](Dialog& d) { d.CloseRoom(0); }, true, 1, true},
        {"type 0 refused", [](Dialog& d) { d.CloseRoom(0); }, false, 1, false},
        {"type 1 never asks", [](Dialog& d) { d.CloseRoom(1); }, false, 0, true},
        {"bridge 5 acts as 0", [](Dialog& d) { d.slotCloseRoom(5); }, false, 1, false},
        {"window close asks", [](Dialog& d) { d.close(); }, false, 1, false},
    };
    for (const Case& c : cases) {
        // All cases share the fixture's service, so calls of the case before would spoil the count
        // of LeaveQZRoom.
        calls->clear();
        Dialog dialog(context.get(), delegates);
        dialog.leave = c.leave;
        dialog.show();
        QSignalSpy begin(&dialog, &RoomDialogBase::BeginCloseRoomSignal);
        QSignalSpy closed(&dialog, &RoomDialogBase::CloseRoomDialogSignal);
        LogLines log;
        c.close(dialog);
        EXPECT_EQ(dialog.asked, c.asked) << c.name;
        EXPECT_EQ(dialog.IsBeginClose(), c.closed) << c.name;
        EXPECT_EQ(dialog.isVisible(), !c.closed) << c.name;
        EXPECT_EQ(begin.size(), c.closed ? 1 : 0) << c.name;
        EXPECT_EQ(closed.size(), c.closed ? 1 : 0) << c.name;
        EXPECT_EQ(calls->count("LeaveQZRoom"), c.closed ? 1 : 0) << c.name;
        // The && binds before the ?:, so the line is expected where the question was asked and
        // refused. Type 1 has leave false as well, but it was never asked and logs nothing.
        EXPECT_EQ(log.Count("CheckLeaveClass ignore"), c.asked && !c.leave ? 1 : 0) << c.name;
        EXPECT_EQ(dialog.GetCloseTime() != 0, c.closed) << c.name;
    }
}

// The log report's thread reads the last close's time (its report callback)
// while the GUI thread closes a room: under the thread checker an unguarded
// time is a report that fails this case.
TEST_F(RoomDialogTest, TheLogReportThreadReadsTheCloseTimeWhileARoomCloses)
{
    Dialog dialog(context.get(), delegates);
    dialog.show();
    std::atomic<bool> closed{false};
    std::string seen;
    // The loop body runs at least once, so the thread reads the time even if the close is already
    // over when it starts.
    std::thread report([&] {
        do {
            seen = RoomDialogBase::LastCloseTimeMs();
        } while (!closed.load());
        // The flag can be set just after a read inside the loop, which would leave an older time
        // in seen; one more read after the flag was seen gets the final one.
        seen = RoomDialogBase::LastCloseTimeMs();
    });
    dialog.CloseRoom(1);
    closed.store(true);
    // The join also makes seen readable here without a lock, as the thread that wrote it has
    // ended.
    report.join();
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(seen, RoomDialogBase::LastCloseTimeMs());
}

TEST_F(RoomDialogTest, SecondCloseEventOnlyLogsAndAClosedDialogNeverLeavesUnentered)
{
    {
        Dialog dialog(context.get(), delegates);
        dialog.show();
        QSignalSpy begin(&dialog, &RoomDialogBase::BeginCloseRoomSignal);
        dialog.CloseRoom(1);
        // Kept as the value to compare with, since the later close event may move the time.
        const std::string first = RoomDialogBase::LastCloseTimeMs();
        EXPECT_FALSE(first.empty());
        LogLines log;
        dialog.CloseRoom(1); // closing: nothing
        dialog.show();
        dialog.close(); // a second accepted close event
        EXPECT_EQ(log.Count("enter 2 times close room event."), 1);
        EXPECT_EQ(begin.size(), 1);
        EXPECT_EQ(calls->count("LeaveQZRoom"), 1);
        // Not a strict comparison, because both closes can fall in the same millisecond. The texts
        // are turned into numbers so that they compare by value.
        EXPECT_GE(std::stoll(RoomDialogBase::LastCloseTimeMs()), std::stoll(first));
    }
    calls->clear();
    // This dialog is never shown and so never entered. Closing it still sets the closing state,
    // but the service must not be told to leave a room it never joined.
    Dialog never(context.get(), delegates);
    never.CloseRoom(1);
    EXPECT_TRUE(never.IsBeginClose());
    EXPECT_FALSE(never.HasEntered());
    EXPECT_TRUE(calls->isEmpty());
}

// Pid files in the same form as the starters write them.
void RecordChild(const QString& name, qint64 pid, const QString& program)
{
    // The file has the pid on its first line and the program's resolved path on its second, for
    // example 4711 and /usr/bin/sleep where /bin is a link. A failed ASSERT in here ends just this
    // helper, not the test that called it.
    const QString dir = AppPaths::UserDataDir() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile file(dir + QStringLiteral("/") + name + QStringLiteral(".pid"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("%1\n%2\n").arg(pid).arg(QFileInfo(program).canonicalFilePath()).toUtf8());
}

TEST_F(RoomDialogTest, CloseEndsOurRecordedProgramsAndSparesAForeignPid)
{
    const QString sleep = QStringLiteral("/bin/sleep");
    QProcess ours;
    ours.start(sleep, {QStringLiteral("60")});
    // A QProcess has no valid pid until it has started, and the record below needs one.
    ASSERT_TRUE(ours.waitForStarted(testsupport::Patience(30000)));
    QProcess foreign;
    foreign.start(sleep, {QStringLiteral("60")});
    ASSERT_TRUE(foreign.waitForStarted(testsupport::Patience(30000)));
    RecordChild(QStringLiteral("QZVideoEffectApp"), ours.processId(), sleep);
    // The recorded pid runs another program than the record says.
    RecordChild(QStringLiteral("voxmill"), foreign.processId(), QStringLiteral("/bin/cat"));

    Dialog dialog(context.get(), delegates);
    dialog.show();
    dialog.CloseRoom(1);
    EXPECT_TRUE(testsupport::Ended(ours, 5000));
    EXPECT_EQ(foreign.state(), QProcess::Running);
    // The record goes through the disk writer, which a loaded disk holds.
    ASSERT_TRUE(diskqueue::Drain(testsupport::Patience(10000)));
    // The record that did not match is removed although the process behind its pid was spared.
    EXPECT_FALSE(QFile::exists(AppPaths::UserDataDir() + QStringLiteral("/run/voxmill.pid")));
    // The close left this process running, so the test ends it and waits, before the QProcess
    // object is destroyed.
    foreign.kill();
    testsupport::Ended(foreign, 30000);
}

TEST_F(RoomDialogTest, RecordingFlowChecksTheFreeSpace)
{
    course.demo = true;
    course.record = true;
    user.roleStyle = 1; // a student's recording is not started
    {
        // 1.9 GiB: the disk message, whose confirmation closes the room.
        Dialog dialog(context.get(), delegates);
        // Just under the 2.0 that the second half shows to be enough.
        dialog.freeGiB = 1.9;
        dialog.show();
        // Armed before the slot is called, as the slot does not return until its box is answered.
        ClickWhenShown(QStringLiteral("DiskSpaceDialog"));
        dialog.slotShowRecordTipsDialog();
        EXPECT_TRUE(dialog.IsBeginClose());
        EXPECT_FALSE(calls->contains("StartWindowRecord"));
    }
    calls->clear();
    {
        // 2.0 GiB: the tips, then the three-second countdown, then the window
        // recording starts on a later turn.
        Dialog dialog(context.get(), delegates);
        // The limit itself is accepted: exactly 2.0 goes on to record.
        dialog.freeGiB = 2.0;
        dialog.show();
        ClickWhenShown(QStringLiteral("RecordTipsDialog"));
        LogLines log;
        dialog.slotShowRecordTipsDialog();
        EXPECT_EQ(log.Count("start record"), 2); // the dialog's and the record clock's
        auto* clock = qobject_cast<RoomCaptionFrameDemoJob*>(dialog.GetRoomCaptionFrame());
        ASSERT_NE(clock, nullptr);
        // The record clock already runs when the slot returns, while the window recording itself
        // is still to come; hence the wait below, which keeps the event loop turning.
        EXPECT_TRUE(clock->IsRecording());
        EXPECT_FALSE(dialog.IsBeginClose());
        ASSERT_TRUE(QTest::qWaitFor([this]() { return calls->contains("StartWindowRecord"); },
                                    testsupport::Patience(5000)));
        // The filter returns all matching calls, so equality with a list of one also proves that
        // the size was set just once.
        EXPECT_EQ(calls->filter("SetWindowCaptureSize"), QStringList{"SetWindowCaptureSize 1280 720"});
        dialog.slotStopCapture();
        EXPECT_EQ(calls->last(), QStringLiteral("StopWindowRecord"));
    }
}

} // namespace
