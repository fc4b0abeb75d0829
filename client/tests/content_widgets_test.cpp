// The widgets of the content area: the user agreement page, the loading
// window, the top layer, the clouds and the on/off switch.
#include "common/AppPaths.h"
#include "content/LaunchWidgets.h"
#include "content/MirrorCustomButton.h"
#include "content/UserAgreementWidget.h"
#include "testsupport/TestEnv.h"
#include "ui/AgoraClassWidget.h"
#include "widgets/ImageColorButton.h"
#include "widgets/MediaPlay.h"

#include <QGraphicsView>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Keeps the address and the tag of the latest CreateBrowser call in one string and counts
// CloseBrowser calls. Nothing is loaded, so a test can compare what the page asked for without a
// browser engine.
class RecordingBrowser : public LessonBrowser
{
public:
    explicit RecordingBrowser(QWidget* parent) : LessonBrowser(parent) {}
    void CreateBrowser(const QString& url, const QString& tag, bool) override { created = url + " " + tag; }
    void LoadUrl(const QString&, bool) override {}
    void CloseBrowser() override { ++closed; }
    QString created;
    int closed = 0;
};

// Builds an agreement page whose hooks write into this object. The hooks capture this, so an
// instance must stay where it was built and must not be copied or moved.
struct Agreement
{
    explicit Agreement(bool withBrowser = true)
    {
        UserAgreementWidget::Hooks hooks;
        // Without this hook the page has no way to make a browser and shows its text page instead,
        // which WithoutBrowserTheShippedPageShowsAsText relies on.
        if (withBrowser) {
            hooks.makeBrowser = [this](QWidget* parent) {
                browser = new RecordingBrowser(parent);
                return browser.data();
            };
        }
        // The answer is read at the moment of the click, so a test can change it between clicks: 0
        // closes the box, 1 leaves, 2 agrees after all.
        hooks.askDecline = [this]() { return answer; };
        hooks.openUrl = [this](const QUrl& url) { opened.append(url.toString()); };
        hooks.closeMainWindow = [this]() { ++mainClosed; };
        widget = std::make_unique<UserAgreementWidget>(nullptr, hooks);
    }
    // A guarded pointer, since the browser is created under the parent the page passes in; it
    // turns null if the browser is deleted.
    QPointer<RecordingBrowser> browser;
    int answer = 0;
    QStringList opened;
    int mainClosed = 0;
    // Declared last and so destroyed first, while the members its hooks write to still exist.
    std::unique_ptr<UserAgreementWidget> widget;
};

TEST(UserAgreement, PageAddressAndLayout)
{
    Agreement a;
    ASSERT_FALSE(a.browser.isNull());
    // The last argument becomes the is_abroad value: true gives 1 here, while the page built by
    // the fixture ends in 0.
    EXPECT_EQ(UserAgreementWidget::PageAddress("/opt/tavlo", "ar-SA", true),
              "file:///opt/tavlo/html/OrvaneUserAgreement_ar-SA.html?is_abroad=1");
    // RecordingBrowser joins address and tag with a space, so this one comparison covers both.
    EXPECT_EQ(a.browser->created, a.widget->Address() + " RUDIDADO");
    EXPECT_TRUE(a.widget->Address().endsWith("?is_abroad=0"));

    a.widget->resize(1000, 600);
    a.widget->show();
    // The browser leaves 122 free on either side (122 + 756 + 122 = 1000) and reaches from 60 down
    // to 420 of the 600 height.
    EXPECT_EQ(a.browser->geometry(), QRect(122, 60, 756, 360));
    // Two buttons alike, each at least 220 wide and as wide as the longer
    // text needs, at 37.3 and 62.7 % across or further apart where they
    // would touch.
    const QRect ok = a.widget->OkButton()->geometry();
    const QRect cancel = a.widget->CancelButton()->geometry();
    EXPECT_EQ(ok.size(), cancel.size());
    EXPECT_EQ(ok.height(), 51);
    EXPECT_EQ(ok.top(), 499);
    EXPECT_GE(ok.width(), 220);
    // 62.7 % of 1000 is 627, but QRect::center() rounds down: a button 220 wide from 517 to 736
    // has its centre at 626. This is only a lower bound, because longer texts push the buttons
    // further apart.
    EXPECT_GE(ok.center().x(), 626);
    // The pair lies evenly about the middle. At the least width the centres come out as 372 and
    // 626, together 998, hence the tolerance of 2.
    EXPECT_NEAR(ok.center().x() + cancel.center().x(), 1000, 2);
    // QRect::right() is the last pixel inside the button, so a difference of 20 means 19 free
    // pixels between the two.
    EXPECT_GE(ok.left() - cancel.right(), 20);
    for (const ImageColorButton* button : {a.widget->OkButton(), a.widget->CancelButton()}) {
        EXPECT_TRUE(button->TextShowsWhole()) << button->text().toStdString();
    }
}

