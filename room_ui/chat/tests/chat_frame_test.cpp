// The chat column's layouts and keys, and the chat view's page-call
// dispatch with its queue before the page has loaded.
#include "ChatFixture.h"
#include "room_ui/ChatEdit.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/ViewChatBase.h"
#include "widgets/RoomSheet.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

QStringList RowOrder(ChatFrame& frame)
{
    QStringList names;
    QLayout* row = frame.findChild<QWidget*>("frame_chat_edit_rect")->layout();
    for (int i = 0; i < row->count(); ++i) {
        if (QWidget* w = row->itemAt(i)->widget()) {
            names << w->objectName();
        }
    }
    return names;
}

class ChatFrameTest : public chattest::ChatModelTest
{
protected:
    // A teacher's group-class chat frame, shown in a dialog under the sheet
    // room windows once carried: where its widgets' own sheets used to be
    // drawn.
    ChatFrame* ShowInStyledRoom(QDialog& room)
    {
        course.style = 1;
        Make(chattest::kTeacher, false);
        room.setStyleSheet(RoomDialogSheet());
        auto* frame = new ChatFrame(context.get(), &room);
        frame->setGeometry(0, 0, 300, 400);
        room.resize(300, 400);
        room.show();
        return frame;
    }
};

// A view whose page calls and desktop opens are recorded.
class RecordingView final : public ViewChatBase
{
public:
    explicit RecordingView(const RoomContext* context) : ViewChatBase(context, QString(), "1vN", false) {}
    QStringList scripts;
    QList<QUrl> opened;
    void CallJavaScript(const QString& script) override { scripts << script; }
    void Page(const QString& type, const QString& json)
    {
        OnJsCallCPlusSlot(QString(), type, QString::fromLatin1(json.toUtf8().toBase64()));
    }

protected:
    bool OpenWithDesktop(const QUrl& url) override
    {
        opened << url;
        return true;
    }
};

} // namespace

TEST_F(ChatFrameTest, LayoutsByStyleRoleAndLanguage)
{
    struct Case
    {
        int style;
        int roleStyle;
        QStringList order;
        bool tool;
    };
    const Case cases[] = {
        {0, 0, {"text_chat_edit", "button_trans_chat", "button_send_chat"}, false},
        {0, 64, {"text_chat_edit", "button_trans_chat", "button_send_chat", "button_cc_private_chat"}, false},
        {1, 0, {"text_chat_edit", "button_send_chat"}, true},
    };
    for (const Case& c : cases) {
        course.style = c.style;
        Make(c.roleStyle, false);
        ChatFrame frame(context.get(), nullptr);
        EXPECT_EQ(RowOrder(frame), c.order) << c.style << " " << c.roleStyle;
        EXPECT_EQ(frame.findChild<ChatToolFrame*>("frame_chat_tool") != nullptr, c.tool);
        EXPECT_NE(frame.findChild<QWidget*>("room_chat_web"), nullptr);
        EXPECT_NE(frame.findChild<QWidget*>("frame_chat_line_boundary"), nullptr);
    }
    course.style = 0;
}

// The tool row's white is what its old sheet of its own painted, in a
// dialog under the room windows' old sheet.
TEST_F(ChatFrameTest, TheToolRowLooksAsUnderItsOldSheet)
{
    QDialog room;
    ChatFrame* frame = ShowInStyledRoom(room);
    auto* tool = frame->findChild<QFrame*>("frameTool");
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->styleSheet().isEmpty());
    // Compared as pixels: the palette's fill makes the grab opaque.
    const QImage now = tool->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(now.pixel(2, 2), qRgb(255, 255, 255));
    tool->setStyleSheet(QStringLiteral("QFrame#frameTool{background-color: rgb(255,255,255);}"));
    EXPECT_EQ(now, tool->grab().toImage().convertToFormat(QImage::Format_ARGB32));
    course.style = 0;
}

// The edit looks as under its old sheet of its own (white when disabled),
// enabled and disabled, in a dialog under the room windows' old sheet.
TEST_F(ChatFrameTest, TheEditLooksAsUnderItsOldSheet)
{
    QDialog room;
    ChatFrame* frame = ShowInStyledRoom(room);
    auto* edit = frame->Edit();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->styleSheet().isEmpty());
    edit->setPlainText(QStringLiteral("hello"));
    const auto picture = [edit] { return edit->grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    const QImage enabled = picture();
    edit->setEnabled(false);
    const QImage disabled = picture();
    edit->setEnabled(true);
    edit->setStyleSheet(
        QStringLiteral("QTextEdit#text_chat_edit:disabled{background-color: rgb(255,255,255);}"));
    EXPECT_EQ(enabled, picture());
    edit->setEnabled(false);
    EXPECT_EQ(disabled, picture());
    course.style = 0;
}

