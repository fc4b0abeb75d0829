// The caption's status widgets: the channel indicator driven by the
// engine's events and the speaker volume control on a recording room
// service.
#include "bus/BroadcastSignalManager.h"
#include "helpers/BareRoomDialog.h"
#include "helpers/RecordingRoomService.h"
#include "helpers/RoomRecords.h"
#include "room_ui/CaptionStatus.h"
#include "room_ui/MediaWidgets.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomDialogBase.h"
#include "speed_sample/SpeedFields.h"
#include "widgets/ImageColorButton.h"
#include "widgets/RoomSheet.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

// Lets the volume test pass in a recording service, so that what the widgets ask of the service
// can be compared as text.
class ServiceContext final : public RoomContext
{
public:
    ServiceContext(IQZCourse* course, const IQZUser* user, RecordingRoomService* service)
        : RoomContext(course, user, nullptr, nullptr, service)
    {
    }
};

TEST(ChannelIndicator, DelayStepsAndWidgetRepaints)
{
    // Pairs of delay and expected level, taken on both sides of each step: 100 still gives 0 and
    // 101 gives 1, 200 gives 1 and 201 gives 2, 400 gives 2 and 401 gives 3. A delay of -1 is
    // treated as the worst level, not the best.
    const std::pair<int, int> steps[] = {{-1, 3},  {0, 0},   {100, 0}, {101, 1},   {200, 1},
                                         {201, 2}, {400, 2}, {401, 3}, {100000, 3}};
    for (const auto& step : steps) {
        EXPECT_EQ(ViewChannelBase::LevelForDelay(step.first), step.second) << step.first;
    }
    ChannelWidget widget;
    EXPECT_EQ(widget.SignalPicture()->objectName(), QStringLiteral("ChannelSignalWidget"));
    EXPECT_EQ(widget.size(), QSize(34, 24));
    EXPECT_EQ(widget.ChannelLabel(), nullptr) << "no channel number before the first one";
    widget.show();
    widget.SetChannelSignal(2);
    // The same level a second time must not paint again, so the count below is 1 after two calls.
    widget.SetChannelSignal(2);
    EXPECT_EQ(widget.ImmediateRepaints(), 1);
    widget.SetChannelSignal(9); // stored, picture kept
    EXPECT_EQ(widget.Level(), 9);
    // Level 9 has no picture, yet it differs from the stored 2, so it still counts as a second
    // repaint.
    EXPECT_EQ(widget.ImmediateRepaints(), 2);
    widget.SetChannelLabelText(QStringLiteral("4"));
    // Setting the text creates the label but leaves it hidden; showing the number is a separate
    // step.
    EXPECT_FALSE(widget.ChannelLabel()->isVisible());
    widget.SetChannelLabelVisible(true);
    EXPECT_TRUE(widget.ChannelLabel()->isVisible());
    EXPECT_EQ(widget.ChannelLabel()->text(), QStringLiteral("4"));
}

// The signal's picture looks as it did under its old sheet of its own (a
// grey background rule, which its own paint never drew), at each level, in
// a dialog under the room windows' old sheet.
TEST(ChannelIndicator, ThePictureLooksAsUnderItsOldSheet)
{
    QDialog room;
    room.setStyleSheet(RoomDialogSheet());
    room.setFixedSize(100, 40);
    auto* now = new ChannelWidget(&room);
    now->move(0, 0);
    auto* old = new ChannelWidget(&room);
    old->move(50, 0);
    // The old sheet goes on this one widget; apart from it and their positions the two are set up
    // alike, so a difference in the grabs comes from the sheet.
    old->SignalPicture()->setStyleSheet(
        QStringLiteral("QWidget#ChannelSignalWidget{background-color: rgb(127, 127, 127);}"));
    room.show();
    // Taken before a level is set, as the blank to compare with. Without it two widgets that both
    // draw nothing would pass as equal.
    const QImage empty = now->grab().toImage();
    for (int level = 0; level <= 3; ++level) {
        now->SetChannelSignal(level);
        old->SetChannelSignal(level);
        for (bool enabled : {true, false}) {
            now->setEnabled(enabled);
            old->setEnabled(enabled);
            const QImage picture = now->grab().toImage();
            EXPECT_EQ(picture, old->grab().toImage()) << "level " << level << " enabled " << enabled;
            EXPECT_NE(picture, empty) << "a picture is drawn at level " << level;
        }
    }
}

