// The level meter as painted: bar places, how many light, and from which
// side.
#include "device_setting/new/NewDeviceSettingWidgets.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// For each bar of a 290 x 20 meter: 'G' lit, '.' grey, '?' anything else at
// the bar's middle; and whether the gap after it stays unpainted.
QString Bars(NewAudioLevelWidget& meter)
{
    meter.resize(290, 20);
    QImage image(meter.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    meter.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QString bars;
    for (int i = 0; i < 10; ++i) {
        const QColor middle = image.pixelColor(i * 30 + 10, 10);
        bars += middle == QColor(Qt::green) ? 'G' : middle == QColor(Qt::gray) ? '.' : '?';
        if (i < 9) {
            EXPECT_EQ(image.pixelColor(i * 30 + 25, 10).alpha(), 0) << "gap after bar " << i;
        }
    }
    return bars;
}

TEST(NewAudioLevelWidget, BarsLightFromTheReadingSide)
{
    const struct
    {
        int level;
        Qt::LayoutDirection direction;
        const char* bars;
    } cases[] = {
        {3, Qt::LeftToRight, "GGG......."},  {3, Qt::RightToLeft, ".......GGG"},
        {0, Qt::LeftToRight, ".........."},  {-2, Qt::RightToLeft, ".........."},
        {10, Qt::LeftToRight, "GGGGGGGGGG"}, {14, Qt::RightToLeft, "GGGGGGGGGG"},
    };
    for (const auto& c : cases) {
        NewAudioLevelWidget meter;
        meter.setLayoutDirection(c.direction);
        meter.SetLevel(c.level);
        EXPECT_EQ(Bars(meter), c.bars) << c.level << " " << c.direction;
    }
    // Back to 0 after a test: all grey again.
    NewAudioLevelWidget meter;
    meter.SetLevel(7);
    EXPECT_EQ(Bars(meter), "GGGGGGG...");
    meter.SetLevel(0);
    EXPECT_EQ(Bars(meter), "..........");
}

} // namespace
