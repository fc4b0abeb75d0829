// The tracking engine and the detector object against a scripted
// libfacedetect: which detector calls a frame makes (none, a tracking search
// around each face, a full search), with which picture and limits, and
// where the answers land in frame coordinates.

#include "FaceDetectObject.h"
#include "FaceTracker.h"
#include "ScriptedDetector.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using facedetect::CFaceTracker;
using facedetect::FaceDetectResult;
using facedetect::ImageView;

std::int64_t g_now = 1000000;

CFaceInfo Face(int x, int y, int w, int h)
{
    CFaceInfo face{};
    face.x = std::int16_t(x);
    face.y = std::int16_t(y);
    face.width = std::int16_t(w);
    face.height = std::int16_t(h);
    for (int k = 0; k < kFaceLandmarkCount; ++k) {
        face.landmarks[k] = FacePoint{std::int16_t(x + k), std::int16_t(y + 1)};
    }
    face.missCount = 77; // the engine sets 0 for a face just found
    return face;
}

scripted::Answer Faces(std::vector<CFaceInfo> records)
{
    scripted::Answer answer;
    answer.records = std::move(records);
    return answer;
}

class TrackerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        facedetect::SetClock([] { return g_now; });
        scripted::Reset();
        g_now += 100000;
    }
    void TearDown() override { facedetect::SetClock({}); }
    void Step(int ms) { g_now += ms; }

    // A frame of the size with distinct bytes, so that the picture the
    // detector gets shows where it came from.
    std::vector<std::uint8_t> Frame(int stride, int height)
    {
        std::vector<std::uint8_t> frame(std::size_t(stride) * height);
        for (std::size_t i = 0; i < frame.size(); ++i) {
            frame[i] = std::uint8_t(i * 7 + i / 640);
        }
        return frame;
    }
    // The picture changes everywhere (a moving camera), so that a followed
    // face is searched again rather than kept as found.
    static void Move(std::vector<std::uint8_t>& frame)
    {
        for (std::uint8_t& byte : frame) {
            byte ^= 0x80;
        }
    }
    std::size_t Calls() const { return scripted::Calls().size(); }
    const scripted::Call& Last() const { return scripted::Calls().back(); }
};

TEST_F(TrackerTest, FramesCloserThanATenthOfASecondGetThePreviousFacesWithoutACall)
{
    CFaceTracker tracker;
    ASSERT_TRUE(tracker.Init(4, 1, 3, 3));
    auto frame = Frame(100, 100);
    const ImageView view{frame.data(), 100, 100, 100, 4};
    scripted::Queue(Faces({Face(10, 10, 30, 30)}));
    Step(1000);
    const FaceDetectResult first = tracker.Process(view, false);
    ASSERT_TRUE(first && first->size() == 1);
    EXPECT_EQ(1u, Calls());
    EXPECT_EQ(0, Last().last);
    EXPECT_EQ(0, (*first)[0]->missCount);
    Step(50);
    const FaceDetectResult again = tracker.Process(view, false);
    ASSERT_TRUE(again && again->size() == 1);
    EXPECT_EQ(1u, Calls());
    EXPECT_EQ((*first)[0].get(), (*again)[0].get()); // the same shared record
}

TEST_F(TrackerTest, ThreeTrackedFacesNeverRunAFullDetection)
{
    CFaceTracker tracker;
    ASSERT_TRUE(tracker.Init(4, 1, 3, 3));
    auto frame = Frame(320, 240);
    const ImageView view{frame.data(), 320, 240, 320, 4};
    scripted::Queue(Faces({Face(10, 10, 40, 40), Face(100, 10, 40, 40), Face(200, 10, 40, 40)}));
    Step(1000);
    ASSERT_EQ(3u, tracker.Process(view, false)->size());
    for (int step = 0; step < 40; ++step) { // 8 s, well past the window
        Step(200);
        Move(frame);
        for (int k = 0; k < 3; ++k) {
            scripted::Queue(Faces({Face(5, 5, 40, 40)}));
        }
        ASSERT_EQ(3u, tracker.Process(view, false)->size());
    }
    std::size_t full = 0;
    for (const scripted::Call& call : scripted::Calls()) {
        full += call.last == 0 ? 1 : 0;
    }
    EXPECT_EQ(1u, full);
    EXPECT_EQ(1u + 40 * 3, Calls());
}

