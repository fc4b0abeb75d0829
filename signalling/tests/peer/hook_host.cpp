// A host program that exports the message hooks the signalling library looks
// for in the main executable. It signs in to the back-end stand-in, asks
// for the server's date and time, and quits; every call of its exports goes
// out as one JSON line on stdout:
//   {"hook": "enable", "what": N}
//   {"hook": "send" | "recv", "cmd": "0X...", "text": ..., "main": bool}
// then {"event": "done"}, or {"event": "error", "what": ...}.
//
//   imora_hook_host --port N --uid U --answer3 0|1
//   (the member's sign-in token in TAVLO_PROBE_TOKEN)
// (--answer3 is the answer to the second switch question.)

#include "helpers/QtTestDispatcher.h"
#include "imora/BusinessManagers.h"
#include "imora/ConnectMgr.h"
#include "imora/SinkRegistration.h"
#include "imora/TransactSvc.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

std::mutex g_outLock;
std::atomic<bool> g_answer3{false};
std::thread::id g_mainThread;

void Emit(const QJsonObject& line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact);
    std::lock_guard<std::mutex> guard(g_outLock);
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void EmitMessage(const char* hook, uint32_t cmdId, const char* text)
{
    Emit(QJsonObject{{"hook", hook},
                     {"cmd", QStringLiteral("0X%1").arg(cmdId, 0, 16).toUpper()},
                     {"text", QString::fromUtf8(text)},
                     {"main", std::this_thread::get_id() == g_mainThread}});
}

class Session : public IConnectSink
{
public:
    IConnectMgr* connect = nullptr;

    void OnLogin(const CLoginInfoEx* info) override
    {
        if (info->onlineState == 255 || info->loginReply.result != 0) {
            Emit(QJsonObject{{"event", "error"}, {"what", "login refused"}});
            QCoreApplication::exit(1);
            return;
        }
        connect->GetDateTime();
    }
    void OnGetDateTime(const GetDateTime_S2C*) override
    {
        Emit(QJsonObject{{"event", "done"}});
        QCoreApplication::quit();
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) bool IsVRXEnable(int32_t what)
{
    Emit(QJsonObject{{"hook", "enable"}, {"what", what}});
    return what == 0 || g_answer3.load();
}

extern "C" __attribute__((visibility("default"))) void OnSendSVCMsg(uint32_t cmdId, const char* text)
{
    EmitMessage("send", cmdId, text);
}

extern "C" __attribute__((visibility("default"))) void OnRecvSVCMsg(uint32_t cmdId, const char* text)
{
    EmitMessage("recv", cmdId, text);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    g_mainThread = std::this_thread::get_id();
    const QStringList args = app.arguments();
    auto value = [&args](const QString& name) {
        const int at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
    };
    const uint32_t port = value("--port").toUInt();
    const QString uid = value("--uid");
    const QString answer3 = value("--answer3");
    if (port == 0 || uid.isEmpty() || (answer3 != "0" && answer3 != "1")) {
        std::fprintf(stderr, "usage: imora_hook_host --port N --uid U --answer3 0|1\n");
        return 2;
    }
    g_answer3.store(answer3 == "1");

    imora::RegisterBusinessManagers();
    svctest::UseQtTestDispatcher();
    if (CTransactSvc::Init() != 0 || CTransactSvc::GetConnectMgr() == nullptr) {
        Emit(QJsonObject{{"event", "error"}, {"what", "library did not start"}});
        return 1;
    }
    Session session;
    session.connect = CTransactSvc::GetConnectMgr();
    auto registration = imora::RegisterSink<IConnectSink>(session.connect, &session);
    session.connect->SetDefultHost("127.0.0.1", "127.0.0.1", port, port);
    CLoginInfo info;
    info.account = uid.toStdWString();
    // The member's sign-in token comes in the environment, which only this
    // user can read, never on the command line.
    info.text1 = QString::fromUtf8(qgetenv("TAVLO_PROBE_TOKEN")).toStdWString();
    // The network threads may still be starting.
    QTimer retry;
    QObject::connect(&retry, &QTimer::timeout, &app, [&]() {
        if (session.connect->Login(&info) == 0) {
            retry.stop();
        }
    });
    retry.start(10);
    const int code = app.exec();
    registration.reset();
    CTransactSvc::Uninit();
    return code;
}
