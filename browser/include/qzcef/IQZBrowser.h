#pragma once

#include "cef/cef_app.h"
#include "qzcef/QZCefExport.h"

#include <functional>
#include <memory>
#include <string>

// The embedded browser engine of a process and one engine browser.
//
// The host program starts the engine once (InitBrowser) after its Qt
// application object exists, on its GUI thread, and stops it (UnInitBrowser)
// on the same thread once GetBrowserCount is 0. An IQZBrowser is one engine
// browser: a page in a child window of the caller's widget, or an off-screen
// page painting into memory.
//
// Threads: the engine runs on the GUI thread (the InitBrowser thread); the
// engine's UI thread is that thread, and QueueCEFTasks queues onto it. The
// count functions are atomic and may be called from any thread. An
// IQZBrowser is used from one thread at a time.

namespace client {
class Delegate;
}

struct SGlobalInitParam
{
    bool offScreen = false;
    std::string language;
    bool win7 = false;
    bool gpuCompositing = true;
    bool disableHttpCache = false;
    bool assistantProfile = false;
};

struct SBrowserParam
{
    bool offScreen = false;
    std::string url; // UTF-8
    std::string tag;
    client::Delegate* delegate = nullptr;
    CefWindowHandle parentWindow = 0;
    int width = 0;
    int height = 0;
};

// Receives every off-screen paint: BGRA pixels, rows from the top without a
// gap, valid only during the call; size is width * height * 4.
using FrameCallback = std::function<void(const void* buffer, int width, int height, int size)>;

class QZCEF_API IQZBrowser
{
public:
    virtual ~IQZBrowser() = default;
    virtual int ReservedSlot() = 0;
    virtual void AttachBrowser(CefRefPtr<CefBrowser> browser) = 0;
    virtual bool createCefBrowser(std::shared_ptr<SBrowserParam> param) = 0;
    virtual void CloseDevTools() = 0;
    virtual void GoBack() = 0;
    virtual void SendCaptureLostEvent() = 0;
    virtual void NotifyMoveOrResizeStarted() = 0;
    virtual int GetBrowserId() = 0;
    virtual void LoadUrl(const std::string& url) = 0;
    virtual void SendProcessMessage(CefRefPtr<CefProcessMessage> message) = 0;
    virtual void ReloadIgnoreCache() = 0;
    virtual void Reload() = 0;
    virtual void StopLoad() = 0;
    virtual void SelectAll() = 0;
    virtual void CopySelect() = 0;
    // In device pixels; the browser's window gets the logical size.
    virtual void Resize(double width, double height) = 0;
    virtual bool IsClosing() = 0;
    virtual void CloseAllBrowsers(bool force) = 0;
    virtual void CallJs(int callbackId, const std::string& text) = 0;
    virtual void CallJs(const std::string& text) = 0;
    virtual void CallJs(const wchar_t* type, const wchar_t* json) = 0;
    virtual void CallJs(const std::string& type, const std::string& json) = 0;
    virtual bool IsJsReady() = 0;
    virtual void SetDelegateCallback(FrameCallback callback) = 0;

    static std::shared_ptr<IQZBrowser> create();
    static void PopulateBrowserSettings(CefBrowserSettings& settings);

    // Engine start-up and shutdown, once per process.
    static void InitBrowser(std::shared_ptr<SGlobalInitParam> param);
    static void UnInitBrowser();
    static void IncreaseBrowserCount();
    static void DecreaseBrowserCount();
    static int GetBrowserCount();
    static bool IsMainThread();
};

class QZCEF_API IBrowserTask
{
public:
    IBrowserTask() = default;
    IBrowserTask(const IBrowserTask&) = default;
    virtual ~IBrowserTask() = default;
    // Runs fn later on the engine's UI thread; never inside this call.
    static void QueueCEFTasks(std::function<void()> fn);
};
