/*
 * Checks the tool bars that lie over a video tile: the base bar, its three kinds, the slot that
 * makes a bar late, and the volume button. The bar tests give a bar a fake owner, call its setters
 * or click its buttons, then read its named child widgets and what the owner recorded. The bar
 * takes microphone, camera and zoom state from the owner when it refreshes, and clicks travel back
 * as calls or signals on the owner or on the shared bridges. Those bridges and the stored
 * configuration are process-wide, so signals are counted from the moment a spy is made.
 */
#include "common/MainCommonBridge.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "helpers/FakeMediaManager.h"
#include "helpers/NamedShape.h"
#include "helpers/RoomRecords.h"
#include "room_ui/MediaToolBarBase.h"
#include "room_ui/MediaToolBarSlot.h"
#include "room_ui/MediaToolBars.h"
#include "room_ui/MediaWidgets.h"
#include "room_ui/MicVolumeBtn.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/VideoWindow.h"
#include "widgets/FrameWidgets.h"
#include "widgets/ImageColorButton.h"
#include "widgets/Toast.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTranslator>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The top byte holds the tag 1 above the number 8101. The tests look for the whole value in bridge
// signals and in the name of the bar's inner widget.
constexpr quint64 kMemberUid = (quint64(1) << 56) | 8101;

// Searches at any depth by object name. A missing name is recorded as a failure but null is still
// returned, which the two helpers below turn into false.
QWidget* Child(QWidget& bar, const char* name)
{
    auto* widget = bar.findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Shown within the bar, whether or not the bar itself is on screen.
bool Shows(QWidget& bar, const char* name)
{
    QWidget* widget = Child(bar, name);
    // Hidden parents between the widget and the bar count too, so a button inside a hidden row is
    // reported as not shown even if its own switch is on. The hover row tests rely on this.
    return widget && widget->isVisibleTo(&bar);
}

bool Enabled(QWidget& bar, const char* name)
{
    QWidget* widget = Child(bar, name);
    // A widget under a disabled parent also answers false here.
    return widget && widget->isEnabled();
}

// InitToolBar is the step that builds the child widgets; the constructor alone leaves the bar
// without them. The bar goes on asking the owner for its state, so a test declares the owner first
// and thereby destroys it last.
template <typename Bar>
std::unique_ptr<Bar> MakeBar(FakeMediaManager& owner, const QString& name = QStringLiteral("Lin"))
{
    auto bar = std::make_unique<Bar>(&owner, kMemberUid, name);
    bar->InitToolBar();
    return bar;
}

TEST(MediaToolBarTest, EachBarNamesItsWindowAndStartsWithNameAndLevelOnly)
{
    FakeMediaManager owner;
    const auto base = MakeBar<MediaToolBarBase>(owner);
    EXPECT_EQ(base->windowTitle(), QStringLiteral("MediaToolBarBase"));
    EXPECT_TRUE(base->testAttribute(Qt::WA_TranslucentBackground));
    // An overlay of its tile, never a window of its own that would stack
    // over other programs' windows.
    QWidget tile;
    const MediaToolBarBase inTile(&owner, kMemberUid, QStringLiteral("Lin"), &tile);
    EXPECT_FALSE(inTile.isWindow());
    for (const char* name :
         {"zoomInButton", "zoomOutButton", "micOnButton", "micOffButton", "cameraOnButton", "cameraOffButton",
          "clearBeautifyButton", "starButton", "starCountLabel", "widget_beautify_disable", "recordBadge"}) {
        // The base bar has all of these widgets from the start, merely hidden: a name that did not
        // exist would fail inside Child.
        EXPECT_FALSE(Shows(*base, name)) << name;
    }
    EXPECT_TRUE(Shows(*base, "nameLabel"));
    EXPECT_TRUE(Shows(*base, "levelWidget"));
    EXPECT_NE(base->findChild<QWidget*>(QStringLiteral("mediaToolbar_%1").arg(kMemberUid)), nullptr);

    EXPECT_EQ(MakeBar<MediaToolBar1V1>(owner)->windowTitle(), QStringLiteral("MediaToolBar1V1"));
    EXPECT_EQ(MakeBar<MediaToolBar1V4>(owner)->windowTitle(), QStringLiteral("MediaToolBar1V4"));
    EXPECT_EQ(MakeBar<MediaToolBar1VMv>(owner)->windowTitle(), QStringLiteral("MediaToolBar1VMv"));
}

// What a bar shows and how each named widget stands in it.
QStringList Shape(QWidget& bar)
{
    return roomtest::NamedShape(bar);
}

// A bar is repainted with every frame of the video under it: no widget on
// it may take a style sheet's style from a sheet on the bar or a row, or
// its labels shape their text again at every paint. (A widget's own sheet
// styles itself alone.)
TEST(MediaToolBarTest, NoBarPassesAStyleSheetsStyleToTheWidgetsOnIt)
{
    FakeMediaManager owner;
    owner.cameraOpen = true;
    // Parent of the bars below, which it deletes. It is declared after the owner, so the bars are
    // gone before the owner they point to.
    QWidget tiles;
    const std::vector<MediaToolBarBase*> bars = {
        new MediaToolBarBase(&owner, kMemberUid, QStringLiteral("Lin"), &tiles),
        new MediaToolBar1V1(&owner, kMemberUid, QStringLiteral("Lin"), &tiles),
        new MediaToolBar1V4(&owner, kMemberUid, QStringLiteral("Lin"), &tiles),
        new MediaToolBar1VMv(&owner, kMemberUid, QStringLiteral("Lin"), &tiles),
    };
    for (MediaToolBarBase* bar : bars) {
        bar->InitToolBar();
        // These calls bring out the star count, the badge and the hover row, so that the styles
        // are checked with the optional parts in use. The badge also needs the camera opened
        // above.
        bar->SetStarCountVisible(true);
        bar->SetRecordVisible(true);
        bar->OnVideoEnter();
        EXPECT_TRUE(bar->styleSheet().isEmpty()) << qPrintable(bar->windowTitle());
        int labels = 0;
        for (QWidget* widget : bar->findChildren<QWidget*>()) {
            // A style sheet passes down to all descendants, so each parent up to and including the
            // bar must have none. Starting at the parent leaves the widget's own sheet out of the
            // check.
            for (QWidget* up = widget->parentWidget(); up != nullptr && up != &tiles;
                 up = up->parentWidget()) {
                EXPECT_TRUE(up->styleSheet().isEmpty())
                    << qPrintable(bar->windowTitle()) << " " << qPrintable(up->objectName()) << " over "
                    << qPrintable(widget->objectName());
            }
            if (qobject_cast<QLabel*>(widget) != nullptr) {
                ++labels;
                // Qt wraps the style of a widget under a style sheet in a QStyleSheetStyle, which
                // can be recognised by its class name alone.
                EXPECT_FALSE(widget->style()->inherits("QStyleSheetStyle"))
                    << qPrintable(bar->windowTitle()) << " " << qPrintable(widget->objectName());
            }
        }
        // Without this a bar that had no labels would pass, as nothing would have been checked.
        EXPECT_GT(labels, 0) << qPrintable(bar->windowTitle());
    }
}

// A bar left for its first show has no widgets until then; shown, it is the
// bar built at once that was told the same, to the pixel, for every kind.
TEST(MediaToolBarTest, ABarLeftForItsFirstShowIsBuiltThenAsItWouldHaveBeenAtOnce)
{
    using Make = std::function<MediaToolBarBase*(FakeMediaManager*, QWidget*)>;
    const struct
    {
        const char* kind;
        Make make;
    } kinds[] = {
        {"base",
         [](FakeMediaManager* o, QWidget* p) { return new MediaToolBarBase(o, kMemberUid, "Lin", p); }},
        {"1v1", [](FakeMediaManager* o, QWidget* p) { return new MediaToolBar1V1(o, kMemberUid, "Lin", p); }},
        {"1v4", [](FakeMediaManager* o, QWidget* p) { return new MediaToolBar1V4(o, kMemberUid, "Lin", p); }},
        {"1vmv",
         [](FakeMediaManager* o, QWidget* p) { return new MediaToolBar1VMv(o, kMemberUid, "Lin", p); }},
    };
    // What a room tells a hidden tile's bar: names (the later one wins),
    // colour, stars, microphone (disabled while shown), camera, level,
    // the kinds' own switches and a pointer that came and went.
    const auto tell = [](MediaToolBarBase& bar) {
        bar.SetNickName(QStringLiteral("First name"));
        bar.SetNickNameColor(qRgb(0x20, 0xC0, 0x40));
        bar.SetStarNum(4);
        bar.SetMicVisible(true);
        // Has to come after SetMicVisible(true): a value set while the microphone buttons are
        // hidden is stored but does not reach them. A bar built later must therefore repeat the
        // calls in this order, not just take the last values.
        bar.SetMicEnabled(false);
        bar.SetCameraVisible(true);
        bar.SetCameraEnabled(true);
        bar.SetCameraToolTip(QStringLiteral("camera withdrawn"));
        bar.SetZoomVisible(true);
        bar.SetStarCountVisible(true);
        bar.SetAddStarVisible(true);
        bar.SetVolume(70);
        bar.SetAiDenoiseButtonVisible(true);
        bar.SetBeautifyButtonsVisible(true);
        bar.HideVirtualBkButton();
        // The pointer ends up inside, so a kind with a hover row must show it at the first show.
        bar.OnVideoEnter();
        bar.OnVideoLeave();
        bar.OnVideoEnter();
        bar.SetStarNum(12);
        bar.SetNickName(QStringLiteral("Annika Lindqvist-Bergström of the long names"));
    };
    for (const auto& kind : kinds) {
        FakeMediaManager owner;
        owner.micOpen = true;
        owner.cameraOpen = true;
        QWidget tiles;
        tiles.resize(660, 240);
        MediaToolBarBase* atOnce = kind.make(&owner, &tiles);
        atOnce->InitToolBar();
        MediaToolBarBase* later = kind.make(&owner, &tiles);
        // Told the same as the other bar but without widgets to apply it to, this one has to
        // remember the calls until it is built.
        later->InitToolBarWhenShown();
        for (MediaToolBarBase* bar : {atOnce, later}) {
            // Qt shows a parent's children along with it unless they were hidden explicitly. This
            // keeps tiles.show() from bringing the bar up before its own show().
            bar->hide();
            tell(*bar);
            // Side by side in the 660 wide parent: one bar covers 0 to 320, the other 330 to 650.
            // Equal sizes are needed for comparing the pictures pixel by pixel.
            bar->setGeometry(bar == atOnce ? 0 : 330, 0, 320, 240);
        }
        EXPECT_FALSE(later->IsBuilt()) << kind.kind;
        EXPECT_TRUE(later->findChildren<QWidget*>().isEmpty()) << kind.kind;
        tiles.show();
        atOnce->show();
        later->show();
        EXPECT_TRUE(later->IsBuilt()) << kind.kind;
        EXPECT_EQ(Shape(*later), Shape(*atOnce)) << kind.kind;
        const QImage first = atOnce->grab().toImage();
        EXPECT_TRUE(first == later->grab().toImage()) << kind.kind;
        // Built once: told again, both change alike.
        for (MediaToolBarBase* bar : {atOnce, later}) {
            bar->SetStarNum(13);
            bar->SetMicEnabled(true);
        }
        EXPECT_EQ(Shape(*later), Shape(*atOnce)) << kind.kind;
        EXPECT_TRUE(atOnce->grab().toImage() == later->grab().toImage()) << kind.kind;
        // Proves that the second round did change the picture; otherwise two bars that both
        // ignored the calls would count as alike.
        EXPECT_FALSE(first == atOnce->grab().toImage()) << kind.kind;
    }
}

// A slot without its bar makes none to hide, raise or refresh it, keeps one
// level of many, and answers for the bar it will make. Switches whose order
// counts are kept in order; past a bound the bar is made (hidden, left for
// its show) to hold them, and is then the bar that was told them all.
TEST(MediaToolBarTest, ASlotMakesItsBarOnlyToShowItOrToHoldManySwitches)
{
    FakeMediaManager owner;
    QWidget tiles;
    tiles.resize(660, 240);
    int made = 0;
    MediaToolBarSlot slot;
    // The slot calls this maker when it needs a bar. It captures the counter, the owner and the
    // parent by reference, so all three are declared before the slot.
    slot.SetMaker(QStringLiteral("Lin"), [&] {
        ++made;
        return new MediaToolBar1V4(&owner, kMemberUid, QStringLiteral("Lin"), &tiles);
    });
    slot.hide();
    slot.raise();
    slot.UpdateMicButtons();
    slot.UpdateCameraButtons();
    slot.SetVideoOnWall(true);
    slot.ShowHandUp(false);
    // The numbers are markers: this getter writes into its argument, and without a bar it has to
    // leave them alone. The camera getter returns its rectangle instead, and that one is empty.
    QRect star(1, 2, 3, 4);
    slot.GetStarButtonRect(star);
    EXPECT_EQ(star, QRect(1, 2, 3, 4));
    EXPECT_EQ(slot.GetCameraButtonRect(), QRect(0, 0, 0, 0));
    EXPECT_FALSE(slot.isVisible());
    // The name was given along with the maker, so it can be answered while no bar exists.
    EXPECT_EQ(slot.GetNickName(), QStringLiteral("Lin"));
    // Runs through 0 to 99 five times and ends at 499 % 100 = 99. Only that last level is worth
    // keeping, which is why the comparison bar below is told 99 alone.
    for (int level = 0; level < 500; ++level) {
        slot.SetVolume(level % 100);
    }
    // The one entry is the level; hide, raise, the refreshes and the other calls above have left
    // nothing to repeat.
    EXPECT_EQ(slot.KeptCount(), 1);
    EXPECT_EQ(made, 0);

    // The bar to compare with gets every call directly. It is hidden and left for its first show,
    // just as the slot's own bar will be.
    auto* atOnce = new MediaToolBar1V4(&owner, kMemberUid, QStringLiteral("Lin"), &tiles);
    atOnce->hide();
    atOnce->InitToolBarWhenShown();
    atOnce->SetVolume(99);
    // Takes auto because a slot is not a bar but offers the same setters. The periods 2, 3, 5 and
    // 7 make the switches change out of step, so a lost or reordered call can alter the end state.
    // The last round, 199, turns all four off: it is odd, 199 % 3 is 1, 199 % 5 is 4 and 199 % 7
    // is 3.
    const auto tell = [](auto& bar, int i) {
        bar.SetMicEnabled(i % 2 == 0);
        bar.SetMicVisible(i % 3 != 1);
        bar.SetAddStarVisible(i % 5 == 0);
        bar.SetStarCountVisible(i % 7 == 0);
    };
    for (int i = 0; i < 200; ++i) {
        tell(slot, i);
        tell(*atOnce, i);
    }
    // 800 calls went in, yet only one bar was made, and nothing has been shown so far.
    ASSERT_EQ(made, 1);
    MediaToolBarBase* bar = slot.Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsBuilt());
    EXPECT_FALSE(bar->isVisibleTo(&tiles));
    // The kept calls moved to the bar, and the ones that came after it was made were not kept
    // either.
    EXPECT_EQ(slot.KeptCount(), 0);
    // The microphone answers must already be right here, although the bar has no widgets yet.
    EXPECT_EQ(bar->IsMicEnabled(), atOnce->IsMicEnabled());
    EXPECT_EQ(bar->IsMicVisible(), atOnce->IsMicVisible());
    tiles.show();
    for (MediaToolBarBase* shown : {static_cast<MediaToolBarBase*>(atOnce), bar}) {
        shown->setGeometry(shown == atOnce ? 0 : 330, 0, 320, 240);
    }
    atOnce->show();
    slot.show();
    // Showing the slot uses the bar it already has instead of making another.
    EXPECT_EQ(made, 1);
    // Joined into one string, so that a failure prints both shapes in full.
    EXPECT_EQ(Shape(*bar).join(QLatin1Char('\n')).toStdString(),
              Shape(*atOnce).join(QLatin1Char('\n')).toStdString());
    EXPECT_TRUE(bar->grab().toImage() == atOnce->grab().toImage());
}

