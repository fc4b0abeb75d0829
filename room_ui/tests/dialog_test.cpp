#include "data/DataProvider.h"
#include "helpers/LogLines.h"
#include "room_ui/MessageDialog.h"
#include "room_ui/TemplateQZDialog.h"
#include "testsupport/TestEnv.h"
#include "widgets/RoomBox.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

class Content : public TemplateQZDialog
{
public:
    Content(QWidget* owner, bool plain = true, bool closeButton = true)
        : TemplateQZDialog(plain, owner, closeButton)
    {
        setFixedSize(300, 200);
    }
    QString GetDialogTitle() override { return title; }
    QWidget* GetCenterWidget() override { return this; }
    bool CanCloseDialog() override
    {
        ++asked;
        return mayClose;
    }
    void OnDialogClose() override { ++closed; }

    QString title;
    bool mayClose = true;
    int asked = 0;
    int closed = 0;
};

QPushButton* CloseButton(QWidget* frame)
{
    return frame->findChild<QPushButton*>(QStringLiteral("m_pBtnQZDialogClose"));
}

TEST(DialogKitTest, MaskCoversTheOwnerAndTheFrameIsCentred)
{
    QWidget owner;
    owner.setGeometry(100, 50, 300, 200);
    owner.show();
    Content content(&owner);
    content.init(true);
    QWidget* frame = content.dialogPtr();
    ASSERT_NE(frame, nullptr);
    frame->setFixedSize(400, 270);
    content.showQZDialog();
    const QPoint origin = owner.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(frame->pos(), QPoint(origin.x() + (300 - 400) / 2, origin.y() + (200 - 270) / 2));
    if (origin == QPoint(100, 50)) {
        EXPECT_EQ(frame->pos(), QPoint(50, 15));
    }
    // The mask: a black translucent window over the owner.
    QWidget* mask = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->styleSheet() == QLatin1String("QWidget{background:black;}")) {
            mask = w;
        }
    }
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->geometry(), QRect(origin, QSize(300, 200)));
    EXPECT_DOUBLE_EQ(mask->windowOpacity(), 0.4);
    EXPECT_TRUE(content.closeQZDialog());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(content.closed, 1);
}

TEST(DialogKitTest, NoMaskAndNoTitleFrame)
{
    LogLines log;
    QWidget owner;
    owner.resize(300, 200);
    Content content(&owner);
    content.init(false);
    content.showQZDialog();
    EXPECT_EQ(log.Count("no mask"), 2);
    EXPECT_FALSE(content.dialogPtr()
                     ->findChild<QFrame*>(QStringLiteral("m_pFrameTitle"))
                     ->isVisibleTo(content.dialogPtr()));
    content.closeQZDialog();

    Content titled(&owner);
    titled.title = QStringLiteral("Settings");
    titled.init(false);
    EXPECT_EQ(titled.dialogPtr()->findChild<QLabel*>(QStringLiteral("m_pLabelQZDialogTitle"))->text(),
              "Settings");
}

TEST(DialogKitTest, AContentThatRefusesStaysOpenAndIsAskedAgain)
{
    QWidget owner;
    owner.resize(300, 200);
    Content content(&owner);
    content.mayClose = false;
    content.init(false);
    content.showQZDialog();
    QPushButton* close = CloseButton(content.dialogPtr());
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_TRUE(content.dialogPtr()->isVisible());
    close->click();
    EXPECT_EQ(content.asked, 2);
    EXPECT_EQ(content.closed, 0);
    content.mayClose = true;
    close->click();
    EXPECT_FALSE(content.dialogPtr()->isVisible());
    EXPECT_EQ(content.closed, 1);
}

TEST(DialogKitTest, ExecReturnsAfterTheCloseButton)
{
    QWidget owner;
    owner.resize(300, 200);
    Content content(&owner);
    content.init(false);
    QTimer::singleShot(0, [&] { CloseButton(content.dialogPtr())->click(); });
    content.execQZDialog();
    EXPECT_EQ(content.closed, 1);
    EXPECT_FALSE(content.dialogPtr()->isVisible());
}

TEST(DialogKitTest, ExecEndsWhenTheOwnerIsDestroyed)
{
    auto* owner = new QWidget;
    owner->resize(300, 200);
    QPointer<Content> content = new Content(owner);
    content->init(true);
    QTimer::singleShot(0, [owner] { delete owner; });
    content->execQZDialog();
    // The owner took the content with it; the caller sees that through its pointer.
    EXPECT_TRUE(content.isNull() || !content->dialogPtr() || !content->dialogPtr()->isVisible());
    delete content.data();
}

