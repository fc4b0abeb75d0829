// Message boxes driven the way a user would: buttons clicked from a timer
// while the box's own loop runs, countdowns, and parents that go away
// while a box is open.
#include "testsupport/TestEnv.h"
#include "widgets/ImageColorButton.h"
#include "widgets/MaskMessageBox.h"
#include "widgets/MsgBoxDialog.h"
#include "widgets/RoomBox.h"
#include "widgets/StudentMessageBox.h"
#include "widgets/WidgetEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Opens message boxes over a 640 by 480 parent window, acts on them as a user would and checks
// their answers and geometry. A modal call does not return until its box ends, so a test first
// arms WhenShown and then makes the call; the timer finds the box by object name inside that loop
// and clicks, rejects or deletes the parent. A non-modal box is up when its call returns, so it is
// looked up with FindShown, and WaitGone watches it go. BoxTest holds the parent in a pointer that
// clears itself, because several tests destroy it halfway.
QWidget* FindShown(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

// Runs `act` once a top-level window of that name is shown (while a modal
// loop spins).
void WhenShown(const QString& name, std::function<void(QWidget*)> act)
{
    // Arm this before the call that opens the box: nothing after a modal call runs until the box
    // has closed.
    auto* poll = new QTimer();
    poll->setInterval(10);
    // Everything is captured by value, since WhenShown has returned long before the timer first
    // fires.
    QObject::connect(poll, &QTimer::timeout, [poll, name, act] {
        if (QWidget* w = FindShown(name)) {
            // Stopped before `act`, so that an action which spins the event loop is not started a
            // second time. The timer is deleted later and not here, because this very lambda, with
            // the `act` it holds, belongs to the timer's connection.
            poll->stop();
            poll->deleteLater();
            act(w);
        }
    });
    poll->start();
}

void ClickChild(QWidget* w, const char* name)
{
    auto* button = w->findChild<QPushButton*>(name);
    // A fatal assertion returns from this function only; the calling test goes on. It also needs a
    // function that returns void.
    ASSERT_NE(button, nullptr) << name;
    button->click();
}

// Deferred deletions only run when control returns to an event loop, so
// the wait delivers them itself.
template <typename T> bool WaitGone(const QPointer<T>& object)
{
    return testsupport::WaitFor(
        [&object] {
            // The null receiver delivers the pending deletions of every object in this thread, not
            // only those of the one waited for.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return object.isNull();
        },
        2000);
}

class BoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent_ = new QWidget();
        // Tests below work out box positions from these numbers, so a change here moves their
        // expected values too.
        parent_->setGeometry(50, 60, 640, 480);
        parent_->show();
    }
    void TearDown() override
    {
        // Null when a test has already destroyed the parent, and deleting null does nothing. Boxes
        // still parented to it go with it.
        delete parent_.data();
        WidgetEnv::Reset();
        // Deletions still queued are carried out now, so none of them runs in the middle of the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QPointer<QWidget> parent_;
};

// Counts the "blocked by a modal window" events Qt sends a window.
class BlockedCount : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked) {
            ++count;
        }
        // False lets the event go on to the window: the filter counts and does not interfere.
        return false;
    }
};

// A box blocks the window it is opened over and no other: another window of
// the program (the tray icon's, say) takes input while it is up. A box
// with a parent runs through the guard; a parentless one is named modal
// over a window before it is shown.
TEST_F(BoxTest, ABoxBlocksItsOwnWindowNotTheWholeProgram)
{
    QWidget other;
    other.setGeometry(700, 60, 200, 100);
    other.show();
    BlockedCount overCount;
    BlockedCount otherCount;
    parent_->installEventFilter(&overCount);
    other.installEventFilter(&otherCount);
    for (const bool parentless : {false, true}) {
        SCOPED_TRACE(parentless ? "parentless box" : "box over its parent");
        // Both counters start again for each turn, or the events of the first box would satisfy
        // the check for the second.
        overCount.count = 0;
        otherCount.count = 0;
        auto* box = new QDialog(parentless ? nullptr : parent_.data());
        box->setObjectName(QStringLiteral("modality_box"));
        if (parentless) {
            MakeWindowModal(box, parent_);
        }
        WhenShown(QStringLiteral("modality_box"), [this, &overCount, &otherCount](QWidget* shown) {
            EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
            // The window handle exists only once the native window is made, which is why the
            // transient parent is read while the box is shown.
            ASSERT_NE(shown->windowHandle(), nullptr);
            EXPECT_EQ(shown->windowHandle()->transientParent(), parent_->windowHandle());
            EXPECT_GE(overCount.count, 1) << "the window it is opened over is blocked";
            EXPECT_EQ(otherCount.count, 0) << "another window of the program is not";
            // Ends the box's loop; without it RunRoomBox below would not return.
            static_cast<QDialog*>(shown)->reject();
        });
        EXPECT_FALSE(RunRoomBox(nullptr, box).Gone());
    }
    // parent_ lives on until TearDown, while the counter ends with this function.
    parent_->removeEventFilter(&overCount);
}

