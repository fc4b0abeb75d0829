// The background replacement library as the server uses it: made by
// create, frames handed over and taken back from its thread, on the drawn
// test face that libfacedetect finds.

#include "Silhouette.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/TestEnv.h"
#include "video_effect/IVideoEffect.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// The class size, so the fixture's frames use the background made during initialize.
constexpr int kW = 640;
constexpr int kH = 480;

// A background nothing like a camera picture: coloured bands.
QString WriteBackground(const QTemporaryDir& dir)
{
    // Also 4:3, so scaling to 640 x 480 keeps the shape: the yellow band at 350 to 450 lands at
    // 280 to 360.
    QImage picture(800, 600, QImage::Format_RGB888);
    QPainter painter(&picture);
    painter.fillRect(0, 0, 800, 300, QColor(30, 90, 200));
    painter.fillRect(0, 300, 800, 300, QColor(40, 170, 60));
    painter.fillRect(350, 0, 100, 600, QColor(220, 200, 40));
    // The painter has to let go of the picture before it is saved.
    painter.end();
    const QString path = dir.filePath("room.png");
    EXPECT_TRUE(picture.save(path));
    return path;
}

// Parameters that initialize accepts. The refusal test spoils one of them at a time.
std::shared_ptr<SVideoEffectParam> Param(const QString& path)
{
    auto param = std::make_shared<SVideoEffectParam>();
    param->effectType = 2;
    param->backgroundPath = path.toStdString();
    param->replaceBackground = true;
    return param;
}

// The frame only points into planes, hence the reference: the vector must live until processFrame
// has made its copy. At 640 x 480 U starts at 307200 and V at 384000.
std::shared_ptr<SVideoFrame> FrameOver(std::vector<std::uint8_t>& planes, int w, int h, std::int64_t number)
{
    auto frame = std::make_shared<SVideoFrame>();
    frame->format = 0;
    frame->pixelType = 3;
    frame->width = w;
    frame->height = h;
    frame->frameNumber = number;
    frame->y = planes.data();
    frame->u = frame->y + w * h;
    frame->v = frame->u + w * h / 4;
    frame->yStride = w;
    frame->uStride = w / 2;
    frame->vStride = w / 2;
    return frame;
}

// The library's deliveries, waited for with a time limit.
class Deliveries
{
public:
    IVideoEffect::FrameCallback Callback()
    {
        // Runs on the library's thread and captures this, so the object must outlive the worker.
        // The pixels are copied under the lock, and the test thread reads them without holding the
        // frame.
        return [this](std::shared_ptr<SVideoFrame> frame) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_thread = std::this_thread::get_id();
            const int w = frame->width;
            const int h = frame->height;
            m_number = frame->frameNumber;
            m_format = frame->format;
            m_planes.assign(frame->y, frame->y + w * h);
            m_planes.insert(m_planes.end(), frame->u, frame->u + w * h / 4);
            m_planes.insert(m_planes.end(), frame->v, frame->v + w * h / 4);
            ++m_count;
            m_changed.notify_all();
        };
    }
    bool WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The count is a running total that is never reset, so a delivery made before the wait
        // still counts. False means the time ran out.
        return m_changed.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(20000)),
                                  [&] { return m_count >= count; });
    }
    std::vector<std::uint8_t> Planes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_planes;
    }
    std::thread::id Thread()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_thread;
    }
    std::int64_t Number()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_number;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::uint8_t> m_planes;
    std::thread::id m_thread;
    // No test sends frame number -1, so it stands for nothing delivered yet.
    std::int64_t m_number = -1;
    int m_format = -1;
    int m_count = 0;
};

class VideoEffectLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_background = WriteBackground(m_dir);
        m_effect = IVideoEffect::create();
        ASSERT_TRUE(m_effect);
        // Has to succeed before enable, which otherwise answers kVideoEffectNotInitialized.
        ASSERT_TRUE(m_effect->initialize(Param(m_background)));
        m_effect->setFrameCallback(m_deliveries.Callback());
        // Opened before enable because the worker writes its first line as soon as it starts.
        m_effect->enableLog(true, m_dir.filePath("effect.log").toStdString());
        ASSERT_EQ(0, m_effect->enable());
    }
    void TearDown() override
    {
        if (m_effect) {
            // Joins the worker while m_deliveries still exists. Members are destroyed in reverse
            // order, so m_deliveries goes before m_effect, and a worker still running then would
            // call into a dead object.
            m_effect->release();
        }
    }

    // One frame through the library.
    std::vector<std::uint8_t> Processed(std::vector<std::uint8_t> planes, std::int64_t number)
    {
        EXPECT_EQ(0, m_effect->processFrame(FrameOver(planes, kW, kH, number)));
        // Waits for each frame before the next is sent. Otherwise a newer frame could replace a
        // waiting one and the count would never be reached.
        EXPECT_TRUE(m_deliveries.WaitFor(++m_sent));
        return m_deliveries.Planes();
    }

    QTemporaryDir m_dir;
    QString m_background;
    std::shared_ptr<IVideoEffect> m_effect;
    Deliveries m_deliveries;
    int m_sent = 0;
};