TEST(DialogKitTest, BrowserFrameIgnoresTheCloseButtonFlag)
{
    QWidget owner;
    owner.resize(300, 200);
    Content content(&owner, false, false);
    content.init(false);
    auto* close = content.dialogPtr()->findChild<QPushButton*>(QStringLiteral("m_pBtnCloseQZDialogCef"));
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isHidden());
    content.showQZDialog();
    close->click();
    EXPECT_EQ(content.closed, 1);
}

TEST(DialogKitTest, FloatingWindowRestoresTheMinimisedRoom)
{
    QWidget room;
    room.resize(200, 100);
    room.showMinimized();
    DataProvider::GetInstance()->SetRoomWidget(&room);
    ChildWindowWidgetBase child(nullptr);
    child.setWindowFlags(Qt::Window);
    child.show();
    EXPECT_FALSE(room.isMinimized());
    room.showMinimized();
    QWidget host;
    ChildWindowWidgetBase embedded(&host);
    host.show();
    embedded.show();
    EXPECT_TRUE(room.isMinimized());
    DataProvider::GetInstance()->SetRoomWidget(nullptr);
}

TEST(MessageDialogTest, ButtonsByText)
{
    {
        MessageDialog box("text", nullptr, "", "", "", 240, false, 0);
        ASSERT_TRUE(box.leftButton() && box.rightButton());
        EXPECT_EQ(box.leftButton()->text(), "Preview submission");
        EXPECT_EQ(box.rightButton()->text(), "Give up recording");
    }
    {
        MessageDialog box("text", nullptr, "Title", "", "OK", 240, false, 0);
        EXPECT_EQ(box.leftButton(), nullptr);
        EXPECT_EQ(box.rightButton()->text(), "OK");
        box.setLeftButtonTextColor("#ff0000");
        box.setIcon(":/nothing.png");
    }
}

TEST(MessageDialogTest, LeftRejectsAndRightAccepts)
{
    {
        MessageDialog box("text", nullptr, "", "No", "Yes", 280, false, 0);
        QSignalSpy left(&box, &MessageDialog::sigLeftClicked);
        QTimer::singleShot(0, box.leftButton(), &QPushButton::click);
        EXPECT_EQ(box.exec(), 0);
        EXPECT_EQ(left.count(), 1);
    }
    {
        MessageDialog box("text", nullptr, "", "No", "Yes", 280, false, 0);
        QSignalSpy right(&box, &MessageDialog::sigRightClicked);
        QTimer::singleShot(0, box.rightButton(), &QPushButton::click);
        EXPECT_EQ(box.exec(), 1);
        EXPECT_EQ(right.count(), 1);
    }
}

TEST(MessageDialogTest, CountdownAcceptsWhenItRunsOut)
{
    MessageDialog box("text", nullptr, "", "", "Close", 240, true, 2);
    EXPECT_EQ(box.rightButton()->text(), "Close(2s)");
    EXPECT_EQ(box.leftButton(), nullptr);
    QStringList texts;
    QSignalSpy timedOut(&box, &MessageDialog::sigTimerout);
    const auto* timer = box.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    QObject::connect(timer, &QTimer::timeout, &box, [&] { texts << box.rightButton()->text(); });
    EXPECT_EQ(box.exec(), 1);
    EXPECT_EQ(texts, (QStringList{"Close(1s)", "Close"}));
    EXPECT_EQ(timedOut.count(), 1);
}

// Run through the one guard of boxes, a box the room's code shows ends
// when the room goes, though the box is no child of it.
TEST(MessageDialogTest, TheBoxEndsWhenTheRoomGoes)
{
    auto* room = new QWidget;
    DataProvider::GetInstance()->SetRoomWidget(room);
    MessageDialog box("text", nullptr, "", "No", "Yes", 240, false, 0);
    QTimer::singleShot(0, [room] { delete room; });
    const RoomBoxAnswer answer = RunRoomDialog(room, &box);
    EXPECT_TRUE(answer.Gone());
    EXPECT_EQ(box.result(), 0);
    EXPECT_FALSE(box.isVisible());
    DataProvider::GetInstance()->SetRoomWidget(nullptr);
}

} // namespace
