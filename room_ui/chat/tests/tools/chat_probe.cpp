// chat-probe: one classroom member with the real chat column, for the
// two-process chat tests. It points its profile at a running back-end
// stand-in, signs in as a seed account, enters the class and builds the
// room context with the chat column (ChatFrame) and the chat model and
// view, the page in the browser engine. It prints one JSON line per event
// on stdout and takes one JSON command per line on stdin:
//   {"op":"enter"}                      enter the class
//   {"op":"type","text":T}              types T into the input box
//   {"op":"paste","file":PNG}           pastes the picture into the box
//   {"op":"send"}                       presses Return in the box
//   {"op":"eval","expr":JS}             the page's value of JS ("eval" line)
//   {"op":"block","uid":U,"on":bool}    the chat menu's block item on U
//   {"op":"state"}                      the input box ("state" line)
//   {"op":"magic","id":ID}              opens the expression list and clicks ID
//   {"op":"quit"}
// Lines out: {"signal":"ready"} after the sign-in, "member" (uid) for each
// member seen entering, "pageLoaded",
// "eval", "state", "error"; with --emoji 1 also the magic-expression pair:
// "magicReady" once every expression's files are in the cache, "magicPlay"
// (id, own) for each expression that starts playing, "magicOver".
//
//   chat-probe --signalling N --http N --uid U --nick NAME --class C
//              --role-style R --token T --teacher U [--emoji 1]
#include "helpers/BareRoomDialog.h"
#include "helpers/ProbeMember.h"
#include "imora/IClassMgr.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZUser.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/ChatEdit.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/EmojiModelView.h"
#include "room_ui/ModelChatBase.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/ViewChatBase.h"
#include "svc/SVCManager.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {

using probe::Print;

// The one-to-one room's chat privileges for a teacher.
class ProbeContext final : public RoomContext
{
public:
    ProbeContext(IQZCourse* course, const IQZUser* user) : RoomContext(course, user, nullptr, nullptr)
    {
        m_canBlockChat = IsTeacher();
        m_canKick = IsTeacher();
        m_canSendPicture = true;
    }
    ~ProbeContext() override = default;
};

// The room area that routes the class's user-defined data to the
// expression pair, as a room kind's area does.
class EmojiArea final : public RoomWidgetDelegate, private IClassSink
{
public:
    explicit EmojiArea(const RoomContext* context) : RoomWidgetDelegate(context)
    {
        model = std::make_shared<ModelEmojiBase>(context);
        view = std::make_shared<ViewEmojiBase>(context);
        model->SetRoomView(view);
        view->SetRoomModel(model);
        model->Init(this);
        AddModelView(model, view);
        AddClassMgrSink(this);
    }
    ~EmojiArea() override
    {
        RemoveClassMgrSink(this);
        model->UnInit();
    }
    std::shared_ptr<ModelEmojiBase> model;
    std::shared_ptr<ViewEmojiBase> view;

private:
    int OnUserDefineDataNotify(const ClassUserDefineData_S2C* record) override
    {
        if (record != nullptr) {
            RoomWidgetDelegate::OnUserDefineDataNotify(room::Read(*record));
        }
        return 0;
    }
};

class ChatProbe final : public probe::Member
{
public:
    ~ChatProbe() override
    {
        m_emoji.reset();
        if (m_model) {
            m_model->UnInit();
        }
        m_view.reset();
        m_model.reset();
        m_dialog.reset();
        if (m_context != nullptr && m_context->GetServiceQZRoom() != nullptr) {
            m_context->GetServiceQZRoom()->LeaveQZRoom();
        }
    }

private:
    void BuildRoom() override
    {
        const IQZUser* user = SVCManager::GetInstance()->GetQZUser();
        m_course = MakeCourse();
        m_context = std::make_unique<ProbeContext>(m_course.get(), user);
        m_dialog = std::make_unique<BareRoomDialog>(m_context.get());
        m_dialog->resize(360, 640);
        m_frame = new ChatFrame(m_context.get(), m_dialog.get());
        m_frame->setGeometry(0, 0, 360, 640);
        m_dialog->show();
        const QString page =
            QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/html/chat-1v1-normal.html")
                .toString();
        m_model = std::make_shared<ModelChatBase>(m_context.get(), page, QStringLiteral("1v1"), true);
        // The view takes the page by its file name beside the program, as the rooms give it.
        m_view = std::make_shared<ViewChatBase>(m_context.get(), QStringLiteral("chat-1v1-normal.html"),
                                                QStringLiteral("1v1"), true);
        m_model->SetRoomView(m_view);
        m_view->SetRoomModel(m_model);
        if (auto* browser = m_frame->findChild<QZCefQt*>(QStringLiteral("room_chat_web"))) {
            connect(browser, &QZCefQt::OnLoadEnd, this, [](QString, bool main, int) {
                if (main) {
                    Print({{"signal", "pageLoaded"}});
                }
            });
            connect(browser, &QZCefQt::OnJsCallCPlus, this, [](QString, QString id, QString content) {
                if (id == QLatin1String("probe")) {
                    const QByteArray json = QByteArray::fromBase64(content.toLatin1());
                    Print({{"signal", "eval"},
                           {"value", QJsonDocument::fromJson("{\"v\":" + json + "}").object().value("v")}});
                }
            });
        }
        m_model->Init(nullptr);
        if (Option("--emoji") == QLatin1String("1")) {
            StartEmoji();
        }
        m_context->GetServiceQZRoom()->InitQZRoom(user, m_course.get(), &m_room);
        Print({{"signal", "ready"}});
    }

