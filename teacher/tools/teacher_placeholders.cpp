// Writes the teacher area's placeholder pictures into a folder at build
// time: the loading animation (an animated GIF of eight frames, a ring of
// dots with one lit) and the booking page's two caption buttons (PNG).
//
//   teacher-placeholders OUTPUT_FOLDER
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSide = 96;
constexpr int kFrames = 8;

// LZW codes of 9 bits over an 8-bit palette, with a clear code before the
// table would need a tenth bit: valid GIF data without a compressor.
QByteArray LzwUncompressed(const std::vector<quint8>& pixels)
{
    QByteArray out;
    quint32 bits = 0;
    int count = 0;
    auto put = [&](quint32 code) {
        bits |= code << count;
        count += 9;
        while (count >= 8) {
            out.append(static_cast<char>(bits & 0xff));
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = 0;
    put(256);
    for (quint8 p : pixels) {
        if (sinceClear == 254) {
            put(256);
            sinceClear = 0;
        }
        put(p);
        ++sinceClear;
    }
    put(257);
    if (count > 0) {
        out.append(static_cast<char>(bits & 0xff));
    }
    return out;
}

void Le16(QByteArray& out, int v)
{
    out.append(static_cast<char>(v & 0xff));
    out.append(static_cast<char>((v >> 8) & 0xff));
}

QByteArray LoadingGif()
{
    QByteArray gif("GIF89a");
    Le16(gif, kSide);
    Le16(gif, kSide);
    gif.append(static_cast<char>(0xF7)); // global table of 256 colours
    gif.append('\0');
    gif.append('\0');
    for (int i = 0; i < 256; ++i) {
        int r = 255, g = 255, b = 255;
        if (i == 1) {
            r = g = b = 210;
        } else if (i == 2) {
            r = 255, g = 130, b = 0;
        }
        gif.append(static_cast<char>(r));
        gif.append(static_cast<char>(g));
        gif.append(static_cast<char>(b));
    }
    // Loop for ever.
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int frame = 0; frame < kFrames; ++frame) {
        std::vector<quint8> pixels(kSide * kSide, 0);
        for (int dot = 0; dot < kFrames; ++dot) {
            const double angle = dot * 2 * M_PI / kFrames;
            const double cx = kSide / 2 + std::cos(angle) * kSide * 0.35;
            const double cy = kSide / 2 + std::sin(angle) * kSide * 0.35;
            const quint8 colour = dot == frame ? 2 : 1;
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x) {
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 64) {
                        pixels[y * kSide + x] = colour;
                    }
                }
            }
        }
        // Graphic control: 100 ms, colour 0 transparent.
        gif.append("\x21\xF9\x04\x09", 4);
        Le16(gif, 10);
        gif.append('\0');
        gif.append('\0');
        gif.append(',');
        Le16(gif, 0);
        Le16(gif, 0);
        Le16(gif, kSide);
        Le16(gif, kSide);
        gif.append('\0');
        gif.append(static_cast<char>(8));
        const QByteArray data = LzwUncompressed(pixels);
        for (int at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            gif.append(static_cast<char>(block.size()));
            gif.append(block);
        }
        gif.append('\0');
    }
    gif.append(';');
    return gif;
}

QImage Button(bool close)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 90), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (close) {
        painter.drawLine(18, 18, 46, 46);
        painter.drawLine(46, 18, 18, 46);
    } else {
        QPainterPath arrow;
        arrow.moveTo(38, 16);
        arrow.lineTo(22, 32);
        arrow.lineTo(38, 48);
        painter.drawPath(arrow);
    }
    return image;
}

} // namespace

// No application object: drawing into an image needs no platform plugin, and
// the offscreen one never frees the screen it makes.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: teacher-placeholders OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    QFile gif(folder.filePath(QStringLiteral("loading.gif")));
    if (!gif.open(QIODevice::WriteOnly) || gif.write(LoadingGif()) < 0) {
        std::fprintf(stderr, "cannot write loading.gif\n");
        return 1;
    }
    gif.close();
    if (!Button(false).save(folder.filePath(QStringLiteral("book_a_lesson_goback.png"))) ||
        !Button(true).save(folder.filePath(QStringLiteral("book_a_lesson_close.png")))) {
        std::fprintf(stderr, "cannot write the caption buttons\n");
        return 1;
    }
    return 0;
}
