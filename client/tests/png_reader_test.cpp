// The program's own PNG reader: PNG files read as Qt's reader reads them,
// with their size known before decoding; a file named .png that is not a
// PNG still reads through the usual search; a broken one fails cleanly.
#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QImage Picture()
{
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 255));
    image.setPixelColor(3, 2, QColor(250, 0, 0, 128));
    return image;
}

} // namespace

TEST(PngReader, ReadsPngFilesWithTheirSizeAndLeavesOthersToTheSearch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage expected = Picture();
    ASSERT_TRUE(expected.save(dir.filePath("p.png"), "PNG"));
    ASSERT_TRUE(expected.save(dir.filePath("j.png"), "BMP"));

    QImageReader reader(dir.filePath("p.png"));
    EXPECT_EQ(reader.size(), QSize(7, 5));
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), expected);

    // A BMP under a PNG name: found by its contents, as before.
    const QImage other(dir.filePath("j.png"));
    ASSERT_FALSE(other.isNull());
    EXPECT_EQ(other.pixelColor(0, 0), QColor(10, 200, 30));
}

TEST(PngReader, ABrokenPngIsANullPictureWithAReason)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Picture().save(&buffer, "PNG"));
    for (const int keep : {8, 24, 40, static_cast<int>(bytes.size()) / 2}) {
        QByteArray cut = bytes.left(keep);
        QBuffer device(&cut);
        device.open(QIODevice::ReadOnly);
        QImageReader reader(&device, "png");
        EXPECT_TRUE(reader.read().isNull()) << keep;
        EXPECT_FALSE(reader.errorString().isEmpty()) << keep;
    }
}
