// A picture that does not load names its file in the main log, once: from a
// picture button, a nine-part widget and a style sheet, set before the
// widget shows or after.
#include "log/LogManager.h"
#include "testsupport/MainLog.h"
#include "testsupport/TestEnv.h"
#include "widgets/ImageColorButton.h"
#include "widgets/PictureCheck.h"
#include "widgets/ScaledImageWidget.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PictureCheck, EachMissingPictureIsOneLineAndAPresentOneNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage present(8, 8, QImage::Format_ARGB32);
    present.fill(Qt::red);
    ASSERT_TRUE(present.save(dir.filePath("present.png")));
    LogManager::InitInstance({LogManager::LOG_MAIN});
    picturecheck::Watch(qobject_cast<QApplication*>(QCoreApplication::instance()));

    const QString button = dir.filePath("button_gone.png");
    const QString nine = dir.filePath("nine_gone.png");
    const QString early = dir.filePath("sheet_early.png");
    const QString late = dir.filePath("sheet_late.png");
    {
        ImageColorButton a;
        a.SetButtomImage(button, true, true, true);
        ImageColorButton again;
        again.SetButtomImage(button, true, true, true);
        ImageColorButton fine;
        fine.SetButtomImage(dir.filePath("present.png"), true, true, true);
        EXPECT_TRUE(fine.IsImageLoaded());
        ScaledImageWidget panel(nine, 2, 2, 2, 2);
        QLabel first;
        first.setStyleSheet(QStringLiteral("QLabel{border-image:url(%1);}").arg(early));
        first.show();
        QLabel second;
        second.show();
        second.setStyleSheet(
            QStringLiteral("QLabel{background-image: url(\"%1\");} QLabel:hover{image:url(%2);}")
                .arg(late, dir.filePath("present.png")));
        QCoreApplication::processEvents();
    }
    const QString log = testsupport::MainLogText();
    LogManager::UninitInstance();
    for (const QString& path : {button, nine, early, late}) {
        EXPECT_EQ(log.count(QLatin1String(picturecheck::kFailureText) + path), 1)
            << path.toStdString() << "\n"
            << log.toStdString();
    }
    EXPECT_FALSE(log.contains(QLatin1String(picturecheck::kFailureText) + dir.filePath("present.png")))
        << log.toStdString();
}

// The program's own pictures and icons are read once and shared by every
// widget that shows them; a picture file is shared until it changes:
// rewritten in place with the same size, or replaced by another file.
TEST(PictureCheck, ResourcePicturesAreReadOnceAndFilesUntilTheyChange)
{
    const QString resource = QStringLiteral(":/messagebox/res/image/messagebox/button_bk_1.png");
    const QPixmap first = picturecheck::Read(resource);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(picturecheck::Read(resource).cacheKey(), first.cacheKey());
    const QIcon icon = picturecheck::Icon(resource);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(picturecheck::Icon(resource).cacheKey(), icon.cacheKey());
    EXPECT_TRUE(picturecheck::Read(QStringLiteral(":/messagebox/none.png")).isNull());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("changing.png");
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));
    const QPixmap red = picturecheck::Read(file);
    EXPECT_EQ(red.size(), QSize(8, 8));
    EXPECT_EQ(picturecheck::Read(file).cacheKey(), red.cacheKey());
    const QIcon fileIcon = picturecheck::Icon(file);
    ASSERT_TRUE(picture.scaled(16, 16).save(file));
    EXPECT_EQ(picturecheck::Read(file).size(), QSize(16, 16));
    EXPECT_NE(picturecheck::Icon(file).cacheKey(), fileIcon.cacheKey());

    const auto colourOf = [&file] { return picturecheck::Read(file).toImage().pixelColor(0, 0); };
    // The same bytes' length, another colour, written over the same file
    // later (the file system's clock counts in steps of some milliseconds).
    picture = QImage(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(file));
    const qint64 length = QFileInfo(file).size();
    EXPECT_EQ(colourOf(), QColor(Qt::blue));
    const QString probe = dir.filePath("probe");
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            QFile touch(probe);
            return touch.open(QIODevice::WriteOnly) && touch.write("x") == 1 && touch.flush() &&
                   QFileInfo(probe).lastModified() > QFileInfo(file).lastModified();
        },
        2000));
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(file));
    ASSERT_EQ(QFileInfo(file).size(), length);
    EXPECT_EQ(colourOf(), QColor(Qt::green));
    // Another file put in its place.
    const QString other = dir.filePath("other.png");
    picture.fill(Qt::yellow);
    ASSERT_TRUE(picture.save(other));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(other, file));
    EXPECT_EQ(colourOf(), QColor(Qt::yellow));
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_TRUE(picturecheck::Read(file).isNull());
}
