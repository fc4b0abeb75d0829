#pragma once

#include "cef/cef_app.h"
#include "cef/engine_browser.h"

#include <QStringList>
#include <vector>

// A fake engine behind the same layer, for unit tests: browsers get a plain
// widget as their window, page operations are recorded instead of run, and
// the test drives the engine's events through the client's handlers. The
// close sequence is the layer's own (DoClose, the top-level window's close,
// OnBeforeClose), queued as with the real engine.
//
// Threads: the GUI thread, like the real engine.
namespace cef::fake {

class FakeBrowser : public BrowserBase
{
public:
    using BrowserBase::BrowserBase;

    // What the page was asked to do.
    QStringList loads;
    QStringList scripts;
    std::vector<CefRefPtr<CefProcessMessage>> toRenderer;
    int reloads = 0;
    int reloadsIgnoringCache = 0;
    int stops = 0;
    int goBacks = 0;
    int selectAlls = 0;
    int copies = 0;
    int devToolsShown = 0;
    int devToolsClosed = 0;
    int moveOrResizeNotes = 0;
    CefWindowInfo lastDevToolsWindow;
    QString url;

    bool CanGoBack() override { return false; }
    void GoBack() override { ++goBacks; }
    void Reload() override { ++reloads; }
    void ReloadIgnoreCache() override { ++reloadsIgnoringCache; }
    void StopLoad() override { ++stops; }
    bool IsLoading() override { return false; }
    void ShowDevTools(const CefWindowInfo& info, CefRefPtr<CefClient>, const CefBrowserSettings&,
                      const CefPoint&) override
    {
        ++devToolsShown;
        m_devTools = true;
        lastDevToolsWindow = info;
    }
    void CloseDevTools() override
    {
        ++devToolsClosed;
        m_devTools = false;
    }
    bool HasDevTools() override { return m_devTools; }
    void NotifyMoveOrResizeStarted() override { ++moveOrResizeNotes; }
    double GetDeviceScaleFactor() override
    {
        return scaleFactor > 0 ? scaleFactor : BrowserBase::GetDeviceScaleFactor();
    }
    double scaleFactor = 0;

    QString CurrentUrl() override { return url; }
    void LoadUrl(const QString& u) override
    {
        loads.append(u);
        url = u;
    }
    void RunScript(const QString& code) override { scripts.append(code); }
    void SelectAllInPage() override { ++selectAlls; }
    void CopyInPage() override { ++copies; }
    void DeliverToRenderer(CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message) override
    {
        toRenderer.push_back(message);
        BrowserBase::DeliverToRenderer(frame, message);
    }

    // Engine events, sent through the client's handlers at once.
    void LoadEnd(int httpStatus, bool mainFrame = true, const QString& frameUrl = {});
    void LoadError(cef_errorcode_t code, const QString& failedUrl);
    void Title(const QString& title);
    void Console(cef_log_severity_t level, const QString& message);
    void RenderTerminated(cef_termination_status_t status);
    void ResourceComplete(const QString& requestUrl, cef_urlrequest_status_t status, int64_t length);
    // One windowless paint of the size the render handler gives.
    void Paint();
    // A message from the page side to the browser's client (queued).
    void FromRenderer(CefRefPtr<CefProcessMessage> message);
    CefRefPtr<CefFrame> SubFrame(const QString& frameUrl);

protected:
    QWidget* CreateView(QWidget* parent) override;

private:
    bool m_devTools = false;
};

class FakeEngine : public Engine
{
public:
    // Installs a new fake engine as the layer's engine.
    static std::shared_ptr<FakeEngine> Install();

    bool Initialize(const CefMainArgs& args, const CefSettings& settings,
                    CefRefPtr<CefApp> application) override;
    void Shutdown() override { ++shutdowns; }
    bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                       const CefBrowserSettings& settings, CefRefPtr<CefRequestContext> context) override;

    // The command line after the application object processed it.
    CefRefPtr<CefCommandLine> commandLine;
    CefSettings settings;
    int initializations = 0;
    int shutdowns = 0;
    bool refuseBrowsers = false;
    std::vector<CefRefPtr<FakeBrowser>> browsers;
    std::vector<CefRefPtr<CefRequestContext>> contexts;
};

} // namespace cef::fake
