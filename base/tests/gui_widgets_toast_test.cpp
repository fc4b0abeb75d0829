// Toasts and notice tips: how long they live and where they sit.
#include "testsupport/TestEnv.h"
#include "widgets/Toast.h"
#include "widgets/WidgetEnv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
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

TEST(ToastTest, LongTextGrowsTheToastInsteadOfWrapping)
{
    Toast shortToast;
    shortToast.setText("hi");
    shortToast.adjustSize();
    Toast longToast;
    longToast.setText(QString(120, QLatin1Char('x')));
    longToast.adjustSize();
    EXPECT_GT(longToast.width(), shortToast.width() + 500);
    EXPECT_EQ(longToast.height(), shortToast.height());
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
