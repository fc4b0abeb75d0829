// Toasts and notice tips: how long they live and where they sit.
#include "log/DiskTrouble.h"
#include "testsupport/TestEnv.h"
#include "widgets/Toast.h"
#include "widgets/WidgetEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

template <typename T> T* FindShown()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<T*>(w); t != nullptr && t->isVisible()) {
            return t;
        }
    }
    return nullptr;
}

QWidget* FindShownNamed(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

bool WaitGone(const QPointer<QWidget>& w, int timeoutMs)
{
    return testsupport::WaitFor(
        [&w] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return w.isNull();
        },
        timeoutMs);
}

TEST(ToastTest, ShortToastTurnsItsFadeInAroundAndGoesAfterOneSecond)
{
    QElapsedTimer clock;
    clock.start();
    Toast::showTip("saved", 300);
    QPointer<QWidget> toast = FindShown<Toast>();
    ASSERT_FALSE(toast.isNull());
    // Still there after the display time: the fade-in became the fade-out.
    ASSERT_TRUE(testsupport::WaitFor([&] { return clock.elapsed() >= 500; }, 1000));
    EXPECT_FALSE(toast.isNull());
    ASSERT_TRUE(WaitGone(toast, 2500));
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_LT(clock.elapsed(), 2500);
}

TEST(ToastTest, LongToastStaysForItsTimeThenFadesForOneSecond)
{
    QElapsedTimer clock;
    clock.start();
    Toast::showTopTip("the teacher has joined", 1500);
    QPointer<QWidget> toast = FindShown<Toast>();
    ASSERT_FALSE(toast.isNull());
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(toast->pos(), QPoint((screen.width() - toast->width()) / 2, 50));
    // Past its display time it is still there, fading out.
    ASSERT_TRUE(testsupport::WaitFor([&] { return clock.elapsed() >= 1600; }, 3000));
    EXPECT_FALSE(toast.isNull());
    ASSERT_TRUE(WaitGone(toast, 3000));
    EXPECT_GE(clock.elapsed(), 2400);
}

TEST(ToastTest, CloseVariantStaysUntilItsButtonIsClicked)
{
    Toast::showCloseTip("network lost");
    QPointer<QWidget> toast = FindShown<Toast>();
    ASSERT_FALSE(toast.isNull());
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(toast->pos(),
              QPoint((screen.width() - toast->width()) / 2, (screen.height() - toast->height()) / 2));
    EXPECT_FALSE(WaitGone(toast, 1300));
    auto* close = toast->findChild<QPushButton*>("toastClose");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    close->click();
    EXPECT_TRUE(WaitGone(toast, 1000));
}

// On a small screen, two notices at once with long texts (the full-disk
// ones, whose folder lies deep in a long home folder): each lies inside the
// screen's free area, wrapped with no line cut, apart from the other, with
// its close button on the screen, and goes with a click on it; a short
// text keeps its one line.
TEST(ToastTest, LongNoticesWrapInsideTheScreenLieApartAndClose)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LE(area.width(), 1024) << "the offscreen screen is a small one";
    const QString deep = QDir::homePath() + QStringLiteral("/") + QString(40, QLatin1Char('d')) +
                         QStringLiteral("/Tavlo data/") + QString(60, QLatin1Char('e')) +
                         QStringLiteral("/logs");
    Toast::showCloseTopTip(disktrouble::ScreenText(disktrouble::Kind::Log, deep + "/main.log", ENOSPC));
    Toast::showCloseTopTip(
        disktrouble::ScreenText(disktrouble::Kind::Settings, deep + "/config.ini", ENOSPC));
    QList<QPointer<Toast>> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<Toast*>(w); t != nullptr && t->isVisible()) {
            shown << t;
        }
    }
    ASSERT_EQ(shown.size(), 2);
    for (const QPointer<Toast>& toast : shown) {
        SCOPED_TRACE(toast->Text().toStdString());
        EXPECT_TRUE(area.contains(toast->frameGeometry()))
            << toast->x() << "," << toast->y() << " " << toast->width() << "x" << toast->height();
        auto* label = toast->findChild<QLabel*>("toastText");
        ASSERT_NE(label, nullptr);
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "a line is cut";
        auto* close = toast->findChild<QPushButton*>("toastClose");
        ASSERT_NE(close, nullptr);
        ASSERT_TRUE(close->isVisible());
        EXPECT_TRUE(area.contains(QRect(close->mapToGlobal(QPoint(0, 0)), close->size())));
    }
    EXPECT_FALSE(shown[0]->geometry().intersects(shown[1]->geometry()));
    for (const QPointer<Toast>& toast : shown) {
        toast->findChild<QPushButton*>("toastClose")->click();
        EXPECT_TRUE(WaitGone(QPointer<QWidget>(toast.data()), 1000));
    }

    Toast shortToast;
    shortToast.setText("hi");
    shortToast.Fit();
    Toast longer;
    longer.setText(QStringLiteral("the teacher has joined the class"));
    longer.Fit();
    EXPECT_GT(longer.width(), shortToast.width());
    EXPECT_EQ(longer.height(), shortToast.height());
}

