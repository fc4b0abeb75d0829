#include "room_ui/RoomWidgets.h"
#include "testsupport/TestEnv.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The widget's own painting over a transparent picture, without the window
// background a grab puts under it.
QImage Painted(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(HandUpStateWindowTest, BlinksBetweenTwoSpriteCells)
{
    HandUpStateWindow badge;
    EXPECT_EQ(badge.size(), QSize(36, 36));
    const QImage even = badge.grab().toImage();
    badge.slotTimeOut();
    const QImage odd = badge.grab().toImage();
    badge.slotTimeOut();
    EXPECT_NE(even, odd);
    EXPECT_EQ(badge.grab().toImage(), even);
    // Its own timer keeps ticking.
    const int ticks = badge.Ticks();
    QTRY_VERIFY_WITH_TIMEOUT(badge.Ticks() > ticks, testsupport::Patience(5000));
}

TEST(GradientWidgetTest, FadesFromStartToEndAndFlatWhenEqual)
{
    GradientWidget panel;
    panel.resize(200, 100);
    QImage image = Painted(panel);
    EXPECT_LT(qAlpha(image.pixel(100, 0)), 10);
    EXPECT_GT(qAlpha(image.pixel(100, 99)), 240);
    EXPECT_LE(qRed(image.pixel(100, 99)), 1);

    panel.SetColors(QColor(30, 60, 90), QColor(30, 60, 90));
    image = Painted(panel);
    EXPECT_EQ(image.pixel(0, 0), qRgb(30, 60, 90));
    EXPECT_EQ(image.pixel(199, 99), qRgb(30, 60, 90));

    panel.SetEndColor(QColor(230, 60, 90));
    image = Painted(panel);
    EXPECT_LT(qRed(image.pixel(100, 5)), qRed(image.pixel(100, 95)));
    EXPECT_EQ(panel.minimumSize(), QSize(200, 100));
}

TEST(SmallRoomWidgetsTest, AudioChannelTipAndRingSizes)
{
    AVChangeMaskWnd tip;
    const auto* label = tip.findChild<QLabel*>(QStringLiteral("label_tip"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("#TIP_AUDIOCHANNEL_CHOOSE"));
    tip.resize(300, 40);
    EXPECT_GT(qAlpha(tip.grab().toImage().pixel(150, 30)), 0);

    RingWidget ring;
    EXPECT_EQ(ring.heightForWidth(50), 50);
    EXPECT_TRUE(ring.hasHeightForWidth());
    EXPECT_EQ(ring.minimumSizeHint(), QSize(32, 32));
}

} // namespace