// Takes frame coordinates for all three planes and halves them for chroma. Plane 2 at (20, 240) is
// 384000 + 120 * 320 + 10 = 422410.
int Sample(const std::vector<std::uint8_t>& f, int plane, int x, int y)
{
    if (plane == 0) {
        return f[std::size_t(y) * kW + std::size_t(x)];
    }
    const std::size_t start = std::size_t(kW) * kH + (plane == 2 ? std::size_t(kW) * kH / 4 : 0);
    return f[start + std::size_t(y / 2) * (kW / 2) + std::size_t(x / 2)];
}

TEST_F(VideoEffectLibrary, ThePersonStaysAndTheRoomBehindShowsTheBackground)
{
    // Made by the same loader the library uses, so scaling and colour conversion cancel out and
    // the comparison is about the blend.
    const std::vector<std::uint8_t> background =
        video_effect::LoadBackground(m_background.toStdString(), kW, kH);
    ASSERT_EQ(std::size_t(kW * kH * 3 / 2), background.size());
    struct Case
    {
        double cx, cy, scale;
    };
    std::int64_t number = 41;
    // The face moves and shrinks from frame to frame on one library object, so a silhouette left
    // at the earlier place would show up in the samples.
    for (const Case& c : {Case{320, 240, 1.0}, Case{250, 230, 0.8}, Case{400, 250, 0.7}}) {
        SCOPED_TRACE(testing::Message() << "face at " << c.cx << "," << c.cy << " scale " << c.scale);
        decorations_test::SyntheticFaceOptions options;
        options.centre = QPointF(c.cx, c.cy);
        options.scale = c.scale;
        options.noise = 3;
        const auto face = decorations_test::DrawSyntheticFace(options);
        const std::vector<std::uint8_t> input = decorations_test::ToI420(face.image);
        const std::vector<std::uint8_t> out = Processed(input, ++number);
        // An assertion rather than an expectation, because Sample indexes the planes without a
        // range check.
        ASSERT_EQ(input.size(), out.size());
        EXPECT_NE(std::this_thread::get_id(), m_deliveries.Thread()) << "delivered on the library's thread";
        EXPECT_EQ(number, m_deliveries.Number());
        // The corners, and the bands beside the head, are the background's.
        for (const auto& at : {std::pair<int, int>{2, 2},
                               {kW - 3, 2},
                               {2, kH - 3},
                               {kW - 3, kH - 3},
                               {20, 240},
                               {kW - 20, 100}}) {
            for (int plane = 0; plane < 3; ++plane) {
                // A tolerance of 3 lets a trace of the feather through: a mask value of up to 3
                // shifts a pixel by at most 3, whatever the two colours are.
                EXPECT_NEAR(Sample(background, plane, at.first, at.second),
                            Sample(out, plane, at.first, at.second), 3)
                    << "plane " << plane << " at " << at.first << "," << at.second;
            }
        }
        // The face itself is the camera's.
        const QRect box = face.faceRect;
        // The centre, then one point up and to the right of it and one up and to the left, all
        // well inside the box.
        for (const auto& at : {box.center(), box.center() + QPoint(box.width() / 5, -box.height() / 6),
                               box.center() - QPoint(box.width() / 5, box.height() / 6)}) {
            for (int plane = 0; plane < 3; ++plane) {
                // A mask value of 254 shifts a pixel by at most 1, so the mask has to be
                // practically full here.
                EXPECT_NEAR(Sample(input, plane, at.x(), at.y()), Sample(out, plane, at.x(), at.y()), 1)
                    << "plane " << plane << " at " << at.x() << "," << at.y();
            }
        }
    }
}

TEST_F(VideoEffectLibrary, AFrameWithoutAFaceComesBackUnchanged)
{
    std::vector<std::uint8_t> blank(std::size_t(kW) * kH * 3 / 2, 128);
    for (std::size_t i = 0; i < std::size_t(kW) * kH; ++i) {
        // A plain ramp from 0 at the left edge to 639 * 255 / 640 = 254 at the right, over neutral
        // chroma of 128.
        blank[i] = std::uint8_t((i % kW) * 255 / kW);
    }
    // Every byte must match. This relies on the fixture's fresh library object: one that had just
    // seen a face would keep drawing its silhouette for three more frames.
    EXPECT_EQ(blank, Processed(blank, 7));
}

