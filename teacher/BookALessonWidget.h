#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QZCefQt;

// The lesson-booking web page inside the teacher shell: a caption bar with
// go-back and close above a browser. The page's one call, "close_cur_win",
// closes it; the shell deletes it when its browser has closed.
//
// Threads: GUI thread.
class BookALessonWidget : public QWidget
{
    Q_OBJECT
public:
    BookALessonWidget(const QString& url, QWidget* parent = nullptr);
    ~BookALessonWidget() override;

    void GoBack() { OnGoBackPage(); }
    void ReloadPage();
    void StopLoad();

    bool is_loading_ = false;

    QZCefQt* Browser() const { return cef_; }
    QWidget* Caption() const { return caption_widget_; }
    QPushButton* BackButton() const { return back_button_; }
    bool BrowserOpen() const { return browser_open_; }

signals:
    void emitQuitBookALessonWidget();
    void emitBookALessonUrlLoadComplete(int flag);

public slots:
    void OnJSCallCPlusPlusSlot(QString url, QString id, QString content);
    void OnLoadEndSlot(QString lpwsUrl, bool bMain, int httpStatusCode);
    void OnLoadErrorSlot(QString lpwsUrl, bool bMain, int httpStatusCode);
    void OnClosePage();
    void OnGoBackPage();
    void OnSetLoadingState(bool isLoading, bool canGoBack, bool canGoForward);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QZCefQt* cef_ = nullptr;
    QString url_;
    bool browser_open_ = false;
    QWidget* caption_widget_ = nullptr;
    QPushButton* close_button_ = nullptr;
    QPushButton* back_button_ = nullptr;
};
