// The room dialog's media windows in its frames and the scope timers of the
// close road.
#include "helpers/LogLines.h"
#include "helpers/RecordingRoomService.h"
#include "helpers/RoomRecords.h"
#include "room_ui/MediaWindow.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/RoomFrames.h"

#include <QBoxLayout>
#include <gtest/gtest.h>

namespace {

class ServiceContext final : public RoomContext
{
public:
    ServiceContext(IQZCourse* course, const IQZUser* user, RecordingRoomService* service)
        : RoomContext(course, user, nullptr, nullptr, service)
    {
    }
};

class Dialog final : public RoomDialogBase
{
public:
    Dialog(const RoomContext* context, const WidgetDelegates& delegates)
        : RoomDialogBase(context, delegates, nullptr)
    {
    }
    int middle = 350;
    int right = 280;

protected:
    int GetMiddleFrameWidth() override { return middle; }
    int GetRightFrameWidth() override { return right; }
};

class DialogMedia : public ::testing::Test
{
protected:
    void SetUp() override
    {
        course.style = 9;
        context = std::make_unique<ServiceContext>(&course, &user, new RecordingRoomService());
    }
    static QBoxLayout* LayoutOf(QWidget* frame) { return static_cast<RoomFrameBase*>(frame)->GetLayout(); }

    TestCourse course;
    TestUser user;
    std::unique_ptr<ServiceContext> context;
    RoomDialogBase::WidgetDelegates delegates;
};

TEST_F(DialogMedia, MediaWindowsOnlyInTheMiddleAndRightFramesAtFourByThree)
{
    Dialog dialog(context.get(), delegates);
    for (int frame : {-1, 0, 1, 4}) {
        dialog.AddMeidaToFrame(QStringLiteral("refused"), frame);
        dialog.InsertMeidaToFrame(QStringLiteral("refused"), frame, 0);
    }
    EXPECT_EQ(dialog.findChild<MediaWindow*>(QStringLiteral("refused")), nullptr);

    dialog.AddMeidaToFrame(QStringLiteral("above_mediawindow"), RoomDialogBase::ROOM_FRAME_MIDDLE);
    auto* teacher = dialog.findChild<MediaWindow*>(QStringLiteral("above_mediawindow"));
    ASSERT_NE(teacher, nullptr);
    EXPECT_EQ(teacher->parentWidget(), dialog.GetRoomMiddleFrame());
    EXPECT_EQ(teacher->minimumSize(), QSize(350, 261));
    EXPECT_EQ(teacher->maximumSize(), QSize(350, 261));

    QBoxLayout* right = LayoutOf(dialog.GetRoomRightFrame());
    dialog.AddMeidaToFrame(QStringLiteral("second"), RoomDialogBase::ROOM_FRAME_RIGHT);
    dialog.InsertMeidaToFrame(QStringLiteral("first"), RoomDialogBase::ROOM_FRAME_RIGHT, 0);
    auto* first = dialog.findChild<MediaWindow*>(QStringLiteral("first"));
    auto* second = dialog.findChild<MediaWindow*>(QStringLiteral("second"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->size(), QSize(280, 210));
    EXPECT_LT(right->indexOf(first), right->indexOf(second));
    EXPECT_EQ(right->indexOf(first), 0);
}

TEST_F(DialogMedia, CloseRoadTimesTheWholeCallAndTheClose)
{
    Dialog dialog(context.get(), delegates);
    dialog.show();
    LogLines log;
    dialog.CloseRoom(1);
    EXPECT_EQ(log.Count(QStringLiteral("Function 'RoomDialogBase::CloseRoom' took ")), 1);
    EXPECT_EQ(log.Count(QStringLiteral("Function 'RoomDialogBase::CloseRoom_2' took ")), 1);
    const QStringList lines = log.Since().filter(QStringLiteral("TimeChecker::~TimeChecker"));
    ASSERT_EQ(lines.size(), 2);
    // The close finishes inside the whole call's scope.
    EXPECT_TRUE(lines[0].contains(QStringLiteral("CloseRoom_2")));
    dialog.CloseRoom(1); // already closing: only the outer timer
    EXPECT_EQ(log.Count(QStringLiteral("Function 'RoomDialogBase::CloseRoom' took ")), 2);
    EXPECT_EQ(log.Count(QStringLiteral("CloseRoom_2")), 1);
}

} // namespace
