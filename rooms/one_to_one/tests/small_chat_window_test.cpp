// The student's small chat bubble and the room's catalogues, on the
// offscreen platform.
#include "SmallChatWindow1V1.h"
#include "data/DataProvider.h"
#include "one_to_one/RoomController1V1.h"
#include "room_ui/ToolSound.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// The name between the braces has 32 characters, the length at which a tag is recognised.
const QString kTag32 = "[Image:{0123456789abcdefABCDEF0123456789.png}]";

TEST(SmallChatWindowTest, PictureTagsBecomeAPlaceholder)
{
    // One character short, one too many, and the right length with another extension: each near
    // miss must come through unchanged.
    const QString tag31 = "[Image:{0123456789abcdefABCDEF012345678.png}]";
    const QString tag33 = "[Image:{0123456789abcdefABCDEF0123456789a.jpg}]";
    const QString gif = "[Image:{0123456789abcdefABCDEF0123456789.gif}]";
    struct Row
    {
        QString text;
        QString shown;
    };
    const Row rows[] = {
        {kTag32, "[图片]"},
        {"look " + kTag32 + " here", "look [图片] here"},
        {kTag32 + kTag32, "[图片][图片]"},
        {tag31, tag31},
        {tag33, tag33},
        {gif, gif},
        {"plain", "plain"},
        {QString(), QString()},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SmallChatWindow1V1::ReplaceImageTags(row.text), row.shown) << row.text.toStdString();
    }
}

TEST(SmallChatWindowTest, TextIsPlainAndElided)
{
    QWidget room;
    // A child of the room declared after it, so it is destroyed first and the room does not try to
    // delete a stack object.
    SmallChatWindow1V1 window(&room);
    EXPECT_EQ(window.size(), QSize(262, 68));
    EXPECT_FALSE(window.isVisible());
    // Markup from the network is shown as written.
    window.SetChatMessage("<b>hi</b><img src=x>");
    // QLabel's default format guesses at rich text, so without the plain format this message would
    // be rendered as markup.
    EXPECT_EQ(window.TextLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window.TextLabel()->text(), "<b>hi</b><img src=x>");

    window.SetChatMessage("short " + kTag32);
    EXPECT_EQ(window.TextLabel()->text(), "short [图片]");
    // A thousand characters, far more than the bubble holds, so the text must end in an ellipsis
    // and measure no more than two lines of 182 pixels, 364 in all.
    const QString longText = QString("word ").repeated(200);
    window.SetChatMessage(longText);
    const QString shown = window.TextLabel()->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(QFontMetrics(window.TextLabel()->font()).horizontalAdvance(shown), 2 * 182);
}

TEST(SmallChatWindowTest, ShownWhileTheRoomIsOnScreenAndHiddenFiveSecondsAfterTheLastMessage)
{
    QWidget room;
    room.show();
    // ShowWindow decides by this widget whether the bubble may appear, so it is set before the
    // first call.
    DataProvider::GetInstance()->SetRoomWidget(&room);
    SmallChatWindow1V1 window(&room);
    ASSERT_TRUE(QFile::exists(SmallChatWindow1V1::SoundPath())) << "the tip sound is beside the program";
    // Attached before the first message, so the counts below cover every sound played by the
    // bubble.
    QSignalSpy sounds(ToolSound::Instance(), &ToolSound::played);

    window.SetChatMessage("first");
    window.ShowWindow();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.HideTimer()->isActive());
    EXPECT_EQ(window.HideTimer()->interval(), 5000);
    ASSERT_EQ(sounds.count(), 1);
    EXPECT_EQ(sounds.value(0).value(0).toString(), SmallChatWindow1V1::SoundPath());
    // A second message restarts the five seconds.
    window.HideTimer()->start(2000);
    window.SetChatMessage("second");
    window.ShowWindow();
    // The timer was cut to 2000 ms just before, so more than 4000 left can only come from a
    // restart with the full interval.
    EXPECT_GT(window.HideTimer()->remainingTime(), 4000);
    EXPECT_EQ(window.TextLabel()->text(), "second");
    EXPECT_EQ(sounds.count(), 2);
    // Called directly instead of waiting out the timer. It has to stop the timer too, not just
    // hide the bubble.
    window.slotHideWindow();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.HideTimer()->isActive());

    // Minimized room: the sound and the timer, no bubble.
    room.showMinimized();
    window.ShowWindow();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.HideTimer()->isActive());
    EXPECT_EQ(sounds.count(), 3);
    // No room window at all.
    DataProvider::GetInstance()->SetRoomWidget(nullptr);
    // Having no room widget is tolerated and simply shows nothing. Clearing it also keeps the
    // shared provider from pointing at this test's local room after it ends.
    window.ShowWindow();
    EXPECT_FALSE(window.isVisible());
}

TEST(OneToOneLanguageTest, EnAndCnCataloguesAndEnForOthers)
{
    struct Row
    {
        const char* lang;
        QString leave;
    };
    // Only "Cn" selects Chinese. Unknown codes and the empty one fall back to English.
    const Row rows[] = {{"En", "Leave"}, {"Cn", "确定离开"}, {"fr", "Leave"}, {"Ar", "Leave"}, {"", "Leave"}};
    for (const Row& row : rows) {
        // The room's controller loads what this names.
        QTranslator room;
        EXPECT_TRUE(room.load(RoomControllerBase::CatalogueFor(QStringLiteral("lang1V1"), row.lang)))
            << row.lang;
        // A lookup that finds nothing returns an empty string, so this also proves that the loaded
        // catalogue has the entry.
        EXPECT_EQ(room.translate("RoomDialog1V1", "#TIP_LEAVE_THE_ROOM"), row.leave) << row.lang;
    }
}

} // namespace

TEST(SmallChatWindowTest, CutToTheBubbleSoNoBlackCornersWithoutACompositor)
{
    QWidget room;
    SmallChatWindow1V1 window(&room);
    const QRegion mask = window.mask();
    // Checked first because an empty region contains no point, and both corner checks would then
    // pass without any mask being set.
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(window.width() - 1, window.height() - 1)));
    // The label's geometry is relative to its parent, so the parent's position is added to reach
    // the window coordinates used by the mask.
    EXPECT_TRUE(
        mask.contains(window.TextLabel()->geometry().center() + window.TextLabel()->parentWidget()->pos()));
}
