// The caption bar's signalling status strip: what it shows when, the
// countdown and the reconnects, the reconnect link.
#include "ClientTestSupport.h"
#include "bus/BroadcastSignalManager.h"
#include "caption/MainCaptionFrame.h"
#include "caption/MainSystemMenu.h"
#include "caption/SvcStatusWidget.h"
#include "common/MainCommonBridge.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "records/QZUser.h"
#include "testsupport/TestEnv.h"
#include "thread/ThreadAffinity.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Drives three caption widgets (the status strip, the system menu and the bar that holds them)
// through injected callbacks instead of a live session. A test builds a small fixture, feeds it
// state changes, clicks or stored settings, then reads back recorded calls, visibility, signals or
// widths. The fixtures' callbacks read their flags when called, so a test can change an answer
// after the widget exists. DataProvider and IniManager are shared by the whole process: what a
// widget reads at construction must be set before it is built, and a user source on the stack must
// be taken out again before it dies.
struct StatusStrip
{
    StatusStrip()
    {
        widget.resize(400, 40);
        // Short intervals, so that the status changes the tests wait for fall well inside their
        // 3000 ms limits; tests that need the strip to hold still set long ones of their own.
        widget.SetIntervals(40, 2);
        widget.SetReconnect([this] { ++reconnects; });
        widget.SetServerReached([this] { return reached; });
        // A due retry asks this first and signs in only when the answer is no, so false by default
        // lets the retries go through.
        widget.SetOnline([] { return false; });
    }
    // Sends a release with no press before it, at a point in the widget's own coordinates.
    // sendEvent delivers before it returns, so a test can read the reconnect count on the next
    // line.
    void Release(const QPoint& at)
    {
        QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &release);
    }
    SvcStatusWidget widget;
    int reconnects = 0;
    // Whether the last sign-in got as far as the server. False makes a failed retry keep its first
    // wait while the outage is young, instead of doubling it.
    bool reached = true;
};

TEST(SvcStatus, ConnectedAfterSignInThenNothing)
{
    StatusStrip s;
    // Before sign-in the online state changes nothing.
    s.widget.OnOnlineStateChanged(EOnlineState(0));
    // Status 0 goes with a hidden strip, 1 with the connected notice and -1 with a lost
    // connection.
    EXPECT_EQ(s.widget.Status(), 0);
    EXPECT_FALSE(s.widget.isVisible());

    s.widget.SetLoginState(1);
    EXPECT_EQ(s.widget.Status(), 1);
    EXPECT_TRUE(s.widget.isVisible());
    // The connected notice goes away on a timer, so the event loop has to turn before the status
    // falls back to 0.
    EXPECT_TRUE(testsupport::WaitFor([&] { return s.widget.Status() == 0; }, 3000));
    EXPECT_FALSE(s.widget.isVisible());
}

TEST(SvcStatus, FailureCountsDownReconnectsAndRestarts)
{
    StatusStrip s;
    s.widget.SetLoginState(1);
    // Through the bus, as the signalling facade raises it.
    emit BroadcastSignalManager::GetInstance()->signal_IServiceQZCallback_OnOnlineStateChanged(
        EOnlineState(2));
    // Waiting for the status shows that the strip has connected itself to the bus; the other loss
    // tests mostly call its slot directly.
    EXPECT_TRUE(testsupport::WaitFor([&] { return s.widget.Status() == -1; }, 3000));
    // At least one, not exactly one: with intervals this short, more retries may fall due before
    // the condition is looked at.
    EXPECT_TRUE(testsupport::WaitFor([&] { return s.reconnects >= 1; }, 3000));
    // A positive countdown after a reconnect means the wait for the next retry is already running.
    EXPECT_GT(s.widget.Countdown(), 0);

    // Back online: connected again; signed out: hidden with the timers stopped.
    s.widget.OnOnlineStateChanged(EOnlineState(1));
    EXPECT_EQ(s.widget.Status(), 1);
    s.widget.OnOnlineStateChanged(EOnlineState(0));
    s.widget.SetLoginState(0);
    EXPECT_FALSE(s.widget.isVisible());
    // Looks at every QTimer the strip owns without naming them, so a timer added later is covered
    // too. One left running could sign in again after the user has signed out.
    for (QTimer* timer : s.widget.findChildren<QTimer*>()) {
        EXPECT_FALSE(timer->isActive());
    }
}

