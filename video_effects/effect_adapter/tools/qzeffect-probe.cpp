// qzeffect-probe in.png out.png --smooth 80 --filter 4: the effect library
// as a host program uses it. Opens libQZEffect beside the program by path,
// sets the effects, hands over the picture (a file, or "pattern:WxH" for a
// drawn test pattern) as frames, synchronously or through the library's
// worker (--async), writes the processed picture and prints what came back:
// how many bytes each frame changed and where the effect log is.
#include "common/AppPaths.h"
#include "effect_adapter/IHDEffective.h"
#include "log/LogManager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace {

constexpr int kWaitMs = 30000;

void Print(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

int Refuse(const QString& why)
{
    std::fputs(qPrintable(QStringLiteral("qzeffect-probe: %1\n").arg(why)), stderr);
    return 1;
}

// Stripes of colour, a skin-toned disc and noise: every effect has
// something to change.
QImage Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    for (int i = 0; i < 8; ++i) {
        painter.fillRect(QRect(i * width / 8, 0, width / 8 + 1, height), QColor::fromHsv(i * 45, 120, 200));
    }
    painter.setBrush(QColor(224, 172, 140));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(width / 2, height / 2), width / 6, height / 4);
    painter.end();
    std::uint32_t seed = 7;
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width * 3; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = uchar(qBound(0, int(row[x]) + int(seed >> 27) - 16, 255));
        }
    }
    return image;
}

struct Frame
{
    std::shared_ptr<HDEffect::HDEffectFrame> record = std::make_shared<HDEffect::HDEffectFrame>();
    std::vector<std::uint8_t> bytes;
};

// BT.601 studio range, the camera road's.
Frame ToFrame(const QImage& picture, bool i420)
{
    Frame frame;
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    const int w = rgba.width();
    const int h = rgba.height();
    frame.record->width = w;
    frame.record->height = h;
    if (!i420) {
        frame.record->pixelLayout = HDEffect::kLayoutRgba;
        frame.bytes.resize(std::size_t(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            std::memcpy(frame.bytes.data() + std::size_t(y) * w * 4, rgba.constScanLine(y),
                        std::size_t(w) * 4);
        }
        frame.record->planes[0] = frame.bytes.data();
        return frame;
    }
    frame.record->pixelLayout = HDEffect::kLayoutI420;
    const std::size_t n = std::size_t(w) * h;
    frame.bytes.assign(n + 2 * (n / 4), 128);
    std::uint8_t* yp = frame.bytes.data();
    std::uint8_t* up = yp + n;
    std::uint8_t* vp = up + n / 4;
    for (int y = 0; y < h; ++y) {
        const uchar* row = rgba.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const double r = row[x * 4], g = row[x * 4 + 1], b = row[x * 4 + 2];
            yp[std::size_t(y) * w + x] =
                std::uint8_t(qBound(0.0, 16 + 0.257 * r + 0.504 * g + 0.098 * b + 0.5, 255.0));
            if (y % 2 == 0 && x % 2 == 0 && y / 2 < h / 2 && x / 2 < w / 2) {
                const std::size_t k = std::size_t(y / 2) * (w / 2) + x / 2;
                up[k] = std::uint8_t(qBound(0.0, 128 - 0.148 * r - 0.291 * g + 0.439 * b + 0.5, 255.0));
                vp[k] = std::uint8_t(qBound(0.0, 128 + 0.439 * r - 0.368 * g - 0.071 * b + 0.5, 255.0));
            }
        }
    }
    frame.record->planes[0] = yp;
    frame.record->planes[1] = up;
    frame.record->planes[2] = vp;
    return frame;
}