// A parentless box stands over a window of the program whatever the focus:
// with no window active at its show (the program not yet given the focus)
// and none named, or the one named gone, it is transient for the main
// window, never for none (on X11 that lets it fall under the window it
// blocks).
TEST_F(BoxTest, AParentlessBoxStandsOverTheMainWindowWhenNoneIsActive)
{
    // The object names serve the failure message alone, which tells which window the box was put
    // over.
    parent_->windowHandle()->setObjectName(QStringLiteral("main"));
    QWidget small;
    small.setGeometry(700, 60, 200, 100);
    small.show();
    small.windowHandle()->setObjectName(QStringLiteral("small"));
    // Larger than the main window (900 by 700 against 640 by 480) but never shown, so a choice by
    // size that ignored visibility would pick it and fail.
    QWidget hidden;
    hidden.setGeometry(700, 200, 900, 700);
    const struct
    {
        const char* what;
        QWidget* over;
    } cases[] = {{"none active, none named", nullptr}, {"the named window is not shown", &hidden}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* box = new QDialog();
        box->setObjectName(QStringLiteral("unparented_box"));
        MakeWindowModal(box, c.over);
        // The windows' own activations first: then none is active.
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(nullptr);
        // A precondition of the case: were a window still active, the box could be put over that
        // one and the fallback would go untested.
        ASSERT_EQ(QApplication::activeWindow(), nullptr);
        QWindow* seen = nullptr;
        WhenShown(QStringLiteral("unparented_box"), [&seen](QWidget* shown) {
            // Noted inside the loop and compared after it, since the box may be gone by then. No
            // handle and no transient parent both end up as null.
            seen = shown->windowHandle() ? shown->windowHandle()->transientParent() : nullptr;
            static_cast<QDialog*>(shown)->reject();
        });
        EXPECT_FALSE(RunRoomBox(nullptr, box).Gone());
        EXPECT_EQ(seen, parent_->windowHandle())
            << "the largest shown window, the main one, not "
            << (seen != nullptr ? seen->objectName().toStdString() : std::string("none"));
    }
    // A box made as a plain window becomes a dialog to the window system
    // (only a dialog is a transient there), frameless as it was.
    QWidget plain(nullptr, Qt::Window | Qt::FramelessWindowHint);
    plain.resize(100, 80);
    MakeWindowModal(&plain, parent_);
    plain.show();
    // The type is compared by windowType(), which leaves the hints out; the frameless hint is a
    // separate bit and is tested in the flags.
    EXPECT_EQ(plain.windowType(), Qt::Dialog);
    EXPECT_TRUE(plain.windowFlags().testFlag(Qt::FramelessWindowHint));
    ASSERT_NE(plain.windowHandle(), nullptr);
    EXPECT_EQ(plain.windowHandle()->transientParent(), parent_->windowHandle());
}

TEST_F(BoxTest, ModalBoxAnswersTheClickedButtonOrZeroOnEscape)
{
    WhenShown("ModalMaskMessageBox", [](QWidget* box) {
        // The mask covers the parent exactly. The parent is a top-level window, so its geometry is
        // already in screen coordinates.
        EXPECT_EQ(box->geometry(), QRect(50, 60, 640, 480));
        auto* panel = box->findChild<QWidget*>("message_box_widget");
        ASSERT_NE(panel, nullptr);
        // The panel is centred in the mask: (640 - 400) / 2 = 120 and (480 - 280) / 2 = 100.
        EXPECT_EQ(panel->geometry(), QRect(120, 100, 400, 280));
        // highlightFirst false: the second button is the primary one.
        EXPECT_TRUE(
            box->findChild<QPushButton*>("pushButtonMaskMessageBox2")->styleSheet().contains("button_bk_1"));
        EXPECT_TRUE(
            box->findChild<QPushButton*>("pushButtonMaskMessageBox1")->styleSheet().contains("button_bk_2"));
        ClickChild(box, "pushButtonMaskMessageBox2");
    });
    EXPECT_EQ(IMaskMessageBox::CreateModalMaskMessageBox("Title", "Text", "Yes", "No", false, parent_), 2);

    // Rejecting is what Escape does to a dialog. It answers 0, which neither button gives,
    // whichever of them is highlighted.
    WhenShown("ModalMaskMessageBox", [](QWidget* box) { static_cast<QDialog*>(box)->reject(); });
    EXPECT_EQ(IMaskMessageBox::CreateModalMaskMessageBox("Title", "Text", "Yes", "No", true, parent_), 0);
}

