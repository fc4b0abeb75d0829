/*
 * Plays a web engine without loading any page: views are bare widgets, and the caller triggers
 * events such as load ends, console lines or paints, which go straight to the client's handlers.
 * An event is dropped when the client or the handler for it is missing. Install puts a new engine
 * in place and returns it, and that engine then records its settings, command line, browsers and
 * contexts in its members.
 */
#include "cef/fake_engine.h"

#include <QCoreApplication>

namespace cef::fake {

QWidget* FakeBrowser::CreateView(QWidget* parent)
{
    QWidget* view = nullptr;
    // Only a child view gets the parent and is shown here. Popup and windowless views are created
    // without a parent and stay unshown.
    switch (WindowInfo().kind) {
    case CefWindowInfo::Kind::Child:
        view = new QWidget(parent);
        view->setGeometry(WindowInfo().bounds.x, WindowInfo().bounds.y, WindowInfo().bounds.width,
                          WindowInfo().bounds.height);
        view->show();
        break;
    case CefWindowInfo::Kind::Popup:
        view = new QWidget();
        view->setWindowTitle(WindowInfo().window_name);
        break;
    case CefWindowInfo::Kind::Windowless:
        view = new QWidget();
        view->setAttribute(Qt::WA_DontShowOnScreen);
        break;
    }
    return view;
}

void FakeBrowser::LoadEnd(int httpStatus, bool mainFrame, const QString& frameUrl)
{
    if (!Client()) {
        return;
    }
    if (auto load = Client()->GetLoadHandler()) {
        load->OnLoadEnd(this, mainFrame ? GetMainFrame() : SubFrame(frameUrl), httpStatus);
    }
}

void FakeBrowser::LoadError(cef_errorcode_t code, const QString& failedUrl)
{
    if (Client()) {
        if (auto load = Client()->GetLoadHandler()) {
            load->OnLoadError(this, GetMainFrame(), code, QStringLiteral("error"), failedUrl);
        }
    }
}

void FakeBrowser::Title(const QString& title)
{
    if (Client()) {
        if (auto display = Client()->GetDisplayHandler()) {
            display->OnTitleChange(this, title);
        }
    }
}

void FakeBrowser::Console(cef_log_severity_t level, const QString& message)
{
    if (Client()) {
        if (auto display = Client()->GetDisplayHandler()) {
            display->OnConsoleMessage(this, level, message, QStringLiteral("fake.js"), 1);
        }
    }
}

void FakeBrowser::RenderTerminated(cef_termination_status_t status)
{
    if (Client()) {
        if (auto request = Client()->GetRequestHandler()) {
            request->OnRenderProcessTerminated(this, status);
        }
    }
}

void FakeBrowser::ResourceComplete(const QString& requestUrl, cef_urlrequest_status_t status, int64_t length)
{
    if (!Client()) {
        return;
    }
    auto request = Client()->GetRequestHandler();
    CefRefPtr<CefRequest> r = CefRequest::Create();
    r->SetURL(requestUrl);
    // The client is asked for a resource handler first, as for a real request. Success is then
    // told as status 200 with ERR_NONE, any other outcome as 0 with ERR_FAILED.
    auto resource = request ? request->GetResourceRequestHandler(this, GetMainFrame(), r) : nullptr;
    if (resource) {
        CefRefPtr<CefResponse> response = CefResponse::Create();
        response->SetStatus(status == UR_SUCCESS ? 200 : 0);
        response->SetError(status == UR_SUCCESS ? ERR_NONE : ERR_FAILED);
        resource->OnResourceLoadComplete(this, GetMainFrame(), r, response, status, length);
    }
}

void FakeBrowser::Paint()
{
    auto render = Client() ? Client()->GetRenderHandler() : nullptr;
    if (!render || !IsWindowless()) {
        return;
    }
    CefRect rect;
    render->GetViewRect(this, rect);
    // Four bytes a pixel, all 0xFF: a view of 10 by 5 gives 200 bytes of opaque white. The buffer
    // dies when this method returns, so a handler must copy what it wants to keep.
    std::vector<unsigned char> pixels(static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height) * 4,
                                      0xFF);
    render->OnPaint(this, PET_VIEW, {rect}, pixels.data(), rect.width, rect.height);
}

void FakeBrowser::FromRenderer(CefRefPtr<CefProcessMessage> message)
{
    DeliverToClient(GetMainFrame(), message);
}

CefRefPtr<CefFrame> FakeBrowser::SubFrame(const QString& frameUrl)
{
    return new FrameImpl(this, false, frameUrl);
}

std::shared_ptr<FakeEngine> FakeEngine::Install()
{
    auto engine = std::make_shared<FakeEngine>();
    SetEngine(engine);
    return engine;
}

bool FakeEngine::Initialize(const CefMainArgs& args, const CefSettings& s, CefRefPtr<CefApp> application)
{
    ++initializations;
    settings = s;
    // A new command line at each start, so switches added at an earlier one do not carry over.
    commandLine = CefCommandLine::CreateCommandLine();
    if (args.argc > 0 && args.argv) {
        commandLine->InitFromArgv(args.argc, args.argv);
    }
    if (application) {
        application->OnBeforeCommandLineProcessing(QString(), commandLine);
    }
    return true;
}

bool FakeEngine::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                               const CefString& url, const CefBrowserSettings& s,
                               CefRefPtr<CefRequestContext> context)
{
    if (refuseBrowsers) {
        return false;
    }
    // Both lists grow together, so one index finds a browser and the context it was asked for
    // with; a refused request adds to neither. The posted closure holds its own reference to the
    // browser until the start has run.
    CefRefPtr<FakeBrowser> browser(new FakeBrowser(client, windowInfo, s, url));
    browsers.push_back(browser);
    contexts.push_back(context);
    PostToUi([browser]() { browser->Start(); });
    return true;
}

} // namespace cef::fake
