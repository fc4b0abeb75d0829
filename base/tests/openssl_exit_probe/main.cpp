// A program for the OpenSSL exit test: one request on a worker thread of
// ours (libcurl sets OpenSSL up there), then the end as soon as it has
// answered, the way the small tools end after their request, with the
// worst order of a worker's end and the exit made certain: the worker's
// thread finishes its last steps (OpenSSL's own key destructor among them)
// only once the exit has run OpenSSL's cleanup, and the leak check waits
// for them.
//   openssl_exit_probe PORT [pool|poll]
// PORT: a local port nobody listens on. pool (the default): the request
// pool's thread; poll: the strategy engine's long-poll thread, stopped
// after its first try. Exit 0 when the request reported its failure; under
// the leak checker, OpenSSL state a worker kept to the end fails it.
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "http/NetworkManager.h"
#include "strategy/http_communicator.h"

#include <QCoreApplication>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pthread.h>

namespace {

std::mutex g_lock;
std::condition_variable g_change;
bool g_exitRan = false;
bool g_workerEnded = false;
bool g_workerMarked = false;
// Made before OpenSSL's keys, so its destructor runs before theirs: it
// holds the worker's last steps until the exit has cleaned OpenSSL up.
pthread_key_t g_first;
// Made after OpenSSL's keys (once the request has run): its destructor runs
// after theirs and lets the exit go on to the leak check.
pthread_key_t g_last;

void HoldUntilExit(void*)
{
    std::unique_lock<std::mutex> hold(g_lock);
    g_change.wait(hold, [] { return g_exitRan; });
}

void WorkerEnded(void*)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_workerEnded = true;
    g_change.notify_all();
}

// Registered before OpenSSL's cleanup, so it runs after it.
void AfterOpenSslCleanup()
{
    std::unique_lock<std::mutex> hold(g_lock);
    g_exitRan = true;
    g_change.notify_all();
    if (g_workerMarked) {
        g_change.wait(hold, [] { return g_workerEnded; });
    }
}

void MarkThisWorker()
{
    static std::once_flag once;
    std::call_once(once, [] { pthread_key_create(&g_last, WorkerEnded); });
    pthread_setspecific(g_first, &g_first);
    pthread_setspecific(g_last, &g_last);
    std::lock_guard<std::mutex> hold(g_lock);
    g_workerMarked = true;
}

} // namespace

int main(int argc, char* argv[])
{
    pthread_key_create(&g_first, HoldUntilExit);
    std::atexit(AfterOpenSslCleanup);
    QCoreApplication app(argc, argv);
    const QString mode = argc == 3 ? QString::fromLatin1(argv[2]) : QStringLiteral("pool");
    if ((argc != 2 && argc != 3) || (mode != QLatin1String("pool") && mode != QLatin1String("poll"))) {
        std::fprintf(stderr, "openssl_exit_probe: give the port, then pool or poll\n");
        return 2;
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(QString::fromLatin1(argv[1]));
    if (mode == QLatin1String("poll")) {
        // The poll thread is a thread of its own, ended and waited for by
        // its owner before the exit.
        struct Heard : struna_status_asyn_notify_callback
        {
            QCoreApplication* app = nullptr;
            bool OnLongPollReply(QByteArray&) override
            {
                MarkThisWorker();
                QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
                return false;
            }
            void RequestSync() override {}
        } heard;
        heard.app = &app;
        IniManager::SetCommonConfigIniValue(HostTable::SettingPath(HostKey::StrunaNotifyHost), url);
        asyn_client_http_thread poll;
        poll.SetReplyCallback(&heard);
        poll.StartPolling();
        app.exec();
        poll.StopPolling();
        std::printf("the long poll %s\n", poll.PollCount() > 0 ? "failed" : "never ran");
        return poll.PollCount() > 0 ? 0 : 1;
    }
    bool failed = false;
    const auto heard = [&](bool failure) {
        MarkThisWorker();
        QMetaObject::invokeMethod(&app, [&, failure]() {
            failed = failure;
            QCoreApplication::quit();
        });
    };
    // On the pool thread itself: the mark is that thread's.
    NetworkManager::GetInstance()->GetOnPool(
        url, [heard](const QString&) { heard(false); }, [heard](const QString&) { heard(true); }, 5000);
    app.exec();
    std::printf("the request %s\n", failed ? "failed" : "was answered");
    return failed ? 0 : 1;
}