TEST_F(BoxTest, ParentDestroyedDuringTheLoopAnswersZero)
{
    // The box is destroyed along with its parent while its own loop is still running, so the call
    // has to notice that and answer 0 without reading the box.
    WhenShown("ModalMaskMessageBox", [this](QWidget*) { delete parent_.data(); });
    EXPECT_EQ(IMaskMessageBox::CreateModalMaskMessageBox("T", "X", "A", "B", true, parent_), 0);
    EXPECT_TRUE(parent_.isNull());

    parent_ = new QWidget();
    parent_->show();
    WhenShown("ModalMaskMessageBox", [this](QWidget*) { delete parent_.data(); });
    // The zero also tells this end from a finished countdown, which answers 1; the five seconds
    // are far from over when the parent goes.
    EXPECT_EQ(IMaskMessageBox::CreateTimerModalMaskMessageBox("T", "X", "A", "B", true, 5, parent_), 0);

    parent_ = new QWidget();
    parent_->show();
    WhenShown("StudentMessageMask", [this](QWidget*) { delete parent_.data(); });
    EXPECT_EQ(IStudentMessageBox::CreateModleStudentMessageBox(true, "L", "R", "T", "X", 1, parent_,
                                                               Qt::AlignCenter, 558, 290),
              0);
}

TEST_F(BoxTest, CountdownShowsEachSecondAndAnswersOneAtTheEnd)
{
    QStringList lines;
    QElapsedTimer clock;
    WhenShown("ModalMaskMessageBox", [&lines](QWidget* box) {
        auto* label = box->findChild<QLabel*>("label_text_");
        ASSERT_NE(label, nullptr);
        lines << label->text();
        // A child of the box, so the sampling ends with it and never reads a label that has been
        // destroyed.
        auto* watch = new QTimer(box);
        QObject::connect(watch, &QTimer::timeout, [label, &lines] {
            // Only a changed caption is added, so the list holds each text once, in the order
            // shown, however many samples saw it.
            if (lines.last() != label->text()) {
                lines << label->text();
            }
        });
        watch->start(20);
    });
    clock.start();
    EXPECT_EQ(
        IMaskMessageBox::CreateTimerModalMaskMessageBox("T", "left", "", "OK", "", true, 2, false, parent_),
        1);
    // A little under the two seconds, as timers may fire slightly early.
    EXPECT_GE(clock.elapsed(), 1900);
    // No "0s left" appears: the box answers at the moment the count would reach zero.
    EXPECT_EQ(lines, QStringList({"2s left", "1s left"}));

    // A count of zero or less shows as it is and answers after one second;
    // an empty text leaves the count, the s and a blank.
    QString first;
    WhenShown("ModalMaskMessageBox",
              [&first](QWidget* box) { first = box->findChild<QLabel*>("label_text_")->text(); });
    EXPECT_EQ(IMaskMessageBox::CreateTimerModalMaskMessageBox("T", "", "OK", "", true, 0, parent_), 1);
    EXPECT_EQ(first, "0s ");
}

TEST_F(BoxTest, TimerBoxPatternAndEarlyClick)
{
    QString first;
    // The click comes at once, so the answer is the clicked button's 2 and not the 1 of a
    // countdown that ran out after 30 seconds.
    WhenShown("ModalMaskMessageBox", [&first](QWidget* box) {
        first = box->findChild<QLabel*>("label_text_")->text();
        ClickChild(box, "pushButtonMaskMessageBox2");
    });
    // The seven-argument form finds the %1 in the text itself.
    EXPECT_EQ(IMaskMessageBox::CreateTimerModalMaskMessageBox("T", "closes in %1 s", "OK", "Later", true, 30,
                                                              parent_),
              2);
    EXPECT_EQ(first, "closes in 30 s");
    // Without a pattern the count, an s and a blank go before the text, so 7 and "x" give "7s x".
    // With one the count replaces %1 and no s is added.
    EXPECT_EQ(maskbox_detail::CountdownLine("x", 7, false), "7s x");
    EXPECT_EQ(maskbox_detail::CountdownLine("%1 left", 7, true), "7 left");
}

