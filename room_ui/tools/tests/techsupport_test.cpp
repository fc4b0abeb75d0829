// Technical support: who sees the caption button, one service window at a
// time with one course log record per closed window, the page's
// "submitSuccess" in any letter case, and tokens kept out of the log.
#include "ToolsFixture.h"
#include "room_ui/TechSupport.h"

#include <QPushButton>

using namespace toolstest;

namespace {

struct SupportPair
{
    SupportPair(ToolRoom& room, bool withContainer)
    {
        if (withContainer) {
            auto* container = new QWidget(room.dialog.get());
            container->setObjectName("room_right_widget_container_techsupport");
            container->show();
        }
        model = std::make_shared<ModelTechSupportBase>(room.context.get());
        view = std::make_shared<ViewTechSupportBase>(room.context.get());
        model->SetRoomView(view);
        view->SetRoomModel(model);
        view->InitView();
    }
    std::shared_ptr<ModelTechSupportBase> model;
    std::shared_ptr<ViewTechSupportBase> view;
};

TEST(TechSupport, ButtonOnlyForStudentsOfStyleZeroRooms)
{
    struct Case
    {
        const char* what;
        int role;
        int style;
        unsigned long error;
        bool shown;
    };
    const Case cases[] = {
        {"student, one-to-one", 0, 0, 0, true},
        {"teacher", 1, 0, 0, false},
        {"student, another style", 0, 2, 0, false},
        {"student, entry failed", 0, 0, 5, false},
    };
    for (const Case& c : cases) {
        ToolRoom room(c.role, c.style);
        room.dialog->show();
        SupportPair pair(room, true);
        // No button until the room shows it; its place in the caption is
        // kept from the start.
        EXPECT_EQ(pair.view->CaptionButton(), nullptr) << c.what;
        auto* place =
            room.dialog->findChild<QWidget*>(QStringLiteral("room_right_widget_container_techsupport"));
        ASSERT_NE(place, nullptr) << c.what;
        EXPECT_EQ(place->minimumSize(), QSize(24, 24)) << c.what;
        EXPECT_EQ(place->maximumSize(), QSize(24, 24)) << c.what;
        pair.model->OnEnterQZRoom(c.error);
        QPushButton* button = pair.view->CaptionButton();
        EXPECT_EQ(button != nullptr && button->isVisibleTo(room.dialog.get()), c.shown) << c.what;
        if (c.shown) {
            ASSERT_NE(button, nullptr) << c.what;
            EXPECT_EQ(button->objectName(), QStringLiteral("room_techsupport_btn"));
            EXPECT_EQ(button->geometry(), QRect(0, 0, 24, 24)) << c.what;
        }
    }
}

TEST(TechSupport, OneWindowAtATimeAndOneRecordPerClosedWindow)
{
    ToolRoom room(0);
    SupportPair pair(room, false);
    EXPECT_EQ(pair.view->GetTopCenter(), QPoint(0, 0));
    SVCManager::GetInstance();
    auto* statis = svcfacadetest::RecordingStatis();
    const size_t before = statis->TextLogs().size();

    pair.view->ShowCustomeServiceWnd();
    QPointer<CustomServiceWnd> first = pair.view->ServiceWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Url().contains("/QzTechnicalSupport/call?")) << first->Url().toStdString();
    pair.view->ShowCustomeServiceWnd();
    QPointer<CustomServiceWnd> second = pair.view->ServiceWindow();
    ASSERT_TRUE(second);
    EXPECT_NE(first.data(), second.data());
    EXPECT_TRUE(WaitFor([&] { return first.isNull(); }));
    EXPECT_TRUE(WaitFor([&] { return statis->TextLogs().size() == before + 1; }));
    const QString record = QString::fromStdWString(statis->TextLogs().back().text);
    EXPECT_TRUE(record.contains("langCode")) << record.toStdString();
    EXPECT_TRUE(record.contains("countryCode")) << record.toStdString();

    second->slotJsCallCPlus("https://support", "SUBMITsuccess", "{}");
    EXPECT_EQ(pair.view->ServiceWindow(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return second.isNull(); }));
    EXPECT_TRUE(WaitFor([&] { return statis->TextLogs().size() == before + 2; }));
    pair.view->slotCloseServiceWnd();
    EXPECT_EQ(statis->TextLogs().size(), before + 2);
}

TEST(TechSupport, TokensStayOutOfTheLoggedAddress)
{
    EXPECT_EQ(CustomServiceWnd::LoggedUrl(
                  "https://h.test/QzTechnicalSupport/call?uid=1&token=secret&time=2&ssoToken=s2"),
              "https://h.test/QzTechnicalSupport/call?uid=1&token=***&time=2&ssoToken=***");
}

} // namespace
