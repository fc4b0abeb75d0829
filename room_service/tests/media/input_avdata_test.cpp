// The local camera input object: made by the host, frames processed in
// place on its worker thread within the hand-over time, the face count
// smoothed before it is reported.

#include "MediaThreadRegistry.h"
#include "RoomRetirement.h"
#include "avrt/AVObjects.h"
#include "capture/CaptureBase.h"
#include "config/IniManager.h"
#include "helpers/RoomLog.h"
#include "helpers/RoomStrategy.h"
#include "helpers/RoomTestRecords.h"
#include "media/AVRTHostObject.h"
#include "media/QZRoomInputAVData.h"
#include "room/IAVDataBridge.h"
#include "testsupport/TestEnv.h"
#include "thread/ThreadTask.h"

#include <QDeadlineTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <thread>

namespace {

// Inverts the luma plane; optionally holds each frame until opened.
class InvertingProcess : public IInputFrameProcess
{
public:
    int Init(int mode1, int mode2, int width, int height) override
    {
        std::lock_guard<std::mutex> guard(lock);
        inits.push_back({mode1, mode2, width, height});
        return 0;
    }
    int Process(std::uint8_t* data, int width, int height, int stride, const std::vector<QRect>&,
                int) override
    {
        {
            std::unique_lock<std::mutex> guard(lock);
            ++entered;
            changed.notify_all();
            changed.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(10000)),
                             [&] { return !held; });
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                data[y * stride + x] = std::uint8_t(255 - data[y * stride + x]);
            }
        }
        return 0;
    }
    void Hold(bool on)
    {
        std::lock_guard<std::mutex> guard(lock);
        held = on;
        changed.notify_all();
    }
    bool WaitEntered(int count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(10000)),
                                [&] { return entered >= count; });
    }

    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    int entered = 0;
    std::vector<std::array<int, 4>> inits;
};

class FakeRuntime : public IInputDecorateRuntime
{
public:
    explicit FakeRuntime(IInputFrameProcess* process, IInputFaceBeautify* beautify = nullptr)
        : m_process(process), m_beautify(beautify)
    {
    }
    bool Init() override { return true; }
    void Shutdown() override {}
    void ApplyDecorations(const std::string&) override {}
    void Clear() override {}
    // A decoration is on: the frame road runs on every frame.
    bool Shows() const override { return true; }
    IInputFrameProcess* VideoProcess() override { return m_process; }
    IInputFaceBeautify* FaceBeautify() override { return m_beautify; }

private:
    IInputFrameProcess* m_process;
    IInputFaceBeautify* m_beautify;
};

std::vector<std::uint8_t> Frame(int width, int height)
{
    std::vector<std::uint8_t> frame(std::size_t(width) * height * 3 / 2);
    std::iota(frame.begin(), frame.end(), std::uint8_t(7));
    return frame;
}

class InputAVDataTest : public ::testing::Test
{
protected:
    virtual InputModelMakers Makers()
    {
        InputModelMakers makers;
        makers.decorateRuntime = [this] { return std::make_unique<FakeRuntime>(&m_process); };
        return makers;
    }
    void SetUp() override
    {
        InputModelMakers::Set(Makers());
        MediaThreadRegistry::GetInstance().CreateThread(m_course.GetCourseKey());
        ASSERT_TRUE(com::Succeeded(CAVRTHostObject::Create(&m_host)));
    }
    void TearDown() override
    {
        static_cast<AVRT::IAVRuntimeHost*>(m_host)->Release();
        InputModelMakers::Set({});
        IAVDataBridge::instance()->setVideoDataCallback({});
        MediaThreadRegistry::GetInstance().ReleaseThread(m_course.GetCourseKey());
    }
    template <class I> com::ComPtr<I> Query()
    {
        I* out = nullptr;
        EXPECT_TRUE(com::Succeeded(
            m_host->QueryService(AVRT::SID_AVInputData, com::IidOf<I>(), reinterpret_cast<void**>(&out))));
        return com::ComPtr<I>::Adopt(out);
    }

    InvertingProcess m_process;
    FakeCourse m_course{1, 6201};
    CAVRTHostObject* m_host = nullptr;
};

