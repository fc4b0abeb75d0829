// Animated items and buttons, the sound-image widget, the picture label and
// the reward animation overlay.
#include "log/LogManager.h"
#include "testsupport/TestEnv.h"
#include "widgets/AnimatedButtons.h"
#include "widgets/AnimationManager.h"
#include "widgets/GraphicsItems.h"
#include "widgets/SoundImageWidget.h"
#include "widgets/WidgetEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

// Checks timed widget behaviour mostly without waiting for real time: property animations are
// moved to a chosen moment with setCurrentTime, and mouse events are sent straight to the widget.
// Where timers, picture loads or a played GIF do the work, the tests wait on a condition with a
// time limit. The pictures come from temporary folders filled by SaveColour, QImage or ffmpeg. The
// sound-image tests can swap in a picture reader that stops inside a read, and the overlay tests
// share one AnimationManager and one WidgetEnv, which the fixture puts back after each test.
class PaintedZoomItem : public GraphicsAutoZoomItem
{
public:
    // QGraphicsItem::paint is pure virtual, so an item that is to be created needs one. The tests
    // read only the geometry, so there is nothing to draw.
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

// Returns void because ASSERT_TRUE can only leave a void function. A failed save marks the test as
// failed but ends only this helper; the caller goes on.
void SaveColour(const QString& path, const QColor& colour, QSize size = QSize(8, 4))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// sendEvent delivers before it returns, so the caller can check the widget's reaction on the next
// line. The real mouse pointer plays no part.
void Enter(QWidget& w)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&w, &e);
}

TEST(GraphicsItemsTest, ZoomAboutTheCentre)
{
    GraphicsZoomScaleItem item;
    item.SetItemSize(100, 50);
    item.SetNormalPos(10, 10);
    QSignalSpy changed(&item, &GraphicsZoomScaleItem::NotifyChangeScaleSignal);
    item.setZoomScale(2.0);
    // The centre stays put: 100x50 at (10, 10) has it at (60, 35). Doubling adds 100 to the width
    // and 50 to the height, half of it on each side, so the position moves to (10 - 50, 10 - 25).
    EXPECT_EQ(item.pos(), QPointF(-40, -15));
    EXPECT_EQ(item.transform(), QTransform::fromScale(2, 2));
    EXPECT_EQ(item.Centre(), QPointF(60, 35));
    EXPECT_EQ(item.mapToScene(QPointF(50, 25)), QPointF(60, 35));
    EXPECT_EQ(changed.count(), 1);

    item.StartAutoZoom(1.0, 1.5, 1000, 1);
    EXPECT_TRUE(item.IsZooming());
    // Sets the value for 500 of 1000 ms at once, with no event loop: halfway from 1.0 to 1.5 is
    // 1.25.
    item.Animation()->setCurrentTime(500);
    EXPECT_DOUBLE_EQ(item.zoomScale(), 1.25);
    item.StopAutoZoom();
    EXPECT_DOUBLE_EQ(item.zoomScale(), 1.0);
    EXPECT_TRUE(item.IsZooming()); // cleared only by the finished report
    // The spy has to be connected before the short run ends. Its wait() runs the event loop, which
    // the animation needs to reach its end and report it.
    QSignalSpy finished(&item, &GraphicsZoomScaleItem::FinishedZoomSignal);
    item.StartAutoZoom(1.0, 1.2, 30, 1);
    ASSERT_TRUE(finished.wait(testsupport::Patience(2000)));
    EXPECT_FALSE(item.IsZooming());
}

