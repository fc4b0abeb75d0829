// faceoverlay-probe: opens the face scene overlay library by path as the
// decoration library does, decorates one frame and writes it as a picture.
//
//   faceoverlay-probe --hat hat.png --glasses glasses.png --scene bg.png
//                     --smooth 2 --whiten --out out.png
//
// Without --frame it draws the test face (640 x 480) and uses the points it
// drew; with --frame picture.png --points points.txt (68 lines "x y", the
// face rectangle taken around them) it decorates that picture. --i420 runs
// the overlay on I420 frames instead of B, G, R. The hat's reference points
// are the bottom corners of its picture inset by a tenth of its width, the
// glasses' and the nose's the ends of their middle row (--hat-points and
// --glasses-points "x1,y1,x2,y2" give others). Prints each step's status
// and the overlay's log file.
//
//   faceoverlay-probe --make-samples DIR
//     writes hat.png, glasses.png and bg.png (drawn from the probe's own
//     SVG pictures) into DIR for a first try.
//
//   faceoverlay-probe --camera-face FILE [--noise N]
//     writes the test face alone as a 640 x 480 camera picture, low in the
//     frame (the stand-in camera's counter blocks cover its upper rows).

#include "decorations/IFaceSceneOverlay.h"
#include "helpers/SyntheticFace.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// Flushed line by line, so what was reported before stays visible if a call into the library ends
// the process, also when the output goes to a pipe or file.
void Print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The narrowing to 16 bits checks no range: callers pass coordinates between -32768 and 32767.
FacePoint Point(int x, int y)
{
    return FacePoint{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

// The reference points of a picture: given, or by the rule of its kind.
bool ReferencePoints(const QString& path, const QString& given, bool bottom, FacePoint* p1, FacePoint* p2)
{
    // Given points win, and the picture is then not opened here. "20,99,179,99" gives (20,99) and
    // (179,99); a part that is no number reads as 0, while any count of parts other than four is
    // refused.
    if (!given.isEmpty()) {
        const QStringList parts = given.split(',');
        if (parts.size() != 4) {
            return false;
        }
        *p1 = Point(parts[0].toInt(), parts[1].toInt());
        *p2 = Point(parts[2].toInt(), parts[3].toInt());
        return true;
    }
    // Loaded for its size alone; the library gets the path and not this image.
    const QImage image(path);
    if (image.isNull()) {
        Print(QStringLiteral("cannot read %1").arg(path));
        return false;
    }
    const int w = image.width();
    const int h = image.height();
    // For a 200 x 100 picture the bottom rule gives (20,99) and (179,99), a tenth of 200 in from
    // each side on the last row. The other rule gives (0,50) and (199,50).
    if (bottom) {
        *p1 = Point(w / 10, h - 1);
        *p2 = Point(w - 1 - w / 10, h - 1);
    } else {
        *p1 = Point(0, h / 2);
        *p2 = Point(w - 1, h / 2);
    }
    return true;
}

// Fills the landmarks and the face rectangle of info and leaves its other fields as they were. On
// false info may be partly written, so the caller must not go on with it.
bool ReadPoints(const QString& path, CFaceInfo* info)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    QTextStream in(&file);
    // Start values that lie outside the 16-bit range or below zero, so the first ordinary point
    // replaces all four.
    int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
    for (int k = 0; k < kFaceLandmarkCount; ++k) {
        int x = 0;
        int y = 0;
        in >> x >> y;
        // The stream leaves the Ok state when the text ends early or holds something other than a
        // number. Line breaks count as plain white space, so what matters is 68 pairs in order.
        if (in.status() != QTextStream::Ok) {
            return false;
        }
        const FacePoint point = Point(x, y);
        // Written by byte offset and not through the member, so the copy needs no particular
        // alignment of the landmarks inside the struct.
        std::memcpy(reinterpret_cast<unsigned char*>(info) + offsetof(CFaceInfo, landmarks) +
                        static_cast<std::size_t>(k) * sizeof(FacePoint),
                    &point, sizeof(point));
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    // Both outer points belong to the rectangle, hence the 1: points from x 100 to x 299 give a
    // width of 200.
    info->x = static_cast<std::int16_t>(minX);
    info->y = static_cast<std::int16_t>(minY);
    info->width = static_cast<std::int16_t>(maxX - minX + 1);
    info->height = static_cast<std::int16_t>(maxY - minY + 1);
    return true;
}

// Renders each built-in picture at its own size, clears its key colour and saves it. The first
// failure ends the run with 1, and the pictures written before it stay.
int MakeSamples(const QString& folder)
{
    if (!QDir().mkpath(folder)) {
        Print(QStringLiteral("cannot make %1").arg(folder));
        return 1;
    }
    for (const QString& name : {QStringLiteral("hat"), QStringLiteral("glasses"), QStringLiteral("bg")}) {
        QSvgRenderer renderer(QStringLiteral(":/faceoverlay-probe/%1.svg").arg(name));
        QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, and the renderer paints only where the drawing has
        // shapes.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        // The painter has to let go of the image before its rows are edited directly below.
        painter.end();
        // The key colour marks what stays clear.
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // The test takes a range around magenta and not one exact value: (255,0,255) and
                // (200,60,200) are cleared, while white (255,255,255) stays because its green is
                // too high.
                if (qRed(line[x]) > 180 && qGreen(line[x]) < 100 && qBlue(line[x]) > 180) {
                    line[x] = qRgba(0, 0, 0, 0);
                }
            }
        }
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (!image.save(path)) {
            Print(QStringLiteral("cannot write %1").arg(path));
            return 1;
        }
        Print(QStringLiteral("wrote %1").arg(path));
    }
    return 0;
}