TEST(MediaToolBarTest, MicrophoneEnableIsStoredWhileHiddenAndShownOnTheNextSwitch)
{
    FakeMediaManager owner;
    const auto bar = MakeBar<MediaToolBarBase>(owner);
    bar->SetMicEnabled(false);
    EXPECT_FALSE(bar->IsMicEnabled());
    EXPECT_FALSE(Shows(*bar, "micOffButton"));
    // The earlier value never reached the buttons.
    bar->SetMicVisible(true);
    EXPECT_TRUE(Shows(*bar, "micOffButton"));
    EXPECT_FALSE(Shows(*bar, "micOnButton"));
    EXPECT_TRUE(Enabled(*bar, "micOffButton"));
    // The same value as before, but no idle repeat: now that the buttons are shown it is applied,
    // and to both of the pair, so a later change of the owner's state cannot bring up an enabled
    // one.
    bar->SetMicEnabled(false);
    EXPECT_FALSE(Enabled(*bar, "micOffButton"));
    EXPECT_FALSE(Enabled(*bar, "micOnButton"));
    // The owner's state is asked at each refresh.
    owner.micOpen = true;
    bar->UpdateMicButtons();
    EXPECT_TRUE(Shows(*bar, "micOnButton"));
    EXPECT_FALSE(Shows(*bar, "micOffButton"));
}

