// chat-bench-member: one member of the chat benchmark, the chat-probe's room
// (chat column, chat model and view, the page in the browser engine) with
// time stamps. Beside the chat page it keeps a bare browser widget with the
// same page and no model or view.
//
//   chat-bench-member --signalling N --http N --uid U --nick NAME --class C
//                     --role-style R --token T --teacher U
//
// Commands, one JSON line each on stdin:
//   {"op":"enter"}                 enter the class
//   {"op":"say","text":T}          types T and presses Return ("sent" line)
//   {"op":"wire","text":T}         T straight to the room service's text
//                                  control ("sent" line)
//   {"op":"burst","tag":S,"n":N}   N received records through the chat model
//                                  ("burst" line when they are handed over)
//   {"op":"bareburst","tag":S,"n":N} the same records straight into the bare
//                                  page ("burst" line)
//   {"op":"quit"}
// Lines out: "ready", "member" (uid), "pageLoaded", "bareLoaded", "sent",
// "burst" and "recv" (a text from the room service) with "t", the wall
// clock in milliseconds; "drawn" with the record's text and the page's wall
// clock when a page drew a record whose text starts with "bench".
#include "bus/BroadcastSignalManager.h"
#include "helpers/BareRoomDialog.h"
#include "helpers/ProbeMember.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZUser.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/ChatEdit.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/ChatRecords.h"
#include "room_ui/ModelChatBase.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/ViewChatBase.h"
#include "svc/SVCManager.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QUrl>
#include <chrono>
#include <memory>

