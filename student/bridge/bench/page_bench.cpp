// A bridged student page (the picture book, its speech engine loaded before
// the page) from construction to its first load end, beside a bare browser
// widget loading the same stand-in page, interleaved in one run. Prints the
// medians and their ratio (target at most 1.3). Run under a virtual X
// server: xvfb-run -a taskset -c 13,14 build/bin/student_bridge_page_bench.
// TAVLO_BENCH_ROUNDS sets the rounds (10).
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "student/StudentWebPages.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(10);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds from making the widget until its browser's first load end.
double LoadEnd(const std::function<QZCefQt*()>& make, const std::function<void()>& drop)
{
    QElapsedTimer timer;
    timer.start();
    QZCefQt* cef = make();
    bool ended = false;
    QObject::connect(cef, &QZCefQt::OnLoadEnd, cef, [&] { ended = true; });
    const bool ok = WaitUntil([&] { return ended; });
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    drop();
    // The closed browser goes before the next round starts.
    QElapsedTimer settle;
    settle.start();
    WaitUntil([&] { return settle.elapsed() > 300; });
    return ok ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + "/tavlo-bench-XXXXXX");
    if (!home.isValid()) {
        return 2;
    }
    testsupport::UsePrivateHome(home.path());
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The speech engine's own microphone, as the demo gives the probe.
    const QString engine = home.path() + "/engine.json";
    QFile config(engine);
    if (config.open(QIODevice::WriteOnly)) {
        config.write("{\"asrMicrophone\": true}");
        config.close();
    }
    qputenv("TAVLO_MEDIA_ENGINE_CONFIG", engine.toUtf8());
    QApplication app(argc, argv);
    LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER});
    testsupport::TestCertFiles certs;
    if (!testsupport::MakeTestCertificates(home.path() + "/ca", "IP:127.0.0.1", &certs)) {
        return 1;
    }
    const QString db = "sql:" + home.path() + "/.pki/nssdb";
    QDir().mkpath(home.path() + "/.pki/nssdb");
    if (QProcess::execute("certutil", {"-N", "-d", db, "--empty-password"}) != 0 ||
        QProcess::execute("certutil",
                          {"-A", "-d", db, "-n", "tavlo-test-ca", "-t", "C,,", "-i", certs.caCert}) != 0) {
        std::fprintf(stderr, "student_bridge_page_bench: certutil failed\n");
        return 1;
    }
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.tlsCert = certs.serverCert;
    options.tlsKey = certs.serverKey;
    if (!backend.Start(options)) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(backend.Error()));
        return 1;
    }
    IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    const QString url = backend.HttpUrl("/pages/student/picturebook.html");
    const int rounds = qEnvironmentVariableIntValue("TAVLO_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("TAVLO_BENCH_ROUNDS")
                           : 10;
    QWidget host;
    host.resize(1024, 640);
    host.show();
    std::vector<double> bridged;
    std::vector<double> bare;
    // A first page of each kind warms the engine and the caches.
    for (int round = -1; round < rounds; ++round) {
        PictureBookMusicWidget* page = nullptr;
        const double b = LoadEnd(
            [&] {
                page = new PictureBookMusicWidget(url, &host);
                return page->Browser();
            },
            [&] { delete page; });
        QZCefQt* cef = nullptr;
        const double plain = LoadEnd(
            [&] {
                cef = new QZCefQt(&host);
                cef->resize(1024, 640);
                cef->show();
                cef->CreateBrowser(url, QStringLiteral("RUDIDADO"), false);
                return cef;
            },
            [&] {
                cef->CloseBrowser();
                delete cef;
            });
        if (b < 0 || plain < 0) {
            std::fprintf(stderr, "student_bridge_page_bench: a page did not load\n");
            return 1;
        }
        if (round >= 0) {
            bridged.push_back(b);
            bare.push_back(plain);
        }
    }
    std::printf("bridged picture-book page to its load end: median %.1f ms (%d rounds)\n", Median(bridged),
                rounds);
    std::printf("bare browser widget, same page:           median %.1f ms\n", Median(bare));
    return benchturns::Judge("bridged page / bare browser widget",
                             Median(bare) > 0 ? Median(bridged) / Median(bare) : -1, benchturns::AtMost(1.3));
}