// The library's log keeps its line form, "[local time] [VideoEffect] text",
// from the worker's start to its end.
TEST_F(VideoEffectLibrary, ItsLogLinesKeepTheirForm)
{
    // Joins the worker, so its last line is written before the file is read. The reset then
    // destroys the object together with its log file, and TearDown skips the null pointer.
    m_effect->release();
    m_effect.reset();
    QFile log(m_dir.filePath("effect.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    // The only capture is the text after the tag, which is compared below. The milliseconds need
    // exactly three digits.
    const QRegularExpression form(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[VideoEffect\] (.+)$)");
    QStringList texts;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = form.match(line);
        EXPECT_TRUE(m.hasMatch()) << line.toStdString();
        texts << m.captured(1);
    }
    EXPECT_TRUE(texts.contains("worker started")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("worker ended")) << texts.join('|').toStdString();
}

// Stands outside the fixture because it needs objects that have not been initialized or enabled
// yet.
TEST(VideoEffectLibraryRefusals, BadParametersAndFramesAreRefused)
{
    QTemporaryDir dir;
    const QString background = WriteBackground(dir);
    QFile notPicture(dir.filePath("bad.jpg"));
    ASSERT_TRUE(notPicture.open(QIODevice::WriteOnly));
    notPicture.write("not a picture");
    notPicture.close();
    struct Init
    {
        QString path;
        int type;
        bool replace;
    };
    // One fault for each row: a missing file, a file that is no picture, another effect type, and
    // the replacement switched off.
    for (const Init& row : {Init{dir.filePath("missing.jpg"), 2, true}, Init{notPicture.fileName(), 2, true},
                            Init{background, 1, true}, Init{background, 2, false}}) {
        auto effect = IVideoEffect::create();
        auto param = Param(row.path);
        param->effectType = row.type;
        param->replaceBackground = row.replace;
        EXPECT_FALSE(effect->initialize(param)) << row.path.toStdString() << " type " << row.type;
        // A refused initialize leaves the object uninitialized, so enable must not start a worker.
        EXPECT_EQ(kVideoEffectNotInitialized, effect->enable());
    }

    auto effect = IVideoEffect::create();
    ASSERT_TRUE(effect->initialize(Param(background)));
    std::vector<std::uint8_t> planes(std::size_t(kW) * kH * 3 / 2, 100);
    // Initialized but not enabled: the frame itself is good, so the code is about the missing
    // worker.
    EXPECT_EQ(kVideoEffectNotEnabled, effect->processFrame(FrameOver(planes, kW, kH, 1)));
    ASSERT_EQ(0, effect->enable());
    struct Row
    {
        const char* what;
        // Applied to a fresh, valid frame, so the expected code comes from this change alone.
        std::function<void(SVideoFrame&)> change;
        std::int32_t code;
    };
    const Row rows[] = {
        {"format 1", [](SVideoFrame& f) { f.format = 1; }, kVideoEffectUnsupported},
        {"packed pixels", [](SVideoFrame& f) { f.pixelType = 1; }, kVideoEffectUnsupported},
        {"no U plane", [](SVideoFrame& f) { f.u = nullptr; }, kVideoEffectBadFrame},
        {"odd width", [](SVideoFrame& f) { f.width = 639; }, kVideoEffectBadFrame},
        {"short stride", [](SVideoFrame& f) { f.yStride = 320; }, kVideoEffectBadFrame},
        {"no size, stride 320",
         [](SVideoFrame& f) {
             // Without a size only a Y stride of 640 brings in the class size. At 320 the width
             // stays 0 and the frame is refused, while the last row keeps stride 640 and is
             // accepted.
             f.width = f.height = 0;
             f.yStride = 320;
         },
         kVideoEffectBadFrame},
        {"no size, stride 640 (the camera's)", [](SVideoFrame& f) { f.width = f.height = 0; },
         kVideoEffectOk},
    };
    // No callback is set on this object, so the accepted frame is worked on and then dropped.
    for (const Row& row : rows) {
        auto frame = FrameOver(planes, kW, kH, 2);
        row.change(*frame);
        EXPECT_EQ(row.code, effect->processFrame(frame)) << row.what;
    }
    EXPECT_EQ(kVideoEffectBadFrame, effect->processFrame(nullptr));
    effect->release();
    // The same code as before enable, because release has ended the worker.
    EXPECT_EQ(kVideoEffectNotEnabled, effect->processFrame(FrameOver(planes, kW, kH, 3)));
    // Release is final: enable does not bring the object back, although its initialize succeeded.
    EXPECT_EQ(kVideoEffectNotInitialized, effect->enable());
}

} // namespace
