// The room dialog's page switch and its chat tab badge: the badge's text and
// size by count and scale, what is painted, and the switch's selection,
// unread count and signals over sequences of user and room actions.
#include "CustomChatTabButton.h"
#include "SwitchPageCom.h"

#include <QImage>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Pixels of the badge's red in the button as painted.
int BadgePixels(CustomChatTabButton& button)
{
    const QImage picture = button.grab().toImage();
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixelColor(x, y) == QColor(255, 80, 63)) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

// Counts of 0 or less give no text and paint nothing, yet the rectangle keeps its normal size;
// above 99 the text stays "99+". Scale 2 doubles the height and the narrow width, 18 to 36, but
// the wide badge grows only from 26 to 44: the 8 extra pixels for the third character are not
// scaled.
TEST(ChatTabBadge, TextAndSizeByCountAndScale)
{
    struct Case
    {
        int count;
        int scale;
        const char* text;
        int width;
        int height;
    };
    const Case cases[] = {
        {0, 1, "", 18, 14},      {-4, 1, "", 18, 14}, {1, 1, "1", 18, 14},      {99, 1, "99", 18, 14},
        {100, 1, "99+", 26, 14}, {5, 2, "5", 36, 28}, {1000, 2, "99+", 44, 28},
    };
    CustomChatTabButton button;
    button.setText(QStringLiteral("Chat"));
    // The width matters for the position checked below: half of 88 plus half of a text 20 wide is
    // 44 + 10 = 54, at either scale.
    button.resize(88, 26);
    // One button serves all rows, so a row also checks that nothing of the previous count or scale
    // is left behind.
    for (const Case& c : cases) {
        button.SetScale(c.scale);
        button.SetUnreadCount(c.count);
        EXPECT_EQ(button.BadgeText().toStdString(), c.text) << c.count;
        const QRect badge = button.BadgeRect(20);
        EXPECT_EQ(badge.size(), QSize(c.width, c.height)) << c.count << " at scale " << c.scale;
        EXPECT_EQ(badge.top(), 2);
        EXPECT_EQ(badge.left(), 54) << "the badge starts where the centred text ends";
        EXPECT_EQ(BadgePixels(button) > 0, c.count > 0) << c.count;
    }
    // A longer text moves the badge right by half the extra width.
    EXPECT_EQ(button.BadgeRect(61).left() - button.BadgeRect(20).left(), 20);
}