// A top notice without a parent, as a room's device notice comes, lies in
// the program's active window below the bars that window marks, never over
// them; with a parent, in the parent's window; a window without bars has it
// 50 px under its top.
TEST(ToastTest, ATopNoticeLiesInItsWindowUnderTheWindowsOwnBars)
{
    struct Case
    {
        const char* what;
        QRect window;
        int barHeight; // 0: no marked bar
        bool asParent;
    };
    const Case cases[] = {
        {"room with its caption", QRect(40, 60, 700, 500), 40, false},
        {"parent's window, no bars", QRect(120, 200, 500, 300), 0, true},
        {"tall caption", QRect(0, 0, 800, 560), 90, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget room;
        room.setWindowFlags(Qt::FramelessWindowHint);
        room.setGeometry(c.window);
        QWidget bar(&room);
        bar.setGeometry(0, 0, c.window.width(), std::max(1, c.barHeight));
        bar.setProperty("noticesBelow", c.barHeight > 0);
        QWidget* inside = new QWidget(&room);
        room.show();
        QApplication::setActiveWindow(&room);
        ASSERT_TRUE(testsupport::WaitFor([&] { return QApplication::activeWindow() == &room; }, 2000));
        Toast::showTopTip(QStringLiteral("Microphone opened successfully"), 3000,
                          c.asParent ? inside : nullptr);
        QPointer<Toast> toast = FindShown<Toast>();
        ASSERT_NE(toast, nullptr);
        const QRect at = toast->frameGeometry();
        const QRect frame = room.frameGeometry();
        EXPECT_TRUE(frame.contains(at)) << at.x() << "," << at.y() << " in " << frame.x() << "," << frame.y();
        EXPECT_EQ(at.center().x() / 2, frame.center().x() / 2);
        const int barBottom = c.barHeight > 0 ? bar.mapToGlobal(QPoint(0, c.barHeight)).y() : frame.top();
        EXPECT_EQ(at.top(), barBottom + 50);
        toast->close();
        toast->deleteLater();
        EXPECT_TRUE(WaitGone(QPointer<QWidget>(toast.data()), 1000));
    }
}

TEST(ToastTest, MarkupShowsAsPlainText)
{
    Toast toast;
    toast.setText("<b>busy</b> <img src=x>");
    auto* label = toast.findChild<QLabel*>("toastText");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(toast.Text(), "<b>busy</b> <img src=x>");
}

TEST(NoticeTipTest, TipPointsAtTheParentPointAndClosesAfterItsTime)
{
    QWidget parent;
    parent.setGeometry(300, 200, 400, 300);
    parent.show();
    NoticeTipWidget::ShowNoticeTip(QPoint(100, 150), "first message sent", 200, &parent);
    QPointer<QWidget> tip = FindShownNamed("NoticeTipWidget");
    ASSERT_FALSE(tip.isNull());
    const QPoint target = parent.mapToGlobal(QPoint(100, 150));
    EXPECT_EQ(tip->geometry(), QRect(target.x() - 160, target.y() - 100, 210, 100));
    EXPECT_TRUE(WaitGone(tip, 2000));

    // Without a parent the point is a screen position; an empty text still
    // shows the bubble for its time.
    NoticeTipWidget::ShowNoticeTip(QPoint(500, 400), "", 100, nullptr);
    tip = FindShownNamed("NoticeTipWidget");
    ASSERT_FALSE(tip.isNull());
    EXPECT_EQ(tip->pos(), QPoint(340, 300));
    EXPECT_FALSE(static_cast<ScaledImageWidget*>(tip.data())->Picture().isNull());
    EXPECT_TRUE(WaitGone(tip, 2000));
}

} // namespace