TEST(GraphicsItemsTest, ScaleItemSnapsBackAndGeometryItemStaysWhereStopped)
{
    GraphicsAutoZoomScaleItem scale;
    scale.SetItemSize(200, 100);
    // The rectangle is in fractions of the item's size: x 0.25 * 200 = 50, y 0.25 * 100 = 25,
    // width 0.5 * 200 = 100, height 0.5 * 100 = 50.
    scale.setGeometryScale(QRectF(0.25, 0.25, 0.5, 0.5));
    EXPECT_EQ(scale.boundingRect(), QRectF(50, 25, 100, 50));
    scale.StartAutoZoom(QRectF(0, 0, 1, 1), QRectF(-0.5, -0.5, 2, 2), 1000, 1);
    // A key value at 0.7 of the 1000 ms run, so time 700 lands exactly on it and no interpolation
    // enters the comparison.
    scale.AddZoomValueAt(0.7, QRectF(-0.05, -0.05, 1.1, 1.1));
    scale.Animation()->setCurrentTime(700);
    EXPECT_EQ(scale.geometryScale(), QRectF(-0.05, -0.05, 1.1, 1.1));
    // Between the start and the 0.7 key the value has to be off the start value; otherwise the
    // snap back after StopAutoZoom would prove nothing.
    scale.Animation()->setCurrentTime(350);
    EXPECT_NE(scale.geometryScale(), QRectF(0, 0, 1, 1));
    scale.StopAutoZoom();
    EXPECT_EQ(scale.geometryScale(), QRectF(0, 0, 1, 1));

    PaintedZoomItem item;
    item.StartAutoZoom(QRectF(0, 0, 10, 10), QRectF(100, 100, 10, 10), 1000, 1);
    item.Animation()->setCurrentTime(500);
    // Unlike the scale item above, this one keeps the value it had: halfway from (0, 0) to (100,
    // 100) is (50, 50), with the size unchanged.
    item.StopAutoZoom();
    EXPECT_EQ(item.geometry(), QRectF(50, 50, 10, 10));
    // Pause and continue starts again from the start value.
    item.StartAutoZoom(QRectF(0, 0, 10, 10), QRectF(100, 100, 10, 10), 1000, 1);
    item.Animation()->setCurrentTime(500);
    item.PauseAutoZoom();
    EXPECT_EQ(item.geometry(), QRectF(50, 50, 10, 10));
    item.ContinueAutoZoom();
    EXPECT_EQ(item.geometry(), QRectF(0, 0, 10, 10));
    item.StopAutoZoom();
}

TEST(GraphicsItemsTest, PictureItemsAndRotation)
{
    QTemporaryDir dir;
    SaveColour(dir.filePath("p.png"), Qt::red, QSize(30, 20));
    GraphicsPixmapObject picture(dir.filePath("p.png"));
    // The bounds come from the loaded picture itself. One that does not load leaves an empty
    // rectangle, not an error.
    EXPECT_EQ(picture.boundingRect(), QRectF(0, 0, 30, 20));
    GraphicsPixmapObject missing(dir.filePath("none.png"));
    EXPECT_EQ(missing.boundingRect(), QRectF());

    // The turning point comes from SetItemSize, not from the picture: without that call it stays
    // at the corner although the picture is 30x20. With 40x40 set below, it is the middle, (20,
    // 20).
    RotationGraphicsItem unsized(dir.filePath("p.png"));
    unsized.StartRotation(1000);
    EXPECT_EQ(unsized.transformOriginPoint(), QPointF(0, 0));
    unsized.StopRotation();
    RotationGraphicsItem spinner(dir.filePath("p.png"));
    spinner.SetItemSize(40, 40);
    spinner.StartRotation(1000);
    EXPECT_EQ(spinner.transformOriginPoint(), QPointF(20, 20));
    // 251 of 1000 ms is 0.251 * 360 = 90.36 degrees, which tells whole degrees from fractions;
    // exactly 250 ms would give 90 either way.
    spinner.Animation()->setCurrentTime(251);
    EXPECT_DOUBLE_EQ(spinner.rotation(), 90.0); // whole degrees
    spinner.StopRotation();
    EXPECT_DOUBLE_EQ(spinner.rotation(), 90.0);
}

