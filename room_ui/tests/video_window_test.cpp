#include "config/IniManager.h"
#include "helpers/BareRoomDialog.h"
#include "helpers/FakeMediaManager.h"
#include "helpers/RoomRecords.h"
#include "render/RenderTargets.h"
#include "room/IRoomStateNotify.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/MediaToolBarBase.h"
#include "room_ui/MediaToolBars.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/RoomWidgets.h"
#include "room_ui/VideoWindow.h"
#include "testsupport/TestEnv.h"
#include "widgets/FrameWidgets.h"
#include "widgets/ImageColorButton.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr quint64 kTeacherUid = (quint64(1) << 56) | 7001;
constexpr quint64 kStudentUid = (quint64(1) << 56) | 7002;
constexpr quint64 kOtherUid = (quint64(1) << 56) | 7003;

// A one-to-one course with its teacher and student; the signed-in user is
// the student.
class VideoWindowTest : public ::testing::Test
{
protected:
    VideoWindowTest()
    {
        m_course.style = 0;
        m_course.int64s[30002] = kTeacherUid;
        m_course.int64s[30001] = kStudentUid;
        m_user.uid = kStudentUid;
    }

    static QRgb Centre(QWidget& widget)
    {
        return widget.grab().toImage().pixel(widget.width() / 2, widget.height() / 2);
    }

    static void Submit(QZWindowHandle window, QRgb colour, int width = 64, int height = 48)
    {
        const auto target = render::FindTarget(window);
        ASSERT_TRUE(target);
        std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
        for (size_t i = 0; i < bgra.size(); i += 4) {
            bgra[i] = uint8_t(qBlue(colour));
            bgra[i + 1] = uint8_t(qGreen(colour));
            bgra[i + 2] = uint8_t(qRed(colour));
            bgra[i + 3] = 255;
        }
        ASSERT_TRUE(target->Submit(bgra.data(), width, height, width * 4));
    }

    TestCourse m_course;
    TestUser m_user;
};

TEST_F(VideoWindowTest, DisplayStateByMemberStreamAndVideoMode)
{
    TestContext context(&m_course, &m_user);
    struct Case
    {
        quint64 uid;
        bool stream;
        bool video;
        VideoDisplayState expected;
    };
    const Case cases[] = {
        {kStudentUid, false, false, VideoDisplayState::WaitStudent},
        {kStudentUid, false, true, VideoDisplayState::WaitStudent},
        {kStudentUid, true, false, VideoDisplayState::AudioOnly},
        {kStudentUid, true, true, VideoDisplayState::Video},
        {kTeacherUid, false, false, VideoDisplayState::WaitTeacher},
        {kTeacherUid, false, true, VideoDisplayState::WaitTeacher},
        {kTeacherUid, true, false, VideoDisplayState::AudioOnly},
        {kTeacherUid, true, true, VideoDisplayState::Video},
        {kOtherUid, false, false, VideoDisplayState::AudioOnly},
        {kOtherUid, false, true, VideoDisplayState::AudioOnly},
        {kOtherUid, true, false, VideoDisplayState::AudioOnly},
        {kOtherUid, true, true, VideoDisplayState::Video},
    };
    for (const Case& c : cases) {
        VideoWindow window(c.uid, &context, nullptr);
        window.SetVideoMode(c.video);
        window.SetStreamStarted(c.stream);
        EXPECT_EQ(window.GetDisplayState(), c.expected) << c.uid << " " << c.stream << " " << c.video;
        EXPECT_EQ(window.IsTeacherWindow(), c.uid == kTeacherUid);
    }
    // The stream's end brings back what the member's role waits for.
    VideoWindow teacher(kTeacherUid, &context, nullptr);
    teacher.SetVideoMode(true);
    teacher.SetStreamStarted(true);
    teacher.SetStreamStarted(false);
    EXPECT_EQ(teacher.GetDisplayState(), VideoDisplayState::WaitTeacher);
    EXPECT_EQ(teacher.GetMemberKind(), MemberKind::Teacher);
    EXPECT_EQ(VideoWindow(kOtherUid, &context, nullptr).GetMemberKind(), MemberKind::Other);

    // Nobody to wait for: the one-to-one picture of audio-only mode.
    VideoWindow1V1 other(kOtherUid, &context, nullptr);
    other.resize(350, 261);
    EXPECT_EQ(other.windowTitle(), QStringLiteral("VideoWindow1V1"));
    EXPECT_EQ(other.grab().toImage().pixel(2, 2), qRgb(64, 64, 77));
}

// A tile of a room kind of its own: the plain tile's look with one change.
class LookedVideoWindow final : public VideoWindow
{
public:
    LookedVideoWindow(quint64 uid, RoomContext* context, int change) : VideoWindow(uid, context, nullptr)
    {
        m_look = VideoWindow::GetLook();
        switch (change) {
        case 0:
            m_look.background = QColor(30, 60, 90);
            break;
        case 1:
            m_look.text = QColor(200, 0, 0);
            break;
        case 2:
            m_look.iconSize -= 10;
            break;
        default:
            m_look.textHeight += 20;
            break;
        }
    }

protected:
    Look GetLook() const override { return m_look; }

private:
    Look m_look;
};

