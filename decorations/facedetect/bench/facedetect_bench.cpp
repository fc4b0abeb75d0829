// The local frame road's cost: 300 frames of the drawn face moving across a
// 640 x 480 I420 picture, 15 frames a second by their time stamps, through
// the detector (with landmarks) and the overlay (hat, glasses, smoothing
// level 2), beside the bare way: OpenCV's cascade and dlib's landmark model
// on every frame. Prints both rates, their ratio and our multiple of real
// time.

#include "DecorateRuntimeObject.h"
#include "FaceDetectObject.h"
#include "FaceTracker.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/Turns.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/opencv/cv_image.h>
#include <opencv2/objdetect.hpp>
#include <vector>

namespace {

constexpr int kOwnFrames = 300;
constexpr double kFps = 15.0;

// The time the detector sees, in milliseconds. It follows the frames' own stamps instead of the
// wall clock, so the detector's pacing stays that of a 15 frames a second camera however fast the
// loop runs.
std::int64_t g_now = 1000000;

// Unloads the overlay in its own destructor, while the base object is still whole. The pointer
// from Overlay() is therefore good only as long as the Road lives.
class Road final : public CVideoProcessImpl
{
public:
    ~Road() { UnloadOverlay(); }
};

// Draws an ellipse 96 wide and 60 high on a transparent 128 x 128 picture, so it covers x 16 to
// 111 and y 40 to 99; the anchor points handed to AppendPng are in these pixels. Painting ends
// before the save reads the image.
QString Sticker(const QTemporaryDir& dir, const char* name, QColor colour)
{
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(16, 40, 96, 60));
    painter.end();
    const QString path = dir.filePath(QString::fromLatin1(name));
    image.save(path);
    return path;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is built, so this has to come
    // first; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int frameCount = benchturns::Length(kOwnFrames, 20);
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < frameCount; ++i) {
        decorations_test::SyntheticFaceOptions options;
        // The face drifts 240 pixels to the right over the run: with 300 frames that is 0.8 a
        // frame, from x 200 to 439.2. The noise seed changes with each frame too.
        options.centre = QPointF(200 + 240.0 * i / frameCount, 250);
        options.scale = 0.9;
        options.noise = 3;
        options.seed = std::uint32_t(i + 1);
        frames.push_back(decorations_test::ToI420(decorations_test::DrawSyntheticFace(options).image));
    }

    // Ours: the detector and the overlay as the room's input worker runs them.
    facedetect::SetClock([] { return g_now; });
    {
        // The cascades and the landmark model are read once per process,
        // as the bare way's are before its clock starts.
        facedetect::CFaceDetectObject warm;
        warm.Init(3, 1);
        // A second is ten times the 100 ms spacing of 10 frames a second, so the warm-up frame is
        // well clear of the time at Init.
        g_now += 1000;
        IFace** faces = nullptr;
        std::int32_t count = 0;
        warm.DetectWithLandmarks(frames[0].data(), 640, 480, 640, &faces, &count);
    }
    facedetect::CFaceDetectObject detector;
    detector.Init(3, 1);
    Road road;
    QTemporaryDir dir;
    if (road.LoadOverlayFrom(CVideoProcessImpl::ProgramFolder() + "/libFaceSceneOverlay.so") != com::S_OK) {
        std::fprintf(stderr, "facedetect_bench: no overlay library beside the program\n");
        return 1;
    }
    road.SetVideoFormat(2, 0, 640, 480);
    IFaceSceneOverlay* overlay = road.Overlay();
    overlay->SetBeauty(2, false, 0.0f, 0.0f);
    overlay->AddDecoratePngsStart();
    // Both strings are named locals because AppendPng gets bare pointers into them.
    const std::u16string hat = Sticker(dir, "hat.png", QColor(255, 193, 7)).toStdU16String();
    const std::u16string glasses = Sticker(dir, "glasses.png", QColor(229, 57, 53)).toStdU16String();
    overlay->AppendPng(1, FSD_Hat, hat.c_str(), FacePoint{32, 96}, FacePoint{96, 96}, 0);
    overlay->AppendPng(2, FSD_Glasses, glasses.c_str(), FacePoint{32, 70}, FacePoint{96, 70}, 1);
    overlay->AddDecoratePngsEnd();
    // The overlay is handed writable buffers, so it works on a copy and the bare run still gets
    // the undecorated frames. The copy is made before the clock starts.
    std::vector<std::vector<std::uint8_t>> work = frames;
    int withFace = 0;
    std::chrono::steady_clock::duration detecting{};
    const auto ourStart = std::chrono::steady_clock::now();
    for (int i = 0; i < frameCount; ++i) {
        // Frames 0, 1 and 2 get 2000000, 2000066 and 2000133. The start lies above the 1001000 the
        // warm-up reached, so the clock never runs backwards.
        g_now = 2000000 + std::int64_t(i * 1000.0 / kFps);
        IFace** faces = nullptr;
        std::int32_t count = 0;
        const auto before = std::chrono::steady_clock::now();
        detector.DetectWithLandmarks(work[std::size_t(i)].data(), 640, 480, 640, &faces, &count);
        // Only the detector call is summed here; what is left of the loop's time is reported as
        // the overlay's share.
        detecting += std::chrono::steady_clock::now() - before;
        withFace += count > 0 ? 1 : 0;
        road.ProcessVideoFrame(work[std::size_t(i)].data(), 640, 480, 640, faces, count);
    }
    const double ourSeconds = Seconds(std::chrono::steady_clock::now() - ourStart);
    const double ours = frameCount / ourSeconds;
    detector.Uninit();

    // Bare: the cascade and the landmark model on every frame.
    cv::CascadeClassifier cascade("/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml");
    dlib::shape_predictor model;
    dlib::deserialize("/usr/share/dlib/shape_predictor_68_face_landmarks.dat") >> model;
    int bareFaces = 0;
    const auto bareStart = std::chrono::steady_clock::now();
    for (int i = 0; i < frameCount; ++i) {
        // Wraps the first 640 x 480 bytes of the I420 buffer, its luma plane, without copying, so
        // the frame must outlive the Mat.
        const cv::Mat grey(480, 640, CV_8UC1, frames[std::size_t(i)].data(), 640);
        std::vector<cv::Rect> found;
        cascade.detectMultiScale(grey, found, 1.2, 2, 0, cv::Size(80, 80), cv::Size(320, 320));
        if (!found.empty()) {
            ++bareFaces;
            const dlib::cv_image<unsigned char> view(grey);
            const cv::Rect& r = found.front();
            // dlib rectangles include their right and bottom edges, hence the - 1: x 100 with
            // width 80 ends at 179. Only the first box found gets landmarks.
            model(view, dlib::rectangle(r.x, r.y, r.x + r.width - 1, r.y + r.height - 1));
        }
    }
    const double bare = frameCount / Seconds(std::chrono::steady_clock::now() - bareStart);
    std::printf(
        "facedetect_bench: ours %.1f frames/s (%d with a face), bare %.1f frames/s (%d with a face)\n", ours,
        withFace, bare, bareFaces);
    std::printf("facedetect_bench: of our time %.0f %% detection, %.0f %% overlay\n",
                100.0 * Seconds(detecting) / ourSeconds, 100.0 - 100.0 * Seconds(detecting) / ourSeconds);
    std::printf("facedetect_bench: %.1f x real time at %.0f fps\n", ours / kFps, kFps);
    // A bare rate of zero gives -1, which cannot reach the wanted 2. The second bound, 4 times
    // real time, means 60 frames a second.
    return benchturns::Worst(
        benchturns::Judge("facedetect_bench: ours / bare frames a second", bare > 0 ? ours / bare : -1,
                          benchturns::AtLeast(2)),
        benchturns::Judge("facedetect_bench: ours / real time", ours / kFps, benchturns::AtLeast(4)));
}