TEST_F(TrackerTest, AFaceNotFoundAgainStaysFiveStepsAndGoesAtTheSixth)
{
    CFaceTracker tracker;
    ASSERT_TRUE(tracker.Init(4, 1, 3, 3));
    auto frame = Frame(320, 240);
    const ImageView view{frame.data(), 320, 240, 320, 4};
    scripted::Queue(Faces({Face(100, 80, 60, 60)}));
    Step(1000);
    ASSERT_EQ(1u, tracker.Process(view, false)->size());
    for (int miss = 1; miss <= 5; ++miss) {
        Step(100);
        Move(frame);
        const FaceDetectResult faces = tracker.Process(view, false);
        ASSERT_TRUE(faces && faces->size() == 1) << miss;
        EXPECT_EQ(miss, (*faces)[0]->missCount);
        EXPECT_EQ(100, (*faces)[0]->x);
        EXPECT_EQ(1, Last().last);
    }
    Step(100);
    Move(frame);
    const FaceDetectResult gone = tracker.Process(view, false);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->empty());
    // Nothing followed and the last full search under a second ago: an empty
    // list, not a failure, and no call.
    const std::size_t calls = Calls();
    Step(100);
    const FaceDetectResult none = tracker.Process(view, false);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(calls, Calls());
}

// A followed face whose surroundings did not change is kept as found, box
// and landmarks, without a search, for under a second; a change
// around it, or landmarks wanted of a face found without them, is searched
// at once. A camera's noise is no change.
TEST_F(TrackerTest, AStillFaceIsKeptWithoutASearchUntilItsSurroundingsChange)
{
    CFaceTracker tracker;
    ASSERT_TRUE(tracker.Init(4, 1, 3, 3));
    auto frame = Frame(320, 240);
    const ImageView view{frame.data(), 320, 240, 320, 4};
    scripted::Queue(Faces({Face(100, 80, 60, 60)}));
    Step(1000);
    const FaceDetectResult first = tracker.Process(view, false);
    ASSERT_TRUE(first && first->size() == 1);
    ASSERT_EQ(1u, Calls());
    for (int look = 1; look <= 9; ++look) {
        Step(100);
        const FaceDetectResult same = tracker.Process(view, false);
        ASSERT_TRUE(same && same->size() == 1) << look;
        EXPECT_EQ((*first)[0].get(), (*same)[0].get()) << look;
    }
    EXPECT_EQ(1u, Calls());
    scripted::Queue(Faces({Face(20, 15, 60, 60)}));
    Step(100);
    ASSERT_EQ(1u, tracker.Process(view, false)->size());
    ASSERT_EQ(2u, Calls());
    EXPECT_EQ(1, Last().last);

    for (std::size_t i = 0; i < frame.size(); i += 3) {
        frame[i] = std::uint8_t(std::min(255, frame[i] + 3));
    }
    Step(100);
    tracker.Process(view, false);
    EXPECT_EQ(2u, Calls());

    scripted::Queue(Faces({Face(20, 15, 60, 60)}));
    Step(100);
    const FaceDetectResult withLandmarks = tracker.Process(view, true);
    ASSERT_EQ(3u, Calls());
    EXPECT_EQ(1, Last().landmarks);
    ASSERT_TRUE(withLandmarks && withLandmarks->size() == 1);
    Step(100);
    const FaceDetectResult kept = tracker.Process(view, true);
    EXPECT_EQ(3u, Calls());
    ASSERT_TRUE(kept && kept->size() == 1);
    EXPECT_EQ((*withLandmarks)[0]->landmarks[30].x, (*kept)[0]->landmarks[30].x);

    // The face moved: a part of its surroundings changed.
    const int x = (*kept)[0]->x + 10;
    const int y = (*kept)[0]->y + 10;
    for (int row = y; row < y + 40; ++row) {
        for (int col = x; col < x + 40; ++col) {
            frame[std::size_t(row) * 320 + std::size_t(col)] ^= 0x80;
        }
    }
    scripted::Queue(Faces({Face(22, 15, 60, 60)}));
    Step(100);
    tracker.Process(view, true);
    EXPECT_EQ(4u, Calls());
}