// An empty tile's picture: drawn for its own size, state and look whichever
// tile showed such a picture before it. Sizes no other test paints.
TEST_F(VideoWindowTest, AnEmptyTilesPictureFollowsItsSizeStateAndLook)
{
    TestContext context(&m_course, &m_user);
    const auto picture = [](QWidget& window) {
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // The icon and text, all that differs from the fill, stand in the
    // middle of the tile.
    const auto centred = [](const QImage& image) {
        const QRgb fill = image.pixel(0, 0);
        int left = image.width();
        int right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != fill) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return right >= 0 && std::abs(left - (image.width() - 1 - right)) <= 2;
    };
    struct Case
    {
        quint64 uid;
        bool stream;
        bool oneToOne;
    };
    const Case cases[] = {
        {kStudentUid, false, false}, // waits for the student
        {kTeacherUid, false, false}, // waits for the teacher
        {kOtherUid, false, false},   // audio only
        {kStudentUid, false, true},  {kOtherUid, false, true},
    };
    const QSize first(231, 173);
    const QSize second(187, 141);
    QList<QImage> seen;
    for (const Case& c : cases) {
        const auto make = [&]() -> std::unique_ptr<VideoWindow> {
            if (c.oneToOne) {
                return std::make_unique<VideoWindow1V1>(c.uid, &context, nullptr);
            }
            return std::make_unique<VideoWindow>(c.uid, &context, nullptr);
        };
        auto window = make();
        window->SetStreamStarted(c.stream);
        window->resize(first);
        const QImage atFirst = picture(*window);
        EXPECT_TRUE(centred(atFirst)) << c.uid;
        EXPECT_FALSE(seen.contains(atFirst)) << "another state's or look's picture for " << c.uid;
        seen.append(atFirst);

        window->resize(second);
        const QImage atSecond = picture(*window);
        EXPECT_EQ(atSecond.size(), second);
        EXPECT_TRUE(centred(atSecond)) << c.uid;
        auto fresh = make();
        fresh->SetStreamStarted(c.stream);
        fresh->resize(second);
        EXPECT_EQ(picture(*fresh), atSecond) << c.uid;
        fresh->resize(first);
        EXPECT_EQ(picture(*fresh), atFirst) << c.uid;
    }

    // Every part of a look shows: a room kind's own look is not another's.
    for (int change = 0; change < 4; ++change) {
        LookedVideoWindow looked(kTeacherUid, &context, change);
        looked.resize(first);
        const QImage own = picture(looked);
        EXPECT_FALSE(seen.contains(own)) << change;
        seen.append(own);
    }

    // A tile whose state changes shows the new state's picture at once.
    VideoWindow teacher(kTeacherUid, &context, nullptr);
    teacher.resize(first);
    EXPECT_EQ(picture(teacher), seen[1]);
    // Its stream runs without video: audio only.
    teacher.SetStreamStarted(true);
    EXPECT_EQ(picture(teacher), seen[2]);
    teacher.SetStreamStarted(false);
    EXPECT_EQ(picture(teacher), seen[1]);

    // The demo class's student tile is its whole picture, at any size.
    m_course.SetDemoClassRoom(true);
    VideoWindow demo(kStudentUid, &context, nullptr);
    demo.resize(first);
    const QImage demoPicture = picture(demo);
    EXPECT_FALSE(seen.contains(demoPicture));
    m_course.SetDemoClassRoom(false);
    VideoWindow plain(kStudentUid, &context, nullptr);
    plain.resize(first);
    EXPECT_EQ(picture(plain), seen[0]);
}

