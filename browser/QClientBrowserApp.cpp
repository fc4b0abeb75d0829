/*
 * Decides which switches the browser engine's command line receives and passes engine start-up
 * events on to delegates. OnBeforeCommandLineProcessing gathers the application's flags and the
 * stored settings into a BrowserSwitchInputs, lets BuildBrowserSwitches turn them into an ordered
 * list, and appends that list to the real command line. The decision works on a simulated set of
 * switch names (SwitchList), so later rules can react to earlier ones before anything is appended.
 * The public flags, such as offScreen and gpuCompositing, are read at that moment and have to be
 * set by then.
 */
#include "QClientBrowserApp.h"

#include "BrowserLog.h"
#include "BrowserPolicy.h"
#include "config/IniManager.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace client {

namespace {

// Whether the OpenGL every page context shares with (made before the
// engine starts, on a display that has OpenGL) is drawn in software:
// Mesa's llvmpipe, softpipe or swrast. False when there is none to ask.
bool SoftwareOpenGl()
{
    // False also covers every failure below, so a display that can't be asked is treated like one
    // with hardware OpenGL.
    QOpenGLContext* share = QOpenGLContext::globalShareContext();
    if (share == nullptr || !share->isValid()) {
        return false;
    }
    // glGetString needs a current context, and a context needs a surface to become current on. The
    // surface takes the context's own format because makeCurrent may refuse a surface whose format
    // doesn't match. Qt expects an offscreen surface to be created on the GUI thread.
    QOffscreenSurface surface;
    surface.setFormat(share->format());
    surface.create();
    if (!surface.isValid() || !share->makeCurrent(&surface)) {
        return false;
    }
    const auto* name = reinterpret_cast<const char*>(share->functions()->glGetString(GL_RENDERER));
    // Copied before doneCurrent, since the string belongs to OpenGL, and lowered so that the
    // comparison below ignores the driver's spelling. A null name gives an empty array, which
    // matches none of the three.
    const QByteArray renderer = name != nullptr ? QByteArray(name).toLower() : QByteArray();
    share->doneCurrent();
    return renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("swrast");
}

// Appends to the list and to the simulated command line, so that later
// groups see what earlier ones added.
class SwitchList
{
public:
    explicit SwitchList(const CefCommandLine& existing)
    {
        for (const auto& s : existing.GetSwitches()) {
            m_present.insert(s.name);
        }
    }
    void add(const QString& name) { push(name, QString(), false); }
    void add(const QString& name, const QString& value) { push(name, value, true); }
    // Sees the switches of the starting command line as well as those added since, with or without
    // leading dashes.
    bool has(const QString& name) const { return m_present.count(strip(name)) > 0; }
    // Moves the list out, so it is the last call on the object.
    std::vector<CefCommandLine::Switch> take() { return std::move(m_out); }

private:
    // Brings both spellings to one name: "--lang" and "lang" become "lang". Without it has() would
    // miss a switch that was added with dashes.
    static QString strip(QString n)
    {
        while (n.startsWith(QLatin1Char('-'))) {
            n.remove(0, 1);
        }
        return n;
    }
    // Repeated names are not dropped: m_out keeps every addition in order, while m_present only
    // answers has().
    void push(const QString& name, const QString& value, bool hasValue)
    {
        m_out.push_back({strip(name), value, hasValue});
        m_present.insert(strip(name));
    }
    std::set<QString> m_present;
    std::vector<CefCommandLine::Switch> m_out;
};

} // namespace

