// The roll-back page, the web lesson window and the user agreement on the
// real browser engine, as the program makes them (no factory given): pages
// from the back-end stand-in's package, from a loopback TLS server and from
// the program's folder, page calls through the page bridge to the
// controller and the windows, and the browsers closed again. One engine
// start for the binary; every test fails, naming the reason, when the
// engine did not start.
#include "ClientTestSupport.h"
#include "LoopbackServer.h"
#include "StandInSettings.h"
#include "app/BrowserHost.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "content/UserAgreementWidget.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Responsive.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"
#include "ui/AgoraClassWidget.h"
#include "ui/CefLessonBrowser.h"
#include "update/VerBack.h"
#include "update/VerBackWebPage.h"
#include "utils/StallWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

constexpr int kPageMs = 60000; // a cold engine start on a loaded machine is slow
// The stall watch notes every turn longer than this during the start.
constexpr int kStartNotedMs = 40;
// The longest one turn of the engine's start may hold the interface by its
// own work (Qt WebEngine's own start is most of it), on the plain build.
constexpr int kStartTurnMs = 50;

testsupport::TestCertFiles& Certs()
{
    static testsupport::TestCertFiles files;
    return files;
}

class BrowserEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_NET_REQUEST,
                                  LogManager::LOG_CEF_BROWSER, LogManager::LOG_CEF_RENDERER});
        // The lesson pages' test CA is trusted through the HOME's NSS database.
        const QString home = testsupport::TempHome();
        ASSERT_TRUE(testsupport::MakeTestCertificates(home + "/certs", "IP:127.0.0.1", &Certs()));
        const QString db = "sql:" + home + "/.pki/nssdb";
        QDir().mkpath(home + "/.pki/nssdb");
        ASSERT_EQ(QProcess::execute("certutil", {"-N", "-d", db, "--empty-password"}), 0);
        ASSERT_EQ(QProcess::execute(
                      "certutil", {"-A", "-d", db, "-n", "tavlo-test-ca", "-t", "C,,", "-i", Certs().caCert}),
                  0);
        // Started by the first test as the program starts it after its first
        // paint; every other test finishes that start at once if need be.
        BrowserHost::InitBrowser("En", false);
    }
    void TearDown() override
    {
        testsupport::WaitFor([] { return BrowserHost::GetBrowserCount() == 0; }, kPageMs);
        BrowserHost::UnInitBrowser();
    }
};

const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new BrowserEnvironment());

// Nothing of this machine keeps the engine from starting here (the test runs
// under a virtual X server, the sub-process is built beside the program), so
// an engine that did not start is a failure, never a skip.
#define ASSERT_ENGINE_RUNS()                                                                                 \
    ASSERT_TRUE(BrowserHost::StartNow())                                                                     \
        << "the browser engine did not start: "                                                              \
        << BrowserHost::UnavailableReason(QGuiApplication::platformName(), BrowserHost::SubProcessPath())    \
               .toStdString()                                                                                \
        << " (see the main log)"

