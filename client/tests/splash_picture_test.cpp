// The splash's picture, decoded on its own thread: the file's pixels reach
// the GUI thread's pixmap; a file that does not load is a blank splash with
// its line in the main log, as every picture.
#include "app/SplashPicture.h"
#include "log/LogManager.h"
#include "testsupport/MainLog.h"
#include "widgets/PictureCheck.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SplashPicture, TheFilesPixelsReachThePixmapAndAMissingFileIsLoggedOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage expected(40, 25, QImage::Format_RGB32);
    expected.fill(QColor(130, 200, 245));
    expected.setPixelColor(7, 3, QColor(255, 140, 0));
    ASSERT_TRUE(expected.save(dir.filePath("launch_page.png")));
    LogManager::InitInstance({LogManager::LOG_MAIN});

    SplashPicture present(dir.filePath("launch_page.png"));
    const QPixmap picture = present.Take();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.toImage().convertToFormat(QImage::Format_RGB32), expected);

    const QString gone = dir.filePath("gone.png");
    SplashPicture missing(gone);
    EXPECT_TRUE(missing.Take().isNull());

    const QString log = testsupport::MainLogText();
    LogManager::UninitInstance();
    EXPECT_EQ(log.count(QLatin1String(picturecheck::kFailureText) + gone), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String(picturecheck::kFailureText) + dir.filePath("launch_page.png")));
}
