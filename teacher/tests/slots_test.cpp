// The booked-slot notice: who gets it, for which pushes and windows, its
// text, and the relay of every push to the main program.
#include "TeacherOutclassWidget.h"
#include "TeacherTestSupport.h"
#include "TeacherTimetableWidget.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "utils/TimeUtils.h"
#include "utils/Tools.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace teachertest;

namespace {

// The value goes into the test-mode ini file, not into a variable, so it stays set when a test
// ends. A test that changes it has to write it back, or the next test runs with a foreign window.
void SetWindowOverride(const QString& value)
{
    Tools::WriteIni(AppPaths::TestModeIniPath(), QStringLiteral("TestMode/SubscribeTimeTip"), value);
}

// The notice boxes shown now, by their text; closes them.
QStringList TakeNotices()
{
    QStringList texts;
    // Boxes that are closed but not yet deleted can still be top-level widgets, hence the
    // visibility check. Closing each box after reading it lets the next call report new notices
    // only.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("NoticeMessageHolder") && top->isVisible()) {
            if (auto* label = top->findChild<QLabel*>(QStringLiteral("noticeText"))) {
                texts << label->text();
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            }
            top->close();
        }
    }
    return texts;
}

class BookedSlot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetWindowOverride(QString());
        TakeNotices();
        // The page is made and destroyed through the interface's factory; shell is the same object
        // seen as its concrete class, not a second owner.
        page = ITeacherOutClassWidget::CreateOutClassWidget(nullptr);
        shell = static_cast<TeacherOutclassWidget*>(page->GetWidget());
    }
    void TearDown() override
    {
        SetWindowOverride(QString());
        TakeNotices();
        ITeacherOutClassWidget::DestroyOutClass(page);
        // The condition never holds, so this is a plain 50 ms wait in which events left over from
        // the destroyed page can run.
        WaitFor([]() { return false; }, 50);
    }
    void Push(int type, qint64 beginOffset)
    {
        // The offset is added while the sum is still signed, so -60 gives a begin time one minute
        // ago and not a huge unsigned number.
        const qint64 now = TimeUtils::GetInstance()->GetCurrentBeijingCRTSecond();
        emit shell->Timetable()->emitCourseSubscribeMsg(type, static_cast<qulonglong>(now + beginOffset),
                                                        QStringLiteral("{\"type\":%1}").arg(type));
    }

    SignedIn signedIn;
    IOutClassWidget* page = nullptr;
    TeacherOutclassWidget* shell = nullptr;
};

TEST_F(BookedSlot, RoleTypeAndWindowTable)
{
    struct Case
    {
        int roleStyle;
        int type;
        qint64 beginOffset;
        QString window; // the test-mode override
        QString word;   // in the notice; empty: no notice
    };
    // With no override the window is 1800 seconds: 600 is inside, 7200 is outside, and -60 has
    // already begun. An override of 5 means 300 seconds, so 290 passes and 310 does not; the ten
    // seconds to either side absorb the time the test takes. "x" and "-5" give a window of 0,
    // which even 60 misses.
    const Case cases[] = {
        {1, 1, 600, "", "booked"},  {1, 0, 600, "", "canceled"}, {1, 1, 7200, "", ""},
        {1, 1, -60, "", ""},        {4, 1, 600, "", ""},         {1, 3, 600, "", ""},
        {1, 1, 290, "5", "booked"}, {1, 1, 310, "5", ""},        {1, 1, 60, "x", ""},
        {1, 1, 60, "-5", ""},       {1, 1, 7200, "-5", ""},
    };
    for (const Case& c : cases) {
        signedIn.user.roleStyle = c.roleStyle;
        SetWindowOverride(c.window);
        // A fresh spy for each row makes a count of 1 mean this row's push.
        QSignalSpy relayed(shell, &TeacherOutclassWidget::emitOnCourseSubscribeMsg);
        Push(c.type, c.beginOffset);
        const QStringList notices = TakeNotices();
        const std::string where = QStringLiteral("role %1 type %2 at %3 window '%4'")
                                      .arg(c.roleStyle)
                                      .arg(c.type)
                                      .arg(c.beginOffset)
                                      .arg(c.window)
                                      .toStdString();
        if (c.word.isEmpty()) {
            EXPECT_TRUE(notices.isEmpty()) << where;
        } else {
            ASSERT_EQ(notices.size(), 1) << where;
            EXPECT_TRUE(notices.at(0).endsWith(" has been " + c.word)) << where;
        }
        // Every push reaches the main program.
        ASSERT_EQ(relayed.size(), 1) << where;
        EXPECT_EQ(relayed.at(0).at(0).toInt(), c.type);
        EXPECT_EQ(relayed.at(0).at(1).toString(), QStringLiteral("{\"type\":%1}").arg(c.type));
    }
}

TEST(BookedSlotWindow, OverrideTable)
{
    struct Case
    {
        QString value;
        qint64 seconds;
    };
    // The value is in minutes, so " 2 " gives 2 * 60 = 120 with the blanks ignored. Unreadable and
    // negative values give 0, not the default.
    for (const Case& c : {Case{"", 1800}, Case{"5", 300}, Case{"x", 0}, Case{"-5", 0}, Case{" 2 ", 120}}) {
        SetWindowOverride(c.value);
        EXPECT_EQ(TeacherOutclassWidget::SubscribeWindowSeconds(), c.seconds) << c.value.toStdString();
    }
    SetWindowOverride(QString());
}

TEST(BookedSlotText, BeijingTimeAndPlainNickName)
{
    // 2026-03-02 09:05 in Beijing is 01:05 UTC.
    const qulonglong begin = 1772413500;
    EXPECT_EQ(
        TeacherOutclassWidget::SubscribeNoticeText("<b>Ann</b>", begin, 1),
        "Hi,<b>Ann</b>                  \r\nYour opened slot at(Beijing Time)\r\n09:05 March.02st.2026 has "
        "been booked");
    EXPECT_TRUE(TeacherOutclassWidget::SubscribeNoticeText("Ann", begin, 0).endsWith("has been canceled"));
}

TEST_F(BookedSlot, MarkupInTheNickNameShowsAsTyped)
{
    signedIn.user.nick = QStringLiteral("<b>Ann</b>");
    // 60 seconds ahead lies inside the default window, so the nickname takes the whole way from
    // the push to the label.
    Push(1, 60);
    const QStringList notices = TakeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.at(0).startsWith("Hi,<b>Ann</b>"));
}

} // namespace