// Passes an answer on to whatever function the test has set, so one receiver can serve several
// boxes. As Q_OBJECT stands in a source file here, the generated .moc has to be included at the
// end.
class Receiver : public QWidget
{
    Q_OBJECT
public:
    std::function<void(int, int)> onClick;
public slots:
    void OnClickMaskMessageBoxButtonSlot(int id, int button)
    {
        // Calling an empty std::function throws, so an answer nobody waits for is dropped.
        if (onClick) {
            onClick(id, button);
        }
    }
};

TEST_F(BoxTest, NonModalBoxTellsTheReceiverAndGoesAway)
{
    Receiver receiver;
    QList<QPair<int, int>> answers;
    receiver.onClick = [&answers](int id, int button) { answers.append({id, button}); };
    // The 42 comes back with the answer, which lets one receiver tell its boxes apart. The empty
    // first caption leaves the second button alone in the row.
    IMaskMessageBox::CreateMaskMessageBox(&receiver, 42, "T", "X", "", "Only", true, parent_);
    QPointer<QWidget> box = FindShown("MaskMessageBox");
    ASSERT_FALSE(box.isNull());
    // A lone second button stands at the right end of the row.
    auto* panel = box->findChild<QWidget*>("message_box_widget");
    auto* only = box->findChild<QPushButton*>("pushButtonMaskMessageBox2");
    // The row is laid out only when events are processed; until then the button still stands at x
    // 0.
    ASSERT_TRUE(testsupport::WaitFor([&] { return only->x() > 0; }, 2000));
    // The button's right edge must lie within 40 pixels of the panel's: beyond 360 on a panel 400
    // wide.
    EXPECT_GT(only->geometry().right(), panel->width() - 40);
    only->click();
    // No wait is needed, as the slot runs inside click() itself.
    EXPECT_EQ(answers, (QList<QPair<int, int>>{{42, 2}}));
    ASSERT_TRUE(WaitGone(box));

    // A receiver that takes the parent (and the box) away inside its slot.
    receiver.onClick = [this](int, int) { delete parent_.data(); };
    IMaskMessageBox::CreateMaskMessageBox(&receiver, 7, "T", "X", "A", "B", true, parent_);
    box = FindShown("MaskMessageBox");
    ASSERT_FALSE(box.isNull());
    // The box and the clicked button are destroyed before click() returns. ClickChild touches
    // neither afterwards, and both pointers are null without any wait.
    ClickChild(box, "pushButtonMaskMessageBox1");
    EXPECT_TRUE(parent_.isNull());
    EXPECT_TRUE(box.isNull());
}

struct StudentBoxParts
{
    QWidget* mask = nullptr;
    QWidget* box = nullptr;
    QWidget* left = nullptr;
    QWidget* right = nullptr;
    QWidget* close = nullptr;
};

// Looks the parts up by object name below the mask. A part the box was made without stays null, so
// callers check before use.
StudentBoxParts PartsOf(QWidget* mask)
{
    StudentBoxParts parts;
    parts.mask = mask;
    parts.box = mask->findChild<QWidget*>("StudentMessageBox");
    parts.left = mask->findChild<QWidget*>("studentLeftButton");
    parts.right = mask->findChild<QWidget*>("studentRightButton");
    parts.close = mask->findChild<QWidget*>("studentCloseButton");
    return parts;
}