TEST(MediaToolBarTest, RefreshRulesFollowTheOwnersStates)
{
    struct Case
    {
        MemberKind kind;
        bool zoomVisible;
        bool zoomed;
        bool zoomIn;
        bool zoomOut;
    };
    // A student gets no zoom button in either state. For a teacher the owner's state picks exactly
    // one: zoom in while not zoomed, zoom out while zoomed. The last row shows that the visibility
    // switch overrides the rest.
    const Case cases[] = {
        {MemberKind::Student, true, false, false, false}, {MemberKind::Student, true, true, false, false},
        {MemberKind::Teacher, true, false, true, false},  {MemberKind::Teacher, true, true, false, true},
        {MemberKind::Other, true, true, false, true},     {MemberKind::Teacher, false, false, false, false},
    };
    for (const Case& c : cases) {
        // A new owner and bar for each row, so that no switch carries over to the next.
        FakeMediaManager owner;
        owner.zoomed = c.zoomed;
        const auto bar = MakeBar<MediaToolBarBase>(owner);
        bar->SetMemberKind(c.kind);
        bar->SetZoomVisible(c.zoomVisible);
        EXPECT_EQ(Shows(*bar, "zoomInButton"), c.zoomIn) << int(c.kind) << c.zoomVisible << c.zoomed;
        EXPECT_EQ(Shows(*bar, "zoomOutButton"), c.zoomOut) << int(c.kind) << c.zoomVisible << c.zoomed;
    }

    FakeMediaManager owner;
    const auto bar = MakeBar<MediaToolBarBase>(owner);
    bar->SetCameraVisible(true);
    EXPECT_TRUE(Shows(*bar, "cameraOffButton"));
    // Showing the camera buttons does not enable them; that takes the separate SetCameraEnabled
    // call below.
    EXPECT_FALSE(Enabled(*bar, "cameraOffButton"));
    owner.cameraOpen = true;
    // This call refreshes the pair as well: the camera opened on the line above swaps the off
    // button for the on button without UpdateCameraButtons.
    bar->SetCameraEnabled(true);
    EXPECT_TRUE(Shows(*bar, "cameraOnButton"));
    EXPECT_FALSE(Shows(*bar, "cameraOffButton"));
    EXPECT_TRUE(Enabled(*bar, "cameraOnButton"));

    bar->SetClearBeautifyVisible(true);
    EXPECT_TRUE(Enabled(*bar, "clearBeautifyButton"));
    // Disabling leaves the button in its place, greyed; only SetClearBeautifyVisible decides
    // whether it shows.
    bar->SetClearBeautifyEnabled(false);
    EXPECT_TRUE(Shows(*bar, "clearBeautifyButton"));
    EXPECT_FALSE(Enabled(*bar, "clearBeautifyButton"));
    bar->SetBeautifyDisableVisible(true);
    EXPECT_TRUE(Shows(*bar, "widget_beautify_disable"));
}

