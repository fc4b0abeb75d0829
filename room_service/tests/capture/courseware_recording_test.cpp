// The courseware recording between window capture and off-screen frames,
// driven by the room state hub's record mode and a fake message engine.
#include "RecordingFaces.h"
#include "RoomTestRecords.h"
#include "capture/CourseWareRecording.h"
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "helpers/StrategyRecordingEventLog.h"
#include "ping/ClassEventLog.h"
#include "room/IRoomStateNotify.h"
#include "testsupport/TestEnv.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace {

class GreenWindow : public QRasterWindow
{
public:
    GreenWindow()
    {
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(400, 100, 100, 100);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(0, 0, 100, 100, QColor(0, 255, 0)); }
};

// The message engine of the courseware renderer, as far as the recording
// uses it.
class FakeEngine : public IIPCMessageEngine
{
public:
    bool init(std::shared_ptr<IPCMsgEngineParam>) override { return true; }
    void setMsgObserver(IIPCMessageObserver*) override {}
    bool getTextBookLoadRes() override { return loaded; }
    void setTextBookLoadRes(bool value) override { setTextBookLoaded(value); }
    void startWorkProc(std::shared_ptr<IPCWorkProcParam>) override { ++workStarts; }
    bool sendMessage(std::shared_ptr<IIPCMessage>) override { return false; }
    void pushRenderFrame(std::shared_ptr<SIPCRenderFrame>) override {}
    void setOsrEnable(bool enable) override
    {
        std::function<void(bool)> cb;
        {
            std::lock_guard<std::mutex> g(lock);
            osr = enable;
            cb = change;
        }
        if (cb) {
            cb(enable && loaded);
        }
    }
    void setTextBookLoaded(bool value)
    {
        loaded = value;
        std::function<void(bool)> cb = change;
        if (cb) {
            cb(osr && loaded);
        }
    }
    bool isOsrEnable() override { return osr && loaded; }
    void setOsrEnableChangedCallback(std::function<void(bool)> callback) override
    {
        std::lock_guard<std::mutex> g(lock);
        change = std::move(callback);
    }
    void startRenderDataCallback(int rate, RenderCallback callback) override
    {
        if (startHook) {
            startHook();
        }
        std::lock_guard<std::mutex> g(lock);
        rates.push_back(rate);
        render = std::move(callback);
    }
    void stopRenderDataCallback() override
    {
        std::lock_guard<std::mutex> g(lock);
        render = nullptr;
        ++renderStops;
    }
    void stopWorkProc() override { ++workStops; }

    // One off-screen frame, as the render thread would hand it.
    void Render(quint8 blue)
    {
        RenderCallback cb;
        {
            std::lock_guard<std::mutex> g(lock);
            cb = render;
        }
        if (!cb) {
            return;
        }
        pixels.assign(16 * 16 * 4, 0);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = blue;
        }
        auto frame = std::make_shared<SIPCRenderFrame>();
        frame->width = 16;
        frame->height = 16;
        frame->data_len = int(pixels.size());
        frame->data = pixels.data();
        cb(frame);
    }

    std::mutex lock;
    bool osr = false;
    bool loaded = false;
    std::function<void(bool)> change;
    RenderCallback render;
    std::vector<int> rates;
    int renderStops = 0;
    int workStops = 0;
    int workStarts = 0;
    std::vector<quint8> pixels;
    // Runs at the start of a render request, outside the lock.
    std::function<void()> startHook;
};

// Counts the frames handed to the external capture input, by kind.
class CourseMedia : public RecordingMedia
{
public:
    explicit CourseMedia(CallLog& log) : RecordingMedia(log, 2, false) {}
    void OpenScreenCapture() override { ++opens; }
    void CloseScreenCapture() override { ++closes; }
    void DeliverCaptureFrame(int format, const quint8* data, int size, int width, int height) override
    {
        std::lock_guard<std::mutex> g(lock);
        EXPECT_EQ(format, 5);
        (width == 16 && height == 16 ? osrFrames : windowFrames) += 1;
        if (data != nullptr && size >= 4) {
            lastGreen = data[1];
        }
        changed.notify_all();
    }
    bool WaitWindowFrames(int count, int timeoutMs = 3000)
    {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, std::chrono::milliseconds(testsupport::Patience(timeoutMs)),
                                [&] { return windowFrames >= count; });
    }
    int WindowFrames()
    {
        std::lock_guard<std::mutex> g(lock);
        return windowFrames;
    }
    int OsrFrames()
    {
        std::lock_guard<std::mutex> g(lock);
        return osrFrames;
    }

    std::mutex lock;
    std::condition_variable changed;
    int windowFrames = 0;
    int osrFrames = 0;
    int lastGreen = 0;
    int opens = 0;
    int closes = 0;
};