TEST_F(InputAVDataTest, HostKeepsOneObjectThatProcessesFramesInPlaceOnceInitialised)
{
    auto input = Query<AVRT::IAVInputData>();
    auto service = Query<IServiceQZRoomInputAVData>();
    ASSERT_TRUE(input && service);
    auto again = Query<AVRT::IAVInputData>();
    EXPECT_EQ(input.Get(), again.Get());

    // Not initialised: refused and untouched.
    auto frame = Frame(64, 48);
    const auto original = frame;
    EXPECT_EQ(com::E_FAIL, input->OnAvInputData(frame.data(), 64, 48, 64));
    EXPECT_EQ(original, frame);

    std::atomic<int> bridged{0};
    IAVDataBridge::instance()->setVideoDataCallback([&](unsigned char*, int w, int h) {
        if (w == 64 && h == 48) {
            ++bridged;
        }
    });
    ASSERT_EQ(com::S_OK, service->InitInputAVData(&m_course));
    EXPECT_EQ(com::S_OK, input->OnAvInputData(frame.data(), 64, 48, 64));
    EXPECT_EQ(std::uint8_t(255 - original[0]), frame[0]);
    EXPECT_EQ(std::uint8_t(255 - original[64 * 48 - 1]), frame[64 * 48 - 1]);
    // Chroma is the processor's to change, and this one leaves it.
    EXPECT_EQ(original[64 * 48], frame[64 * 48]);
    // Course style 1 hands every local frame to the bridge.
    EXPECT_EQ(1, bridged.load());

    // Bad frames: refused, untouched.
    auto bad = Frame(64, 48);
    const auto badOriginal = bad;
    EXPECT_EQ(com::E_FAIL, input->OnAvInputData(bad.data(), 64, 48, 32));
    EXPECT_EQ(com::E_FAIL, input->OnAvInputData(nullptr, 64, 48, 64));
    EXPECT_EQ(badOriginal, bad);

    // The engine type configures the processor.
    service->SetSDKType(2);
    service->SetSDKType(8);
    service->SetSDKType(0);
    {
        std::lock_guard<std::mutex> guard(m_process.lock);
        ASSERT_GE(m_process.inits.size(), 3u);
        const auto n = m_process.inits.size();
        EXPECT_EQ((std::array<int, 4>{1, 2, 320, 240}), m_process.inits[n - 2]);
        EXPECT_EQ((std::array<int, 4>{2, 0, 640, 480}), m_process.inits[n - 1]);
    }

    // While the screen is shared the camera frame is refused, untouched.
    screenSharingActive.store(true);
    auto shared = Frame(64, 48);
    EXPECT_EQ(com::E_FAIL, input->OnAvInputData(shared.data(), 64, 48, 64));
    EXPECT_EQ(Frame(64, 48), shared);
    screenSharingActive.store(false);

    ASSERT_EQ(com::S_OK, service->UninitInputAVData());
    EXPECT_EQ(com::S_OK, input->OnAvInputData(frame.data(), 64, 48, 64));
}

TEST_F(InputAVDataTest, SlowProcessorReturnsInTimeAndAWithdrawnFrameIsNeverTouched)
{
    auto input = Query<AVRT::IAVInputData>();
    auto service = Query<IServiceQZRoomInputAVData>();
    ASSERT_EQ(com::S_OK, service->InitInputAVData(&m_course));

    m_process.Hold(true);
    auto first = Frame(32, 16);
    const auto firstOriginal = first;
    std::thread capture([&] { input->OnAvInputData(first.data(), 32, 16, 32); });
    ASSERT_TRUE(m_process.WaitEntered(1));

    // Queued behind the held frame: the wait ends, the task is withdrawn.
    auto second = Frame(32, 16);
    const auto secondOriginal = second;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(com::S_OK, input->OnAvInputData(second.data(), 32, 16, 32));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    EXPECT_GE(took, std::chrono::milliseconds(450));

    // The started frame finishes before its caller gets the buffer back.
    m_process.Hold(false);
    capture.join();
    EXPECT_EQ(std::uint8_t(255 - firstOriginal[0]), first[0]);

    // A later frame passes, so the worker is past the withdrawn one.
    auto third = Frame(32, 16);
    EXPECT_EQ(com::S_OK, input->OnAvInputData(third.data(), 32, 16, 32));
    EXPECT_EQ(std::uint8_t(255 - 7), third[0]);
    EXPECT_EQ(secondOriginal, second);
    service->UninitInputAVData();
    std::lock_guard<std::mutex> guard(m_process.lock);
    EXPECT_EQ(2, m_process.entered);
}

