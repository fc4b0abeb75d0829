#pragma once

#include "app/BrowserPage.h"
#include "ui/AgoraClassWidget.h"

#include <QPointer>

// The web lesson window's page view on the embedded browser: a page
// (BrowserPage) filling the view, its load results and page calls passed on as they are.
// Page calls arrive on a later turn of the event loop, so a window that
// closes on one never closes the browser inside the browser's own signal.
//
// Threads: GUI thread only.
class CefLessonBrowser : public LessonBrowser
{
    Q_OBJECT
public:
    // page: made by BrowserPage::Make; owned from here on.
    CefLessonBrowser(QWidget* parent, BrowserPage* page);

    void CreateBrowser(const QString& url, const QString& pageTag, bool offscreen) override;
    void LoadUrl(const QString& url, bool ignore404) override;
    void CloseBrowser() override;

    BrowserPage* Browser() const { return m_cef; }

    // The program's factory: a browser view while the engine runs, none
    // (logged) when this process shows no pages.
    static LessonBrowser* Make(QWidget* parent);

private:
    QPointer<BrowserPage> m_cef;
};
