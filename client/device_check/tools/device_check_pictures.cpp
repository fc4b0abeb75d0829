// Draws the device check's pictures at build time: each SVG of the manifest
// as a PNG of its size, the testing animation (an animated GIF of a turning
// arc) and the speaker step's test sound (a two-second chime of six notes).
//
//   device-check-pictures MANIFEST SVG_FOLDER OUTPUT_FOLDER SOUND_FILE
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>
#include <QtEndian>
#include <QtMath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kGifSide = 96;
constexpr int kGifFrames = 12;

// LZW codes of 9 bits over an 8-bit palette with a clear code before the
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
    for (const quint8 p : pixels) {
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

// Colour 0 transparent, 1 the track, 2 the accent.
QByteArray TestingGif()
{
    QByteArray gif("GIF89a");
    Le16(gif, kGifSide);
    Le16(gif, kGifSide);
    gif.append(static_cast<char>(0xF7));
    gif.append('\0');
    gif.append('\0');
    for (int i = 0; i < 256; ++i) {
        int r = 255, g = 255, b = 255;
        if (i == 1) {
            r = g = b = 0xE3;
        } else if (i == 2) {
            r = 0x00, g = 0x63, b = 0xF2;
        }
        gif.append(static_cast<char>(r));
        gif.append(static_cast<char>(g));
        gif.append(static_cast<char>(b));
    }
    gif.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    const double centre = kGifSide / 2.0;
    for (int frame = 0; frame < kGifFrames; ++frame) {
        std::vector<quint8> pixels(kGifSide * kGifSide, 0);
        const double start = frame * 2 * M_PI / kGifFrames;
        for (int y = 0; y < kGifSide; ++y) {
            for (int x = 0; x < kGifSide; ++x) {
                const double dx = x + 0.5 - centre;
                const double dy = y + 0.5 - centre;
                const double radius = std::sqrt(dx * dx + dy * dy);
                if (radius < kGifSide * 0.32 || radius > kGifSide * 0.42) {
                    continue;
                }
                double angle = std::atan2(dy, dx) - start;
                while (angle < 0) {
                    angle += 2 * M_PI;
                }
                pixels[y * kGifSide + x] = angle < M_PI * 0.6 ? 2 : 1;
            }
        }
        gif.append("\x21\xF9\x04\x09", 4);
        Le16(gif, 8);
        gif.append('\0');
        gif.append('\0');
        gif.append(',');
        Le16(gif, 0);
        Le16(gif, 0);
        Le16(gif, kGifSide);
        Le16(gif, kGifSide);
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

// 16-bit mono at 8000 samples per second: 16000 bytes per second. Six
// notes of a third of a second, each struck and dying away: the speaker step's level
// bars rise and fall with them (a steady tone held them at one height, which
// looks like a meter that does not move).
QByteArray ToneWav()
{
    constexpr int kRate = 8000;
    constexpr int kSamples = kRate * 2;
    constexpr int kNote = kSamples / 6;
    constexpr double kNotesHz[] = {523.25, 659.25, 783.99, 1046.5, 783.99, 659.25};
    QByteArray data;
    for (int i = 0; i < kSamples; ++i) {
        const int inNote = i % kNote;
        const double t = double(inNote) / kRate;
        const double strike = std::min(1.0, inNote / 64.0);
        const double end = std::min(1.0, (kSamples - i) / 160.0);
        const double envelope = strike * end * std::exp(-t / 0.13);
        const double hz = kNotesHz[std::min(i / kNote, 5)];
        const auto sample = static_cast<qint16>(12000 * envelope * std::sin(2 * M_PI * hz * t));
        data.append(static_cast<char>(sample & 0xff));
        data.append(static_cast<char>((sample >> 8) & 0xff));
    }
    QByteArray wav("RIFF");
    auto le32 = [&wav](quint32 v) {
        for (int i = 0; i < 4; ++i) {
            wav.append(static_cast<char>((v >> (8 * i)) & 0xff));
        }
    };
    le32(36 + data.size());
    wav.append("WAVEfmt ");
    le32(16);
    Le16(wav, 1);
    Le16(wav, 1);
    le32(kRate);
    le32(kRate * 2);
    Le16(wav, 2);
    Le16(wav, 16);
    wav.append("data");
    le32(data.size());
    wav.append(data);
    return wav;
}

bool IsOpaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255) {
                return false;
            }
        }
    }
    return true;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// No application object: drawing into an image needs no platform plugin, and
// the offscreen one never frees the screen it makes (the leak check of a
// sanitizer build stops the build on it).
int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: device-check-pictures MANIFEST SVG_FOLDER OUTPUT_FOLDER SOUND_FILE\n");
        return 2;
    }
    QFile manifest(QString::fromLocal8Bit(argv[1]));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir svgs(QString::fromLocal8Bit(argv[2]));
    const QDir out(QString::fromLocal8Bit(argv[3]));
    QDir().mkpath(out.path());
    QTextStream lines(&manifest);
    while (!lines.atEnd()) {
        const QString line = lines.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        if (parts.size() != 3) {
            std::fprintf(stderr, "bad manifest line: %s\n", qPrintable(line));
            return 1;
        }
        QSvgRenderer renderer(svgs.filePath(parts[0] + ".svg"));
        if (!renderer.isValid()) {
            std::fprintf(stderr, "cannot read %s.svg\n", qPrintable(parts[0]));
            return 1;
        }
        QImage image(parts[1].toInt(), parts[2].toInt(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        // A picture without a see-through pixel is written without alpha:
        // it decodes in less time (the splash's is read before it shows).
        if (IsOpaque(image)) {
            image = image.convertToFormat(QImage::Format_RGB32);
        }
        if (!image.save(out.filePath(parts[0] + ".png"))) {
            std::fprintf(stderr, "cannot write %s.png\n", qPrintable(parts[0]));
            return 1;
        }
    }
    if (!WriteFile(out.filePath("testing_status.gif"), TestingGif()) ||
        !WriteFile(QString::fromLocal8Bit(argv[4]), ToneWav())) {
        std::fprintf(stderr, "cannot write the animation or the test sound\n");
        return 1;
    }
    return 0;
}
