// The one-to-N chat in the real dialog on a recording room service: the
// student's input follows both forbid states, the teacher's forbid-all box
// follows the class's text right and sends the class-wide switch, the chat
// column comes into the shown room with its box, and the open class's code
// of conduct goes into the chat once.
#include "Chat1VN.h"
#include "Room1VNFixture.h"
#include "helpers/LogLines.h"
#include "room_ui/ChatEdit.h"
#include "room_ui/ChatFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace room1vntest;

namespace {

bool InputEnabled(Room& room)
{
    QWidget* edit = room.dialog->findChild<QWidget*>(QStringLiteral("text_chat_edit"));
    QWidget* send = room.dialog->findChild<QWidget*>(QStringLiteral("button_send_chat"));
    return edit && send && edit->isEnabled() && send->isEnabled();
}

} // namespace

TEST(Chat1VN, StudentInputFollowsBothForbidStates)
{
    Room room(0, kStudent);
    room.MakeDialog();
    room.InitAreas();
    auto* chat = room.Area(1)->FindModel<ModelChatStudent1VN>();
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(InputEnabled(room));

    const struct
    {
        bool all;
        bool me;
        bool enabled;
    } states[] = {{true, false, false}, {true, true, false}, {false, true, false}, {false, false, true}};
    for (const auto& s : states) {
        room.service->forbidAll = s.all;
        room.service->forbidMe = s.me;
        chat->OnAllForbidTextChanged(!s.enabled);
        EXPECT_EQ(InputEnabled(room), s.enabled) << s.all << s.me;
    }
    // A change for another member, or for uid 0, leaves the input alone.
    room.service->forbidMe = true;
    chat->OnUserForbidTextChanged(kTeacher, true);
    chat->OnUserForbidTextChanged(0, true);
    EXPECT_TRUE(InputEnabled(room));
    chat->OnUserForbidTextChanged(kStudent, true);
    EXPECT_FALSE(InputEnabled(room));
}

TEST(Chat1VN, TeachersForbidAllBoxFollowsTheTextRightAndSendsTheSwitch)
{
    Room room(1, kTeacher);
    room.MakeDialog();
    room.InitAreas();
    auto* chat = room.Area(1)->FindModel<ModelChatTeacher1VN>();
    ASSERT_NE(chat, nullptr);
    auto* box = room.dialog->findChild<QCheckBox*>(QStringLiteral("checkbox_forbid_all"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isHidden());
    const auto sent = [&]() { return room.service->calls.filter(QStringLiteral("EnableSendText")); };

    box->setChecked(true);
    EXPECT_EQ(sent(), QStringList{"EnableSendText(0,0)"});
    box->setChecked(false);
    EXPECT_EQ(sent(), (QStringList{"EnableSendText(0,0)", "EnableSendText(0,1)"}));
    room.service->calls.clear();

    // Only the class's text bit checks the box; the box in that state
    // already sends nothing.
    const struct
    {
        unsigned long rights;
        bool checked;
        QStringList sent;
    } rights[] = {
        {0x1, false, {}},
        {0x10000000, true, {"EnableSendText(0,0)"}},
        {0x10000001, true, {"EnableSendText(0,0)"}},
        {0, false, {"EnableSendText(0,0)", "EnableSendText(0,1)"}},
    };
    for (const auto& r : rights) {
        chat->OnRoomRightChanged(r.rights, 0);
        EXPECT_EQ(box->isChecked(), r.checked) << r.rights;
        EXPECT_EQ(sent(), r.sent) << r.rights;
    }
    chat->OnAllForbidTextChanged(true);
    EXPECT_TRUE(box->isChecked());
    // The teacher's own chat is never switched by a per-member change.
    chat->OnUserForbidTextChanged(kTeacher, true);
    EXPECT_TRUE(InputEnabled(room));
}

TEST(Chat1VN, StudentsOnlyTheTeacherBoxIsShown)
{
    Room room(0, kStudent);
    room.MakeDialog();
    room.InitAreas();
    auto* box = room.dialog->findChild<QCheckBox*>(QStringLiteral("checkbox_only_look_teacher"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isHidden());
}

namespace {

// Each show of a chat column in the shown room, and whether the box of that
// name was in its row by then.
class ColumnShows final : public QObject
{
public:
    explicit ColumnShows(QString box) : m_box(std::move(box)) { qApp->installEventFilter(this); }
    ~ColumnShows() override { qApp->removeEventFilter(this); }
    int shows = 0;
    int withBox = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->inherits("ChatFrame")) {
            auto* frame = static_cast<QWidget*>(watched);
            const QWidget* box = frame->findChild<QWidget*>(m_box);
            ++shows;
            withBox += box != nullptr && box->isVisibleTo(frame) ? 1 : 0;
        }
        return false;
    }

private:
    QString m_box;
};

} // namespace

