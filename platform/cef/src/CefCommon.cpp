/*
 * Backs the process-wide entry points and the value list with one shared state: the installed
 * engine, the running flag, the hooks the program sets and the log settings. CefInitialize must
 * succeed before browsers can be created, since creation is refused until the running flag is set,
 * and CefShutdown clears that flag. Tasks and the context callback go through PostToUi, so they
 * run later on the GUI thread. The state's mutex is not recursive, so hooks and engine calls that
 * may come back into this layer run after it is released.
 */
#include "WebEngine.h"
#include "cef/engine_browser.h"
#include "redact/LogLine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QThread>
#include <mutex>
#include <set>

// ---------------------------------------------------------------- values

CefListValue::Type CefListValue::GetType(size_t index) const
{
    // An index past the end reads as Null instead of failing, and so does a slot that was never
    // set.
    if (index >= static_cast<size_t>(m_values.size())) {
        return Type::Null;
    }
    const QVariant& v = m_values[static_cast<int>(index)];
    if (v.type() == QVariant::Int) {
        return Type::Int;
    }
    if (v.type() == QVariant::String) {
        return Type::String;
    }
    return Type::Null;
}

bool CefListValue::SetString(size_t index, const CefString& value)
{
    // Writing past the end grows the list. Setting index 3 of an empty list makes four slots, with
    // 0 to 2 reading as Null.
    if (index >= static_cast<size_t>(m_values.size())) {
        m_values.resize(static_cast<int>(index) + 1);
    }
    m_values[static_cast<int>(index)] = QVariant(value);
    return true;
}

bool CefListValue::SetInt(size_t index, int value)
{
    if (index >= static_cast<size_t>(m_values.size())) {
        m_values.resize(static_cast<int>(index) + 1);
    }
    m_values[static_cast<int>(index)] = QVariant(value);
    return true;
}

CefString CefListValue::GetString(size_t index) const
{
    // No conversion between types: a slot holding the int 5 gives an empty string here, just as
    // GetInt gives 0 for the string "5".
    return GetType(index) == Type::String ? m_values[static_cast<int>(index)].toString() : CefString();
}

int CefListValue::GetInt(size_t index) const
{
    return GetType(index) == Type::Int ? m_values[static_cast<int>(index)].toInt() : 0;
}

// ---------------------------------------------------------------- engine

namespace cef {
namespace {

struct LayerState
{
    std::mutex mutex;
    std::shared_ptr<Engine> engine;
    bool running = false;
    CefRefPtr<CefRenderProcessHandler> renderHandler;
    QString bridgeScript;
    ExternalOpener opener;
    SaveDialog saveDialog;
    QString trustedCa;
    QString logPath;
    cef_log_severity_t logSeverity = LOGSEVERITY_DEFAULT;
    // Points at a loop on CefRunMessageLoop's stack. QPointer turns null when that loop is
    // destroyed, so a later quit finds nothing to stop.
    QPointer<QEventLoop> loop;
};

LayerState& state()
{
    // Built on first use, so callers in other files do not depend on the order of static
    // initialisation.
    static LayerState s;
    return s;
}

} // namespace

void SetEngine(std::shared_ptr<Engine> engine)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().engine = std::move(engine);
}

// Makes the web engine only if none is installed, so a test's engine must be set before the first
// call. MakeWebEngine runs under the mutex and must not call back into functions that lock it. The
// raw pointer is kept alive by the shared state; replacing the engine may end it.
Engine* CurrentEngine()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().engine) {
        state().engine = MakeWebEngine();
    }
    return state().engine.get();
}

bool IsEngineRunning()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().running;
}

void SetPageBridgeScript(const QString& script)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().bridgeScript = script;
}

QString PageBridgeScript()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().bridgeScript;
}

void SetRenderProcessHandler(CefRefPtr<CefRenderProcessHandler> handler)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().renderHandler = std::move(handler);
}

CefRefPtr<CefRenderProcessHandler> RenderProcessHandler()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    // The caller gets its own reference, so a handler replaced meanwhile stays alive until the
    // call on it ends.
    return state().renderHandler;
}

void SetExternalOpener(ExternalOpener opener)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().opener = std::move(opener);
}

bool OpenExternal(const QUrl& url)
{
    ExternalOpener opener;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        opener = state().opener;
    }
    // An installed opener has the last word: if it returns false, the desktop is not tried.
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

void SetTrustedCaBundle(const QString& pemPath)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().trustedCa = pemPath;
}

QString TrustedCaBundle()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().trustedCa;
}

void SetSaveDialog(SaveDialog dialog)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().saveDialog = std::move(dialog);
}

QString AskSavePath(const QString& suggestedPath)
{
    SaveDialog dialog;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        dialog = state().saveDialog;
    }
    // Called with the mutex released: a dialog can stay open for long, and holding the lock would
    // block logging and the other accessors meanwhile.
    if (dialog) {
        return dialog(suggestedPath);
    }
    // Modal to the window it is asked from, not to the whole program, so the
    // tray menu stays reachable (widgets/RoomBox.h says why; this layer sits
    // below that guard).
    QFileDialog box(QApplication::activeWindow(), QString(), suggestedPath);
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setWindowModality(Qt::WindowModal);
    // Cancelling gives an empty path, which callers must take as no choice.
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) {
        return QString();
    }
    return box.selectedFiles().constFirst();
}

