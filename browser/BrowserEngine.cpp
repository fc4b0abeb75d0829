/*
 * Starts and stops the embedded browser engine and keeps the process-wide state around it: the
 * main thread's id, the count of browsers and the overrides. InitBrowser turns its parameters into
 * engine settings, prepares the log folder, certificates and page bridge, and then initializes
 * CEF. Overrides have to be set before that call to reach the engine. Other code can post work to
 * CEF's UI thread through QueueCEFTasks.
 */
#include "BrowserEngine.h"

#include "BrowserLog.h"
#include "QClientBrowserApp.h"
#include "QZBrowserImpl.h"
#include "app/QZCefSubProcessQt/QRendererApp.h"
#include "cef/cef_app.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "http/HttpSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <thread>

namespace {

// Never set back, not even by UnInitBrowser, so the engine is started at most once in a process.
std::atomic<bool> g_started{false};
std::atomic<bool> g_mainThreadSet{false};
// Written before g_mainThreadSet goes true and read only after that flag is seen, so another
// thread cannot read a half-written id.
std::thread::id g_mainThread;
std::atomic<int> g_browserCount{0};
int g_startCounter = 0;
QString g_subProcessOverride;
std::atomic<int> g_bridgePeriodMs{300};

class BrowserTask : public CefTask
{
public:
    explicit BrowserTask(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void Execute() override
    {
        if (m_fn) {
            m_fn();
        }
    }

private:
    std::function<void()> m_fn;
};

} // namespace

namespace qzcef {

void OverrideSubProcessPath(const QString& path)
{
    g_subProcessOverride = path;
}

void OverrideBridgeFlushPeriod(int periodMs)
{
    // Zero or a negative period brings back the default of 300.
    g_bridgePeriodMs = periodMs > 0 ? periodMs : 300;
}

int BridgeFlushPeriodMs()
{
    return g_bridgePeriodMs.load();
}

QString EngineProductFolder(bool assistantProfile)
{
    if (assistantProfile) {
        // The notice window's own data root, cut after its last "/".
        const QString root = AppPaths::AppDataDir() + QStringLiteral("/Tavlo/assistant/cef_data");
        // The cut keeps the slash: with a data dir of "/d" the root is
        // "/d/Tavlo/assistant/cef_data" and the result "/d/Tavlo/assistant/Tavlo".
        return root.left(root.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("Tavlo");
    }
    return AppPaths::UserDataDir();
}

CefSettings BuildEngineSettings(bool offScreen, bool assistantProfile, int startCounter)
{
    CefSettings s;
    s.no_sandbox = true;
    s.browser_subprocess_path = g_subProcessOverride.isEmpty()
                                    ? AppPaths::ProgramDir() + QStringLiteral("/QZCefSubProcess")
                                    : g_subProcessOverride;
    // Off screen, CEF runs no message loop thread of its own, so the program has to drive the
    // loop. On screen, CEF's UI thread is separate from the program's main thread.
    s.multi_threaded_message_loop = !offScreen;
    s.external_message_pump = false;
    s.windowless_rendering_enabled = offScreen;
    const QString product = EngineProductFolder(assistantProfile);
    s.cache_path = product + QStringLiteral("/Cache");
    s.persist_session_cookies = true;
    s.persist_user_preferences = true;
    QString version;
    IniManager::GetSubConfigIniValue(QStringLiteral("/CEFCACHE/qzversion"), QStringLiteral("1"), version);
    s.user_agent_product =
        QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/111.0.556.148 QZClient-win/") +
        version;
    // The arguments are filled into the file name before it is joined to the folder, so a percent
    // sign in the product path is left alone.
    s.log_file = product + (offScreen ? QStringLiteral("/logs/QZClient_offline_Cef_%1_%2.log")
                                      : QStringLiteral("/logs/QZClient_Cef_%1_%2.log"))
                               .arg(LogManager::logUniqueName())
                               .arg(startCounter);
    s.log_severity = LOGSEVERITY_ERROR;
    s.uncaught_exception_stack_size = 102400;
    s.background_color = 0x00FFFFFF;
    return s;
}

} // namespace qzcef

void IQZBrowser::InitBrowser(std::shared_ptr<SGlobalInitParam> param)
{
    // The exchange lets exactly one caller through, even when two threads arrive together.
    if (g_started.exchange(true)) {
        return;
    }
    const SGlobalInitParam p = param ? *param : SGlobalInitParam();
    // Whichever thread makes this first call counts as the main thread from here on.
    g_mainThread = std::this_thread::get_id();
    g_mainThreadSet = true;

    CefMainArgs args;
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromArguments(QCoreApplication::arguments());
    CefRefPtr<client::QClientBrowserApp> app;
    // For any other process type app stays null, and CEF is initialized without an application
    // object.
    if (client::QClientApp::GetProcessType(commandLine) == client::QClientApp::ProcessType::BrowserProcess) {
        app = new client::QClientBrowserApp();
        app->offScreen = p.offScreen;
        app->language = p.language;
        app->gpuCompositing = p.gpuCompositing;
        app->disableHttpCache = p.disableHttpCache;
    }
    CefSettings settings = qzcef::BuildEngineSettings(p.offScreen, p.assistantProfile, g_startCounter);
    ++g_startCounter;
    // The folder has to exist before CEF opens its log in it.
    QDir().mkpath(QFileInfo(settings.log_file).absolutePath());
    // Pages of the product's own hosts are trusted as its HTTP requests are.
    cef::SetTrustedCaBundle(HttpSettings::CaBundlePath());
    // The page side of the bridge is hosted here (see cef/cef_client.h).
    client::InstallRenderEnd(qzcef::BridgeFlushPeriodMs());
    // With the engine, before any page: not as a class's first page comes up.
    DelayedCallHelperBase::StartFlushThread();
    if (!CefInitialize(args, settings, app.get(), nullptr)) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("cef init error"));
    }
}

void IQZBrowser::UnInitBrowser()
{
    qInfo("will call cef shutdown");
    CefShutdown();
    qInfo("already call cef shutdown");
}

void IQZBrowser::IncreaseBrowserCount()
{
    g_browserCount.fetch_add(1);
    QZ_LOG(LogLevel::Plain, QStringLiteral("browser count 1 : %1").arg(g_browserCount.load()));
}

void IQZBrowser::DecreaseBrowserCount()
{
    // A failed exchange reloads current, so the test against 0 is made again with the fresh count.
    // If two threads decrease a count of 1, one brings it to 0 and the other leaves the loop
    // without a change. After a successful exchange current still holds the old value, above 0, so
    // the branch below means that nothing was taken off.
    int current = g_browserCount.load();
    while (current > 0 && !g_browserCount.compare_exchange_weak(current, current - 1)) {
    }
    if (current <= 0) {
        // An extra decrease would leave the count below 0 and stall shutdown.
        QZ_LOG(LogLevel::Plain, QStringLiteral("browser count already 0, not decreased"));
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("browser count : %1").arg(g_browserCount.load()));
}

int IQZBrowser::GetBrowserCount()
{
    return g_browserCount.load();
}

// False on every thread until InitBrowser has recorded one.
bool IQZBrowser::IsMainThread()
{
    return g_mainThreadSet.load() && std::this_thread::get_id() == g_mainThread;
}

// Returns without waiting for fn. With the multi-threaded loop fn runs off the program's main
// thread, so it must not touch widgets directly, and what it captures has to live until then.
void IBrowserTask::QueueCEFTasks(std::function<void()> fn)
{
    CefPostTask(TID_UI, new BrowserTask(std::move(fn)));
}
