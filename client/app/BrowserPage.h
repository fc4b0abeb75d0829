#pragma once

#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>

// One web page of the browser library, for the program that does not link
// the library: the library's page widget (made by BrowserHost::NewPage)
// filling this one, its calls made by name and its signals passed on. The
// page's own rules hold (see QZCefQt): construct, CreateBrowser, talk to the
// page, CloseBrowser, OnBrowserCloseComplete.
//
// Threads: GUI thread only.
class BrowserPage : public QWidget
{
    Q_OBJECT
public:
    // A page while the engine runs (started now if it has not), else null.
    static BrowserPage* Make(QWidget* parent);

    bool CreateBrowser(const QString& url, const QString& tag, bool offscreen = false);
    bool CloseBrowser();
    void CallJs(const QString& json);
    int CallJS2(const QVector<QString>& scripts);
    int LoadUrl(const QString& url, bool ignore404 = true);
    int StopLoad();
    // The library's widget.
    QWidget* Page() const { return m_page; }

    // The page widget of the library at or under widget (a visible one
    // first), if any.
    static QWidget* PageOf(QWidget* widget);
    static bool IsPage(const QObject* object);

signals:
    void OnLoadEnd(QString lpwsUrl, bool bMain, int httpStatusCode);
    void OnLoadError(QString lpwsUrl, bool bMain, int nError);
    void OnJsCallCPlus(QString lpwsUrl, QString lpwsId, QString lpwsContent);
    void OnBrowserCloseComplete();

private:
    BrowserPage(QWidget* parent, QWidget* page);

    QPointer<QWidget> m_page;
};

// Hands a library page's calls (OnJsCallCPlus: id, content) to a function,
// for code that holds the library's widget itself; a child of the page.
class PageCallRelay : public QObject
{
    Q_OBJECT
public:
    using Receiver = std::function<void(const QString& id, const QString& content)>;
    PageCallRelay(QWidget* page, Receiver receiver);

private slots:
    void OnJsCallCPlus(QString url, QString id, QString content);

private:
    Receiver m_receiver;
};