// Only the empty tiles' pictures some tile shows are kept: tiles that show
// their members' video, are hidden or are gone hold none, and a tile that
// waits again shows the same picture as before.
TEST_F(VideoWindowTest, KeepsOnlyTheEmptyTilesPicturesShownNow)
{
    TestContext context(&m_course, &m_user);
    const auto picture = [](QWidget& window) {
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Pictures that windows made elsewhere still show are theirs.
    const int before = VideoWindow::KeptPlaceholderCount();
    const QSize size(229, 167);
    {
        VideoWindow one(kTeacherUid, &context, nullptr);
        VideoWindow two(kTeacherUid, &context, nullptr);
        one.resize(size);
        two.resize(size);
        one.show();
        two.show();
        const QImage waiting = picture(one);
        EXPECT_EQ(picture(two), waiting);
        // Two tiles waiting alike share one picture.
        EXPECT_EQ(VideoWindow::KeptPlaceholderCount(), before + 1);
        // A tile at another size has its own; back at the first, the other
        // size's picture is no tile's.
        two.resize(size + QSize(20, 10));
        picture(two);
        EXPECT_EQ(VideoWindow::KeptPlaceholderCount(), before + 2);
        two.resize(size);
        EXPECT_EQ(picture(two), waiting);
        EXPECT_EQ(VideoWindow::KeptPlaceholderCount(), before + 1);

        // The member's video comes on one tile, the other is hidden.
        one.SetVideoMode(true);
        one.SetStreamStarted(true);
        one.SetVideoWindowEnable(false);
        Submit(one.GetVideoHWND(), qRgb(30, 160, 90));
        QTRY_COMPARE_WITH_TIMEOUT(one.FramesShown(), quint64(1), testsupport::Patience(5000));
        EXPECT_EQ(Centre(one), qRgb(30, 160, 90));
        EXPECT_EQ(VideoWindow::KeptPlaceholderCount(), before + 1);
        two.hide();
        EXPECT_EQ(VideoWindow::KeptPlaceholderCount(), before);

        // Shown again, and with the video over, both wait as before.
        two.show();
        EXPECT_EQ(picture(two), waiting);
        one.SetStreamStarted(false);
        one.SetVideoMode(false);
        one.SetVideoWindowEnable(true);
        EXPECT_EQ(picture(one), waiting);
        EXPECT_EQ(VideoWindow::KeptPlaceholderCount(), before + 1);
    }
    EXPECT_EQ(VideoWindow::KeptPlaceholderCount(), before);
}

TEST_F(VideoWindowTest, WindowIdsAreFreshRegisteredAndGoWithTheWindow)
{
    TestContext context(&m_course, &m_user);
    QZWindowHandle first = 0;
    {
        VideoWindow a(kStudentUid, &context, nullptr);
        VideoWindow b(kTeacherUid, &context, nullptr);
        first = a.GetVideoHWND();
        EXPECT_NE(first, 0u);
        EXPECT_NE(first, b.GetVideoHWND());
        // Wider than 32 bits, so a narrowed id shows at once.
        EXPECT_GT(first, quint64(0xFFFFFFFFu));
        EXPECT_TRUE(render::FindTarget(first));
        EXPECT_FALSE(a.testAttribute(Qt::WA_NativeWindow));
    }
    EXPECT_FALSE(render::FindTarget(first));
}

TEST_F(VideoWindowTest, PaintsTheNewestFrameOnlyWhileFramesAreShown)
{
    TestContext context(&m_course, &m_user);
    VideoWindow window(kTeacherUid, &context, nullptr);
    window.resize(320, 240);
    window.show();
    // The engine learns the size its pictures are painted at, and again at
    // each resize, so that it writes them at that size.
    const auto shownSize = [&window]() {
        int width = 0;
        int height = 0;
        return render::FindTarget(window.GetVideoHWND())->ShownSize(&width, &height) ? QSize(width, height)
                                                                                     : QSize();
    };
    EXPECT_EQ(shownSize(), window.size() * window.devicePixelRatioF());
    window.resize(300, 200);
    EXPECT_EQ(shownSize(), window.size() * window.devicePixelRatioF());

    // Before the stream runs, "frames shown" is refused: the waiting picture stays.
    window.SetVideoWindowEnable(false);
    EXPECT_TRUE(window.IsPaintingEnabled());

    window.SetVideoMode(true);
    window.SetStreamStarted(true);
    window.SetVideoWindowEnable(false);
    EXPECT_FALSE(window.IsPaintingEnabled());
    EXPECT_TRUE(window.updatesEnabled());

    Submit(window.GetVideoHWND(), qRgb(200, 30, 40));
    QTRY_COMPARE_WITH_TIMEOUT(window.FramesShown(), quint64(1), testsupport::Patience(5000));
    EXPECT_EQ(Centre(window), qRgb(200, 30, 40));
    // A frame of another size takes the place of the first one.
    Submit(window.GetVideoHWND(), qRgb(20, 180, 60), 640, 360);
    QTRY_COMPARE_WITH_TIMEOUT(window.FramesShown(), quint64(2), testsupport::Patience(5000));
    EXPECT_EQ(Centre(window), qRgb(20, 180, 60));

    // Frames that are not new paint nothing again.
    QTest::qWait(100);
    EXPECT_EQ(window.FramesShown(), quint64(2));

    // The stream's end shows the waiting picture, not the last frame.
    window.SetStreamStarted(false);
    window.SetVideoWindowEnable(true);
    EXPECT_EQ(window.grab().toImage().pixel(2, 2), qRgb(247, 243, 231));
}

// What a frame costs the GUI thread: one wake-up and the video's own paint.
// The tile below the window is not painted again (every paint of the
// window covers it), and between frames nothing ticks.
TEST_F(VideoWindowTest, AFrameRepaintsTheVideoAloneAndNothingTicksBetweenFrames)
{
    struct Counted : QObject
    {
        QObject* painted = nullptr;
        int paints = 0;
        int timers = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            paints += watched == painted && event->type() == QEvent::Paint ? 1 : 0;
            timers += event->type() == QEvent::Timer ? 1 : 0;
            return false;
        }
    } counted;
    const auto timersOver = [&counted](int ms) {
        const int before = counted.timers;
        QTest::qWait(ms);
        return counted.timers - before;
    };
    TestContext context(&m_course, &m_user);
    QWidget tile;
    tile.resize(400, 300);
    auto* window = new VideoWindow(kTeacherUid, &context, nullptr, &tile);
    window->setGeometry(40, 30, 320, 240);
    counted.painted = &tile;
    qApp->installEventFilter(&counted);
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    QCoreApplication::processEvents();
    const int idle = timersOver(300);

    // A frame that came before the stream was known is shown at its start.
    Submit(window->GetVideoHWND(), qRgb(200, 30, 40));
    window->SetVideoMode(true);
    window->SetStreamStarted(true);
    window->SetVideoWindowEnable(false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Centre(*window) == qRgb(200, 30, 40); }, testsupport::Patience(5000)));
    QCoreApplication::processEvents();
    const int tilePaints = counted.paints;
    for (int i = 1; i <= 3; ++i) {
        Submit(window->GetVideoHWND(), qRgb(20, 40 * i, 60));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->FramesShown() == quint64(i); },
                                    testsupport::Patience(5000)));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(counted.paints, tilePaints);
    // A display-rate tick would add about 18 in this time.
    EXPECT_LE(timersOver(300), idle + 3);
    qApp->removeEventFilter(&counted);
    EXPECT_EQ(tile.grab().toImage().pixel(200, 150), qRgb(20, 120, 60));
}

// What the screen shows after frames repainted only the video under the
// bar (its name and blinking badge over the frame) is what a full repaint
// of the tile draws.
TEST_F(VideoWindowTest, TheScreenAfterFramesIsAFullRepaintOfTheTileWithItsBar)
{
    TestContext context(&m_course, &m_user);
    FakeMediaManager owner;
    owner.cameraOpen = true;
    QWidget tile;
    tile.resize(400, 300);
    auto* window = new VideoWindow1V1(kTeacherUid, &context, &owner, &tile);
    window->setGeometry(40, 30, 320, 240);
    auto* bar = new MediaToolBar1V1(&owner, kTeacherUid, QStringLiteral("Teacher Lin"), window);
    bar->InitToolBar();
    window->SetToolBar(bar);
    bar->SetRecordVisible(true);
    bar->show();
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    window->SetVideoMode(true);
    window->SetStreamStarted(true);
    window->SetVideoWindowEnable(false);
    auto* badge = tile.findChild<RecordControl*>();
    ASSERT_TRUE(badge && badge->isVisible());
    const auto screen = [&tile] {
        QCoreApplication::processEvents();
        return tile.screen()->grabWindow(tile.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (int i = 1; i <= 2; ++i) {
        Submit(window->GetVideoHWND(), qRgb(30 * i, 200 - 30 * i, 90), 640, 480);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->FramesShown() == quint64(i); },
                                    testsupport::Patience(5000)));
        // The badge blinks between the frames.
        const bool lit = badge->IsLit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return badge->IsLit() != lit; }, testsupport::Patience(5000)));
        const QImage shown = screen();
        EXPECT_EQ(shown, tile.grab().toImage().convertToFormat(QImage::Format_RGB32)) << i;
        EXPECT_EQ(shown.pixel(200, 150), qRgb(30 * i, 200 - 30 * i, 90)) << i;
    }
}