TEST_F(ChatFrameTest, ReturnSendsAndIsEatenKeypadEnterIsText)
{
    course.style = 1;
    Make(chattest::kStudent, false);
    ChatFrame frame(context.get(), nullptr);
    auto* edit = frame.Edit();
    auto* send = frame.findChild<QPushButton*>("button_send_chat");
    QSignalSpy clicks(send, &QPushButton::clicked);
    edit->setPlainText("hi");
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(edit->toPlainText(), "hi");
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_EQ(edit->toPlainText(), "hi\n");
    course.style = 0;
}

// Until the box is first needed its place looks, sizes and lays out as the
// empty box does: the column is the same picture with the box made or not,
// in a room's window and in a narrow one that squeezes the row. The compact
// row's box is made at once (too low for its empty line, it shows its bar).
TEST_F(ChatFrameTest, TheBoxNotMadeYetLooksAndSizesAsTheEmptyBox)
{
    course.style = 0;
    Make(chattest::kTeacher, false);
    {
        ChatFrame compact(context.get(), nullptr);
        EXPECT_NE(compact.MadeEdit(), nullptr);
        EXPECT_EQ(compact.findChild<QWidget*>("text_chat_edit"), compact.MadeEdit());
    }
    for (const int width : {300, 90}) {
        course.style = 1;
        Make(chattest::kTeacher, false);
        QDialog room;
        room.setStyleSheet(RoomDialogSheet());
        auto* column = new QVBoxLayout(&room);
        column->setContentsMargins(0, 0, 0, 0);
        auto* frame = new ChatFrame(context.get(), &room);
        column->addWidget(frame);
        room.resize(width, 400);
        room.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
        QWidget* place = frame->findChild<QWidget*>("text_chat_edit");
        ASSERT_NE(place, nullptr);
        EXPECT_EQ(qobject_cast<ChatEdit*>(place), nullptr);
        EXPECT_EQ(frame->MadeEdit(), nullptr);
        EXPECT_EQ(ChatFrame::FindEdit(&room, false), nullptr);
        const QStringList order = RowOrder(*frame);
        const QSize hint = place->sizeHint();
        const QSize least = place->minimumSizeHint();
        const QRect geometry = place->geometry();
        const QSize roomLeast = room.minimumSizeHint();
        const QImage before = frame->grab().toImage().convertToFormat(QImage::Format_ARGB32);

        ChatEdit* edit = ChatFrame::FindEdit(&room, true);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(frame->MadeEdit(), edit);
        EXPECT_EQ(frame->Edit(), edit);
        QCoreApplication::processEvents();
        EXPECT_EQ(room.findChildren<QWidget*>("text_chat_edit"), QList<QWidget*>{edit});
        EXPECT_EQ(RowOrder(*frame), order) << width;
        EXPECT_TRUE(edit->isVisible());
        EXPECT_EQ(edit->sizeHint(), hint) << width;
        EXPECT_EQ(edit->minimumSizeHint(), least) << width;
        EXPECT_EQ(edit->geometry(), geometry) << width;
        EXPECT_EQ(room.minimumSizeHint(), roomLeast) << width;
        EXPECT_EQ(frame->grab().toImage().convertToFormat(QImage::Format_ARGB32), before) << width;
    }
    course.style = 0;
}

