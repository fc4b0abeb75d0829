#include "FerroPower.h"

#include "FerroPowerRun.h"
#include "cef/cef_app.h"
#include "config/ConfigManager.h"
#include "config/HostTable.h"
#include "config/IniManager.h"
#include "redact/LogLine.h"
#include "utils/GuiProgram.h"
#include "utils/UnplannedExit.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <unistd.h>

namespace ferropower {

QStringList BrowserSwitches()
{
    // The local pages are single files and the hosted page must not read
    // local files: no "allow-file-access-from-files", no "disable-web-security".
    return {QStringLiteral("enable-gpu-rasterization"),
            QStringLiteral("enable-zero-copy"),
            QStringLiteral("enable-webgl"),
            QStringLiteral("ignore-gpu-blocklist"),
            QStringLiteral("disable-gpu-vsync"),
            QStringLiteral("disable-frame-rate-limit"),
            QStringLiteral("disable-gpu-shader-disk-cache"),
            QStringLiteral("disable-application-cache"),
            QStringLiteral("disk-cache-size=1")};
}

QString LocalPageUrl(const QString& programFolder, const QString& page)
{
    QString folder = programFolder;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "file:///" + the folder; an absolute folder brings its own first slash.
    const QString slashes =
        folder.startsWith(QLatin1Char('/')) ? QStringLiteral("file://") : QStringLiteral("file:///");
    return slashes + folder + QStringLiteral("/resource/") + page;
}

QString EnginePageUrl()
{
    const QString host = HostTable::Read(HostKey::FerroPowerHost).trimmed();
    if (host.isEmpty()) {
        return QString();
    }
    return ConfigManager::GetUrlScheme(host) + host + QLatin1String(kEnginePagePath);
}

QString CacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Tavlo/") + QLatin1String(kCacheFolderName);
}

namespace {

int RemoveEntry(const char* path, const struct stat*, int kind, struct FTW*)
{
    // FTW_PHYS: a link is an entry of its own (FTW_SL) and is unlinked.
    if (kind == FTW_DP) {
        ::rmdir(path);
    } else {
        ::unlink(path);
    }
    return 0;
}

} // namespace

void DeleteDirectoryTree(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0) {
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        ::unlink(path.constData()); // a planted link or file in the folder's place
        return;
    }
    ::nftw(path.constData(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

bool NavigationAllowed(const QString& url, const QString& webgl, const QString& canvas, const QString& engine)
{
    const QUrl target(url);
    const auto samePage = [&target](const QString& page) {
        return !page.isEmpty() && target.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == QUrl(page);
    };
    if (samePage(webgl) || samePage(canvas) || url == QLatin1String("about:blank")) {
        return true;
    }
    // The engine page may move within its own host (same scheme, host and port).
    const QUrl host(engine);
    return !engine.isEmpty() && target.scheme() == host.scheme() && target.host() == host.host() &&
           target.port() == host.port();
}

namespace {

// The report is the program's answer, several lines (the JSON one too):
// written as it is, not as one log line with its breaks escaped.
void Print(const std::string& line)
{
    logline::Print(logline::Stream::Out, "%s\n", line.c_str());
}

QString ProgramFolder()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

// The one application object: the browser's handlers and the host of the
// measurement. Everything runs on the main thread.
class SimpleApp : public CefApp,
                  public CefBrowserProcessHandler,
                  public CefClient,
                  public CefLifeSpanHandler,
                  public CefLoadHandler,
                  public CefDisplayHandler,
                  public CefRequestHandler,
                  public RenderHost
{
public:
    SimpleApp(bool json, RenderPages pages)
        : m_pages(pages), m_run(this, json, std::move(pages)), m_timer(new QTimer)
    {
        m_timer->setSingleShot(true);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { m_run.OnWatchdogTimer(); });
    }

    RenderRunState& Run() { return m_run; }
    bool Ended() const { return m_ended; }

    // CefApp
    void OnBeforeCommandLineProcessing(const CefString&, CefRefPtr<CefCommandLine> commandLine) override
    {
        for (const QString& s : BrowserSwitches()) {
            const int eq = s.indexOf(QLatin1Char('='));
            if (eq < 0) {
                commandLine->AppendSwitch(s);
            } else {
                commandLine->AppendSwitchWithValue(s.left(eq), s.mid(eq + 1));
            }
        }
    }
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }

    // CefBrowserProcessHandler
    void OnContextInitialized() override
    {
        CefWindowInfo window;
        window.SetAsPopup(0, QString::fromUtf8(kWindowTitle));
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect r = screen->geometry();
            window.bounds = CefRect{0, 0, r.width(), r.height()};
        }
        CefBrowserSettings settings;
        if (!CefBrowserHost::CreateBrowser(window, this, QString::fromStdString(m_pages.webgl), settings,
                                           nullptr, CefRequestContext::GetGlobalContext())) {
            m_run.OnBrowserClosed();
            return;
        }
        // Bounded even when the browser never arrives.
        ArmTimer(kWatchdogMs);
    }

    // CefClient
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

    // CefLifeSpanHandler
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override
    {
        m_browser = browser;
        // Full screen without border or caption.
        if (QWidget* view = cef::WidgetOfHandle(browser->GetHost()->GetWindowHandle())) {
            QWidget* top = view->window();
            top->setWindowFlag(Qt::FramelessWindowHint, true);
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                top->setGeometry(screen->geometry());
            }
            top->showMaximized();
        }
        m_run.OnBrowserCreated();
    }
    bool DoClose(CefRefPtr<CefBrowser>) override { return false; }
    void OnBeforeClose(CefRefPtr<CefBrowser>) override
    {
        m_browser = nullptr;
        m_run.OnBrowserClosed();
    }

    // CefLoadHandler
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) override
    {
        m_run.OnLoadEnd(frame && frame->IsMain());
    }

    // CefDisplayHandler
    bool OnConsoleMessage(CefRefPtr<CefBrowser>, cef_log_severity_t, const CefString& message,
                          const CefString&, int) override
    {
        m_run.OnConsoleMessage(message.toStdString());
        return false;
    }

    // CefRequestHandler
    bool OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest> request, bool,
                        bool) override
    {
        const QString url = request ? request->GetURL() : QString();
        if (NavigationAllowed(url, QString::fromStdString(m_pages.webgl),
                              QString::fromStdString(m_pages.canvas),
                              QString::fromStdString(m_pages.engine))) {
            return false;
        }
        logline::Print(logline::Stream::Err, "ferro-power: navigation refused: %s\n",
                       url.toUtf8().constData());
        return true;
    }

    // RenderHost
    void LoadUrl(const std::string& url) override
    {
        if (m_browser) {
            m_browser->GetMainFrame()->LoadURL(QString::fromStdString(url));
        }
    }
    void RunScript(const std::string& script) override
    {
        if (m_browser) {
            CefRefPtr<CefFrame> frame = m_browser->GetMainFrame();
            frame->ExecuteJavaScript(QString::fromStdString(script), frame->GetURL(), 0);
        }
    }
    void CloseBrowser() override
    {
        if (m_browser) {
            m_browser->GetHost()->CloseBrowser(false);
        }
    }
    void ArmTimer(int ms) override { m_timer->start(ms); }
    void DisarmTimer() override { m_timer->stop(); }
    void PrintLine(const std::string& line) override { Print(line); }
    void QuitLoop() override
    {
        m_ended = true;
        CefQuitMessageLoop();
        QCoreApplication::exit(0);
    }