// A lost connection is said in a sentence that tells what to do, with the
// code kept for support, and the strip still holds it and the link.
TEST(SvcStatus, ALostConnectionSaysWhatToDoAndKeepsItsCode)
{
    // The sentence is compared with English words, so the translation has to be in place before
    // the strip makes its text.
    clienttest::InstallEnglish();
    StatusStrip s;
    // (A main window at 1.25 times its design width, less the caption's
    // other parts.)
    s.widget.resize(1252 - 580, 40);
    // A minute for both the interval and the retry delays keeps the next retry away while the text
    // and the link are measured.
    s.widget.SetIntervals(40, 60000);
    s.widget.SetRetryDelays(60000, 60000);
    s.widget.SetLoginState(1);
    // The code arrives with this state and the loss with the next call; the strip must keep the
    // first until the second makes it show the sentence.
    s.widget.OnSVCStateChanged(QZSVCState(0), 10014, QString());
    s.widget.OnOnlineStateChanged(EOnlineState(2));
    ASSERT_EQ(s.widget.Status(), -1);
    const QString text = s.widget.FailureText();
    EXPECT_TRUE(text.contains(QStringLiteral("check your network"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("Code: 10014"))) << text.toStdString();
    // Painting places the link, so the strip has to be drawn once before its area is read.
    s.widget.grab();
    const QRect link = s.widget.ReconnectArea();
    // The strip is 672 pixels wide here (1252 - 580). A longer sentence that pushes the link past
    // the right edge fails, and so does a link never placed, because QRect::contains is false for
    // a null rectangle.
    EXPECT_TRUE(s.widget.rect().contains(link)) << link.x() << "+" << link.width();
    EXPECT_GT(link.left(), s.widget.fontMetrics().horizontalAdvance(text));
}

TEST(SvcStatus, TheReconnectLinkWhereItWasLastDrawn)
{
    StatusStrip s;
    s.widget.SetIntervals(40, 60000);
    s.widget.SetLoginState(1);
    s.widget.OnSVCStateChanged(QZSVCState(0), 0, QString());
    // Set before the loss is reported, since the loss starts the first wait; the countdown of 60
    // below is these 60000 ms in seconds.
    s.widget.SetRetryDelays(60000, 60000);
    s.widget.OnOnlineStateChanged(EOnlineState(2));
    EXPECT_EQ(s.reconnects, 1) << "the first retry comes at once";
    s.widget.grab(); // paints, which places the link
    const QRect area = s.widget.ReconnectArea();
    ASSERT_FALSE(area.isEmpty());
    EXPECT_GT(area.left(), 21);

    s.Release(area.center());
    EXPECT_EQ(s.reconnects, 2);
    // A click signs in at once and starts the wait over from its full length.
    EXPECT_EQ(s.widget.Countdown(), 60);
    // Five pixels left of the link is outside it, so the count stays at 2.
    s.Release(QPoint(area.left() - 5, area.center().y()));
    EXPECT_EQ(s.reconnects, 2);

    // The area stays where it was drawn after the display changed.
    s.widget.OnOnlineStateChanged(EOnlineState(1));
    s.Release(area.center());
    EXPECT_EQ(s.reconnects, 3);
}

// A lost connection is retried at once, then after a wait that doubles up
// to its limit; a loss reported again while retrying changes nothing, and
// a connection back stops the retries.
TEST(SvcStatus, RetriesStartAtOnceAndBackOffToTheirLimit)
{
    StatusStrip s;
    s.widget.SetRetryDelays(20, 160);
    QElapsedTimer clock;
    QList<qint64> at;
    // Reports the loss from inside the retry. If the strip took that for a new loss, its retry at
    // once would call this again without end.
    s.widget.SetReconnect([&] {
        at.append(clock.elapsed());
        // Each failed sign-in reports the loss again.
        s.widget.OnOnlineStateChanged(EOnlineState(2));
    });
    s.widget.SetLoginState(1);
    // Started just before the loss, so the first entry is the time from the loss to the first
    // retry.
    clock.start();
    s.widget.OnOnlineStateChanged(EOnlineState(2));
    // Already one entry with no turn of the event loop: the first retry runs inside the call that
    // reports the loss, not from a timer.
    ASSERT_EQ(at.size(), 1);
    EXPECT_LT(at[0], 5);
    ASSERT_TRUE(testsupport::WaitFor([&] { return at.size() >= 7; }, 10000));
    // Waits of 20, 40, 80, then 160 ms (never shorter; a busy machine may
    // make them longer).
    const qint64 waits[] = {20, 40, 80, 160, 160, 160};
    for (int i = 0; i < 6; ++i) {
        EXPECT_GE(at[i + 1] - at[i], waits[i]) << i;
    }
    // The wait of 160 ms is shown as a whole second, rounded up, so the countdown does not read 0
    // while a retry is pending.
    EXPECT_EQ(s.widget.Countdown(), 1);
    s.widget.OnOnlineStateChanged(EOnlineState(1));
    const int made = at.size();
    for (QTimer* timer : s.widget.findChildren<QTimer*>()) {
        // The retry timer is the single-shot one. The others are left out because the connected
        // notice, just shown again, still needs time to run out.
        if (timer->isSingleShot()) {
            EXPECT_FALSE(timer->isActive());
        }
    }
    // A later loss starts again at once.
    s.widget.OnOnlineStateChanged(EOnlineState(2));
    // Exactly one more, and before the event loop turns: the connection that came back has ended
    // the earlier retries.
    EXPECT_EQ(at.size(), made + 1);
}

// The wait a failed retry leaves before the next one: a sign-in that found
// nothing listening keeps the first wait while the outage is younger than
// the longest wait (a server restarting is signed in to as soon as it is
// back), then backs off as one that reached the server always does.
TEST(SvcStatus, ARetryThatFoundNothingListeningKeepsTheFirstWaitForTheOutagesFirstSeconds)
{
    constexpr int kFirstMs = 20;
    constexpr int kLimitMs = 300;
    const struct
    {
        bool reached;
        const char* what;
    } rows[] = {{true, "the server answered"}, {false, "nothing listened"}};
    for (const auto& row : rows) {
        StatusStrip s;
        s.reached = row.reached;
        s.widget.SetRetryDelays(kFirstMs, kLimitMs);
        QTimer* retry = nullptr;
        QElapsedTimer clock;
        // Each retry's wait as the failure left it, and when it failed.
        QList<QPair<qint64, int>> waits;
        // Fails the sign-in before returning, so the strip has already chosen its next wait when
        // the timers are looked at.
        s.widget.SetReconnect([&] {
            s.widget.OnSVCStateChanged(QZ_SVC_FAILED, 10014, QString());
            for (QTimer* timer : s.widget.findChildren<QTimer*>()) {
                retry = timer->isSingleShot() ? timer : retry;
            }
            // -1 records that no retry was waiting after the failure; it matches no expected wait
            // and so fails the comparison.
            waits.append({clock.elapsed(), retry != nullptr && retry->isActive() ? retry->interval() : -1});
        });
        s.widget.SetLoginState(1);
        clock.start();
        s.widget.OnOnlineStateChanged(EOnlineState(2));
        // The run ends when a wait reaches the limit, which in both rows is the last step of the
        // doubling.
        ASSERT_TRUE(
            testsupport::WaitFor([&] { return !waits.isEmpty() && waits.last().second == kLimitMs; }, 10000))
            << row.what;
        QList<int> growth;
        for (const auto& wait : waits) {
            // A server that answered makes every wait part of the doubling. With nothing
            // listening, waits left in the first 300 ms must be the steady 20, and only later ones
            // belong to it.
            if (row.reached || wait.first >= kLimitMs) {
                growth << wait.second;
            } else {
                EXPECT_EQ(wait.second, kFirstMs) << row.what << " at " << wait.first << " ms";
            }
        }
        // Doubling from the first wait to the limit.
        const QList<int> doubled{kFirstMs, 40, 80, 160, kLimitMs};
        // Only the last five are compared. The clock starts a moment before the outage does, so a
        // retry on the 300 ms edge can add one more steady 20 in front. The last step is 300
        // because 320 would pass the limit.
        EXPECT_EQ(growth.mid(growth.size() - doubled.size()), doubled) << row.what;
        if (row.reached) {
            EXPECT_EQ(growth, doubled);
        } else {
            // Retries 20 ms apart would fit about fifteen times into the first 300 ms; asking for
            // three leaves room for a slow machine.
            EXPECT_GE(waits.size() - growth.size(), 3) << "steady retries while nothing listened";
        }
    }
}

// A sign-in that succeeds in the same pass of the event loop as the retry
// that falls due: its news of the connection is queued behind that retry.
// The retry asks the session and signs in no second time (a second sign-in
// enters the class again and holds its chat back a second).
TEST(SvcStatus, ARetryDueAsTheSignInSucceedsSignsInNoSecondTime)
{
    StatusStrip s;
    constexpr int kRetryMs = 50;
    s.widget.SetRetryDelays(kRetryMs, kRetryMs);
    bool online = false;
    int signIns = 0;
    s.widget.SetReconnect([&] { ++signIns; });
    s.widget.SetOnline([&] { return online; });
    s.widget.SetLoginState(1);
    s.widget.OnOnlineStateChanged(EOnlineState(2));
    ASSERT_EQ(signIns, 1);
    // The sign-in's answer comes just before the retry's time; the session
    // is up at once, its news goes out queued, as from the sign-in's
    // callback.
    QTimer::singleShot(kRetryMs - 10, [&] {
        online = true;
        // Posted rather than emitted directly: a direct emit would reach the strip before the
        // retry and cancel it, and the case under test would not arise.
        PostToObjectThread(BroadcastSignalManager::GetInstance(), [] {
            emit BroadcastSignalManager::GetInstance()->signal_IServiceQZCallback_OnOnlineStateChanged(
                EOnlineState(1));
        });
    });
    // A busy thread meets both times in one pass.
    QElapsedTimer busy;
    busy.start();
    // Spins without handling events. Waiting in an event loop would let the 40 ms timer and its
    // news through before the retry fell due.
    while (busy.elapsed() < testsupport::Quiet(kRetryMs * 2)) {
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return s.widget.Status() == 1; }, 3000));
    EXPECT_EQ(signIns, 1);
}