TEST(MediaToolBarTest, RecordBadgeNeedsAnOpenCamera)
{
    FakeMediaManager owner;
    const auto bar = MakeBar<MediaToolBarBase>(owner);
    bar->SetRecordVisible(true);
    // The request is kept although the camera is closed, so the refresh below can show the badge
    // without a second SetRecordVisible.
    EXPECT_FALSE(Shows(*bar, "recordBadge"));
    // A camera change shows only at the next badge refresh.
    owner.cameraOpen = true;
    EXPECT_FALSE(Shows(*bar, "recordBadge"));
    bar->UpdateRecordBadge();
    EXPECT_TRUE(Shows(*bar, "recordBadge"));
    bar->SetRecordVisible(false);
    EXPECT_FALSE(Shows(*bar, "recordBadge"));
}

// The badge follows the class's push as the class manager answers for it:
// hidden while the push connects, shown while it publishes or where the
// class pushes nothing of its own.
TEST(MediaToolBarTest, RecordBadgeFollowsTheLivePush)
{
    FakeMediaManager owner;
    owner.cameraOpen = true;
    const auto bar = MakeBar<MediaToolBarBase>(owner);
    // What the bridge will answer. The handler reads it anew at each question, so assigning it is
    // enough to change the answer.
    ELivePushState push = ELivePushState::Connecting;
    MainCommonBridge* bridge = MainCommonBridge::GetInstance();
    // The question is a signal with a reference argument, so the connection has to be direct: the
    // answer must be written before emit returns. The handler refers to a local variable while the
    // bridge lives on, hence the disconnect at the end of the test.
    const QMetaObject::Connection answer = QObject::connect(
        bridge, &MainCommonBridge::SignalLivePushState, bridge,
        [&push](ELivePushState& state) { state = push; }, Qt::DirectConnection);
    bar->SetRecordVisible(true);
    EXPECT_FALSE(Shows(*bar, "recordBadge"));
    // Connecting stands between the two other states, so each of them has to bring the badge back
    // from hidden rather than find it already shown.
    for (const ELivePushState state : {ELivePushState::Publishing, ELivePushState::Connecting,
                                       ELivePushState::NoPush, ELivePushState::Connecting}) {
        // The answer is changed before the announcement, so that a bar which asks back on the
        // signal gets the new state.
        push = state;
        emit bridge->LivePushStateChanged(state);
        EXPECT_EQ(Shows(*bar, "recordBadge"), state != ELivePushState::Connecting) << int(state);
    }
    QObject::disconnect(answer);
}

TEST(MediaToolBarTest, StarModesLatestSwitchOnWins)
{
    FakeMediaManager owner;
    const auto bar = MakeBar<MediaToolBarBase>(owner);
    struct Step
    {
        const char* call;
        bool on;
        StarMode mode;
        bool buttonShown;
        bool buttonEnabled;
    };
    // Switching one mode on replaces the other, while switching one off ends only that mode. So
    // after add and count are both on, the mode is ReadOnly and turning add off changes nothing;
    // turning count off then gives None, not AddStar again.
    const Step steps[] = {
        {"add", true, StarMode::AddStar, true, true},    {"count", true, StarMode::ReadOnly, true, false},
        {"add", false, StarMode::ReadOnly, true, false}, {"count", false, StarMode::None, false, false},
        {"count", false, StarMode::None, false, false},  {"add", true, StarMode::AddStar, true, true},
        {"count", false, StarMode::AddStar, true, true}, {"add", false, StarMode::None, false, false},
    };
    for (const Step& s : steps) {
        if (QByteArray(s.call) == "add") {
            bar->SetAddStarVisible(s.on);
        } else {
            bar->SetStarCountVisible(s.on);
        }
        EXPECT_EQ(bar->GetStarMode(), s.mode) << s.call << s.on;
        EXPECT_EQ(Shows(*bar, "starButton"), s.buttonShown) << s.call << s.on;
        EXPECT_EQ(Shows(*bar, "starCountLabel"), s.buttonShown) << s.call << s.on;
        // The enabled state means nothing for a hidden button, so that column is skipped in the
        // None rows.
        if (s.buttonShown) {
            EXPECT_EQ(Enabled(*bar, "starButton"), s.buttonEnabled) << s.call << s.on;
        }
    }
    bar->SetStarNum(12);
    EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("starCountLabel"))->text(), QStringLiteral("12"));
}