TEST_F(TrackerTest, SearchLimitsComeFromTheViewThenFromTheFirstFace)
{
    CFaceTracker tracker;
    ASSERT_TRUE(tracker.Init(1, 1, 3, 3));
    auto frame = Frame(640 * 3, 480);
    const ImageView view{frame.data(), 640, 480, 640 * 3, 1};
    scripted::Queue(Faces({Face(200, 100, 100, 120)}));
    Step(1000);
    ASSERT_EQ(1u, tracker.Process(view, false)->size());
    // A packed frame is searched whole, not halved.
    EXPECT_EQ(640, Last().width);
    EXPECT_EQ(80, Last().minSize);
    EXPECT_EQ(320, Last().maxSize);
    // Tracking inside the window: the region around the face, searched for
    // a face of nearly its width or larger, and down to a third of it only
    // when that search finds none.
    scripted::Queue(Faces({Face(25, 30, 100, 120)}));
    Step(1000);
    Move(frame);
    ASSERT_EQ(1u, tracker.Process(view, false)->size());
    EXPECT_EQ(2u, Calls());
    EXPECT_EQ(1, Last().last);
    EXPECT_EQ(70, Last().minSize);
    EXPECT_EQ(130, Last().maxSize);
    EXPECT_EQ(150, Last().width); // 200 - 25 to 200 + 125
    scripted::Queue(Faces({}));
    scripted::Queue(Faces({Face(40, 40, 60, 70)}));
    Step(200);
    Move(frame);
    const FaceDetectResult shrunk = tracker.Process(view, false);
    ASSERT_TRUE(shrunk && shrunk->size() == 1);
    EXPECT_EQ(0, (*shrunk)[0]->missCount);
    EXPECT_EQ(60, (*shrunk)[0]->width);
    ASSERT_EQ(4u, Calls());
    EXPECT_EQ(70, scripted::Calls()[2].minSize);
    EXPECT_EQ(35, Last().minSize);
    EXPECT_EQ(130, Last().maxSize);
    EXPECT_EQ(scripted::Calls()[2].gray, Last().gray); // the same region
    // Past the window with fewer faces than the limit: a full search sized
    // by the face it followed.
    Step(2500);
    tracker.Process(view, false);
    EXPECT_EQ(0, Last().last);
    EXPECT_EQ(15, Last().minSize);
    EXPECT_EQ(90, Last().maxSize);
}

TEST_F(TrackerTest, GreyVgaIsHalvedByItsOwnStrideAndFacesComeBackInFrameCoordinates)
{
    CFaceTracker tracker;
    ASSERT_TRUE(tracker.Init(3, 1, 3, 3));
    const int stride = 704; // padded rows
    auto frame = Frame(stride, 480);
    const ImageView view{frame.data(), 640, 480, stride, 3};
    scripted::Queue(Faces({Face(10, 21, 31, 40)}));
    Step(1000);
    const FaceDetectResult faces = tracker.Process(view, true);
    ASSERT_TRUE(faces && faces->size() == 1);
    const scripted::Call& call = Last();
    ASSERT_EQ(320, call.width);
    ASSERT_EQ(240, call.height);
    for (int i : {0, 1, 120, 239}) {
        for (int j : {0, 5, 319}) {
            ASSERT_EQ(frame[std::size_t(2 * i) * stride + 2 * j], call.gray[std::size_t(i) * 320 + j])
                << i << "," << j;
        }
    }
    const CFaceInfo& face = *(*faces)[0];
    EXPECT_EQ(20, face.x);
    EXPECT_EQ(42, face.y);
    EXPECT_EQ(62, face.width);
    EXPECT_EQ(80, face.height);
    EXPECT_EQ(20, face.landmarks[0].x);
    EXPECT_EQ(44, face.landmarks[5].y);
    EXPECT_EQ(0, face.landmarks[67].x % 2);
}

TEST_F(TrackerTest, ASearchNearTheRightBorderEndsAtTheView)
{
    CFaceTracker tracker;
    ASSERT_TRUE(tracker.Init(4, 1, 3, 3));
    auto frame = Frame(320, 240);
    const ImageView view{frame.data(), 320, 240, 320, 4};
    scripted::Queue(Faces({Face(280, 100, 40, 40)}));
    Step(1000);
    tracker.Process(view, false);
    Step(100);
    Move(frame);
    scripted::Queue(Faces({Face(12, 10, 40, 40)}));
    const FaceDetectResult faces = tracker.Process(view, false);
    EXPECT_EQ(50, Last().width); // 270 to 320
    EXPECT_EQ(60, Last().height);
    ASSERT_TRUE(faces && faces->size() == 1);
    EXPECT_EQ(282, (*faces)[0]->x);
    EXPECT_EQ(100, (*faces)[0]->y);
    // Grey input in place: the region's rows keep the frame's stride.
    EXPECT_EQ(frame[90 * 320 + 270], Last().gray[0]);
}