// Both roles' send buttons are wired to their chat: a press sends the typed
// text and empties the box.
TEST(Chat1VN, TheSendButtonSendsTheTypedText)
{
    for (const int role : {0, 1}) {
        Room room(role, role == 1 ? kTeacher : kStudent);
        room.MakeDialog();
        room.InitAreas();
        ChatEdit* edit = ChatFrame::FindEdit(room.dialog.get(), true);
        auto* send = room.dialog->findChild<QPushButton*>(QStringLiteral("button_send_chat"));
        ASSERT_NE(edit, nullptr) << role;
        ASSERT_NE(send, nullptr) << role;
        edit->setPlainText(QStringLiteral("hello"));
        send->click();
        EXPECT_TRUE(edit->toPlainText().isEmpty()) << role;
    }
}

// The teacher's chat column, made after the room's first picture, comes
// into the shown room whole: the forbid-all box is in its row when it
// shows, so the room is laid out for both at once and never shows the row
// without it. (A student's column is made with the first picture, for the
// hand-up list above the page.)
TEST(Chat1VN, TheTeachersChatColumnComesIntoTheShownRoomWithItsBox)
{
    Room room(1, kTeacher);
    room.MakeDialog();
    for (auto& area : room.areas) {
        area->Init();
    }
    room.dialog->show();
    ASSERT_EQ(room.dialog->findChild<ChatFrame*>(), nullptr);
    ColumnShows shows(QStringLiteral("checkbox_forbid_all"));
    for (auto& area : room.areas) {
        area->MakeLeftViews();
    }
    EXPECT_EQ(shows.shows, 1);
    EXPECT_EQ(shows.withBox, 1);
    auto* frame = room.dialog->findChild<ChatFrame*>();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(room.dialog->GetChatFrame(), frame);
    auto* box = room.dialog->findChild<QCheckBox*>(QStringLiteral("checkbox_forbid_all"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(shows.shows, 1);
}

namespace {

class ConductChat final : public ModelChatStudent1VN
{
public:
    using ModelChatStudent1VN::ModelChatStudent1VN;
    QString url;
    int asked = 0;

protected:
    QString UserConductUrl() const override
    {
        ++const_cast<ConductChat*>(this)->asked;
        return url;
    }
};

} // namespace

TEST(Chat1VN, CodeOfConductOnceAfterASuccessfulSwitchInAnOpenLecture)
{
    const struct
    {
        int style;
        unsigned long error;
        QString url;
        bool done;
        int asked;
    } cases[] = {
        {1, 5, "https://conduct.example/rules", false, 0},
        {14, 0, "https://conduct.example/rules", false, 0},
        {1, 0, "", false, 1},
        {1, 0, "https://conduct.example/rules", true, 1},
        // Not https: taken as found, never shown.
        {1, 0, "http://conduct.example/rules", true, 1},
    };
    for (const auto& c : cases) {
        Room room(0, kStudent, c.style);
        ConductChat chat(room.context.get(), QString(), QStringLiteral("1vN"), true);
        chat.url = c.url;
        LogLines log;
        chat.OnAVSDKSwitched(SDK_SWITCH_IN_CLASS, SDK_STRELL8, c.error);
        EXPECT_EQ(chat.IsUserConductDone(), c.done) << c.style << c.url.toStdString();
        EXPECT_EQ(chat.asked, c.asked) << c.style << c.url.toStdString();
        if (c.url.isEmpty()) {
            EXPECT_EQ(log.Count(QStringLiteral("[open class]user conduct url is empty")), 1);
        }
    }
    // An empty address is tried again; once found, never again.
    Room room(0, kStudent, 1);
    ConductChat chat(room.context.get(), QString(), QStringLiteral("1vN"), true);
    chat.OnAVSDKSwitched(SDK_SWITCH_IN_CLASS, SDK_STRELL8, 0);
    chat.url = QStringLiteral("https://conduct.example/rules");
    chat.OnAVSDKSwitched(SDK_SWITCH_IN_CLASS, SDK_STRELL8, 0);
    chat.OnAVSDKSwitched(SDK_SWITCH_IN_CLASS, SDK_STRELL8, 0);
    EXPECT_TRUE(chat.IsUserConductDone());
    EXPECT_EQ(chat.asked, 2);
}