TEST(MediaToolBarTest, ClicksReachTheOwnerAndTheBridge)
{
    FakeMediaManager owner;
    const auto bar = MakeBar<MediaToolBarBase>(owner);
    QSignalSpy zoomIn(&owner, &IMediaManager::signalZoomInVideo);
    QSignalSpy restore(&owner, &IMediaManager::signalRestoreVideo);
    QSignalSpy offWall(RoomBridge::GetInstance(), &RoomBridge::signalVideoOffWall);
    // click() also works on a hidden button as long as it is enabled, so no visibility has to be
    // set up first.
    for (const char* name : {"micOnButton", "micOffButton", "cameraOnButton", "cameraOffButton",
                             "clearBeautifyButton", "starButton", "zoomInButton", "zoomOutButton"}) {
        qobject_cast<QPushButton*>(Child(*bar, name))->click();
    }
    // A button is named after the state it stands for, so the on button closes and the off button
    // opens. The two zoom buttons add no calls here, since they come out as the signals checked
    // below.
    EXPECT_EQ(owner.calls, (QStringList{"OnCloseMicrophone", "OnOpenMicrophone", "OnCloseVideo",
                                        "OnOpenVideo", "ClearVideoBeautify", "SendStar"}));
    EXPECT_EQ(zoomIn.count(), 1);
    EXPECT_EQ(restore.count(), 1);
    // Both ways are used: a call on the owner and a bridge signal that carries the member's uid.
    bar->slotVideoOffWall();
    EXPECT_EQ(owner.calls.last(), QStringLiteral("VideoOffWall"));
    ASSERT_EQ(offWall.count(), 1);
    EXPECT_EQ(offWall.at(0).at(0).toULongLong(), kMemberUid);

    // Without its owner a bar still announces the wall.
    MediaToolBarBase orphan(nullptr, kMemberUid, QStringLiteral("x"));
    orphan.InitToolBar();
    // With no owner to call, this must simply return. The next call then raises the bridge count
    // from 1 to 2.
    orphan.slotCloseMicphone();
    orphan.slotVideoOffWall();
    EXPECT_EQ(offWall.count(), 2);
}

TEST(MediaToolBarTest, HandUpBubbleLastsFromItsFirstShowing)
{
    FakeMediaManager owner;
    const auto bar = MakeBar<MediaToolBarBase>(owner);
    // One timer serves all the bubbles of a bar, so the pointer can be taken before the first one
    // and used to the end.
    QTimer* timer = bar->HandUpTimer();
    bar->ShowHandUp(false);
    // Hiding a bubble that was never shown must not make one.
    EXPECT_EQ(bar->HandUpBubble(), nullptr);

    bar->ShowHandUp(true);
    const HandUpStateWindow* bubble = bar->HandUpBubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5000);
    // A second showing neither restarts the timer nor makes a new bubble.
    timer->setInterval(4321);
    bar->ShowHandUp(true);
    EXPECT_EQ(bar->HandUpBubble(), bubble);
    // 4321 is a marker: a restart with the usual period would have put 5000 back.
    EXPECT_EQ(timer->interval(), 4321);

    // Ends the five seconds at once, without waiting.
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    EXPECT_EQ(bar->HandUpBubble(), nullptr);
    EXPECT_FALSE(timer->isActive());
    // The bubble must really be gone and not just forgotten. One that was merely waiting for
    // deleteLater would still be listed here, as no events have been processed since.
    EXPECT_EQ(bar->findChildren<HandUpStateWindow*>().size(), 0);

    // The owner may end it early.
    bar->ShowHandUp(true);
    bar->ShowHandUp(false);
    EXPECT_EQ(bar->HandUpBubble(), nullptr);
    // Ending the bubble early must also stop the timer, or its timeout could cut a following
    // bubble short.
    EXPECT_FALSE(timer->isActive());
}

TEST(MediaToolBarTest, LongNickNamesAreElidedWithTheFullNameAsTip)
{
    FakeMediaManager owner;
    const QString longName = QStringLiteral("Alexandra Konstantinopoulou-Wetherby");
    const auto bar = MakeBar<MediaToolBarBase>(owner, longName);
    auto* label = bar->findChild<QLabel*>(QStringLiteral("nameLabel"));
    bar->resize(320, 240);
    // How much of the name fits depends on the width the label gets, so the bar is shown and the
    // pending events are processed before the text is read.
    bar->show();
    bar->SetNickName(longName);
    QCoreApplication::processEvents();
    // The property holds the text as drawn, while the tip and GetNickName keep the full name.
    const QString shown = label->property("shownText").toString();
    EXPECT_NE(shown, longName);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Measured in the label's own font, since the place of the cut differs between machines while
    // the limit of 100 pixels does not.
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(shown), 100);
    EXPECT_EQ(label->toolTip(), longName);
    EXPECT_EQ(bar->GetNickName(), longName);
    // A short name after a long one has to lose the ellipsis again.
    bar->SetNickName(QStringLiteral("Lin"));
    QCoreApplication::processEvents();
    EXPECT_EQ(label->property("shownText").toString(), QStringLiteral("Lin"));
}

// A member's name on a tile as narrow as the rooms' wall tiles, with every
// button of a teacher's bar shown: it lies under no button nor the level,
// whole where the tile holds it, else cut with an ellipsis (the whole name
// its tip); the rows' widgets never lie over one another.
TEST(MediaToolBarTest, TheNameLiesUnderNoIconOnANarrowTile)
{
    struct Case
    {
        int width;
        const char* name;
        bool whole; // else whole or its start and "…"
    };
    const Case cases[] = {
        {320, "student1", true},  {240, "student1", true},
        {217, "student1", false}, // the one-to-many wall's tile
        {190, "student1", false}, {160, "Alexandra Konstantinopoulou", false},
    };
    for (const Case& c : cases) {
        FakeMediaManager owner;
        owner.micOpen = true;
        owner.cameraOpen = true;
        const QString name = QString::fromLatin1(c.name);
        const auto bar = MakeBar<MediaToolBar1VMv>(owner, name);
        // Permission is given together with visibility, so that the microphone and camera take up
        // their full place in the row beside the name.
        bar->SetMicVisible(true);
        bar->SetMicEnabled(true);
        bar->SetCameraVisible(true);
        bar->SetCameraEnabled(true);
        bar->SetClearBeautifyVisible(true);
        bar->SetStarCountVisible(true);
        // Called after SetStarCountVisible because the latest star mode wins, which leaves the
        // star button enabled.
        bar->SetAddStarVisible(true);
        bar->SetStarNum(0);
        bar->resize(c.width, 180);
        bar->show();
        QCoreApplication::processEvents();
        auto* label = bar->findChild<QLabel*>(QStringLiteral("nameLabel"));
        ASSERT_NE(label, nullptr);
        const QString shown = label->property("shownText").toString();
        // Translated into the bar's coordinates, so that it can be compared with the bar's own
        // rectangle and with the other widgets.
        const QRect nameAt(label->mapTo(bar.get(), QPoint(0, 0)), label->size());
        const int drawn = QFontMetrics(label->font()).horizontalAdvance(shown);
        // The text is held against the area inside the label's margins, as a label may lie within
        // the bar and still clip what it draws.
        EXPECT_LE(drawn, label->contentsRect().width()) << c.width;
        EXPECT_TRUE(bar->rect().contains(nameAt)) << c.width;
        if (c.whole) {
            EXPECT_EQ(shown.toStdString(), name.toStdString()) << c.width;
        } else {
            // (Whole where the machine's face is narrow enough.)
            EXPECT_TRUE(shown == name || (shown.endsWith(QChar(0x2026)) && name.startsWith(shown.chopped(1))))
                << c.width << " " << shown.toStdString();
        }
        EXPECT_EQ(label->toolTip(), name);
        QStringList over;
        // Only the label's direct siblings are compared; the inner parts of a button lie within
        // that button anyway. Hidden ones are skipped because their old geometry says nothing.
        for (QWidget* other :
             label->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other == label || !other->isVisibleTo(bar.get())) {
                continue;
            }
            const QRect at(other->mapTo(bar.get(), QPoint(0, 0)), other->size());
            // Collects widgets that touch the name or stick out of the bar. Gathering the names
            // first lets one failure list them all.
            if (at.intersects(nameAt) || !bar->rect().contains(at)) {
                over << other->objectName();
            }
        }
        EXPECT_EQ(over.join(' ').toStdString(), "") << c.width;
    }
}