TEST_F(InputAVDataTest, PreviewTakesFramesFromTheSecondOnAndAHeldFrameOutlivesASizeChange)
{
    auto input = Query<AVRT::IAVInputData>();
    auto service = Query<IServiceQZRoomInputAVData>();
    ASSERT_EQ(com::S_OK, service->InitInputAVData(&m_course));
    render::IRenderSource* preview = static_cast<CQZRoomInputAVData*>(input.Get());

    auto frame = Frame(64, 48);
    input->OnAvInputData(frame.data(), 64, 48, 64);
    EXPECT_FALSE(preview->CurrentFrame()) << "not started";
    preview->Start();
    frame = Frame(64, 48);
    input->OnAvInputData(frame.data(), 64, 48, 64);
    auto held = preview->CurrentFrame();
    ASSERT_TRUE(held);
    EXPECT_EQ(64, held->width);
    EXPECT_EQ(32, held->strides[1]);
    // The picture as it came, before the processor changed the buffer.
    const auto original = Frame(64, 48);
    EXPECT_EQ(original[0], held->planes[0][0]);
    EXPECT_EQ(original[64 * 48], held->planes[1][0]);
    EXPECT_EQ(original[64 * 48 * 5 / 4], held->planes[2][0]);

    for (int i = 0; i < 3; ++i) {
        auto small = Frame(32, 16);
        small[0] = 1;
        input->OnAvInputData(small.data(), 32, 16, 32);
    }
    const auto latest = preview->CurrentFrame();
    ASSERT_TRUE(latest);
    EXPECT_EQ(32, latest->width);
    EXPECT_EQ(1, latest->planes[0][0]);
    EXPECT_EQ(64, held->width);
    EXPECT_EQ(original[0], held->planes[0][0]);

    preview->Stop();
    EXPECT_FALSE(preview->CurrentFrame());
    service->UninitInputAVData();
}

// The preview's thread takes frames and reads them whole while the worker
// publishes one after another: each taken frame is one picture, unchanged
// while it is read (a frame let go of was written again by the worker with
// nothing ordering the two threads: a race under the thread checker).
TEST_F(InputAVDataTest, PreviewFramesTakenOnTheirOwnThreadStayWholeWhileFramesFollow)
{
    auto input = Query<AVRT::IAVInputData>();
    auto service = Query<IServiceQZRoomInputAVData>();
    ASSERT_EQ(com::S_OK, service->InitInputAVData(&m_course));
    render::IRenderSource* preview = static_cast<CQZRoomInputAVData*>(input.Get());
    preview->Start();
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load()) {
            const auto frame = preview->CurrentFrame();
            if (!frame) {
                continue;
            }
            const std::uint8_t first = frame->planes[0].front();
            for (int p = 0; p < 3; ++p) {
                for (std::uint8_t byte : frame->planes[p]) {
                    torn += byte != first ? 1 : 0;
                }
            }
            ++taken;
        }
    });
    // At least 200 frames, and on while the reader has taken few.
    for (int i = 0; i < 100000 && (i < 200 || taken.load() < 20); ++i) {
        // Every byte of frame i is i: a frame mixed of two shows.
        std::vector<std::uint8_t> frame(std::size_t(64) * 48 * 3 / 2, std::uint8_t(i));
        input->OnAvInputData(frame.data(), 64, 48, 64);
    }
    done.store(true);
    reader.join();
    EXPECT_GE(taken.load(), 20);
    EXPECT_EQ(torn.load(), 0);
    preview->Stop();
    service->UninitInputAVData();
}

