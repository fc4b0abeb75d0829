// The splash's picture, decoded on the pool: the file's pixels reach the GUI
// thread's pixmap; a file that does not load is a blank splash with its line
// in the main log, as every picture; a read the disk holds up holds not the
// splash.
#include "app/SplashPicture.h"
#include "log/LogManager.h"
#include "testsupport/MainLog.h"
#include "testsupport/TestEnv.h"
#include "widgets/PictureCheck.h"

#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

QImage Expected()
{
    QImage expected(40, 25, QImage::Format_RGB32);
    expected.fill(QColor(130, 200, 245));
    expected.setPixelColor(7, 3, QColor(255, 140, 0));
    return expected;
}

// What the splash was handed, as its frame would show it.
struct Shown
{
    std::optional<QPixmap> pixmap;
    QObject context;

    void Take(SplashPicture& splash)
    {
        splash.Take(&context, [this](const QPixmap& picture) { pixmap = picture; });
    }
    bool Wait()
    {
        return testsupport::WaitFor([this] { return pixmap.has_value(); }, 3000);
    }
};

} // namespace

TEST(SplashPicture, TheFilesPixelsReachThePixmapAndAMissingFileIsLoggedOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(Expected().save(dir.filePath("launch_page.png")));
    LogManager::InitInstance({LogManager::LOG_MAIN});

    SplashPicture present(dir.filePath("launch_page.png"));
    Shown picture;
    picture.Take(present);
    ASSERT_TRUE(picture.Wait());
    ASSERT_FALSE(picture.pixmap->isNull());
    EXPECT_EQ(picture.pixmap->toImage().convertToFormat(QImage::Format_RGB32), Expected());

    const QString gone = dir.filePath("gone.png");
    Shown missing;
    {
        SplashPicture splash(gone);
        missing.Take(splash);
    }
    ASSERT_TRUE(missing.Wait());
    EXPECT_TRUE(missing.pixmap->isNull());

    const QString log = testsupport::MainLogText();
    LogManager::UninitInstance();
    EXPECT_EQ(log.count(QLatin1String(picturecheck::kFailureText) + gone), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String(picturecheck::kFailureText) + dir.filePath("launch_page.png")));
}

// A read held up (from a pipe nobody writes to yet, as a disk busy with
// syncs holds it): the splash is handed nothing and goes on at once; the
// picture follows once the read ends.
TEST(SplashPicture, AHeldReadHoldsNotTheSplash)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("launch_page.png");
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(Expected().save(&buffer, "PNG"));

    std::promise<void> release;
    std::thread disk([path, png, released = release.get_future()] {
        released.wait_for(std::chrono::milliseconds(testsupport::Patience(3000)));
        QFile pipe(path);
        if (pipe.open(QIODevice::WriteOnly)) {
            pipe.write(png);
        }
    });
    Shown shown;
    {
        SplashPicture splash(path);
        QElapsedTimer take;
        take.start();
        shown.Take(splash);
        EXPECT_LT(take.elapsed(), 1000) << "the splash waited for its picture's read";
        EXPECT_FALSE(shown.pixmap.has_value());
    }
    release.set_value();
    disk.join();
    ASSERT_TRUE(shown.Wait());
    EXPECT_EQ(shown.pixmap->toImage().convertToFormat(QImage::Format_RGB32), Expected());
}