// A name set after the bar was made shows whole (it kept the width of the
// first one and read "stuc"), and a pen colour without its alpha byte still
// draws it, light enough over the dark bar.
TEST(MediaToolBarTest, ANameSetLaterShowsWholeInAReadableColour)
{
    FakeMediaManager owner;
    const auto bar = MakeBar<MediaToolBarBase>(owner, QStringLiteral("Li"));
    bar->resize(320, 240);
    bar->show();
    auto* label = bar->findChild<QLabel*>(QStringLiteral("nameLabel"));
    ASSERT_NE(label, nullptr);
    bar->SetNickName(QStringLiteral("student1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(label->text(), QStringLiteral("student1"));
    // Checks the width as well as the text, since text() returns the whole name even when the
    // label is too narrow to draw it.
    EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(QStringLiteral("student1")));
    struct Case
    {
        QRgb pen;
    };
    // The first two have an alpha of 0 and must still come out opaque. All three are darker than
    // the limit: 0x00000080 has a lightness of (128 + 0) / 2 / 255, about 0.25, pure red has 0.5
    // and the green about 0.44. Each must therefore be lightened without changing its hue.
    for (const Case& c : {Case{0x00FF0000u}, Case{0x00000080u}, Case{0xFF20C040u}}) {
        bar->SetNickNameColor(c.pen);
        const QColor shown = label->palette().color(QPalette::WindowText);
        EXPECT_EQ(shown.alpha(), 255) << std::hex << c.pen;
        EXPECT_GE(shown.lightnessF(), 0.59) << std::hex << c.pen;
        // Built from the three colour parts alone, so that the alpha byte plays no role in the
        // comparison.
        EXPECT_EQ(shown.hslHue(), QColor::fromRgb(qRed(c.pen), qGreen(c.pen), qBlue(c.pen)).hslHue())
            << std::hex << c.pen;
    }
}

TEST(MediaToolBarTest, CameraButtonRectFollowsTheCameraState)
{
    FakeMediaManager owner;
    const auto bar = MakeBar<MediaToolBarBase>(owner);
    bar->resize(400, 300);
    bar->SetCameraVisible(true);
    // The rectangle is in screen coordinates, so the bar needs a size and a place before it is
    // asked for.
    bar->show();
    QWidget* off = Child(*bar, "cameraOffButton");
    EXPECT_EQ(bar->GetCameraButtonRect(), QRect(off->mapToGlobal(QPoint(0, 0)), off->size()));
    owner.cameraOpen = true;
    // The getter follows whichever button of the pair is shown, and it takes this refresh to swap
    // them.
    bar->UpdateCameraButtons();
    QWidget* on = Child(*bar, "cameraOnButton");
    EXPECT_EQ(bar->GetCameraButtonRect(), QRect(on->mapToGlobal(QPoint(0, 0)), on->size()));
    // The one-to-four bar builds no camera button in the bottom row, but
    // the one-to-many video bar's base bar does; a bar before its build has
    // none at all.
    MediaToolBarBase unbuilt(&owner, kMemberUid, QStringLiteral("x"));
    EXPECT_EQ(unbuilt.GetCameraButtonRect(), QRect(0, 0, 0, 0));
    // Filled with markers, because the star getter reports that there is no button by leaving its
    // argument unchanged.
    QRect untouched(1, 2, 3, 4);
    unbuilt.GetStarButtonRect(untouched);
    EXPECT_EQ(untouched, QRect(1, 2, 3, 4));
}

TEST(MicVolumeBtnTest, LevelPictureByVolume)
{
    // With 5 as the second argument the levels run from 0 to 4 in steps of 25: 1 to 25 gives 1, 26
    // gives 2, 51 gives 3 and 76 gives 4. Volumes outside 0 to 100 are held at the ends, so -5
    // gives 0 and 101 gives 4.
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0},  {1, 1},  {25, 1},  {26, 2},
                                         {50, 2}, {51, 3}, {76, 4}, {100, 4}, {101, 4}};
    for (const auto& [volume, level] : cases) {
        EXPECT_EQ(MicVolumeBtn::LevelOf(volume, 5), level) << volume;
        MicVolumeBtn button;
        button.SetVolume(volume);
        // The button must agree with the static function, so it too works with five levels.
        EXPECT_EQ(button.GetLevel(), level) << volume;
    }
    // Each level draws its own picture and nothing of the push button.
    MicVolumeBtn button;
    button.resize(20, 20);
    QImage quiet(20, 20, QImage::Format_ARGB32);
    // The image starts out transparent, so any frame or background the button drew would show. The
    // corner pixel checked at the end has to keep its alpha of 0.
    quiet.fill(Qt::transparent);
    // Passing only DrawChildren leaves out the window background that render() paints by default.
    button.render(&quiet, QPoint(), QRegion(), QWidget::DrawChildren);
    button.SetVolume(100);
    QImage loud(20, 20, QImage::Format_ARGB32);
    loud.fill(Qt::transparent);
    button.render(&loud, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_NE(quiet, loud);
    EXPECT_EQ(qAlpha(quiet.pixel(0, 0)), 0);
}