// The decorations library keeps one runtime for the process: each made and
// released is a line.
struct RuntimeLines
{
    void Add(const QString& line)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            lines << line;
        }
        changed.notify_all();
    }
    QStringList Lines()
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines;
    }
    bool WaitFor(const QString& line, const QDeadlineTimer& until)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(until.remainingTime()),
                                [&] { return lines.contains(line); });
    }
    int Next()
    {
        std::lock_guard<std::mutex> guard(lock);
        return ++made;
    }

    std::mutex lock;
    std::condition_variable changed;
    QStringList lines;
    int made = 0;
};

class LoggedRuntime final : public FakeRuntime
{
public:
    LoggedRuntime(IInputFrameProcess* process, RuntimeLines& lines)
        : FakeRuntime(process), m_lines(lines), m_number(lines.Next())
    {
        m_lines.Add(QStringLiteral("made %1").arg(m_number));
    }
    void Shutdown() override { m_lines.Add(QStringLiteral("released %1").arg(m_number)); }

private:
    RuntimeLines& m_lines;
    int m_number;
};

// A room made while the last room's end still runs (a retest right after a
// close): its init does not wait for that end, and its worker makes the
// runtime only once that end has released the last room's.
TEST_F(InputAVDataTest, ARoomMadeWhileTheLastRoomsEndRunsMakesItsRuntimeOnceThatEndReleasedIts)
{
    RuntimeLines runtimes;
    InputModelMakers makers;
    makers.decorateRuntime = [&] { return std::make_unique<LoggedRuntime>(&m_process, runtimes); };
    InputModelMakers::Set(makers);
    auto last = Query<IServiceQZRoomInputAVData>();
    ASSERT_EQ(com::S_OK, last->InitInputAVData(&m_course));
    ASSERT_TRUE(runtimes.WaitFor("made 1", QDeadlineTimer(testsupport::Patience(10000))));

    std::promise<void> endRuns;
    std::shared_future<void> release = endRuns.get_future().share();
    ASSERT_TRUE(roomretire::Queue(QStringLiteral("HeldEnd"), [release] {
        release.wait_for(std::chrono::milliseconds(testsupport::Patience(10000)));
    }));
    ASSERT_TRUE(roomretire::Queue(QStringLiteral("LastRoomsEnd"), [last] { last->UninitInputAVData(); }));

    CAVRTHostObject* nextHost = nullptr;
    ASSERT_TRUE(com::Succeeded(CAVRTHostObject::Create(&nextHost)));
    IServiceQZRoomInputAVData* made = nullptr;
    ASSERT_TRUE(com::Succeeded(nextHost->QueryService(
        AVRT::SID_AVInputData, com::IidOf<IServiceQZRoomInputAVData>(), reinterpret_cast<void**>(&made))));
    auto next = com::ComPtr<IServiceQZRoomInputAVData>::Adopt(made);
    ASSERT_EQ(com::S_OK, next->InitInputAVData(&m_course));
    EXPECT_FALSE(roomretire::Idle()) << "the init waited for the last room's end";
    EXPECT_FALSE(runtimes.WaitFor("made 2", QDeadlineTimer(testsupport::Quiet(300))))
        << "made while the last room's runtime was still to be released";

    endRuns.set_value();
    ASSERT_TRUE(runtimes.WaitFor("made 2", QDeadlineTimer(testsupport::Patience(10000))));
    EXPECT_EQ(runtimes.Lines(), (QStringList{"made 1", "released 1", "made 2"}));
    next->UninitInputAVData();
    EXPECT_TRUE(roomretire::Finish(testsupport::Patience(10000)));
    next.Reset();
    static_cast<AVRT::IAVRuntimeHost*>(nextHost)->Release();
}

struct SmoothRow
{
    std::vector<int> history;
    int percent;
    int smoothed;
};