// A one-to-four tile with its bar over the video: name, stars, level and,
// with the pointer over it, the switches. Every frame reaches the screen,
// under the bar's picture too, and what the screen shows is what a full
// repaint of the tile draws.
TEST_F(VideoWindowTest, EachFrameReachesTheScreenUnderAOneToFourTilesBar)
{
    TestContext context(&m_course, &m_user);
    FakeMediaManager owner;
    owner.cameraOpen = true;
    QWidget tile;
    tile.resize(240, 190);
    auto* window = new VideoWindow(kOtherUid, &context, &owner, &tile);
    window->setGeometry(10, 12, 221, 165);
    auto* bar = new MediaToolBar1V4(&owner, kOtherUid, QStringLiteral("Student Aylin"), window);
    bar->InitToolBar();
    window->SetToolBar(bar);
    bar->SetStarCountVisible(true);
    bar->SetStarNum(3);
    bar->SetMicVisible(true);
    bar->SetCameraVisible(true);
    bar->show();
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    bar->OnVideoEnter();
    window->SetVideoMode(true);
    window->SetStreamStarted(true);
    window->SetVideoWindowEnable(false);
    auto* row = bar->findChild<QWidget*>(QStringLiteral("mediaToolbar_%1").arg(kOtherUid));
    auto* hover = bar->findChild<QWidget*>(QStringLiteral("hoverRow"));
    ASSERT_TRUE(row && row->isVisible() && hover && hover->isVisible());
    const QPoint underRow = row->mapTo(&tile, QPoint(row->width() - 4, row->height() / 2));
    const auto screen = [&tile] {
        QCoreApplication::processEvents();
        return tile.screen()->grabWindow(tile.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    QRgb lastUnderRow = 0;
    for (int i = 1; i <= 3; ++i) {
        const QRgb colour = qRgb(60 * i, 220 - 60 * i, 40 + 50 * i);
        Submit(window->GetVideoHWND(), colour, 221, 165);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->FramesShown() == quint64(i); },
                                    testsupport::Patience(5000)));
        const QImage shown = screen();
        EXPECT_EQ(shown, tile.grab().toImage().convertToFormat(QImage::Format_RGB32)) << i;
        EXPECT_EQ(shown.pixel(window->geometry().center()), colour) << i;
        // The bar's picture lets the frame through, and its pixels follow it.
        EXPECT_NE(shown.pixel(underRow), lastUnderRow) << i;
        lastUnderRow = shown.pixel(underRow);
    }
}

// A one-to-four tile with its bar over the video, shown under the test's
// own screen.
struct OneToFourTile
{
    // Its own room and owner, the owner's camera open or not.
    OneToFourTile(TestCourse* course, TestUser* user, quint64 uid, bool cameraOpen = true)
        : context(course, user)
    {
        owner.cameraOpen = cameraOpen;
        tile.resize(240, 190);
        window = new VideoWindow(uid, &context, &owner, &tile);
        window->setGeometry(10, 12, 221, 165);
        bar = new MediaToolBar1V4(&owner, uid, QStringLiteral("Student Aylin"), window);
        bar->InitToolBar();
        window->SetToolBar(bar);
        bar->SetStarCountVisible(true);
        bar->SetStarNum(3);
        bar->show();
        tile.show();
        row = bar->findChild<PictureRow*>(QStringLiteral("mediaToolbar_%1").arg(uid));
        for (const char* name : {"nameLabel", "levelWidget", "starIcon", "starCountLabel"}) {
            leaves.append(bar->findChild<QWidget*>(QString::fromLatin1(name)));
        }
    }
    QImage Screen()
    {
        QCoreApplication::processEvents();
        return tile.screen()->grabWindow(tile.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage Repainted() { return tile.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The tile as a member's stream plays in it: each submitted frame shown.
    void PlayVideo()
    {
        window->SetVideoMode(true);
        window->SetStreamStarted(true);
        window->SetVideoWindowEnable(false);
    }

    TestContext context;
    FakeMediaManager owner;
    QWidget tile;
    VideoWindow* window = nullptr;
    MediaToolBar1V4* bar = nullptr;
    PictureRow* row = nullptr;
    QList<QWidget*> leaves;
};

// A frame is on the screen by the time its wake-up has run: painted and
// flushed in that turn of the loop, not in a second one after a posted
// repaint, so no frame waits for another turn to be seen.
TEST_F(VideoWindowTest, AFrameIsOnTheScreenWhenItsWakeUpReturns)
{
    OneToFourTile four(&m_course, &m_user, kOtherUid);
    QWidget& tile = four.tile;
    VideoWindow* window = four.window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    four.PlayVideo();
    QCoreApplication::processEvents();

    struct Painted : QObject
    {
        QObject* watched = nullptr;
        int paints = 0;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            paints += object == watched && event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } painted;
    painted.watched = window;
    window->installEventFilter(&painted);
    // What had been painted and shown as each frame was taken, before the
    // loop turns again.
    std::vector<int> paintsAtTake;
    std::vector<QRgb> shownAtTake;
    QObject::connect(window, &VideoWindow::signalPictureChanged, window, [&] {
        paintsAtTake.push_back(painted.paints);
        const QImage shown = tile.screen()->grabWindow(tile.winId()).toImage();
        shownAtTake.push_back(shown.pixel(window->geometry().center()) | 0xff000000u);
    });
    for (int i = 1; i <= 3; ++i) {
        const QRgb colour = qRgb(50 * i, 200 - 40 * i, 30 + 60 * i);
        Submit(window->GetVideoHWND(), colour, 221, 165);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->FramesShown() == quint64(i); },
                                    testsupport::Patience(5000)));
        ASSERT_EQ(paintsAtTake.size(), size_t(i));
        EXPECT_EQ(paintsAtTake.back(), i) << i;
        EXPECT_EQ(shownAtTake.back(), colour) << i;
    }
    window->removeEventFilter(&painted);
}