// Fixture with a view inside a shown room and a model that drives it. The tests call the model's
// event methods and read the result back from the view's widget.
class ChannelEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        room = std::make_unique<BareRoomDialog>(&context);
        auto* container = new QWidget(room.get());
        // The view finds its container by this object name, so the container has to exist before
        // InitView; without it Widget() stays null.
        container->setObjectName(QStringLiteral("room_right_widget_container_sdk_channel"));
        view.InitView();
        model.SetView(&view);
        // Qt reports a child as visible only when its window is shown too, so NumberShown() needs
        // the room on screen.
        room->show();
    }
    int Level() const { return view.Widget()->Level(); }
    // The label does not exist until a first number is set, hence the null check before its
    // visibility is asked.
    bool NumberShown() const
    {
        return view.Widget()->ChannelLabel() != nullptr && view.Widget()->ChannelLabel()->isVisible();
    }

    TestCourse course;
    TestUser user;
    // The order of these members matters: the context is built from course and user, and view and
    // model from the context. They are destroyed in reverse, so the context outlives those that
    // point to it.
    TestContext context{&course, &user};
    std::unique_ptr<RoomDialogBase> room;
    ViewChannelBase view{&context};
    ModelChannelBase model{&context};
};

// Plays one connection's events in sequence. Each step starts from the state the previous one
// left, so steps can't be moved or dropped on their own.
TEST_F(ChannelEvents, EventTable)
{
    ASSERT_NE(view.Widget(), nullptr);
    QSignalSpy tips(RoomBridge::GetInstance(), &RoomBridge::signalAVSwitchingTipFunc);
    const ESDKSwitchMode mode = static_cast<ESDKSwitchMode>(0);
    // 250 lies between 201 and 400 and gives level 2. The delay of 10 below would give 0, so a
    // level still at 2 shows that it was ignored while the connect state is 2.
    view.SetSDKChannelSignal(250);
    EXPECT_EQ(model.ConnectState(), 2);
    model.OnAudioRTT(10, 0, 0, 0, 0); // before any switch: not shown
    EXPECT_EQ(Level(), 2);

    model.OnAVSDKSwitching(mode, static_cast<EAVSDKType>(8), 0);
    EXPECT_EQ(Level(), 3);
    EXPECT_FALSE(NumberShown());
    // A last argument other than 0 is a failed switch: the connect state becomes 0 and the level
    // stays at 3.
    model.OnAVSDKSwitched(mode, static_cast<EAVSDKType>(8), 5);
    EXPECT_EQ(model.ConnectState(), 0);
    EXPECT_EQ(Level(), 3);
    // A last argument of 0 is a successful switch: the connect state becomes 1, the level starts
    // again at 0 and the number appears, "4" for type 12.
    model.OnAVSDKSwitched(mode, static_cast<EAVSDKType>(12), 0);
    EXPECT_EQ(model.ConnectState(), 1);
    EXPECT_EQ(Level(), 0);
    EXPECT_TRUE(NumberShown());
    EXPECT_EQ(view.Widget()->ChannelLabel()->text(), QStringLiteral("4"));
    // One tip for each of the three switch events above; the delay and the level set by hand
    // raised none.
    ASSERT_EQ(tips.size(), 3);
    EXPECT_EQ(tips.at(0).at(1).toInt(), 1);
    EXPECT_EQ(tips.at(1).at(1).toInt(), 3);
    EXPECT_EQ(tips.at(2).at(1).toInt(), 1);

    model.OnAudioRTT(150, 0, 0, 0, 0);
    EXPECT_EQ(Level(), 1);
    SpeedMonitorEventArgsRoom speed;
    // The worse of the two delays decides here: 50 alone would give level 0, while 300 gives the
    // expected 2.
    speed.values[speedfield::AudioRttMs] = 50;
    speed.values[speedfield::VideoRttMs] = 300;
    model.OnSpeedMonitor(speed);
    EXPECT_EQ(Level(), 2);
    model.OnReconnecting(static_cast<ESDKReconnectState>(0));
    EXPECT_EQ(Level(), 3);
    // Would bring the level back to 0 if it were taken during a reconnect.
    model.OnAudioRTT(10, 0, 0, 0, 0); // reconnecting: not shown
    EXPECT_EQ(Level(), 3);
    model.OnReconnecting(static_cast<ESDKReconnectState>(1));
    EXPECT_EQ(Level(), 0);
    EXPECT_EQ(model.ConnectState(), 1);
    // This state ends the connection, as the connect state of 2 shows, but leaves the level where
    // it was.
    model.OnReconnecting(static_cast<ESDKReconnectState>(2));
    EXPECT_EQ(model.ConnectState(), 2);
    EXPECT_EQ(Level(), 0);
    // A type without a number has to clear the "4" left by type 12.
    model.OnAVSDKSwitched(mode, static_cast<EAVSDKType>(3), 0);
    EXPECT_TRUE(view.Widget()->ChannelLabel()->text().isEmpty());
}