QImage FromFrame(const Frame& frame)
{
    const int w = frame.record->width;
    const int h = frame.record->height;
    QImage out(w, h, QImage::Format_RGBA8888);
    if (frame.record->pixelLayout == HDEffect::kLayoutRgba) {
        for (int y = 0; y < h; ++y) {
            std::memcpy(out.scanLine(y), frame.bytes.data() + std::size_t(y) * w * 4, std::size_t(w) * 4);
        }
        return out;
    }
    const std::size_t n = std::size_t(w) * h;
    const std::uint8_t* yp = frame.bytes.data();
    const std::uint8_t* up = yp + n;
    const std::uint8_t* vp = up + n / 4;
    for (int y = 0; y < h; ++y) {
        uchar* row = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::size_t k =
                std::size_t(std::min(y / 2, h / 2 - 1)) * (w / 2) + std::min(x / 2, w / 2 - 1);
            const double c = 1.164 * (yp[std::size_t(y) * w + x] - 16);
            const double d = up[k] - 128.0, e = vp[k] - 128.0;
            row[x * 4] = uchar(qBound(0.0, c + 1.596 * e + 0.5, 255.0));
            row[x * 4 + 1] = uchar(qBound(0.0, c - 0.392 * d - 0.813 * e + 0.5, 255.0));
            row[x * 4 + 2] = uchar(qBound(0.0, c + 2.017 * d + 0.5, 255.0));
            row[x * 4 + 3] = 255;
        }
    }
    return out;
}

