/*
 * Runs browsers on Qt WebEngine and tells their clients what happens through CEF-style handlers.
 * Initialize turns the settings and added switches into environment variables and only then
 * touches the profile the browsers share, since the engine reads them as it starts. A browser's
 * page, view and request interceptor hold a plain pointer back to it and forward engine events
 * until DestroyView detaches them. The end of a good load is held back until the WebGL answer and
 * the page bridge's ready notice have come or timed out. Late load answers are checked against the
 * browser's state before they reach the client.
 */
#include "WebEngine.h"

#include "PageChannel.h"
#include "cef/engine_browser.h"
#include "thread_marks/LibraryWork.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineContextMenuData>
#include <QWebEngineDownloadItem>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <atomic>
#include <map>
#include <memory>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <set>
#include <unistd.h>

namespace cef {
namespace {

// The engine writes no line of its own when it gives pages no WebGL; the
// courseware boards look for this one in the engine log at their page's
// load end, so the first loaded page of the process asks before its load
// end is told, and the line is written then, once a process. Then done
// (answered or not: no answer, the page went meanwhile, says nothing).
// GUI thread.
enum class WebGL : int
{
    Unknown = 1,
    Available,
    Missing,
};

// One static state serves the pages of the whole process. Once it is known, done runs inside this
// call, so a caller must have its own state set before it asks; until then done runs when the
// script answers. Two pages may ask before the first answer comes: the second answer finds the
// state set, so the log line is not written twice.
void AskForWebGL(QWebEnginePage* page, std::function<void()> done)
{
    static WebGL state = WebGL::Unknown;
    if (state != WebGL::Unknown) {
        done();
        return;
    }
    page->runJavaScript(
        QStringLiteral("(function () { try { var c = document.createElement('canvas');"
                       " return !!(c.getContext('webgl') || c.getContext('experimental-webgl'));"
                       " } catch (e) { return false; } })()"),
        QWebEngineScript::ApplicationWorld, [done](const QVariant& result) {
            // An answer that is not a bool leaves the state unknown, so the next page to finish
            // loading asks again.
            if (result.type() == QVariant::Bool && state == WebGL::Unknown) {
                state = result.toBool() ? WebGL::Available : WebGL::Missing;
                if (state == WebGL::Missing) {
                    EngineLog(LOGSEVERITY_ERROR,
                              QStringLiteral("ContextResult::kFatalFailure: WebGL1 blocklisted "
                                             "(no WebGL context for the pages of this process)"));
                }
            }
            done();
        });
}

// Whether chain (leaf first) verifies against the PEM authorities of caPath
// for host (a name or an IP address): the whole check a TLS client makes,
// done here because the engine keeps its own store.
bool VerifiesAgainst(const QString& caPath, const QList<QSslCertificate>& chain, const QString& host)
{
    // Without an authority file, a chain or a host there is nothing to check against, and the
    // answer is no.
    if (caPath.isEmpty() || chain.isEmpty() || host.isEmpty()) {
        return false;
    }
    // d2i_X509 moves the pointer it is given, so it gets a local one. It returns null for bytes it
    // cannot read: for the leaf that ends the check below, while a later certificate of that kind
    // is just left out of the chain.
    const auto toX509 = [](const QSslCertificate& cert) {
        const QByteArray der = cert.toDer();
        const unsigned char* data = reinterpret_cast<const unsigned char*>(der.constData());
        return d2i_X509(nullptr, &data, der.size());
    };
    // These locals are freed in reverse order, so the context goes first; it only borrows the
    // store, the leaf and the stack. The stack's deleter also frees the certificates pushed onto
    // it.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    std::unique_ptr<X509, decltype(&X509_free)> leaf(toX509(chain.first()), X509_free);
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> rest(
        sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); });
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                        X509_STORE_CTX_free);
    if (!store || !leaf || !rest || !ctx ||
        X509_STORE_load_file(store.get(), QFile::encodeName(caPath).constData()) != 1) {
        return false;
    }
    for (int i = 1; i < chain.size(); ++i) {
        if (X509* cert = toX509(chain[i])) {
            sk_X509_push(rest.get(), cert);
        }
    }
    if (X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), rest.get()) != 1) {
        return false;
    }
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
    const QByteArray name = host.toUtf8();
    // A host that parses as an IP address is matched against the certificate's address entries. A
    // name fails that call and is set as the host name instead. If neither takes, the check stops
    // here, as the chain would otherwise be verified without regard to whom it was issued.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) != 1 &&
        X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size())) != 1) {
        return false;
    }
    // The call returns 1 for a verified chain, 0 for a failed one and may return a negative number
    // on an internal error, so it is compared with 1 and not just tested for non-zero.
    return X509_verify_cert(ctx.get()) == 1;
}

// Schemes the engine loads itself; any other goes to the desktop's handler.
bool IsEngineScheme(const QString& scheme)
{
    static const std::set<QString> schemes = {
        QStringLiteral("http"),         QStringLiteral("https"),     QStringLiteral("file"),
        QStringLiteral("data"),         QStringLiteral("about"),     QStringLiteral("blob"),
        QStringLiteral("qrc"),          QStringLiteral("chrome"),    QStringLiteral("devtools"),
        QStringLiteral("ws"),           QStringLiteral("wss"),       QStringLiteral("view-source"),
        QStringLiteral("chrome-error"), QStringLiteral("javascript")};
    // Lower case first, so "HTTPS" is found too. An empty scheme is not in the set and counts as
    // not the engine's.
    return schemes.count(scheme.toLower()) > 0;
}

// Maps the name read from the engine's error page to its code. A name not listed, say
// ERR_EMPTY_RESPONSE, gives ERR_FAILED; reportFailedLoad still hands the name itself to the log
// and the client, so that detail is kept.
cef_errorcode_t ErrorFromName(const QString& name)
{
    static const std::map<QString, cef_errorcode_t> codes = {
        {QStringLiteral("ERR_FAILED"), ERR_FAILED},
        {QStringLiteral("ERR_ABORTED"), ERR_ABORTED},
        {QStringLiteral("ERR_FILE_NOT_FOUND"), ERR_FILE_NOT_FOUND},
        {QStringLiteral("ERR_TIMED_OUT"), ERR_TIMED_OUT},
        {QStringLiteral("ERR_BLOCKED_BY_CLIENT"), ERR_BLOCKED_BY_CLIENT},
        {QStringLiteral("ERR_CONNECTION_RESET"), ERR_CONNECTION_RESET},
        {QStringLiteral("ERR_CONNECTION_REFUSED"), ERR_CONNECTION_REFUSED},
        {QStringLiteral("ERR_NAME_NOT_RESOLVED"), ERR_NAME_NOT_RESOLVED},
        {QStringLiteral("ERR_INTERNET_DISCONNECTED"), ERR_INTERNET_DISCONNECTED},
        {QStringLiteral("ERR_ADDRESS_UNREACHABLE"), ERR_ADDRESS_UNREACHABLE},
        {QStringLiteral("ERR_SSL_VERSION_OR_CIPHER_MISMATCH"), ERR_SSL_VERSION_OR_CIPHER_MISMATCH},
        {QStringLiteral("ERR_CERT_COMMON_NAME_INVALID"), ERR_CERT_COMMON_NAME_INVALID},
        {QStringLiteral("ERR_CERT_DATE_INVALID"), ERR_CERT_DATE_INVALID},
        {QStringLiteral("ERR_CERT_AUTHORITY_INVALID"), ERR_CERT_AUTHORITY_INVALID},
        {QStringLiteral("ERR_CERT_INVALID"), ERR_CERT_INVALID},
        {QStringLiteral("ERR_UNKNOWN_URL_SCHEME"), ERR_UNKNOWN_URL_SCHEME},
        {QStringLiteral("ERR_INSECURE_RESPONSE"), ERR_INSECURE_RESPONSE},
    };
    auto it = codes.find(name);
    return it == codes.end() ? ERR_FAILED : it->second;
}

// A normal and an abnormal end give the same status: in both cases the page has lost its render
// process without a kill or a crash being named.
cef_termination_status_t TerminationStatus(QWebEnginePage::RenderProcessTerminationStatus status)
{
    switch (status) {
    case QWebEnginePage::KilledTerminationStatus:
        return TS_PROCESS_WAS_KILLED;
    case QWebEnginePage::CrashedTerminationStatus:
        return TS_PROCESS_CRASHED;
    case QWebEnginePage::AbnormalTerminationStatus:
    case QWebEnginePage::NormalTerminationStatus:
        break;
    }
    return TS_ABNORMAL_TERMINATION;
}

cef_log_severity_t ConsoleSeverity(QWebEnginePage::JavaScriptConsoleMessageLevel level)
{
    switch (level) {
    case QWebEnginePage::WarningMessageLevel:
        return LOGSEVERITY_WARNING;
    case QWebEnginePage::ErrorMessageLevel:
        return LOGSEVERITY_ERROR;
    case QWebEnginePage::InfoMessageLevel:
        break;
    }
    return LOGSEVERITY_INFO;
}

// How long a finished load waits for its page's bridge to report ready.
constexpr int kLoadEndWaitMs = 1000;