// Works in stages: switches for both modes, then either the off-screen set with an early return or
// the windowed set with its follow-up rules. The order matters, because the rules near the end ask
// has() about what came before. A null logLines is allowed and drops the texts.
std::vector<CefCommandLine::Switch>
BuildBrowserSwitches(const BrowserSwitchInputs& in, const CefCommandLine& existing, QStringList* logLines)
{
    SwitchList s(existing);
    auto log = [logLines](const QString& text) {
        if (logLines) {
            logLines->append(text);
        }
    };

    s.add(QStringLiteral("enable-features"), QStringLiteral("ClipboardAPI"));
    if (in.disableHttpCache) {
        s.add(QStringLiteral("disable-http-cache"));
        s.add(QStringLiteral("disk-cache-size"), QStringLiteral("0"));
        log(QStringLiteral("CEF HTTP cache disabled for application"));
    }
    if (!in.gpuCompositing) {
        s.add(QStringLiteral("disable-gpu-compositing"));
        s.add(QStringLiteral("disable-gpu-shader-disk-cache"));
        s.add(QStringLiteral("disable-accelerated-video-decode"));
        s.add(QStringLiteral("disable-accelerated-mjpeg-decode"));
        log(QStringLiteral("Overlay rendering disabled by application"));
    }
    // Off-screen mode ends here, so the GPU decision, the proxy rule, the debugging port and the
    // language switch below apply to windowed mode only.
    if (in.offScreen) {
        s.add(QStringLiteral("off-screen-rendering-enabled"));
        s.add(QStringLiteral("shared-texture-enabled"));
        s.add(QStringLiteral("disable-gpu"));
        s.add(QStringLiteral("disable-gpu-compositing"));
        s.add(QStringLiteral("mute-audio"));
        s.add(QStringLiteral("transparent-painting-enabled"));
        s.add(QStringLiteral("off-screen-frame-rate"), QStringLiteral("30"));
        s.add(QStringLiteral("auto-select-desktop-capture-source"), QStringLiteral("screen"));
        s.add(QStringLiteral("autoplay-policy"), QStringLiteral("no-user-gesture-required"));
        s.add(QStringLiteral("ozone-platform"), QStringLiteral("headless"));
        s.add(QStringLiteral("disable-features"),
              QStringLiteral("OutOfBlinkCors,BlockInsecurePrivateNetworkRequests,HardwareMediaKeyHandling"));
        s.add(QStringLiteral("disable-web-security"));
        return s.take();
    }

    s.add(QStringLiteral("disable-software-rasterizer"));
    s.add(QStringLiteral("disable-kill-after-bad-ipc"));
    s.add(QStringLiteral("disable-web-security"));
    s.add(QStringLiteral("disable-renderer-accessibility"));
    s.add(QStringLiteral("disable-features"), QStringLiteral("AudioServiceOutOfProcess"));
    s.add(QStringLiteral("--ppapi-flash-path"),
          in.appDir + QStringLiteral("/PepperFlash/pepflashplayer.dll"));
    s.add(QStringLiteral("--ppapi-flash-version"), QStringLiteral("21.0.0.216"));
    s.add(QStringLiteral("--renderer-process-limit"), QStringLiteral("1"));
    s.add(QStringLiteral("--autoplay-policy"), QStringLiteral("no-user-gesture-required"));
    s.add(QStringLiteral("--enable-media-stream"));
    s.add(QStringLiteral("--disable-gpu-watchdog"));
    s.add(QStringLiteral("disable-gpu-sandbox"));
    s.add(QStringLiteral("--enable-webgl"));
    s.add(QStringLiteral("ignore-gpu-blocklist"));

    // An explicit setting outranks the software check. With softwareGl true, an empty gpuEnable
    // turns compositing off, while "1" leaves it on. A recorded exit code turns it off whatever
    // gpuEnable says, so "1" together with the code "5" still enters the block.
    const bool undecidedOnSoftwareGl = in.gpuEnable.isEmpty() && in.softwareGl;
    if (in.gpuEnable == QLatin1String("0") || !in.cefExitCode.isEmpty() || undecidedOnSoftwareGl) {
        s.add(QStringLiteral("disable-gpu-compositing"));
        s.add(QStringLiteral("disable-gpu-shader-disk-cache"));
        s.add(QStringLiteral("disable-accelerated-video-decode"));
        s.add(QStringLiteral("disable-accelerated-mjpeg-decode"));
        s.add(QStringLiteral("use-angle"), QStringLiteral("d3d9"));
        s.add(QStringLiteral("in-process-gpu"));
        log(QStringLiteral("crash_cef_exitCode: %1").arg(in.cefExitCode));
        if (undecidedOnSoftwareGl) {
            log(QStringLiteral("no GPU compositing decision recorded and the display's OpenGL is drawn in "
                               "software: GPU compositing off"));
        }
    }

    // The same value unlocks the DevTools entries in QDelegateWnd's context menu. With any other
    // value, the usual "0" included, the engine is told to use no proxy.
    if (in.showWebDevTools != qzcef::DevToolsUnlockValue()) {
        s.add(QStringLiteral("--no-proxy-server"));
    }

    // In windowed mode these names can come only from the starting command line, since this
    // function adds the first two only in the branch that has already returned.
    if (s.has(QStringLiteral("off-screen-rendering-enabled")) &&
        !s.has(QStringLiteral("shared-texture-enabled")) && !s.has(QStringLiteral("enable-gpu"))) {
        s.add(QStringLiteral("disable-gpu"));
        s.add(QStringLiteral("disable-gpu-compositing"));
    }
    if (s.has(QStringLiteral("use-views")) && !s.has(QStringLiteral("top-chrome-md"))) {
        s.add(QStringLiteral("top-chrome-md"), QStringLiteral("non-material"));
    }
    // Skipped when a group above has already added the switch, for instance after a recorded exit
    // code.
    if (!s.has(QStringLiteral("cache-path")) && !s.has(QStringLiteral("disable-gpu-shader-disk-cache"))) {
        s.add(QStringLiteral("disable-gpu-shader-disk-cache"));
    }

    log(QStringLiteral("Cef Gpu is %1").arg(QStringLiteral("open")));
    // The allowed origin repeats the port, so the two switches have to change together.
    if (!in.debugPort.isEmpty()) {
        s.add(QStringLiteral("remote-debugging-port"), in.debugPort);
        s.add(QStringLiteral("remote-allow-origins"), QStringLiteral("http://localhost:") + in.debugPort);
    }
    s.add(QStringLiteral("--lang"), QStringLiteral("en"));
    return s.take();
}

