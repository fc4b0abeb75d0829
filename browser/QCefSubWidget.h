#pragma once

#include "qzcef/IQZBrowser.h"
#include "qzcef/QDelegateWnd.h"

#include <QPointer>
#include <QVector>
#include <QWidget>
#include <memory>

// The widget inside every QZCefQt: owns the browser instance and the event
// delegate, gives the engine browser its parent handle, forwards the page
// operations to the instance on the GUI thread, re-emits the engine events
// the outer widget needs, and closes in two phases (the first close asks the
// engine, the engine's own close is the second), lowering the process-wide
// browser count only once the engine has closed the browser.
//
// Threads: the GUI thread, which is also the engine's UI thread, so the
// release of the instance in BrowserClosed cannot race a queued operation
// and no lock guards it. The queued operations may be called from any
// thread; off the GUI thread they queue themselves and return 1.
class QCefSubWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QCefSubWidget(QWidget* parent = nullptr);
    ~QCefSubWidget() override;

    bool CreateBrowser(QString url, QString tag, bool offScreen);
    int LoadUrl(QString url, bool bIgnore404);
    int LogError(QString id, QString content, QString error);
    int Reload(bool ignorecache);
    int StopLoad(bool temp);
    int CallJS2(QVector<QString> vecjs);
    int SelectAll();
    int CopySelect();
    void CallJs(const QString& type, const QString& json);
    void CallJs(QString json);
    void CallJs(int callbackId, QString json);
    void GoBack();
    void NotifyMoveOrResizeStarted();
    void Resize(double width, double height);
    bool HasLiveBrowser();
    bool IsJsReady();

    bool CloseBrowserAsync(bool force);
    void ControlBrowserCount();
    void cleanBrowser();

    void SetFirstClose(bool on) { m_firstClose = on; }
    bool FirstClose() const { return m_firstClose; }
    bool WindowDestroyed() const { return m_windowDestroyed; }
    QString PageTag() const { return m_tag; }

    // The script that reports an error into the page's log: plugLog.add with
    // four JSON string literals, so that no text changes what it does.
    static QString ErrorLogScript(const QString& id, const QString& content, const QString& error);
    static QString RenderLiveScript();

signals:
    void signal_QZCefQt_BrowserCreated(WId id);
    void signal_QZCefQt_BrowserLoadEnd(QString url, bool main, int httpStatusCode);
    void signal_QZCefQt_BrowserLoadError(QString url, bool bMain, int nError);
    void signal_QZCefQt_ResourceLoadComplete(QString url, qlonglong length);
    void signal_QZCefQt_OnQzJsGet(QString url, QString id, QString content);
    void signal_QZCefQt_OnQzJsGetCallback(QString url, QString id, QString content, int callbackId);
    void signal_QZCefQt_BrowserClosed(bool browserDestroy);
    void signal_QZCefQt_SetLoadingState(bool isLoading, bool canGoBack, bool canGoForward);
    void signal_QZCefQt_OnDragFile(QString file_path);
    void signal_QZCefQt_RenderProcessTerminated(QString url, int status);
    void signal_QCefSubWidget_ClearBrowserUIThread(bool flag);
    void signal_QCefSubWidget_OnLoadUrl(QString url, bool bIgnore404);
    void signal_QCefSubWidget_OnLogError(QString id, QString content, QString error);
    void signal_QCefSubWidget_OnReload(bool ignorecache);
    void signal_QCefSubWidget_OnStopLoad(bool temp);
    void signal_QCefSubWidget_OnCallJS2(QVector<QString> vecjs);
    void signal_QCefSubWidget_OnSelectAll(bool temp);
    void signal_QCefSubWidget_OnCopySelect(bool temp);

public slots:
    void BrowserCreated(CefRefPtr<CefBrowser> browser);
    void BrowserLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode);
    void BrowserClosed(bool browser_destroy);
    void BrowserLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int errorCode);
    void ResourceLoadComplete(QString url, qlonglong length);
    void RenderProcessTerminated(CefRefPtr<CefBrowser> browser, int status);
    void ConsoleMessage(QString msg);
    void OnQzJsGet(QString url, QString id, QString content);
    void OnQzJsGetCallback(QString url, QString id, QString content, int callbackId);
    void ShowDevTools(CefRefPtr<CefBrowser> browser, CefPoint inspect_element_at);
    void CloseDevTools(CefRefPtr<CefBrowser> browser);
    void FullscreenModeChange(bool fullscreen);
    void SetLoadingState(bool isLoading, bool canGoBack, bool canGoForward);
    void TitleChange(CefRefPtr<CefBrowser> browser, QString title);
    void OnDragFile(QString file_path);
    void OnLoadUrl(QString url, bool bIgnore404);
    void OnLogError(QString id, QString content, QString error);
    void OnReload(bool ignorecache);
    void OnStopLoad(bool temp);
    void OnCallJS2(QVector<QString> vecjs);
    void OnSelectAll(bool temp);
    void OnCopySelect(bool temp);
    void OnDestroyed(QObject* obj);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int browserId() const;
    void watchWindow();
    void windowGone();

    QDelegateWnd* m_delegate = nullptr;
    bool m_loadEnded = false;
    bool m_title404 = false;
    bool m_ignore404 = true;
    bool m_devTools = false;
    QString m_tag;
    QString m_loadedUrl;
    std::shared_ptr<IQZBrowser> m_browser;
    bool m_firstClose = false;
    bool m_browserClosed = false;
    bool m_windowDestroyed = false;
    // The engine's handle of this widget, its browser's parent.
    CefWindowHandle m_parentHandle = 0;
    bool m_closing = false;
    // Browsers this widget added to the process-wide count, taken back once.
    int m_counted = 0;
    bool m_reparenting = false;
    QPointer<QWindow> m_watchedWindow;
};