TEST_F(ChannelEvents, BusEventsReachTheModelOnlyWhileRegistered)
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    // Delays are shown only after a successful switch, so without this call the bus event below
    // would change nothing even when registered.
    model.OnAVSDKSwitched(static_cast<ESDKSwitchMode>(0), static_cast<EAVSDKType>(8), 0);
    model.RegisterObserver();
    // The level is read straight after the emit, with no turn of the event loop between, so the
    // model must be called directly and not through a queue.
    emit bus->signal_IServiceQZRoomNetworkCallback_OnAudioRTT(401, 0, 0, 0, 0);
    EXPECT_EQ(Level(), 3);
    model.UnRegisterObserver();
    // 20 would give level 0; the level staying at 3 proves that the model no longer hears the bus.
    emit bus->signal_IServiceQZRoomNetworkCallback_OnAudioRTT(20, 0, 0, 0, 0);
    EXPECT_EQ(Level(), 3);
}

TEST(ChannelIndicator, WithoutItsContainerEventsOnlyRaiseTips)
{
    TestCourse course;
    TestUser user;
    TestContext context{&course, &user};
    BareRoomDialog room(&context);
    ViewChannelBase view(&context);
    ModelChannelBase model(&context);
    view.InitView();
    model.SetView(&view);
    EXPECT_EQ(view.Widget(), nullptr);
    QSignalSpy tips(RoomBridge::GetInstance(), &RoomBridge::signalAVSwitchingTipFunc);
    // The switch raises its tip although there is no widget to update; the delay that follows has
    // nothing to show and adds no tip, so the count stays at 1.
    model.OnAVSDKSwitched(static_cast<ESDKSwitchMode>(0), static_cast<EAVSDKType>(8), 0);
    model.OnAudioRTT(10, 0, 0, 0, 0);
    EXPECT_EQ(tips.size(), 1);
}

TEST(SpeakerVolume, SliderMuteAndButton)
{
    TestCourse course;
    TestUser user;
    auto* service = new RecordingRoomService();
    auto calls = service->calls;
    ServiceContext context(&course, &user, service);
    BareRoomDialog room(&context);
    auto* container = new QWidget(&room);
    container->setObjectName(QStringLiteral("room_right_widget_container_volume"));
    room.show();
    ModelVolumeBase model(&context);
    ViewVolumeBase view(&context);
    model.InitModel();
    view.SetVolumeModel(&model);
    view.InitView();
    // Setting up model and view together sends the volume once, at 100. A second call from either
    // would make the list longer and fail here.
    EXPECT_EQ(*calls, QStringList{"SetVolume 1 100"});
    ASSERT_NE(view.Button(), nullptr);
    // Made at the button's first click, open under the button.
    EXPECT_EQ(view.Popup(), nullptr);
    view.Button()->click();
    ASSERT_NE(view.Popup(), nullptr);
    EXPECT_TRUE(view.Popup()->isVisible());
    // The popup's top edge is 7 pixels below the button: for a button 24 high that is 31 below the
    // button's own top.
    const QPoint under = view.Button()->mapToGlobal(QPoint(0, view.Button()->height() + 7));
    EXPECT_EQ(view.Popup()->pos().y(), under.y());

    // A drag reports once, at release.
    calls->clear();
    QSlider* slider = view.Popup()->Slider();
    // The drag is played by emitting the slider's signals by hand around two moves. The 60 passed
    // on the way must not reach the service, just the 30 it rests on at release.
    emit slider->sliderPressed();
    slider->setSliderPosition(60);
    slider->setSliderPosition(30);
    emit slider->sliderReleased();
    EXPECT_EQ(*calls, QStringList{"SetVolume 1 30"});

    calls->clear();
    view.Popup()->MuteButton()->click();
    view.Popup()->MuteButton()->click();
    // Each click sends one special value in place of a volume, a different one for the second
    // click. The slider's 30 is not sent again.
    EXPECT_EQ(*calls, (QStringList{"SetVolume 1 2147483647", "SetVolume 1 2147483646"}));

    // The button closes it again, and opens the same one.
    view.Button()->click();
    EXPECT_FALSE(view.Popup()->isVisible());
    VolumeWidget* first = view.Popup();
    view.Button()->click();
    EXPECT_EQ(view.Popup(), first);
    EXPECT_TRUE(first->isVisible());
    view.DestroyAllWnd();
    EXPECT_EQ(view.Popup(), nullptr);
}