// The engine's start after the first paint holds the interface thread for
// none of Qt WebEngine's library loads (mapped on a worker) and for one step
// at a time: the shared OpenGL context, the browser library's opening and
// Qt WebEngine's own start each on a turn of its own. Each turn's own
// length (processor time and calls of its own, as the client's watchdog
// counts it: a busy machine's waits for a processor are not in it) stays
// under the bound; the whole start in one turn was over it.
TEST(RealBrowserStart, StepsEachTakeATurnOfTheirOwnUnderTheBound)
{
    if (BrowserHost::IsRunning()) {
        GTEST_SKIP() << "the engine was started by an earlier test";
    }
    const bool ownWatch = StallWatch::Instance() == nullptr;
    StallWatch* watch = StallWatch::Start(kStartNotedMs);
    ASSERT_NE(watch, nullptr);
    const int before = watch->Stalls().size();
    testsupport::GuiPulse pulse(10);
    BrowserHost::StartSoon();
    EXPECT_FALSE(BrowserHost::IsRunning()) << "the engine does not start on the call's own turn";
    ASSERT_TRUE(testsupport::WaitFor([] { return BrowserHost::IsRunning(); }, kPageMs))
        << "the browser engine did not start: "
        << BrowserHost::UnavailableReason(QGuiApplication::platformName(), BrowserHost::SubProcessPath())
               .toStdString();
    const int beats = pulse.Beats();
    // The watch's beat after the last step.
    const int watchBeats = watch->Beats();
    ASSERT_TRUE(testsupport::WaitFor([&] { return watch->Beats() > watchBeats + 1; }, 5000));
    QStringList over;
    const QList<StallWatch::Stall> stalls = watch->Stalls();
    for (int i = before; i < stalls.size(); ++i) {
        const StallWatch::Stall& stall = stalls.at(i);
        std::fprintf(stderr, "engine start: stall %lld ms (cpu %lld, blocked %lld, threads %lld) in %s\n",
                     static_cast<long long>(stall.ms), static_cast<long long>(stall.cpuMs),
                     static_cast<long long>(stall.blockedMs), static_cast<long long>(stall.threadsMs),
                     qPrintable(stall.what));
        if (stall.cpuMs + stall.blockedMs >= testsupport::Patience(kStartTurnMs)) {
            over << QStringLiteral("%1 ms (cpu %2, blocked %3) in %4")
                        .arg(stall.ms)
                        .arg(stall.cpuMs)
                        .arg(stall.blockedMs)
                        .arg(stall.what);
        }
    }
    if (ownWatch) {
        delete watch;
    }
    EXPECT_GT(beats, 3) << "the interface turned while the start went on";
    EXPECT_TRUE(over.isEmpty()) << over.join(QLatin1Char('\n')).toStdString();
}

TEST(RealBrowser, WebLessonWindowLoadsTwoLessonsInOnePageAndClosesOnThePagesCall)
{
    ASSERT_ENGINE_RUNS();
    browsertest::LoopbackServer server(Certs().serverCert, Certs().serverKey);
    server.setPage("/a.html",
                   "<html><body>lesson a<script>QzJs_get('lesson_note', 'a');</script></body></html>");
    server.setPage("/b.html", "<html><body>lesson b</body></html>");
    const int base = BrowserHost::GetBrowserCount();

    auto* window = new AgoraClassWidget();
    auto* view = qobject_cast<CefLessonBrowser*>(window->Browser());
    ASSERT_NE(view, nullptr) << "the program's window holds a browser view";
    QSignalSpy loadEnd(view, &LessonBrowser::OnLoadEnd);
    QSignalSpy calls(view, &LessonBrowser::OnJsCallCPlus);
    QSignalSpy closed(window, &AgoraClassWidget::signalClosed);
    window->setGeometry(0, 0, 800, 600);
    window->LoadLesson(server.url("/a.html"));
    window->setWindowState(Qt::WindowMaximized);
    window->show();

    ASSERT_TRUE(testsupport::WaitFor([&] { return !loadEnd.isEmpty() && !calls.isEmpty(); }, kPageMs));
    EXPECT_EQ(loadEnd.at(0).at(0).toString(), server.url("/a.html"));
    EXPECT_TRUE(loadEnd.at(0).at(1).toBool());
    EXPECT_EQ(loadEnd.at(0).at(2).toInt(), 200);
    EXPECT_EQ(calls.at(0).at(1).toString(), "lesson_note");
    EXPECT_EQ(closed.size(), 0) << "other page calls are only logged";

    // Restored from the maximised state: 960 x 660, centred (give or take
    // a frame the platform may add).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint centred(area.x() + (area.width() - 960) / 2, area.y() + (area.height() - 660) / 2);
    window->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return window->size() == QSize(960, 660) && (window->pos() - centred).manhattanLength() <= 8; },
        5000))
        << window->x() << "," << window->y() << " " << window->width() << "x" << window->height();

    // The second lesson goes into the same page.
    window->LoadLesson(server.url("/b.html"));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return !loadEnd.isEmpty() && loadEnd.last().at(0).toString() == server.url("/b.html"); },
        kPageMs));
    EXPECT_EQ(BrowserHost::GetBrowserCount(), base + 1);
    EXPECT_TRUE(server.requests.contains("/a.html"));
    EXPECT_TRUE(server.requests.contains("/b.html"));

    view->Browser()->CallJs(QStringLiteral("QzJs_get('close_room', '{}');"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return closed.size() == 1; }, kPageMs));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(testsupport::WaitFor([&] { return BrowserHost::GetBrowserCount() == base; }, kPageMs))
        << "the page's browser closed";
    delete window;
    EXPECT_EQ(closed.size(), 1);
}