// The bar's row draws its name, level, star icon and count itself: over a
// running video their own paints draw nothing (their updates stay on, so
// every change of theirs repaints), and the picture is pixel for pixel the
// one they draw painting themselves, each drawn once.
TEST_F(VideoWindowTest, TheBarsRowDrawsItsLeavesAsTheyDrawThemselves)
{
    OneToFourTile shown(&m_course, &m_user, kOtherUid);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.tile));
    ASSERT_TRUE(shown.row);
    for (QWidget* leaf : shown.leaves) {
        ASSERT_TRUE(leaf && leaf->isVisible());
        EXPECT_TRUE(shown.row->Draws(leaf)) << leaf->objectName().toStdString();
    }
    shown.bar->SetVolume(60);
    shown.PlayVideo();

    struct Painted : QObject
    {
        QHash<QObject*, int> paints;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            paints[object] += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } painted;
    QList<QWidget*> watched = shown.leaves;
    watched.append(shown.row);
    for (QWidget* widget : watched) {
        widget->installEventFilter(&painted);
    }
    for (int i = 1; i <= 3; ++i) {
        Submit(shown.window->GetVideoHWND(), qRgb(70 * i, 30 * i, 200 - 50 * i), 221, 165);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.window->FramesShown() == quint64(i); },
                                    testsupport::Patience(5000)));
        EXPECT_EQ(shown.Screen(), shown.Repainted()) << i;
    }
    EXPECT_GE(painted.paints.value(shown.row), 3);
    for (QWidget* leaf : shown.leaves) {
        EXPECT_TRUE(leaf->updatesEnabled()) << leaf->objectName().toStdString();
    }

    // The same frame with the leaves painting themselves, as widgets.
    const QImage drawnByRow = shown.Screen();
    shown.row->DrawLeaves({});
    for (QWidget* leaf : shown.leaves) {
        EXPECT_TRUE(leaf->updatesEnabled());
    }
    const QImage paintedByLeaves = shown.Screen();
    EXPECT_EQ(paintedByLeaves, shown.Repainted());
    EXPECT_EQ(drawnByRow, paintedByLeaves);
    // And the leaves draw something: without them the row's pixels differ.
    for (QWidget* leaf : shown.leaves) {
        leaf->hide();
    }
    EXPECT_NE(shown.Screen(), drawnByRow);
    for (QWidget* widget : watched) {
        widget->removeEventFilter(&painted);
    }
}

// With the pointer over a one-to-four tile its switches lie over the video
// too: each frame shows them, and a switch under the pointer or pressed
// shows that look from the next frame on, frame after frame.
TEST_F(VideoWindowTest, TheHoverRowsSwitchesShowTheirLookOverEveryFrame)
{
    OneToFourTile four(&m_course, &m_user, kOtherUid);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&four.tile));
    four.bar->SetMicVisible(true);
    four.bar->SetCameraVisible(true);
    four.bar->OnVideoEnter();
    four.PlayVideo();
    auto* hover = four.bar->findChild<QWidget*>(QStringLiteral("hoverRow"));
    ASSERT_TRUE(hover && hover->isVisible());
    auto* mic = hover->findChild<ImageColorButton*>(QStringLiteral("micOffButton"));
    ASSERT_TRUE(mic && mic->isVisible());
    const QRect micOnTile(mic->mapTo(&four.tile, QPoint()), mic->size());

    enum class Look
    {
        Normal,
        Pointed,
        Pressed
    };
    QHash<int, QImage> looks;
    quint64 frames = 0;
    for (Look look : {Look::Normal, Look::Pointed, Look::Pressed}) {
        if (look == Look::Pointed) {
            QEnterEvent enter(QPointF(4, 4), mic->mapTo(&four.tile, QPoint(4, 4)),
                              mic->mapToGlobal(QPoint(4, 4)));
            QApplication::sendEvent(mic, &enter);
            ASSERT_TRUE(mic->IsHoveredState());
        } else if (look == Look::Pressed) {
            QTest::mousePress(mic, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
            ASSERT_TRUE(mic->IsPressedState());
        }
        // Each look over two frames of one picture, so that only the look
        // tells them apart: the second shows it as the first did.
        for (int i = 0; i < 2; ++i) {
            Submit(four.window->GetVideoHWND(), qRgb(40, 90, 160), 221, 165);
            ++frames;
            ASSERT_TRUE(QTest::qWaitFor([&] { return four.window->FramesShown() == frames; },
                                        testsupport::Patience(5000)));
            const QImage shown = four.Screen();
            EXPECT_EQ(shown, four.Repainted()) << int(look) << " " << i;
            if (i == 1) {
                EXPECT_EQ(shown.copy(micOnTile), looks.value(int(look))) << int(look);
            }
            looks[int(look)] = shown.copy(micOnTile);
        }
    }
    EXPECT_NE(looks.value(int(Look::Pointed)), looks.value(int(Look::Normal)));
    EXPECT_NE(looks.value(int(Look::Pressed)), looks.value(int(Look::Pointed)));
    QTest::mouseRelease(mic, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_FALSE(mic->IsPressedState());
}

// Over a running video the row's labels are drawn from the pixels they
// kept: a text, font or colour changed through a label shows from the next
// frame on, as a full repaint of the tile shows it, and a frame with no
// change shows the row as the frame before did.
TEST_F(VideoWindowTest, ALabelsNewLookShowsAtTheNextFrameOverARunningVideo)
{
    OneToFourTile four(&m_course, &m_user, kOtherUid);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&four.tile));
    four.PlayVideo();
    auto* name = four.bar->findChild<ElideColorLabel*>(QStringLiteral("nameLabel"));
    auto* stars = four.bar->findChild<ElideColorLabel*>(QStringLiteral("starCountLabel"));
    ASSERT_TRUE(name && stars && four.row && four.row->Draws(name) && four.row->Draws(stars));
    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    const auto larger = [](QLabel* label, int pixels) {
        QFont font = label->font();
        font.setPixelSize(pixels);
        label->setFont(font);
    };
    const Case cases[] = {
        {"no change", nullptr},
        {"name's text", [name] { name->setText(QStringLiteral("Berk")); }},
        {"name's font", [name, larger] { larger(name, 15); }},
        {"name bold",
         [name] {
             QFont font = name->font();
             font.setBold(true);
             name->setFont(font);
         }},
        {"name's colour",
         [name] { name->SetTextColor(Qt::AlignLeft | Qt::AlignVCenter, QColor(255, 198, 0)); }},
        {"no change again", nullptr},
        {"stars' text", [stars] { stars->setNum(8); }},
        {"stars' font", [stars, larger] { larger(stars, 14); }},
        {"stars' colour",
         [stars] { stars->SetTextColor(Qt::AlignLeft | Qt::AlignVCenter, QColor(90, 220, 90)); }},
    };
    quint64 frames = 0;
    QImage before;
    for (const Case& c : cases) {
        if (c.change) {
            c.change();
        }
        Submit(four.window->GetVideoHWND(), qRgb(60, 70, 150), 221, 165);
        ++frames;
        ASSERT_TRUE(QTest::qWaitFor([&] { return four.window->FramesShown() == frames; },
                                    testsupport::Patience(5000)));
        const QImage shown = four.Screen();
        EXPECT_EQ(shown, four.Repainted()) << c.what;
        if (!before.isNull()) {
            if (c.change) {
                EXPECT_NE(shown, before) << c.what;
            } else {
                EXPECT_EQ(shown, before) << c.what;
            }
        }
        before = shown;
    }
}