// The engine ends a load whose server answered with an HTTP error as a
// failed load and keeps the status to itself. The status comes from the
// engine's own error page ("HTTP ERROR 404") when the answer had no body,
// else from the page: its navigation entry where the engine records it, or
// a request of its own address (same origin, the engine's network and
// certificates; GET, as a server may answer HEAD otherwise). The answer is
// polled for, a few seconds at most.
constexpr int kStatusPollMs = 50;
// 100 polls with 50 ms between them come to about 5 seconds, plus the time the script calls
// themselves take.
constexpr int kStatusPolls = 100;
// The script runs again at each poll, and its window variable carries the state from run to run:
// undefined means not asked yet, 0 asked but not answered, -1 no status to be had, and any other
// number is the status. It is set to 0 before the fetch, so later runs leave at the first line and
// send no second request.
const char kStatusProbeScript[] = R"JS((function () {
  if (window.__tavloHttpStatus !== undefined) return;
  window.__tavloHttpStatus = 0;
  var n = performance.getEntriesByType('navigation')[0];
  if (n && n.responseStatus) { window.__tavloHttpStatus = n.responseStatus; return; }
  try {
    fetch(location.href, {method: 'GET', cache: 'no-store', credentials: 'same-origin'})
      .then(function (r) { window.__tavloHttpStatus = r.status; },
            function () { window.__tavloHttpStatus = -1; });
  } catch (e) { window.__tavloHttpStatus = -1; }
})())JS";

// Space outside editable fields never reaches the page: a capture-phase
// listener, in a world of its own, runs before any page script.
const char kSpaceGuardScript[] = R"JS((function () {
  function editable(el) {
    if (!el) return false;
    if (el.isContentEditable) return true;
    var t = (el.tagName || '').toLowerCase();
    if (t === 'textarea' || t === 'select') return true;
    if (t !== 'input') return false;
    var k = (el.type || 'text').toLowerCase();
    return ['button','checkbox','radio','submit','reset','image','file','range','color','hidden'].indexOf(k) < 0;
  }
  function guard(e) {
    if ((e.key === ' ' || e.keyCode === 32) && !editable(document.activeElement)) {
      e.preventDefault();
      e.stopImmediatePropagation();
    }
  }
  ['keydown', 'keypress', 'keyup'].forEach(function (n) { window.addEventListener(n, guard, true); });
})();)JS";

class WebBrowser;

// Hands the page's requests to the browser before they are sent. The back pointer is not counted,
// so it has to be detached before the browser goes; from then on requests pass untouched.
class Interceptor : public QWebEngineUrlRequestInterceptor
{
public:
    Interceptor(WebBrowser* browser, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_browser(browser)
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    void detach() { m_browser = nullptr; }

private:
    WebBrowser* m_browser = nullptr;
};

// Turns the engine's virtual calls into calls on the browser. Once detached it refuses navigations
// and certificate errors, gives no page for new windows and drops console lines.
class Page : public QWebEnginePage
{
public:
    Page(QWebEngineProfile* profile, WebBrowser* browser, QObject* parent)
        : QWebEnginePage(profile, parent), m_browser(browser)
    {
    }
    void detach() { m_browser = nullptr; }
    WebBrowser* browser() const { return m_browser; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
    bool certificateError(const QWebEngineCertificateError& error) override;

private:
    WebBrowser* m_browser = nullptr;
};

// A throw-away page for window.open and target=_blank: it reads the target
// of its first navigation and hands it to the opener's client.
class PopupCatcher : public QWebEnginePage
{
public:
    // It has no parent and must delete itself: after its first navigation, or after 5 seconds when
    // none comes. The counted opener keeps the browser alive for that time.
    PopupCatcher(QWebEngineProfile* profile, CefRefPtr<BrowserBase> opener)
        : QWebEnginePage(profile), m_opener(std::move(opener))
    {
        QTimer::singleShot(5000, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override;

private:
    CefRefPtr<BrowserBase> m_opener;
    bool m_done = false;
};

// Besides menus and drags, this view handles resting: its page may be discarded while the window
// is hidden and is made active again when the view is shown.
class WebView : public QWebEngineView
{
public:
    WebView(WebBrowser* browser, QWidget* parent) : QWebEngineView(parent), m_browser(browser) {}
    void detach() { m_browser = nullptr; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Gives the page back when its window still rests hidden.
    void RestIfWindowHidden();

    WebBrowser* m_browser = nullptr;
};

// One main-frame document that reported its bridge ready.
class PageContext : public CefV8Context
{
public:
    // The context holds a reference to the browser, and the browser holds one to the context.
    // releaseDocument breaks that cycle by clearing the browser's side; without it neither would
    // be freed. The channel is only watched, as it belongs to the page.
    PageContext(CefRefPtr<BrowserBase> browser, const QString& doc, PageChannel* channel)
        : m_browser(std::move(browser)), m_doc(doc), m_channel(channel), m_id(nextId())
    {
    }
    bool IsValid() override { return m_valid; }
    // Compares ids, not addresses. Ids count up within the process, so a later document never
    // passes for an earlier one.
    bool IsSame(CefRefPtr<CefV8Context> that) override { return that && that->GetIdentifier() == m_id; }
    int64_t GetIdentifier() override { return m_id; }
    CefRefPtr<CefBrowser> GetBrowser() override { return m_browser.get(); }
    CefRefPtr<CefFrame> GetFrame() override { return m_browser->GetMainFrame(); }
    // Asks the document to run a function it keeps, and pairs the later answer with done through a
    // ticket number. After invalidate, or with the channel gone, nothing is sent and done is
    // dropped without being called.
    void CallKeptFunction(int functionId, const QJsonArray& args, std::function<void(bool)> done) override
    {
        if (!m_valid || !m_channel) {
            return;
        }
        const int ticket = ++m_nextTicket;
        // Stored before the signal goes out, so that the answer finds it however soon it comes. A
        // call without done still uses up a ticket; finish then finds no entry and returns.
        if (done) {
            m_pending[ticket] = std::move(done);
        }
        emit m_channel->invoke(m_doc, ticket, functionId, args);
    }

    const QString& doc() const { return m_doc; }
    // Runs the callback kept under the ticket, at most once: unknown and repeated tickets are
    // ignored. The entry leaves the map before the call, because done may itself call
    // CallKeptFunction or lead to invalidate, and both change the map.
    void finish(int ticket, bool result)
    {
        auto it = m_pending.find(ticket);
        if (it == m_pending.end()) {
            return;
        }
        auto done = std::move(it->second);
        m_pending.erase(it);
        done(result);
    }
    // Callbacks still pending are dropped uncalled, as their answers could only come from a
    // document that is no longer current.
    void invalidate()
    {
        m_valid = false;
        m_pending.clear();
    }

private:
    static int64_t nextId()
    {
        static std::atomic<int64_t> next{1};
        return next.fetch_add(1);
    }
    CefRefPtr<BrowserBase> m_browser;
    QString m_doc;
    QPointer<PageChannel> m_channel;
    int64_t m_id = 0;
    bool m_valid = true;
    int m_nextTicket = 0;
    std::map<int, std::function<void(bool)>> m_pending;
};

// One browser: its view and page, and the state of the current load and document. The view owns
// the page, the interceptor and the paint timer through Qt parents, so the members here are
// QPointers that turn null when the view is deleted. Test them before use: an engine answer or a
// timer can come after that.
class WebBrowser : public BrowserBase
{
public:
    WebBrowser(QWebEngineProfile* profile, CefRefPtr<CefClient> client, const CefWindowInfo& info,
               const CefBrowserSettings& settings, const QString& url)
        : BrowserBase(std::move(client), info, settings, url), m_profile(profile)
    {
    }

    // CefBrowser
    bool CanGoBack() override { return m_page && m_page->history()->canGoBack(); }
    void GoBack() override
    {
        if (m_page) {
            m_page->triggerAction(QWebEnginePage::Back);
        }
    }
    void Reload() override
    {
        if (m_page) {
            m_page->triggerAction(QWebEnginePage::Reload);
        }
    }
    void ReloadIgnoreCache() override
    {
        if (m_page) {
            m_page->triggerAction(QWebEnginePage::ReloadAndBypassCache);
        }
    }
    void StopLoad() override
    {
        if (m_page) {
            m_page->triggerAction(QWebEnginePage::Stop);
        }
    }
    bool IsLoading() override { return m_loading; }

    // CefBrowserHost
    void ShowDevTools(const CefWindowInfo& info, CefRefPtr<CefClient>, const CefBrowserSettings&,
                      const CefPoint&) override
    {
        if (!m_page) {
            return;
        }
        // A browser has one tools window, and a second call only brings it to the front. Closing
        // the window deletes it, which clears the QPointer, so HasDevTools turns false and the
        // next call builds a new one.
        if (!m_devTools) {
            m_devTools = new QWebEngineView();
            m_devTools->setAttribute(Qt::WA_DeleteOnClose);
            m_devTools->setWindowTitle(info.window_name);
            auto* page = new QWebEnginePage(m_profile, m_devTools);
            m_devTools->setPage(page);
            page->setInspectedPage(m_page);
            m_devTools->resize(900, 600);
        }
        m_devTools->show();
        m_devTools->raise();
        m_devTools->activateWindow();
    }
    void CloseDevTools() override
    {
        if (m_devTools) {
            m_devTools->close();
        }
    }
    bool HasDevTools() override { return !m_devTools.isNull(); }

    // Page operations.
    QString CurrentUrl() override { return m_page ? m_page->url().toString() : QString(); }
    void LoadUrl(const QString& url) override
    {
        const QUrl u(url);
        if (!IsEngineScheme(u.scheme())) {
            // Qt WebEngine hands such loads to the desktop without asking the
            // page; they take the client's decision like any navigation.
            OnNavigation(u, QWebEnginePage::NavigationTypeTyped, true);
            return;
        }
        if (m_page) {
            // A load may start Chromium's network service, on a thread of
            // its own whose wake-up pipe the load writes to at once: the
            // engine's own work on this thread, as its start is.
            thread_checker::LibrarysOwnWork([&] { m_page->load(u); });
        }
    }
    void RunScriptChecked(const QString& code, std::function<void(bool)> done) override;
    void RunScript(const QString& code) override
    {
        if (m_page) {
            m_page->runJavaScript(code);
        }
    }
    void SelectAllInPage() override
    {
        if (m_page) {
            m_page->triggerAction(QWebEnginePage::SelectAll);
        }
    }
    void CopyInPage() override
    {
        if (m_page) {
            m_page->triggerAction(QWebEnginePage::Copy);
        }
    }

    qint64 RenderPid() const { return m_page ? m_page->renderProcessPid() : 0; }

    // Engine events.
    bool OnNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame);
    void OnPopup(const QUrl& url);
    void OnConsole(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message, int line,
                   const QString& source);
    bool OnCertificate(const QWebEngineCertificateError& error);
    void OnResource(QWebEngineUrlRequestInfo& info);
    bool OnDrag(QDragEnterEvent* event);
    void OnContextMenu(QContextMenuEvent* event);
    void OnDownload(QWebEngineDownloadItem* item);

protected:
    QWidget* CreateView(QWidget* parent) override;
    void AfterStart() override;
    void DestroyView() override;

private:
    void onLoadStarted();
    void onLoadFinished(bool ok);
    void reportLoadError(const QUrl& url);
    // An HTTP error answer: its status from the page, then the load's end
    // with it; no status found: the failed load.
    void probeHttpStatus(const QUrl& url, int generation, int pollsLeft);
    void reportFailedLoad(const QUrl& url, const QString& name);
    void paintFrame();
    // A sub-frame is a fresh object built from its address for a single event, so two events of
    // the same frame come with different frame objects.
    CefRefPtr<CefFrame> frameFor(bool isMainFrame, const QUrl& url)
    {
        return isMainFrame ? GetMainFrame() : CefRefPtr<CefFrame>(new FrameImpl(this, false, url.toString()));
    }

    // Handed in by the engine, shared by its browsers and not owned here.
    QWebEngineProfile* m_profile = nullptr;
    QPointer<WebView> m_webView;
    QPointer<Page> m_page;
    QPointer<Interceptor> m_interceptor;
    QPointer<QWebEngineView> m_devTools;
    QPointer<QTimer> m_paintTimer;
    bool m_loading = false;
    // Set when the client refuses a main-frame navigation. reportLoadError takes it back and then
    // reports the failed load that follows as ERR_ABORTED.
    bool m_refusedPending = false;
    // Keeps the pixels of the last painted frame alive after OnPaint has returned, until the next
    // frame replaces them.
    QImage m_frame;
    // The page bridge: the channel object and the main document's context
    // once its script reported ready.
    QPointer<PageChannel> m_channel;
    CefRefPtr<class PageContext> m_context;
    void installPageBridge(Page* page, const QString& script);
    void onDocumentReady(const QString& doc);
    void releaseDocument();
    void deliverLoadEnd(const QUrl& url, int httpStatus = 200);
    // Address of the load whose end is held, noted when it finished, since the page may have moved
    // on by the time the end is told.
    QUrl m_heldUrl;
    void releaseLoadEnd();
    void afterWebGLAnswer(int generation);
    // True from a good finish until the end is told or dropped. Several waiters may try to release
    // the end; the first clears this and the others find nothing to do.
    bool m_loadEndHeld = false;
    // The held load end waits for the process's WebGL answer first.
    bool m_askingForWebGL = false;
    // Goes up with each good finish, so a timer or an answer that carries an older number is
    // ignored.
    int m_loadEndGeneration = 0;
    // A new load ends the status probe of the one before.
    int m_loadGeneration = 0;
};

// ---------------------------------------------------------------- page glue

void Interceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (m_browser) {
        m_browser->OnResource(info);
    }
}

bool Page::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    return m_browser ? m_browser->OnNavigation(url, type, isMainFrame) : false;
}

QWebEnginePage* Page::createWindow(WebWindowType)
{
    if (!m_browser) {
        return nullptr;
    }
    // The engine sends the new window's first navigation to the page returned here, which is how
    // the catcher learns the target.
    return new PopupCatcher(profile(), CefRefPtr<BrowserBase>(m_browser));
}

void Page::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                    const QString& source)
{
    if (m_browser) {
        m_browser->OnConsole(level, message, line, source);
    }
}

bool Page::certificateError(const QWebEngineCertificateError& error)
{
    return m_browser ? m_browser->OnCertificate(error) : false;
}

bool PopupCatcher::acceptNavigationRequest(const QUrl& url, NavigationType, bool)
{
    // Only the first navigation counts. The client is asked from the UI queue and not inside the
    // engine's navigation call; keep holds the opener until then, since this page and its own
    // reference may be deleted first. The cast holds because Page::createWindow, the one place
    // that makes a catcher, passes a WebBrowser.
    if (!m_done) {
        m_done = true;
        auto* opener = static_cast<WebBrowser*>(m_opener.get());
        CefRefPtr<BrowserBase> keep = m_opener;
        const QUrl target = url;
        PostToUi([keep, opener, target]() { opener->OnPopup(target); });
        deleteLater();
    }
    return false;
}

void WebView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_browser) {
        m_browser->OnContextMenu(event);
    }
}