TEST(RealBrowser, AgreementShowsInTheBrowserWithItsEditionAndHandsItsLinksOver)
{
    ASSERT_ENGINE_RUNS();
    const int base = BrowserHost::GetBrowserCount();
    QStringList opened;
    UserAgreementWidget::Hooks hooks = UserAgreementWidget::Hooks::Defaults();
    hooks.openUrl = [&](const QUrl& url) { opened << url.toString(); };
    auto widget = std::make_unique<UserAgreementWidget>(nullptr, hooks);
    auto* view = qobject_cast<CefLessonBrowser*>(widget->Browser());
    ASSERT_NE(view, nullptr) << "the agreement is a page of the program's browser";
    EXPECT_EQ(widget->TextPage(), nullptr);
    QSignalSpy loadEnd(view, &LessonBrowser::OnLoadEnd);
    widget->resize(1000, 600);
    widget->show();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !loadEnd.isEmpty(); }, kPageMs));
    const bool abroad = ConfigManager::GetInstance()->IsAbroad();
    const QString page = loadEnd.first().at(0).toString();
    EXPECT_TRUE(page.startsWith("file://")) << page.toStdString();
    EXPECT_TRUE(page.endsWith(abroad ? "?is_abroad=1" : "?is_abroad=0")) << page.toStdString();
    EXPECT_EQ(view->geometry(), QRect(122, 60, 756, 360)) << "laid out as the agreement's page";

    // A click on the contact link reaches the widget as a page call; the page
    // chose the site of its edition from the address.
    view->Browser()->CallJs(QStringLiteral("document.getElementById('site').click();"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !opened.isEmpty(); }, kPageMs));
    EXPECT_EQ(opened,
              QStringList{abroad ? "https://tavlo-global.test/agreement" : "https://tavlo.test/agreement"});

    widget->CloseCefWeb();
    EXPECT_EQ(widget->Browser(), nullptr);
    widget.reset();
    EXPECT_TRUE(testsupport::WaitFor([&] { return BrowserHost::GetBrowserCount() == base; }, kPageMs));
}

class RealRollback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_ENGINE_RUNS();
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        user = clienttest::TestUser{20001, "student1", backend.Token(QStringLiteral("student1")), 0};
        ASSERT_TRUE(clienttest::PointUpdatesAtStandIn(backend));
        DataProvider::GetInstance()->SetUserSource(&user);
    }
    void TearDown() override { DataProvider::GetInstance()->SetUserSource(nullptr); }

    void Serve(const QString& name, const QByteArray& bytes)
    {
        QFile file(backend.DataDir() + "/packages/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void Offer(const QString& zip, const QString& installer)
    {
        QFile file(backend.DataDir() + "/rollback.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(QJsonObject{{"gray_version", "5.2.0.16"},
                                             {"rollback_version", "5.1.0.0"},
                                             {"zip", zip},
                                             {"installer", installer}})
                       .toJson());
    }

    clienttest::TestUser user{20001, "student1", QString(), 0}; // its token once the stand-in runs
    testsupport::BackendProcess backend;
};