// Locks the state mutex for the whole write, which keeps lines from different threads apart. Never
// call it with that mutex held, or the thread blocks on itself.
void EngineLog(cef_log_severity_t severity, const QString& text)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    if (state().logPath.isEmpty() || severity == LOGSEVERITY_DISABLE) {
        return;
    }
    // A DEFAULT threshold lets all severities through. With WARNING as the threshold, INFO is
    // dropped and ERROR is written.
    if (state().logSeverity != LOGSEVERITY_DEFAULT && severity < state().logSeverity) {
        return;
    }
    static const char* const names[] = {"DEFAULT", "VERBOSE", "INFO", "WARNING", "ERROR", "FATAL"};
    const char* name = severity >= 0 && severity <= 5 ? names[severity] : "INFO";
    // The last three values go in with one arg call, so a "%1" inside the text stays as it is.
    const QString line = QStringLiteral("[%1:%2:%3] %4")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("MMdd/hhmmss.zzz")),
                                  QLatin1String(name), text);
    // Page addresses and console lines carry session values: the line road masks them.
    logline::LineFile file;
    file.Open(QFile::encodeName(state().logPath).toStdString(), 0600);
    file.Write(line.toStdString());
}

QString EngineLogPath()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().logPath;
}

bool IsUnsupportedSwitch(const QString& name)
{
    // Names match exactly, without leading dashes: "use-angle" is found, "--use-angle" is not.
    static const std::set<QString> names = {
        QStringLiteral("ppapi-flash-path"), QStringLiteral("ppapi-flash-version"),
        QStringLiteral("use-angle"), QStringLiteral("remote-allow-origins")};
    return names.count(name) > 0;
}

} // namespace cef

// ---------------------------------------------------------------- entry points

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application, void*)
{
    // The application object must exist first, because PostToUi queues on it. A second call while
    // running is refused.
    if (!QCoreApplication::instance() || cef::IsEngineRunning()) {
        return false;
    }
    cef::Engine* engine = cef::CurrentEngine();
    {
        // Set before Initialize so that the engine's own startup messages already reach the log.
        std::lock_guard<std::mutex> lock(cef::state().mutex);
        cef::state().logPath = settings.log_file;
        cef::state().logSeverity = settings.log_severity;
    }
    if (!engine->Initialize(args, settings, application)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(cef::state().mutex);
        cef::state().running = true;
    }
    if (application) {
        if (auto handler = application->GetBrowserProcessHandler()) {
            // Queued, so the handler hears of the context after CefInitialize has returned and
            // events are being processed.
            cef::PostToUi([handler]() { handler->OnContextInitialized(); });
        }
    }
    return true;
}

void CefShutdown()
{
    std::shared_ptr<cef::Engine> engine;
    {
        std::lock_guard<std::mutex> lock(cef::state().mutex);
        if (!cef::state().running) {
            return;
        }
        // Cleared before the engine stops, so a repeated call returns early and new browsers are
        // refused during shutdown. The local reference keeps the engine alive even if another is
        // installed meanwhile.
        cef::state().running = false;
        engine = cef::state().engine;
    }
    if (engine) {
        engine->Shutdown();
    }
}

void CefRunMessageLoop()
{
    QEventLoop loop;
    cef::state().loop = &loop;
    loop.exec();
}

void CefQuitMessageLoop()
{
    if (cef::state().loop) {
        cef::state().loop->quit();
    }
}

// The thread id is ignored: tasks run on the GUI thread's queue, never inside this call. False
// means the task was not queued.
bool CefPostTask(cef_thread_id_t, CefRefPtr<CefTask> task)
{
    if (!task || !QCoreApplication::instance()) {
        return false;
    }
    cef::PostToUi([task]() { task->Execute(); });
    return true;
}

bool CefPostDelayedTask(cef_thread_id_t, CefRefPtr<CefTask> task, int64_t delayMs)
{
    if (!task || !QCoreApplication::instance()) {
        return false;
    }
    // The timer starts once the GUI thread takes the call, so a 250 ms delay counts from then.
    // Zero or less is queued without a timer.
    cef::PostToUi([task]() { task->Execute(); }, static_cast<int>(delayMs));
    return true;
}

bool CefCurrentlyOn(cef_thread_id_t threadId)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || threadId == TID_RENDERER) {
        return false;
    }
    // Ids other than TID_RENDERER all stand for the GUI thread here.
    return QThread::currentThread() == app->thread();
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefListValue>, CefRefPtr<CefRequestContext> requestContext)
{
    if (!cef::IsEngineRunning() || !client) {
        return false;
    }
    return cef::CurrentEngine()->CreateBrowser(windowInfo, client, url, settings, requestContext);
}

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext()
{
    static CefRefPtr<CefRequestContext> global(new CefRequestContext(true, nullptr));
    return global;
}

CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(CefRefPtr<CefRequestContext>,
                                                              CefRefPtr<CefRequestContextHandler> handler)
{
    CefRefPtr<CefRequestContext> context(new CefRequestContext(false, handler));
    if (handler) {
        // Runs before CreateContext returns, so the handler sees the context earlier than the
        // caller does.
        handler->OnRequestContextInitialized(context);
    }
    return context;
}
