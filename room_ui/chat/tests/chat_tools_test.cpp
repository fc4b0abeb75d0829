// The chat column's smaller tools: the quick reply popup, the small chat
// window, the course consultant's popup and the tool bar's pictures.
#include "ChatFixture.h"
#include "helpers/BareRoomDialog.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/QuickSay.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/SmallChatWindow.h"
#include "testsupport/TestEnv.h"
#include "widgets/FrameWidgets.h"
#include "widgets/ImageCheckBox.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QQuickItem>
#include <QQuickView>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// The text a tool tip shows, rich or plain as Qt takes it.
QString Shown(const QString& toolTip)
{
    if (!Qt::mightBeRichText(toolTip)) {
        return toolTip;
    }
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

class ChatToolsTest : public chattest::ChatModelTest
{
protected:
    // A room dialog holding the tool bar layout of the chat column.
    void Room(int roleStyle, int style = 1)
    {
        course.style = style;
        // The old room reads its context as it goes: before Make replaces it.
        room.reset();
        Make(roleStyle, false);
        room = std::make_unique<BareRoomDialog>(context.get());
        room->resize(800, 600);
        frame = new ChatFrame(context.get(), room.get());
        frame->setGeometry(500, 0, 300, 600);
        course.style = 0;
    }

    QStringList Rows(QuickSayWidget* popup) const
    {
        QStringList rows;
        auto* list = popup->findChild<QListWidget*>("listItems");
        for (int i = 0; i < list->count(); ++i) {
            rows << list->item(i)->text();
        }
        return rows;
    }

    std::unique_ptr<RoomDialogBase> room;
    ChatFrame* frame = nullptr;
};

} // namespace

TEST_F(ChatToolsTest, QuickReplyListsAndSentTextsByRole)
{
    struct Case
    {
        int role;
        QSize size;
        QStringList rows;
        int clicked;
        QString sent;
    };
    const Case cases[] = {
        {chattest::kTeacher,
         {180, 105},
         {"Can you hear me?", "Come on!You can do it!", "Please read after me."},
         0,
         QString::fromUtf8("Can you hear me? \\n系统自动翻译：能听见我说话么？")},
        {chattest::kStudent,
         {180, 285},
         QString::fromUtf8("你可以写下来吗？|你能帮我再解释一下吗？|你能帮我吗？|你能给我举个例子吗？|"
                           "你能重复一遍吗？|怎么拼写？|我不明白。|这个什么意思？|这用英语怎么说？")
             .split('|'),
         0,
         "Could you write it down for me, please? "},
    };
    for (const Case& c : cases) {
        Room(c.role);
        ViewQuickToSayBase view(context.get());
        view.Init(nullptr);
        auto* button = room->findChild<ImageColorButton*>("button_quick_to_say");
        ASSERT_NE(button, nullptr);
        // Configured, left hidden for the room kind to show.
        EXPECT_FALSE(button->isVisibleTo(room.get()));
        EXPECT_EQ(button->text(), c.role == chattest::kTeacher ? "#CLASS_TellStudent" : "#CLASS_TellTeacher");
        EXPECT_TRUE(button->IsImageLoaded());

        QSignalSpy bridge(RoomBridge::GetInstance(), &RoomBridge::signalSendChatText);
        emit button->clicked(false);
        QuickSayWidget* popup = view.Popup();
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(popup->size(), c.size);
        EXPECT_EQ(Rows(popup), c.rows);
        auto* list = popup->findChild<QListWidget*>("listItems");
        emit list->itemClicked(list->item(c.clicked));
        ASSERT_EQ(bridge.count(), 1) << c.role;
        EXPECT_EQ(bridge[0][0].toString(), c.sent);
        EXPECT_FALSE(popup->isVisible());

        // An unknown row sends nothing and still closes; a click makes a new popup.
        popup->show();
        QListWidgetItem stray("not a phrase");
        popup->slotItemClick(&stray);
        EXPECT_EQ(bridge.count(), 1);
        EXPECT_FALSE(popup->isVisible());
        QPointer<QuickSayWidget> old(popup);
        emit button->clicked(false);
        EXPECT_TRUE(old.isNull());
        EXPECT_NE(view.Popup(), nullptr);
        view.UnInit();
        EXPECT_EQ(view.Popup(), nullptr);
    }
}