class SignedIn : public IQZUserSource
{
public:
    quint64 GetCurrentUserID() const override { return 1001; }
    const IQZUser* GetQZUser() const override { return &user; }
    FakeUser user;
};

class Courseware_ : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        screenSharingActive.store(false);
        SetIPCMessageEngine(engine);
        ClassEventLog::Install(events);
        DataProvider::GetInstance()->SetUserSource(&signedIn);
        DataProvider::GetInstance()->SetCurrentCourse(course);
    }
    void TearDown() override
    {
        SetIPCMessageEngine(nullptr);
        ClassEventLog::Install(nullptr);
        DataProvider::GetInstance()->SetUserSource(nullptr);
    }
    QSharedPointer<SCaptureParam> Param()
    {
        auto p = QSharedPointer<SCaptureParam>::create();
        p->x = 410;
        p->y = 110;
        p->w = p->dst_w = 40;
        p->h = p->dst_h = 30;
        p->cursor = 0;
        p->fps = 25;
        return p;
    }
    size_t Event67()
    {
        size_t n = 0;
        for (const auto& e : events->entries()) {
            n += e.event == 67 ? 1 : 0;
        }
        return n;
    }

    GreenWindow window;
    CallLog log;
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<StrategyRecordingEventLog> events = std::make_shared<StrategyRecordingEventLog>(1001);
    SignedIn signedIn;
    QSharedPointer<FakeCourse> course = QSharedPointer<FakeCourse>::create(2, 77);
};

TEST_F(Courseware_, RecordModeAndTextbookSwitchBetweenWindowAndOffscreenFrames)
{
    CourseMedia media(log);
    auto source = std::make_unique<CourseWareRecording>();
    source->setMediaManager(&media);
    source->setCaptureParam(Param());
    source->Start();
    EXPECT_EQ(media.opens, 1);
    ASSERT_TRUE(media.WaitWindowFrames(2));
    EXPECT_GT(media.lastGreen, 200);

    // Record mode alone: the textbook is not loaded, window frames go on,
    // and the renderer that is to load it is started, not stopped by the
    // engine's report that off-screen mode is not in effect yet.
    IRoomStateNotifyInstance::instance()->notifyRecordMode(true);
    EXPECT_TRUE(engine->rates.empty());
    EXPECT_EQ(engine->workStarts, 1);
    EXPECT_EQ(engine->workStops, 0);
    // The textbook loads: off-screen frames, one event 67.
    engine->setTextBookLoaded(true);
    ASSERT_EQ(engine->rates, std::vector<int>{4});
    EXPECT_EQ(Event67(), 1u);
    const int windowFrames = media.WindowFrames();
    engine->Render(9);
    engine->Render(9);
    EXPECT_EQ(media.OsrFrames(), 2);
    QTest::qWait(150);
    EXPECT_EQ(media.WindowFrames(), windowFrames);

    // Screen sharing takes the recording: no courseware frame at all.
    screenSharingActive.store(true);
    engine->Render(9);
    EXPECT_EQ(media.OsrFrames(), 2);
    screenSharingActive.store(false);

    // Back to window mode: the renderer is told to stop, window frames resume.
    const int workStops = engine->workStops;
    IRoomStateNotifyInstance::instance()->notifyRecordMode(false);
    EXPECT_EQ(engine->workStops, workStops + 1);
    EXPECT_FALSE(engine->render);
    ASSERT_TRUE(media.WaitWindowFrames(windowFrames + 2));
    EXPECT_EQ(Event67(), 1u);

    source->Stop();
    EXPECT_EQ(media.closes, 1);
    EXPECT_FALSE(source->captureThreadRunning());
    const int stopped = media.WindowFrames();
    QTest::qWait(100);
    EXPECT_EQ(media.WindowFrames(), stopped);

    // Gone: the engine holds nothing of it any more.
    source.reset();
    EXPECT_FALSE(engine->change);
    IRoomStateNotifyInstance::instance()->notifyRecordMode(true);
    engine->Render(9);
    EXPECT_EQ(media.OsrFrames(), 2);
}

