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
#include "helpers/BareRoomDialog.h"
#include "helpers/ProbeMember.h"
#include "imora/ClassStorageRecords.h"
#include "imora/IClassMgr.h"
#include "qzcef/QZCefQt.h"
#include "records/IQZUser.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/RoomContext.h"
#include "room_ui/RoomDelegate.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/ToolBox.h"
#include "svc/SVCManager.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <memory>

namespace {

using probe::Print;

class ProbeContext final : public RoomContext
{
public:
    ProbeContext(IQZCourse* course, const IQZUser* user) : RoomContext(course, user, nullptr, nullptr) {}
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
        if (record != nullptr) {
            m_area->OnConsistentStorageNotify(room::Read(*record));
        }
        return 0;
    }

private:
    ToolArea* m_area;
};

class ToolsProbe final : public probe::Member
{
public:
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
    void BuildRoom() override
    {
        const IQZUser* user = SVCManager::GetInstance()->GetQZUser();
        m_course = MakeCourse(RoleStyle() == 1 ? 1 : 0);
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

    void Run(const QJsonObject& c) override
    {
        const QString op = c.value("op").toString();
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

    std::unique_ptr<probe::Course> m_course;
    probe::Room m_room;
    std::unique_ptr<ProbeContext> m_context;
    std::unique_ptr<RoomDialogBase> m_dialog;
    std::unique_ptr<ToolArea> m_area;
    std::unique_ptr<StoreSink> m_sink;
    QPointer<QZCefQt> m_evalPage;
};

} // namespace

int main(int argc, char** argv)
{
    return probe::Main<ToolsProbe>(argc, argv, {"--ca"},
                                   "tools-probe --signalling N --http N --uid U --nick NAME --class C "
                                   "--role-style R --token T --teacher U --ca FILE");
}