TEST(MediaToolBar1V1Test, LevelButtonTakesThePlaceOfTheOpenMicrophone)
{
    FakeMediaManager owner;
    const auto bar = MakeBar<MediaToolBar1V1>(owner);
    // This kind has neither the separate level display nor the usual on button; micLevelButton
    // stands for both.
    EXPECT_EQ(bar->findChild<QWidget*>(QStringLiteral("levelWidget")), nullptr);
    EXPECT_EQ(bar->findChild<QWidget*>(QStringLiteral("micOnButton")), nullptr);
    EXPECT_TRUE(Shows(*bar, "nameLabel"));
    owner.micOpen = true;
    bar->SetMicVisible(true);
    EXPECT_TRUE(Shows(*bar, "micLevelButton"));
    EXPECT_FALSE(Shows(*bar, "micOffButton"));
    bar->SetMicEnabled(false);
    EXPECT_FALSE(Enabled(*bar, "micLevelButton"));

    // 60 lies in the range from 51 to 75, which is level 3.
    bar->SetVolume(60);
    EXPECT_EQ(bar->findChild<MicVolumeBtn*>()->GetLevel(), 3);
    // Needed before the click, because click() does nothing on a disabled button.
    bar->SetMicEnabled(true);
    bar->findChild<MicVolumeBtn*>()->click();
    qobject_cast<QPushButton*>(Child(*bar, "micOffButton"))->click();
    EXPECT_EQ(owner.calls, (QStringList{"OnCloseMicrophone", "OnOpenMicrophone"}));

    // The kind-0 rule and the stars are the base bar's.
    owner.zoomed = true;
    bar->SetMemberKind(MemberKind::Teacher);
    bar->SetZoomVisible(true);
    EXPECT_TRUE(Shows(*bar, "zoomOutButton"));
    bar->SetAddStarVisible(true);
    EXPECT_TRUE(Shows(*bar, "starButton"));
}

TEST(MediaToolBar1V1Test, NoiseSwitchStartsFromTheStoredValueAndWritesEachClick)
{
    const QString key = QStringLiteral("/ai_denoise/is_open");
    // Only the text "1" means open; even "true" counts as closed. Traced for "1": the button
    // starts with the open picture, the click writes "0", tells the owner false and changes to the
    // closed picture.
    const std::pair<const char*, bool> cases[] = {{"1", true}, {"0", false}, {"true", false}, {"", false}};
    for (const auto& [stored, open] : cases) {
        // Stored before the bar is made, since the bar takes its starting state from it.
        IniManager::SetSubConfigIniValue(key, QString::fromLatin1(stored));
        FakeMediaManager owner;
        const auto bar = MakeBar<MediaToolBar1V1>(owner);
        EXPECT_EQ(bar->IsAiDenoiseOpen(), open) << stored;
        auto* button = bar->findChild<QPushButton*>(QStringLiteral("ai_nenoise_btn"));
        EXPECT_TRUE(button->styleSheet().contains(open ? "open_ai_denoise.png" : "close_ai_denoise.png"));
        button->click();
        QString now;
        // The fallback "?" matches neither expected value, so a missing key would be noticed.
        IniManager::GetSubConfigIniValue(key, QStringLiteral("?"), now);
        EXPECT_EQ(now, open ? QStringLiteral("0") : QStringLiteral("1")) << stored;
        EXPECT_EQ(owner.aiDenoise, QList<bool>{!open}) << stored;
        EXPECT_TRUE(button->styleSheet().contains(open ? "close_ai_denoise.png" : "open_ai_denoise.png"));
    }

    // A demo classroom keeps its engine's filter alone.
    TestCourse course;
    course.SetDemoClassRoom(true);
    TestUser user;
    TestContext context(&course, &user);
    FakeMediaManager owner;
    owner.context = &context;
    const auto bar = MakeBar<MediaToolBar1V1>(owner);
    // The same click that told the owner in the loop above must leave its list empty here, because
    // the owner's context now leads to a demo course.
    bar->OnAiNoiseButtonClicked();
    EXPECT_TRUE(owner.aiDenoise.isEmpty());
}

TEST(MediaToolBar1V1Test, BeautifyAndNoiseButtonsFollowTheAccessRules)
{
    FakeMediaManager owner;
    const auto bar = MakeBar<MediaToolBar1V1>(owner);
    bar->SetAiDenoiseButtonVisible(true);
    EXPECT_TRUE(Shows(*bar, "ai_nenoise_btn"));
    bar->SetBeautifyButtonsVisible(false);
    EXPECT_FALSE(Shows(*bar, "video_beautify_btn"));
    EXPECT_FALSE(Shows(*bar, "virtual_btn"));
    const DataProvider* data = DataProvider::GetInstance();
    bar->SetBeautifyButtonsVisible(true);
    // The expected value is read from the provider itself, as it depends on the rules in force
    // where the test runs. The virtual background button needs two conditions, its general
    // visibility and the access rule.
    EXPECT_EQ(Shows(*bar, "video_beautify_btn"), data->GetAccessRuleStickerAllowed());
    EXPECT_EQ(Shows(*bar, "virtual_btn"),
              data->IsVisibleVirtualBtn() && data->GetAccessRuleVirtualBackgroundAllowed());
    // Hides the button whatever the rules allowed just before.
    bar->HideVirtualBkButton();
    EXPECT_FALSE(Shows(*bar, "virtual_btn"));
}