// The main process is started without a "type" switch, so a missing switch or a null command line
// counts as the browser process. "renderer" gives RendererProcess, and another value such as
// "gpu-process" gives OtherProcess.
QClientApp::ProcessType QClientApp::GetProcessType(CefRefPtr<CefCommandLine> commandLine)
{
    if (!commandLine || !commandLine->HasSwitch(QStringLiteral("type"))) {
        return ProcessType::BrowserProcess;
    }
    return commandLine->GetSwitchValue(QStringLiteral("type")) == QLatin1String("renderer")
               ? ProcessType::RendererProcess
               : ProcessType::OtherProcess;
}

QClientBrowserApp::QClientBrowserApp()
{
    // The namespace is needed: inside this class the bare name means the nested BrowserDelegate,
    // not the class derived from it.
    m_delegates.push_back(new client::BrowserDelegate());
}

void QClientBrowserApp::OnBeforeCommandLineProcessing(const CefString& processType,
                                                      CefRefPtr<CefCommandLine> commandLine)
{
    if (!commandLine) {
        return;
    }
    const bool browserProcess = processType.isEmpty();
    BrowserSwitchInputs in;
    in.offScreen = offScreen;
    in.gpuCompositing = gpuCompositing;
    in.disableHttpCache = disableHttpCache;
    in.appDir = QCoreApplication::applicationDirPath();
    // Only the windowed branch of BuildBrowserSwitches uses these settings, so the other cases
    // leave them empty.
    if (browserProcess && !offScreen) {
        IniManager::GetSubConfigIniValue(QStringLiteral("/QZReport/CefExitCode"), QString(), in.cefExitCode);
        IniManager::GetSubConfigIniValue(QStringLiteral("/GpuComositing/enable"), QString(), in.gpuEnable);
        // Has to follow the read of gpuEnable: the OpenGL query, which creates a surface, runs
        // only when no decision is recorded.
        in.softwareGl = in.gpuEnable.isEmpty() && SoftwareOpenGl();
        IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/ShowWebDevTools"), QStringLiteral("0"),
                                        in.showWebDevTools);
    }
    // False only for the off-screen browser process, whose switch list ends before the port is
    // used.
    if (!offScreen || !browserProcess) {
        IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/DebugPort"), QString(), in.debugPort);
    }

    QStringList logs;
    if (browserProcess) {
        // The whole list is computed before the first append, so the appended switches can't
        // influence the decision.
        for (const auto& s : BuildBrowserSwitches(in, *commandLine, &logs)) {
            if (s.hasValue) {
                commandLine->AppendSwitchWithValue(s.name, s.value);
            } else {
                commandLine->AppendSwitch(s.name);
            }
        }
        // Delegates run after the switches are in place, so they see the result and may still
        // change it.
        if (!offScreen) {
            for (const auto& d : m_delegates) {
                d->OnBeforeCommandLineProcessing(this, commandLine);
            }
        }
    } else {
        // Other process types get only the closing steps.
        logs.append(QStringLiteral("Cef Gpu is %1").arg(QStringLiteral("open")));
        if (!in.debugPort.isEmpty()) {
            commandLine->AppendSwitchWithValue(QStringLiteral("remote-debugging-port"), in.debugPort);
            commandLine->AppendSwitchWithValue(QStringLiteral("remote-allow-origins"),
                                               QStringLiteral("http://localhost:") + in.debugPort);
        }
        // Written without dashes, because this path doesn't go through SwitchList::strip.
        commandLine->AppendSwitchWithValue(QStringLiteral("lang"), QStringLiteral("en"));
    }
    // Taken last, so the logged line includes what the delegates changed.
    logs.append(QStringLiteral("Command line string  %1").arg(commandLine->GetCommandLineString()));
    for (const QString& line : logs) {
        QZ_LOG(LogLevel::Plain, line);
    }
}

void QClientBrowserApp::OnContextInitialized()
{
    for (const auto& d : m_delegates) {
        d->OnContextInitialized(this);
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("222"));
}

// Delegates receive the child's command line before the launch, which is their chance to add
// switches to it. The delegate installed by the constructor inherits empty handlers, so by itself
// it changes nothing.
void QClientBrowserApp::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine)
{
    for (const auto& d : m_delegates) {
        d->OnBeforeChildProcessLaunch(this, commandLine);
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("229"));
}

} // namespace client
