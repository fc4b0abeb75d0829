#pragma once

#include "student/QZStudentExport.h"
#include "widgets/AnimatedButtons.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QPixmap;

// The base of the student web pages: one browser per page (in the concrete
// class), and the floating go-back button some pages show over it. The
// button is a frameless top-level window, so the page watches its own
// top-level window's moves to keep the button over it.
//
// Threads: the GUI thread.
class QZSTUDENT_API OutClassCefBaseWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OutClassCefBaseWidget(QWidget* parent = nullptr);
    ~OutClassCefBaseWidget() override;

    virtual void CloseWebBrowser() {}
    virtual void RefreshWebPage(bool ignoreCache) = 0;
    virtual bool CloseWebPage() = 0;
    virtual void ReleaseWebPage() {}

    // The go-back button while it exists, for the host's layout and tests.
    ImageAutoZoomButton* GoBackButton() const { return back_button_; }

    // The network-error box the pages show (modal). Tests put their own
    // answer in place; an empty function restores the box.
    using NetworkNoticeFn = std::function<int(const char* context)>;
    static void SetNetworkNoticeForTests(NetworkNoticeFn notice);
    // The box with its texts translated in the given context; its result.
    static int ShowNetworkNotice(const char* context);

signals:
    void SignalGobackLastPage();

protected:
    void ShowGoBackButton();
    void HideGoBackButton();
    void UpdateGoBackButtonGeometry();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void OnGoBack();

private:
    ImageAutoZoomButton* back_button_ = nullptr;
    QPointer<QWidget> filtered_window_;
};

// A zooming picture button with a red notice dot in its top-right corner.
class QZSTUDENT_API ImageAutoZoomNoticeButton : public ImageAutoZoomButton
{
public:
    ImageAutoZoomNoticeButton(const QString& picture, int durationMs, QWidget* parent = nullptr);
    ~ImageAutoZoomNoticeButton() override;

    void SetShowNotice(bool show);
    bool IsNoticeShown() const { return show_notice_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool show_notice_ = false;
    QPixmap* notice_pixmap_ = nullptr;
};
