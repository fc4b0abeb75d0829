// The student's class help in the one-to-one room: the window under the
// caption's centre, following the room; one course log record for each
// step (shown, reconnect confirmed, help asked) and none for a cancelled
// reconnect; the confirmation page laid over the room window and kept
// there. The teacher's assistant page: made in the information column,
// shown only when switched on, tokens only for its own https host; the
// assist download's course type.
#include "Room1V1Fixture.h"
#include "TeacherAssistant1V1.h"
#include "TechSupport1V1.h"
#include "config/IniManager.h"
#include "helpers/SvcRecordingManagers.h"
#include "svc/SVCManager.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace room1v1test;

namespace {

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    return testsupport::WaitFor(done, timeoutMs);
}

// The class-help records (event 20) written since a count: their actions.
QList<int> HelpActions(size_t from)
{
    QList<int> actions;
    const auto logs = svcfacadetest::RecordingStatis()->TextLogs();
    for (size_t i = from; i < logs.size(); ++i) {
        const QJsonObject o =
            QJsonDocument::fromJson(QString::fromStdWString(logs[i].text).toUtf8()).object();
        if (o.value("event").toInt() == 20) {
            actions << o.value("action").toInt();
            EXPECT_TRUE(o.value("reserved").toString().contains("countryCode"));
        }
    }
    return actions;
}

size_t LogCount()
{
    return svcfacadetest::RecordingStatis()->TextLogs().size();
}

QRect GlobalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

struct HelpRoom : Room
{
    ViewTechSupport1V1* view = nullptr;
    HelpRoom() : Room(0, kStudent)
    {
        SVCManager::GetInstance();
        MakeDialog();
        InitAreas();
        dialog->resize(1280, 720);
        dialog->move(100, 50);
        dialog->show();
        view = static_cast<RoomAreaDelegate*>(areas[0].get())->FindView<ViewTechSupport1V1>();
    }
    QPoint Expected() const
    {
        const QPoint top = view->GetTopCenter();
        return QPoint(top.x() - view->Window()->width() / 2, top.y());
    }
};

TEST(ClassHelp1V1, OpensUnderTheCaptionFollowsTheRoomAndRecordsShowAndHelp)
{
    HelpRoom room;
    ASSERT_NE(room.view, nullptr);
    // The caption's button is made when the room shows it; the window opens
    // under its place before and under the button after.
    EXPECT_EQ(room.view->CaptionButton(), nullptr);
    const QPoint under = room.view->GetTopCenter();
    EXPECT_NE(under, QPoint(0, 0));
    room.view->ShowTCButton(true);
    ASSERT_NE(room.view->CaptionButton(), nullptr);
    EXPECT_TRUE(room.view->CaptionButton()->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(room.view->GetTopCenter(), under);
    const size_t before = LogCount();

    room.view->ShowTechSupportWindow();
    QPointer<TechSupportWnd> first = room.view->Window();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->size(), QSize(378, 248));
    EXPECT_EQ(first->pos(), room.Expected());
    // Opening again replaces the window.
    room.view->ShowTechSupportWindow();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(room.view->Window(), nullptr);

    // The room moves: the window moves with it.
    const QPoint was = room.view->Window()->pos();
    room.dialog->move(300, 120);
    EXPECT_TRUE(WaitFor([&]() { return room.view->Window()->pos() != was; }));
    EXPECT_EQ(room.view->Window()->pos(), room.Expected());

    // Help: a record, then the service window's request.
    room.view->Window()->findChild<QPushButton*>("button_connect")->click();
    EXPECT_EQ(HelpActions(before), QList<int>({1, 1, 3}));
}