TEST(AnimatedButtonsTest, ZoomButtonGrowsAboutItsCentre)
{
    QWidget host;
    auto* button = new ImageAutoZoomButton(":/none.png", 1000, &host);
    // Both sizes are laid about (200, 100): 100x40 starts at (200 - 50, 100 - 20) = (150, 80), and
    // 110x44 at (200 - 55, 100 - 22) = (145, 78).
    button->SetCenterPointSize(QSizeF(100, 40), QSizeF(110, 44), QPointF(200, 100));
    EXPECT_EQ(button->geometry(), QRect(150, 80, 100, 40));
    button->Animation()->start();
    // Paused, the animation does not move on with the clock, and setCurrentTime still sets the
    // geometry. The large size is reached at 700 ms and the normal one is back at 1000.
    button->Animation()->pause();
    button->Animation()->setCurrentTime(700);
    EXPECT_EQ(button->geometry(), QRect(145, 78, 110, 44));
    button->Animation()->setCurrentTime(1000);
    EXPECT_EQ(button->geometry(), QRect(150, 80, 100, 40));

    button->AddTextInfo(Qt::AlignLeft, QFont(), Qt::black, QRectF(0, 0, 0.3, 0.5),
                        "a line much too long to fit");
    // Only the shown text is shortened, ending in the one-character ellipsis U+2026. TextLineText
    // below still gives the whole line.
    EXPECT_TRUE(button->ShownText(0).endsWith(QChar(0x2026)));
    button->UpdateTextInfoText(1, "ignored");
    EXPECT_EQ(button->TextLineText(0), "a line much too long to fit");
    button->UpdateTextInfoText(0, "ok");
    EXPECT_EQ(button->ShownText(0), "ok");

    Enter(*button);
    EXPECT_EQ(button->Animation()->state(), QAbstractAnimation::Running);
    button->Animation()->stop();
}

TEST(AnimatedButtonsTest, FrameButtonPlaysOnceOnHover)
{
    QTemporaryDir dir;
    ImageAnimationButton button(50);
    for (int i = 0; i < 3; ++i) {
        SaveColour(dir.filePath(QString("%1.png").arg(i)), QColor(i * 100, 0, 0));
        button.AddAnimationFrameImagePath(dir.filePath(QString("%1.png").arg(i)));
    }
    EXPECT_EQ(button.CurrentFrame(), 0);
    // Each frame as the button's own tick sets it: a look from the test's
    // loop would miss a 50 ms frame on a busy machine.
    QList<int> shown{button.CurrentFrame()};
    // The button's timer is its child object, which lets the test listen to the very ticks that
    // change the frame.
    auto* ticks = button.findChild<QTimer*>();
    ASSERT_NE(ticks, nullptr);
    // Slots run in the order they were connected, so this one comes after the button's own and
    // reads the frame that tick has just set. Run before it, the list would be 0, 0, 1, 2.
    QObject::connect(ticks, &QTimer::timeout, [&] { shown.append(button.CurrentFrame()); });
    Enter(button);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !button.IsPlaying(); }, 2000));
    // Three frames take three ticks: to 1, to 2, and back to 0, where the play ends.
    EXPECT_EQ(shown, QList<int>({0, 1, 2, 0}));

    // A single frame has nothing to move on to, yet the play must still end and not leave the
    // button marked as playing.
    ImageAnimationButton single(10);
    single.AddAnimationFrameImagePath(dir.filePath("0.png"));
    Enter(single);
    ASSERT_TRUE(testsupport::WaitFor([&] { return !single.IsPlaying(); }, 2000));
    EXPECT_EQ(single.CurrentFrame(), 0);
}

class SoundImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir_.path()).mkdir("frames"));
        frames_ = dir_.filePath("frames");
        // The names are chosen so that name order and number order differ: as text "10.png" comes
        // before "2.png", so red is the first picture and green the second.
        SaveColour(frames_ + "/10.png", Qt::red);
        SaveColour(frames_ + "/2.png", Qt::green);
        // Leaves an empty file that is no PNG; the frame count of 2 shows that it was passed over.
        QFile(frames_ + "/notes.txt").open(QIODevice::WriteOnly);
    }
    QTemporaryDir dir_;
    QString frames_;
};

