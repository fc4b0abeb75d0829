/*
 * Fakes a browser, its main and sub frames and a page context in memory, so bridge code runs
 * without an engine and a test can read back what it did. Scripts, outgoing messages and
 * kept-function calls pile up in public lists in the order they came, and completion callbacks run
 * before the call returns. A context holds its browser and the browser holds its frames, while a
 * frame points back without owning. The log helpers read the whole render log file, and a test
 * compares the line counts before and after a step.
 */
#pragma once

#include "cef/cef_app.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QStringList>
#include <functional>
#include <vector>

// Small stand-ins for the engine's browser, main frame and page document:
// the frame records what it is asked to run and send; the document records
// the kept-function calls.
namespace bridgetest {

class TestBrowser;

class TestFrame : public CefFrame
{
public:
    TestFrame(TestBrowser* browser, bool main) : m_browser(browser), m_main(main) {}
    bool IsValid() override { return valid; }
    bool IsMain() override { return m_main; }
    // The ids are the same for each test browser, so they tell a main frame from a sub-frame but
    // not one browser's frame from another's.
    int64_t GetIdentifier() override { return m_main ? 7000 : 7001; }
    CefString GetURL() override { return url; }
    CefRefPtr<CefBrowser> GetBrowser() override;
    void LoadURL(const CefString&) override {}
    // Goes to the same list as the checked scripts, so a test sees one order across both kinds.
    void ExecuteJavaScript(const CefString& code, const CefString&, int) override { scripts << code; }
    // Scripts holding "throw" fail.
    void ExecuteJavaScriptChecked(const CefString& code, const CefString&, int,
                                  std::function<void(bool)> done) override
    {
        scripts << code;
        // The script is recorded before its result is reported, so a failing "throw 1" still shows
        // up in scripts, and the caller has its false before this returns.
        if (done) {
            done(!code.contains(QLatin1String("throw")));
        }
    }
    void SelectAll() override {}
    void Copy() override {}
    void SendProcessMessage(cef_process_id_t target, CefRefPtr<CefProcessMessage> message) override
    {
        (target == PID_BROWSER ? toBrowser : toRenderer).push_back(message);
    }

    bool valid = true;
    QString url = QStringLiteral("https://127.0.0.1/page.html");
    QStringList scripts;
    std::vector<CefRefPtr<CefProcessMessage>> toBrowser;
    std::vector<CefRefPtr<CefProcessMessage>> toRenderer;

private:
    // Not a counted reference: the browser already holds its frames, and a counted pointer back
    // would keep both alive for good.
    TestBrowser* m_browser = nullptr;
    bool m_main = true;
};

class TestBrowser : public CefBrowser
{
public:
    explicit TestBrowser(int id) : m_id(id), main(new TestFrame(this, true)), sub(new TestFrame(this, false))
    {
    }
    CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
    int GetIdentifier() override { return m_id; }
    // Goes by id, so two objects with one id count as the same browser; null gives false.
    bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == m_id; }
    CefRefPtr<CefFrame> GetMainFrame() override { return main.get(); }
    CefRefPtr<CefFrame> GetFocusedFrame() override { return main.get(); }
    bool CanGoBack() override { return false; }
    void GoBack() override {}
    void Reload() override {}
    void ReloadIgnoreCache() override {}
    void StopLoad() override {}
    bool IsLoading() override { return false; }

    int m_id = 0;
    CefRefPtr<TestFrame> main;
    CefRefPtr<TestFrame> sub;
};

// Defined after TestBrowser because turning the raw pointer into a CefBrowser reference needs the
// complete class.
inline CefRefPtr<CefBrowser> TestFrame::GetBrowser()
{
    return m_browser;
}

class TestContext : public CefV8Context
{
public:
    TestContext(CefRefPtr<TestBrowser> browser, int64_t id) : m_browser(std::move(browser)), m_id(id) {}
    bool IsValid() override { return valid; }
    bool IsSame(CefRefPtr<CefV8Context> that) override { return that && that->GetIdentifier() == m_id; }
    int64_t GetIdentifier() override { return m_id; }
    CefRefPtr<CefBrowser> GetBrowser() override { return m_browser.get(); }
    // Answers the main frame even when a test uses the context for a sub-frame; such a test passes
    // the sub-frame itself alongside.
    CefRefPtr<CefFrame> GetFrame() override { return m_browser->main.get(); }
    void CallKeptFunction(int functionId, const QJsonArray& args, std::function<void(bool)> done) override
    {
        calls.push_back({functionId, args});
        if (done) {
            done(true);
        }
    }

    struct Call
    {
        int functionId = 0;
        QJsonArray args;
    };
    bool valid = true;
    std::vector<Call> calls;

private:
    // Counted, so the browser and its frames live at least as long as a context made for them.
    CefRefPtr<TestBrowser> m_browser;
    int64_t m_id = 0;
};

// Runs the event loop until pred holds or timeoutMs passes.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 3000)
{
    return testsupport::WaitFor(pred, timeoutMs);
}

inline QStringList Names(const std::vector<CefRefPtr<CefProcessMessage>>& messages)
{
    QStringList out;
    for (const auto& m : messages) {
        out << m->GetName();
    }
    return out;
}

// A message's arguments as text: ints as numbers, strings quoted.
inline QString Args(const CefRefPtr<CefProcessMessage>& m)
{
    QStringList out;
    auto a = m->GetArgumentList();
    // Text is not escaped: Int 1 and the string t give 1,'t', and a comma or quote inside a string
    // appears as it is.
    for (size_t i = 0; i < a->GetSize(); ++i) {
        out << (a->GetType(i) == CefListValue::Type::Int ? QString::number(a->GetInt(i))
                                                         : QStringLiteral("'%1'").arg(a->GetString(i)));
    }
    return out.join(QLatin1Char(','));
}

} // namespace bridgetest

#include "log/LogManager.h"

namespace bridgetest {

// The render log's lines so far (the log is started once per test process).
inline QStringList RenderLogLines()
{
    // A function-local static runs its initializer on the first call only, so each test may call
    // this freely.
    static const bool started = [] {
        LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_CEF_RENDERER});
        return true;
    }();
    Q_UNUSED(started)
    LogManager::Flush();
    QFile f(LogManager::LogFilePath(LogManager::LOG_CEF_RENDERER));
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Empty lines are dropped here, so a mark counts non-empty lines, the same unit RenderLogSince
    // skips by.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Lines written after a mark taken with RenderLogLines().size().
inline QStringList RenderLogSince(int mark)
{
    return RenderLogLines().mid(mark);
}

} // namespace bridgetest
