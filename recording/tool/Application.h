#pragma once

#include "ipc/IIPCMessageEngine.h"
#include "qzcef/IQZBrowser.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QDelegateWnd;
class DebugRenderWidget;

// The recording tool: one off-screen browser that takes its orders from the
// room process (load an address, call the page, close) and writes every
// painted frame into the message engine's render channel.
//
// Page calls reach only a page that has finished loading the address it was
// told to load: earlier ones are kept and handed on one a second once it has.
//
// Threads: the browser engine runs on the GUI thread, so the application
// thread and the browser thread are one; browser tasks are queued behind
// the current event.
class Application : public QApplication, public IIPCMessageObserver
{
public:
    // Frames above 1920 x 1080 pixels are not pushed.
    static constexpr qint64 MAX_SIZE = 8294400;
    static constexpr int kCachedJsPaceMs = 1000;
    static constexpr int kCloseDelayMs = 50;
    static constexpr int kCloseWaitMs = 5000;

    Application(int& argc, char** argv);
    ~Application() override;

    bool CreateOffscreenBrowser(const QString& firstUrl);
    bool StartMessageEngine();

    void onEngineError(int code, const std::string& text) override;
    void onReceiveMessage(std::shared_ptr<IIPCMessage> message) override;
    void onConnectStateChange(int state) override;

    // For the debug view: the frame record and its guard.
    std::shared_ptr<SIPCRenderFrame> renderFrame() const { return m_render_frame; }
    std::mutex& renderFrameMutex() { return m_render_frame_mutex; }

private:
    void onDealLoadUrl(const std::shared_ptr<IIPCMessage>& message);
    void onDealCallJs(const std::shared_ptr<IIPCMessage>& message);
    void onDealClose(const std::shared_ptr<IIPCMessage>& message);
    void createLoadEndCallback();
    void dealCacheData();
    void handOnCachedJs();
    bool isOurUrl(const QString& url) const;
    void injectLivenessScript();
    void finishClose(const char* why);

    void onBrowserCreated(CefRefPtr<CefBrowser> browser);
    void onBrowserTitleChanged(CefRefPtr<CefBrowser> browser, const QString& title);
    void onBrowserLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int errorCode);
    void onBrowserClosed(CefRefPtr<CefBrowser> browser);
    void onBrowserLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode);
    void onBrowserLoadingStateChanged(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                      bool canGoForward);
    void onBrowserConsoleMessage(const QString& message);
    void onRenderFrame(const void* buffer, int width, int height, int size);

    std::shared_ptr<SIPCRenderFrame> m_render_frame;
    std::unique_ptr<uint8_t[]> m_pixels;
    std::mutex m_render_frame_mutex;
    std::shared_ptr<SBrowserParam> m_browser_param;
    std::unique_ptr<QDelegateWnd> m_delegate_wnd;
    std::shared_ptr<IQZBrowser> m_browser;
    std::vector<std::shared_ptr<IIPCMessage>> m_cache_js_msgs;
    std::shared_ptr<IIPCMessage> m_load_url_msg;
    std::atomic<bool> m_can_runjs{false};
    std::atomic<bool> m_can_load_url{false};
    std::atomic<bool> m_close_dealt{false};
    bool m_browser_closed = false;
    bool m_browser_counted = false;
    QPointer<DebugRenderWidget> m_debug_widget;
    QTimer m_cache_js_timer;
    QTimer m_close_wait_timer;
};