// A signed-in user whose role style is the one thing that varies. DataProvider is given a plain
// pointer to it, so each test sets the source back to null before the object goes.
class User : public IQZUserSource
{
public:
    explicit User(int roleStyle)
    {
        m_user.ParseUserInfo(QJsonObject{{"nickName", "teacher1"},
                                         {"userImg", "teacher1.png"},
                                         {"type", "tea"},
                                         {"chatToken", "token-teacher1"},
                                         {"relId", qint64(30001)},
                                         {"roleStyle", roleStyle}});
    }
    quint64 GetCurrentUserID() const override { return m_user.GetRelId(); }
    const IQZUser* GetQZUser() const override { return &m_user; }

private:
    QZUser m_user;
};

struct MenuCalls
{
    QStringList calls;
    QString asked;
    // What the question returns: with 1 the switch of user stops there, with 2 it goes on to log
    // out.
    int answer = 0;
    bool inClass = false;
    MainSystemMenu::Actions Actions()
    {
        MainSystemMenu::Actions a;
        a.checkUpdate = [this] { calls << "update"; };
        a.openSettings = [this] {
            calls << "settings";
            return true;
        };
        a.openDemoClass = [this] { calls << "demo"; };
        a.ask = [this](const QString&, const QString&, const QString&, const QString& text) {
            asked = text;
            return answer;
        };
        a.hasRoom = [this] { return inClass; };
        a.logout = [this] { calls << "logout"; };
        a.quit = [this] { calls << "quit"; };
        return a;
    }
};