private:
    const RenderPages m_pages;
    RenderRunState m_run;
    std::unique_ptr<QTimer> m_timer;
    CefRefPtr<CefBrowser> m_browser;
    bool m_ended = false;
};

bool HasArgument(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int Main(int argc, char** argv)
{
    // The browser's own sub-processes come back into this program.
    CefMainArgs args;
    args.argc = argc;
    args.argv = argv;
    // The browser kit's own logging is off: its processes (this program
    // too) write to standard error, which the performance test reads merged
    // into the report.
    if (qEnvironmentVariableIsEmpty("TAVLO_FERRO_POWER_STDERR")) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    if (HasArgument(argc, argv, "--version")) {
        Print(std::string("Ferro-power version: ") + kVersion);
        Print(std::string("Release date     : ") + kReleaseDate);
        return 0;
    }
    const bool json = HasArgument(argc, argv, "--json");
    const int child = CefExecuteProcess(args, nullptr, nullptr);
    if (child >= 0) {
        return child;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    PrepareGuiProgram();
    QApplication app(argc, argv);
    // Until the ends below, Qt's exit as the display goes ends the process
    // at once, not through static ends under the browser kit's threads.
    unplannedexit::Watch();
    if (::isatty(STDOUT_FILENO) != 0) {
        logline::Print(logline::Stream::Out, "\033]0;%s\007", kConsoleTitle);
        std::fflush(stdout);
    }

    const QString folder = ProgramFolder();
    RenderPages pages;
    pages.webgl = LocalPageUrl(folder, QStringLiteral("webgl.html")).toStdString();
    pages.canvas = LocalPageUrl(folder, QStringLiteral("canvas.html")).toStdString();
    pages.engine = EnginePageUrl().toStdString();
    CefRefPtr<SimpleApp> simple(new SimpleApp(json, pages));

    // Every run starts with an empty cache; it stays after the run.
    const QString cache = CacheFolder();
    DeleteDirectoryTree(cache);
    QDir().mkpath(cache);

    CefSettings settings;
    settings.no_sandbox = true;
    settings.multi_threaded_message_loop = false;
    settings.windowless_rendering_enabled = false;
    settings.log_severity = LOGSEVERITY_DISABLE;
    settings.cache_path = cache;
    settings.browser_subprocess_path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // The engine page's host is trusted as the product's HTTP trusts it.
    QString caBundle;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/HTTPHOST/CaBundle"), QString(), caBundle);
    cef::SetTrustedCaBundle(caBundle.trimmed());
    if (!CefInitialize(args, settings, simple.get(), nullptr)) {
        simple->Run().OnBrowserClosed(); // the report of nulls
        unplannedexit::Planned();
        return 1;
    }
    if (!simple->Ended()) {
        app.exec();
    }
    CefShutdown();
    unplannedexit::Planned();
    return 0;
}

} // namespace ferropower