TEST_F(SoundImageTest, LoadsPngFramesInNameOrderAndCachesThem)
{
    SoundImageWidget widget;
    widget.PlaySoundImage(100, 0); // no sound yet: nothing happens
    EXPECT_EQ(widget.FrameNumber(), 0);
    EXPECT_FALSE(widget.IsTimerActive());

    widget.SetSoundImage(frames_, dir_.filePath("missing.wav"));
    // The folder is read in the background, so the frames are there only after a wait. The missing
    // sound file does not keep them from loading.
    ASSERT_TRUE(testsupport::WaitFor([&] { return widget.HasFrames(); }, 3000));
    EXPECT_EQ(widget.FrameCount(), 2);
    EXPECT_EQ(widget.CurrentImage().pixelColor(0, 0), QColor(Qt::red)); // "10.png" sorts first
    EXPECT_TRUE(widget.IsCached(frames_));
    // The second request for the same folder is answered from the cache: the frames are there on
    // return, with no wait and no load under way.
    widget.SetSoundImage(frames_, dir_.filePath("missing.wav"));
    EXPECT_TRUE(widget.HasFrames());
    EXPECT_FALSE(widget.IsLoading());

    QDir(dir_.path()).mkdir("nopng");
    QFile(dir_.filePath("nopng/readme.txt")).open(QIODevice::WriteOnly);
    widget.SetSoundImage(dir_.filePath("nopng"), dir_.filePath("missing.wav"));
    // A folder with no PNG still counts as loaded: HasFrames() turns true with a count of 0. Code
    // that needs a picture has to look at the count or at a null CurrentImage().
    ASSERT_TRUE(testsupport::WaitFor([&] { return widget.HasFrames(); }, 3000));
    EXPECT_EQ(widget.FrameCount(), 0);
    EXPECT_TRUE(widget.CurrentImage().isNull());

    // A missing folder loads nothing and sends nothing.
    widget.SetSoundImage(dir_.filePath("absent"), dir_.filePath("missing.wav"));
    // HasFrames() was true for the folder before, so SetSoundImage must have cleared it, and no
    // late result may set it again.
    EXPECT_TRUE(testsupport::StaysFalse([&] { return widget.HasFrames(); }, 300));
}

TEST_F(SoundImageTest, PlayEndsWithTheSoundAndSwitchesGeometry)
{
    QWidget host;
    auto* widget = new SoundImageWidget(&host);
    widget->SetSoundImage(frames_, dir_.filePath("silence.wav"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return widget->HasFrames(); }, 3000));
    widget->SetPlayAndStopGeometry(QRect(0, 0, 80, 40), QRect(10, 10, 40, 20));
    // Setting the pair applies the stopped geometry at once, since nothing is playing.
    EXPECT_EQ(widget->geometry(), QRect(10, 10, 40, 20));
    widget->PlaySoundImage(20, 0);
    // With no delay the play starts inside the call, and on number 1, not 0: the picture shown is
    // green, the second in name order. Number 0 is the stopped state.
    EXPECT_EQ(widget->FrameNumber(), 1);
    EXPECT_EQ(widget->geometry(), QRect(0, 0, 80, 40));
    EXPECT_EQ(widget->CurrentImage().pixelColor(0, 0), QColor(Qt::green));
    // A sound that cannot play is over at once: the next tick stops.
    ASSERT_TRUE(testsupport::WaitFor([&] { return widget->FrameNumber() == 0; }, 2000));
    EXPECT_FALSE(widget->IsTimerActive());
    EXPECT_EQ(widget->geometry(), QRect(10, 10, 40, 20));

    // A positive delay waits stopped, then starts. Its first picture stays
    // up a whole interval (the silent sound ends it at the next tick): one
    // long enough for a slow machine to see it.
    widget->PlaySoundImage(1000, 50);
    EXPECT_EQ(widget->FrameNumber(), 0);
    // The timer also runs during the delay, so an active timer alone does not mean that the play
    // has begun; the frame number tells the two apart.
    EXPECT_TRUE(widget->IsTimerActive());
    ASSERT_TRUE(testsupport::WaitFor([&] { return widget->FrameNumber() == 1; }, 2000));
    widget->StopSoundImage();
    EXPECT_EQ(widget->FrameNumber(), 0);
}

