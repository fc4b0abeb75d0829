#pragma once

#include "cef/cef_app.h"
#include "renderer/QRendererHandlerJSToB.h"

#include <set>

// The render application: the engine's render-process handler, handing each
// event to its delegates. Its one delegate is the page bridge. Qt WebEngine
// runs no code of ours in its render processes, so the browser process hosts
// it (InstallRenderEnd) and the engine feeds it the page side's events.
//
// Threads: the engine's UI thread.
namespace client {

class QRendererApp : public CefApp, public CefRenderProcessHandler
{
public:
    // The delegate interface: every event, the application first.
    class Delegate : public virtual CefBaseRefCounted
    {
    public:
        virtual void OnContextCreated(CefRefPtr<QRendererApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                      CefRefPtr<CefV8Context>)
        {
        }
        virtual void OnContextReleased(CefRefPtr<QRendererApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                       CefRefPtr<CefV8Context>)
        {
        }
        virtual void OnUncaughtException(CefRefPtr<QRendererApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                         CefRefPtr<CefV8Context>, const CefString&, const CefString&, int,
                                         int, const CefString&)
        {
        }
        virtual void OnPageCall(CefRefPtr<QRendererApp>, CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                CefRefPtr<CefV8Context>, const CefString&, const QJsonArray&)
        {
        }
        virtual bool OnProcessMessageReceived(CefRefPtr<QRendererApp>, CefRefPtr<CefBrowser>,
                                              CefRefPtr<CefFrame>, cef_process_id_t,
                                              CefRefPtr<CefProcessMessage>)
        {
            return false;
        }
        virtual void OnBrowserDestroyed(CefRefPtr<QRendererApp>, CefRefPtr<CefBrowser>) {}
    };
    using DelegateSet =
        std::set<CefRefPtr<Delegate>, bool (*)(const CefRefPtr<Delegate>&, const CefRefPtr<Delegate>&)>;

    explicit QRendererApp(int flushPeriodMs = 300);

    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
    void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context) override;
    void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) override;
    void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefV8Context> context, const CefString& message,
                             const CefString& resource, int line, int column,
                             const CefString& sourceLine) override;
    void OnPageCall(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context,
                    const CefString& name, const QJsonArray& args) override;
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  cef_process_id_t source, CefRefPtr<CefProcessMessage> message) override;
    void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;

    // The page bridge's delegate (tests look inside).
    CefRefPtr<v8handler::QRendererHandlerJSToB> Bridge() const { return m_bridge; }

private:
    DelegateSet m_delegates;
    CefRefPtr<v8handler::QRendererHandlerJSToB> m_bridge;
};

// Adds the page bridge's delegate to the set (called once by the app).
CefRefPtr<v8handler::QRendererHandlerJSToB> AddJSToBDelegate(QRendererApp::DelegateSet& delegates,
                                                             int flushPeriodMs);

// Makes the render application and hands it, with the page-side script, to
// the engine; pages made afterwards get the bridge.
CefRefPtr<QRendererApp> InstallRenderEnd(int flushPeriodMs = 300);

} // namespace client