// The delays of the last 512 frames painted are kept oldest first, also
// once older ones are dropped: all frames carry one capture time, so the
// delays of frames painted one after another only grow.
TEST_F(VideoWindowTest, KeptPaintDelaysStayOldestFirstPastTheirRoom)
{
    OneToFourTile four(&m_course, &m_user, kOtherUid);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&four.tile));
    four.PlayVideo();
    const auto target = render::FindTarget(four.window->GetVideoHWND());
    ASSERT_TRUE(target);
    const int64_t captureUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
    std::vector<uint8_t> bgra(size_t(16) * 12 * 4, 0x80);
    QVector<qint64> before;
    for (int i = 1; i <= 512 + 77; ++i) {
        ASSERT_TRUE(target->Submit(bgra.data(), 16, 12, 16 * 4, captureUs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return four.window->FramesShown() == quint64(i); },
                                    testsupport::Patience(5000)));
        if (i == 512) {
            before = four.window->PaintDelaysUs();
        }
    }
    const QVector<qint64> kept = four.window->PaintDelaysUs();
    ASSERT_EQ(kept.size(), 512);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    // The 77 oldest went; the others are the same delays, moved up.
    ASSERT_EQ(before.size(), 512);
    EXPECT_EQ(kept.mid(0, 512 - 77), before.mid(77));
    EXPECT_GE(kept.back(), before.back());
}

// The base bar (the signed-in teacher's own tile) keeps its labels and
// buttons as widgets over its row; the row draws the level under them, and
// the picture is the one the level draws painting itself.
TEST_F(VideoWindowTest, TheBaseBarsRowDrawsItsLevelUnderItsOwnWidgets)
{
    TestContext context(&m_course, &m_user);
    FakeMediaManager owner;
    owner.cameraOpen = true;
    owner.micOpen = true;
    QWidget tile;
    tile.resize(340, 270);
    auto* window = new VideoWindow(kTeacherUid, &context, &owner, &tile);
    window->setGeometry(10, 12, 320, 240);
    auto* bar = new MediaToolBarBase(&owner, kTeacherUid, QStringLiteral("Teacher Lin"), window);
    bar->InitToolBar();
    window->SetToolBar(bar);
    bar->SetMicVisible(true);
    bar->SetCameraVisible(true);
    bar->SetStarNum(5);
    bar->show();
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    bar->SetVolume(60);
    auto* row = bar->findChild<PictureRow*>(QStringLiteral("mediaToolbar_%1").arg(kTeacherUid));
    auto* level = bar->findChild<QWidget*>(QStringLiteral("levelWidget"));
    auto* name = bar->findChild<QWidget*>(QStringLiteral("nameLabel"));
    ASSERT_TRUE(row && level && level->isVisible() && name && name->isVisible());
    EXPECT_TRUE(row->Draws(level));
    EXPECT_FALSE(row->Draws(name));
    window->SetVideoMode(true);
    window->SetStreamStarted(true);
    window->SetVideoWindowEnable(false);
    Submit(window->GetVideoHWND(), qRgb(40, 160, 220), 320, 240);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->FramesShown() == quint64(1); }, testsupport::Patience(5000)));
    const auto screen = [&tile] {
        QCoreApplication::processEvents();
        return tile.screen()->grabWindow(tile.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage drawnByRow = screen();
    EXPECT_EQ(drawnByRow, tile.grab().toImage().convertToFormat(QImage::Format_RGB32));
    row->DrawLeaves({});
    EXPECT_TRUE(level->updatesEnabled());
    EXPECT_EQ(screen(), drawnByRow);
}

// What the bar is told shows at once over a tile without frames (nothing
// else repaints it): each change of a leaf the row draws reaches the
// screen, where a full repaint of the tile shows it too, whoever writes
// it: the bar, or anyone through the leaf's own QLabel or widget calls.
TEST_F(VideoWindowTest, EveryChangeOfTheRowsLeavesReachesAStillTile)
{
    OneToFourTile shown(&m_course, &m_user, kOtherUid, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.tile));
    MediaToolBar1V4* bar = shown.bar;
    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"name", [bar] { bar->SetNickName(QStringLiteral("Berk")); }},
        {"longer name", [bar] { bar->SetNickName(QStringLiteral("Cansu Yildirim")); }},
        {"stars", [bar] { bar->SetStarNum(7); }},
        {"stars hidden", [bar] { bar->SetStarCountVisible(false); }},
        {"stars shown", [bar] { bar->SetStarCountVisible(true); }},
        {"level", [bar] { bar->SetVolume(90); }},
        {"quiet", [bar] { bar->SetVolume(0); }},
        {"narrower", [&shown] { shown.window->AdjustSize(QRect(10, 12, 160, 120)); }},
        {"name through QLabel",
         [bar] { bar->findChild<QLabel*>(QStringLiteral("nameLabel"))->setText(QStringLiteral("Deniz")); }},
        {"stars through QLabel",
         [bar] { bar->findChild<QLabel*>(QStringLiteral("starCountLabel"))->setNum(42); }},
        {"name cleared", [bar] { bar->findChild<QLabel*>(QStringLiteral("nameLabel"))->clear(); }},
        {"star icon hidden", [bar] { bar->findChild<QWidget*>(QStringLiteral("starIcon"))->hide(); }},
        {"star count moved",
         [bar] {
             QWidget* count = bar->findChild<QWidget*>(QStringLiteral("starCountLabel"));
             count->move(count->pos() - QPoint(6, 0));
         }},
    };
    QImage before = shown.Screen();
    ASSERT_EQ(before, shown.Repainted());
    for (const Case& c : cases) {
        c.change();
        QImage now;
        const bool same = QTest::qWaitFor(
            [&] {
                now = shown.Screen();
                return now == shown.Repainted();
            },
            testsupport::Patience(3000));
        EXPECT_TRUE(same) << c.what;
        EXPECT_NE(now, before) << c.what;

        before = now;
    }
}

