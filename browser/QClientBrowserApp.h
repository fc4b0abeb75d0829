#pragma once

#include "cef/cef_client.h"

#include <QStringList>
#include <set>
#include <string>
#include <vector>

// The engine's application object of the browser process: decides which
// switches the browser process's command line gets before the engine starts,
// and forwards the browser-process events to its delegates.
//
// Threads: OnBeforeCommandLineProcessing runs inside CefInitialize (the GUI
// thread); the other callbacks on the engine's UI thread. Fields are written
// before CefInitialize and only read afterwards.
namespace client {

// Everything the switch decision depends on.
struct BrowserSwitchInputs
{
    bool offScreen = false;
    bool gpuCompositing = true;
    bool disableHttpCache = false;
    QString cefExitCode; // "/QZReport/CefExitCode"
    QString gpuEnable;   // "/GpuComositing/enable"
    // The display's OpenGL is drawn in software (a virtual X server's): with
    // no GPU decision recorded (a first start, a settings file lost), GPU
    // compositing would leave every page blank there.
    bool softwareGl = false;
    QString showWebDevTools; // "/TestMode/ShowWebDevTools"
    QString debugPort;       // "/TestMode/DebugPort"
    QString appDir;          // the program's folder
};

// The switches to append, in order, given the command line as it stands;
// logLines receives the log texts in order. No side effects.
std::vector<CefCommandLine::Switch>
BuildBrowserSwitches(const BrowserSwitchInputs& in, const CefCommandLine& existing, QStringList* logLines);

class QClientApp : public CefApp
{
public:
    enum class ProcessType
    {
        BrowserProcess = 0,
        RendererProcess = 1,
        OtherProcess = 3,
    };
    static ProcessType GetProcessType(CefRefPtr<CefCommandLine> commandLine);
};

class QClientBrowserApp : public QClientApp, public CefBrowserProcessHandler
{
public:
    class BrowserDelegate : public virtual CefBaseRefCounted
    {
    public:
        virtual void OnBeforeCommandLineProcessing(CefRefPtr<QClientBrowserApp>, CefRefPtr<CefCommandLine>) {}
        virtual void OnContextInitialized(CefRefPtr<QClientBrowserApp>) {}
        virtual void OnBeforeChildProcessLaunch(CefRefPtr<QClientBrowserApp>, CefRefPtr<CefCommandLine>) {}
    };

    QClientBrowserApp();

    void OnBeforeCommandLineProcessing(const CefString& processType,
                                       CefRefPtr<CefCommandLine> commandLine) override;
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    void OnContextInitialized() override;
    void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) override;

    bool offScreen = false;
    std::string language = "En";
    bool gpuCompositing = true;
    bool disableHttpCache = false;

private:
    std::vector<CefRefPtr<BrowserDelegate>> m_delegates;
};

class BrowserDelegate : public QClientBrowserApp::BrowserDelegate
{
};

} // namespace client