void WebView::hideEvent(QHideEvent* event)
{
    QWebEngineView::hideEvent(event);
    // The property is read from the top-level window, so a window that does not set it keeps its
    // pages active while hidden.
    if (window()->property(cef::kPagesRestWhileHidden).toBool()) {
        // Later: the engine refuses a page that is still being hidden.
        QTimer::singleShot(0, this, [this] { RestIfWindowHidden(); });
    }
}

void WebView::RestIfWindowHidden()
{
    QWebEnginePage* shown = page();
    // Things may have changed since the hide event. A view that shows again keeps its page, and so
    // does one hidden inside a window that is still visible, as with a switched tab. A page
    // already discarded is left alone, which also keeps it from being logged again.
    if (shown == nullptr || isVisible() || window()->isVisible() ||
        !window()->property(cef::kPagesRestWhileHidden).toBool() ||
        shown->lifecycleState() == QWebEnginePage::LifecycleState::Discarded) {
        return;
    }
    EngineLog(LOGSEVERITY_INFO, QStringLiteral("page rests while its window is hidden: %1")
                                    .arg(shown->url().toString(QUrl::RemoveQuery)));
    shown->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
}

void WebView::showEvent(QShowEvent* event)
{
    // A page that rested is loaded again from its address before it paints.
    if (QWebEnginePage* shown = page();
        shown != nullptr && shown->lifecycleState() != QWebEnginePage::LifecycleState::Active) {
        shown->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    }
    QWebEngineView::showEvent(event);
}

bool WebView::eventFilter(QObject* watched, QEvent* event)
{
    // CreateView installs the view as its own event filter, so a drag passes here before the
    // view's own handlers. Returning true ends the event, which happens when the client refused
    // the drag.
    if (event->type() == QEvent::DragEnter && m_browser &&
        m_browser->OnDrag(static_cast<QDragEnterEvent*>(event))) {
        return true;
    }
    return QWebEngineView::eventFilter(watched, event);
}

// ---------------------------------------------------------------- browser

