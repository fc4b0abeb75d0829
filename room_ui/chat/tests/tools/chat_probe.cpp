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
#include "bus/BroadcastSignalManager.h"
#include "helpers/BareRoomDialog.h"
#include "imora/IClassMgr.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZUser.h"
#include "records/QZCourse.h"
#include "room/IQZRoom.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/ChatEdit.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/EmojiModelView.h"
#include "room_ui/ModelChatBase.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/ViewChatBase.h"
#include "standin/SettingsWriter.h"
#include "svc/SVCManager.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void Print(const QJsonObject& line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

class ProbeCourse final : public QZCourse
{
public:
    ProbeCourse(quint64 id, quint64 teacher) : m_id(id), m_teacher(teacher) {}
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
    quint64 GetCourseKey() const override { return m_id; }
    quint64 GetId() const override { return m_id; }
    ECourseStyle GetCourseStyle() const override { return static_cast<ECourseStyle>(0); }
    quint64 GetInt64Value(unsigned key) const override
    {
        return key == 30002 ? m_teacher : key == 30003 ? (m_teacher & 0x00FFFFFFFFFFFFFFull) : 0;
    }

private:
    quint64 m_id;
    quint64 m_teacher;
};

class ProbeRoom final : public IQZRoom
{
public:
    bool GetFeatures(QString& out) override
    {
        out = QStringLiteral("emoji");
        return true;
    }
};

// The one-to-one room's chat privileges for a teacher.
class ProbeContext final : public RoomContext
{
public:
    ProbeContext(const IQZCourse* course, const IQZUser* user) : RoomContext(course, user, nullptr, nullptr)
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
        RoomWidgetDelegate::OnUserDefineDataNotify(record);
        return 0;
    }
};

class ChatProbe : public QObject
{
public:
    bool Configure(const QStringList& args)
    {
        for (int i = 1; i + 1 < args.size(); i += 2) {
            m_options.insert(args[i], args[i + 1]);
        }
        return m_options.value("--uid").toULongLong() != 0 && m_options.value("--class").toULongLong() != 0 &&
               m_options.value("--signalling").toUShort() != 0 && m_options.value("--http").toUShort() != 0;
    }

    void Start()
    {
        standin::Settings settings;
        settings.ports.signalling = m_options.value("--signalling").toUShort();
        settings.ports.http = m_options.value("--http").toUShort();
        QString error;
        if (!standin::Write(settings, &error)) {
            Print({{"signal", "error"}, {"what", error}});
            QCoreApplication::exit(1);
            return;
        }
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
        connect(BroadcastSignalManager::GetInstance(),
                &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, this,
                [this](QZLoginState state, QString) {
                    if (state == QZ_LOGIN_SIGNED_IN && m_context == nullptr) {
                        BuildRoom();
                    }
                });
        // The class is entered once the other member is seen there.
        const auto member = [](QSharedPointer<IQZRemoteUser> user) {
            if (user) {
                Print({{"signal", "member"}, {"uid", QString::number(user->GetUID())}});
            }
        };
        connect(BroadcastSignalManager::GetInstance(),
                &BroadcastSignalManager::signal_IServiceQZRoomUserCallback2_OnUserEnterRoom, this, member);
        connect(BroadcastSignalManager::GetInstance(),
                &BroadcastSignalManager::signal_IServiceQZRoomUserCallback2_OnTeacherEnterRoom, this, member);
        const quint64 uid = m_options.value("--uid").toULongLong();
        const int roleStyle = m_options.value("--role-style").toInt();
        const QString token = m_options.value("--token");
        const QJsonObject user{{"nickName", m_options.value("--nick", QString::number(uid))},
                               {"userImg", ""},
                               {"type", roleStyle == 1 ? "tea" : "stu"},
                               {"chatToken", token},
                               {"ssoToken", token},
                               {"relId", qint64(uid & 0x00FFFFFFFFFFFFFFull)},
                               {"roleStyle", roleStyle}};
        SVCManager* facade = SVCManager::GetInstance();
        if (!facade->GetEditableQZUser()->ParseUserInfo(user) || !facade->LoginQZServer(false)) {
            Print({{"signal", "error"}, {"what", "sign-in not started"}});
            QCoreApplication::exit(1);
            return;
        }
        m_stdin = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        connect(m_stdin.get(), &QSocketNotifier::activated, this, &ChatProbe::OnCommand);
    }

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
    void BuildRoom()
    {
        const IQZUser* user = SVCManager::GetInstance()->GetQZUser();
        m_course = std::make_unique<ProbeCourse>(m_options.value("--class").toULongLong(),
                                                 m_options.value("--teacher").toULongLong());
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
        m_view = std::make_shared<ViewChatBase>(m_context.get(), page, QStringLiteral("1v1"), true);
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
        if (m_options.value("--emoji") == QLatin1String("1")) {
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

    ChatEdit* Edit() const
    {
        return m_frame != nullptr ? m_frame->findChild<ChatEdit*>("text_chat_edit") : nullptr;
    }

    void OnCommand()
    {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            m_stdin->setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        m_buffer.append(chunk, int(n));
        int end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end).trimmed();
            m_buffer.remove(0, end + 1);
            if (!line.isEmpty()) {
                Run(QJsonDocument::fromJson(line).object());
            }
        }
    }

    void Run(const QJsonObject& c)
    {
        const QString op = c.value("op").toString();
        if (op == "quit") {
            QCoreApplication::exit(0);
            return;
        }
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

    QMap<QString, QString> m_options;
    std::unique_ptr<ProbeCourse> m_course;
    ProbeRoom m_room;
    std::unique_ptr<ProbeContext> m_context;
    std::unique_ptr<RoomDialogBase> m_dialog;
    ChatFrame* m_frame = nullptr;
    std::shared_ptr<ModelChatBase> m_model;
    std::shared_ptr<ViewChatBase> m_view;
    std::unique_ptr<QSocketNotifier> m_stdin;
    QByteArray m_buffer;
    std::unique_ptr<EmojiArea> m_emoji;
    bool m_magicReady = false;
    bool m_playing = false;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    LogManager::InitInstance(
        {LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER});
    ChatProbe probe;
    if (!probe.Configure(app.arguments())) {
        std::fprintf(stderr, "usage: chat-probe --signalling N --http N --uid U --nick NAME --class C "
                             "--role-style R --token T --teacher U\n");
        return 1;
    }
    probe.Start();
    return app.exec();
}
