// A notice window for tests and the demo: the real model and relay client,
// printing each decoded message as one JSON line (stdout, and the file
// named by TAVLO_FAKE_PANEL_OUT when set). A notice whose payload holds
// "fake_metrics" (objects with action, button_id, button_label, button_url,
// button_action, result) reports those usage events back, as a user's
// clicks would.
#include "common/AppPaths.h"
#include "common/IPCInterface.h"
#include "common/LogWriter.h"
#include "panel/AssistantModel.h"
#include "panel/MsgManager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>

namespace {

// Stands in for the notice window: MsgManager receives relay messages, AssistantModel decodes
// them, and PrintingController prints each as a JSON line that another process can read. Usage
// events named in a notice's payload travel the other way, from the model's reportMetric to the
// relay's SendMetric. Signals are connected before the relay starts, so its first message already
// has a receiver. Losing the connection ends the program with code 0, and failing to connect ends
// it with code 3.
QJsonObject ButtonJson(const AssistantButton& b)
{
    return QJsonObject{{"id", b.id}, {"action", b.action}, {"label", b.label}, {"url", b.url}};
}

void Print(const QJsonObject& line)
{
    // Compact JSON holds no raw line break, since those inside strings are escaped, so the one
    // added here always ends exactly one message.
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    // Output to a pipe is buffered in blocks; without the flush a reader waiting for this line
    // could wait until the program ends.
    std::fflush(stdout);
    const QString path = qEnvironmentVariable("TAVLO_FAKE_PANEL_OUT");
    if (!path.isEmpty()) {
        QFile file(path);
        // Opened to append and closed again on each call, so earlier lines are kept and a reader
        // sees whole calls. A file that cannot be opened is skipped, as stdout already has the
        // line.
        if (file.open(QIODevice::Append)) {
            file.write(text);
        }
    }
}

class PrintingController : public AssistantController
{
public:
    // The model is borrowed and must outlive the controller, as it does in main, where it is
    // declared first.
    explicit PrintingController(AssistantModel* model) : m_model(model) {}

    void notify(const AssistantEvent& event) override
    {
        const AssistantNotice& n = event.notice;
        QJsonArray buttons;
        for (const AssistantButton& b : n.buttons) {
            buttons.append(ButtonJson(b));
        }
        const QJsonObject notice{{"title", n.title},
                                 {"businessScene", n.businessScene},
                                 {"messageId", n.messageId},
                                 {"messageType", n.messageType},
                                 {"position", n.position},
                                 {"autoClose", n.autoClose},
                                 {"closeTimeMs", n.closeTimeMs},
                                 {"winWidth", n.winWidth},
                                 {"winHeight", n.winHeight},
                                 {"content", n.content},
                                 {"contentType", n.contentType},
                                 {"detail", n.detail},
                                 {"relId", n.relId},
                                 {"requestType", n.requestType},
                                 {"payload", n.payload},
                                 {"hasInput", n.hasInput},
                                 {"buttons", buttons}};
        Print(QJsonObject{{"event", "message"},
                          {"pid", QCoreApplication::applicationPid()},
                          {"commType", event.commType},
                          {"action", event.action},
                          {"notice", notice},
                          {"contents", event.contents.size()}});
        // Messages of another commType are printed too, but cannot trigger usage events.
        if (event.commType != 0) {
            return;
        }
        // A missing value, or one that is not an array, gives an empty array and so no reports.
        const QJsonArray metrics = n.payload.value("fake_metrics").toArray();
        const QString id = n.messageId;
        const QString scene = n.businessScene;
        AssistantModel* model = m_model;
        for (const QJsonValue& value : metrics) {
            const QJsonObject m = value.toObject();
            // Reports from the event loop, after notify has returned to the model. The values are
            // captured as copies because the event is only borrowed for the call, and a report
            // still waiting is dropped if the model goes first. Absent keys are sent as 0 or empty
            // text.
            QTimer::singleShot(0, model, [model, m, id, scene]() {
                model->reportMetric(m.value("action").toInt(), id, scene, m.value("button_id").toString(),
                                    m.value("button_label").toString(), m.value("button_url").toString(),
                                    m.value("button_action").toString(), m.value("result").toString());
            });
        }
    }

private:
    AssistantModel* m_model;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = AppPaths::LogsDir();
    if (AppPaths::EnsureDir(folder)) {
        notices::InstallLogHandler(folder.toLocal8Bit(), "FakeAssistPanel.log", "debug");
    }
    AssistantModel model;
    PrintingController controller(&model);
    model.setController(&controller);
    MsgManager relay;
    QObject::connect(&relay, &MsgManager::emitRecvData, &model, &AssistantModel::SetIpcMsg);
    QObject::connect(&model, &AssistantModel::emitAssistantMetric, &relay, &MsgManager::SendMetric);
    QObject::connect(&relay, &MsgManager::connectionLost, &app, []() {
        Print(QJsonObject{{"event", "connection_lost"}, {"pid", QCoreApplication::applicationPid()}});
        QCoreApplication::exit(0);
    });
    // TAVLO_FAKE_PANEL_HOLD: a window that has connected but not yet
    // registered, until the file it names exists.
    const QString hold = qEnvironmentVariable("TAVLO_FAKE_PANEL_HOLD");
    // A connection separate from the relay's, started only when a hold is asked for. It lives
    // until main returns, so it stays up while the relay registers.
    IPCInterface early(kIPCClient, QStringLiteral("OrvaneNoticeUI"));
    if (!hold.isEmpty()) {
        if (!early.start()) {
            Print(QJsonObject{{"event", "connection_failed"}, {"pid", QCoreApplication::applicationPid()}});
            return 3;
        }
        QEventLoop wait;
        QTimer look;
        // Looks for the file every 20 ms. The nested loop keeps the held connection's events
        // running meanwhile.
        QObject::connect(&look, &QTimer::timeout, &wait, [&wait, &hold] {
            if (QFile::exists(hold)) {
                wait.quit();
            }
        });
        look.start(20);
        // Gives up after 20 seconds and registers anyway, so a file that never appears delays the
        // program but does not hang it.
        QTimer::singleShot(20000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    if (!relay.start()) {
        Print(QJsonObject{{"event", "connection_failed"}, {"pid", QCoreApplication::applicationPid()}});
        return 3;
    }
    // Printed only once the relay has started, so whoever launched the program can wait for this
    // line before sending.
    Print(QJsonObject{{"event", "registered"}, {"pid", QCoreApplication::applicationPid()}});
    const int code = QCoreApplication::exec();
    relay.stop();
    return code;
}