// Without a decorations library the frames pass unchanged, and the log says
// so once, not for every camera frame.
TEST_F(InputAVDataTest, WithoutAFrameProcessorFramesPassAndTheLogSaysItOnce)
{
    InputModelMakers::Set({});
    RoomLog log;
    auto input = Query<AVRT::IAVInputData>();
    auto service = Query<IServiceQZRoomInputAVData>();
    ASSERT_EQ(com::S_OK, service->InitInputAVData(&m_course));
    for (int i = 0; i < 20; ++i) {
        auto frame = Frame(64, 48);
        ASSERT_EQ(com::S_OK, input->OnAvInputData(frame.data(), 64, 48, 64));
        EXPECT_EQ(Frame(64, 48), frame);
    }
    EXPECT_EQ(1, log.Since().filter(QStringLiteral("QueryVideoProcess() return")).size());
    service->UninitInputAVData();
}

// Counts the frames it searches; finds no face.
class CountingDetect : public IInputFaceDetect
{
public:
    explicit CountingDetect(std::atomic<int>* searched) : m_searched(searched) {}
    int Init(int, int) override { return 0; }
    int Detect(const std::uint8_t*, int, int, int, std::vector<QRect>* faces, int* faceCount) override
    {
        ++*m_searched;
        faces->clear();
        *faceCount = 0;
        return 0;
    }

private:
    std::atomic<int>* m_searched;
};

// Shows a decoration while the last list applied is not empty, as the
// decoration library's runtime does; each list applied is counted.
class ListRuntime : public IInputDecorateRuntime
{
public:
    ListRuntime(IInputFrameProcess* process, std::mutex* lock, std::condition_variable* changed, int* applied)
        : m_process(process), m_lock(lock), m_changed(changed), m_applied(applied)
    {
    }
    bool Init() override { return true; }
    void Shutdown() override {}
    void ApplyDecorations(const std::string& utf8) override
    {
        m_shows = utf8 != "[]";
        std::lock_guard<std::mutex> guard(*m_lock);
        ++*m_applied;
        m_changed->notify_all();
    }
    void Clear() override { m_shows = false; }
    bool Shows() const override { return m_shows; }
    IInputFrameProcess* VideoProcess() override { return m_process; }

private:
    IInputFrameProcess* m_process;
    std::mutex* m_lock;
    std::condition_variable* m_changed;
    int* m_applied;
    bool m_shows = false;
};

class InputRestTest : public InputAVDataTest
{
protected:
    InputModelMakers Makers() override
    {
        InputModelMakers makers;
        makers.decorateRuntime = [this] {
            return std::make_unique<ListRuntime>(&m_process, &m_lock, &m_changed, &m_applied);
        };
        makers.faceDetect = [this] { return std::make_unique<CountingDetect>(&m_searched); };
        return makers;
    }
    // The list reaches the runtime (on the input's worker) before the next frame.
    void Apply(IDecorateRuntimeProxy* decorations, const char* list)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        const int before = m_applied;
        guard.unlock();
        ASSERT_EQ(com::S_OK, decorations->ResetDecorations(list));
        guard.lock();
        ASSERT_TRUE(m_changed.wait_for(guard, std::chrono::milliseconds(testsupport::Patience(10000)),
                                       [&] { return m_applied > before; }));
    }
    // Frames through the object: how many the processor changed, and how
    // many the detector searched meanwhile.
    std::pair<int, int> Frames(AVRT::IAVInputData* input, int count)
    {
        const int searched = m_searched.load();
        int changed = 0;
        for (int i = 0; i < count; ++i) {
            auto frame = Frame(64, 48);
            EXPECT_EQ(com::S_OK, input->OnAvInputData(frame.data(), 64, 48, 64));
            changed += frame != Frame(64, 48) ? 1 : 0;
        }
        return {changed, m_searched.load() - searched};
    }

    std::atomic<int> m_searched{0};
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_applied = 0;
};

TEST_F(InputRestTest, WithNoDecorationOnThePictureNeitherTheDetectorNorTheFrameRoadRuns)
{
    auto input = Query<AVRT::IAVInputData>();
    auto service = Query<IServiceQZRoomInputAVData>();
    auto decorations = Query<IDecorateRuntimeProxy>();
    ASSERT_TRUE(input && service && decorations);
    ASSERT_EQ(com::S_OK, service->InitInputAVData(&m_course));

    // No list yet, then an empty one: frames pass untouched and unsearched.
    EXPECT_EQ(std::make_pair(0, 0), Frames(input.Get(), 5));
    Apply(decorations.Get(), "[]");
    EXPECT_EQ(std::make_pair(0, 0), Frames(input.Get(), 5));

    // A decoration chosen: every frame is searched and drawn on.
    Apply(decorations.Get(), R"([{"id":7,"type":2}])");
    EXPECT_EQ(std::make_pair(5, 5), Frames(input.Get(), 5));

    // Taken off again: both rest.
    Apply(decorations.Get(), "[]");
    EXPECT_EQ(std::make_pair(0, 0), Frames(input.Get(), 5));
    service->UninitInputAVData();
}

