// The timetable's load beside a bare page, in one process and one run
// (Xvfb), the rounds in turn: LoadTimeTable of a new timetable widget to
// its page's first main-frame load end, beside a bare QZCefQt loading the
// same stand-in URL to its load end (target ratio of the p50s at most 1.2).
// Prints p50/p95 of each and the ratio; exits 1 when the ratio misses its
// target, 2 when the run could not be made.
#include "TeacherTestSupport.h"
#include "TeacherTimetableWidget.h"
#include "log/LogManager.h"
#include "qzcef/IQZBrowser.h"
#include "qzcef/QZCefQt.h"
#include "standin/SettingsWriter.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"
#include "urls/QZUrlManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRounds = 10;
constexpr int kWaitMs = 60000;
constexpr double kTarget = 1.2;
const QSize kSize(1000, 700);

double Percentile(std::vector<double> values, double q)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(std::ceil(q * double(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

// Milliseconds from start to the first main-frame load end of browser, or -1.
double TimeToLoadEnd(QZCefQt* browser, const std::function<void()>& start)
{
    QElapsedTimer clock;
    double ms = -1;
    QObject::connect(browser, &QZCefQt::OnLoadEnd, browser, [&](QString, bool main, int) {
        if (main && ms < 0) {
            ms = double(clock.nsecsElapsed()) / 1e6;
        }
    });
    clock.start();
    start();
    teachertest::WaitFor([&] { return ms >= 0; }, kWaitMs);
    return ms;
}

void Settle(QZCefQt* browser)
{
    bool closed = false;
    QObject::connect(browser, &QZCefQt::OnBrowserCloseComplete, [&closed] { closed = true; });
    browser->CloseBrowser();
    teachertest::WaitFor([&] { return closed; }, 10000);
}

double Timetable()
{
    TeacherTimetableWidget page;
    page.resize(kSize);
    page.show();
    const double ms = TimeToLoadEnd(page.Browser(), [&] { page.LoadTimeTable(); });
    Settle(page.Browser());
    return ms;
}

double Bare(const QString& url)
{
    QWidget window;
    window.resize(kSize);
    window.show();
    auto* browser = new QZCefQt(&window);
    browser->resize(kSize);
    browser->show();
    const double ms =
        TimeToLoadEnd(browser, [&] { browser->CreateBrowser(url, QStringLiteral("RUDIDADO")); });
    Settle(browser);
    return ms;
}

bool TrustTestCa(const QString& home, const QString& caCert)
{
    const QString db = "sql:" + home + "/.pki/nssdb";
    QDir().mkpath(home + "/.pki/nssdb");
    return QProcess::execute("certutil", {"-N", "-d", db, "--empty-password"}) == 0 &&
           QProcess::execute("certutil",
                             {"-A", "-d", db, "-n", "tavlo-test-ca", "-t", "C,,", "-i", caCert}) == 0;
}

} // namespace

namespace {

testsupport::BackendProcess* g_backend = nullptr;

} // namespace

namespace teachertest {

// The bench's own stand-in, where the tests' support looks for the seed.
testsupport::BackendProcess& Backend()
{
    return *g_backend;
}

} // namespace teachertest

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + "/tavlo-bench-XXXXXX");
    if (!home.isValid()) {
        return 2;
    }
    testsupport::UsePrivateHome(home.path());
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    testsupport::TestCertFiles certs;
    if (!testsupport::MakeTestCertificates(home.path() + "/tls", "IP:127.0.0.1", &certs) ||
        !TrustTestCa(home.path(), certs.caCert)) {
        std::fprintf(stderr, "no test certificates\n");
        return 2;
    }
    testsupport::BackendProcess backend;
    g_backend = &backend;
    testsupport::BackendProcess::Options options;
    options.tlsCert = certs.serverCert;
    options.tlsKey = certs.serverKey;
    if (!backend.Start(options)) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(backend.Error()));
        return 2;
    }
    standin::Settings settings;
    settings.ports.http = backend.HttpPort();
    settings.ports.signalling = backend.SignallingPort();
    settings.caFile = certs.caCert;
    QString error;
    if (!standin::Write(settings, &error)) {
        std::fprintf(stderr, "settings: %s\n", qPrintable(error));
        return 2;
    }
    svcfacadetest::InstallRecordingClassManagers();
    LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_CEF_BROWSER});
    IQZBrowser::InitBrowser(std::make_shared<SGlobalInitParam>());
    teachertest::SignedIn signedIn;

    QString url;
    QZUrlManager::GetInstance()->GetTimeTableURL(&signedIn.user, kSize.width(), kSize.height(), url);
    // One of each first: the engine's and the page's first-load costs.
    if (Timetable() < 0 || Bare(url) < 0) {
        std::fprintf(stderr, "the timetable page did not load\n");
        return 2;
    }
    std::vector<double> timetable;
    std::vector<double> bare;
    const int rounds = benchturns::Rounds(kRounds);
    for (int round = 0; round < rounds; ++round) {
        const double a = Timetable();
        const double b = Bare(url);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "round %d did not load\n", round);
            return 2;
        }
        timetable.push_back(a);
        bare.push_back(b);
    }
    const double ratio = Percentile(timetable, 0.5) / std::max(0.001, Percentile(bare, 0.5));
    std::printf("LoadTimeTable to load end: p50 %.1f ms, p95 %.1f ms\n", Percentile(timetable, 0.5),
                Percentile(timetable, 0.95));
    std::printf("bare QZCefQt to load end:  p50 %.1f ms, p95 %.1f ms\n", Percentile(bare, 0.5),
                Percentile(bare, 0.95));
    return benchturns::Judge("LoadTimeTable against the bare browser, ratio of p50", ratio,
                             benchturns::AtMost(kTarget));
}
