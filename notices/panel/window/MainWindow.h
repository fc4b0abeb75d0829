#pragma once

#include "panel/AssistantView.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <functional>

class QLabel;
class QPushButton;
class QZCefQt;
class DesktopToasts;

// The notice window: one web notice at a time in a small frameless window
// over an embedded page, the rest queued behind it; toast notices handed to
// the desktop one at a time; hidden while a class runs. Closing the last web
// notice ends the program once no toast is queued or on screen.
//
// Threads: the event-loop thread only.
class MainWindow : public QMainWindow, public AssistantView
{
    Q_OBJECT
public:
    // What the window reaches outside itself; tests replace these.
    struct Outside
    {
        std::function<void(const AssistantNotice&, MetricCallback)> showToast;
        std::function<void()> clearToasts;
        // Answers 1 on, 0 held back, -1 no server, later.
        std::function<void(std::function<void(int)>)> readToastEnabled;
        std::function<bool(const QUrl&)> openUrl;
        std::function<void(int)> quit;
    };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void setOutside(Outside outside);

    void onControlMessage(const AssistantEvent& event) override;
    bool showWebNotice(const AssistantNotice& notice) override;
    bool showToastNotice(const AssistantNotice& notice) override;
    bool setPageCount(int count) override;
    void setPageFlipCallback(PageFlipCallback callback) override;
    void setMetricCallback(MetricCallback callback) override;
    void showPage(int index, const QString& url) override;

    // A web notice is current (shown, or hidden for a class).
    bool hasWebNotice() const { return m_webCurrent; }
    QString badgeText() const;
    bool badgeVisible() const;
    QZCefQt* browser() const { return m_browser; }
    double scale() const { return m_scale; }
    int captionHeight() const;
    // Handles a page call as the page's bridge delivers it.
    void pageCall(const QString& url, const QString& id, const QString& content);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void OnClosePage();
    void OnJSCallCPlusPlusSlot(QString url, QString id, QString content);

private:
    void InitWidgets();
    void ShowWebNoticeNow(const AssistantNotice& notice);
    void LoadContent(const QString& content, const QString& contentType);
    void FinishNotice(bool silent);
    void ReportClosed();
    void UpdateBadge();
    void UpdateMaximizeIcon();
    void OnMaximize();
    void OpenUrlFromPage(const QString& content);
    void ShowNextToast();
    void EndToastSlot(qint64 generation);
    void OnToastEvent(qint64 generation, int timeoutMs, int action, const QString& messageId,
                      const QString& businessScene, const QString& buttonId, const QString& buttonLabel,
                      const QString& buttonUrl, const QString& buttonAction, const QString& result);
    void Report(int action, const QString& messageId, const QString& businessScene,
                const QString& buttonUrl = {}, const QString& buttonAction = {}, const QString& result = {});
    void QuitWhenIdle();
    bool PageVisible() const;

    QZCefQt* m_browser = nullptr;
    bool m_browserCreated = false;
    bool m_sslRetried = false;
    QElapsedTimer m_loadTimer;
    QElapsedTimer m_createTimer;
    QRect m_availableArea;
    QWidget* m_captionWidget = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_logoLabel = nullptr;
    QLabel* m_bellLabel = nullptr;
    QLabel* m_badgeLabel = nullptr;
    QPushButton* m_maximizeButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPoint m_dragOffset;
    double m_scale = 1.0;
    QWidget* m_pageBar = nullptr;
    QLabel* m_pageLabel = nullptr;
    QPushButton* m_pageLeftButton = nullptr;
    QPushButton* m_pageRightButton = nullptr;
    AssistantEvent m_currentEvent;
    int m_pageIndex = 0;
    int m_pageCount = 1;
    PageFlipCallback m_pageFlipCallback;
    MetricCallback m_metricCallback;
    bool m_closeReported = false;
    QString m_currentMessageId;
    QString m_currentBusinessScene;
    QList<AssistantNotice> m_pendingWebNotices;
    QSet<QString> m_shownMessageIds;
    QSet<qint64> m_shownToastGenerations;
    QSet<qint64> m_closedToastGenerations;
    QSet<qint64> m_seenToastGenerations;
    bool m_keepVisibleAfterClass = false;
    QList<AssistantNotice> m_pendingToasts;
    int m_toastsDispatched = 0;
    bool m_toastActive = false;
    qint64 m_toastGeneration = 0;
    bool m_inClass = false;
    bool m_visibleBeforeClass = false;
    bool m_quitting = false;
    bool m_webCurrent = false;
    bool m_browserClosed = false;
    DesktopToasts* m_toasts = nullptr;
    Outside m_outside;
};
