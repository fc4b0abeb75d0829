/*
 * These tests drive four small room widgets directly, with no room or media engine behind them.
 * Input goes in through setters, clicks or slider calls, and results are read back from getters,
 * grabbed pixels, signal spies and the report text. The volume pulse test also depends on the
 * report manager, a process-wide singleton, so it compares counter differences instead of absolute
 * values.
 */
#include "report/ReportRealLogManager.h"
#include "room_ui/MediaWidgets.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Reads the counter back out of the report text. The (?:^|&) prefix stops a longer key with the
// same ending from matching, and an absent key counts as 0.
quint64 MicLevelCount()
{
    const QString text = ReportRealLogManager::GetInstance()->BuildReportText();
    const auto match = QRegularExpression(QStringLiteral("(?:^|&)mic_level_count=(\\d+)")).match(text);
    return match.hasMatch() ? match.captured(1).toULongLong() : 0;
}

TEST(VolumePulseTest, LevelsAtTheStepEdgesAndReportsOnlyWhileShown)
{
    // Each pair is input and expected level. Steps are 25 wide and include their upper edge, so 25
    // gives 1 and 26 gives 2; values outside 0 to 100 are clamped to levels 0 and 4.
    const std::pair<int, int> levels[] = {{0, 0},  {1, 1},  {25, 1},  {26, 2},  {50, 2}, {51, 3},
                                          {75, 3}, {76, 4}, {100, 4}, {101, 4}, {-5, 0}};
    for (const auto& c : levels) {
        EXPECT_EQ(VolumePulse::LevelOf(c.first), c.second) << c.first;
    }

    VolumePulse pulse;
    pulse.resize(100, 20);
    const quint64 before = MicLevelCount();
    pulse.SetVolumePulse(80); // hidden: ignored and not reported
    EXPECT_EQ(pulse.GetLevel(), 0);
    EXPECT_EQ(MicLevelCount(), before);

    pulse.show();
    pulse.SetVolumePulse(25);
    EXPECT_EQ(pulse.GetLevel(), 1);
    pulse.SetVolumePulse(26);
    EXPECT_EQ(pulse.GetLevel(), 2);
    pulse.SetVolumePulse(26); // the same level is reported again
    // Three reports: 25, 26 and the repeated 26. The 0 that follows lowers the level but adds no
    // report.
    EXPECT_EQ(MicLevelCount(), before + 3);
    pulse.SetVolumePulse(0);
    EXPECT_EQ(pulse.GetLevel(), 0);
    EXPECT_EQ(MicLevelCount(), before + 3);

    // The strip's frames are drawn quiet to loud: frame 4 has bars the
    // quiet frame has not.
    pulse.SetVolumePulse(101);
    const QImage loud = pulse.grab().toImage();
    pulse.SetVolumePulse(0);
    const QImage quiet = pulse.grab().toImage();
    EXPECT_NE(loud, quiet);

    // A level nobody renews falls back to quiet at the tick.
    pulse.SetVolumePulse(60);
    // Calling the slot directly stands in for the timer, so the test needs no waiting.
    pulse.timeoutSlot();
    EXPECT_EQ(pulse.GetLevel(), 0);
}

TEST(NoticeTipTest, CentredUnderThePointAndDeletedWhenClosed)
{
    QWidget parent;
    QPointer<NoticeTip> tip =
        NoticeTip::ShowNoticeTip(QPoint(400, 300), QStringLiteral("a star was sent"), &parent);
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->size(), QSize(280, 100));
    // The tip is 280 wide, so x is 400 - 280 / 2 = 260, while y stays at the given 300.
    EXPECT_EQ(tip->pos(), QPoint(260, 300));
    EXPECT_EQ(tip->GetText(), QStringLiteral("a star was sent"));
    // The bubble is white inside the shadow's margin.
    EXPECT_EQ(tip->grab().toImage().pixel(20, 50), qRgb(255, 255, 255));
    tip->close();
    // The QPointer turns null once the tip is destroyed; the macro keeps processing events until
    // then or until the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(tip.isNull(), testsupport::Patience(5000));
}

TEST(CMaskTest, StartsHiddenAndShowsTextOrPicture)
{
    QWidget parent;
    CMask mask(&parent);
    // isHidden() is used because the parent is never shown, so isVisible() would stay false even
    // after ShowText().
    EXPECT_TRUE(mask.isHidden());
    mask.ShowText(QStringLiteral("3"));
    EXPECT_FALSE(mask.isHidden());
    EXPECT_EQ(mask.Label()->text(), QStringLiteral("3"));
    mask.ShowPicture(QStringLiteral(":/media/res/image/media/recording.png"));
    EXPECT_FALSE(mask.Label()->pixmap(Qt::ReturnByValue).isNull());
}

TEST(VolumeWidgetTest, DragReportsAtReleaseAndMuteToggles)
{
    VolumeWidget widget;
    EXPECT_EQ(widget.size(), QSize(130, 30));
    QSignalSpy volume(&widget, &VolumeWidget::VolumeCommonNotify_signal);
    QSignalSpy mute(&widget, &VolumeWidget::emitVolumeMute);
    QSlider* slider = widget.Slider();
    EXPECT_EQ(slider->objectName(), QStringLiteral("VVolumeScrollBar"));
    EXPECT_EQ(slider->value(), 100);

    // A drag of the handle: one report, at release, with the position.
    slider->setSliderDown(true);
    slider->setSliderPosition(70);
    slider->setSliderPosition(40);
    EXPECT_EQ(volume.count(), 0);
    slider->setSliderDown(false);
    ASSERT_EQ(volume.count(), 1);
    EXPECT_EQ(volume.at(0).at(0).toInt(), 40);

    // A change without a press (the groove, the keys) reports each value.
    slider->setValue(30);
    slider->setValue(20);
    // One report from the drag plus one for each of the two setValue() calls.
    ASSERT_EQ(volume.count(), 3);
    EXPECT_EQ(volume.at(2).at(0).toInt(), 20);

    // Kept so that the second click can be checked to restore exactly the first look.
    const QString sound = widget.MuteButton()->styleSheet();
    widget.MuteButton()->click();
    EXPECT_TRUE(widget.MuteButton()->styleSheet().contains(QStringLiteral("bk_no_sound.png")));
    widget.MuteButton()->click();
    ASSERT_EQ(mute.count(), 2);
    EXPECT_TRUE(mute.at(0).at(0).toBool());
    EXPECT_FALSE(mute.at(1).at(0).toBool());
    EXPECT_EQ(widget.MuteButton()->styleSheet(), sound);
}

} // namespace