// All steps run on one switch in order, so each expected value depends on the steps before it. A
// step put in the middle changes what the later ones must expect.
TEST(PageSwitch, SelectionUnreadCountAndSignals)
{
    struct Step
    {
        const char* what;
        std::function<void(SwitchPageCom&)> run;
        int page;
        int unread;
        // The pages announced by this step alone, in order; empty when the step must stay silent.
        std::vector<int> emitted;
    };
    const auto clickFirst = [](SwitchPageCom& s) { s.FirstButton()->click(); };
    const auto clickSecond = [](SwitchPageCom& s) { s.SecondButton()->click(); };
    const auto message = [](SwitchPageCom& s) { s.SetUnLookChatNum(1); };
    // A message adds one on the first page whatever number it carries (7 takes the count from 1 to
    // 2), and reaching the chat clears it. Clicking the selected option is silent, while
    // SwitchToChat announces page 2 even when it is already shown. SetCurrentPage changes the page
    // without a signal.
    const std::vector<Step> steps = {
        {"the selected first option clicked", clickFirst, 1, 0, {}},
        {"a message on the first page", message, 1, 1, {}},
        {"another, whatever count is handed in", [](SwitchPageCom& s) { s.SetUnLookChatNum(7); }, 1, 2, {}},
        {"a third", message, 1, 3, {}},
        {"the chat option clicked", clickSecond, 2, 0, {2}},
        {"a message on the chat page", message, 2, 0, {}},
        {"the selected chat option clicked", clickSecond, 2, 0, {}},
        {"the room switches to chat once more", [](SwitchPageCom& s) { s.SwitchToChat(); }, 2, 0, {2}},
        {"the first option clicked", clickFirst, 1, 0, {1}},
        {"a page set without a signal", [](SwitchPageCom& s) { s.SetCurrentPage(2); }, 2, 0, {}},
        {"page 3 set", [](SwitchPageCom& s) { s.SetCurrentPage(3); }, 3, 0, {}},
        {"the first option clicked from page 3", clickFirst, 1, 0, {1}},
    };
    SwitchPageCom pageSwitch;
    QSignalSpy spy(&pageSwitch, &SwitchPageCom::emitSwitchPage);
    for (const Step& step : steps) {
        // Forgets the signals of the earlier steps, so that only this one's are compared.
        spy.clear();
        step.run(pageSwitch);
        EXPECT_EQ(pageSwitch.CurrentPage(), step.page) << step.what;
        EXPECT_EQ(pageSwitch.UnreadCount(), step.unread) << step.what;
        EXPECT_EQ(pageSwitch.SecondButton()->UnreadCount(), step.unread) << step.what;
        std::vector<int> emitted;
        for (const QList<QVariant>& signal : spy) {
            emitted.push_back(static_cast<int>(signal.at(0).value<PAGE_INDEX>()));
        }
        EXPECT_EQ(emitted, step.emitted) << step.what;
        // There are only two looks for three pages: page 3 keeps the second button selected, just
        // as page 2 does.
        const bool firstLook = step.page == 1;
        EXPECT_EQ(pageSwitch.FirstButton()->styleSheet(),
                  firstLook ? pageSwitch.SelectedStyle() : pageSwitch.UnselectedStyle())
            << step.what;
        EXPECT_EQ(pageSwitch.SecondButton()->styleSheet(),
                  firstLook ? pageSwitch.UnselectedStyle() : pageSwitch.SelectedStyle())
            << step.what;
    }
}

TEST(PageSwitch, BuiltAtScaleOneALaterScaleIsTheBadgesAlone)
{
    SwitchPageCom pageSwitch;
    EXPECT_EQ(pageSwitch.objectName(), QStringLiteral("SwitchPageCom"));
    // The sizes fit together: two buttons of 88 and a margin of 2 on each side make 180, and 26
    // with the margins makes 30.
    EXPECT_EQ(pageSwitch.size(), QSize(180, 30));
    EXPECT_EQ(pageSwitch.FirstButton()->size(), QSize(88, 26));
    EXPECT_EQ(pageSwitch.FirstButton()->text(), QStringLiteral("Info"));
    EXPECT_EQ(pageSwitch.SecondButton()->text(), QStringLiteral("Chat"));
    EXPECT_TRUE(pageSwitch.SelectedStyle().contains(QStringLiteral("border-radius: 13px; font-size:14px")));
    const QString selected = pageSwitch.SelectedStyle();

    // Only the badge on the second button takes the new scale. The size, the margins and the style
    // text stay as they were built.
    pageSwitch.SetScale(2);
    EXPECT_EQ(pageSwitch.SecondButton()->Scale(), 2);
    EXPECT_EQ(pageSwitch.size(), QSize(180, 30));
    EXPECT_EQ(pageSwitch.contentsMargins(), QMargins(2, 2, 2, 2));
    EXPECT_EQ(pageSwitch.SelectedStyle(), selected);

    // Only 1 and 2 name a button to disable.
    pageSwitch.SetButtonDisabled(5);
    EXPECT_TRUE(pageSwitch.FirstButton()->isEnabled());
    EXPECT_TRUE(pageSwitch.SecondButton()->isEnabled());
    pageSwitch.SetButtonDisabled(2);
    EXPECT_TRUE(pageSwitch.FirstButton()->isEnabled());
    EXPECT_FALSE(pageSwitch.SecondButton()->isEnabled());
    // The texts go to the first and the second button in this order, and the button disabled above
    // still takes its new text.
    pageSwitch.SetButtonText(QStringLiteral("H5"), QStringLiteral("pdf"));
    EXPECT_EQ(pageSwitch.FirstButton()->text(), QStringLiteral("H5"));
    EXPECT_EQ(pageSwitch.SecondButton()->text(), QStringLiteral("pdf"));
}
