/*
 * Checks small room widgets by the pixels they paint and the sizes they report. Each test builds
 * its widget directly, without a room, draws it into an image and compares single pixels or whole
 * pictures. The gradient is rendered over transparency so that its own alpha can be read, while
 * the picture row is laid over a coloured tile and compared with what Qt draws for the same style
 * sheet. Event processing is needed just for the badge, whose own timer must tick.
 */
#include "room_ui/RoomWidgets.h"
#include "testsupport/TestEnv.h"

#include <QLabel>
#include <QLinearGradient>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The widget's own painting over a transparent picture, without the window
// background a grab puts under it.
QImage Painted(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so without the fill the alpha checks would read
    // leftovers.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(HandUpStateWindowTest, BlinksBetweenTwoSpriteCells)
{
    HandUpStateWindow badge;
    EXPECT_EQ(badge.size(), QSize(36, 36));
    const QImage even = badge.grab().toImage();
    // The slot is called by hand and no event loop runs between the grabs, so the badge's own
    // timer cannot slip in a tick and swap the two pictures.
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
    // Limits instead of exact values, since pixel centres lie just inside the ends: the bottom row
    // is at 99.5 of 100.
    EXPECT_LT(qAlpha(image.pixel(100, 0)), 10);
    EXPECT_GT(qAlpha(image.pixel(100, 99)), 240);
    EXPECT_LE(qRed(image.pixel(100, 99)), 1);

    panel.SetColors(QColor(30, 60, 90), QColor(30, 60, 90));
    image = Painted(panel);
    EXPECT_EQ(image.pixel(0, 0), qRgb(30, 60, 90));
    EXPECT_EQ(image.pixel(199, 99), qRgb(30, 60, 90));

    // The start colour stays at red 30, so red climbs towards 230 going down: roughly 41 at row 5
    // and 221 at row 95.
    panel.SetEndColor(QColor(230, 60, 90));
    image = Painted(panel);
    EXPECT_LT(qRed(image.pixel(100, 5)), qRed(image.pixel(100, 95)));
    EXPECT_EQ(panel.minimumSize(), QSize(200, 100));
}

// A picture row shows what a sheet on the row drew, over whatever is under
// it, at every size it takes: the tool bars' two pictures, one with round
// corners.
TEST(PictureRowTest, ShowsWhatItsSheetDrawsOverTheVideo)
{
    const QString sheets[] = {
        QStringLiteral("QWidget#row{border-image: url(:/media/res/image/media/toolbar_bk_1V4.png);}"),
        QStringLiteral("QWidget#row{border-image: url(:/media/res/image/media/toolbar_bk.png); "
                       "border-radius:14px;}"),
    };
    for (const QString& sheet : sheets) {
        // Each over a tile of changing colours, as a frame under the row.
        const auto shown = [](QWidget& row, const QSize& size) {
            QWidget tile;
            tile.setAutoFillBackground(true);
            QPalette palette = tile.palette();
            QLinearGradient frame(0, 0, size.width(), size.height());
            frame.setColorAt(0, QColor(200, 30, 40));
            frame.setColorAt(1, QColor(20, 160, 230));
            palette.setBrush(QPalette::Window, frame);
            tile.setPalette(palette);
            // Ten larger than the row, which sits at 5,5: a margin of five on each side shows
            // painting outside the row as a difference.
            tile.resize(size + QSize(10, 10));
            row.setParent(&tile);
            row.setGeometry(5, 5, size.width(), size.height());
            const QImage image = tile.grab().toImage().convertToFormat(QImage::Format_RGB32);
            // Taken out again before the tile is destroyed, because a parent deletes its children
            // and the row belongs to the caller.
            row.setParent(nullptr);
            return image;
        };
        // The reference is a plain widget with the sheet set on it; the row has to match it pixel
        // for pixel.
        QWidget styled;
        styled.setObjectName(QStringLiteral("row"));
        styled.setAttribute(Qt::WA_StyledBackground);
        styled.setStyleSheet(sheet);
        PictureRow row(QStringLiteral("row"), sheet, nullptr);
        EXPECT_EQ(row.PictureSheet(), sheet);
        // Qt gives a widget with its own sheet this style, so the row must get the same picture
        // without one.
        EXPECT_FALSE(row.style()->inherits("QStyleSheetStyle"));
        // The first size comes back at the end, so a picture kept from the size in between would
        // be noticed.
        for (const QSize size : {QSize(211, 34), QSize(98, 30), QSize(211, 34)}) {
            const QImage expected = shown(styled, size);
            EXPECT_EQ(shown(row, size), expected) << qPrintable(sheet) << " " << size.width();
            // The picture is there: the row differs from the bare tile.
            EXPECT_NE(expected.pixel(5 + size.width() / 2, 5 + size.height() / 2),
                      QImage(shown(*std::make_unique<QWidget>(), size))
                          .pixel(5 + size.width() / 2, 5 + size.height() / 2));
        }
    }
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
    // Qt's layouts consult heightForWidth when this is true, so both are needed for the ring to
    // stay square.
    EXPECT_TRUE(ring.hasHeightForWidth());
    EXPECT_EQ(ring.minimumSizeHint(), QSize(32, 32));
}

} // namespace
