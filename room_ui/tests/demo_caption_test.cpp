// The demo class's record clock on an injected clock: the minimum and
// maximum recording time, the time's-up box and the close choice.
#include "helpers/BareRoomDialog.h"
#include "helpers/RoomRecords.h"
#include "room_ui/MessageDialog.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomCaptionFrameDemoJob.h"
#include "room_ui/RoomDialogBase.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Presses a button of the box with that name once it is shown.
void PressWhenShown(const QString& name, bool right)
{
    QTimer::singleShot(10, [name, right]() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<MessageDialog*>(widget);
            if (box && box->objectName() == name && box->isVisible()) {
                (right ? box->rightButton() : box->leftButton())->click();
                return;
            }
        }
        PressWhenShown(name, right);
    });
}

class DemoCaptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        caption = std::make_unique<RoomCaptionFrameDemoJob>(1000, &room, false, &room);
        caption->SetClock([this]() { return now; });
        caption->OnStartRecord();
    }
    void At(qint64 seconds) { now = 1000000 + seconds * 1000; }
    QString Clock() const { return caption->TimeLabel()->text(); }

    qint64 now = 1000000;
    TestCourse course;
    TestUser user;
    TestContext context{&course, &user};
    BareRoomDialog room{&context};
    std::unique_ptr<RoomCaptionFrameDemoJob> caption;
    QSignalSpy closeRoom{RoomBridge::GetInstance(), &RoomBridge::signalCloseRoom};
    QSignalSpy stopRecord{RoomBridge::GetInstance(), &RoomBridge::signalStopRecord};
    QSignalSpy preview{RoomBridge::GetInstance(), &RoomBridge::signalShowPrewiew};
};

TEST_F(DemoCaptionTest, ClockCountsMinutesAndSeconds)
{
    caption->SetRecordMaxTime(0);
    for (const auto& tick :
         {std::make_pair(30, "00:30"), std::make_pair(90, "01:30"), std::make_pair(3725, "62:05")}) {
        At(tick.first);
        caption->onUpdateRecordTime();
        EXPECT_EQ(Clock(), QString::fromLatin1(tick.second));
    }
    EXPECT_TRUE(caption->IsRecording()); // no limit
}

TEST_F(DemoCaptionTest, TooShortAsksCancelKeepsRecordingConfirmClosesTheRoom)
{
    At(30);
    PressWhenShown(QStringLiteral("ShortRecordingDialog"), false);
    caption->EndButton()->click();
    EXPECT_TRUE(caption->IsRecording());
    EXPECT_TRUE(closeRoom.isEmpty());
    PressWhenShown(QStringLiteral("ShortRecordingDialog"), true);
    caption->EndButton()->click();
    EXPECT_FALSE(caption->IsRecording());
    ASSERT_EQ(closeRoom.size(), 1);
    EXPECT_EQ(closeRoom.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(caption->EndButton()->isEnabled());
    EXPECT_EQ(Clock(), QStringLiteral("00:00"));
    EXPECT_TRUE(stopRecord.isEmpty());
    caption->ResetRecordButton();
    EXPECT_TRUE(caption->EndButton()->isEnabled());
}

TEST_F(DemoCaptionTest, LongEnoughStopsAtOnceForThePreview)
{
    At(90);
    caption->EndButton()->click();
    EXPECT_FALSE(caption->IsRecording());
    ASSERT_EQ(stopRecord.size(), 1);
    EXPECT_TRUE(stopRecord.at(0).at(0).toBool());
    EXPECT_TRUE(closeRoom.isEmpty());
}

TEST_F(DemoCaptionTest, MaximumTimeStopsTheClockAndPreviewsOnce)
{
    At(600);
    PressWhenShown(QStringLiteral("TimeUpDialog"), true);
    caption->onUpdateRecordTime();
    EXPECT_FALSE(caption->IsRecording());
    ASSERT_EQ(stopRecord.size(), 1);
    EXPECT_FALSE(stopRecord.at(0).at(0).toBool());
    EXPECT_EQ(preview.size(), 1);
    EXPECT_EQ(Clock(), QStringLiteral("00:00"));
}

TEST_F(DemoCaptionTest, LimitsOfZeroAreOff)
{
    caption->SetRecordMaxTime(0);
    caption->SetRecordMinTime(0);
    At(700);
    caption->onUpdateRecordTime();
    EXPECT_TRUE(caption->IsRecording());
    caption->OnStartRecord(); // a new recording, 10 s long
    At(710);
    caption->EndButton()->click();
    EXPECT_EQ(stopRecord.size(), 1);
}

TEST_F(DemoCaptionTest, CloseAsksUnlessConfirmationIsOff)
{
    PressWhenShown(QStringLiteral("StopRecordingDialog"), true);
    caption->OnCloseRoom();
    ASSERT_EQ(stopRecord.size(), 1);
    EXPECT_TRUE(stopRecord.at(0).at(0).toBool());
    PressWhenShown(QStringLiteral("StopRecordingDialog"), false);
    caption->OnCloseRoom();
    EXPECT_EQ(closeRoom.size(), 1);
    caption->SetConfirmOnClose(false);
    caption->OnCloseRoom();
    EXPECT_EQ(closeRoom.size(), 2);
    EXPECT_EQ(stopRecord.size(), 1);
}

} // namespace
