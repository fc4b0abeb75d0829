// The screenshot program's runs on a real X server: a picture, a cancel,
// and a run that never ends bounded by the time limit; the screenshot
// view that puts the picture into the chat box.
#include "ChatFixture.h"
#include "helpers/BareRoomDialog.h"
#include "room_ui/ChatEdit.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/RoomNetTasks.h"
#include "room_ui/ScreenCapture.h"
#include "testsupport/TestEnv.h"
#include "utils/Tools.h"
#include "widgets/ImageColorButton.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(ScreenCaption, RunsTheProgramOnceAndIsBounded)
{
    const QString program = Tools::GetCurrentPath() + "/snapwell";
    ASSERT_TRUE(QFileInfo::exists(program));
    const QString target = QDir::homePath() + "/shot.jpg";
    struct Case
    {
        const char* mode;
        int limitMs;
        bool file;
    };
    const Case cases[] = {{"screen", 20000, true}, {"cancel", 20000, false}, {"hang", 300, false}};
    for (const Case& c : cases) {
        // A file left by an earlier run does not count.
        QFile stale(target);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();
        qputenv("SNAPWELL_MODE", c.mode);
        ScreenCaptionTask task(target, nullptr);
        QSignalSpy shots(&task, &ScreenCaptionTask::FinishedScreenCapture);
        QSignalSpy finished(&task, &ScreenCaptionTask::finished);
        task.start(QString(), c.limitMs);
        ASSERT_TRUE(finished.wait(testsupport::Patience(30000))) << c.mode;
        EXPECT_EQ(shots.count(), c.file ? 1 : 0) << c.mode;
        EXPECT_EQ(QFileInfo::exists(target), c.file) << c.mode;
        EXPECT_FALSE(task.isRunning());
    }
    qunsetenv("SNAPWELL_MODE");
}

namespace {

// A room holding the chat column and a capture button, as a room kind that
// offers screenshots provides it.
class ScreenCaptureView : public chattest::ChatModelTest
{
protected:
    void SetUp() override
    {
        course.style = 1;
        Make(chattest::kStudent, false);
        course.style = 0;
        room = std::make_unique<BareRoomDialog>(context.get());
        frame = new ChatFrame(context.get(), room.get());
        capture = new ImageColorButton(room.get());
        capture->setObjectName("button_capture");
        capture->hide();
        view = std::make_unique<ViewScreenCaptureBase>(context.get());
        view->Init(nullptr);
    }
    void TearDown() override { qunsetenv("SNAPWELL_MODE"); }

    // Clicks and waits until the program has ended.
    void Shoot(const char* mode)
    {
        qputenv("SNAPWELL_MODE", mode);
        emit capture->clicked(false);
        auto* task = view->findChild<ScreenCaptionTask*>();
        ASSERT_NE(task, nullptr);
        QSignalSpy finished(task, &ScreenCaptionTask::finished);
        ASSERT_TRUE(finished.wait(testsupport::Patience(30000))) << mode;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QStringList Jpegs() const
    {
        return QDir(chattest::ImageFolder(chattest::kSelfUid)).entryList({"*.jpg"}, QDir::Files);
    }

    std::unique_ptr<RoomDialogBase> room;
    ChatFrame* frame = nullptr;
    ImageColorButton* capture = nullptr;
    std::unique_ptr<ViewScreenCaptureBase> view;
};

} // namespace

TEST_F(ScreenCaptureView, ShotGoesIntoTheBoxUnderItsContentName)
{
    EXPECT_TRUE(capture->isVisibleTo(room.get()));
    QDir(chattest::ImageFolder(chattest::kSelfUid)).removeRecursively();
    QDir().mkpath(chattest::ImageFolder(chattest::kSelfUid));

    // The box is not made until something goes into it: the shot's view
    // makes it.
    Shoot("cancel");
    ChatEditValues values;
    if (ChatEdit* box = frame->MadeEdit()) {
        box->GetEditValues(values);
    }
    EXPECT_TRUE(values.isEmpty());
    EXPECT_TRUE(Jpegs().isEmpty());

    Shoot("screen");
    values.clear();
    ChatEdit* box = frame->MadeEdit();
    ASSERT_NE(box, nullptr);
    box->GetEditValues(values);
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0]->bImage, 1);
    // The name the others fetch is the one the picture server files it under.
    const QString path = values[0]->strValue;
    EXPECT_EQ(QFileInfo(path).completeBaseName(), Tools::GetFileMd5Value(path));
    EXPECT_EQ(Jpegs(), QStringList{QFileInfo(path).fileName()});

    // Without the box the shot stays in the folder, nothing inserted.
    delete frame;
    Shoot("screen");
    EXPECT_EQ(Jpegs().size(), 2);
}