// The first touch of the box's place makes the box there, hands it the
// touch, and leaves one widget of the box's name: focus, typed keys, the
// Return that sends, a click, a drop, the context menu.
TEST_F(ChatFrameTest, TheFirstTouchOfTheBoxMakesItAndReachesIt)
{
    struct Case
    {
        const char* touch;
        std::function<void(QWidget*)> act;
        QString text;
        bool focused;
        int sends;
    };
    const auto drop = [](QWidget* place) {
        QMimeData data;
        data.setText(QStringLiteral("dropped"));
        const QPoint at = place->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(place, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(place, &dropped);
    };
    const auto menu = [](QWidget* place) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, place->rect().center(),
                                place->mapToGlobal(place->rect().center()));
        QCoreApplication::sendEvent(place, &event);
    };
    const Case cases[] = {
        {"focus", [](QWidget* place) { place->setFocus(Qt::TabFocusReason); }, QString(), true, 0},
        {"keys", [](QWidget* place) { QTest::keyClicks(place, QStringLiteral("hi")); }, "hi", false, 0},
        {"return", [](QWidget* place) { QTest::keyClick(place, Qt::Key_Return); }, QString(), false, 1},
        {"click", [](QWidget* place) { QTest::mouseClick(place, Qt::LeftButton); }, QString(), true, 0},
        {"drop", drop, "dropped", false, 0},
        {"menu", menu, QString(), false, 0},
    };
    course.style = 1;
    Make(chattest::kStudent, false);
    for (const Case& c : cases) {
        QDialog room;
        room.setStyleSheet(RoomDialogSheet());
        auto* column = new QVBoxLayout(&room);
        auto* frame = new ChatFrame(context.get(), &room);
        column->addWidget(frame);
        room.resize(300, 400);
        room.show();
        QApplication::setActiveWindow(&room);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&room)) << c.touch;
        QWidget* place = frame->findChild<QWidget*>("text_chat_edit");
        ASSERT_NE(place, nullptr);
        const QRect geometry = place->geometry();
        QSignalSpy sends(frame->findChild<QPushButton*>("button_send_chat"), &QPushButton::clicked);
        c.act(place);
        ChatEdit* edit = frame->MadeEdit();
        ASSERT_NE(edit, nullptr) << c.touch;
        EXPECT_EQ(room.findChildren<QWidget*>("text_chat_edit"), QList<QWidget*>{edit}) << c.touch;
        EXPECT_EQ(edit->toPlainText(), c.text) << c.touch;
        EXPECT_EQ(edit->hasFocus(), c.focused) << c.touch;
        EXPECT_EQ(sends.count(), c.sends) << c.touch;
        EXPECT_EQ(edit->geometry(), geometry) << c.touch;
        if (QString::fromLatin1(c.touch) == QLatin1String("menu")) {
            auto* shown = edit->findChild<QMenu*>();
            ASSERT_NE(shown, nullptr);
            EXPECT_TRUE(shown->isVisible());
            shown->close();
        }
    }
    course.style = 0;
}

// The tool row's controls a room kind shows are made when a view first asks
// for them, hidden, in the row's order (place and Tab) whatever the order of
// asking; the room's own widget of a name is found where it has no tool bar.
TEST_F(ChatFrameTest, ToolRowControlsAreMadeWhenFirstAskedFor)
{
    const QStringList names = {"private_chat_button", "checkbox_only_look_teacher", "checkbox_forbid_all",
                               "button_quick_to_say"};
    course.style = 1;
    Make(chattest::kTeacher, false);
    QWidget room;
    room.resize(700, 600);
    auto* frame = new ChatFrame(context.get(), &room);
    frame->setGeometry(room.rect());
    for (const QString& name : names) {
        EXPECT_EQ(room.findChild<QWidget*>(name), nullptr) << name.toStdString();
    }
    QList<QWidget*> asked;
    for (int slot : {2, 0, 3, 1}) {
        QWidget* control = ChatToolFrame::FindControl(&room, names[slot]);
        ASSERT_NE(control, nullptr) << names[slot].toStdString();
        EXPECT_FALSE(control->isVisibleTo(&room));
        EXPECT_EQ(room.findChild<QWidget*>(names[slot]), control);
        EXPECT_EQ(ChatToolFrame::FindControl(&room, names[slot]), control);
        asked << control;
    }
    auto* tool = room.findChild<ChatToolFrame*>("frame_chat_tool");
    EXPECT_EQ(tool->Control("checkbox_translate"), nullptr);
    EXPECT_EQ(ChatToolFrame::FindControl(&room, "no_such_widget"), nullptr);

    QLayout* row = room.findChild<QWidget*>("frameTool")->layout();
    QStringList order;
    for (int i = 0; i < row->count(); ++i) {
        QWidget* w = row->itemAt(i)->widget();
        order << (w != nullptr ? w->objectName() : QStringLiteral("spacer"));
    }
    EXPECT_EQ(order,
              QStringList({"checkbox_translate", "private_chat_button", "spacer",
                           "checkbox_only_look_teacher", "checkbox_forbid_all", "button_quick_to_say"}));
    QWidget* translate = room.findChild<QWidget*>("checkbox_translate");
    for (QWidget* control : asked) {
        control->show();
    }
    room.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&room));
    // Shown, they stand left to right in the row's order, the last at its right end.
    int right = translate->geometry().right();
    QWidget* previous = translate;
    for (const QString& name : names) {
        QWidget* control = room.findChild<QWidget*>(name);
        EXPECT_GT(control->x(), right) << name.toStdString();
        right = control->geometry().right();
        EXPECT_EQ(previous->nextInFocusChain(), control) << name.toStdString();
        previous = control;
    }
    EXPECT_GE(right, tool->width() - 20);

    // Without a tool bar the room's own widget of the name is the one.
    QWidget bare;
    auto* own = new QWidget(&bare);
    own->setObjectName("button_quick_to_say");
    EXPECT_EQ(ChatToolFrame::FindControl(&bare, "button_quick_to_say"), own);
    EXPECT_EQ(ChatToolFrame::FindControl(nullptr, "button_quick_to_say"), nullptr);
    course.style = 0;
}