TEST_F(Courseware_, AStartInOffscreenModeThenASwitchToWindowModeStartsTheCapture)
{
    engine->osr = true;
    engine->loaded = true;
    CourseMedia media(log);
    CourseWareRecording source;
    source.setMediaManager(&media);
    source.setCaptureParam(Param());
    source.Start();
    EXPECT_EQ(engine->rates, std::vector<int>{4});
    EXPECT_FALSE(source.captureThreadRunning());
    engine->setTextBookLoaded(false);
    EXPECT_TRUE(source.captureThreadRunning());
    EXPECT_TRUE(media.WaitWindowFrames(1));
    source.Stop();
}

// Made on a thread without an event loop, a recording takes its switches
// on the engine's thread: its end waits out one under way.
TEST_F(Courseware_, DestroyingWaitsOutAModeSwitchUnderWay)
{
    engine->osr = true;
    CourseMedia media(log);
    std::unique_ptr<CourseWareRecording> source;
    std::thread([&] { source = std::make_unique<CourseWareRecording>(); }).join();
    source->setMediaManager(&media);
    // The switch to off-screen frames is held inside the source (in its
    // render request) until the test lets it go on.
    std::mutex m;
    std::condition_variable cv;
    bool inside = false;
    bool release = false;
    bool destroyed = false;
    bool destroyedMeanwhile = false;
    engine->startHook = [&] {
        std::unique_lock<std::mutex> l(m);
        inside = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
        destroyedMeanwhile = destroyed;
    };
    std::thread switcher([&] { engine->setTextBookLoaded(true); });
    {
        std::unique_lock<std::mutex> l(m);
        ASSERT_TRUE(
            cv.wait_for(l, std::chrono::milliseconds(testsupport::Patience(5000)), [&] { return inside; }));
    }
    std::thread destroyer([&] {
        source.reset();
        std::lock_guard<std::mutex> g(m);
        destroyed = true;
        cv.notify_all();
    });
    {
        // The source may not go while its switch still runs in it.
        std::unique_lock<std::mutex> l(m);
        EXPECT_FALSE(
            cv.wait_for(l, std::chrono::milliseconds(testsupport::Quiet(300)), [&] { return destroyed; }));
        release = true;
        cv.notify_all();
    }
    switcher.join();
    destroyer.join();
    EXPECT_FALSE(destroyedMeanwhile);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(engine->change);
}

// The room makes and ends its recording on the interface thread while the
// page's channel reports the textbook's load from its own: the switch runs
// on the interface thread, so the class's end there waits for no switch
// held on the channel (it waited as long as the switch took), and a switch
// still on its way when the recording ends finds it gone.
TEST_F(Courseware_, TheEndOnItsThreadWaitsForNoSwitchOfThePagesChannel)
{
    engine->osr = true;
    CourseMedia media(log);
    auto source = std::make_unique<CourseWareRecording>();
    source->setMediaManager(&media);
    QThread* gui = QThread::currentThread();
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    std::atomic<bool> offItsThread{false};
    std::atomic<bool> onItsThread{false};
    engine->startHook = [&, opened] {
        if (QThread::currentThread() != gui) {
            offItsThread = true;
            opened.wait_for(std::chrono::milliseconds(testsupport::Quiet(3000)));
        } else {
            onItsThread = true;
        }
    };
    std::thread channel([&] { engine->setTextBookLoaded(true); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return offItsThread || onItsThread; }));
    QElapsedTimer clock;
    clock.start();
    source.reset();
    EXPECT_LT(clock.elapsed(), 1000) << "the end waited for the channel's switch";
    EXPECT_FALSE(offItsThread.load());
    gate->set_value();
    channel.join();
    EXPECT_FALSE(engine->change);

    // A switch reported just before the end arrives after it: nothing runs.
    engine->startHook = nullptr;
    engine->loaded = false;
    auto next = std::make_unique<CourseWareRecording>();
    next->setMediaManager(&media);
    const size_t starts = engine->rates.size();
    std::thread([&] { engine->setTextBookLoaded(true); }).join();
    next.reset();
    std::atomic<bool> after{false};
    QMetaObject::invokeMethod(
        qApp, [&] { after = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(testsupport::WaitFor([&] { return after.load(); }));
    EXPECT_EQ(engine->rates.size(), starts);
    EXPECT_FALSE(engine->change);
}

TEST_F(Courseware_, WithoutAnEngineItRecordsTheWindow)
{
    SetIPCMessageEngine(nullptr);
    CourseMedia media(log);
    CourseWareRecording source;
    source.setMediaManager(&media);
    source.setCaptureParam(Param());
    source.Start();
    EXPECT_TRUE(media.WaitWindowFrames(1));
    EXPECT_EQ(Event67(), 0u);
    source.Stop();
}

} // namespace
