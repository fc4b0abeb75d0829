// Decoding of PNG files into premultiplied rows, and the picture layers built
// from them: formats, sizes, states, copies, pastes and blends.

#include "OverlayTestSupport.h"
#include "PngBits.h"
#include "PngImage.h"

#include <QColorSpace>
#include <QFile>
#include <gtest/gtest.h>

using namespace faceoverlay;
using namespace overlay_test;

namespace {

// These tests follow a PNG from file to layer: LoadPngBits turns it into premultiplied BGRA rows,
// and PNGimage makes a BGRA, BGR plus alpha, or I420 plus alpha layer of it. Pictures are written
// into the fixture's temporary folder, mostly in one flat colour, so that the expected bytes can
// be worked out by hand. A layer with a path goes from described to loaded through Load, and a
// canvas made from a size alone is loaded at once. Copies, pastes and blends are judged by reading
// single bytes of the target canvas.
class PngDecoding : public ::testing::Test
{
protected:
    // Saved in the image's own format (no conversion to 8 bits).
    QString WritePngAs(const QImage& image, const QString& name)
    {
        // The result of the save is not passed on. Both callers open the file afterwards and look
        // for the property they need in its bytes.
        const QString path = m_dir.filePath(name);
        image.save(path, "PNG");
        return path;
    }
    // The test framework makes a new fixture for each test, so every test has its own folder and
    // file names may repeat between tests.
    QTemporaryDir m_dir;
};

TEST_F(PngDecoding, HalfTransparentPixelIsPremultipliedBgra)
{
    QImage image = Filled(3, 2, QColor(10, 20, 30, 255));
    image.setPixelColor(1, 1, QColor(255, 0, 0, 128));
    const PngBits bits = LoadPngBits(Wide(WritePng(m_dir, "pixel.png", image)));
    ASSERT_FALSE(bits.Empty());
    EXPECT_EQ(bits.width, 3);
    EXPECT_EQ(bits.height, 2);
    // Three pixels of 4 bytes make 12: the rows follow each other without padding.
    EXPECT_EQ(bits.stride, 12);
    EXPECT_EQ(bits.blueIndex, 0);
    EXPECT_EQ(bits.alphaIndex, 3);
    // Row 1 starts at byte 12 and its second pixel 4 bytes later, at byte 16.
    const std::uint8_t* half = bits.pixels.get() + 1 * 12 + 1 * 4;
    EXPECT_EQ(half[0], 0);
    EXPECT_EQ(half[1], 0);
    // Red lies at byte 2 of a BGRA pixel. Premultiplied it is 255 x 128 / 255 = 128, the same as
    // the alpha.
    EXPECT_EQ(half[2], 128);
    EXPECT_EQ(half[3], 128);
    const std::uint8_t* opaque = bits.pixels.get();
    EXPECT_EQ(opaque[0], 30);
    EXPECT_EQ(opaque[1], 20);
    EXPECT_EQ(opaque[2], 10);
    EXPECT_EQ(opaque[3], 255);
}

TEST_F(PngDecoding, PremultiplyRoundsToNearest)
{
    struct Case
    {
        unsigned colour;
        unsigned alpha;
        unsigned expected;
    };
    // The last two cases lie on either side of a half: 1 x 128 / 255 is 0.502 and becomes 1, while
    // 1 x 127 / 255 is 0.498 and becomes 0.
    for (const Case& c : {Case{255, 128, 128}, Case{255, 0, 0}, Case{200, 255, 200}, Case{100, 128, 50},
                          Case{1, 128, 1}, Case{1, 127, 0}}) {
        EXPECT_EQ(Premultiply(c.colour, c.alpha), c.expected) << c.colour << " x " << c.alpha;
    }
}

TEST_F(PngDecoding, BadFilesGiveTheEmptyRecord)
{
    const QString png = WritePng(m_dir, "whole.png", Filled(40, 30, QColor(1, 2, 3, 200)));
    QFile whole(png);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile truncated(m_dir.filePath("truncated.png"));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    // The front half still has the PNG signature, so this file fails later in decoding than the
    // plain text does.
    truncated.write(bytes.left(bytes.size() / 2));
    truncated.close();
    QFile text(m_dir.filePath("text.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is no picture at all, only some text");
    // QFile buffers what is written. Without the close, the loader could find a shorter file than
    // the one meant here.
    text.close();
    // Larger than any decoration picture: refused before its rows are made.
    const QString huge = WritePng(m_dir, "huge.png", Filled(4097, 1, QColor(0, 0, 0, 255)));

    for (const QString& path : {m_dir.filePath("missing.png"), m_dir.filePath("truncated.png"),
                                m_dir.filePath("text.png"), huge, QString()}) {
        const PngBits bits = LoadPngBits(Wide(path));
        EXPECT_TRUE(bits.Empty()) << path.toStdString();
        // A failed load must not leave a size behind, because a caller could take it for a picture
        // with pixels.
        EXPECT_EQ(bits.width * bits.height, 0) << path.toStdString();
    }
    // The file that was cut in half decodes when whole, so the failure above comes from the cut
    // and not from the way the picture was written.
    EXPECT_FALSE(LoadPngBits(Wide(png)).Empty());
}

TEST_F(PngDecoding, PaletteAndGreyPicturesExpandToBgra)
{
    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(90);
    const PngBits greyBits = LoadPngBits(Wide(WritePng(m_dir, "grey.png", grey)));
    ASSERT_FALSE(greyBits.Empty());
    // The single grey sample has to appear in the colour bytes, and the alpha that the file lacks
    // is filled in as 255.
    EXPECT_EQ(greyBits.pixels[0], 90);
    EXPECT_EQ(greyBits.pixels[2], 90);
    EXPECT_EQ(greyBits.pixels[3], 255);

    QImage indexed = Filled(4, 4, QColor(0, 0, 255, 255)).convertToFormat(QImage::Format_Indexed8);
    const QString path = m_dir.filePath("indexed.png");
    ASSERT_TRUE(indexed.save(path, "PNG"));
    const PngBits bits = LoadPngBits(Wide(path));
    ASSERT_FALSE(bits.Empty());
    // The palette entry, not the index, must end up in the pixel: full blue at byte 0 and no red
    // at byte 2.
    EXPECT_EQ(bits.pixels[0], 255);
    EXPECT_EQ(bits.pixels[2], 0);
}

TEST_F(PngDecoding, SixteenBitAndProfiledFilesKeepTheirSampleValues)
{
    QImage deep(4, 4, QImage::Format_RGBA64);
    deep.fill(QColor(200, 100, 50, 255));
    const QString deepPath = WritePngAs(deep, "deep.png");
    QFile deepFile(deepPath);
    ASSERT_TRUE(deepFile.open(QIODevice::ReadOnly));
    // The bit depth is byte 24 of a PNG: 8 bytes of signature, 8 of chunk length and type, then 4
    // each of width and height. Without this check an 8-bit file would pass the test unnoticed.
    ASSERT_EQ(deepFile.readAll().at(24), 16) << "a 16-bit file";
    const PngBits deepBits = LoadPngBits(Wide(deepPath));
    ASSERT_FALSE(deepBits.Empty());
    // An 8-bit value v is held as v x 257 in 16 bits, so 50 becomes 12850 and its upper byte is 50
    // again.
    EXPECT_EQ(deepBits.pixels[0], 50);
    EXPECT_EQ(deepBits.pixels[2], 200);

    // An embedded colour profile is not applied.
    QImage profiled = Filled(4, 4, QColor(100, 100, 100));
    // setColorSpace only attaches the profile and leaves the pixel values alone, so the file still
    // holds samples of 100.
    profiled.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    const QString profiledPath = WritePngAs(profiled, "profiled.png");
    QFile profiledFile(profiledPath);
    ASSERT_TRUE(profiledFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(profiledFile.readAll().contains("iCCP")) << "a file with a profile";
    const PngBits profiledBits = LoadPngBits(Wide(profiledPath));
    ASSERT_FALSE(profiledBits.Empty());
    EXPECT_EQ(profiledBits.pixels[1], 100);
}

class PngLayers : public ::testing::Test
{
protected:
    // PNGimage reads its pixels from a path, so even a plain colour has to be written to disk
    // first.
    QString Picture(const QString& name, int width, int height, QColor colour)
    {
        return WritePng(m_dir, name, Filled(width, height, colour));
    }
    QTemporaryDir m_dir;
};

TEST_F(PngLayers, PathRulesAndLoadStates)
{
    const QString png = Picture("caps.PNG", 8, 8, Qt::red);
    // With LoadTime::Later the constructor only judges the path. The upper-case extension shows
    // that the path rule ignores case.
    PNGimage capitals(Wide(png), kFormatBgra, 7, 0, LoadTime::Later);
    EXPECT_EQ(capitals.State(), kLayerDescribed);
    EXPECT_EQ(capitals.Load(), 1);
    EXPECT_EQ(capitals.State(), kLayerLoaded);
    // Load runs only from the described state.
    EXPECT_EQ(capitals.Load(), 22);
    EXPECT_EQ(capitals.State(), kLayerLoaded);

    // Invalid, not load failed: the path is refused by its extension before a load is tried, and a
    // later Load cannot revive the layer.
    PNGimage jpeg(u"/tmp/picture.jpg", kFormatBgra, 7, 0, LoadTime::Now);
    EXPECT_EQ(jpeg.State(), kLayerInvalid);
    EXPECT_EQ(jpeg.Load(), 22);
    PNGimage empty(u"", kFormatBgra, 7, 0, LoadTime::Later);
    EXPECT_EQ(empty.State(), kLayerInvalid);

    // The constructor does not look whether the file exists. That comes out in Load, which returns
    // 22 and moves the layer to the failed state.
    PNGimage missing(Wide(m_dir.filePath("missing.png")), kFormatBgrAlpha, 8, 0, LoadTime::Later);
    EXPECT_EQ(missing.State(), kLayerDescribed);
    EXPECT_EQ(missing.Load(), 22);
    EXPECT_EQ(missing.State(), kLayerLoadFailed);

    // The path is good here, so an unknown format shows up as a failed load. A canvas made with an
    // unknown format is invalid instead.
    PNGimage unknownFormat(Wide(png), 7, 8, 0, LoadTime::Now);
    EXPECT_EQ(unknownFormat.State(), kLayerLoadFailed);
}

TEST_F(PngLayers, NaturalSizeRoundsDownToEvenInEveryFormat)
{
    const QString odd = Picture("odd.png", 101, 51, QColor(10, 200, 30));
    const QString even = Picture("even.png", 100, 50, QColor(10, 200, 30));
    // The even size holds for all three formats, though only I420 needs it, with one chroma sample
    // for each 2 x 2 block of pixels.
    for (const int format : {kFormatBgra, kFormatBgrAlpha, kFormatI420Alpha}) {
        PNGimage picture(Wide(odd), format, 8, 0, LoadTime::Now);
        ASSERT_EQ(picture.State(), kLayerLoaded) << format;
        EXPECT_EQ(picture.Width(), 100) << format;
        EXPECT_EQ(picture.Height(), 50) << format;
        // Released and loaded again: the same size.
        picture.ReleasePixels();
        // Releasing drops the pixels but keeps the path and format, so the layer is back in the
        // one state from which Load runs.
        EXPECT_EQ(picture.State(), kLayerDescribed);
        EXPECT_EQ(picture.Pixels(), nullptr);
        EXPECT_EQ(picture.Load(), 1);
        EXPECT_EQ(picture.Width(), 100);
    }
    PNGimage oneToOne(Wide(even), kFormatI420Alpha, 8, 0, LoadTime::Now);
    EXPECT_EQ(oneToOne.Width(), 100);
    EXPECT_EQ(oneToOne.Height(), 50);
    // A size given to the constructor takes the place of the natural one, here enlarging 101 x 51
    // to 640 x 480.
    PNGimage fitted(Wide(odd), 640, 480, kFormatBgrAlpha, 8, 0, LoadTime::Now);
    EXPECT_EQ(fitted.Width(), 640);
    EXPECT_EQ(fitted.Height(), 480);
}

TEST_F(PngLayers, ResamplingTakesTheNearestSourcePixel)
{
    // Left half red, right half blue; fitted to a quarter of the width.
    QImage image = Filled(8, 2, Qt::red);
    for (int x = 4; x < 8; ++x) {
        image.setPixelColor(x, 0, Qt::blue);
        image.setPixelColor(x, 1, Qt::blue);
    }
    PNGimage fitted(Wide(WritePng(m_dir, "halves.png", image)), 2, 2, kFormatBgrAlpha, 8, 0, LoadTime::Now);
    ASSERT_EQ(fitted.State(), kLayerLoaded);
    // Column j takes source column int(8 / 2 x j): 0 and 4.
    EXPECT_EQ(fitted.Pixels()[2], 255); // red of column 0
    EXPECT_EQ(fitted.Pixels()[3], 255); // blue of column 1
    // Byte 5 is the red of column 1. It would be 255 if that column had been taken from source
    // column 3, the last red one.
    EXPECT_EQ(fitted.Pixels()[5], 0);
}

TEST_F(PngLayers, PureRedInI420)
{
    PNGimage red(Wide(Picture("red.png", 4, 4, QColor(255, 0, 0))), kFormatI420Alpha, 8, 0, LoadTime::Now);
    ASSERT_EQ(red.State(), kLayerLoaded);
    // Luma is 299 x 255 / 1000 = 76.2, cut to 76. A 4 x 4 picture has 16 luma bytes, then 4 of U
    // from byte 16 and 4 of V from byte 20.
    EXPECT_EQ(red.Pixels()[0], 76);
    EXPECT_EQ(red.Pixels()[16], 84);
    EXPECT_EQ(red.Pixels()[20], 255);
    EXPECT_EQ(red.Alpha()[0], 255);
}

TEST_F(PngLayers, CanvasClearAndCopy)
{
    PNGimage canvas(10, 8, kFormatI420Alpha, 9, 0);
    ASSERT_EQ(canvas.State(), kLayerLoaded);
    canvas.Pixels()[0] = 50;
    canvas.Alpha()[0] = 50;
    // A cleared I420 canvas is black and transparent. Its chroma must be 128, the neutral value,
    // since 0 would tint it. With 80 luma bytes and 20 per chroma plane, U starts at 80 and V at
    // 100.
    canvas.ClearPixels();
    EXPECT_EQ(canvas.Pixels()[0], 0);
    EXPECT_EQ(canvas.Pixels()[80], 128);
    EXPECT_EQ(canvas.Pixels()[80 + 20], 128);
    EXPECT_EQ(canvas.Alpha()[0], 0);

    PNGimage odd(11, 9, kFormatBgra, 9, 0);
    EXPECT_EQ(odd.Width(), 10);
    EXPECT_EQ(odd.Height(), 8);
    PNGimage unknown(10, 8, 5, 9, 0);
    EXPECT_EQ(unknown.State(), kLayerInvalid);

    PNGimage picture(Wide(Picture("green.png", 10, 8, QColor(0, 255, 0))), kFormatBgrAlpha, 8, 0,
                     LoadTime::Now);
    PNGimage target(10, 8, kFormatBgrAlpha, 9, 0);
    picture.CopyTo(target);
    EXPECT_EQ(target.Pixels()[1], 255);
    // Index 79 is the last alpha byte of a 10 x 8 layer, so the separate alpha plane has been
    // copied to its end.
    EXPECT_EQ(target.Alpha()[79], 255);
    // Another size: nothing copied.
    PNGimage other(12, 8, kFormatBgrAlpha, 9, 0);
    picture.CopyTo(other);
    EXPECT_EQ(other.Pixels()[1], 0);
}

TEST_F(PngLayers, PasteAtPlacesInsideTheCanvas)
{
    PNGimage layer(Wide(Picture("layer.png", 20, 4, QColor(0, 0, 255))), kFormatBgra, 10, 0, LoadTime::Now);
    ASSERT_EQ(layer.State(), kLayerLoaded);
    const auto blueAt = [](const PNGimage& canvas, int x, int y) {
        return canvas.Pixels()[(y * canvas.Width() + x) * 4];
    };
    {
        PNGimage canvas(64, 16, kFormatBgra, 9, 0);
        // A negative position is not clipped to its visible part: nothing is drawn.
        layer.PasteAt(canvas, Point(-1, 0));
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(blueAt(canvas, x, 0), 0);
        }
    }
    {
        // x = width - 10 with a 20-pixel layer: moved to width - 20.
        PNGimage canvas(64, 16, kFormatBgra, 9, 0);
        // The layer would end at column 74 of 64, so it moves left to 44. Its rows 2 to 5 fit and
        // stay, which leaves row 6 untouched.
        layer.PasteAt(canvas, Point(54, 2));
        EXPECT_EQ(blueAt(canvas, 43, 2), 0);
        EXPECT_EQ(blueAt(canvas, 44, 2), 255);
        EXPECT_EQ(blueAt(canvas, 63, 5), 255);
        EXPECT_EQ(blueAt(canvas, 63, 6), 0);
    }
    {
        // A layer as large as the canvas is never placed.
        PNGimage canvas(20, 4, kFormatBgra, 9, 0);
        layer.PasteAt(canvas, Point(0, 0));
        layer.BlendAt(canvas, Point(0, 0));
        EXPECT_EQ(blueAt(canvas, 0, 0), 0);
    }
}

TEST_F(PngLayers, TransparentPixelsScaleTheCanvasExceptInI420BlendOnto)
{
    const QString clear = Picture("clear.png", 4, 4, QColor(0, 0, 0, 0));
    const QString opaque = Picture("opaque.png", 4, 4, QColor(10, 20, 30, 255));
    struct Case
    {
        int format;
        bool blendOnto;
        const QString* path;
        int expected;
    };
    // A blend keeps (255 x (255 - alpha)) >> 8 of a white canvas. For alpha 0 that is 65025 >> 8 =
    // 254, one less than before; I420 BlendOnto keeps 255. For an opaque layer the canvas part is
    // 0 and the layer's blue, 30, remains.
    const Case cases[] = {
        {kFormatBgra, true, &clear, 254},      {kFormatBgrAlpha, true, &clear, 254},
        {kFormatI420Alpha, true, &clear, 255}, {kFormatBgra, false, &clear, 254},
        {kFormatBgrAlpha, false, &clear, 254}, {kFormatI420Alpha, false, &clear, 254},
        {kFormatBgra, true, &opaque, 30},      {kFormatBgrAlpha, true, &opaque, 30},
    };
    for (const Case& c : cases) {
        PNGimage layer(Wide(*c.path), c.format, 8, 0, LoadTime::Now);
        ASSERT_EQ(layer.State(), kLayerLoaded);
        // BlendOnto covers a canvas of the layer's own size. BlendAt needs a larger one, as it
        // does not place a layer that is as large as the canvas.
        const int size = c.blendOnto ? 4 : 8;
        PNGimage canvas(size, size, c.format, 9, 0);
        const int area = size * size;
        // Alpha is part of the buffer only in BGRA. For I420 just the luma plane is filled, the
        // only one this test reads.
        const int bufferBytes =
            c.format == kFormatBgra ? area * 4 : (c.format == kFormatBgrAlpha ? area * 3 : area);
        std::fill(canvas.Pixels(), canvas.Pixels() + bufferBytes, 255);
        if (c.blendOnto) {
            layer.BlendOnto(canvas);
        } else {
            layer.BlendAt(canvas, Point(2, 2));
        }
        // The first byte of pixel (2, 2): blue in formats 1 and 2, luma in 3.
        const int bytes = c.format == kFormatBgra ? 4 : (c.format == kFormatBgrAlpha ? 3 : 1);
        // Pixel (2, 2) of the 8 x 8 canvas is pixel 18: byte 72 in BGRA, 54 in BGR and 18 in luma.
        const int at = c.blendOnto ? 0 : (2 * size + 2) * bytes;
        EXPECT_EQ(canvas.Pixels()[at], c.expected) << "format " << c.format << " onto " << c.blendOnto;
    }
}

TEST_F(PngLayers, I420BlendAtMixesChromaWithTheBlockAlpha)
{
    // Half-transparent red over a grey canvas (Y 200, U and V 128).
    PNGimage layer(Wide(Picture("half.png", 4, 4, QColor(255, 0, 0, 128))), kFormatI420Alpha, 10, 0,
                   LoadTime::Now);
    ASSERT_EQ(layer.State(), kLayerLoaded);
    PNGimage canvas(8, 8, kFormatI420Alpha, 9, 0);
    canvas.ClearPixels();
    // Only the 64 luma bytes are raised, so the chroma keeps the 128 that ClearPixels gave it.
    std::fill(canvas.Pixels(), canvas.Pixels() + 64, 200);
    layer.BlendAt(canvas, Point(2, 2));
    const int a = layer.Alpha()[0];
    // The expected values use the layer's own bytes, so this test checks the blend and not the
    // colour conversion. With alpha 128, k is 127 and the canvas adds (200 x 127) >> 8 = 99.
    const int k = 255 - a;
    const int layerY = layer.Pixels()[0];
    EXPECT_EQ(canvas.Pixels()[2 * 8 + 2], std::min(255, layerY + ((200 * k) >> 8)));
    // V of the layer's first block. The canvas chroma is 128, at distance 0 from neutral, so it
    // adds nothing and the layer's value is expected unchanged.
    const int layerV = layer.Pixels()[16 + 4];
    // Canvas chroma of block (1, 1): V plane after 64 + 16 bytes.
    EXPECT_EQ(canvas.Pixels()[64 + 16 + 1 * 4 + 1], std::min(255, layerV + ((0 * (255 - a)) >> 8)));
    // Block (0, 0) lies outside the layer, which covers blocks 1 and 2 in each direction, and must
    // stay neutral.
    EXPECT_EQ(canvas.Pixels()[64], 128);
}

} // namespace