TEST_F(SoundImageTest, ClickOnASeeThroughPartIsIgnored)
{
    QImage half(20, 10, QImage::Format_ARGB32);
    half.fill(Qt::transparent);
    // The unnamed painter ends with this statement, so the picture is complete before it is saved.
    // The left half stays transparent and the right half is blue.
    QPainter(&half).fillRect(10, 0, 10, 10, Qt::blue);
    QDir(dir_.path()).mkdir("half");
    ASSERT_TRUE(half.save(dir_.filePath("half/1.png")));
    SoundImageWidget widget;
    widget.resize(200, 100);
    widget.SetSoundImage(dir_.filePath("half"), dir_.filePath("silence.wav"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return widget.HasFrames(); }, 3000));
    // The widget is ten times the picture's size, so (20, 50) falls on picture pixel (2, 5), in
    // the transparent half. The click at (150, 50) below falls on (15, 5), in the blue half.
    QMouseEvent clear(QEvent::MouseButtonRelease, QPoint(20, 50), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &clear);
    EXPECT_FALSE(widget.IsTimerActive());
    QMouseEvent solid(QEvent::MouseButtonRelease, QPoint(150, 50), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &solid);
    EXPECT_TRUE(widget.IsTimerActive());
    EXPECT_EQ(widget.FrameNumber(), 1);
}

// A picture read the disk holds up (as on a busy machine), released by the
// test; it outlives the test's frame, so it is shared with the reads.
struct HeldRead
{
    // Guards the flag and both counts, which the loading thread and the test's thread share.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int entered = 0;
    // A reader raises this and keeps the lock until its picture is read, so Left() sees the new
    // count only after that read is over.
    int left = 0;

    void Open()
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the lock, so that a reader between its check and its wait cannot miss the
        // wake-up. It is never closed again: later reads through the same object pass without
        // stopping.
        open = true;
        changed.notify_all();
    }
    int Entered()
    {
        std::lock_guard<std::mutex> hold(lock);
        return entered;
    }
    int Left()
    {
        std::lock_guard<std::mutex> hold(lock);
        return left;
    }
};

// Holds the read of each picture named `held` until the test opens it.
void HoldReads(const std::shared_ptr<HeldRead>& read, const QString& held)
{
    SoundImageWidget::SetPictureReaderForTests([read, held](const QString& path) {
        // The wait gives the lock up while it sleeps; otherwise Entered() and Open() would block
        // on the held read.
        std::unique_lock<std::mutex> hold(read->lock);
        ++read->entered;
        if (QFileInfo(path).fileName() == held) {
            // The limit lets the loading thread go on even if the test fails before it calls
            // Open().
            read->changed.wait_for(hold, std::chrono::milliseconds(testsupport::Patience(5000)),
                                   [&] { return read->open; });
        }
        ++read->left;
        return QImage(path);
    });
}

// The widget waits for no load: it goes at once while one is held, and the
// load, let go, stops without reading on or reaching it; a folder asked for
// during a load follows that load and is the one shown.
TEST_F(SoundImageTest, ASlowLoadHoldsNeitherTheWidgetNorItsEnd)
{
    // The reader is shared by all sound-image widgets, so it must be put back however the test
    // ends, a failed ASSERT included. Declared first, it is destroyed last, after the widgets
    // here.
    struct Restore
    {
        ~Restore() { SoundImageWidget::SetPictureReaderForTests({}); }
    } restore;
    ASSERT_TRUE(QDir(dir_.path()).mkdir("blue"));
    SaveColour(dir_.filePath("blue/1.png"), Qt::blue);

    auto first = std::make_shared<HeldRead>();
    HoldReads(first, "10.png");
    {
        SoundImageWidget widget;
        widget.SetSoundImage(frames_, dir_.filePath("missing.wav"));
        // Makes sure the first load is inside its held read before the next folder is asked for;
        // without this the request might not meet a load under way.
        ASSERT_TRUE(testsupport::WaitFor([&] { return first->Entered() == 1; }, 3000));
        widget.SetSoundImage(dir_.filePath("blue"), dir_.filePath("missing.wav"));
        EXPECT_TRUE(widget.IsLoading());
        first->Open();
        ASSERT_TRUE(testsupport::WaitFor([&] { return widget.HasFrames(); }, 3000));
        EXPECT_EQ(widget.CurrentImage().pixelColor(0, 0), QColor(Qt::blue));
        // The load that was overtaken still ran to its end and went into the cache; only what is
        // shown is the later folder.
        EXPECT_TRUE(widget.IsCached(frames_));
        EXPECT_FALSE(widget.IsLoading());
    }

    auto second = std::make_shared<HeldRead>();
    HoldReads(second, "10.png");
    auto widget = std::make_unique<SoundImageWidget>();
    // A new widget reads the folder again although the first one had it cached: the cache belongs
    // to the widget.
    widget->SetSoundImage(frames_, dir_.filePath("missing.wav"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return second->Entered() == 1; }, 3000));
    QElapsedTimer end;
    end.start();
    widget.reset();
    // The held read lasts until Open() or its own limit of at least several seconds, so an end
    // that waited for it would go well past this second.
    EXPECT_LT(end.elapsed(), 1000) << "the widget's end waited for its load";
    second->Open();
    ASSERT_TRUE(testsupport::WaitFor([&] { return second->Left() == 1; }, 3000));
    // The count tells only that the first read is over. The rest of the load has to finish too, or
    // a read of the second picture could come after the check.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(testsupport::Patience(5000)));
    // Delivers whatever the load may have posted, so that a result meant for the destroyed widget
    // would show up here.
    QCoreApplication::processEvents();
    EXPECT_EQ(second->Entered(), 1) << "the load read on after its widget went";
}