TEST_F(BoxTest, StudentBoxButtonOrderFollowsTheLayoutDirection)
{
    for (bool reverse : {false, true}) {
        // The value is captured by copy, because the function may be asked again after this turn's
        // variable is gone. It is set before the box is made.
        WidgetEnv::SetReverseProvider([reverse] { return reverse; });
        QList<QPair<int, int>> answers;
        IStudentMessageBox::CreateStudentMessageBox(
            true, "Left", "Right", "Title", "Text", 9,
            [&answers](int id, int b) {
                answers.append({id, b});
            },
            0, parent_, Qt::AlignCenter, 558, 290);
        QPointer<QWidget> mask = FindShown("StudentMessageMask");
        ASSERT_FALSE(mask.isNull());
        const StudentBoxParts p = PartsOf(mask);
        ASSERT_TRUE(p.box && p.left && p.right && p.close);
        // Centred in the parent: x is (640 - 558) / 2 = 41 and y is (480 - 290) / 2 = 95.
        EXPECT_EQ(p.box->geometry(), QRect((640 - 558) / 2, (480 - 290) / 2, 558, 290));
        // Both buttons stand at the same x until the layout has run, and the order means nothing
        // before that.
        ASSERT_TRUE(testsupport::WaitFor([&] { return p.left->x() != p.right->x(); }, 2000));
        if (reverse) {
            EXPECT_LT(p.right->x(), p.left->x());
            EXPECT_EQ(p.close->pos(), QPoint(0, 0));
        } else {
            EXPECT_LT(p.left->x(), p.right->x());
            // The close button starts 44 pixels in from the right edge, at x 514; in the reversed
            // layout it moves to the left corner.
            EXPECT_EQ(p.close->pos(), QPoint(558 - 44, 0));
        }
        // The right button answers 2 on whichever side it stands: the number belongs to the
        // button, not to its place.
        static_cast<QPushButton*>(p.right)->click();
        EXPECT_EQ(answers, (QList<QPair<int, int>>{{9, 2}}));
        // The next turn opens a box of the same object name, so this one has to be gone first.
        ASSERT_TRUE(WaitGone(mask)) << reverse;
    }
}

TEST_F(BoxTest, StudentBoxHeaderAndEmptyCaptions)
{
    IStudentMessageBox::CreateStudentMessageBox(false, "", "", "T", "X", 1, {}, 2, parent_, Qt::AlignCenter,
                                                400, 200);
    QPointer<QWidget> mask = FindShown("StudentMessageMask");
    ASSERT_FALSE(mask.isNull());
    // With both captions empty the row is not made at all. With only one empty, as in the second
    // box below, the row is there and the unused button is hidden.
    EXPECT_EQ(mask->findChild<QWidget*>("studentButtonRow"), nullptr);
    EXPECT_EQ(mask->findChild<QWidget*>("studentCloseButton"), nullptr);
    auto* header = mask->findChild<QWidget*>("studentHeaderPicture");
    auto* box = mask->findChild<QWidget*>("StudentMessageBox");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->size(), QSize(320, 105));
    // QRect's bottom() is the last row inside it, so one more is the first row below: the picture
    // ends exactly where the box begins.
    EXPECT_EQ(header->geometry().bottom() + 1, box->y());
    mask->close();

    IStudentMessageBox::CreateStudentMessageBox(false, "L", "", "T", "X", 1, {}, 3, parent_, Qt::AlignCenter,
                                                400, 200);
    mask = FindShown("StudentMessageMask");
    ASSERT_FALSE(mask.isNull());
    // The 3 passed here in place of the 2 above leaves the header picture out.
    EXPECT_EQ(mask->findChild<QWidget*>("studentHeaderPicture"), nullptr);
    EXPECT_TRUE(mask->findChild<QWidget*>("studentRightButton")->isHidden());
    mask->close();
}

TEST_F(BoxTest, ModalStudentBoxAndUpdateTip)
{
    WhenShown("StudentMessageMask",
              [](QWidget* mask) { static_cast<QPushButton*>(PartsOf(mask).left)->click(); });
    EXPECT_EQ(IStudentMessageBox::CreateModleStudentMessageBox(true, "L", "R", "T", "X", 0, parent_,
                                                               Qt::AlignCenter, 558, 290),
              1);
    // The close button answers 0, the same as a rejected box.
    WhenShown("StudentMessageMask",
              [](QWidget* mask) { static_cast<QPushButton*>(PartsOf(mask).close)->click(); });
    EXPECT_EQ(IStudentMessageBox::CreateModleStudentMessageBox(true, "L", "R", "T", "X", 0, parent_,
                                                               Qt::AlignCenter, 558, 290),
              0);

    // Starts as true, so the check below fails as well if the box never came up and the action
    // never ran.
    bool sawUpgrade = true;
    WhenShown("StudentMessageMask", [&sawUpgrade](QWidget* mask) {
        sawUpgrade = mask->findChild<QWidget*>("updateUpgradeButton") != nullptr;
        static_cast<QDialog*>(mask)->reject();
    });
    IStudentMessageBox::CreateUpdateTipMessageBox(false, false, false, "new version", "", parent_, 558, 290);
    EXPECT_FALSE(sawUpgrade);
    WhenShown("StudentMessageMask", [](QWidget* mask) {
        auto* upgrade = mask->findChild<ImageColorButton*>("updateUpgradeButton");
        ASSERT_NE(upgrade, nullptr);
        EXPECT_EQ(upgrade->text(), QStringLiteral("去升级"));
        // The click has to end the box too, for the call below is still waiting in its loop.
        upgrade->click();
    });
    IStudentMessageBox::CreateUpdateTipMessageBox(true, true, true, "new version", "", parent_, 558, 290);
}

