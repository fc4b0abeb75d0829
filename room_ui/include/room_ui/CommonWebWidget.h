#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;
class QZCefQt;

// The room's frameless window for one web page: a 40-pixel caption bar
// (optional back button, minimise, maximise) over an embedded browser. It
// loads its URL when built, tells its owner when the page loaded (1) or
// failed with an error the owner should see (2), lets the page close it
// ("close_cur_win"), and switches between a small centred size and a
// maximised one. The owner destroys it; closing only closes the browser.
//
// Threads: GUI thread.
class QZUIROOM_API CommonWebWidget : public QWidget
{
    Q_OBJECT
public:
    enum LoadFlag
    {
        LoadFinished = 1,
        LoadFailedShown = 2,
    };

    CommonWebWidget(const QString& url, bool noBackButton, QWidget* parent = nullptr);
    ~CommonWebWidget() override;

    void GoBack();
    void StopLoadPage();
    void ReloadPage();
    bool GetLoadStatus() const { return m_loading; }
    QWidget* CaptionBar() const { return m_caption; }
    QPushButton* BackButton() const { return m_back; }

public slots:
    void OnClosePage();

signals:
    void emitQuitWidget();
    void emitUrlLoadComplete(int flag);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void OnJSCallCPlusPlusSlot(QString url, QString id, QString content);
    void OnLoadEndSlot(QString lpwsUrl, bool bMain, int httpStatusCode);
    void OnLoadErrorSlot(QString lpwsUrl, bool bMain, int errorCode);
    void OnGoBackPage();
    void OnSetLoadingState(bool isLoading, bool canGoBack, bool canGoForward);

private:
    void InitControl();
    void SetWinMode(bool maximised);

    QPointer<QZCefQt> m_browser;
    QString m_url;
    bool m_pageCreated = false;
    bool m_loading = false;
    bool m_noBackButton = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    QWidget* m_caption = nullptr;
    QPushButton* m_back = nullptr;
    int m_maxWidth = 1366;
    int m_maxHeight = 768;
};
