#pragma once

#include "qzcef/QZCefQt.h"
#include "ui/AgoraClassWidget.h"

#include <QPointer>

// The web lesson window's page view on the embedded browser: a QZCefQt
// filling the view, its load results and page calls passed on as they are.
// Page calls arrive on a later turn of the event loop, so a window that
// closes on one never closes the browser inside the browser's own signal.
//
// Threads: GUI thread only.
class CefLessonBrowser : public LessonBrowser
{
    Q_OBJECT
public:
    explicit CefLessonBrowser(QWidget* parent = nullptr);

    void CreateBrowser(const QString& url, const QString& pageTag, bool offscreen) override;
    void LoadUrl(const QString& url, bool ignore404) override;
    void CloseBrowser() override;

    QZCefQt* Browser() const { return m_cef; }

    // The program's factory: a browser view while the engine runs, none
    // (logged) when this process shows no pages.
    static LessonBrowser* Make(QWidget* parent);

private:
    QPointer<QZCefQt> m_cef;
};