TEST(FaceCountFilterTest, SmoothsOverTheHistoryAndReportsAStableChangeOnce)
{
    for (const SmoothRow& row :
         {SmoothRow{{2, 2, 2, 2, 2, 2, 2, 1, 1, 0}, 70, 2}, SmoothRow{{1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, 70, 1},
          SmoothRow{{3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 70, 3}, SmoothRow{{0, 0, 0, 0, 0, 0, 0, 0, 1, 1}, 70, 0},
          SmoothRow{{5, 5, 5, 5, 5, 5, 5, 0, 0, 0}, 100, 3}}) {
        FaceCountFilter filter;
        filter.Configure(10, row.percent, 2);
        int report = 0;
        for (const int v : row.history) {
            filter.Push(v, 0, &report);
        }
        EXPECT_EQ(row.smoothed, filter.Smoothed(row.history.back())) << row.history[0] << " " << row.percent;
    }

    // A count is reported once it held for the change time, and only once.
    // (A history never full: the raw count is the smoothed one.)
    FaceCountFilter filter;
    filter.Configure(100, 70, 2);
    std::vector<int> reports;
    const auto push = [&](int count, std::int64_t now) {
        int report = -99;
        if (filter.Push(count, now, &report)) {
            reports.push_back(report);
        }
    };
    push(1, 1000);  // change noted
    push(1, 2500);  // not long enough
    push(1, 3000);  // held 2 s: reported
    push(1, 6000);  // same as reported: nothing
    push(-1, 6100); // an error count is logged, never reported
    push(-1, 9000);
    push(0, 9100);
    push(0, 11200);
    EXPECT_EQ((std::vector<int>{1, 0}), reports);

    // A camera that shows no face from the start: its first stable 0 is
    // reported too.
    FaceCountFilter empty;
    empty.Configure(100, 70, 2);
    reports.clear();
    for (const std::int64_t now : {1000, 2500, 3000, 6000}) {
        int report = -99;
        if (empty.Push(0, now, &report)) {
            reports.push_back(report);
        }
    }
    EXPECT_EQ((std::vector<int>{0}), reports);
}

// A frame road that writes its mark into the first byte.
class MarkingProcess : public IInputFrameProcess
{
public:
    explicit MarkingProcess(std::uint8_t mark) : m_mark(mark) {}
    int Init(int, int, int, int) override { return 0; }
    int Process(std::uint8_t* data, int, int, int, const std::vector<QRect>&, int) override
    {
        data[0] = m_mark;
        return 0;
    }

private:
    std::uint8_t m_mark;
};

// Records the settings it is given; its frames go through its own road.
class RecordingBeautify : public IInputFaceBeautify
{
public:
    RecordingBeautify(std::uint8_t mark, std::atomic<int>* alive) : m_process(mark), m_alive(alive)
    {
        if (m_alive != nullptr) {
            ++*m_alive;
        }
    }
    ~RecordingBeautify() override
    {
        if (m_alive != nullptr) {
            --*m_alive;
        }
    }
    bool SetBeautifyParam(int param, int value) override
    {
        std::lock_guard<std::mutex> guard(lock);
        (param == kSmoothLevel ? smooth : whiten) = value;
        return true;
    }
    IInputFrameProcess* VideoProcess() override { return &m_process; }
    int Smooth()
    {
        std::lock_guard<std::mutex> guard(lock);
        return smooth;
    }

    std::mutex lock;
    int smooth = -1;
    int whiten = -1;

private:
    MarkingProcess m_process;
    std::atomic<int>* m_alive;
};

// Beauty on (the strategy's model switch and the user's), smoothing level 2;
// under load decorations close at level 1, beauty at level 2.
class InputBeautyTest : public InputAVDataTest
{
protected:
    void SetUp() override
    {
        WriteStrategyNodes(
            {{"FACEDETECT", R"({"SelfSmoothValue":2})"},
             {"QZINTELLISENSEOPT", R"({"videodecoratelevel":1,"beautyfacelevel":2,"facedetectlevel":2})"}});
        IniManager::SetSubConfigIniValue(QStringLiteral("/FaceBeauty/Enable"), QStringLiteral("1"));
        InputAVDataTest::SetUp();
    }
    void TearDown() override
    {
        InputAVDataTest::TearDown();
        IniManager::SetSubConfigIniValue(QStringLiteral("/FaceBeauty/Enable"), QStringLiteral("0"));
    }
    InputModelMakers Makers() override
    {
        InputModelMakers makers;
        // The runtime's frames are marked 1.
        makers.decorateRuntime = [this] {
            return std::make_unique<FakeRuntime>(&m_runtimeProcess, &m_runtimeBeautify);
        };
        makers.faceBeautify = [this] {
            auto own = std::make_unique<RecordingBeautify>(2, &m_ownAlive);
            m_own = own.get();
            return own;
        };
        return makers;
    }
    // The first byte of a frame after it went through the object.
    int FirstByteAfter(AVRT::IAVInputData* input)
    {
        auto frame = Frame(64, 48);
        EXPECT_EQ(com::S_OK, input->OnAvInputData(frame.data(), 64, 48, 64));
        return frame[0];
    }
    // The level's close requests reach the worker before the next frame.
    void RaiseLoad(IServiceQZRoomInputAVData* service, int level)
    {
        service->OnOptimizationLevel(level);
        auto media = MediaThreadRegistry::GetInstance().GetThread(m_course.GetCourseKey());
        ASSERT_TRUE(media && media->AddTaskAndWait(
                                 QStringLiteral("after"), [] {}, 5000));
    }

    std::atomic<int> m_ownAlive{0};
    MarkingProcess m_runtimeProcess{1};
    RecordingBeautify m_runtimeBeautify{9, nullptr};
    RecordingBeautify* m_own = nullptr;
};

TEST_F(InputBeautyTest, SmoothingFollowsTheSettingAndTheSwitchAndOutlivesClosedDecorations)
{
    const auto heldInput = Query<AVRT::IAVInputData>();
    const auto heldService = Query<IServiceQZRoomInputAVData>();
    ASSERT_TRUE(heldInput && heldService);
    AVRT::IAVInputData* input = heldInput.Get();
    IServiceQZRoomInputAVData* service = heldService.Get();
    ASSERT_EQ(com::S_OK, service->InitInputAVData(&m_course));

    // With the runtime, its own beautifier smooths at the setting's level.
    EXPECT_EQ(1, FirstByteAfter(input));
    EXPECT_EQ(2, m_runtimeBeautify.Smooth());
    EXPECT_EQ(0, m_runtimeBeautify.whiten);
    EXPECT_EQ(0, m_ownAlive.load());

    // The user's switch holds on the next frame; decorations still drawn.
    service->EnableFaceBeauty(false);
    EXPECT_EQ(1, FirstByteAfter(input));
    EXPECT_EQ(0, m_runtimeBeautify.Smooth());
    service->EnableFaceBeauty(true);
    EXPECT_EQ(1, FirstByteAfter(input));
    EXPECT_EQ(2, m_runtimeBeautify.Smooth());

    // Decorations closed under load: the stand-alone beautifier takes the
    // frames, at the same level.
    RaiseLoad(service, 1);
    EXPECT_EQ(2, FirstByteAfter(input));
    ASSERT_EQ(1, m_ownAlive.load());
    EXPECT_EQ(2, m_own->Smooth());

    // Beauty closed too: the beautifier is deleted, frames pass as they are.
    RaiseLoad(service, 2);
    EXPECT_EQ(Frame(64, 48)[0], FirstByteAfter(input));
    EXPECT_EQ(0, m_ownAlive.load());
    service->UninitInputAVData();
}

} // namespace
