#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/TemplateQZDialog.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLabel;
class QTimer;
class QZCefQt;
class RoomContext;

// The clicker's floating window: hosts the clicker page (its address is a
// setting) and turns the page's calls into class signalling (consistent
// storage, transfer data, online counts, star awards) and its own caption
// clock. Calls into the page made before the page has loaded wait and go
// first, in order, before "init".
//
// Threads: GUI thread only (the browser's signals, the timer and the class
// notifications the view forwards).
class QZUIROOM_API WebClickerWidget : public ChildWindowWidgetBase
{
    Q_OBJECT
public:
    WebClickerWidget(const RoomContext* context, int currentPage, QWidget* parent = nullptr);
    ~WebClickerWidget() override;

    // "comm_type_get('<type>',<jsonText as a JSON string>)".
    void CallStringJs(QString jsonText, QString type);
    void CallJsonJs(QJsonObject json, QString type);
    QString GetPageContext() const { return m_pageContext; }

    // The page address for the server-corrected time in ms.
    static QString PageAddress(quint64 nowMs);
    // "hh:mm:ss" of the caption clock.
    static QString ClockText(int seconds);

    bool IsPageReady() const { return m_pageReady; }
    QStringList PendingScripts() const { return m_pendingScripts; }
    QLabel* TitleLabel() const { return m_titleLabel; }
    QLabel* TimerLabel() const { return m_timerLabel; }
    QTimer* Timer() const { return m_timer; }

signals:
    void signCloseClickerWidget();

public slots:
    void OnCloseWidget();
    void OnBrowserLoadEnd(QString url, bool main, int httpStatusCode);
    void OnBrowserCreated(QString lpwsFlag);
    void OnBrowserLoadError(QString lpwsUrl, bool bMain, int nError);
    void OnJsCallCPlus(QString lpwsUrl, QString lpwsId, QString lpwsContent);
    void OnTimerTitle();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The browser's script run and error report; tests record them.
    virtual void RunScript(const QString& script);
    virtual void ReportPageError(const QString& id, const QString& content, const QString& error);
    virtual void CloseBrowser();

private:
    void SendInit();
    void AnswerGetInfo();
    void GSetData(const QString& content);
    void TransferData(const QString& content);
    void MemberNum(const QString& content);
    void AddStar(const QString& id, const QString& content);
    void TimerSet(const QString& content);
    void ResetWebView(const QString& content);
    void ReleaseBrowser();
    int CourseStyle() const;

    QPointer<QZCefQt> m_browser;
    QStringList m_pendingScripts;
    bool m_pageReady = false;
    const RoomContext* m_context = nullptr;
    QString m_pageContext;
    int m_currentPage = 0;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_timerLabel = nullptr;
    QTimer* m_timer = nullptr;
    int m_elapsedSec = 0;
};