    void StartEmoji()
    {
        m_emoji = std::make_unique<EmojiArea>(m_context.get());
        MagicManager* manager = m_emoji->model->GetMagicManager();
        connect(manager, &MagicManager::signalMagicStarted, this, [this](QString id, bool own) {
            Print({{"signal", "magicPlay"}, {"id", id}, {"own", own}});
            m_playing = true;
        });
        // The downloads are not awaited by the model: the probe looks.
        auto* watch = new QTimer(this);
        connect(watch, &QTimer::timeout, this, [this, manager, watch] {
            if (m_playing && !manager->IsPlaying()) {
                m_playing = false;
                Print({{"signal", "magicOver"}});
            }
            if (m_magicReady || manager->GetMagicCount() == 0) {
                return;
            }
            for (int i = 0; i < manager->GetMagicCount(); ++i) {
                MagicInfo info;
                manager->GetMagicInfo(i, info);
                if (!QFile::exists(info.GetPicture(false)) || !QFile::exists(info.GetPackage(false))) {
                    return;
                }
            }
            m_magicReady = true;
            Print({{"signal", "magicReady"}, {"count", manager->GetMagicCount()}});
        });
        watch->start(50);
    }

    // The teacher's click on an expression of the list under the caption button.
    void ClickMagic(const QString& id)
    {
        MagicManager* manager = m_emoji ? m_emoji->model->GetMagicManager() : nullptr;
        if (manager == nullptr || manager->ListWindow() == nullptr) {
            Print({{"signal", "error"}, {"what", "no expression list"}});
            return;
        }
        manager->ShowListWindow(m_dialog->mapToGlobal(QPoint(180, 40)), m_emoji->model->GetEmojiPage(id));
        for (MagicItemWidget* item : manager->ListWindow()->findChildren<MagicItemWidget*>()) {
            auto* button = item->findChild<QPushButton*>(QStringLiteral("button_play_emoji"));
            if (item->Id() == id && button != nullptr && !button->isHidden()) {
                button->click();
                return;
            }
        }
        Print({{"signal", "error"}, {"what", "expression not offered: " + id}});
    }

    ChatEdit* Edit() const { return m_frame != nullptr ? m_frame->Edit() : nullptr; }

    void Run(const QJsonObject& c) override
    {
        const QString op = c.value("op").toString();
        ChatEdit* edit = Edit();
        if (m_context == nullptr || edit == nullptr) {
            Print({{"signal", "error"}, {"what", "no room yet for " + op}});
            return;
        }
        if (op == "enter") {
            m_context->GetServiceQZRoom()->EnterQZRoom();
        } else if (op == "type") {
            edit->setFocus();
            edit->moveCursor(QTextCursor::End);
            edit->insertPlainText(c.value("text").toString());
        } else if (op == "paste") {
            QApplication::clipboard()->setImage(QImage(c.value("file").toString()));
            edit->setFocus();
            edit->paste();
        } else if (op == "send") {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(edit, &press);
        } else if (op == "eval") {
            if (auto* browser = m_frame->findChild<QZCefQt*>(QStringLiteral("room_chat_web"))) {
                browser->CallJs("QzJs_get('probe', btoa(unescape(encodeURIComponent(JSON.stringify(" +
                                c.value("expr").toString() + ")))))");
            }
        } else if (op == "block") {
            const QJsonObject menu{{"type", c.value("on").toBool(true) ? "BLOCK" : "UNBLOCK"},
                                   {"data", QJsonObject{{"value", c.value("uid").toString()}}}};
            m_view->OnJsCallCPlusSlot(
                QString(), QStringLiteral("menu"),
                QString::fromLatin1(QJsonDocument(menu).toJson(QJsonDocument::Compact).toBase64()));
        } else if (op == "magic") {
            ClickMagic(c.value("id").toString());
        } else if (op == "state") {
            Print(
                {{"signal", "state"}, {"editEnabled", edit->isEnabled()}, {"editText", edit->toPlainText()}});
        } else {
            Print({{"signal", "error"}, {"what", "unknown op " + op}});
        }
    }

    std::unique_ptr<probe::Course> m_course;
    probe::Room m_room{QStringLiteral("emoji")};
    std::unique_ptr<ProbeContext> m_context;
    std::unique_ptr<RoomDialogBase> m_dialog;
    ChatFrame* m_frame = nullptr;
    std::shared_ptr<ModelChatBase> m_model;
    std::shared_ptr<ViewChatBase> m_view;
    std::unique_ptr<EmojiArea> m_emoji;
    bool m_magicReady = false;
    bool m_playing = false;
};

} // namespace

int main(int argc, char** argv)
{
    return probe::Main<ChatProbe>(argc, argv, {},
                                  "chat-probe --signalling N --http N --uid U --nick NAME --class C "
                                  "--role-style R --token T --teacher U [--emoji 1]");
}