TEST_F(ChatFrameTest, ViewDispatchesPageCallsAndIgnoresBadOnes)
{
    Make(chattest::kTeacher, false);
    RecordingView view(context.get());
    QSignalSpy copies(&view, &ViewChatBase::signalTranCopy);
    QSignalSpy cuts(&view, &ViewChatBase::signalTranCut);
    view.Page("tranCopy", R"({"type":"tranCopy","data":{"value":"word"}})");
    view.Page("TranCopy", R"({"type":"tranCopy","data":{"value":"x"}})");
    view.Page("tranCut", R"({"type":"tranCut","data":{"value":"text","id":"tran_2"}})");
    view.Page("tranCut", "not json");
    view.OnJsCallCPlusSlot(QString(), "tranCopy", "!!not base64!!");
    EXPECT_EQ(copies.count(), 1);
    ASSERT_EQ(cuts.count(), 1);
    EXPECT_EQ(cuts[0], (QVariantList{"tran_2", "text"}));

    view.Page("linkClick", R"({"type":"linkClick","data":{"value":"https://a.test/x"}})");
    view.Page("linkClick", R"({"type":"linkClick","data":{"value":"file:///etc/passwd"}})");
    view.Page("linkClick", R"({"type":"linkClick","data":{"value":"javascript:void 0"}})");
    const QString inside = PictureFile(7);
    view.Page("DBClickImg", QStringLiteral(R"({"type":"DBClickImg","data":{"value":"%1"}})").arg(inside));
    view.Page("DBClickImg", R"({"type":"DBClickImg","data":{"value":"/etc/hostname"}})");
    EXPECT_EQ(view.opened, (QList<QUrl>{QUrl("https://a.test/x"), QUrl::fromLocalFile(inside)}));

    // Pictures are answered only from the picture folders, under their page form.
    view.Page("cbImg", QStringLiteral(R"({"type":"cbImg","data":{"id":"img_3","value":"%1"}})").arg(inside));
    view.Page("cbImg", R"({"type":"cbImg","data":{"id":"img_4","value":"/etc/hostname"}})");
    view.Page("cbImg", R"({"type":"cbImg","data":{"id":"","value":"/x"}})");
    ASSERT_EQ(view.scripts.size(), 1);
    EXPECT_EQ(chattest::Decode(view.scripts[0]).json,
              QStringLiteral(R"({"id":["img_3"],"imgSrc":"%1"})").arg(inside));
}

TEST_F(ChatFrameTest, MenuWithoutARoomServiceAndRoleTexts)
{
    Make(chattest::kTeacher, false);
    context->SetCanBlockChat(true);
    RecordingView view(context.get());
    // Without a room service object the menu still runs; the role text table
    // is checked on its own.
    view.Page("menu", R"({"type":"BLOCK","data":{"value":"77"}})");
    struct Case
    {
        int role;
        int admin;
        QString type;
    };
    const Case cases[] = {{176, 0, "tea"}, {64, 0, ""}, {0, 0, "stu"}, {64, 1, "admin"}, {240, 0, "stu"}};
    for (const Case& c : cases) {
        user.admin = c.admin;
        EXPECT_EQ(ViewChatBase::GetRoleType(c.role, &user), c.type) << c.role;
    }
    EXPECT_EQ(ViewChatBase::GetRoleType(1, nullptr), "");
}