TEST(UserAgreement, PageCallsOpenOnlyWebAndMailAddresses)
{
    Agreement a;
    struct Case
    {
        const char* id;
        const char* content;
        bool opens;
    };
    const Case cases[] = {
        {"cpp_OpenURL", "https://tavlo.test/policy", true},
        {"CPP_OPENURL", "http://tavlo.test/terms", true},
        {"cpp_OpenURL", "mailto:support@tavlo.test", true},
        {"cpp_CloseURL", "https://tavlo.test/policy", false},
        // Anything the desktop would run or open locally stays shut.
        {"cpp_OpenURL", "file:///etc/passwd", false},
        {"cpp_OpenURL", "javascript:alert(1)", false},
        {"cpp_OpenURL", "/usr/bin/xterm", false},
        {"cpp_OpenURL", "https://", false},
        {"cpp_OpenURL", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        // Emptied for each row, so the size below counts this call alone.
        a.opened.clear();
        a.widget->OnJSCallCPlusPlusSlot("page", c.id, c.content);
        EXPECT_EQ(a.opened.size(), c.opens ? 1 : 0);
    }
}

TEST(UserAgreement, DeclineAsksAgain)
{
    Agreement a;
    QSignalSpy agreed(a.widget.get(), &UserAgreementWidget::OnClickArgeemetSignal);
    // The box's close button: nothing changes.
    a.answer = 0;
    QTest::mouseClick(a.widget->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(agreed.count(), 0);
    EXPECT_EQ(a.mainClosed, 0);
    EXPECT_EQ(a.browser->closed, 0);
    // Leave.
    a.answer = 1;
    // Leaving goes through the closeMainWindow hook and must not raise the agreed signal, or the
    // caller would carry on as if the user had accepted.
    QTest::mouseClick(a.widget->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(a.mainClosed, 1);
    EXPECT_EQ(agreed.count(), 0);
    // Agree after all: the browser closes.
    a.answer = 2;
    QTest::mouseClick(a.widget->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(agreed.count(), 1);
    // The browser object must still exist here for its count to be read, although the page already
    // returns null for it on the next line.
    EXPECT_EQ(a.browser->closed, 1);
    EXPECT_EQ(a.widget->Browser(), nullptr);
    // The agree button raises the signal; the browser stays open then.
    Agreement b;
    QSignalSpy agreedB(b.widget.get(), &UserAgreementWidget::OnClickArgeemetSignal);
    QTest::mouseClick(b.widget->OkButton(), Qt::LeftButton);
    EXPECT_EQ(agreedB.count(), 1);
    EXPECT_EQ(b.browser->closed, 0);
    // After the agree button, closing the browser is left to whoever handles the signal. The
    // second call below finds no browser and does nothing, so the count stays at 1.
    b.widget->CloseCefWeb();
    EXPECT_EQ(b.browser->closed, 1);
    EXPECT_EQ(b.widget->Browser(), nullptr);
    b.widget->CloseCefWeb();
    EXPECT_EQ(b.browser->closed, 1);
}

TEST(UserAgreement, WithoutBrowserTheShippedPageShowsAsText)
{
    Agreement a(false);
    ASSERT_NE(a.widget->TextPage(), nullptr);
    EXPECT_TRUE(a.widget->TextPage()->toPlainText().contains("user agreement"))
        << a.widget->Address().toStdString();
    // Its links go through the same check.
    emit a.widget->TextPage()->anchorClicked(QUrl("https://tavlo.test/agreement"));
    emit a.widget->TextPage()->anchorClicked(QUrl("file:///etc/passwd"));
    EXPECT_EQ(a.opened, QStringList{"https://tavlo.test/agreement"});
    EXPECT_FALSE(a.widget->TextPage()->toPlainText().contains("QzJs_get"))
        << "the page's script stays hidden";

    // The program's own hooks fall back to the text only while no browser
    // engine runs (this process starts none).
    UserAgreementWidget::Hooks defaults = UserAgreementWidget::Hooks::Defaults();
    // Replaced so that this test cannot open anything on the desktop; the other default hooks stay
    // as the program uses them.
    defaults.openUrl = [](const QUrl&) {};
    UserAgreementWidget programs(nullptr, defaults);
    EXPECT_EQ(programs.Browser(), nullptr);
    ASSERT_NE(programs.TextPage(), nullptr);
    EXPECT_TRUE(programs.TextPage()->toPlainText().contains("user agreement"));
}

// --- loading window ---

class NoPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With no engine, nothing reports ready or ended, so the tests alone decide when the
        // window shows and hides.
        MediaPlay::SetEngineFactory([](QWidget*) { return nullptr; });
    }
    // The factory is shared by the whole process; left in place, it would also take the player
    // away from later tests.
    void TearDown() override { MediaPlay::SetEngineFactory({}); }
};

TEST_F(NoPlayer, LoadingShowsOnlyWhenEnabledAndHidesOnRequest)
{
    QWidget anchor;
    anchor.resize(400, 300);
    LoadingTokoWidget loading(&anchor);
    QSignalSpy maxFrame(&loading, &LoadingTokoWidget::emitMaxCourseFrame);

    loading.ShowLoading();
    // While disabled, a request to show leaves the window hidden and its painting switched off.
    EXPECT_FALSE(loading.isVisible());
    EXPECT_FALSE(loading.updatesEnabled());

    loading.SetEnable(true);
    loading.ShowLoading();
    EXPECT_TRUE(loading.isVisible());
    EXPECT_TRUE(loading.IsShowingLoading());
    loading.ShowLoading();
    EXPECT_TRUE(loading.IsShowingLoading());

    // A delay of zero or less hides within the call itself. The window is shown again on each
    // pass, and the assertion makes sure there is something to hide.
    for (int delay : {0, -5}) {
        loading.ShowLoading();
        ASSERT_TRUE(loading.IsShowingLoading());
        loading.HideLoading(delay);
        EXPECT_FALSE(loading.isVisible()) << delay;
        EXPECT_TRUE(loading.updatesEnabled());
    }

    loading.ShowLoading();
    // A positive delay only starts the timer; the window stays up until it fires.
    loading.HideLoading(2000);
    EXPECT_TRUE(loading.StopTimer()->isActive());
    EXPECT_EQ(loading.StopTimer()->interval(), 2000);
    EXPECT_TRUE(loading.IsShowingLoading());
    // QTimer::timeout is a private signal that code outside the class cannot emit, so it is
    // invoked by name. This also saves waiting the two seconds.
    QMetaObject::invokeMethod(loading.StopTimer(), "timeout");
    EXPECT_FALSE(loading.IsShowingLoading());

    // Disabling hides after 1500 ms.
    loading.ShowLoading();
    loading.SetEnable(false);
    EXPECT_EQ(loading.StopTimer()->interval(), 1500);
    EXPECT_TRUE(loading.StopTimer()->isActive());
    // None of the hides above raised the signal, because the course frame flag was never set.
    EXPECT_EQ(maxFrame.count(), 0);
}

TEST_F(NoPlayer, CourseFrameFlagRaisesOnEveryHide)
{
    QWidget anchor;
    LoadingTokoWidget loading(&anchor);
    QSignalSpy maxFrame(&loading, &LoadingTokoWidget::emitMaxCourseFrame);
    loading.SetCourseFrame(true);
    // Also when the window was not showing.
    loading.doHideLoadingToko();
    loading.doHideLoadingToko();
    // A hide does not use the flag up: two hides give two signals.
    EXPECT_EQ(maxFrame.count(), 2);
    loading.SetEnable(true);
    loading.ShowLoading();
    // Clearing the flag hides a showing window at once, and as the flag is off by then, the count
    // stays at 2.
    loading.SetCourseFrame(false);
    EXPECT_FALSE(loading.IsShowingLoading());
    EXPECT_EQ(maxFrame.count(), 2);
}

TEST_F(NoPlayer, LoadingWhosePlayerNeverStartsHidesAfterItsCheck)
{
    QWidget anchor;
    LoadingTokoWidget loading(&anchor);
    loading.SetEnable(true);
    loading.ShowLoading();
    ASSERT_TRUE(loading.IsShowingLoading());
    // No player will ever report, so the hide has to come from the window's own check; 5000 is
    // only the limit of the wait.
    EXPECT_TRUE(testsupport::WaitFor([&]() { return !loading.IsShowingLoading(); }, 5000));
}

// --- top layer and clouds ---

TEST(ContentTop, ChildrenTakeTheWholeLayerAndAnEmptyLayerStaysHidden)
{
    QWidget anchor;
    anchor.resize(500, 300);
    auto* layer = new ContentTopWidget(&anchor);
    auto* child = new QLabel("overlay", layer);
    // A deliberately wrong place and size, which the layer's resize has to overwrite.
    child->setGeometry(10, 10, 20, 20);
    anchor.show();
    layer->resize(640, 360);
    EXPECT_EQ(child->geometry(), QRect(0, 0, 640, 360));

    child->hide();
    // The layer may follow its children a turn later, so events run before this check and the one
    // after show() waits.
    QCoreApplication::processEvents();
    EXPECT_FALSE(layer->isVisible());
    child->show();
    EXPECT_TRUE(testsupport::WaitFor([&]() { return layer->isVisible(); }, 1000));
    // It follows the anchor's size.
    anchor.resize(700, 400);
    EXPECT_EQ(layer->size(), QSize(700, 400));
}

TEST(Clouds, SlideApartOnceAndSayWhenDone)
{
    PlayCloudWidget clouds(nullptr);
    clouds.resize(1000, 500);
    clouds.show();
    QSignalSpy done(&clouds, &PlayCloudWidget::OnFinishedPlayCloudSignal);
    clouds.StartPlayCloud();
    // The two views scroll in opposite directions, the right one from 699 to 0 and the left one up
    // to 699. A scroll bar clamps its value, so the left one is compared with its maximum at the
    // end, not with 699.
    EXPECT_EQ(clouds.RightAnimation()->startValue().toInt(), 699);
    EXPECT_EQ(clouds.RightAnimation()->endValue().toInt(), 0);
    EXPECT_EQ(clouds.LeftAnimation()->endValue().toInt(), 699);
    EXPECT_TRUE(done.wait(testsupport::Patience(3000)));
    EXPECT_EQ(clouds.RightView()->horizontalScrollBar()->value(), 0);
    // The left bar stops at the end of its range.
    EXPECT_EQ(clouds.LeftView()->horizontalScrollBar()->value(),
              clouds.LeftView()->horizontalScrollBar()->maximum());
}

// --- switch ---

TEST(MirrorSwitch, SlidesOnePixelPerTickAndReportsTheTickAfter)
{
    MirrorCustomButton button(nullptr, 55, 30);
    // At 27 the 26 wide knob ends at 53, 2 short of the width of 55, which matches the 2 it keeps
    // on the off side.
    EXPECT_EQ(button.OnX(), 27);
    EXPECT_EQ(button.Radius(), 15);
    EXPECT_EQ(button.Knob()->size(), QSize(26, 26));
    button.SetStatus(false);
    EXPECT_EQ(button.Knob()->x(), 2);
    QSignalSpy status(&button, &MirrorCustomButton::emitStatus);

    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(button.IsMoving());
    // The ticks are called by hand, so the steps are exact. 26 ticks take the knob from 2 to 28,
    // one past OnX(); only the next tick finds it beyond the end, stops and reports.
    for (int step = 0; step < 26; ++step) {
        button.move_slot();
    }
    EXPECT_EQ(button.Knob()->x(), 28);
    EXPECT_EQ(status.count(), 0);
    button.move_slot();
    ASSERT_EQ(status.count(), 1);
    EXPECT_TRUE(status.at(0).at(0).toBool());
    EXPECT_EQ(button.StatusValue(), MirrorCustomButton::kOn);
    EXPECT_FALSE(button.IsMoving());

    // Back off; a press half-way restarts from where the knob is and keeps
    // the direction.
    QTest::mousePress(&button, Qt::LeftButton);
    for (int step = 0; step < 10; ++step) {
        button.move_slot();
    }
    // 28 less 10: the report did not pull the knob back to 27, so the slide starts from 28.
    EXPECT_EQ(button.Knob()->x(), 18);
    QTest::mousePress(&button, Qt::LeftButton);
    button.move_slot();
    // 17 and not 19: the second press did not turn the knob round.
    EXPECT_EQ(button.Knob()->x(), 17);
    while (button.IsMoving()) {
        button.move_slot();
    }
    // Two presses made up this slide, yet it reports once, on arrival.
    EXPECT_EQ(status.count(), 2);
    EXPECT_FALSE(status.at(1).at(0).toBool());
    EXPECT_EQ(button.Knob()->x(), 2);
    // Right-button presses do nothing; SetStatus raises nothing.
    QTest::mousePress(&button, Qt::RightButton);
    EXPECT_FALSE(button.IsMoving());
    button.SetStatus(true);
    // SetStatus places the knob exactly on OnX(), unlike a slide, which comes to rest at 28.
    EXPECT_EQ(button.Knob()->pos(), QPoint(27, 2));
    EXPECT_EQ(status.count(), 2);
}

} // namespace