// Lists the entries in the order of the menu's object tree, so comparing the joined names checks
// their order as well as which exist.
QStringList EntryNames(const MainSystemMenu& menu)
{
    QStringList names;
    for (const MenuPushButton* entry : menu.findChildren<MenuPushButton*>()) {
        names << entry->objectName();
    }
    return names;
}

TEST(SystemMenu, EntriesByRoleStyle)
{
    const QStringList plain = {"pushButtonUpdate", "pushButtonSysconfig", "pushButtonSwitch",
                               "pushButtonQuit"};
    const QStringList demo = {"pushButtonUpdate", "pushButtonSysconfig", "pushButton1V1Demo",
                              "pushButtonSwitch", "pushButtonQuit"};
    const std::pair<int, QStringList> cases[] = {{0, plain}, {2, plain}, {1, demo},   {4, demo},
                                                 {6, demo},  {7, demo},  {126, demo}, {5, plain}};
    for (const auto& c : cases) {
        User user(c.first);
        // Must come before the menu is built: the constructor decides from the user's role style
        // whether the demo entry exists.
        DataProvider::GetInstance()->SetUserSource(&user);
        MenuCalls calls;
        MainSystemMenu menu(nullptr, calls.Actions());
        EXPECT_EQ(EntryNames(menu).join(',').toStdString(), c.second.join(',').toStdString()) << c.first;
        DataProvider::GetInstance()->SetUserSource(nullptr);
    }
    // Nobody signed in: no mock classroom.
    MenuCalls calls;
    MainSystemMenu menu(nullptr, calls.Actions());
    EXPECT_EQ(EntryNames(menu).join(',').toStdString(), plain.join(',').toStdString());
}

