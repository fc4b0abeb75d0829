// notices-bare-receiver: a bare program holding the signalling façade, as
// the relay service holds it: it signs in with the service login of one
// account and prints a line for each assistant message pushed to it, and
// nothing else. The push benchmark measures the notice program against it.
//
//   notices-bare-receiver --uid N [--role N]
//
// Lines: "state <online state>" and "push <bytes>".
#include "svc/SVCManager.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&](const QString& name, const QString& fallback) {
        const int at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    bool ok = false;
    const quint64 uid = value(QStringLiteral("--uid"), QString()).toULongLong(&ok);
    const quint64 role = value(QStringLiteral("--role"), QStringLiteral("0")).toULongLong();
    if (!ok || uid == 0 || uid >= (quint64(1) << 56) || role > 255) {
        std::fprintf(stderr, "usage: notices-bare-receiver --uid N [--role N]\n");
        return 1;
    }
    SVCManager* facade = SVCManager::GetInstance();
    QObject::connect(facade, &SVCManager::emitOnlineState, &app, [](int state) {
        std::printf("state %d\n", state);
        std::fflush(stdout);
    });
    QObject::connect(facade, &SVCManager::emitRecvAssistantServiceMsg, &app, [](const QString& data) {
        std::printf("push %d\n", data.size());
        std::fflush(stdout);
    });
    // The member's sign-in token, off the command line.
    const QString token = QString::fromUtf8(qgetenv("TAVLO_PROBE_TOKEN"));
    facade->SetServiceLoginUser(uid | (role << 56), token);
    facade->LoginQZServer(false);
    return app.exec();
}