QWidget* WebBrowser::CreateView(QWidget* parent)
{
    // Builds the view with its page and interceptor, connects the engine's signals to the client's
    // handlers, asks the client for lasting permissions, adds the scripts and shows the view last.
    // The scripts run at document creation, so they have to be in the page before its first load.
    const bool windowless = IsWindowless();
    auto* view = new WebView(this, windowless ? nullptr : parent);
    // The page is the view's child and the interceptor the page's, so deleting the view takes both
    // with it.
    auto* page = new Page(m_profile, this, view);
    auto* interceptor = new Interceptor(this, page);
    page->setUrlRequestInterceptor(interceptor);
    // A colour of 0 counts as not set and becomes opaque white.
    page->setBackgroundColor(
        QColor::fromRgba(Settings().background_color ? Settings().background_color : 0xFFFFFFFF));
    // Only an explicit STATE_DISABLED turns local storage off; the default state leaves it on.
    page->settings()->setAttribute(QWebEngineSettings::LocalStorageEnabled,
                                   Settings().local_storage != STATE_DISABLED);
    view->setPage(page);
    m_webView = view;
    m_page = page;
    m_interceptor = interceptor;
    view->installEventFilter(view);

    // The page is also the context object of these connections, so they end when it is deleted.
    // The lambdas read Client() anew at each signal, because the client may be gone while signals
    // still arrive.
    QObject::connect(page, &QWebEnginePage::loadStarted, page, [this]() { onLoadStarted(); });
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [this](bool ok) { onLoadFinished(ok); });
    QObject::connect(page, &QWebEnginePage::titleChanged, page, [this](const QString& title) {
        if (auto display = Client() ? Client()->GetDisplayHandler() : nullptr) {
            display->OnTitleChange(this, title);
        }
    });
    QObject::connect(page, &QWebEnginePage::urlChanged, page, [this](const QUrl& url) {
        if (auto display = Client() ? Client()->GetDisplayHandler() : nullptr) {
            display->OnAddressChange(this, GetMainFrame(), url.toString());
        }
    });
    QObject::connect(page, &QWebEnginePage::fullScreenRequested, page,
                     [this](QWebEngineFullScreenRequest request) {
                         // Accepted before the client hears of it: the client is told about the
                         // change and has no say in it.
                         request.accept();
                         if (auto display = Client() ? Client()->GetDisplayHandler() : nullptr) {
                             display->OnFullscreenModeChange(this, request.toggleOn());
                         }
                     });
    QObject::connect(page, &QWebEnginePage::renderProcessPidChanged, page, [this](qint64 pid) {
        // A pid of 0 means that there is no render process. A real one is told as a ready view,
        // and so again when a new process takes over after a crash.
        if (pid > 0) {
            if (auto request = Client() ? Client()->GetRequestHandler() : nullptr) {
                request->OnRenderViewReady(this);
            }
        }
    });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                         // The document goes first, so that the client's termination handler does
                         // not find a context of the dead process still current.
                         releaseDocument();
                         EngineLog(LOGSEVERITY_ERROR,
                                   QStringLiteral("render process of browser %1 ended: status %2, "
                                                  "exit code %3")
                                       .arg(GetIdentifier())
                                       .arg(int(status))
                                       .arg(exitCode));
                         if (auto request = Client() ? Client()->GetRequestHandler() : nullptr) {
                             request->OnRenderProcessTerminated(this, TerminationStatus(status));
                         }
                     });
    QObject::connect(
        page, &QWebEnginePage::featurePermissionRequested, page,
        [this, page](const QUrl& origin, QWebEnginePage::Feature feature) mutable {
            // Works out what to ask for and what holds without an answer. A camera request gives
            // the CAMERA_STREAM bit with media true, so it is granted when nobody answers, while
            // an unanswered geolocation request is denied. Features not listed here are asked
            // about with no permission bit set.
            uint32_t bits = CEF_PERMISSION_TYPE_NONE;
            bool media = false;
            switch (feature) {
            case QWebEnginePage::MediaAudioCapture:
                bits = CEF_PERMISSION_TYPE_MIC_STREAM;
                media = true;
                break;
            case QWebEnginePage::MediaVideoCapture:
                bits = CEF_PERMISSION_TYPE_CAMERA_STREAM;
                media = true;
                break;
            case QWebEnginePage::MediaAudioVideoCapture:
                bits = CEF_PERMISSION_TYPE_MIC_STREAM | CEF_PERMISSION_TYPE_CAMERA_STREAM;
                media = true;
                break;
            case QWebEnginePage::Geolocation:
                bits = CEF_PERMISSION_TYPE_GEOLOCATION;
                break;
            case QWebEnginePage::Notifications:
                bits = CEF_PERMISSION_TYPE_NOTIFICATIONS;
                break;
            default:
                break;
            }
            bool granted = media; // the engine's default: media capture yes, the rest no
            if (auto perm = Client() ? Client()->GetPermissionHandler() : nullptr) {
                CefRefPtr<CefPermissionPromptCallback> cb(new CefPermissionPromptCallback(nullptr));
                // The callback is read as soon as the handler returns, so only an answer given
                // inside the call counts. A handler that returns false, or true without having
                // answered, leaves the default in force.
                if (perm->OnShowPermissionPrompt(this, 0, origin.toString(), bits, cb) && cb->Answered()) {
                    granted = cb->Result() == CEF_PERMISSION_RESULT_ACCEPT;
                }
            }
            page->setFeaturePermission(origin, feature,
                                       granted ? QWebEnginePage::PermissionGrantedByUser
                                               : QWebEnginePage::PermissionDeniedByUser);
        });

    // Clipboard access follows the client's answer to a clipboard prompt.
    bool clipboard = false;
    // Asked once, with an empty origin, while the view is being made; the answer then holds for
    // the life of the page. No handler, no answer or a late one means no clipboard for scripts.
    if (auto perm = Client() ? Client()->GetPermissionHandler() : nullptr) {
        CefRefPtr<CefPermissionPromptCallback> cb(new CefPermissionPromptCallback(nullptr));
        clipboard = perm->OnShowPermissionPrompt(this, 0, QString(), CEF_PERMISSION_TYPE_CLIPBOARD, cb) &&
                    cb->Answered() && cb->Result() == CEF_PERMISSION_RESULT_ACCEPT;
    }
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, clipboard);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, clipboard);

    // Space outside editable fields: asked once of the keyboard handler.
    if (auto keys = Client() ? Client()->GetKeyboardHandler() : nullptr) {
        // Two made-up presses of the space key, code 32, differ only in whether an editable field
        // has the focus.
        CefKeyEvent outside;
        outside.type = KEYEVENT_RAWKEYDOWN;
        outside.windows_key_code = 32;
        CefKeyEvent inside = outside;
        inside.focus_on_editable_field = true;
        bool shortcut = false;
        // The guard goes in only when the handler takes the key outside fields and lets it through
        // inside them. A handler that takes both, or neither, gets no script. As it is asked just
        // here, a later change of mind in the handler has no effect on this page.
        if (keys->OnPreKeyEvent(this, outside, nullptr, &shortcut) &&
            !keys->OnPreKeyEvent(this, inside, nullptr, &shortcut)) {
            QWebEngineScript script;
            script.setName(QStringLiteral("space-guard"));
            script.setSourceCode(QString::fromLatin1(kSpaceGuardScript));
            // Injected at document creation and into sub-frames as well, so the guard's listeners
            // are registered ahead of the page's own, in whichever frame the key is pressed.
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setWorldId(QWebEngineScript::ApplicationWorld);
            script.setRunsOnSubFrames(true);
            page->scripts().insert(script);
        }
    }

    const QString bridge = PageBridgeScript();
    // Without a bridge script m_channel stays null, and afterWebGLAnswer then does not wait for a
    // ready notice.
    if (!bridge.isEmpty()) {
        installPageBridge(page, bridge);
    }

    if (windowless) {
        CefRect rect;
        if (auto render = Client() ? Client()->GetRenderHandler() : nullptr) {
            render->GetViewRect(this, rect);
        }
        // The view counts as shown, so the engine lays out and draws the page, yet no window
        // appears on the screen. A width or height that the client leaves at 0 becomes 1280 or
        // 720.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(rect.width > 0 ? rect.width : 1280, rect.height > 0 ? rect.height : 720);
        view->show();
        // Frames are driven by a timer: the default rate of 30 gives 1000 / 30 = 33 ms between
        // them, a rate of 60 gives 16 ms.
        const int rate = Settings().windowless_frame_rate > 0 ? Settings().windowless_frame_rate : 30;
        m_paintTimer = new QTimer(view);
        m_paintTimer->setInterval(1000 / rate);
        QObject::connect(m_paintTimer, &QTimer::timeout, view, [this]() { paintFrame(); });
        m_paintTimer->start();
    } else if (WindowInfo().kind == CefWindowInfo::Kind::Popup) {
        view->setWindowTitle(WindowInfo().window_name);
        view->resize(900, 600);
        view->show();
    } else {
        const CefRect& b = WindowInfo().bounds;
        view->setGeometry(b.x, b.y, b.width, b.height);
        view->show();
    }
    return view;
}

void WebBrowser::AfterStart() {}

// Cuts the ways back into this browser before the base class takes the view down. The document is
// released first, while the handler can still be given its context and frame. The channel's hooks
// follow, as they capture a plain this. View, page and interceptor are then detached, so that an
// event they deliver late finds a null pointer and not a browser that is gone.
void WebBrowser::DestroyView()
{
    releaseDocument();
    if (m_channel) {
        m_channel->clearHooks();
    }
    if (m_paintTimer) {
        m_paintTimer->stop();
    }
    if (m_devTools) {
        m_devTools->close();
    }
    if (m_webView) {
        m_webView->detach();
    }
    if (m_page) {
        m_page->detach();
        m_page->setUrlRequestInterceptor(nullptr);
    }
    if (m_interceptor) {
        m_interceptor->detach();
    }
    BrowserBase::DestroyView();
}

void WebBrowser::paintFrame()
{
    // A timer tick that arrives once closing has begun paints nothing.
    if (!m_webView || State() != CloseState::Open) {
        return;
    }
    auto render = Client() ? Client()->GetRenderHandler() : nullptr;
    if (!render) {
        return;
    }
    CefRect rect;
    render->GetViewRect(this, rect);
    // The client is asked for the size at each frame, so it resizes the view by giving another
    // answer the next time; the check below avoids a resize when nothing changed.
    const int w = rect.width > 0 ? rect.width : 1280;
    const int h = rect.height > 0 ? rect.height : 720;
    if (m_webView->size() != QSize(w, h)) {
        m_webView->resize(w, h);
    }
    QImage shot = m_webView->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // With a display scale factor the grabbed image is larger than the view, 2560 by 1440 for 1280
    // by 720 at factor 2. The client is told w and h and reads w * h * 4 bytes, so the image is
    // scaled to just that size.
    if (shot.size() != QSize(w, h)) {
        shot = shot.scaled(w, h);
    }
    // Rows without a gap: ARGB32 lines are w * 4 bytes, blue first in memory.
    m_frame = shot;
    render->OnPaint(this, PET_VIEW, {CefRect{0, 0, w, h}}, m_frame.constBits(), w, h);
}

// Closes the books on the load before and then announces the new one. The held end is released
// ahead of the start notices, so the client sees the end of one load before the start of the next.
void WebBrowser::onLoadStarted()
{
    m_loading = true;
    ++m_loadGeneration;
    // A load end still waiting for its page's bridge is never lost.
    releaseLoadEnd();
    if (!Client()) {
        return;
    }
    if (auto load = Client()->GetLoadHandler()) {
        load->OnLoadingStateChange(this, true, CanGoBack(), m_page && m_page->history()->canGoForward());
        load->OnLoadStart(this, GetMainFrame(), TT_EXPLICIT);
    }
}