TEST_F(TrackerTest, TurnedFramesAreSearchedTurnedAndMappedBack)
{
    CFaceTracker tracker;
    ASSERT_TRUE(tracker.Init(1, 2, 3, 3));
    auto frame = Frame(320 * 3, 240);
    const ImageView view{frame.data(), 320, 240, 320 * 3, 1};
    scripted::Queue(Faces({Face(10, 20, 30, 40)}));
    Step(1000);
    const FaceDetectResult faces = tracker.Process(view, false);
    ASSERT_TRUE(faces && faces->size() == 1);
    const CFaceInfo& face = *(*faces)[0];
    EXPECT_EQ(280, face.x);
    EXPECT_EQ(180, face.y);
    EXPECT_EQ(30, face.width);
    EXPECT_EQ(40, face.height);
    EXPECT_EQ(-100, face.landmarks[0].x); // no landmarks asked
    EXPECT_EQ(-100, face.landmarks[0].y);
    // The picture's first pixel is the frame's last, in grey.
    const std::uint8_t* last = frame.data() + 239 * 960 + 319 * 3;
    EXPECT_EQ((306 * last[2] + 601 * last[1] + 117 * last[0]) >> 10, Last().gray[0]);
}

TEST_F(TrackerTest, FormatsOutsideTheTableFindNothing)
{
    for (int format : {0, 5}) {
        CFaceTracker tracker;
        ASSERT_TRUE(tracker.Init(format, 1, 3, 3));
        auto frame = Frame(300, 100);
        Step(2000);
        EXPECT_EQ(nullptr, tracker.Process(ImageView{frame.data(), 100, 100, 300, format}, false)) << format;
    }
    EXPECT_EQ(0u, Calls());
}