TEST(ClassHelp1V1, TheConfirmationPageCoversTheRoomAndOnlyReconnectSignals)
{
    HelpRoom room;
    room.view->ShowTechSupportWindow();
    TechSupportWnd* window = room.view->Window();
    QSignalSpy reboot(window, &TechSupportWnd::signalReboot);
    const size_t before = LogCount();

    window->findChild<QPushButton*>("button_reboot")->click();
    QPointer<QWidget> page = window->ReconnectPage();
    ASSERT_TRUE(page);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(GlobalRect(page), GlobalRect(room.dialog.get()));
    // Asked again: the same page.
    window->ShowReconnectPage();
    EXPECT_EQ(window->ReconnectPage(), page.data());

    // The page follows the room window's moves and resizes.
    room.dialog->move(220, 90);
    room.dialog->resize(1100, 640);
    EXPECT_TRUE(WaitFor([&]() { return GlobalRect(page) == GlobalRect(room.dialog.get()); }))
        << GlobalRect(page).x() << "," << GlobalRect(page).y() << " " << page->width() << "x"
        << page->height();

    // Cancel: nothing signalled or recorded.
    page->findChild<QPushButton*>("reconnect_tip_cancel")->click();
    EXPECT_TRUE(WaitFor([&]() { return page.isNull(); }));
    EXPECT_EQ(reboot.count(), 0);
    EXPECT_EQ(HelpActions(before), QList<int>());

    // Reconnect: once, recorded as action 2.
    window->ShowReconnectPage();
    page = window->ReconnectPage();
    ASSERT_TRUE(page);
    page->findChild<QPushButton*>("reconnect_tip_reconnect")->click();
    EXPECT_EQ(reboot.count(), 1);
    EXPECT_TRUE(WaitFor([&]() { return page.isNull(); }));
    EXPECT_EQ(HelpActions(before), QList<int>({2}));
}

TEST(TeacherAssistant1V1, MadeInTheInformationColumnAndShownOnlyWhenSwitchedOn)
{
    for (const char* enable : {"0", "1"}) {
        IniManager::SetTestmodeIniValue("/TestMode/teaassistant_enable", enable);
        Room room(1, kTeacher);
        room.MakeDialog();
        room.InitAreas();
        auto* view = static_cast<RoomAreaDelegate*>(room.areas[3].get())->FindView<ViewTeacherAssistant1V1>();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->Widget(), nullptr);
        EXPECT_EQ(view->Widget()->parentWidget()->objectName(), "room_middle_container_assistant");
        EXPECT_EQ(view->AssistantEnabled(), enable[0] == '1');
        EXPECT_EQ(view->Widget()->isVisibleTo(view->Widget()->parentWidget()), enable[0] == '1');
        view->DestroyAllWnd();
        EXPECT_TRUE(WaitFor([&]() { return view->Widget() == nullptr; }));
    }
    IniManager::SetTestmodeIniValue("/TestMode/teaassistant_enable", "0");
}

TEST(TeacherAssistant1V1, TokensOnlyForTheAssistantsOwnHttpsHost)
{
    const QString assistant = "https://api.test/Timetable/assistant?relId=1&token=t";
    struct Case
    {
        const char* page;
        bool tokens;
    };
    const Case cases[] = {
        {"https://api.test/Timetable/assistant?relId=1", true},
        {"https://API.test/other/page", true},
        {"http://api.test/Timetable/assistant", false},
        {"https://evil.test/Timetable/assistant", false},
        {"https://api.test:8443/Timetable/assistant", false},
        {"https://api.test.evil.test/", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TeacherAssistantWidget::MayHaveTokens(QString::fromLatin1(c.page), assistant), c.tokens)
            << c.page;
    }
}

TEST(TeacherAssistant1V1, AssistDownloadAsksWithStyleUsePointAndYoungClass)
{
    struct Case
    {
        const char* usePoint;
        const char* expected;
    };
    const Case cases[] = {{"free", "0,free,false"}, {"", "0,,false"}};
    for (const Case& c : cases) {
        Room room(1, kTeacher);
        room.course.usePoint = QString::fromLatin1(c.usePoint);
        ModelTokoAssistFileDownload1V1 model(room.context.get());
        QString type = QStringLiteral("left over");
        model.GetDetailCourseType(type);
        EXPECT_EQ(type, c.expected);
    }
}

} // namespace
