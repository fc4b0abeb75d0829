#pragma once

// The room's whiteboard area: holds the board, and answers what the board
// and the status column's buttons ask for. Its parts do the rest: the
// status column (WBStatusFrames), the courseware book change
// (WBBookChange) and the PDF files dropped on the PDF board (WBPdfDrop).
//
// Threads: the GUI thread only.

#include "whiteboard/WBTypes.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class IQZCourse;
class IQZUser;
class QZWhiteBoardBase;
class WBBookChange;
class WBStatusFrames;

class QtWBWidget : public QWidget
{
    Q_OBJECT

public:
    // Opens a link in the user's browser; a seam for tests.
    using DesktopOpener = std::function<bool(const QUrl&)>;

    explicit QtWBWidget(QWidget* parent = nullptr);
    ~QtWBWidget() override;

    void SetWhiteBoardInfo(bool teacher, IQZCourse* course, IQZUser* user, QZWhiteBoardBase* board);
    void AddWhiteBoard(QWidget* board);
    void SetBoardType(EWBBoardType type) { m_nBoardType = type; }
    EWBBoardType BoardType() const { return m_nBoardType; }

    // The current PDF book's link for a manual download: empty when there is
    // none; its host is the course's first download host when that differs.
    void GetPDFDownloadUrl(QString& url) const;
    static void SetDesktopOpener(DesktopOpener opener);

    void OnH5DownloadComplete(bool ok);

    WBStatusFrames& Status() const { return *m_status; }
    WBBookChange& BookChange() const { return *m_bookChange; }

signals:
    void emitLoadCrashBeforePage();

public slots:
    // What the boards ask of the frame (a frame of another kind has slots of
    // the same names).
    void slotShowErrPage();
    void slotShowH5Loading();
    void slotHideH5Loading();
    void slotH5DownloadProgress(QString strProgress);
    void slotH5DownloadComplete(bool ok);
    void slotHideDownloadWin();
    void slotShowCrashPage(int type);
    void slotCompressRes(int res);
    void slotRuduDotLoadTime();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    // The status column's buttons.
    void slotPdfDownloadCancel();
    void slotWBRefresh();
    void slotPdfManualDownload();
    void slotPdfManualCopyLink();
    void slotClickedLoadCrashBeforePage();

private:
    void ShowBoard(bool show);

    WBStatusFrames* m_status = nullptr;
    WBBookChange* m_bookChange = nullptr;
    IQZCourse* m_spCourse = nullptr;
    QPointer<QZWhiteBoardBase> m_spWhiteBoard;
    QString m_strPdfPath;
    EWBBoardType m_nBoardType = WBBoardPdf;
};