TEST_F(TrackerTest, ProcessorFeaturesAndOversizedCounts)
{
    EXPECT_EQ(-1, facedetect::QueryCpuFeature(10));
    EXPECT_EQ(-1, facedetect::QueryCpuFeature(0));
    EXPECT_EQ(1, facedetect::QueryCpuFeature(3)); // SSE2 on any x86-64

    CFaceTracker tracker;
    ASSERT_TRUE(tracker.Init(4, 1, 3, 3));
    auto frame = Frame(100, 100);
    scripted::Answer huge;
    huge.count = 100000; // more than the buffer holds
    scripted::Queue(huge);
    Step(1000);
    const FaceDetectResult faces = tracker.Process(ImageView{frame.data(), 100, 100, 100, 4}, false);
    ASSERT_TRUE(faces);
    EXPECT_EQ(std::size_t(CFaceTracker::kMaxRecords), faces->size());
    scripted::Answer negative;
    negative.count = -3;
    scripted::Queue(negative);
    CFaceTracker other;
    ASSERT_TRUE(other.Init(4, 1, 3, 3));
    Step(1000);
    const FaceDetectResult none = other.Process(ImageView{frame.data(), 100, 100, 100, 4}, false);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

// ---------------------------------------------------------------- the object

TEST_F(TrackerTest, DetectorLifecycleAndRefusedFrames)
{
    IFaceDetect* detector = g_NewFaceDetect();
    ASSERT_NE(nullptr, detector);
    auto frame = Frame(300, 100);
    IFace** faces = reinterpret_cast<IFace**>(0x1);
    std::int32_t count = -7;
    EXPECT_FALSE(detector->Detect(frame.data(), 100, 100, 300, &faces, &count));
    EXPECT_FALSE(detector->Uninit());
    ASSERT_TRUE(detector->Init(1, 1));
    ASSERT_TRUE(detector->Init(3, 2)); // kept: packed, upright
    Step(1000);
    scripted::Queue(Faces({Face(10, 10, 30, 30)}));
    // Refused before the engine: no frame, no size, rows shorter than the pixels.
    EXPECT_FALSE(detector->Detect(nullptr, 100, 100, 300, &faces, &count));
    EXPECT_FALSE(detector->Detect(frame.data(), 0, 100, 300, &faces, &count));
    EXPECT_FALSE(detector->Detect(frame.data(), 100, 100, 299, &faces, &count));
    EXPECT_EQ(0u, Calls());
    EXPECT_EQ(reinterpret_cast<IFace**>(0x1), faces);
    EXPECT_EQ(-7, count);
    ASSERT_TRUE(detector->Detect(frame.data(), 100, 100, 300, &faces, &count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(100, Last().width);
    EXPECT_EQ(1, Last().kind); // surveillance frontal at first

    EXPECT_FALSE(detector->SetDetectorKind(1, 0));
    EXPECT_TRUE(detector->Uninit());
    EXPECT_EQ(1, scripted::Closes());
    ASSERT_TRUE(detector->Init(4, 1));
    Step(1000);
    detector->Detect(frame.data(), 100, 100, 100, &faces, &count);
    EXPECT_EQ(2, Last().kind); // multiview after an Uninit
    EXPECT_TRUE(detector->SetDetectorKind(0, 9));
    Step(3000);
    detector->Detect(frame.data(), 100, 100, 100, &faces, &count);
    EXPECT_EQ(0, Last().kind);

    // Deleting an initialised detector uninitialises it first.
    g_DelFaceDetect(detector);
    EXPECT_EQ(2, scripted::Closes());
    g_DelFaceDetect(nullptr);
}

TEST_F(TrackerTest, FaceObjectsShareTheRecordAndGuardTheirLandmarks)
{
    facedetect::CFaceDetectObject detector;
    ASSERT_TRUE(detector.Init(4, 1));
    auto frame = Frame(200, 200);
    scripted::Queue(Faces({Face(40, 50, 60, 70), Face(10, 10, 20, 20)}));
    Step(1000);
    IFace** faces = nullptr;
    std::int32_t count = 0;
    ASSERT_TRUE(detector.DetectWithLandmarks(frame.data(), 200, 200, 200, &faces, &count));
    ASSERT_EQ(2, count);
    EXPECT_EQ(1, Last().landmarks);
    EXPECT_EQ(1, faces[1]->GetIndex());
    std::int32_t point = 0;
    EXPECT_TRUE(faces[0]->GetLandmark(3, &point));
    EXPECT_EQ(43, point & 0xFFFF);
    EXPECT_EQ(51, point >> 16);
    EXPECT_FALSE(faces[0]->GetLandmark(68, &point));
    EXPECT_FALSE(faces[0]->GetLandmark(-1, &point));
    EXPECT_FALSE(faces[0]->GetLandmark(0, nullptr));
    FaceRect rect{};
    ASSERT_TRUE(faces[0]->GetRect(&rect));
    EXPECT_EQ(60, rect.width);
    EXPECT_NE(nullptr, faces[0]->GetLandmarks());

    // A frame soon after: the same faces, new objects.
    Step(40);
    ASSERT_TRUE(detector.Detect(frame.data(), 200, 200, 200, &faces, &count));
    EXPECT_FALSE(faces[0]->GetLandmark(0, &point));
    EXPECT_EQ(nullptr, faces[0]->GetLandmarks());
    CFaceInfo info{};
    faces[0]->GetFaceInfo(&info);
    EXPECT_EQ(40, info.x);
    EXPECT_EQ(0, info.missCount);

    // Missed five times the face is still handed out; at the sixth the call
    // finds none: false, and the caller's last faces stay as they were.
    for (int miss = 1; miss <= 5; ++miss) {
        Step(100);
        Move(frame);
        ASSERT_TRUE(detector.Detect(frame.data(), 200, 200, 200, &faces, &count)) << miss;
    }
    IFace** kept = faces;
    Step(100);
    Move(frame);
    EXPECT_FALSE(detector.Detect(frame.data(), 200, 200, 200, &faces, &count));
    EXPECT_EQ(kept, faces);
    EXPECT_EQ(2, count);
    faces[0]->GetFaceInfo(&info);
    EXPECT_EQ(6, info.missCount); // the record is the engine's: it counted the sixth miss
}

} // namespace

// The landmark model goes back once frames stop asking for landmarks (the
// decorations that follow the face are off), once per switch, also for a
// frame that runs no search; frames that never asked release nothing.
TEST_F(TrackerTest, TheLandmarkModelIsGivenBackWhenLandmarksAreNoLongerWanted)
{
    CFaceTracker tracker;
    ASSERT_TRUE(tracker.Init(4, 1, 3, 3));
    auto frame = Frame(100, 100);
    const ImageView view{frame.data(), 100, 100, 100, 4};
    Step(1000);
    tracker.Process(view, false);
    EXPECT_EQ(0, scripted::LandmarkReleases());
    scripted::Queue(Faces({Face(10, 10, 30, 30)}));
    Step(1000);
    tracker.Process(view, true);
    EXPECT_EQ(1, Last().landmarks);
    Step(1000);
    tracker.Process(view, true);
    EXPECT_EQ(0, scripted::LandmarkReleases());
    Step(10); // too soon for a search
    tracker.Process(view, false);
    EXPECT_EQ(1, scripted::LandmarkReleases());
    Step(1000);
    tracker.Process(view, false);
    EXPECT_EQ(1, scripted::LandmarkReleases());
}
