#pragma once

// The whiteboard area's status column, shown while the board cannot be:
// the PDF download with its progress and cancel, the failure with refresh,
// the web board's loading, the manual download with the PDF's link and the
// copy tip, and the crash with its restart button. The loading and manual
// panels are made with the frame; the others when first shown (or their
// button first asked for), each in its place in the column. It only shows
// and hides; its buttons are the frame's to answer.
//
// Threads: GUI thread.

#include <QObject>
#include <QRect>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

class WBStatusFrames : public QObject
{
    Q_OBJECT
public:
    // Lays the column out as the first row of frame's own layout.
    explicit WBStatusFrames(QWidget* frame);

    // Made when first asked for.
    QFrame* LoadFailedFrame();
    QFrame* H5LoadingFrame();
    QFrame* CrashFrame();
    QPushButton* CrashButton();
    QLabel* CopyTip();
    // Where the manual panel draws its title's picture and its text, in the
    // panel's coordinates (for tests).
    QRect ManualTitlePictureRect() const;
    QRect ManualTitleTextRect() const;

    // The faces. Those named for the board's state leave the board to the
    // frame.
    void ShowLoading();
    void ShowLoadFailed();
    void HideLoading();
    void ShowError();
    void ShowH5Loading();
    void HideH5Loading();
    void HideDownload();
    void ShowCrash();
    // The crash's restart is under way; then its outcome.
    void CrashRestarting();
    void CrashRestartFailed();
    void CrashRestarted();
    void SetDownloadProgress(const QString& percent);
    // The copy tip, for a few seconds.
    void ShowCopyTip();
    // Nothing is downloaded or loaded for a board without a page.
    void HideForPagelessBoard();
    bool ManualShown() const;

    // The column's widgets, by their object names (the failure, web-book
    // loading and crash frames with theirs, and the copy tip, null until
    // made).
    QFrame* frame_status = nullptr;
    // Draws the loading movie itself.
    QFrame* frame_loading = nullptr;
    QLabel* label_load_process = nullptr;
    QPushButton* button_cancel_download_pdf = nullptr;
    QFrame* frame_load_failed = nullptr;
    QLabel* label_img = nullptr;
    QLabel* label_load_failed = nullptr;
    QPushButton* button_refresh = nullptr;
    QFrame* frame_h5_loading = nullptr;
    QLabel* label_h5_loading = nullptr;
    // Draws its title's picture and text itself.
    QFrame* frame_manual = nullptr;
    QLabel* label_3 = nullptr;
    QPushButton* button_download = nullptr;
    QPushButton* button_copylink = nullptr;
    QLabel* label_copy_tip = nullptr;
    QFrame* crash_frame_loading = nullptr;
    QPushButton* crash_btn_loading = nullptr;

signals:
    void cancelDownloadClicked();
    void refreshClicked();
    void manualDownloadClicked();
    void copyLinkClicked();
    void crashRestartClicked();

private:
    void BuildLayout();
    void PlaceStatusFrame(QFrame* frame);
    static void HideMade(QWidget* widget);

    QWidget* m_frame = nullptr;
    QVBoxLayout* m_statusColumn = nullptr;
    QHBoxLayout* m_copyRow = nullptr;
};