// Tells the client that loading has stopped, then splits: a failed load goes on to
// reportLoadError, and a good one has its end held. afterWebGLAnswer, onDocumentReady or the start
// of the next load releases that end, whichever comes first.
void WebBrowser::onLoadFinished(bool ok)
{
    m_loading = false;
    if (!Client() || !m_page) {
        return;
    }
    CefRefPtr<CefLoadHandler> load = Client()->GetLoadHandler();
    if (load) {
        load->OnLoadingStateChange(this, false, CanGoBack(), m_page->history()->canGoForward());
    }
    // The handler just called may have closed the browser or taken the page down, so both are
    // looked at again.
    if (!m_page || State() != CloseState::Open) {
        return;
    }
    const QUrl url = m_page->url();
    if (!ok) {
        reportLoadError(url);
        return;
    }
    // The number and the held state are set before the question is asked, because AskForWebGL
    // calls back at once when the answer is already known.
    const int generation = ++m_loadEndGeneration;
    m_loadEndHeld = true;
    m_heldUrl = url;
    m_askingForWebGL = true;
    CefRefPtr<BrowserBase> self(this);
    // A page that never answers still ends its load after a while.
    QTimer::singleShot(kLoadEndWaitMs, m_page, [self, generation]() {
        static_cast<WebBrowser*>(self.get())->afterWebGLAnswer(generation);
    });
    // The timer above and this answer lead to the same method. Whichever comes second finds
    // m_askingForWebGL false, or a newer generation, and does nothing.
    AskForWebGL(m_page,
                [self, generation]() { static_cast<WebBrowser*>(self.get())->afterWebGLAnswer(generation); });
}

void WebBrowser::afterWebGLAnswer(int generation)
{
    if (m_loadEndGeneration != generation || !m_askingForWebGL) {
        return;
    }
    m_askingForWebGL = false;
    if (!m_loadEndHeld || !m_page || State() != CloseState::Open) {
        return;
    }
    // In the worst case the client waits twice kLoadEndWaitMs, so 2 seconds: once for WebGL and
    // once for the bridge. If the ready notice comes in time, onDocumentReady releases the end,
    // and the timer set here later finds nothing held.
    if (m_channel && !m_context) {
        // The page's bridge reports ready first, as it does where the page
        // side runs inside the render process; a page whose bridge never
        // comes up still ends its load after a while.
        CefRefPtr<BrowserBase> self(this);
        QTimer::singleShot(kLoadEndWaitMs, m_page, [self, generation]() {
            auto* me = static_cast<WebBrowser*>(self.get());
            if (me->m_loadEndGeneration == generation) {
                me->releaseLoadEnd();
            }
        });
        return;
    }
    releaseLoadEnd();
}

// Both flags fall before the delivery. A client that starts a load inside its load end can lead
// back here, and would otherwise get the same end twice. With the browser closing or the page
// gone, the held end is dropped.
void WebBrowser::releaseLoadEnd()
{
    if (!m_loadEndHeld) {
        return;
    }
    m_loadEndHeld = false;
    m_askingForWebGL = false;
    if (State() == CloseState::Open && Client() && m_page) {
        deliverLoadEnd(m_heldUrl);
    }
}

// Tells the client the load end and then, as a second notice, the completion of the main
// document's request. HTTP errors come this way too: a 404 reaches the client as a load end with
// status 404 and not as a load error.
void WebBrowser::deliverLoadEnd(const QUrl& url, int httpStatus)
{
    if (!Client() || !m_page || State() != CloseState::Open) {
        return;
    }
    CefRefPtr<CefLoadHandler> load = Client()->GetLoadHandler();
    if (load) {
        // A load the engine counts as a success answered 2xx (redirects
        // followed); an HTTP error answer brings its own status.
        load->OnLoadEnd(this, GetMainFrame(), httpStatus);
    }
    // The client may have closed the browser inside its load end.
    if (!m_page || State() != CloseState::Open) {
        return;
    }
    // The main document's completion, its length from navigation timing.
    CefRefPtr<BrowserBase> self(this);
    m_page->runJavaScript(
        QStringLiteral("(function(){var n=performance.getEntriesByType('navigation')[0];"
                       "return n ? (n.encodedBodySize || n.transferSize || 0) : 0;})()"),
        QWebEngineScript::ApplicationWorld, [self, url, httpStatus](const QVariant& result) {
            auto* me = static_cast<WebBrowser*>(self.get());
            // The script answers after the method has returned. self has kept the object alive,
            // but the browser may be closed by now or have lost its client.
            if (me->State() != CloseState::Open || !me->Client()) {
                return;
            }
            auto requestHandler = me->Client()->GetRequestHandler();
            CefRefPtr<CefRequest> request = CefRequest::Create();
            request->SetURL(url.toString());
            auto resource = requestHandler
                                ? requestHandler->GetResourceRequestHandler(me, me->GetMainFrame(), request)
                                : nullptr;
            if (resource) {
                CefRefPtr<CefResponse> response = CefResponse::Create();
                response->SetStatus(httpStatus);
                // A 404 is still a completed request, so the request status is UR_SUCCESS and the
                // HTTP status travels in the response. A result that is no number gives a length
                // of 0.
                resource->OnResourceLoadComplete(me, me->GetMainFrame(), request, response, UR_SUCCESS,
                                                 result.toLongLong());
            }
        });
}

// Finds out why a load failed, trying in turn: a refusal remembered in m_refusedPending, an HTTP
// status on the engine's error page, an ERR_ name on that page, and last a request made by the
// page itself. It uses the client and the page without a test, as onLoadFinished has checked both.
void WebBrowser::reportLoadError(const QUrl& url)
{
    if (m_refusedPending) {
        // Qt WebEngine ends a refused navigation as a failed load of the
        // page it stays on: that is the engine's abort.
        m_refusedPending = false;
        if (auto load = Client()->GetLoadHandler()) {
            load->OnLoadError(this, GetMainFrame(), ERR_ABORTED, QStringLiteral("ERR_ABORTED"),
                              url.toString());
        }
        return;
    }
    // The engine names the error only on its error page.
    CefRefPtr<BrowserBase> self(this);
    // The page text arrives later. If another load has started by then, the text may be of another
    // page, and the changed number makes the callback leave it alone.
    const int generation = m_loadGeneration;
    m_page->toPlainText([self, url, generation](const QString& text) {
        auto* me = static_cast<WebBrowser*>(self.get());
        if (me->State() != CloseState::Open || !me->Client() || me->m_loadGeneration != generation) {
            return;
        }
        // From "HTTP ERROR 404" the group takes "404", which becomes the status 404. The word
        // boundary keeps a longer number such as 4041 from matching. This runs ahead of the search
        // for an ERR_ name, so a status wins when the page shows both.
        const QRegularExpressionMatch http =
            QRegularExpression(QStringLiteral("HTTP ERROR ([1-5][0-9][0-9])\\b")).match(text);
        if (http.hasMatch()) {
            const int status = http.captured(1).toInt();
            EngineLog(LOGSEVERITY_WARNING,
                      QStringLiteral("load of %1 answered HTTP %2").arg(url.toString()).arg(status));
            me->deliverLoadEnd(url, status);
            return;
        }
        // The first name on the page is taken: a text with "ERR_TIMED_OUT" in it gives just that,
        // which ErrorFromName then turns into the code.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("ERR_[A-Z_]+")).match(text);
        if (m.hasMatch()) {
            me->reportFailedLoad(url, m.captured(0));
            return;
        }
        // The server's own page of an error answer.
        me->probeHttpStatus(url, generation, kStatusPolls);
    });
}

// Runs the probe script, reads its variable and calls itself again after a pause for as long as
// the value is 0. The same conditions are tested here and inside the callback, since the browser
// can close or another load begin between the two.
void WebBrowser::probeHttpStatus(const QUrl& url, int generation, int pollsLeft)
{
    if (!m_page || State() != CloseState::Open || !Client() || m_loadGeneration != generation) {
        return;
    }
    CefRefPtr<BrowserBase> self(this);
    m_page->runJavaScript(
        QString::fromLatin1(kStatusProbeScript) + QStringLiteral(";window.__tavloHttpStatus"),
        QWebEngineScript::ApplicationWorld, [self, url, generation, pollsLeft](const QVariant& value) {
            auto* me = static_cast<WebBrowser*>(self.get());
            if (!me->m_page || me->State() != CloseState::Open || !me->Client() ||
                me->m_loadGeneration != generation) {
                return;
            }
            // An invalid value counts as -1, which ends the probe in the branch below instead of
            // polling on.
            const int status = value.isValid() ? value.toInt() : -1;
            if (status >= 400 && status <= 599) {
                EngineLog(LOGSEVERITY_WARNING,
                          QStringLiteral("load of %1 answered HTTP %2").arg(url.toString()).arg(status));
                me->deliverLoadEnd(url, status);
                return;
            }
            // A status outside 400 to 599 ends here too: a 200 for the repeated request does not
            // explain why the load failed. With 0 the count goes on from 100 downwards, and the
            // call with pollsLeft at 1 is the last.
            if (status != 0 || pollsLeft <= 1) {
                // No error status to be had: the load failed as the engine says.
                me->reportFailedLoad(url, QStringLiteral("ERR_FAILED"));
                return;
            }
            // The page is the timer's context object, so no further poll runs once the page is
            // deleted.
            QTimer::singleShot(kStatusPollMs, me->m_page, [self, url, generation, pollsLeft]() {
                static_cast<WebBrowser*>(self.get())->probeHttpStatus(url, generation, pollsLeft - 1);
            });
        });
}

// Needs a client; both callers have made sure of one just before.
void WebBrowser::reportFailedLoad(const QUrl& url, const QString& name)
{
    const cef_errorcode_t code = ErrorFromName(name);
    EngineLog(LOGSEVERITY_ERROR,
              QStringLiteral("load of %1 failed: %2 (%3)").arg(url.toString(), name).arg(code));
    if (auto load = Client()->GetLoadHandler()) {
        load->OnLoadError(this, GetMainFrame(), code, name, url.toString());
    }
}

