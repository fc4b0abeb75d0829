#pragma once

// The room's whiteboard area: holds the board and, while the board cannot be
// shown, a column of status frames (PDF download with progress and cancel,
// failure with refresh, web-board loading, manual download with the PDF's
// link, crash with a restart button). It also takes PDF files dropped on the
// PDF board, and runs the courseware book change: the teacher's side asks
// the class, sets the new book and waits for a confirm; a student's side
// sets the same book, loads or fetches its PDF and confirms.
//
// Threads: the GUI thread only (the class sink is called there too).

#include "WBRoles.h"
#include "imora/IClassMgr.h"
#include "whiteboard/WBTypes.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class IQZBook;
class IQZCourse;
class IQZUser;
class QFrame;
class QHBoxLayout;
class QLabel;
class QMovie;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QZWhiteBoardBase;

class QtWBWidget : public QWidget, public IClassSink
{
    Q_OBJECT
    // The boards connect their signals to the frame's slots by member
    // pointer when they are put into it.
    friend class QZWhiteBoardBase;
    friend class QZWhiteBoardPdf;

public:
    // Opens a link in the user's browser; a seam for tests.
    using DesktopOpener = std::function<bool(const QUrl&)>;

    explicit QtWBWidget(QWidget* parent = nullptr);
    ~QtWBWidget() override;

    void SetWhiteBoardInfo(bool teacher, IQZCourse* course, IQZUser* user, QZWhiteBoardBase* board);
    void AddWhiteBoard(QWidget* board);
    void SetBoardType(EWBBoardType type) { m_nBoardType = type; }
    EWBBoardType BoardType() const { return m_nBoardType; }
    bool ChangePDFCourse(const LISTITMDATA* item);
    bool ResetDefaultPDFCourse();
    bool TeacherChangePDFCourse(const LISTITMDATA* item);

    // The current PDF book's link for a manual download: empty when there is
    // none; its host is the course's first download host when that differs.
    void GetPDFDownloadUrl(QString& url) const;
    static void SetDesktopOpener(DesktopOpener opener);

    void ShowLoading();
    void ShowLoadFailed();
    void HideLoading();
    void OnH5DownloadComplete(bool ok);

    // IClassSink
    int OnChangeBookRequest(const ChangeBookRequest_S2C* data) override;
    int OnChangeBookConfirm(const ChangeBookComfirm_S2C* data) override;

    // The wait for the student's confirm of a change, for tests; null until
    // the first change.
    QTimer* WaitConfirmTimer() const { return m_pWaitConfirmTimer; }
    QString BookId() const { return m_strBookId; }
    bool IsChangingBook() const { return m_bChangingBook; }
    QString StuPdfPath() const { return m_strStuPdfPath; }

signals:
    void emitLoadCrashBeforePage();

protected slots:
    void slotPdfDownloadCancel();
    void slotWBRefresh();
    void slotPdfManualDownload();
    void slotPdfManualCopyLink();
    void slotShowErrPage();
    void slotShowH5Loading();
    void slotHideH5Loading();
    // User data of the book change from senderUid, acted on only from the
    // roles that send each key.
    void slotWBSyncMediaData(unsigned long long senderUid, unsigned short type);
    void slotH5DownloadProgress(QString strProgress);
    void slotH5DownloadComplete(bool ok);
    void slotH5DownloadChangeBook(bool ok);
    void slotHideDownloadWin();
    void slotStuPdfDownloadComplete(bool ok);
    void slotWaitConfirmTimeOut();
    void slotCopyTipTimeout();
    void slotRuduDotLoadTime();
    void slotH5ChangeBook(ListItmData itemData);
    void slotShowCrashPage(int type);
    void slotClickedLoadCrashBeforePage();
    void slotCompressRes(int res);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildLayout();
    void PlaceStatusFrame(QFrame* frame);
    static void HideMade(QWidget* widget);
    QVBoxLayout* m_statusColumn = nullptr;
    QHBoxLayout* m_copyRow = nullptr;
    void ShowBoard(bool show);

    void SendChangeBookRequest(const LISTITMDATA& item);
    void BeginChangeBookTeacher(const LISTITMDATA& item);
    void BeginChangeBookStudent(const LISTITMDATA& item);
    void ChangeBookTea();
    void BeginChangeH5Book(const LISTITMDATA& item);
    void CheckH5BookChanged();
    void SendBookChanged(const QString& side);
    void ReportChangeBook(const QString& id);
    void OnStuPdfDownloadComplete();
    // A PDF book made by the course's creator and added to its books; null
    // when the course cannot make one.
    IQZBook* CreatePdfBook(quint64 id, const QString& name, const QString& url, const QString& md5);
    // The wait timer, made on first use, started over.
    void RestartWaitConfirm();
    void StopWaitConfirm();
    bool SendUserData(quint8 key, const QString& text);
    int OwnCourseRole() const;

    QString m_strBookId;
    bool m_bChangingBook = false;
    bool m_bTeacher = false;
    QString m_strH5BookId;
    QTimer* m_pWaitConfirmTimer = nullptr;
    IQZCourse* m_spCourse = nullptr;
    IQZUser* m_pUser = nullptr;
    WBRoles::WBClassMembers m_classMembers{&m_spCourse, &m_pUser};
    QPointer<QZWhiteBoardBase> m_spWhiteBoard;
    QString m_strPdfPath;
    QString m_strStuPdfPath;
    EWBBoardType m_nBoardType = WBBoardPdf;

public:
    // Made when first shown; null until then.
    QFrame* LoadFailedFrame();
    QFrame* H5LoadingFrame();
    QFrame* CrashFrame();
    QPushButton* CrashButton();
    QLabel* CopyTip();
    // Where the manual panel draws its title's picture and its text, in the
    // panel's coordinates (for tests).
    QRect ManualTitlePictureRect() const;
    QRect ManualTitleTextRect() const;

    // The layout's widgets, by their object names (the failure, web-book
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
};
