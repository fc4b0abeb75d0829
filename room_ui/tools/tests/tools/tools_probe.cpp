// tools-probe: one classroom member with the real tool box, for the
// two-process tool tests. It points its profile at a running back-end
// stand-in (over TLS: tool pages are https only), signs in as a seed
// account, enters the class and builds a room with the tool box pair in
// an area that routes the class's store notices to it, the tool pages in
// the browser engine. It prints one JSON line per event on stdout and
// takes one JSON command per line on stdin:
//   {"op":"enter"}                    enter the class
//   {"op":"open"}                     the tool bar's chess tool (teacher)
//   {"op":"close"}                    closes the open tool window
//   {"op":"store","value":V}          writes the tool key itself
//   {"op":"eval","expr":JS}           the tool page's value of JS ("eval" line)
//   {"op":"state"}                    the tool window ("state" line)
//   {"op":"quit"}
// Lines out: {"signal":"ready"} after the sign-in, "member" (uid) for each
// member seen entering, "eval", "state", "error".
//
//   tools-probe --signalling N --http N --uid U --nick NAME --class C
//               --role-style R --token T --teacher U --ca FILE
#include "bus/BroadcastSignalManager.h"
#include "helpers/BareRoomDialog.h"
#include "http/HttpSettings.h"
#include "imora/ClassStorageRecords.h"
#include "imora/IClassMgr.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZUser.h"
#include "records/QZCourse.h"
#include "room/IQZRoom.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomDelegate.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/ToolBox.h"
#include "standin/SettingsWriter.h"
#include "svc/SVCManager.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSocketNotifier>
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
    int GetIntValue(unsigned key) const override { return key == 10003 ? m_role : 0; }
    quint64 GetInt64Value(unsigned key) const override
    {
        return key == 30002 ? m_teacher : key == 30003 ? (m_teacher & 0x00FFFFFFFFFFFFFFull) : 0;
    }
    int m_role = 0;

private:
    quint64 m_id;
    quint64 m_teacher;
};

class ProbeRoom final : public IQZRoom
{
public:
    bool GetFeatures(QString& out) override
    {
        out.clear();
        return true;
    }
};

class ProbeContext final : public RoomContext
{
public:
    ProbeContext(const IQZCourse* course, const IQZUser* user) : RoomContext(course, user, nullptr, nullptr)
    {
    }
    ~ProbeContext() override = default;
};

// The tool box's area: the pair, keyed by the store key it registers.
class ToolArea final : public RoomWidgetDelegate
{
public:
    using RoomWidgetDelegate::RoomWidgetDelegate;
    void RegisterModelViews() override
    {
        auto model = std::make_shared<ModelToolBase>(GetRoomContext());
        view = std::make_shared<ViewToolBase>(GetRoomContext());
        model->SetRoomView(view);
        view->SetRoomModel(model);
        model->Init(this);
        AddModelView(model, view);
    }
    std::shared_ptr<ViewToolBase> view;
};

// The room controller's part: the class's store notices to the area.
class StoreSink final : public IClassSink
{
public:
    explicit StoreSink(ToolArea* area) : m_area(area) {}
    int OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* record) override
    {
        m_area->OnConsistentStorageNotify(record);
        return 0;
    }

private:
    ToolArea* m_area;
};

class ToolsProbe : public QObject
{
public:
    bool Configure(const QStringList& args)
    {
        for (int i = 1; i + 1 < args.size(); i += 2) {
            m_options.insert(args[i], args[i + 1]);
        }
        return m_options.value("--uid").toULongLong() != 0 && m_options.value("--class").toULongLong() != 0 &&
               m_options.value("--signalling").toUShort() != 0 && m_options.value("--http").toUShort() != 0 &&
               !m_options.value("--ca").isEmpty();
    }

    void Start()
    {
        standin::Settings settings;
        settings.ports.signalling = m_options.value("--signalling").toUShort();
        settings.ports.http = m_options.value("--http").toUShort();
        settings.caFile = m_options.value("--ca");
        QString error;
        if (!standin::Write(settings, &error)) {
            Print({{"signal", "error"}, {"what", error}});
            QCoreApplication::exit(1);
            return;
        }
        HttpSettings::SetCaBundlePath(settings.caFile);
        IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
        connect(BroadcastSignalManager::GetInstance(),
                &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, this,
                [this](QZLoginState state, QString) {
                    if (state == QZ_LOGIN_SIGNED_IN && m_context == nullptr) {
                        BuildRoom();
                    }
                });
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
        connect(m_stdin.get(), &QSocketNotifier::activated, this, &ToolsProbe::OnCommand);
    }