// Returns true only when the engine is to load the address itself. The client is asked first and
// can refuse any scheme. Engine schemes then pass, and the rest never load in the page but may be
// opened by the desktop. LoadUrl calls this for those other schemes and ignores the result, as the
// desktop hand-over is all it needs.
bool WebBrowser::OnNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame)
{
    if (State() != CloseState::Open || !Client()) {
        return false;
    }
    CefRefPtr<CefFrame> frame = frameFor(isMainFrame, url);
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(url.toString());
    auto requestHandler = Client()->GetRequestHandler();
    // Only a clicked link is told as a user gesture; typed addresses, submitted forms, reloads and
    // the like are not.
    const bool gesture = type == QWebEnginePage::NavigationTypeLinkClicked;
    if (requestHandler && requestHandler->OnBeforeBrowse(this, frame, request, gesture, false)) {
        if (isMainFrame) {
            // A refused sub-frame is not noted, because the failed load that reportLoadError
            // explains with this flag is the main frame's.
            m_refusedPending = true;
        }
        EngineLog(LOGSEVERITY_WARNING, QStringLiteral("navigation refused: %1").arg(url.toString()));
        return false;
    }
    if (IsEngineScheme(url.scheme())) {
        if (isMainFrame) {
            // Clears a refusal left from an earlier navigation; otherwise a real failure of this
            // load would be reported as an abort.
            m_refusedPending = false;
        }
        return true;
    }
    // Not the engine's: the desktop's handler, when the client allows it.
    bool allow = false;
    // allow starts out false, so the address is not opened when the client has no handler for it
    // or the handler leaves the value alone.
    auto resource =
        requestHandler ? requestHandler->GetResourceRequestHandler(this, frame, request) : nullptr;
    if (resource) {
        resource->OnProtocolExecution(this, frame, request, allow);
    }
    if (allow) {
        OpenExternal(url);
    } else {
        EngineLog(LOGSEVERITY_WARNING, QStringLiteral("external protocol refused: %1").arg(url.scheme()));
    }
    return false;
}

// The client can take the address over by returning true; otherwise it is only logged, and no
// window opens in either case. The call comes from the UI queue, so the browser may have closed
// since the page asked for the popup.
void WebBrowser::OnPopup(const QUrl& url)
{
    if (State() != CloseState::Open || !Client()) {
        return;
    }
    bool cancelled = false;
    if (auto life = Client()->GetLifeSpanHandler()) {
        cancelled = life->OnBeforePopup(this, GetMainFrame(), url.toString(), QString(), true);
    }
    if (!cancelled) {
        EngineLog(LOGSEVERITY_WARNING,
                  QStringLiteral("popup windows are not opened: %1").arg(url.toString()));
    }
}

void WebBrowser::OnConsole(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message,
                           int line, const QString& source)
{
    // Tests for Closed, where the other events test for Open, so console lines still reach the
    // client while the browser is closing.
    if (State() == CloseState::Closed || !Client()) {
        return;
    }
    if (auto display = Client()->GetDisplayHandler()) {
        display->OnConsoleMessage(this, ConsoleSeverity(level), message, source, line);
    }
}

bool WebBrowser::OnCertificate(const QWebEngineCertificateError& error)
{
    // Both enums carry Chromium's net error numbers, so a cast is enough.
    const auto code = static_cast<cef_errorcode_t>(error.error());
    // Only an unknown issuer gets a second look, against the bundle that TrustedCaBundle names. An
    // expired certificate or one for another name comes with a different code and goes on to the
    // client's decision below.
    if (code == ERR_CERT_AUTHORITY_INVALID && error.isOverridable() &&
        VerifiesAgainst(TrustedCaBundle(), error.certificateChain(), error.url().host())) {
        EngineLog(LOGSEVERITY_INFO, QStringLiteral("certificate of %1 taken: issued by the trusted CA bundle")
                                        .arg(error.url().host()));
        return true;
    }
    EngineLog(LOGSEVERITY_ERROR,
              QStringLiteral("certificate error %1 for %2").arg(int(code)).arg(error.url().toString()));
    if (!Client()) {
        return false;
    }
    auto requestHandler = Client()->GetRequestHandler();
    if (!requestHandler) {
        return false;
    }
    CefRefPtr<CefCallback> cb(new CefCallback(nullptr));
    // Only a synchronous yes lets the page through; anything else refuses.
    return requestHandler->OnCertificateError(this, code, error.url().toString(), cb) && cb->Answered() &&
           cb->Accepted();
}

// Lets the client stop a single request before it is sent. Only RV_CANCEL as the direct return
// value blocks it: the callback is passed along, but its answer is not read afterwards.
void WebBrowser::OnResource(QWebEngineUrlRequestInfo& info)
{
    if (State() != CloseState::Open || !Client()) {
        return;
    }
    auto requestHandler = Client()->GetRequestHandler();
    if (!requestHandler) {
        return;
    }
    // Only the request for the main document itself comes with the main frame. Images, scripts and
    // sub-frames come with a frame object built from the first-party address, even when the main
    // document asked for them.
    const bool main = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    CefRefPtr<CefFrame> frame = frameFor(main, info.firstPartyUrl());
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(info.requestUrl().toString());
    request->SetMethod(QString::fromLatin1(info.requestMethod()));
    auto resource = requestHandler->GetResourceRequestHandler(this, frame, request);
    if (!resource) {
        return;
    }
    CefRefPtr<CefCallback> cb(new CefCallback(nullptr));
    if (resource->OnBeforeResourceLoad(this, frame, request, cb) == RV_CANCEL) {
        EngineLog(LOGSEVERITY_WARNING,
                  QStringLiteral("request blocked: %1").arg(info.requestUrl().toString()));
        info.block(true);
    }
}

// True means that the client refused the drag, and the event filter then swallows the event. False
// leaves it to the view's usual handling, which is also what happens without a client or a drag
// handler.
bool WebBrowser::OnDrag(QDragEnterEvent* event)
{
    if (State() != CloseState::Open || !Client()) {
        return false;
    }
    auto drag = Client()->GetDragHandler();
    if (!drag) {
        return false;
    }
    CefRefPtr<CefDragData> data = CefDragData::Create();
    if (const QMimeData* mime = event->mimeData()) {
        for (const QUrl& u : mime->urls()) {
            if (u.isLocalFile()) {
                data->AddFile(u.toLocalFile());
            } else {
                data->SetLinkURL(u.toString());
            }
        }
    }
    // Qt's possible actions are translated one by one: a drag that may copy or move gives
    // DRAG_OPERATION_COPY | DRAG_OPERATION_MOVE.
    uint32_t ops = DRAG_OPERATION_NONE;
    if (event->possibleActions() & Qt::CopyAction) {
        ops |= DRAG_OPERATION_COPY;
    }
    if (event->possibleActions() & Qt::LinkAction) {
        ops |= DRAG_OPERATION_LINK;
    }
    if (event->possibleActions() & Qt::MoveAction) {
        ops |= DRAG_OPERATION_MOVE;
    }
    if (drag->OnDragEnter(this, data, ops)) {
        event->ignore();
        return true;
    }
    return false;
}

// Makes the menu in three steps: the engine's standard menu supplies the actions, the client edits
// a model made from them, and the menu shown is built from that model. A choice goes to the client
// first and, if not handled there, to the standard action with the matching number.
void WebBrowser::OnContextMenu(QContextMenuEvent* event)
{
    if (!m_page || State() != CloseState::Open || !Client()) {
        return;
    }
    const QWebEngineContextMenuData& d = m_page->contextMenuData();
    uint32_t flags = CM_TYPEFLAG_NONE;
    // The flags add up: selected text inside a link gives LINK | SELECTION. PAGE is set further
    // down only when none of them applies.
    if (d.isValid()) {
        if (d.linkUrl().isValid()) {
            flags |= CM_TYPEFLAG_LINK;
        }
        if (d.mediaType() != QWebEngineContextMenuData::MediaTypeNone) {
            flags |= CM_TYPEFLAG_MEDIA;
        }
        if (!d.selectedText().isEmpty()) {
            flags |= CM_TYPEFLAG_SELECTION;
        }
        if (d.isContentEditable()) {
            flags |= CM_TYPEFLAG_EDITABLE;
        }
    }
    if (flags == CM_TYPEFLAG_NONE) {
        flags = CM_TYPEFLAG_PAGE;
    }
    CefRefPtr<CefContextMenuParams> params(new CefContextMenuParams(flags, d.linkUrl().toString()));
    QMenu* standard = m_page->createStandardContextMenu();
    const QList<QAction*> actions = standard->actions();
    CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
    constexpr int firstStandard = 100;
    for (int i = 0; i < actions.size(); ++i) {
        if (!actions[i]->isSeparator()) {
            // The id is 100 plus the action's index with separators counted: for Back, a separator
            // and Reload the ids are 100 and 102. So id - 100 leads straight back to the action,
            // whatever order or labels the client gives the model.
            model->AddItem(firstStandard + i, actions[i]->text());
        }
    }
    auto menuHandler = Client()->GetContextMenuHandler();
    if (menuHandler) {
        menuHandler->OnBeforeContextMenu(this, GetMainFrame(), params, model);
    }
    // A model left empty means that no menu is shown. The standard menu is freed here, as the
    // connection that would otherwise do it is not made yet.
    if (model->GetCount() == 0) {
        delete standard;
        return;
    }
    // No nested loop: the menu shows and this returns; a page closed or a
    // room torn down while it is up leaves nothing for the choice to reach
    // (the browser is held, and acts only while it is still open).
    auto* menu = new QMenu(m_webView);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (size_t i = 0; i < model->GetCount(); ++i) {
        menu->addAction(model->GetLabelAt(i))->setData(model->GetCommandIdAt(i));
    }
    // The standard menu (the view's child) holds the page's own actions
    // until the shown menu goes.
    QObject::connect(menu, &QObject::destroyed, standard, [standard]() { delete standard; });
    const QPointer<QMenu> keepStandard(standard);
    CefRefPtr<WebBrowser> self(this);
    // The captured references keep the browser, the parameters and the client's handler alive
    // while the menu is up, long after this method has returned.
    QObject::connect(menu, &QMenu::triggered, menu,
                     [self, params, menuHandler, keepStandard](QAction* chosen) {
                         if (self->State() != CloseState::Open || !self->m_page || !keepStandard) {
                             return;
                         }
                         const int id = chosen->data().toInt();
                         const bool handled =
                             menuHandler && menuHandler->OnContextMenuCommand(
                                                self.get(), self->GetMainFrame(), params, id, EVENTFLAG_NONE);
                         const QList<QAction*> actions = keepStandard->actions();
                         const int index = id - firstStandard;
                         // With 5 standard actions only the ids 100 to 104 pass. An id that the
                         // client added outside that range has no action behind it, so nothing
                         // happens when the client does not handle it either.
                         if (!handled && index >= 0 && index < actions.size()) {
                             actions[index]->trigger();
                         }
                     });
    menu->popup(event->globalPos());
}