TEST(SystemMenu, EntriesActAndAReleaseAnywhereClicks)
{
    // Role style 6 is one of those that get the demo entry, which is clicked below.
    User user(6);
    DataProvider::GetInstance()->SetUserSource(&user);
    MenuCalls calls;
    MainSystemMenu menu(nullptr, calls.Actions());
    // The menu keeps the entries it was built with, so the source can go while the menu is still
    // in use.
    DataProvider::GetInstance()->SetUserSource(nullptr);
    auto entry = [&menu](const char* name) { return menu.findChild<MenuPushButton*>(name); };

    // Pressed, then released outside the entry: still a click.
    QTest::mousePress(entry("pushButtonUpdate"), Qt::LeftButton);
    EXPECT_TRUE(entry("pushButtonUpdate")->IsPressed());
    // The point lies outside the entry. A plain Qt button drops the click when released there, so
    // the entry has to handle the release itself.
    QTest::mouseRelease(entry("pushButtonUpdate"), Qt::LeftButton, Qt::NoModifier, QPoint(-20, -20));
    EXPECT_FALSE(entry("pushButtonUpdate")->IsPressed());
    entry("pushButtonSysconfig")->click();
    // Takes the same path as the settings entry, which is why "settings" is expected twice in a
    // row.
    menu.ShowSystemConfig();
    entry("pushButton1V1Demo")->click();
    entry("pushButtonQuit")->click();
    EXPECT_EQ(calls.calls, QStringList({"update", "settings", "settings", "demo", "quit"}));

    // Switching user asks first; the text says whether a class is open.
    calls.calls.clear();
    calls.answer = 1;
    entry("pushButtonSwitch")->click();
    // Compared through the menu's own tr, so the check holds whether or not a translation is
    // installed.
    EXPECT_EQ(calls.asked, MainSystemMenu::tr("#TIP_SWITCH_USER_PROGRAM"));
    EXPECT_TRUE(calls.calls.isEmpty());
    calls.inClass = true;
    calls.answer = 2;
    entry("pushButtonSwitch")->click();
    EXPECT_EQ(calls.asked, MainSystemMenu::tr("#TIP_SWITCH_USER_IN_CLASS_PROGRAM"));
    EXPECT_EQ(calls.calls, QStringList({"logout"}));
}

TEST(SystemMenu, EntryWidthIsFixedOnTheFirstPaint)
{
    const QRect s0(0, 0, 32, 32), s1(32, 0, 32, 32), s2(64, 0, 32, 32), s3(96, 0, 32, 32);
    MenuPushButton rtl(QRect(108, 0, 32, 32), QRect(0, 0, 100, 32), QString(), s0, s1, s2, s3, nullptr, true);
    rtl.setText("Quit");
    rtl.grab();
    // The width equals the first rectangle's right(), 108 + 32 - 1 = 139, whatever the text.
    EXPECT_EQ(rtl.width(), 139);

    MenuPushButton ltr(QRect(0, 0, 32, 32), QRect(40, 0, 224, 32), QString(), s0, s1, s2, s3, nullptr, false);
    ltr.setText("Quit");
    ltr.resize(300, 32);
    // The first paint replaces the 300 set above with a width between 40, where the text rectangle
    // starts, and 264, where it ends (40 + 224).
    ltr.grab();
    const int first = ltr.width();
    EXPECT_GT(first, 40);
    EXPECT_LT(first, 264);
    ltr.setText("A much longer text than before");
    ltr.grab();
    // A longer text after that paint leaves the width alone, so the text has to be set before the
    // entry is first drawn.
    EXPECT_EQ(ltr.width(), first);
}

struct Caption
{
    QStringList calls;
    bool inClass = false;
    bool webClass = false;
    bool grading = false;
    // Declared before the bar, which is given a pointer to it: members are destroyed in reverse
    // order, so the bar goes first.
    QWidget window;
    std::unique_ptr<MainCaptionFrame> bar;

    // Separate from construction so that a test can first set the stored settings the bar reads
    // while being built. Without a beauty window that action stays empty, which is how the bar
    // learns that it has none to open.
    void Make(bool beautyWindow = true)
    {
        MainCaptionFrame::Actions a;
        a.hasRoom = [this] { return inClass; };
        a.webClassVisible = [this] { return webClass; };
        a.speechGradingOpen = [this] { return grading; };
        a.tip = [this](const QString&, const QString&, const QString& text) { calls << "tip " + text; };
        a.deviceCheck = [this] { calls << "check"; };
        a.deviceSetting = [this](const QPoint&, bool) { calls << "setting"; };
        a.closeDeviceSetting = [this] { calls << "close setting"; };
        if (beautyWindow) {
            a.beautySettings = [this](QWidget*) { calls << "beauty"; };
        }
        a.makeVerBack = [](QWidget*) { return nullptr; };
        bar = std::make_unique<MainCaptionFrame>(&window, nullptr, a, MenuCalls().Actions());
        bar->resize(1000, 40);
    }
    // Names the bar's own buttons that would show if the bar did. isVisibleTo answers for a bar
    // never put on screen, and taking direct children only leaves out buttons nested in other
    // widgets.
    QStringList Visible() const
    {
        QStringList names;
        for (const QPushButton* button :
             bar->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (button->isVisibleTo(bar.get())) {
                names << button->objectName();
            }
        }
        return names;
    }
};