TEST(SpeakerVolume, WithoutItsContainerThereIsNoButton)
{
    TestCourse course;
    TestUser user;
    TestContext context{&course, &user};
    BareRoomDialog room(&context);
    ViewVolumeBase view(&context);
    view.InitView();
    // No volume model was set either, so InitView has to manage without both.
    EXPECT_EQ(view.Button(), nullptr);
    // Nothing to open it under: no popup.
    view.OnVolumeBtnClicked();
    EXPECT_EQ(view.Popup(), nullptr);
}

// The volume button and the channel indicator fill their containers: the
// room shows them as it did when a layout of the container placed them, at
// each signal level and with the channel's number.
TEST(CaptionStatus, TheButtonsLookAsInTheirContainersOldLayouts)
{
    TestCourse course;
    TestUser user;
    TestContext context{&course, &user};
    BareRoomDialog room(&context);
    room.resize(400, 300);
    // The containers get no size here. The grabs below are compared with holders of 24x24 and
    // 34x24, so the views must give their containers those sizes themselves.
    const auto container = [&](const char* name, int x) {
        auto* widget = new QWidget(&room);
        widget->setObjectName(QString::fromLatin1(name));
        widget->move(x, 100);
        return widget;
    };
    QWidget* volume = container("room_right_widget_container_volume", 0);
    QWidget* channel = container("room_right_widget_container_sdk_channel", 50);
    ViewVolumeBase volumeView(&context);
    ViewChannelBase channelView(&context);
    // Shown before the views are set up, unlike in the fixture above. Qt does not show a child
    // added to a visible parent by itself, so the views have to do that.
    room.show();
    volumeView.InitView();
    channelView.InitView();

    // Rebuilds the old arrangement: a holder of fixed size whose layout, without margins or
    // spacing, places the child.
    const auto laidOut = [&](QWidget* child, const QSize& size, int x) {
        auto* old = new QWidget(&room);
        old->setFixedSize(size);
        old->move(x, 200);
        auto* row = new QHBoxLayout(old);
        row->setSpacing(0);
        row->setContentsMargins(0, 0, 0, 0);
        child->setParent(old);
        row->addWidget(child);
        // The room is already visible, so the holder needs its own show; that also shows the child
        // in it.
        old->show();
        return old;
    };
    auto* oldButton = new ImageColorButton();
    oldButton->setFixedSize(24, 24);
    oldButton->SetButtomImage(QStringLiteral(":/volume/res/image/volume/bk_sound.png"), false, false, false);
    QWidget* oldVolume = laidOut(oldButton, QSize(24, 24), 0);
    auto* oldIndicator = new ChannelWidget();
    QWidget* oldChannel = laidOut(oldIndicator, QSize(34, 24), 50);
    // Lets the layouts and other posted work finish before the grabs are taken.
    QCoreApplication::processEvents();

    ASSERT_NE(volumeView.Button(), nullptr);
    ASSERT_NE(channelView.Widget(), nullptr);
    EXPECT_TRUE(volumeView.Button()->isVisible());
    EXPECT_TRUE(channelView.Widget()->isVisible());
    EXPECT_EQ(volume->grab().toImage(), oldVolume->grab().toImage());
    for (int level = 0; level <= 3; ++level) {
        channelView.Widget()->SetChannelSignal(level);
        oldIndicator->SetChannelSignal(level);
        EXPECT_EQ(channel->grab().toImage(), oldChannel->grab().toImage()) << "level " << level;
    }
    channelView.Widget()->SetChannelLabelText(QStringLiteral("4"));
    channelView.Widget()->SetChannelLabelVisible(true);
    oldIndicator->SetChannelLabelText(QStringLiteral("4"));
    oldIndicator->SetChannelLabelVisible(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(channel->grab().toImage(), oldChannel->grab().toImage()) << "with the channel's number";
}

} // namespace