TEST_F(ChatToolsTest, QuickReplyIsInertWithoutTheButton)
{
    Room(chattest::kTeacher, 0);
    ViewQuickToSayBase view(context.get());
    view.Init(nullptr);
    EXPECT_EQ(room->findChild<QWidget*>("button_quick_to_say"), nullptr);
    EXPECT_EQ(view.Popup(), nullptr);
}

// A member's name and message in the small window, markup included, are
// shown as the characters they are: no picture of the machine's files, no
// bold, in the labels or their tool tips.
TEST_F(ChatToolsTest, SmallWindowShowsMarkupAsText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath("r.png");
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(picture));
    QWidget room;
    SmallChatWindow window(&room);
    // Wide enough that the text is not cut short.
    window.resize(1200, 56);
    window.show();
    QApplication::processEvents();
    auto* name = window.findChild<QLabel*>("label_nick_name_");
    auto* text = window.findChild<QLabel*>("label_text_");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(text, nullptr);
    const QString markup = QStringLiteral("<img src=\"%1\"><b>x</b>").arg(picture);
    window.SetChatMessageInfo(markup, markup, USER_SEX_MAN);
    ASSERT_EQ(text->text(), markup);
    QApplication::processEvents();
    for (QLabel* label : {name, text}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(Shown(label->toolTip()), markup);
        const QImage drawn = label->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int redPixels = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                redPixels += drawn.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
            }
        }
        EXPECT_EQ(redPixels, 0) << "the member's markup drew a local picture";
    }
}

// The rooms set the line before they size the bubble: a short line then
// shows whole; only a bubble too narrow for it cuts it.
TEST_F(ChatToolsTest, SmallWindowCutsItsLineToTheWidthItHasWhenShown)
{
    QWidget room;
    SmallChatWindow window(&room);
    const QString line = QStringLiteral("Good morning, everyone");
    window.SetChatMessageInfo(QStringLiteral("teacher1"), line, USER_SEX_MAN);
    window.resize(240, 56);
    window.show();
    QApplication::processEvents();
    auto* text = window.findChild<ElideColorLabel*>("label_text_");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ElidedText(), line);
    window.resize(90, 56);
    QApplication::processEvents();
    EXPECT_NE(text->ElidedText(), line);
    EXPECT_TRUE(text->ElidedText().endsWith(QChar(0x2026))) << text->ElidedText().toStdString();
}

TEST_F(ChatToolsTest, SmallWindowShowsFiveSecondsFromTheLastMessage)
{
    QWidget room;
    SmallChatWindow window(&room);
    window.resize(319, 56);
    EXPECT_FALSE(window.isVisible());
    auto* name = window.findChild<QLabel*>("label_nick_name_");
    auto* text = window.findChild<QLabel*>("label_text_");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(text, nullptr);
    QApplication::processEvents();

    const QString longName = QString(60, QChar('n'));
    const QString longText = QString("word ").repeated(80);
    window.SetChatMessageInfo(longName, longText, USER_SEX_OTHER);
    EXPECT_EQ(name->text(), longName);
    EXPECT_EQ(Shown(name->toolTip()), longName);
    // The label keeps the line and cuts it to its width as it paints.
    const QString cut = static_cast<ElideColorLabel*>(text)->ElidedText();
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_LT(cut.size(), longText.size());
    EXPECT_EQ(Shown(text->toolTip()), longText);

    // Sex 1 is the man's picture; every other value the woman's. Each is
    // compared as a label holds it: a pixmap's pixels are premultiplied,
    // and the way back rounds as the processor's instructions do (without
    // SSE4.1 otherwise than with it), never as the file's own.
    const auto held = [](const char* path) {
        return QPixmap(QLatin1String(path)).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage man = held(":/chat/res/image/chat/tea_man_header.png");
    const QImage woman = held(":/chat/res/image/chat/tea_woman_header.png");
    ASSERT_FALSE(man.isNull());
    ASSERT_NE(man, woman);
    auto* picture = window.findChild<QLabel*>("label_head_");
    ASSERT_NE(picture, nullptr);
    const auto head = [picture] {
        return picture->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_EQ(head(), woman);
    window.SetChatMessageInfo("t", "x", USER_SEX_MAN);
    EXPECT_EQ(head(), man);
    window.SetChatMessageInfo("t", "x", static_cast<EUserSex>(7));
    EXPECT_EQ(head(), woman);

    // A second message a second later keeps it up past the first one's end.
    window.ShowWindow();
    EXPECT_TRUE(window.isVisible());
    QTest::qWait(1000);
    window.ShowWindow();
    QTest::qWait(4400);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window.isVisible(); }, testsupport::Patience(8000)));
}