// Settles a download while the profile's signal is still being handled. The client has to run the
// callback before OnBeforeDownload returns. Without an answer by then, a download handler or an
// open browser, the item is cancelled.
void WebBrowser::OnDownload(QWebEngineDownloadItem* item)
{
    auto download = Client() ? Client()->GetDownloadHandler() : nullptr;
    if (!download || State() != CloseState::Open) {
        item->cancel();
        return;
    }
    CefRefPtr<CefDownloadItem> cefItem(new CefDownloadItem());
    cefItem->SetURL(item->url().toString());
    cefItem->SetFullPath(QDir(item->downloadDirectory()).filePath(item->downloadFileName()));
    // The engine may delete the item at any time, and the client may hold on to the callbacks, so
    // they reach it through this guard and do nothing once it is null.
    QPointer<QWebEngineDownloadItem> guard(item);
    CefRefPtr<CefBeforeDownloadCallback> cb(
        new CefBeforeDownloadCallback([guard](const CefString& path, bool showDialog) {
            if (!guard) {
                return;
            }
            // An empty path from the client takes the folder and name that the engine proposed. If
            // the target is still empty after the dialog, no place was chosen and the download is
            // cancelled.
            QString target =
                path.isEmpty() ? QDir(guard->downloadDirectory()).filePath(guard->downloadFileName()) : path;
            if (showDialog) {
                target = AskSavePath(target);
            }
            if (target.isEmpty()) {
                guard->cancel();
                return;
            }
            // A target of /data/a.pdf is split into /data and a.pdf. Both are set before accept,
            // since Qt lets the place of a download be changed only until it is accepted.
            const QFileInfo fi(target);
            guard->setDownloadDirectory(fi.absolutePath());
            guard->setDownloadFileName(fi.fileName());
            guard->accept();
        }));
    download->OnBeforeDownload(this, cefItem, item->downloadFileName(), cb);
    if (!cb->Answered()) {
        item->cancel();
        return;
    }
    CefRefPtr<BrowserBase> self(this);
    // One cefItem is updated and passed on with every notice, so the client sees the same object
    // from start to end. self keeps the browser alive for as long as the item's connections last.
    auto update = [self, guard, cefItem]() {
        auto* me = static_cast<WebBrowser*>(self.get());
        if (!guard || !me->Client()) {
            return;
        }
        cefItem->SetComplete(guard->state() == QWebEngineDownloadItem::DownloadCompleted);
        cefItem->SetFullPath(QDir(guard->downloadDirectory()).filePath(guard->downloadFileName()));
        if (auto h = me->Client()->GetDownloadHandler()) {
            CefRefPtr<CefDownloadItemCallback> itemCb(new CefDownloadItemCallback([guard]() {
                if (guard) {
                    guard->cancel();
                }
            }));
            h->OnDownloadUpdated(me, cefItem, itemCb);
        }
    };
    // Progress alone need not report the end, so finished runs the update too. An item that was
    // cancelled or broken off has another state than DownloadCompleted and is told as not
    // complete.
    QObject::connect(item, &QWebEngineDownloadItem::downloadProgress, item, update);
    QObject::connect(item, &QWebEngineDownloadItem::finished, item, update);
}

// ---------------------------------------------------------------- engine

class WebEngineImpl : public Engine
{
public:
    bool Initialize(const CefMainArgs& args, const CefSettings& settings,
                    CefRefPtr<CefApp> application) override;
    void Shutdown() override {}
    // Answers true without waiting for a result; the posted closure starts the browser and holds
    // it until then. Initialize must have run before, as m_profile is read here. The request
    // context is not used, so the browsers share one profile.
    bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client, const CefString& url,
                       const CefBrowserSettings& settings, CefRefPtr<CefRequestContext>) override
    {
        CefRefPtr<WebBrowser> browser(new WebBrowser(m_profile, client, windowInfo, settings, url));
        PostToUi([browser]() { browser->Start(); });
        return true;
    }

private:
    // The default profile, which belongs to Qt WebEngine; null until Initialize has run.
    QWebEngineProfile* m_profile = nullptr;
};

// Settles the flags and the environment first and touches the profile last, because creating the
// profile starts the engine and a variable set after that would come too late for it.
bool WebEngineImpl::Initialize(const CefMainArgs& args, const CefSettings& settings,
                               CefRefPtr<CefApp> application)
{
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    // A caller that passes no argv still gets the program's arguments, by way of the Qt
    // application object.
    if (args.argc > 0 && args.argv) {
        commandLine->InitFromArgv(args.argc, args.argv);
    } else {
        commandLine->InitFromArguments(QCoreApplication::arguments());
    }
    // AppendSwitch adds at the end, so this count marks where the application's switches begin.
    // With 2 switches given and 3 added, the loop below takes the indexes 2 to 4.
    const size_t given = commandLine->GetSwitches().size();
    if (application) {
        application->OnBeforeCommandLineProcessing(QString(), commandLine);
    }
    // Only what the application added goes to the engine (the program's own
    // arguments reach Qt WebEngine by themselves).
    QStringList flags;
    std::set<QString> dropped;
    const auto& switches = commandLine->GetSwitches();
    for (size_t i = given; i < switches.size(); ++i) {
        const auto& s = switches[i];
        if (IsUnsupportedSwitch(s.name) || s.name == QLatin1String("ozone-platform")) {
            // insert tells whether the name is new, so a dropped switch that was added several
            // times is logged once.
            if (dropped.insert(s.name).second) {
                EngineLog(LOGSEVERITY_WARNING,
                          QStringLiteral("switch not supported by this engine, dropped: %1").arg(s.name));
            }
            continue;
        }
        flags.append(s.hasValue ? QStringLiteral("--%1=%2").arg(s.name, s.value)
                                : QStringLiteral("--%1").arg(s.name));
    }
    if (settings.no_sandbox) {
        // The choice goes out twice, as a Chromium switch and as Qt WebEngine's own variable.
        flags.append(QStringLiteral("--no-sandbox"));
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // Our sub-process entry must run in every sub-process, and our crash
    // capture, not the engine's stack dumper, handles their crashes.
    flags.append(QStringLiteral("--no-zygote"));
    // Without the zygote each sub-process is our child and ends with us
    // (TieToBrowser); the pid tells one that comes up after we ended.
    qputenv(kBrowserPidVariable, QByteArray::number(QCoreApplication::applicationPid()));
    flags.append(QStringLiteral("--disable-in-process-stack-traces"));
    if (settings.remote_debugging_port > 0) {
        flags.append(QStringLiteral("--remote-debugging-port=%1").arg(settings.remote_debugging_port));
    }
    const QByteArray previous = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    QByteArray all = flags.join(QLatin1Char(' ')).toUtf8();
    // Flags already in the environment are kept and go first; the ones gathered here follow after
    // a space.
    if (!previous.isEmpty()) {
        all = previous + ' ' + all;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", all);
    if (!settings.browser_subprocess_path.isEmpty()) {
        // The variable is set only for a file that can be run. Otherwise the start goes on with
        // the engine's own program, so a wrong path costs the custom sub-process and not the whole
        // engine.
        if (QFileInfo(settings.browser_subprocess_path).isExecutable()) {
            qputenv("QTWEBENGINEPROCESS_PATH", settings.browser_subprocess_path.toLocal8Bit());
        } else {
            EngineLog(LOGSEVERITY_ERROR, QStringLiteral("sub-process %1 missing; the engine's own is used")
                                             .arg(settings.browser_subprocess_path));
        }
    }
    EngineLog(LOGSEVERITY_ERROR, QStringLiteral("engine starting: %1").arg(QString::fromUtf8(all)));

    if (!settings.cache_path.isEmpty()) {
        QDir().mkpath(settings.cache_path);
    }
    // The engine starts here, on this thread: Chromium's threads and its
    // browser context, which the profile's settings change at once.
    m_profile = thread_checker::LibrarysOwnWork([&] {
        QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
        // With no cache path given, the profile stays with Qt's default places. With one, cache
        // and stored data are kept apart, the latter in the folder Storage below it.
        if (!settings.cache_path.isEmpty()) {
            profile->setCachePath(settings.cache_path);
            profile->setPersistentStoragePath(settings.cache_path + QStringLiteral("/Storage"));
        }
        // Both policies keep cookies that carry an expiry date on disk; the forced one saves
        // session cookies as well, so they outlast a restart.
        profile->setPersistentCookiesPolicy(settings.persist_session_cookies
                                                ? QWebEngineProfile::ForcePersistentCookies
                                                : QWebEngineProfile::AllowPersistentCookies);
        // A full user agent replaces the engine's. A product alone is added at the end, so the
        // engine's own string stays in front of it.
        if (!settings.user_agent.isEmpty()) {
            profile->setHttpUserAgent(settings.user_agent);
        } else if (!settings.user_agent_product.isEmpty()) {
            profile->setHttpUserAgent(profile->httpUserAgent() + QLatin1Char(' ') +
                                      settings.user_agent_product);
        }
        return profile;
    });
    // Downloads are announced by the profile and not by a page, so the browser is found through
    // the item's page. An item without a page, a detached page, or a page of another class such as
    // that of the developer tools leads to no browser, and the download is cancelled.
    QObject::connect(m_profile, &QWebEngineProfile::downloadRequested, m_profile,
                     [](QWebEngineDownloadItem* item) {
                         Page* page = dynamic_cast<Page*>(item->page());
                         WebBrowser* browser = page ? page->browser() : nullptr;
                         if (!browser) {
                             item->cancel();
                             return;
                         }
                         browser->OnDownload(item);
                     });
    return true;
}

} // namespace

std::shared_ptr<Engine> MakeWebEngine()
{
    return std::make_shared<WebEngineImpl>();
}

// Gives 0 for a null browser, for one that is not a WebBrowser and for one whose page is gone.
qint64 RenderProcessId(CefRefPtr<CefBrowser> browser)
{
    auto* web = browser ? dynamic_cast<WebBrowser*>(browser.get()) : nullptr;
    return web ? web->RenderPid() : 0;
}

} // namespace cef