TEST_F(RealRollback, PageSubmitsItsFormAndAsksForTheRollbackThroughTheBridge)
{
    // The form page: it submits at once (with the address's fragment, which
    // must survive the file address), and on a successful answer closes
    // asking for the roll-back.
    const QByteArray page = R"(<html><body>form<script>
function comm_type_get(type, json) {
  var ok = type === 'BackVersion_Submit' && JSON.parse(json).ret === 0;
  QzJs_get('BackVersion_Close', JSON.stringify({rollback: ok ? 1 : 0}));
}
QzJs_get('BackVersion_Back', '');
QzJs_get('BackVersion_Submit', 'hash=' + location.hash);
</script></body></html>)";
    Serve("verback.page.zip", clienttest::MakeZip({{"index.html", page}}));
    Serve("setup-5.1.bin", QByteArray(20000, 'i'));
    Offer("verback.page.zip", "setup-5.1.bin");
    const int base = BrowserHost::GetBrowserCount();

    QWidget mainWindow;
    VerBackController controller(&mainWindow);
    VerBackModel* model = controller.Model();
    QStringList started;
    model->SetLauncher(
        [&](const QString& program, const QStringList& arguments, std::function<void(bool)> up) {
            started << (QStringList{program} + arguments).join(' ');
            up(true);
        });
    controller.RequestVerBackInfo();
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            return !model->PagePath().isEmpty() && !model->IsInstallerDownloading() &&
                   QFile::exists(model->InstallerPath());
        },
        20000));

    controller.OnShowVerBackWebPage();
    QPointer<VerBackWebPage> dialog = mainWindow.findChild<VerBackWebPage*>();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->size(), QSize(VerBackWebPage::kWidth, VerBackWebPage::kHeight));
    EXPECT_EQ(dialog->PagePath(), model->PagePath());

    ASSERT_TRUE(testsupport::WaitFor([&] { return !started.isEmpty(); }, kPageMs));
    EXPECT_EQ(started, QStringList{model->InstallerPath() + " /S /Quiet"});
    // The page closed its dialog; once its browser closed the page went.
    ASSERT_TRUE(testsupport::WaitFor([&] { return dialog.isNull(); }, kPageMs));
    EXPECT_TRUE(testsupport::WaitFor([&] { return BrowserHost::GetBrowserCount() == base; }, kPageMs));

    QFile kept(backend.DataDir() + "/rollback_submissions.jsonl");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QJsonObject line = QJsonDocument::fromJson(kept.readLine()).object();
    EXPECT_EQ(QByteArray::fromBase64(line["data"].toString().toLatin1()),
              "hash=#/?curver=5.2.0.16&greyver=5.2.0.16&rollbackver=5.1.0.0");
    EXPECT_EQ(started.size(), 1);
}

// Last in the binary (its own suite, after the others): the application's
// quit notice comes only once.
TEST(RealBrowserAtQuit, OpenPagesCloseTheirBrowsersWhenTheProgramQuits)
{
    ASSERT_ENGINE_RUNS();
    browsertest::LoopbackServer server(Certs().serverCert, Certs().serverKey);
    server.setPage("/lesson.html", "<html><body>lesson</body></html>");
    const QString form = testsupport::TempHome() + "/quit-form/index.html";
    QDir().mkpath(QFileInfo(form).absolutePath());
    QFile formFile(form);
    ASSERT_TRUE(formFile.open(QIODevice::WriteOnly));
    formFile.write("<html><body>form</body></html>");
    formFile.close();
    const int base = BrowserHost::GetBrowserCount();

    AgoraClassWidget window;
    QSignalSpy lessonLoaded(window.Browser(), &LessonBrowser::OnLoadEnd);
    QSignalSpy windowClosed(&window, &AgoraClassWidget::signalClosed);
    window.LoadLesson(server.url("/lesson.html"));
    window.show();
    QWidget mainWindow;
    VerBackController controller(&mainWindow);
    auto* page = new VerBackWebPage(&mainWindow, &controller);
    QSignalSpy pageLoaded(page->Browser(), &BrowserPage::OnLoadEnd);
    page->ShowPage(form + "#/?curver=5.2.0.16");
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return !lessonLoaded.isEmpty() && !pageLoaded.isEmpty(); }, kPageMs));
    EXPECT_EQ(BrowserHost::GetBrowserCount(), base + 2);

    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    EXPECT_TRUE(testsupport::WaitFor([&] { return BrowserHost::GetBrowserCount() == base; }, kPageMs))
        << "the shutdown's wait for browsers would run out";
    EXPECT_EQ(windowClosed.size(), 0) << "the lesson window itself stays until the program ends";
}

} // namespace