// The engine may hold a window's target after the window has gone (its
// decode thread is between finding the target and submitting); the frames
// it still submits must not reach the destroyed window.
TEST_F(VideoWindowTest, FramesSubmittedAfterTheWindowWentReachNothing)
{
    TestContext context(&m_course, &m_user);
    std::shared_ptr<render::RenderTarget> held;
    {
        VideoWindow window(kTeacherUid, &context, nullptr);
        window.resize(64, 48);
        window.show();
        window.SetVideoMode(true);
        window.SetStreamStarted(true);
        window.SetVideoWindowEnable(false);
        held = render::FindTarget(window.GetVideoHWND());
        ASSERT_TRUE(held);
        Submit(window.GetVideoHWND(), qRgb(10, 20, 30));
        QTRY_COMPARE_WITH_TIMEOUT(window.FramesShown(), quint64(1), testsupport::Patience(5000));
        Submit(window.GetVideoHWND(), qRgb(10, 20, 40));
    }
    const std::vector<uint8_t> bgra(64 * 48 * 4, 9);
    std::thread decoder([&] { EXPECT_TRUE(held->Submit(bgra.data(), 64, 48, 64 * 4)); });
    decoder.join();
    QCoreApplication::processEvents();
}

TEST_F(VideoWindowTest, SharedWindowPaintsCapturedFramesAndIsNeverSwitchedOff)
{
    TestContext context(&m_course, &m_user);
    VideoWindow window(kSharedWindowUid, &context, nullptr);
    window.resize(320, 180);
    window.show();
    window.SetStreamStarted(true);
    window.SetVideoWindowEnable(false);
    EXPECT_TRUE(window.IsPaintingEnabled());

    // Frames come from a capture thread; bad ones are dropped there.
    std::thread capture([&window] {
        window.OnCaptureFrame(QSharedPointer<SVideoFrame>());
        window.OnCaptureFrame(QSharedPointer<SVideoFrame>::create());
        auto frame = QSharedPointer<SVideoFrame>::create();
        frame->image = QImage(160, 90, QImage::Format_RGB32);
        frame->image.fill(qRgb(10, 90, 230));
        window.OnCaptureFrame(frame);
    });
    capture.join();
    QTRY_COMPARE_WITH_TIMEOUT(window.FramesShown(), quint64(1), testsupport::Patience(5000));
    EXPECT_EQ(Centre(window), qRgb(10, 90, 230));
}

