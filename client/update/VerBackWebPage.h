#pragma once

#include "app/BrowserPage.h"
#include "update/VerBack.h"

#include <QDialog>
#include <QPointer>

// The roll-back form page: a 500 x 450 dialog holding one browser widget.
// Its page calls go to the controller on a later turn of the event loop (a
// call that closes the page never closes the browser inside the browser's
// own signal); closing the dialog stops the load and closes the browser,
// and once the browser has closed the controller lets the page go.
//
// Threads: GUI thread only.
class VerBackWebPage : public QDialog, public IVerBackPage
{
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 450;
    // The dialog shows this long after its page was asked for.
    static constexpr int kShowDelayMs = 30;

    // Its browser page is made here; without a browser engine it has none
    // and only goes again when closed.
    VerBackWebPage(QWidget* parent, VerBackController* controller);
    ~VerBackWebPage() override;

    // IVerBackPage
    void ShowPage(const QString& pagePath) override;
    void RunScript(const QString& script) override;
    bool IsPageVisible() const override;
    void ClosePage() override;

    BrowserPage* Browser() const { return m_cef; }
    QString PagePath() const { return m_pagePath; }

    // The address of a local page path that may carry a "#" fragment.
    static QString PageUrl(const QString& pagePath);

    // The program's factory: a page while the browser engine runs, none
    // (logged) when this process shows no pages.
    static IVerBackPage* Make(QWidget* parent, VerBackController* controller);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void stopCefLoad();

    QPointer<BrowserPage> m_cef;
    QPointer<VerBackController> m_owner;
    QString m_pagePath;
    bool m_created = false;
    bool m_closing = false;
};
