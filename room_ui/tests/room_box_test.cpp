// The room's modal boxes: each kind ends at once when the room begins to
// close, answers Gone when its owner went meanwhile, and is not shown while
// the room closes.
#include "room_ui/MessageDialog.h"
#include "room_ui/TemplateQZDialog.h"
#include "widgets/MaskMessageBox.h"
#include "widgets/RoomBox.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A framed dialog's content: its loop is the guard's too.
class Framed : public TemplateQZDialog
{
public:
    explicit Framed(QWidget* owner) : TemplateQZDialog(true, owner, true) { setFixedSize(200, 100); }
    QString GetDialogTitle() override { return QStringLiteral("t"); }
    QWidget* GetCenterWidget() override { return this; }
    bool CanCloseDialog() override { return true; }
    void OnDialogClose() override {}
};

// One kind of box, shown over parent.
struct BoxKind
{
    const char* name;
    std::function<RoomBoxAnswer(QWidget* owner, QWidget* parent)> run;
};

std::vector<BoxKind> Kinds()
{
    return {
        {"mask box",
         [](QWidget* owner, QWidget* parent) {
             return RunRoomBox(owner, IMaskMessageBox::MakeModalMaskMessageBox(
                                          QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("ok"),
                                          QStringLiteral("no"), true, parent));
         }},
        {"countdown mask box",
         [](QWidget* owner, QWidget* parent) {
             return RunRoomBox(owner, IMaskMessageBox::MakeTimerModalMaskMessageBox(
                                          QStringLiteral("t"), QStringLiteral("x"), QString(),
                                          QStringLiteral("ok"), QString(), true, 600, false, parent));
         }},
        {"message dialog",
         [](QWidget* owner, QWidget* parent) {
             auto* dialog = new MessageDialog(QStringLiteral("x"), parent, QStringLiteral("t"),
                                              QStringLiteral("no"), QStringLiteral("ok"), 200, false, 0);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             return RunRoomDialog(owner, dialog);
         }},
        {"plain dialog",
         [](QWidget* owner, QWidget* parent) {
             auto* dialog = new QDialog(parent);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             return RunRoomDialog(owner, dialog);
         }},
        {"framed dialog",
         [](QWidget*, QWidget* parent) {
             auto* content = new Framed(parent);
             content->init(false);
             const QPointer<Framed> guard(content);
             const RoomBoxAnswer answer = content->execQZDialog();
             delete guard.data();
             return answer;
         }},
        // A file dialog of the heap: one on the stack would be deleted twice
        // when its parent goes during it.
        {"file dialog",
         [](QWidget* owner, QWidget* parent) {
             auto* dialog = new QFileDialog(parent, QStringLiteral("t"));
             dialog->setOption(QFileDialog::DontUseNativeDialog);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             return RunRoomDialog(owner, dialog);
         }},
    };
}

// Runs what on the box's loop once the box is up; a box still up after
// five seconds is closed, so a box that does not end fails the test
// instead of hanging it.
void WhileUp(std::function<void()> what, bool* ran)
{
    // The poll holds itself weakly: each pending tick holds it, and it goes
    // with the last one (a strong hold of itself kept it until exit).
    auto poll = std::make_shared<std::function<void(int)>>();
    std::weak_ptr<std::function<void(int)>> self = poll;
    *poll = [what, ran, self](int left) {
        if (QApplication::activeModalWidget() != nullptr && !*ran) {
            *ran = true;
            what();
            return;
        }
        if (left <= 0) {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->close();
            }
            return;
        }
        QTimer::singleShot(10, [next = self.lock(), left] { (*next)(left - 10); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(5000); });
}

TEST(RoomBoxTest, EveryKindEndsAtOnceWhenTheRoomBeginsToClose)
{
    for (const BoxKind& kind : Kinds()) {
        QWidget room;
        room.resize(800, 600);
        room.show();
        bool ran = false;
        bool stillUp = true;
        WhileUp(
            [&] {
                EXPECT_EQ(OpenRoomBoxCount(), 1) << kind.name;
                BeginRoomClosing();
                // Ending is immediate: the next turn of the loop finds no box.
                QTimer::singleShot(0, [&] { stillUp = QApplication::activeModalWidget() != nullptr; });
            },
            &ran);
        const RoomBoxAnswer answer = kind.run(&room, &room);
        EndRoomClosing();
        EXPECT_TRUE(ran) << kind.name;
        EXPECT_TRUE(answer.Gone()) << kind.name;
        EXPECT_EQ(answer.button, 0) << kind.name;
        EXPECT_EQ(OpenRoomBoxCount(), 0) << kind.name;
        QCoreApplication::processEvents();
        EXPECT_FALSE(stillUp) << kind.name;
    }
}

TEST(RoomBoxTest, EveryKindAnswersGoneWhenItsOwnerWent)
{
    for (const BoxKind& kind : Kinds()) {
        auto* room = new QWidget();
        room->resize(800, 600);
        room->show();
        QPointer<QWidget> owner(room);
        bool ran = false;
        // The owner (and with it the box over it) goes while the box is up.
        WhileUp([&] { delete room; }, &ran);
        const RoomBoxAnswer answer = kind.run(room, room);
        EXPECT_TRUE(ran) << kind.name;
        EXPECT_TRUE(owner.isNull()) << kind.name;
        EXPECT_TRUE(answer.Gone()) << kind.name;
        EXPECT_EQ(OpenRoomBoxCount(), 0) << kind.name;
    }
}

// A box over another window still ends when the object whose code showed
// it goes: that code would go on in freed objects.
TEST(RoomBoxTest, ADialogEndsWhenItsOwnerGoesWhateverItsParent)
{
    QWidget room;
    room.resize(800, 600);
    room.show();
    auto* owner = new QObject();
    bool ran = false;
    WhileUp([&] { delete owner; }, &ran);
    auto* dialog = new MessageDialog(QStringLiteral("x"), &room, QStringLiteral("t"), QStringLiteral("no"),
                                     QStringLiteral("ok"), 200, false, 0);
    const QPointer<MessageDialog> guard(dialog);
    const RoomBoxAnswer answer = RunRoomDialog(owner, dialog);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(answer.Gone());
    ASSERT_FALSE(guard.isNull());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(OpenRoomBoxCount(), 0);
    delete dialog;
}

TEST(RoomBoxTest, AnAnsweredBoxIsNotGoneAndNoBoxShowsWhileTheRoomCloses)
{
    QWidget room;
    room.resize(800, 600);
    room.show();
    bool ran = false;
    WhileUp(
        [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialog->done(7);
            }
        },
        &ran);
    auto* dialog = new QDialog(&room);
    const RoomBoxAnswer answer = RunRoomDialog(&room, dialog);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(answer.Gone());
    EXPECT_EQ(answer.button, 7);
    delete dialog;

    BeginRoomClosing();
    const QPointer<QDialog> asked(new QDialog(&room));
    const RoomBoxAnswer refused = RunRoomBox(&room, asked);
    EndRoomClosing();
    EXPECT_TRUE(refused.Gone());
    // Never shown, and the guard that owns it let it go.
    EXPECT_TRUE(asked.isNull());
}

TEST(RoomBoxTest, ReleasedWidgetsLiveUntilTheLoopIsBack)
{
    auto* tile = new QWidget();
    tile->show();
    QPointer<QWidget> held(tile);
    ReleaseRoomWidget(tile);
    EXPECT_FALSE(held.isNull());
    EXPECT_FALSE(tile->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(held.isNull());
    ReleaseRoomWidget(nullptr);
}

} // namespace