TEST(MediaToolBar1V4Test, HoverRowShowsWhilePointerIsOverVideoOrBar)
{
    FakeMediaManager owner;
    const auto bar = MakeBar<MediaToolBar1V4>(owner);
    EXPECT_EQ(bar->findChild<QWidget*>(QStringLiteral("zoomInButton")), nullptr);
    EXPECT_EQ(bar->findChild<QWidget*>(QStringLiteral("widget_beautify_disable")), nullptr);
    // This kind has no widgets for the next two calls, so they must pass without touching
    // anything.
    bar->SetZoomVisible(true);
    bar->SetBeautifyDisableVisible(true);
    // The star icon and count stay shown until the owner hides them.
    EXPECT_TRUE(Shows(*bar, "starIcon"));
    EXPECT_TRUE(Shows(*bar, "starCountLabel"));
    EXPECT_FALSE(Shows(*bar, "hoverRow"));

    owner.micOpen = true;
    bar->SetMicVisible(true);
    bar->SetAddStarVisible(true);
    // Both switches are on by now, but these buttons sit in the hover row, and a hidden row hides
    // them as well.
    EXPECT_FALSE(Shows(*bar, "micOnButton"));
    EXPECT_FALSE(Shows(*bar, "starButton"));
    bar->OnVideoEnter();
    EXPECT_TRUE(Shows(*bar, "hoverRow"));
    EXPECT_TRUE(Shows(*bar, "micOnButton"));
    EXPECT_TRUE(Shows(*bar, "starButton"));
    // Buttons the rules keep hidden stay hidden inside the row.
    EXPECT_FALSE(Shows(*bar, "cameraOnButton"));
    EXPECT_FALSE(Shows(*bar, "cameraOffButton"));
    // Hides the row as a whole and leaves the switches of the buttons inside as they are.
    bar->OnVideoLeave();
    EXPECT_FALSE(Shows(*bar, "hoverRow"));

    // The bar's own enter and leave events do the same.
    QEvent enter(QEvent::Enter);
    // sendEvent delivers at once, so the result can be read on the next line without an event
    // loop.
    QApplication::sendEvent(bar.get(), &enter);
    EXPECT_TRUE(Shows(*bar, "hoverRow"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar.get(), &leave);
    EXPECT_FALSE(Shows(*bar, "hoverRow"));

    // The icon and the count go together. The number set afterwards still reaches the hidden
    // label, ready for when it is shown again.
    bar->SetStarCountVisible(false);
    EXPECT_FALSE(Shows(*bar, "starIcon"));
    EXPECT_FALSE(Shows(*bar, "starCountLabel"));
    bar->SetStarNum(3);
    EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("starCountLabel"))->text(), QStringLiteral("3"));

    // The video window's enter and leave reach the bar it carries.
    TestCourse course;
    course.style = 1;
    TestUser user;
    TestContext context(&course, &user);
    VideoWindow window(kMemberUid, &context, &owner);
    // The window is the parent and deletes the bar. SetToolBar is what makes it pass its own enter
    // and leave on to that bar.
    auto* carried = new MediaToolBar1V4(&owner, kMemberUid, QStringLiteral("Lin"), &window);
    window.SetToolBar(carried);
    carried->InitToolBar();
    QApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(Shows(*carried, "hoverRow"));
    QApplication::sendEvent(&window, &leave);
    EXPECT_FALSE(Shows(*carried, "hoverRow"));
}

TEST(MediaToolBar1V4Test, OffWallIsAnnouncedWithoutTheOwner)
{
    FakeMediaManager owner;
    const auto bar = MakeBar<MediaToolBar1V4>(owner);
    QSignalSpy back(RoomBridge::GetInstance(), &RoomBridge::signalBackVideo);
    QSignalSpy offWall(RoomBridge::GetInstance(), &RoomBridge::signalVideoOffWall);
    // Unlike the base bar, this kind sends signalBackVideo instead of signalVideoOffWall and does
    // not call the owner.
    bar->slotVideoOffWall();
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.at(0).at(0).toULongLong(), kMemberUid);
    EXPECT_EQ(offWall.count(), 0);
    EXPECT_TRUE(owner.calls.isEmpty());

    MediaToolBar1V4 orphan(nullptr, kMemberUid, QStringLiteral("x"));
    orphan.InitToolBar();
    // The owner plays no part in this, so a bar without one raises the count from 1 to 2.
    orphan.slotVideoOffWall();
    EXPECT_EQ(back.count(), 2);
}

TEST(MediaToolBar1VMvTest, MicrophoneClicksBecomeRequestsOrATip)
{
    // The tip's text is compared in English, so the translator has to be installed before the
    // click that makes the tip. It is removed at the end to keep other tests in their own
    // language.
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/qm/res/lang/langRoom_En.qm")));
    QCoreApplication::installTranslator(&english);

    FakeMediaManager owner;
    const auto bar = MakeBar<MediaToolBar1VMv>(owner);
    QSignalSpy requests(RoomBridge::GetInstance(), &RoomBridge::signalOperateUserMic);
    bar->SetMicVisible(true);
    bar->SetMicEnabled(false);
    // Only the permission changes; the buttons stay enabled.
    EXPECT_TRUE(Enabled(*bar, "micOffButton"));
    // The refusal lives in this flag instead of in the button, since a disabled button would
    // swallow the click and could give no tip.
    EXPECT_FALSE(bar->IsMicSwitchAllowed());

    auto* micOff = qobject_cast<QPushButton*>(Child(*bar, "micOffButton"));
    micOff->click();
    EXPECT_EQ(requests.count(), 0);
    // The tip hangs under the clicked button. It is found by testing each child widget with
    // dynamic_cast, which works on any polymorphic class.
    const NoticeTipWidget* tip = nullptr;
    for (QWidget* child : micOff->findChildren<QWidget*>()) {
        if (const auto* found = dynamic_cast<const NoticeTipWidget*>(child)) {
            tip = found;
        }
    }
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->Text(), QStringLiteral("Not allowed, teacher's controlling"));

    // A direct call is no click of the bar's button.
    bar->slotOpenMicphone();
    // Permission is still withheld at this point and yet the request goes out, so the refusal
    // applies only when the call comes from a click on the button.
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(0).toULongLong(), kMemberUid);
    // The first argument is the member's uid, the second the wanted state: true asks to open the
    // microphone, false to close it.
    EXPECT_TRUE(requests.at(0).at(1).toBool());

    bar->SetMicEnabled(true);
    micOff->click();
    ASSERT_EQ(requests.count(), 2);
    EXPECT_TRUE(requests.at(1).at(1).toBool());
    bar->slotCloseMicphone();
    ASSERT_EQ(requests.count(), 3);
    EXPECT_FALSE(requests.at(2).at(1).toBool());
    // This kind does not switch the microphone through the owner; its requests went out over the
    // bridge alone.
    EXPECT_TRUE(owner.calls.isEmpty());

    QSignalSpy back(RoomBridge::GetInstance(), &RoomBridge::signalBackVideo);
    bar->slotVideoOffWall();
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.at(0).at(0).toULongLong(), kMemberUid);
    QCoreApplication::removeTranslator(&english);
}

} // namespace