TEST(BKImgLabelTest, SelectsOnceAndLogsAMissingPicture)
{
    QTemporaryDir dir;
    SaveColour(dir.filePath("bg.png"), Qt::darkCyan, QSize(60, 40));
    BKImgLabel label(false);
    label.resize(60, 40);
    label.setImgPath(dir.filePath("bg.png"));
    EXPECT_TRUE(label.HasImage());
    QSignalSpy clicked(&label, &BKImgLabel::sigClicked);
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &press);
    // The second press on a label already selected sends no further signal, hence the count of 1.
    QApplication::sendEvent(&label, &press);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_TRUE(clicked.at(0).at(0).toBool());
    EXPECT_EQ(clicked.at(0).at(1).toString(), dir.filePath("bg.png"));
    EXPECT_TRUE(label.IsSelected());
    // Rounded corners: the very corner is see-through.
    EXPECT_EQ(qAlpha(label.pixmap(Qt::ReturnByValue).toImage().pixel(0, 0)), 0);

    LogManager::InitInstance({LogManager::LOG_MAIN});
    label.setImgPath(dir.filePath("gone.png"));
    EXPECT_FALSE(label.HasImage());
    // The log file is read straight from the disk, so lines still waiting to be written must go
    // out first.
    LogManager::Flush();
    QFile log(LogManager::LogFilePath(LogManager::LOG_MAIN));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains(("picture not loaded: " + dir.filePath("gone.png")).toUtf8()));
    LogManager::UninitInstance();

    // Built with true, the label still signals a press, but with an empty path although a picture
    // is set.
    BKImgLabel icon(true);
    icon.resize(60, 40);
    icon.setImgPath(dir.filePath("bg.png"));
    QSignalSpy iconClicked(&icon, &BKImgLabel::sigClicked);
    QApplication::sendEvent(&icon, &press);
    ASSERT_EQ(iconClicked.count(), 1);
    EXPECT_TRUE(iconClicked.at(0).at(1).toString().isEmpty());
}

class AnimationOverlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ffmpeg_ = QStandardPaths::findExecutable("ffmpeg");
        room_.setGeometry(40, 30, 320, 240);
        room_.show();
        // The provider refers to this fixture's own window, so it must not outlive the test;
        // TearDown removes it.
        WidgetEnv::SetRoomWidgetProvider([this] { return &room_; });
    }
    void TearDown() override
    {
        // The manager is a singleton that lives on between tests. This call also comes after a
        // test that already called UnInit, or that was skipped before Init, so UnInit has to bear
        // both.
        AnimationManager::instance()->UnInit();
        WidgetEnv::Reset();
    }
    // Gives the path of a GIF of moving test frames, ten a second, so 0.3 seconds is three frames.
    // An ffmpeg run that fails gives an empty string, which callers must check.
    QString MakeGif(const QString& name, double seconds)
    {
        const QString path = dir_.filePath(name);
        QProcess make;
        make.start(ffmpeg_, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=size=32x32:rate=10", "-t", QString::number(seconds), path});
        testsupport::Ended(make, 20000);
        return make.exitCode() == 0 ? path : QString();
    }

    QString ffmpeg_;
    QTemporaryDir dir_;
    QWidget room_;
};