TEST_F(BoxTest, MaskFollowsItsParent)
{
    // On the stack and yet a child of parent_: it is destroyed when the test returns and takes
    // itself off the parent, before TearDown deletes that.
    MarkMessageDialog mask(QColor(0, 0, 0, 100), parent_);
    parent_->setGeometry(80, 90, 300, 200);
    // The mask is a window of its own, so the parent's top left corner is mapped to the screen. It
    // has followed by the time setGeometry returns, with no event loop run in between.
    EXPECT_EQ(mask.geometry(), QRect(parent_->mapToGlobal(QPoint(0, 0)), QSize(300, 200)));
}

TEST_F(BoxTest, NoticeWindowSitsInTheCornerAndClosesWithItsButton)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    IStudentMessageBox::CreateNoticeMessageBox("Notice", "Something happened", parent_, 0);
    QPointer<QWidget> holder = FindShown("NoticeMessageHolder");
    ASSERT_FALSE(holder.isNull());
    // The 320 by 240 holder ends at the far corner: on an area of 800 by 600 it stands at 480,
    // 360. The centred one below would stand at 240, 180.
    EXPECT_EQ(holder->pos(), QPoint(area.width() - 320, area.height() - 240));
    EXPECT_EQ(holder->findChild<QLabel*>("title_label")->text(), "Notice");
    EXPECT_FALSE(holder->findChild<QWidget*>("NoticeMessageBox")->isVisible());
    ClickChild(holder, "noticeCloseButton");
    ASSERT_TRUE(WaitGone(holder));

    IStudentMessageBox::CreateNoticeMessageBox("", "centred", nullptr, 1);
    holder = FindShown("NoticeMessageHolder");
    ASSERT_FALSE(holder.isNull());
    EXPECT_EQ(holder->pos(), QPoint((area.width() - 320) / 2, (area.height() - 240) / 2));
    EXPECT_EQ(holder->findChild<QLabel*>("title_label"), nullptr);
    // Made without a parent, so TearDown would not take it away.
    delete holder.data();
}

TEST(MsgBoxDialogTest, ButtonsReportOnPressAndHideByType)
{
    MsgBoxDialog dialog;
    EXPECT_EQ(dialog.SureButton()->text(), "#MSGBOX_SURE");
    EXPECT_EQ(dialog.CancelButton()->text(), "#MSGBOX_CANCLE");
    dialog.SetTip("Leave the class?", MSG_BUTTON_BOTH);
    dialog.show();
    QSignalSpy chosen(&dialog, &MsgBoxDialog::emitSelectItem);
    // Pressed and released elsewhere: still a yes.
    QMouseEvent press(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Only the press is sent, with no release after it; click() would send both and hide the
    // difference.
    QApplication::sendEvent(dialog.SureButton(), &press);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_TRUE(chosen.at(0).at(0).toBool());
    EXPECT_FALSE(dialog.isVisible());

    const QPoint at = dialog.pos();
    QMouseEvent right(QEvent::MouseButtonPress, QPoint(5, 5), QPoint(105, 105), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // A drag with the right button, 45 pixels each way, must leave the dialog where it is.
    QApplication::sendEvent(&dialog, &right);
    QMouseEvent move(QEvent::MouseMove, QPoint(50, 50), QPoint(150, 150), Qt::NoButton, Qt::RightButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&dialog, &move);
    EXPECT_EQ(dialog.pos(), at);

    dialog.SetTip("wait", MSG_BUTTON_NONE);
    // isHidden() tells whether the button itself was hidden. isVisible() would be false anyway, as
    // the dialog is already closed.
    EXPECT_TRUE(dialog.SureButton()->isHidden());
    EXPECT_TRUE(dialog.CancelButton()->isHidden());
    dialog.SetTip("again", MSG_BUTTON_BOTH);
    // Once hidden by MSG_BUTTON_NONE, the button is not brought back by a later MSG_BUTTON_BOTH.
    EXPECT_TRUE(dialog.SureButton()->isHidden());
}

} // namespace

#include "gui_widgets_boxes_test.moc"
