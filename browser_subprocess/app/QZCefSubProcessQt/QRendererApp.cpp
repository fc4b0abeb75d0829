/*
 * Passes each render-process event on to a set of delegates, with the application as an added
 * first argument. The delegate made here is a thin adapter: it drops that argument again and calls
 * the page bridge. The constructor fills the set, and no other code here changes it, so the event
 * methods simply walk it. InstallRenderEnd ties the parts together by creating the application and
 * registering both it and the page script with the engine.
 */
#include "app/QZCefSubProcessQt/QRendererApp.h"

#include "renderer/PageBridgeScript.h"

namespace client {

namespace {

// Orders the set by object identity: two references to one delegate compare equal, so the same
// object goes in once. The walk follows addresses, not insertion order, so no delegate may rely on
// running before another.
bool ByAddress(const CefRefPtr<QRendererApp::Delegate>& a, const CefRefPtr<QRendererApp::Delegate>& b)
{
    return a.get() < b.get();
}

// The bridge as a delegate of the application.
class JSToBDelegate : public QRendererApp::Delegate
{
public:
    explicit JSToBDelegate(CefRefPtr<v8handler::QRendererHandlerJSToB> bridge) : m_bridge(std::move(bridge))
    {
    }
    void OnContextCreated(CefRefPtr<QRendererApp>, CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                          CefRefPtr<CefV8Context> c) override
    {
        m_bridge->OnContextCreated(b, f, c);
    }
    void OnContextReleased(CefRefPtr<QRendererApp>, CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                           CefRefPtr<CefV8Context> c) override
    {
        m_bridge->OnContextReleased(b, f, c);
    }
    void OnUncaughtException(CefRefPtr<QRendererApp>, CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                             CefRefPtr<CefV8Context> c, const CefString& m, const CefString& r, int line,
                             int col, const CefString& s) override
    {
        m_bridge->OnUncaughtException(b, f, c, m, r, line, col, s);
    }
    void OnPageCall(CefRefPtr<QRendererApp>, CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                    CefRefPtr<CefV8Context> c, const CefString& name, const QJsonArray& args) override
    {
        m_bridge->OnPageCall(b, f, c, name, args);
    }
    bool OnProcessMessageReceived(CefRefPtr<QRendererApp>, CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> f,
                                  cef_process_id_t source, CefRefPtr<CefProcessMessage> m) override
    {
        return m_bridge->OnProcessMessageReceived(b, f, source, m);
    }
    void OnBrowserDestroyed(CefRefPtr<QRendererApp>, CefRefPtr<CefBrowser> b) override
    {
        m_bridge->OnBrowserDestroyed(b);
    }

private:
    // The same object the application keeps in its own m_bridge, so state seen through Bridge() is
    // the state these events change.
    CefRefPtr<v8handler::QRendererHandlerJSToB> m_bridge;
};

} // namespace

// Each call makes a new bridge and a new delegate around it. A second call on the same set would
// therefore add a second bridge, and each event would then be handled twice.
CefRefPtr<v8handler::QRendererHandlerJSToB> AddJSToBDelegate(QRendererApp::DelegateSet& delegates,
                                                             int flushPeriodMs)
{
    CefRefPtr<v8handler::QRendererHandlerJSToB> bridge(new v8handler::QRendererHandlerJSToB(flushPeriodMs));
    delegates.insert(new JSToBDelegate(bridge));
    return bridge;
}

// The set's comparator type is a plain function pointer, so it has to be given here; a
// default-constructed set would hold a null pointer and fail as soon as it compared two delegates.
QRendererApp::QRendererApp(int flushPeriodMs) : m_delegates(&ByAddress)
{
    m_bridge = AddJSToBDelegate(m_delegates, flushPeriodMs);
}

void QRendererApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefV8Context> context)
{
    for (const auto& d : m_delegates) {
        d->OnContextCreated(this, browser, frame, context);
    }
}

void QRendererApp::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefV8Context> context)
{
    for (const auto& d : m_delegates) {
        d->OnContextReleased(this, browser, frame, context);
    }
}

void QRendererApp::OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       CefRefPtr<CefV8Context> context, const CefString& message,
                                       const CefString& resource, int line, int column,
                                       const CefString& sourceLine)
{
    for (const auto& d : m_delegates) {
        d->OnUncaughtException(this, browser, frame, context, message, resource, line, column, sourceLine);
    }
}

void QRendererApp::OnPageCall(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefV8Context> context, const CefString& name, const QJsonArray& args)
{
    for (const auto& d : m_delegates) {
        d->OnPageCall(this, browser, frame, context, name, args);
    }
}

// With the one delegate in the set, the result is the bridge's own answer; false is what an empty
// set would give.
bool QRendererApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                            cef_process_id_t source, CefRefPtr<CefProcessMessage> message)
{
    bool result = false;
    for (const auto& d : m_delegates) {
        result = d->OnProcessMessageReceived(this, browser, frame, source, message);
    }
    return result;
}

void QRendererApp::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser)
{
    for (const auto& d : m_delegates) {
        d->OnBrowserDestroyed(this, browser);
    }
}

CefRefPtr<QRendererApp> InstallRenderEnd(int flushPeriodMs)
{
    CefRefPtr<QRendererApp> app(new QRendererApp(flushPeriodMs));
    // The script and the handler are two halves of one bridge: the script makes the page's calls,
    // and the handler receives them as events. A page with only one of them would have no working
    // bridge.
    cef::SetPageBridgeScript(v8handler::PageBridgeScript());
    cef::SetRenderProcessHandler(app.get());
    return app;
}

} // namespace client