TEST_F(ChatToolsTest, ToolBarPicturesLoad)
{
    Room(chattest::kStudent);
    for (const char* name : {"button_send_chat", "button_quick_to_say"}) {
        auto* button = qobject_cast<ImageColorButton*>(ChatToolFrame::FindControl(room.get(), name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->IsImageLoaded()) << name;
    }
    auto* translate = room->findChild<ImageCheckBox*>("checkbox_translate");
    ASSERT_NE(translate, nullptr);
    EXPECT_EQ(translate->CurrentSourceRect(), QRect(0, 0, 24, 24));
    translate->setChecked(true);
    EXPECT_EQ(translate->CurrentSourceRect(), QRect(24, 0, 24, 24));
    for (const char* picture :
         {"bk_send.png", "bk_send1v1.png", "bk_send_cc1v1.png", "trans_btn.png", "cc_private_chat_btn.png",
          "bk_show_translate.png", "bk_option_select_1.png", "bk_option_unselect_1.png", "class_talk.png",
          "quicksay_bg.png", "chat_small_window_bk.png"}) {
        const QImage image(QStringLiteral(":/chat/res/image/chat/") + picture);
        ASSERT_FALSE(image.isNull()) << picture;
        // Drawn pictures: more than one colour and some of them opaque.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 2) << picture;
    }
}

TEST_F(ChatToolsTest, ConsultantPopupSwitchesPrivateChat)
{
    Room(64, 0);
    QQuickView* popup = frame->PrivateChatPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->status(), QQuickView::Ready);
    EXPECT_EQ(popup->size(), QSize(76, 60));
    EXPECT_FALSE(popup->isVisible());
    auto* button = room->findChild<ImageColorButton*>("button_cc_private_chat");
    ASSERT_NE(button, nullptr);
    emit button->clicked(false);
    EXPECT_TRUE(popup->isVisible());
    const QPoint corner = button->mapToGlobal(QPoint(button->width(), 0));
    EXPECT_EQ(popup->position(), QPoint(corner.x() - 76, corner.y() - 65));
    emit button->clicked(false);
    EXPECT_FALSE(popup->isVisible());

    QSignalSpy modes(RoomBridge::GetInstance(), &RoomBridge::sginalCCIsPrivateChat);
    QObject* root = popup->rootObject();
    for (int index : {1, 0, 5}) {
        popup->show();
        QMetaObject::invokeMethod(root, "buttonSelected", Q_ARG(QString, "x"), Q_ARG(int, index));
        EXPECT_FALSE(popup->isVisible()) << index;
    }
    ASSERT_EQ(modes.count(), 2);
    EXPECT_TRUE(modes[0][0].toBool());
    EXPECT_FALSE(modes[1][0].toBool());

    // Others have no popup.
    Room(chattest::kStudent, 0);
    EXPECT_EQ(frame->PrivateChatPopup(), nullptr);
}
