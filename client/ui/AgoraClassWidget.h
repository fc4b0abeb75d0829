#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// The page view a web lesson window holds: a browser widget. Only this face
// is used, so the window does not depend on the browser library.
class LessonBrowser : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void CreateBrowser(const QString& url, const QString& pageTag, bool offscreen) = 0;
    virtual void LoadUrl(const QString& url, bool ignore404) = 0;
    virtual void CloseBrowser() = 0;

signals:
    void OnLoadEnd(QString lpwsUrl, bool bMain, int httpStatusCode);
    void OnLoadError(QString lpwsUrl, bool bMain, int nError);
    void OnJsCallCPlus(QString url, QString id, QString content);
};

// A lesson held in a web page: a top-level window with nothing but the page.
// It closes when the page calls "close_room" and returns to 960 x 660,
// centred on the primary screen, whenever it leaves the maximised or
// minimised state. Only http and https addresses are loaded.
//
// Threads: GUI thread only.
class AgoraClassWidget : public QWidget
{
    Q_OBJECT
public:
    using BrowserFactory = std::function<LessonBrowser*(QWidget* parent)>;
    static constexpr int kNormalWidth = 960;
    static constexpr int kNormalHeight = 660;

    // Without a factory the window holds the program's browser view; it
    // stays empty when this process shows no pages.
    explicit AgoraClassWidget(QWidget* parent = nullptr, const BrowserFactory& factory = {});
    ~AgoraClassWidget() override;

    void LoadLesson(const QString& url);
    LessonBrowser* Browser() const { return m_browser; }

signals:
    void signalClosed();

public slots:
    void OnCloseClicked();
    void OnMinClicked();
    void OnLoadEnd(QString lpwsUrl, bool bMain, int httpStatusCode);
    void OnLoadError(QString lpwsUrl, bool bMain, int nError);
    void OnJsCallCPlus(QString url, QString id, QString content);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    LessonBrowser* m_browser = nullptr;
    bool m_browserCreated = false;
};
