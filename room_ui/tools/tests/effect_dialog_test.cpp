// The effect dialog reports each shown slider's value plus one with its
// effect type, keeps the two hidden rows silent, and names the background
// picture when the switch is clicked.
#include "room_ui/BDEffectConfigWidget.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

// The slider range 0 to 99 is reported as 1 to 100, so a setting of 0 goes out as 1 and 99 goes
// out as 100.
TEST(EffectDialog, SlidersReportValuePlusOneAndTheSwitchItsPicture)
{
    QWidget owner;
    auto* dialog = new BDEffectConfigWidget(&owner);
    EXPECT_EQ(dialog->GetDialogTitle(), "effect config");
    EXPECT_EQ(dialog->GetCenterWidget(), dialog);
    EXPECT_EQ(dialog->objectName(), "VirtualBkSetting");
    QSignalSpy values(dialog, &BDEffectConfigWidget::sigChangeBeatyValue);
    QSignalSpy background(dialog, &BDEffectConfigWidget::sigBackgroundEnable);

    struct Row
    {
        const char* slider;
        const char* button;
        int type; // -1: hidden and silent
    };
    const Row rows[] = {
        {"m_pSliderSmooth", "pushButton", 0},       {"m_pSliderWhite", "pushButton_2", 1},
        {"m_pSliderResharpe", "pushButton_3", 2},   {"m_pSliderFaceClear", "pushButton_4", 3},
        {"m_pSliderFaceSmall", "pushButton_5", -1}, {"m_pSliderMouse", "pushButton_6", -1},
    };
    for (const Row& row : rows) {
        // Widgets are looked up by object name, so renaming one in the dialog fails here at the
        // ASSERT instead of crashing on the null pointer further down.
        auto* slider = dialog->findChild<QSlider*>(row.slider);
        auto* button = dialog->findChild<QPushButton*>(row.button);
        ASSERT_NE(slider, nullptr) << row.slider;
        ASSERT_NE(button, nullptr) << row.button;
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 99);
        EXPECT_EQ(slider->isHidden(), row.type < 0) << row.slider;
        EXPECT_EQ(button->isHidden(), row.type < 0) << row.button;
        // One spy serves the six rows. Clearing it makes entries 0 and 1 below belong to this
        // row's slider alone.
        values.clear();
        // A QSlider signals only when its value really changes, so two different values are set:
        // 99 must arrive as 100, then 41 as 42.
        slider->setValue(99);
        slider->setValue(41);
        // A hidden slider still takes its value, but nothing may come out. The type of -1 is a
        // marker and must not reach the comparison below.
        if (row.type < 0) {
            EXPECT_TRUE(values.isEmpty()) << row.slider;
            continue;
        }
        ASSERT_EQ(values.size(), 2) << row.slider;
        EXPECT_EQ(values[0][0].toInt(), row.type);
        EXPECT_FLOAT_EQ(values[0][1].toFloat(), 100.0f);
        EXPECT_FLOAT_EQ(values[1][1].toFloat(), 42.0f);
    }

    auto* box = dialog->findChild<QCheckBox*>("m_pCBVirtualBk");
    ASSERT_NE(box, nullptr);
    // Two clicks cover both directions: the first has to report true, which needs the box to start
    // unchecked, and the second false.
    box->click();
    box->click();
    ASSERT_EQ(background.size(), 2);
    EXPECT_TRUE(background[0][0].toBool());
    EXPECT_FALSE(background[1][0].toBool());
    // Only the tail of the path is compared, so the test does not depend on the folder the program
    // runs from.
    EXPECT_TRUE(background[0][1].toString().endsWith("/BKImg/HK02.jpg"));
}

} // namespace