TEST_F(AnimationOverlay, PlaysOnceOverTheRoomWindowThenHides)
{
    if (ffmpeg_.isEmpty()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    const QString star = MakeGif("star.gif", 0.3);
    ASSERT_FALSE(star.isEmpty());
    AnimationManager* manager = AnimationManager::instance();
    manager->StartPlayAnimation(star); // before Init: nothing
    EXPECT_EQ(manager->OverlayWidget(), nullptr);

    manager->Init();
    manager->StartPlayAnimation(dir_.filePath("none.gif"));
    EXPECT_FALSE(manager->IsPlaying());
    manager->StartPlayAnimation(star);
    ASSERT_TRUE(testsupport::WaitFor([&] { return manager->IsPlaying(); }, 5000));
    QWidget* overlay = manager->OverlayWidget();
    EXPECT_TRUE(overlay->isVisible());
    // The overlay takes the room window's size, 320x240, not the 32x32 of the picture.
    EXPECT_EQ(overlay->size(), room_.size());
    ASSERT_TRUE(testsupport::WaitFor([&] { return !manager->IsPlaying(); }, 5000));
    EXPECT_FALSE(overlay->isVisible());
    manager->StopPlayAnimation(); // nothing to stop
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(AnimationOverlay, UnreadablePictureAndUnInitHideTheOverlay)
{
    if (ffmpeg_.isEmpty()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    AnimationManager* manager = AnimationManager::instance();
    manager->Init();
    const QString corrupt = dir_.filePath("corrupt.gif");
    QFile file(corrupt);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists and starts with a GIF signature, so it fails only when it is decoded, unlike
    // the missing file in the test above.
    file.write("GIF89a garbage");
    file.close();
    manager->StartPlayAnimation(corrupt);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return !manager->OverlayWidget()->isVisible() && !manager->IsPlaying(); }, 5000));

    // Long enough to be still playing when UnInit is called.
    const QString slow = MakeGif("slow.gif", 3);
    ASSERT_FALSE(slow.isEmpty());
    manager->StartPlayAnimation(slow);
    ASSERT_TRUE(testsupport::WaitFor([&] { return manager->IsPlaying(); }, 5000));
    // Taken before UnInit, while the manager still has it. The overlay is the room window's child
    // and outlives UnInit, so its visibility can be checked afterwards.
    QPointer<QWidget> overlay = manager->OverlayWidget();
    manager->UnInit();
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(manager->IsInitialised());
}

TEST_F(AnimationOverlay, UnInitLeavesTheRoomWindowsChildAndEndsAnOverlayWithoutOne)
{
    AnimationManager* manager = AnimationManager::instance();
    manager->Init();
    // A room that plays nothing makes no overlay (nor its QML engine).
    EXPECT_TRUE(room_.findChildren<QQuickWidget*>().isEmpty());
    // Asking for the overlay is what makes it: the room has no QQuickWidget after Init and one
    // after this call.
    QPointer<QWidget> child = manager->OverlayWidget();
    EXPECT_EQ(room_.findChildren<QQuickWidget*>().size(), 1);
    manager->UnInit();
    ASSERT_FALSE(child.isNull());
    EXPECT_EQ(child->parentWidget(), &room_);

    // No room window: nothing else would end the overlay and its QML engine.
    WidgetEnv::Reset();
    manager->Init();
    QPointer<QWidget> alone = manager->OverlayWidget();
    ASSERT_FALSE(alone.isNull());
    EXPECT_EQ(alone->parentWidget(), nullptr);
    manager->UnInit();
    // No event loop runs between UnInit and this check, so the overlay must be deleted inside the
    // call; a deferred deletion would leave the pointer set.
    EXPECT_TRUE(alone.isNull());
}

} // namespace