class Observer : public HDEffect::IHDEffectiveObsever
{
public:
    void onEffectLog(const char*) override { ++m_lines; }
    void onReserved1() override {}
    void onReserved3() override {}
    void onFrameProcessed(std::shared_ptr<HDEffect::HDEffectFrame>) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_processed;
        m_done.notify_all();
    }
    bool WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_done.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                               [&] { return m_processed >= count; });
    }
    int Lines() const { return m_lines; }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    int m_processed = 0;
    std::atomic<int> m_lines{0};
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs a picture through the effect library."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("in"), QStringLiteral("picture file, or pattern:WxH"));
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("processed picture (PNG)"));
    const QCommandLineOption smooth(QStringLiteral("smooth"), QStringLiteral("smoothing 0-100"),
                                    QStringLiteral("n"));
    const QCommandLineOption white(QStringLiteral("white"), QStringLiteral("whitening 0-100"),
                                   QStringLiteral("n"));
    const QCommandLineOption filter(QStringLiteral("filter"), QStringLiteral("colour filter 1-10"),
                                    QStringLiteral("n"));
    const QCommandLineOption background(QStringLiteral("background"),
                                        QStringLiteral("background picture file"), QStringLiteral("file"));
    const QCommandLineOption i420(QStringLiteral("i420"),
                                  QStringLiteral("hand over I420 frames (else RGBA)"));
    const QCommandLineOption async(QStringLiteral("async"), QStringLiteral("through the library's worker"));
    const QCommandLineOption frames(QStringLiteral("frames"), QStringLiteral("frames to hand over (1)"),
                                    QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption library(QStringLiteral("library"), QStringLiteral("libQZEffect.so to open"),
                                     QStringLiteral("path"));
    parser.addOptions({smooth, white, filter, background, i420, async, frames, library});
    parser.process(app);
    if (parser.positionalArguments().size() != 2) {
        return Refuse(QStringLiteral("usage: qzeffect-probe in.png out.png [--smooth N] [--filter N]"));
    }
    const QString in = parser.positionalArguments().at(0);
    const QString out = parser.positionalArguments().at(1);
    bool ok = true;
    const int count = parser.value(frames).toInt(&ok);
    if (!ok || count < 1 || count > 10000) {
        return Refuse(QStringLiteral("--frames takes 1 to 10000"));
    }

    QImage picture;
    static const QRegularExpression patternForm(QStringLiteral("^pattern:(\\d{1,4})x(\\d{1,4})$"));
    const QRegularExpressionMatch pattern = patternForm.match(in);
    if (pattern.hasMatch()) {
        const int w = pattern.captured(1).toInt();
        const int h = pattern.captured(2).toInt();
        if (w < 2 || h < 2) {
            return Refuse(QStringLiteral("a pattern needs 2 x 2 pixels or more"));
        }
        picture = Pattern(w, h);
    } else if (!picture.load(in)) {
        return Refuse(QStringLiteral("no picture in %1").arg(in));
    }

    LogManager::InitInstance({LogManager::LOG_MAIN});
    const QString path =
        parser.isSet(library)
            ? parser.value(library)
            : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libQZEffect.so"));
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        return Refuse(QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(dlerror())));
    }
    using InstanceFn = std::shared_ptr<HDEffect::IHDEffective> (*)();
    auto instance = reinterpret_cast<InstanceFn>(dlsym(handle, "_ZN8HDEffect12IHDEffective8instanceEv"));
    if (!instance) {
        return Refuse(QStringLiteral("%1 has no IHDEffective::instance").arg(path));
    }
    Print(QStringLiteral("opened %1").arg(path));

    int code = 0;
    {
        std::shared_ptr<HDEffect::IHDEffective> effect = instance();
        Observer observer;
        effect->setObserver(&observer);
        effect->init(false);
        const auto number = [&](const QCommandLineOption& option) { return parser.value(option).toInt(); };
        if (parser.isSet(smooth)) {
            effect->setBeautyFaceEnable(0, true);
            effect->updateBeautyFaceValue(0, number(smooth));
            Print(QStringLiteral("smooth %1").arg(number(smooth)));
        }
        if (parser.isSet(white)) {
            effect->setBeautyFaceEnable(1, true);
            effect->updateBeautyFaceValue(1, number(white));
            Print(QStringLiteral("white %1").arg(number(white)));
        }
        if (parser.isSet(filter)) {
            effect->setBeautyFilter(number(filter));
            Print(QStringLiteral("filter %1").arg(number(filter)));
        }
        if (parser.isSet(background)) {
            const QByteArray url = QUrl::fromLocalFile(QFileInfo(parser.value(background)).absoluteFilePath())
                                       .toString()
                                       .toUtf8();
            effect->setVirtualBackground(true, url.constData());
            Print(QStringLiteral("background %1").arg(QString::fromUtf8(url)));
        }

        const Frame original = ToFrame(picture, parser.isSet(i420));
        std::vector<Frame> handed;
        for (int i = 0; i < count; ++i) {
            handed.push_back(ToFrame(picture, parser.isSet(i420)));
        }
        if (parser.isSet(async)) {
            effect->start();
            for (Frame& frame : handed) {
                effect->dealVideoFrameByAsyncMode(frame.record);
            }
            if (!observer.WaitFor(count)) {
                Print(QStringLiteral("the worker did not hand every frame back"));
                code = 1;
            }
            effect->stop();
        } else {
            for (Frame& frame : handed) {
                effect->dealVideoFrameBySyncMode(frame.record, 0);
            }
        }
        for (int i = 0; i < count; ++i) {
            std::size_t changed = 0;
            long long sum = 0;
            for (std::size_t k = 0; k < original.bytes.size(); ++k) {
                const int d = std::abs(int(handed[std::size_t(i)].bytes[k]) - int(original.bytes[k]));
                changed += d != 0;
                sum += d;
            }
            Print(QStringLiteral("frame %1: %2 x %3 %4, %5 of %6 bytes changed, mean change %7")
                      .arg(i + 1)
                      .arg(picture.width())
                      .arg(picture.height())
                      .arg(parser.isSet(i420) ? QStringLiteral("I420") : QStringLiteral("RGBA"))
                      .arg(changed)
                      .arg(original.bytes.size())
                      .arg(double(sum) / double(original.bytes.size()), 0, 'f', 2));
        }
        if (!FromFrame(handed.back()).save(out)) {
            Print(QStringLiteral("cannot write %1").arg(out));
            code = 1;
        } else {
            Print(QStringLiteral("wrote %1").arg(out));
        }
        Print(QStringLiteral("effect log %1 (%2 lines)")
                  .arg(QDir(AppPaths::LogsDir()).filePath(QStringLiteral("effect_log.txt")))
                  .arg(observer.Lines()));
        effect->setObserver(nullptr);
    }
    LogManager::UninitInstance();
    return code;
}