TEST_F(VideoWindowTest, OwnWallVideoDragShowsOffWallAreaOnceAndDropsOffTheWall)
{
    TestContext context(&m_course, &m_user);
    BareRoomDialog room(&context);
    room.setGeometry(100, 100, 1000, 700);
    room.show();
    FakeMediaManager owner;
    VideoWindow window(kStudentUid, &context, &owner, &room);
    window.SetSelfWindow(true);
    window.SetMoveStatus(true);
    window.setGeometry(300, 300, 160, 120);
    window.SetWallMoveRect(QRect(0, 0, 1000, 700));
    window.SetWallAreas(QRect(0, 0, 800, 700), QRect(800, 0, 200, 700));
    QSignalSpy shown(&window, &VideoWindow::signalShowOffWallArea);
    QSignalSpy offWall(&window, &VideoWindow::signalVideoOffWall);
    QSignalSpy moveOver(&window, &VideoWindow::signalVideoMoveOver);

    auto send = [&window](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
        const QPoint local = window.mapFromGlobal(global);
        QMouseEvent event(type, local, local, global, button, held, Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
    };
    auto moveTo = [&](int x) { send(QEvent::MouseMove, QPoint(x, 310), Qt::NoButton, Qt::LeftButton); };

    send(QEvent::MouseButtonPress, QPoint(310, 310), Qt::LeftButton, Qt::LeftButton);
    moveTo(710);
    EXPECT_EQ(window.pos(), QPoint(700, 300));
    moveTo(760); // right edge 909 reaches the off-wall area at 900
    moveTo(770);
    EXPECT_EQ(window.pos(), QPoint(760, 300));
    moveTo(700);
    // Outside the room window nothing moves, but the drag goes on from there.
    moveTo(3000);
    EXPECT_EQ(window.pos(), QPoint(690, 300));
    moveTo(3070);
    EXPECT_EQ(window.pos(), QPoint(760, 300));
    ASSERT_EQ(shown.count(), 3);
    EXPECT_EQ(shown.at(0).at(0).toBool(), true);
    EXPECT_EQ(shown.at(1).at(0).toBool(), false);
    EXPECT_EQ(shown.at(2).at(0).toBool(), true);
    send(QEvent::MouseButtonRelease, QPoint(3070, 310), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(offWall.count(), 1);
    EXPECT_EQ(offWall.at(0).at(0).toULongLong(), kStudentUid);
    EXPECT_EQ(moveOver.count(), 0);

    // A drop short of the off-wall area stays on the wall, its right edge
    // pulled back to the wall's.
    window.move(700, 300);
    send(QEvent::MouseButtonPress, QPoint(710, 310), Qt::LeftButton, Qt::LeftButton);
    moveTo(730); // right edge 879
    send(QEvent::MouseButtonRelease, QPoint(756, 310), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(moveOver.count(), 1);
    EXPECT_EQ(moveOver.at(0).at(1).toPoint(), QPoint(899 - 159, 300));
    EXPECT_EQ(window.pos(), QPoint(740, 300));
    EXPECT_EQ(offWall.count(), 1);

    // While the video is zoomed in, a press starts nothing.
    owner.zoomed = true;
    send(QEvent::MouseButtonPress, QPoint(750, 310), Qt::LeftButton, Qt::LeftButton);
    moveTo(650);
    EXPECT_EQ(window.pos(), QPoint(740, 300));
}

TEST_F(VideoWindowTest, DockedOwnVideoReportsMouseAndOthersIgnoreIt)
{
    TestContext context(&m_course, &m_user);
    VideoWindow self(kStudentUid, &context, nullptr);
    VideoWindow teacher(kTeacherUid, &context, nullptr);
    self.SetSelfWindow(true);
    for (VideoWindow* window : {&self, &teacher}) {
        QSignalSpy down(window, &VideoWindow::signalLeftButtonDown);
        QSignalSpy moved(window, &VideoWindow::signalMouseMove);
        QSignalSpy up(window, &VideoWindow::signalLeftButtonUp);
        QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), QPoint(5, 5), QPoint(50, 60),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, QPoint(9, 5), QPoint(9, 5), QPoint(54, 60), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPoint(9, 5), QPoint(9, 5), QPoint(54, 60),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window, &press);
        QApplication::sendEvent(window, &move);
        QApplication::sendEvent(window, &release);
        const int expected = window == &self ? 1 : 0;
        EXPECT_EQ(down.count(), expected);
        EXPECT_EQ(moved.count(), expected);
        EXPECT_EQ(up.count(), expected);
        if (expected) {
            EXPECT_EQ(down.at(0).at(0).toPoint(), QPoint(50, 60));
            EXPECT_EQ(up.at(0).at(0).toPoint(), QPoint(54, 60));
        }
    }
}

TEST_F(VideoWindowTest, ToolBarRightsByWindowAndCourseStyle)
{
    struct Case
    {
        int style;
        quint64 uid;
        bool micVisible;
        bool clearVisible;
    };
    const Case cases[] = {
        {0, kTeacherUid, true, true},
        {0, kStudentUid, false, true},
        {1, kTeacherUid, true, true},
        {2, kTeacherUid, false, false},
    };
    for (const Case& c : cases) {
        m_course.style = c.style;
        TestContext context(&m_course, &m_user);
        FakeMediaManager owner;
        VideoWindow window(c.uid, &context, &owner);
        MediaToolBarBase bar(&owner, c.uid, QStringLiteral("name"), &window);
        window.SetToolBar(&bar);
        EXPECT_EQ(bar.GetMemberKind(), window.GetMemberKind());
        window.SetSelfWindow(true);
        EXPECT_EQ(bar.IsMicVisible(), c.micVisible) << c.style << " " << c.uid;
        EXPECT_EQ(bar.IsMicEnabled(), c.micVisible);
        EXPECT_EQ(bar.IsCameraVisible(), c.micVisible);
        EXPECT_EQ(bar.IsZoomVisible(), c.micVisible);
        EXPECT_EQ(bar.IsClearBeautifyVisible(), c.clearVisible);
        // Showing the window asks the owner about its tool bar.
        window.show();
        EXPECT_EQ(owner.toolBarRefreshes, 1);
    }
}

TEST_F(VideoWindowTest, EmotionOverlayOnlyOnTheTeacherWindowWithTextsFromAnyThread)
{
    TestContext context(&m_course, &m_user);
    IniManager::SetTestmodeIniValue(QStringLiteral("/EmotionRecognition/RenderEmotion"), QStringLiteral("1"));
    VideoWindow student(kStudentUid, &context, nullptr);
    EXPECT_EQ(student.EmotionLabel(), nullptr);
    {
        VideoWindow teacher(kTeacherUid, &context, nullptr);
        IniManager::SetTestmodeIniValue(QStringLiteral("/EmotionRecognition/RenderEmotion"),
                                        QStringLiteral("0"));
        ASSERT_NE(teacher.EmotionLabel(), nullptr);
        const std::pair<int, const char*> cases[] = {
            {3, "Normal"}, {-1, "Absent"}, {2, "Happy"}, {0, "Disgusted"}};
        for (const auto& c : cases) {
            std::thread notifier(
                [type = c.first] { IRoomStateNotifyInstance::instance()->notifyEmotionType(type); });
            notifier.join();
            QTRY_COMPARE_WITH_TIMEOUT(teacher.EmotionLabel()->text(), QString::fromLatin1(c.second),
                                      testsupport::Patience(5000));
        }
    }
    // The observer went with the window: a later notice reaches nobody.
    IRoomStateNotifyInstance::instance()->notifyEmotionType(1);
    QCoreApplication::processEvents();
}

} // namespace
