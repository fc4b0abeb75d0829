// The screenshot program's runs on a real X server: a picture, a cancel,
// and a run that never ends bounded by the time limit.
#include "room_ui/RoomNetTasks.h"
#include "utils/Tools.h"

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
    const Case cases[] = {{"", 20000, true}, {"cancel", 20000, false}, {"hang", 300, false}};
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
        ASSERT_TRUE(finished.wait(30000)) << c.mode;
        EXPECT_EQ(shots.count(), c.file ? 1 : 0) << c.mode;
        EXPECT_EQ(QFileInfo::exists(target), c.file) << c.mode;
        EXPECT_FALSE(task.isRunning());
    }
    qunsetenv("SNAPWELL_MODE");
}