namespace {

double Now()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

using probe::Print;

// Reports each drawn record of the bench (its text starts with "bench")
// with the page's wall clock, once the drawing task has added it.
const char* const kWatch =
    "(function(){ var records = document.getElementById('records');"
    " new MutationObserver(function(list){ var t = performance.timeOrigin + performance.now();"
    "  list.forEach(function(m){ Array.prototype.forEach.call(m.addedNodes, function(n){"
    "   var r = /bench-[a-z0-9]+-\\d+/.exec(n.textContent || '');"
    "   if (r) { QzJs_get('bench_drawn', JSON.stringify({text: r[0], t: t})); } }); });"
    " }).observe(records, {childList: true, subtree: true}); })()";

class ProbeContext final : public RoomContext
{
public:
    ProbeContext(IQZCourse* course, const IQZUser* user) : RoomContext(course, user, nullptr, nullptr)
    {
        m_canSendPicture = true;
    }
    ~ProbeContext() override = default;
};

class BenchMember final : public probe::Member
{
public:
    ~BenchMember() override
    {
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
    void BeforeSignIn() override
    {
        using B = BroadcastSignalManager;
        // Connected before the chat model: the stamp comes first.
        connect(B::GetInstance(), &B::signal_IServiceQZRoomTextCallback_OnRecvTextMessage, this,
                [](USERID, QString, int, unsigned long long, QString text, QString, bool) {
                    const double t = Now();
                    Print({{"signal", "recv"}, {"text", text}, {"t", t}});
                });
    }

    void BuildRoom() override
    {
        const IQZUser* user = SVCManager::GetInstance()->GetQZUser();
        m_course = MakeCourse();
        m_context = std::make_unique<ProbeContext>(m_course.get(), user);
        m_dialog = std::make_unique<BareRoomDialog>(m_context.get());
        m_dialog->resize(720, 640);
        m_frame = new ChatFrame(m_context.get(), m_dialog.get());
        m_frame->setGeometry(0, 0, 360, 640);
        const QString page =
            QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/html/chat-1v1-normal.html")
                .toString();
        // The bare page: the same page and size, no model or view.
        m_bare = new QZCefQt(m_dialog.get());
        m_bare->setGeometry(360, 0, 360, 640);
        m_dialog->show();
        m_model = std::make_shared<ModelChatBase>(m_context.get(), page, QStringLiteral("1v1"), true);
        // The view takes the page by its file name beside the program, as the rooms give it.
        m_view = std::make_shared<ViewChatBase>(m_context.get(), QStringLiteral("chat-1v1-normal.html"),
                                                QStringLiteral("1v1"), true);
        m_model->SetRoomView(m_view);
        m_view->SetRoomModel(m_model);
        if (auto* browser = m_frame->findChild<QZCefQt*>(QStringLiteral("room_chat_web"))) {
            Watch(browser, "pageLoaded", nullptr);
        }
        ChatRecords::InitInfo info;
        info.uid = user->GetRelId();
        info.name = user->GetNickName();
        info.type = RoleStyle() == 1 ? QStringLiteral("tea") : QStringLiteral("stu");
        info.lang = QStringLiteral("En");
        info.classType = QStringLiteral("1v1");
        Watch(m_bare, "bareLoaded",
              ChatRecords::CommChatSet(QStringLiteral("init"), ChatRecords::InitRecord(info),
                                       ChatRecords::CallForm::WithBlank));
        m_bare->CreateBrowser(page, QStringLiteral("bare_chat"));
        m_model->Init(nullptr);
        m_context->GetServiceQZRoom()->InitQZRoom(user, m_course.get(), &m_room);
        Print({{"signal", "ready"}});
    }

    void Watch(QZCefQt* browser, const char* loaded, const QString& init)
    {
        connect(browser, &QZCefQt::OnLoadEnd, this, [browser, loaded, init](QString, bool main, int) {
            if (main) {
                if (!init.isEmpty()) {
                    browser->CallJs(init);
                }
                browser->CallJs(QString::fromLatin1(kWatch));
                Print({{"signal", loaded}});
            }
        });
        connect(browser, &QZCefQt::OnJsCallCPlus, this, [](QString, QString id, QString content) {
            if (id == QLatin1String("bench_drawn")) {
                QJsonObject line = QJsonDocument::fromJson(content.toUtf8()).object();
                line["signal"] = "drawn";
                Print(line);
            }
        });
    }

    // The record a received text becomes in the page, as the chat model
    // builds it.
    QString Record(int sid, const QString& text) const
    {
        auto piece = QSharedPointer<CHAT_EDIT_VALUE>::create();
        piece->strValue = text;
        ChatRecords::Sender sender;
        sender.uid = Option("--teacher").toULongLong() & 0x00FFFFFFFFFFFFFFull;
        sender.courseRole = 1;
        sender.name = QStringLiteral("teacher");
        sender.headImg = QStringLiteral("images/chat-client/default_chat_user.png");
        return ChatRecords::CommChatSet(
            QStringLiteral("data"),
            ChatRecords::ShowRecord(sid, {piece}, sender, Option("--uid").toULongLong(), false),
            ChatRecords::CallForm::WithBlank);
    }

    void Run(const QJsonObject& c) override
    {
        const QString op = c.value("op").toString();
        ChatEdit* edit = m_frame != nullptr ? m_frame->Edit() : nullptr;
        if (m_context == nullptr || edit == nullptr) {
            Print({{"signal", "error"}, {"what", "no room yet for " + op}});
            return;
        }
        const QString text = c.value("text").toString();
        if (op == "enter") {
            m_context->GetServiceQZRoom()->EnterQZRoom();
        } else if (op == "say") {
            const double t = Now();
            edit->setFocus();
            edit->moveCursor(QTextCursor::End);
            edit->insertPlainText(text);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(edit, &press);
            Print({{"signal", "sent"}, {"t", t}});
        } else if (op == "wire") {
            const double t = Now();
            m_context->GetServiceQZRoom()->Text()->SendTextMessage(text, ModelChatBase::FontOption());
            Print({{"signal", "sent"}, {"t", t}});
        } else if (op == "burst" || op == "bareburst") {
            const int count = c.value("n").toInt();
            const QString tag = c.value("tag").toString();
            const quint64 teacher = Option("--teacher").toULongLong();
            const double t = Now();
            for (int i = 1; i <= count; ++i) {
                const QString line = QStringLiteral("bench-%1-%2").arg(tag).arg(i);
                if (op == "burst") {
                    m_model->OnRecvTextMessage(teacher, QStringLiteral("teacher"), 1, 0, line,
                                               ModelChatBase::FontOption(), false);
                } else {
                    m_bare->CallJs(Record(++m_bareSid, line));
                }
            }
            Print({{"signal", "burst"}, {"t", t}});
        } else {
            Print({{"signal", "error"}, {"what", "unknown op " + op}});
        }
    }

    std::unique_ptr<probe::Course> m_course;
    probe::Room m_room{QStringLiteral("emoji")};
    std::unique_ptr<ProbeContext> m_context;
    std::unique_ptr<RoomDialogBase> m_dialog;
    ChatFrame* m_frame = nullptr;
    QZCefQt* m_bare = nullptr;
    int m_bareSid = 0;
    std::shared_ptr<ModelChatBase> m_model;
    std::shared_ptr<ViewChatBase> m_view;
};

} // namespace

int main(int argc, char** argv)
{
    return probe::Main<BenchMember>(argc, argv, {},
                                    "chat-bench-member --signalling N --http N --uid U --nick NAME --class C "
                                    "--role-style R --token T --teacher U");
}