TEST(CaptionBar, ButtonsFollowTheSignInState)
{
    Caption c;
    c.Make();
    EXPECT_EQ(c.Visible().join(',').toStdString(), "button_min_frame,button_max_frame_,button_close_frame");
    c.bar->SetLoginState(1);
    EXPECT_EQ(c.Visible().join(',').toStdString(),
              "button_device_setting_,button_refresh_timeTable_,button_system_menu,button_min_frame,"
              "button_max_frame_,button_close_frame");
    EXPECT_TRUE(c.bar->StatusWidget()->isVisibleTo(c.bar.get()));
    c.bar->SetProtectEyesVisible(true);
    c.bar->SetBeautyVisible(true);
    // Signing out hides the two entries just switched on as well as the ordinary ones.
    c.bar->SetLoginState(0);
    EXPECT_EQ(c.Visible().join(',').toStdString(), "button_min_frame,button_max_frame_,button_close_frame");

    // The status strip spans the middle of the bar.
    c.bar->show();
    c.bar->resize(900, 40);
    // The strip gets what the other parts leave: 900 - 580 = 320, with 278 of the 580 to its left
    // and 302 to its right.
    EXPECT_EQ(c.bar->StatusWidget()->width(), 320);
    EXPECT_EQ(c.bar->StatusWidget()->x(), 278);
}

// The entry shows to a user allowed beauty only where it opens a window.
TEST(CaptionBar, TheBeautyEntryShowsOnlyWhereItOpensAWindow)
{
    // A std::function equals nullptr when it is empty, so this checks that the program's own
    // actions do bring a beauty window.
    EXPECT_NE(MainCaptionFrame::Actions::Defaults().beautySettings, nullptr);
    for (const bool opens : {false, true}) {
        Caption c;
        c.Make(opens);
        c.bar->SetLoginState(1);
        c.bar->SetBeautyVisible(true);
        auto* entry = c.bar->findChild<QPushButton*>(QStringLiteral("button_beauty_"));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->isVisibleTo(c.bar.get()), opens);
        if (opens) {
            entry->click();
            EXPECT_EQ(c.calls, QStringList({"beauty"}));
        }
    }
}

// The program's own beauty entry opens the beauty settings window over the
// per-user settings the beauty processor reads: it shows what is stored
// (or what the processor takes without a value) and writes each change at
// once, while the window is still open.
TEST(CaptionBar, TheBeautyEntryOpensTheSettingsWindowThatWritesTheProcessorsSettings)
{
    IniManager::SetSubConfigIniValue(QStringLiteral("/ShapingConfig/smile"), QStringLiteral("15"));
    IniManager::SetSubConfigIniValue(QStringLiteral("/FilterConfig/filter_id"), QStringLiteral("2"));
    QWidget window;
    MainCaptionFrame::Actions actions = MainCaptionFrame::Actions::Defaults();
    actions.makeVerBack = [](QWidget*) { return nullptr; };
    MainCaptionFrame bar(&window, nullptr, actions, MenuCalls().Actions());
    bar.SetLoginState(1);
    bar.SetBeautyVisible(true);
    auto* entry = bar.findChild<QPushButton*>(QStringLiteral("button_beauty_"));
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->isVisibleTo(&bar));

    // Filled while the settings window is open and checked after it has closed. The starting
    // values match no expectation, so a window that is never found fails the test.
    struct Seen
    {
        bool window = false;
        int smile = -1;
        int smooth = -1;
        int filter = -1;
        QString smoothWritten;
        QString filterWritten;
    } seen;
    // Queued before the click because the window is modal and the click returns only once it
    // closes; the check then runs in the window's own event loop.
    QTimer::singleShot(0, [&] {
        QDialog* settings = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("BeautySettingsWindow") && top->isVisible()) {
                settings = qobject_cast<QDialog*>(top);
            }
        }
        if (settings == nullptr) {
            return;
        }
        seen.window = settings->isModal();
        auto* smile = settings->findChild<QSlider*>(QStringLiteral("slider_ShapingConfig_smile"));
        auto* smooth = settings->findChild<QSlider*>(QStringLiteral("slider_BeautyConfig_smooth"));
        auto* filter = settings->findChild<QComboBox*>(QStringLiteral("combo_FilterConfig_filter_id"));
        auto* close = settings->findChild<QPushButton*>(QStringLiteral("button_close"));
        if (smile == nullptr || smooth == nullptr || filter == nullptr || close == nullptr) {
            // Closes the window even when a control is missing, otherwise the click below would
            // never return.
            settings->reject();
            return;
        }
        seen.smile = smile->value();
        seen.smooth = smooth->value();
        seen.filter = filter->currentIndex();
        smooth->setValue(80);
        filter->setCurrentIndex(4);
        // Read back before the close button is pressed, which shows that the change itself writes
        // the setting and not the closing.
        IniManager::GetSubConfigIniValue(QStringLiteral("/BeautyConfig/smooth"), QString(),
                                         seen.smoothWritten);
        IniManager::GetSubConfigIniValue(QStringLiteral("/FilterConfig/filter_id"), QString(),
                                         seen.filterWritten);
        close->click();
    });
    entry->click();
    EXPECT_TRUE(seen.window);
    EXPECT_EQ(seen.smile, 15);
    // No smooth value was stored above, so 35 is what the window shows without one.
    EXPECT_EQ(seen.smooth, 35);
    EXPECT_EQ(seen.filter, 2);
    EXPECT_EQ(seen.smoothWritten, QStringLiteral("80"));
    EXPECT_EQ(seen.filterWritten, QStringLiteral("4"));
}

