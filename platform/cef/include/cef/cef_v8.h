#pragma once

#include "cef/cef_browser.h"

#include <QJsonArray>
#include <functional>

// The script context of one main-frame document, as the page side of the
// process messages sees it. Qt WebEngine runs no code of ours in its render
// processes, so a page-side script (cef::SetPageBridgeScript) holds the
// page's window functions and talks to the engine over a web channel; the
// engine turns what it hears into these contexts and into the page-call
// events of CefRenderProcessHandler (cef_client.h).
//
// Threads: the engine's UI thread.
class CefV8Context : public virtual CefBaseRefCounted
{
public:
    // False once the document is gone (navigation, reload, render-process
    // end, close).
    virtual bool IsValid() = 0;
    virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
    // Unique in the process; never reused.
    virtual int64_t GetIdentifier() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual CefRefPtr<CefFrame> GetFrame() = 0;
    // Calls the function the page keeps under functionId in this document
    // with one argument, the array args. done (optional) hears whether it
    // returned the boolean true; it is not called when the document goes
    // first.
    virtual void CallKeptFunction(int functionId, const QJsonArray& args, std::function<void(bool)> done) = 0;
};
