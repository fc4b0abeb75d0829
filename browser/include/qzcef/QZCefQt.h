#pragma once

#include "qzcef/QZCefExport.h"

#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>

class QCefSubWidget;

// The widget that shows one web page, for its whole life: construct, connect,
// CreateBrowser, talk to the page, CloseBrowser (or close or delete the
// widget), OnBrowserCloseComplete. The inner widget owns the engine browser
// and finishes the engine's close by itself, so this widget may go at once.
//
// Threads: the GUI thread (the engine's start thread). LoadUrl, LoadHtml,
// LogError, Reload, StopLoad, CallJS2, SelectAll, CopySelect, the CallJs
// overloads and GoBack may be called from any thread: elsewhere the whole
// call is queued to the GUI thread, reading nothing of the widget where it
// is made, and returns 1 (2 for an empty URL, 0 for texts refused by their
// size alone). Receivers of the signals may run a nested event loop, close
// the page or delete this widget inside them.
class QZCEF_API QZCefQt : public QWidget
{
    Q_OBJECT
public:
    explicit QZCefQt(QWidget* parent = nullptr);
    ~QZCefQt() override;

    // Invokable: a program that opens this library at run time calls them
    // by name (QZCefEntryPoints.h).
    Q_INVOKABLE bool CreateBrowser(QString url, QString tag, bool offscreen = false);
    Q_INVOKABLE bool CloseBrowser();
    void CallJs(const QString& type, const QString& json);
    Q_INVOKABLE void CallJs(const QString& json);
    void CallJs(int callbackId, QString json);
    Q_INVOKABLE int CallJS2(QVector<QString> vecjs);
    Q_INVOKABLE int LoadUrl(QString url, bool bIgnore404 = true);
    int LoadHtml(QString html);
    int LogError(QString id, QString content, QString error);
    int Reload(bool ignorecache = false);
    Q_INVOKABLE int StopLoad();
    int SelectAll();
    int CopySelect();
    void GoBack();

    // The data URL LoadHtml loads: UTF-8, every byte but letters, digits and
    // "-._~" percent-encoded.
    static QString HtmlDataUrl(const QString& html);

signals:
    void OnBrowserCreated(QString lpwsFlag);
    void OnLoadEnd(QString lpwsUrl, bool bMain, int httpStatusCode);
    void OnJsCallCPlus(QString lpwsUrl, QString lpwsId, QString lpwsContent);
    void OnJsCallCPlusCallback(QString lpwsUrl, QString lpwsId, QString lpwsContent, int callbakId);
    void OnLoadError(QString lpwsUrl, bool bMain, int nError);
    void OnLoadHtmlSize(QString url, qlonglong length);
    void OnBrowserCloseComplete();
    void emitSetLoadingState(bool isLoading, bool canGoBack, bool canGoForward);
    void emitDragFile(const QString& file_path);
    void emitRenderProcessTerminated(const int& crash_num, const int& status, const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    void InitEvent();
    void CallbackSignalConnect();

protected slots:
    void BrowserLoadEnd(const QString url, bool main, int httpStatusCode);
    void BrowserCreated(WId id);
    void BrowserLoadError(const QString url, bool bMain, int nError);
    void ResourceLoadComplete(const QString url, qlonglong length);
    void OnQzJsGet(const QString url, const QString id, const QString content);
    void OnQzJsGetCallback(const QString url, const QString id, const QString content, int callbackId);
    void BrowserClosed(bool browserDestroy);
    void SetLoadingState(bool isLoading, bool canGoBack, bool canGoForward);
    void OnDragFile(const QString& file_path);
    void RenderProcessTerminated(const QString& url, const int& status);

private:
    enum State
    {
        NothingCreated = 0,
        Created = 1,
        Closing = 2,
        Closed = 3,
    };
    void tellSize();
    // Queues call to the GUI thread when made elsewhere; false on it.
    bool queuedElsewhere(std::function<void()> call);

    QPointer<QCefSubWidget> m_cef;
    int m_state = NothingCreated;
    QString m_tag;
    int m_renderCrashCount = 0;
    bool m_closeRequested = false;
};