TEST(CaptionBar, DevicePictureFromTheSettingThenTheBridge)
{
    const std::pair<const char*, bool> cases[] = {
        {"1", true}, {"0", false}, {"yes", false}, {nullptr, false}};
    for (const auto& t : cases) {
        // Written before the bar is built, which reads it then. Only "1" counts as normal; "0",
        // "yes" and an empty value do not.
        IniManager::SetConfigIniValue("/AUTOTEST/ISTESTOK", t.first ? t.first : "");
        Caption c;
        c.Make();
        EXPECT_EQ(c.bar->IsDeviceSettingNormal(), t.second) << (t.first ? t.first : "none");
        // Sends the opposite of what the setting gave, so every case has to change and a bar that
        // ignores the bridge fails.
        emit MainCommonBridge::GetInstance()->UpdateDeviceSettingStatusSignal(!t.second);
        EXPECT_EQ(c.bar->IsDeviceSettingNormal(), !t.second);
    }
}

TEST(CaptionBar, CloseFollowsTheQuitOption)
{
    struct Case
    {
        const char* option;
        bool inClass;
        const char* outcome;
    };
    // Option 2 keeps the program running: a tip while in class, the tray otherwise. The other
    // values close it, in class or not, and so does text that is no number.
    const Case cases[] = {
        {"2", true, "tip"},   {"2", false, "tray"},  {"0", false, "close"},
        {"1", true, "close"}, {"x", false, "close"},
    };
    for (const Case& t : cases) {
        IniManager::SetSubConfigIniValue("/CLOSE_QZ/QuitOption", t.option);
        Caption c;
        c.inClass = t.inClass;
        c.Make();
        QSignalSpy tray(c.bar.get(), &CaptionBarBase::MinimizeToTraySignal);
        QSignalSpy close(c.bar.get(), &CaptionBarBase::emitCloseMainWnd);
        c.bar->OnCloseFrame();
        const QString outcome = !c.calls.isEmpty() ? "tip"
                                : tray.count()     ? "tray"
                                : close.count()    ? "close"
                                                   : "";
        EXPECT_EQ(outcome.toStdString(), t.outcome) << t.option << " in class " << t.inClass;
        // Exactly one of the three happened. The choice above stops at the first match and would
        // hide a second.
        EXPECT_EQ(tray.count() + close.count() + c.calls.size(), 1);
    }
}