// The library runs inside this process, so the process id in the file name picks out this run's
// logs. QDir::Time sorts the newest first; no match gives an empty string.
QString NewestLog(const QString& folder)
{
    const QDir logs(folder);
    const QStringList names = logs.entryList({QStringLiteral("QZFaceSceneOverlay_%1_*.log").arg(::getpid())},
                                             QDir::Files, QDir::Time);
    return names.isEmpty() ? QString() : logs.filePath(names.first());
}

} // namespace

// The sample and camera modes return before the library is opened. Otherwise the frame and its
// face are prepared, the library is loaded, told its pictures and given the frame, and the result
// is saved. Exit codes: 0 when all steps succeeded, 1 when a file or the library could not be
// used, 2 for unusable --frame input, 3 when the picture was written but a step failed.
int main(int argc, char** argv)
{
    // Must come before QGuiApplication, which chooses its platform plugin while it is constructed.
    // A platform the user has set is kept.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Decorates one frame with the face scene overlay library."));
    parser.addHelpOption();
    const QCommandLineOption hat(QStringLiteral("hat"), QStringLiteral("Hat picture (PNG)."),
                                 QStringLiteral("png"));
    const QCommandLineOption glasses(QStringLiteral("glasses"), QStringLiteral("Glasses picture."),
                                     QStringLiteral("png"));
    const QCommandLineOption nose(QStringLiteral("nose"), QStringLiteral("Nose picture."),
                                  QStringLiteral("png"));
    const QCommandLineOption scene(QStringLiteral("scene"), QStringLiteral("Full-frame scene picture."),
                                   QStringLiteral("png"));
    const QCommandLineOption hatPoints(QStringLiteral("hat-points"),
                                       QStringLiteral("x1,y1,x2,y2 in the hat picture."),
                                       QStringLiteral("points"));
    const QCommandLineOption glassesPoints(QStringLiteral("glasses-points"),
                                           QStringLiteral("x1,y1,x2,y2 in the glasses picture."),
                                           QStringLiteral("points"));
    const QCommandLineOption smooth(QStringLiteral("smooth"), QStringLiteral("Skin smoothing level 0 to 3."),
                                    QStringLiteral("level"), QStringLiteral("0"));
    const QCommandLineOption whiten(QStringLiteral("whiten"), QStringLiteral("Whiten the picture."));
    const QCommandLineOption i420(QStringLiteral("i420"), QStringLiteral("Decorate I420 frames."));
    const QCommandLineOption frame(QStringLiteral("frame"), QStringLiteral("Picture to decorate."),
                                   QStringLiteral("picture"));
    const QCommandLineOption points(QStringLiteral("points"), QStringLiteral("68 landmark lines \"x y\"."),
                                    QStringLiteral("file"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Where to write the result."),
                                 QStringLiteral("png"), QStringLiteral("out.png"));
    // The default path asks for the program's folder, which is known only once the application
    // object exists.
    const QCommandLineOption library(
        QStringLiteral("library"), QStringLiteral("The overlay library."), QStringLiteral("path"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/libFaceSceneOverlay.so"));
    const QCommandLineOption samples(QStringLiteral("make-samples"), QStringLiteral("Write sample pictures."),
                                     QStringLiteral("folder"));
    const QCommandLineOption cameraFace(QStringLiteral("camera-face"),
                                        QStringLiteral("Write the test face as a camera picture."),
                                        QStringLiteral("png"));
    parser.addOptions({hat, glasses, nose, scene, hatPoints, glassesPoints, smooth, whiten, i420, frame,
                       points, out, library, samples, cameraFace});
    const QCommandLineOption noise(QStringLiteral("noise"),
                                   QStringLiteral("Noise on the camera face (0 to 64), as a poor camera's."),
                                   QStringLiteral("amount"), QStringLiteral("0"));
    parser.addOption(noise);
    // Ends the process by itself for --help and for an unknown option, so the code below sees a
    // valid command line.
    parser.process(app);
    if (parser.isSet(samples)) {
        return MakeSamples(parser.value(samples));
    }
    if (parser.isSet(cameraFace)) {
        decorations_test::SyntheticFaceOptions options;
        options.centre = QPointF(320, 370);
        options.scale = 0.95;
        // An amount of 100 becomes 64, a negative one 0, and text that is no number reads as 0.
        options.noise = std::clamp(parser.value(noise).toInt(), 0, 64);
        const QString path = parser.value(cameraFace);
        if (!decorations_test::DrawSyntheticFace(options).image.save(path)) {
            Print(QStringLiteral("cannot write %1").arg(path));
            return 1;
        }
        Print(QStringLiteral("wrote %1 (640 x 480)").arg(path));
        return 0;
    }

    QImage picture;
    // Zeroed first, because ReadPoints sets only the landmarks and the rectangle.
    CFaceInfo info{};
    if (parser.isSet(frame)) {
        // A picture that failed to load stays null through the conversion, so one check covers
        // both. The points are read only after the picture and the --points option have passed.
        picture = QImage(parser.value(frame)).convertToFormat(QImage::Format_RGB888);
        if (picture.isNull() || !parser.isSet(points) || !ReadPoints(parser.value(points), &info)) {
            Print(QStringLiteral("--frame needs a readable picture and --points with 68 lines \"x y\""));
            return 2;
        }
    } else {
        const auto face = decorations_test::DrawSyntheticFace({});
        picture = face.image;
        info = decorations_test::FaceInfoOf(face);
        Print(QStringLiteral("drew the test face: brows (%1,%2) (%3,%4), eye corners (%5,%6) (%7,%8)")
                  .arg(info.landmarks[19].x)
                  .arg(info.landmarks[19].y)
                  .arg(info.landmarks[24].x)
                  .arg(info.landmarks[24].y)
                  .arg(info.landmarks[36].x)
                  .arg(info.landmarks[36].y)
                  .arg(info.landmarks[45].x)
                  .arg(info.landmarks[45].y));
    }
    // Clears the lowest bit, so 641 becomes 640: I420 keeps one colour sample for each block of 2
    // x 2 pixels. Cropping takes away at most the last column and row, so the landmarks keep their
    // places.
    const int width = picture.width() & ~1;
    const int height = picture.height() & ~1;
    picture = picture.copy(0, 0, width, height);

    const QString libraryPath = parser.value(library);
    // RTLD_NOW resolves the library's functions at once, so a missing one is reported here and not
    // in the middle of a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // afterwards.
    void* handle = ::dlopen(libraryPath.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        Print(QStringLiteral("cannot open %1: %2").arg(libraryPath, QString::fromLocal8Bit(::dlerror())));
        return 1;
    }
    auto create = reinterpret_cast<CreatIFaceSceneOverlayFn>(::dlsym(handle, kCreatIFaceSceneOverlayName));
    auto destroy =
        reinterpret_cast<DestroyIFaceSceneOverlayFn>(::dlsym(handle, kDestroyIFaceSceneOverlayName));
    IFaceSceneOverlay* overlay = create != nullptr ? create() : nullptr;
    // Both entry points are needed, since the object has to go back to the library that made it.
    if (overlay == nullptr || destroy == nullptr) {
        Print(QStringLiteral("the library has no overlay"));
        ::dlclose(handle);
        return 1;
    }

    // One format for the whole run: Init, the buffer's layout, the stride and DecorateFrame must
    // agree on it.
    const int colourType = parser.isSet(i420) ? kFrameI420 : kFrameBgr24;
    int failures = 0;
    // A failed step is counted and the run goes on, so the later statuses and the picture are
    // still there to look at.
    const auto step = [&failures](const QString& what, int status) {
        Print(QStringLiteral("%1: %2").arg(what).arg(status));
        if (status != SD_OK) {
            ++failures;
        }
    };
    step(QStringLiteral("Init"), overlay->Init(colourType, width, height));
    // No status is printed for this call. The level is passed on as typed, with 0 for text that is
    // no number.
    overlay->SetBeauty(parser.value(smooth).toInt(), parser.isSet(whiten), 0.0F, 0.0F);
    step(QStringLiteral("AddDecoratePngsStart"), overlay->AddDecoratePngsStart());
    // One row of the table below: the option naming the picture, the option for its points (null
    // when there is none), and the kind, point rule and layer to append it with.
    struct Pendant
    {
        const QCommandLineOption* option;
        const QCommandLineOption* pointsOption;
        int kind;
        bool bottom;
        int layer;
    };
    // Counts up only when a picture is really appended: with a readable hat and a scene they get 1
    // and 2, and if the hat cannot be read the scene gets 1.
    std::uint64_t id = 1;
    // The layers differ for each kind: nose 0, glasses 1, hat 2. The nose has no points option, so
    // it always uses the middle row rule.
    for (const Pendant& p : {Pendant{&hat, &hatPoints, FSD_Hat, true, 2},
                             Pendant{&glasses, &glassesPoints, FSD_Glasses, false, 1},
                             Pendant{&nose, nullptr, FSD_Nose, false, 0}}) {
        if (!parser.isSet(*p.option)) {
            continue;
        }
        // Made absolute, so the path means the same file whatever folder it is later resolved
        // against.
        const QString path = QFileInfo(parser.value(*p.option)).absoluteFilePath();
        FacePoint p1{};
        FacePoint p2{};
        if (!ReferencePoints(path, p.pointsOption != nullptr ? parser.value(*p.pointsOption) : QString(),
                             p.bottom, &p1, &p2)) {
            ++failures;
            continue;
        }
        // The UTF-16 text is a temporary that lives to the end of this statement, so its pointer
        // is good for the call and no longer.
        step(QStringLiteral("AppendPng %1").arg(path),
             overlay->AppendPng(id++, p.kind, path.toStdU16String().c_str(), p1, p2, p.layer));
    }
    if (parser.isSet(scene)) {
        const QString path = QFileInfo(parser.value(scene)).absoluteFilePath();
        // A scene covers the full frame and is not hung on landmarks, so both reference points are
        // plain zeros.
        step(QStringLiteral("AppendPng %1").arg(path),
             overlay->AppendPng(id++, FSD_Scene_Static, path.toStdU16String().c_str(), Point(0, 0),
                                Point(0, 0), 0));
    }
    step(QStringLiteral("AddDecoratePngsEnd"), overlay->AddDecoratePngsEnd());

    // The frame is decorated in place: DecorateFrame writes into this buffer, and the result
    // picture is read back from it.
    std::vector<std::uint8_t> bytes =
        colourType == kFrameBgr24 ? decorations_test::ToBgr24(picture) : decorations_test::ToI420(picture);
    decorations_test::StaticFace face(info);
    IFace* faces[] = {&face};
    // Bytes in one row without padding. At a width of 640 that is 1920 for B, G, R; for I420 it is
    // 640, the row of the brightness plane.
    const int stride = colourType == kFrameBgr24 ? width * 3 : width;
    step(QStringLiteral("DecorateFrame"),
         overlay->DecorateFrame(bytes.data(), width, height, stride, kFrameUpright, colourType, faces, 1));
    const QImage result = colourType == kFrameBgr24
                              ? decorations_test::FromBgr24(bytes.data(), width, height, stride)
                              : decorations_test::FromI420(bytes.data(), width, height);
    // The log folder follows the XDG convention: XDG_DATA_HOME when it is set and not empty,
    // otherwise .local/share under the home folder.
    const QString logsDir = QDir::homePath() + QStringLiteral("/.local/share/Tavlo/logs");
    const QString xdgLogs = qEnvironmentVariableIsEmpty("XDG_DATA_HOME")
                                ? logsDir
                                : qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tavlo/logs");
    // The order matters: the code of UnInit and destroy lives in the library, so unloading comes
    // last. After it neither the overlay nor the function pointers may be used.
    overlay->UnInit();
    destroy(overlay);
    ::dlclose(handle);

    // QImage takes the file format from the suffix of the name, so a name without a known one
    // cannot be written.
    if (!result.save(parser.value(out))) {
        Print(QStringLiteral("cannot write %1").arg(parser.value(out)));
        return 1;
    }
    Print(QStringLiteral("wrote %1 (%2 x %3)").arg(parser.value(out)).arg(width).arg(height));
    const QString log = NewestLog(xdgLogs);
    if (!log.isEmpty()) {
        Print(QStringLiteral("log: %1").arg(log));
    }
    // 3 keeps failed overlay steps apart from the earlier exits, where no picture was written.
    return failures == 0 ? 0 : 3;
}