namespace cef {
namespace {

// Qt's own web channel client, kept inside the bridge's closure so that the
// page sees only the window functions.
//
// A client that says it is idle starts the channel's property-update timer,
// which then wakes the interface thread every 50 ms for as long as the page
// is up, whether or not a property changed. The page channel publishes no
// property, so the client never says so; were one added, the client must
// say it again, or its updates would never be sent.
QString WebChannelClientScript()
{
    // A resource path, not a file on disk. When it cannot be read, the empty result makes
    // installPageBridge give up.
    QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!f.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QString script = QString::fromUtf8(f.readAll());
    // QObject has a property of its own, so only a count above QObject's shows that the page
    // channel has added one. The script is then used unchanged.
    if (PageChannel::staticMetaObject.propertyCount() > QObject::staticMetaObject.propertyCount()) {
        return script;
    }
    const QString idle = QStringLiteral("channel.exec({type: QWebChannelMessageTypes.idle});");
    // The search text has to match the library's script to the letter. If it does not, the script
    // still does its work, and only the saving on the timer is lost.
    if (script.count(idle) == 0) {
        EngineLog(LOGSEVERITY_WARNING,
                  QStringLiteral("web channel client without its idle message: the channel's timer runs "
                                 "while pages are up"));
        return script;
    }
    // A script comment takes the place of the statement, so the code around it stays valid.
    return script.replace(idle, QStringLiteral("/* idle left unsaid */"));
}

} // namespace

// Joins the page's main world to this browser. A channel object takes the page's calls, its hooks
// bring them here, and a script injected into each main document holds the channel client and the
// bridge. If the client script cannot be read, m_channel stays null and pages run without a
// bridge.
void WebBrowser::installPageBridge(Page* page, const QString& script)
{
    const QString client = WebChannelClientScript();
    if (client.isEmpty()) {
        EngineLog(LOGSEVERITY_ERROR, QStringLiteral("web channel client script missing: no page bridge"));
        return;
    }
    // Object and channel are children of the page and go with it; m_channel only watches the
    // object.
    auto* object = new PageChannel(page);
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("tavloPageChannel"), object);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    m_channel = object;
    PageChannel::Hooks hooks;
    // The hooks capture a plain this, which is why DestroyView clears them before the browser
    // goes.
    hooks.ready = [this](const QString& doc) { onDocumentReady(doc); };
    hooks.gone = [this](const QString& doc) {
        // A late goodbye must not release the document that came after: with "b" current, a notice
        // that "a" is gone is ignored.
        if (m_context && m_context->doc() == doc) {
            releaseDocument();
        }
    };
    hooks.call = [this](const QString& doc, const QString& name, const QJsonArray& args) {
        // Only the current document may call, and only after its ready notice has made a context.
        // The name is cut to 64 characters for the log, since the page decides how long it is.
        if (!m_context || m_context->doc() != doc || State() != CloseState::Open) {
            EngineLog(LOGSEVERITY_WARNING,
                      QStringLiteral("page call %1 of browser %2 from a document that is not the current one "
                                     "refused")
                          .arg(name.left(64))
                          .arg(GetIdentifier()));
            return;
        }
        // A local reference, because the handler may close the browser or release the document
        // during the call, and that clears m_context.
        CefRefPtr<PageContext> context = m_context;
        if (auto handler = RenderProcessHandler()) {
            handler->OnPageCall(this, GetMainFrame(), context.get(), name, args);
        }
    };
    hooks.callbackDone = [this](const QString& doc, int ticket, bool result) {
        if (m_context && m_context->doc() == doc) {
            CefRefPtr<PageContext> context = m_context;
            context->finish(ticket, result);
        }
    };
    hooks.uncaught = [this](const QString& doc, const QString& message, const QString& resource, int line,
                            int column, const QString& sourceLine) {
        if (!m_context || m_context->doc() != doc) {
            return;
        }
        CefRefPtr<PageContext> context = m_context;
        // Page texts for a log line: bounded.
        const int most = 4096;
        if (auto handler = RenderProcessHandler()) {
            handler->OnUncaughtException(this, GetMainFrame(), context.get(), message.left(most),
                                         resource.left(most), line, column, sourceLine.left(most));
        }
    };
    object->setHooks(std::move(hooks));

    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("page-bridge"));
    // One function around both scripts keeps the names they declare out of the page's global
    // scope. The line breaks keep a line comment at the end of one part from swallowing the start
    // of the next.
    bridge.setSourceCode(QStringLiteral("(function () {\n") + client + QStringLiteral("\n") + script +
                         QStringLiteral("\n})();"));
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    // Main frame only: the browser keeps a single context, and a ready notice from a sub-frame
    // would replace the main document's.
    bridge.setRunsOnSubFrames(false);
    page->scripts().insert(bridge);
}

void WebBrowser::onDocumentReady(const QString& doc)
{
    if (State() != CloseState::Open || doc.isEmpty()) {
        return;
    }
    // A second ready notice from the same document changes nothing. Without this test its context
    // would be released and rebuilt, and its pending callbacks lost.
    if (m_context && m_context->doc() == doc) {
        return;
    }
    // The document before goes first, whatever told us of it.
    releaseDocument();
    // The member is set before the handler runs, so the context already counts as the current one
    // inside OnContextCreated.
    m_context = new PageContext(this, doc, m_channel);
    CefRefPtr<PageContext> context = m_context;
    if (auto handler = RenderProcessHandler()) {
        handler->OnContextCreated(this, GetMainFrame(), context.get());
    }
    if (m_loadEndHeld) {
        // Queued behind the ready notice the handler just sent; a load end
        // still waiting for the WebGL answer goes after it.
        CefRefPtr<BrowserBase> self(this);
        PostToUi([self]() {
            auto* me = static_cast<WebBrowser*>(self.get());
            // If the WebGL answer is still due, the end stays held; afterWebGLAnswer then finds
            // m_context set and releases it without a second wait.
            if (!me->m_askingForWebGL) {
                me->releaseLoadEnd();
            }
        });
    }
}

void WebBrowser::releaseDocument()
{
    if (!m_context) {
        return;
    }
    // Taken out of the member before the handler runs: a nested call then finds m_context empty
    // and returns, so a document is released once. The local reference keeps the context alive
    // until it has been invalidated below.
    CefRefPtr<PageContext> context = std::move(m_context);
    m_context = nullptr;
    // The handler sees the context still valid, as at a real release.
    if (auto handler = RenderProcessHandler()) {
        handler->OnContextReleased(this, GetMainFrame(), context.get());
    }
    context->invalidate();
}

// Runs code in the page's main world and tells done whether it got through without a throw. With
// no page nothing runs and done is not called.
void WebBrowser::RunScriptChecked(const QString& code, std::function<void(bool)> done)
{
    if (!m_page) {
        return;
    }
    // Indirect eval keeps the page's global scope; the guard tells a throw
    // (1 ran, 0 threw). A page whose policy forbids eval (2) gets the script
    // as it is, without a report.
    const QByteArray array = QJsonDocument(QJsonArray{code}).toJson(QJsonDocument::Compact);
    const QString quoted = QString::fromUtf8(array.mid(1, array.size() - 2));
    const QString wrapped =
        QStringLiteral("(function(){try{(0,eval)(%1);return 1;}catch(e){"
                       "return e instanceof EvalError&&String(e.message).indexOf('unsafe-eval')>=0?2:0;}})()")
            .arg(quoted);
    // The answer may come after the page was deleted, so the callback gets a watched pointer and
    // not the browser.
    QPointer<Page> page = m_page;
    m_page->runJavaScript(wrapped, QWebEngineScript::MainWorld, [page, code, done](const QVariant& result) {
        // A result that is not a number converts to 0 and so counts as failed.
        const int outcome = result.toInt();
        if (outcome == 2 && page) {
            page->runJavaScript(code, QWebEngineScript::MainWorld);
        }
        if (done) {
            // Outcome 2 is told as true: the plain run just started reports nothing back, so a
            // throw in it stays unknown to the caller.
            done(outcome != 0);
        }
    });
}

} // namespace cef