TEST(CaptionBar, DeviceButtonByCircumstanceAndRole)
{
    struct Case
    {
        const char* what;
        bool inClass, webClass, grading;
        int role;
        const char* call;
        int stateChanges;
        // The common config.ini's "/DEVICE_SETTING/TeacherDialog".
        const char* teacherDialog = "";
    };
    // A class, an open web class or speech grading stops the button before any state change, and
    // only grading says why. Otherwise role 1 gets the check unless the teacher dialog setting is
    // "1", and role 2 gets the settings either way.
    const Case cases[] = {
        {"in class", true, false, false, 2, "", 0},
        {"web class open", false, true, false, 2, "", 0},
        {"speech grading", false, false, true, 2, "tip", 0},
        {"role 1", false, false, false, 1, "check", 2},
        {"role 2", false, false, false, 2, "setting", 2},
        {"role 1, teacher dialog", false, false, false, 1, "setting", 2, "1"},
        {"role 1, teacher dialog 0", false, false, false, 1, "check", 2, "0"},
        {"role 2, teacher dialog", false, false, false, 2, "setting", 2, "1"},
    };
    for (const Case& t : cases) {
        IniManager::SetCommonConfigIniValue(QStringLiteral("/DEVICE_SETTING/TeacherDialog"),
                                            QString::fromLatin1(t.teacherDialog));
        User user(t.role);
        DataProvider::GetInstance()->SetUserSource(&user);
        Caption c;
        c.inClass = t.inClass;
        c.webClass = t.webClass;
        c.grading = t.grading;
        c.Make();
        QSignalSpy changes(c.bar.get(), &CaptionBarBase::sigDeviceSettingStateChange);
        c.bar->OnDeviceSetting();
        // Taken out before the ASSERT below, which can leave the function while the user is still
        // on the stack.
        DataProvider::GetInstance()->SetUserSource(nullptr);
        IniManager::SetCommonConfigIniValue(QStringLiteral("/DEVICE_SETTING/TeacherDialog"), QString());
        // Keeps the first word only, so a tip matches whatever its text says.
        EXPECT_EQ(c.calls.join(',').section(' ', 0, 0).toStdString(), t.call) << t.what;
        // An ASSERT because the two entries are read by index next: true when the dialog opens,
        // false once it is done, both before OnDeviceSetting returns.
        ASSERT_EQ(changes.count(), t.stateChanges) << t.what;
        if (t.stateChanges == 2) {
            EXPECT_TRUE(changes.at(0).at(0).toBool());
            EXPECT_FALSE(changes.at(1).at(0).toBool());
        }
    }
}

// One of maximise and restore shows, the one that changes the window's
// state as it is now, whoever changed it; the remembered state too, taken
// by a window not shown yet. Each says what it does.
TEST(CaptionBar, MaximiseOrRestoreFollowsTheWindowsState)
{
    // Joins the names of those that show: both would give "maxrestore" and neither an empty
    // string, so one comparison also proves that exactly one is there.
    const auto shown = [](Caption& c) {
        const QStringList visible = c.Visible();
        return QString(visible.contains(QStringLiteral("button_max_frame_")) ? "max" : "") +
               (visible.contains(QStringLiteral("button_restore_frame_")) ? "restore" : "");
    };
    for (const bool remembered : {true, false}) {
        DataProvider::GetInstance()->SetWindowMaxStatus(remembered);
        Caption c;
        c.Make();
        c.window.show();
        ASSERT_EQ(c.window.isMaximized(), remembered);
        EXPECT_EQ(shown(c), remembered ? "restore" : "max") << remembered;
        // The state is changed on the window and not with the buttons, so the bar has to follow
        // the window's own state changes.
        c.window.showNormal();
        EXPECT_EQ(shown(c), "max") << remembered;
        c.window.showMaximized();
        EXPECT_EQ(shown(c), "restore") << remembered;
        c.window.setWindowState(Qt::WindowNoState);
        EXPECT_EQ(shown(c), "max") << remembered;
        for (const char* name : {"button_max_frame_", "button_restore_frame_"}) {
            EXPECT_FALSE(c.bar->findChild<QWidget*>(QLatin1String(name))->toolTip().isEmpty()) << name;
        }
    }
    DataProvider::GetInstance()->SetWindowMaxStatus(false);
}

TEST(CaptionBar, DoubleClickOnlyAfterAMaximisedSync)
{
    Caption c;
    DataProvider::GetInstance()->SetWindowMaxStatus(false);
    c.Make();
    c.window.showNormal();
    // Nothing remembered as maximised yet, so the double click leaves the window as it is.
    QTest::mouseDClick(c.bar.get(), Qt::LeftButton);
    EXPECT_FALSE(c.window.isMaximized());

    DataProvider::GetInstance()->SetWindowMaxStatus(true);
    // Storing the status alone does not touch the window; this call applies it, and from then on a
    // double click restores the window.
    c.bar->SyncWindowMaxStatus(false);
    EXPECT_TRUE(c.window.isMaximized());
    QTest::mouseDClick(c.bar.get(), Qt::LeftButton);
    EXPECT_FALSE(c.window.isMaximized());
    DataProvider::GetInstance()->SetWindowMaxStatus(false);
}

} // namespace