    ~ToolsProbe() override
    {
        if (m_sink && SVCManager::GetInstance()->GetClassMgr() != nullptr) {
            SVCManager::GetInstance()->GetClassMgr()->RemoveSink(m_sink.get());
        }
        if (m_area) {
            m_area->UnInit();
        }
        m_area.reset();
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
        m_course->m_role = m_options.value("--role-style").toInt() == 1 ? 1 : 0;
        m_context = std::make_unique<ProbeContext>(m_course.get(), user);
        m_dialog = std::make_unique<BareRoomDialog>(m_context.get());
        m_dialog->resize(1280, 720);
        auto* container = new QWidget(m_dialog.get());
        container->setObjectName(QStringLiteral("room_mid_widget_container_4"));
        m_dialog->show();
        m_area = std::make_unique<ToolArea>(m_context.get());
        m_area->Init();
        m_sink = std::make_unique<StoreSink>(m_area.get());
        if (IClassMgr* classes = SVCManager::GetInstance()->GetClassMgr()) {
            classes->AddSink(m_sink.get());
        }
        m_context->GetServiceQZRoom()->InitQZRoom(user, m_course.get(), &m_room);
        Print({{"signal", "ready"}});
    }

    QZCefQt* ToolPage() const
    {
        WebToolWidget* window = m_area ? m_area->view->ToolWindow() : nullptr;
        return window != nullptr ? window->findChild<QZCefQt*>(QStringLiteral("tool_web")) : nullptr;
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
        if (m_context == nullptr || !m_area) {
            Print({{"signal", "error"}, {"what", "no room yet for " + op}});
            return;
        }
        ViewToolBase* view = m_area->view.get();
        if (op == "enter") {
            m_context->GetServiceQZRoom()->EnterQZRoom();
        } else if (op == "open") {
            if (view->ToolBar() != nullptr) {
                emit view->ToolBar()->SignalShowWebTool();
            }
        } else if (op == "close") {
            view->HideWebToolWidget();
        } else if (op == "store") {
            SVCManager::GetInstance()->AddConsistentStorage(m_context->GetCID(), ModelToolBase::kStorageKey,
                                                            c.value("value").toString());
        } else if (op == "eval") {
            QZCefQt* page = ToolPage();
            if (page == nullptr) {
                Print({{"signal", "eval"}, {"value", QJsonValue()}});
                return;
            }
            if (page != m_evalPage) {
                m_evalPage = page;
                connect(page, &QZCefQt::OnJsCallCPlus, this, [](QString, QString id, QString content) {
                    if (id == QLatin1String("probe")) {
                        const QByteArray json = QByteArray::fromBase64(content.toLatin1());
                        Print(
                            {{"signal", "eval"},
                             {"value", QJsonDocument::fromJson("{\"v\":" + json + "}").object().value("v")}});
                    }
                });
            }
            page->CallJs("QzJs_get('probe', btoa(unescape(encodeURIComponent(JSON.stringify(" +
                         c.value("expr").toString() + ")))))");
        } else if (op == "state") {
            WebToolWidget* window = view->ToolWindow();
            Print({{"signal", "state"},
                   {"open", window != nullptr},
                   {"url", window != nullptr ? window->Url() : QString()},
                   {"loaded", window != nullptr && window->IsPageLoaded()},
                   {"width", window != nullptr ? window->width() : 0}});
        } else {
            Print({{"signal", "error"}, {"what", "unknown op " + op}});
        }
    }

    QMap<QString, QString> m_options;
    std::unique_ptr<ProbeCourse> m_course;
    ProbeRoom m_room;
    std::unique_ptr<ProbeContext> m_context;
    std::unique_ptr<RoomDialogBase> m_dialog;
    std::unique_ptr<ToolArea> m_area;
    std::unique_ptr<StoreSink> m_sink;
    std::unique_ptr<QSocketNotifier> m_stdin;
    QPointer<QZCefQt> m_evalPage;
    QByteArray m_buffer;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    LogManager::InitInstance(
        {LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER});
    ToolsProbe probe;
    if (!probe.Configure(app.arguments())) {
        std::fprintf(stderr, "usage: tools-probe --signalling N --http N --uid U --nick NAME --class C "
                             "--role-style R --token T --teacher U --ca FILE\n");
        return 1;
    }
    probe.Start();
    return app.exec();
}
