#pragma once

// The board of a PDF book: one page (Board.html beside the programs) that
// shows the book with pdf.js and lets the members draw on it. The board
// feeds the page its start-up data, turns the page's messages into class
// records, bus signals and room-service calls, brings the other members'
// drawings, pointer and page turns into the page (holding them while the
// page is not listening), and downloads the book's PDF, retrying on the
// course's other hosts. After its page's render process died twice, the
// frame's crash button has the book passed through the outside viewer
// QZPdfViewer (beside the programs), which writes it anew, and the page
// loaded again.
//
// Threads: the GUI thread: the browser's signals, the class sink callbacks,
// the downloader's replies and the viewer's process signals all arrive
// there.

#include "QZWhiteBoardBase.h"
#include "WBPdfClassSync.h"
#include "WBPdfViewerPass.h"
#include "imora/IClassMgr.h"

#include <QMap>
#include <QString>
#include <QVariant>

class IQZBookPDF;
class WBBookDownload;

class QZWhiteBoardPdf : public QZWhiteBoardBase, public IClassSink
{
    Q_OBJECT
public:
    explicit QZWhiteBoardPdf(QWidget* parent = nullptr);
    ~QZWhiteBoardPdf() override;

    // IWhiteBoard
    void SetFrameInfo(qint64 elapsedMs, QWidget* frame, const QRect& rect, int classUiStyle,
                      bool h5Interactive) override;
    void InitWBInfo(IQZUser* user, IQZCourse* course, IServiceQZRoom* room,
                    IServiceCourseMgr* courseMgr) override;
    bool CreateWB() override;
    bool EnsureWebBrowser() override;
    bool RefreshWB() override;
    bool RetryCourseDownload() override;
    bool CancelPdfDownload() override { return true; }
    bool ChangeMaterial(const QString& material) override;
    bool ChangeBook(IQZBook* book) override;
    bool SetLocalPdf(const QString& path) override;
    bool WBNotify(EWBNotifyType type, const QString& text) override;
    bool IsSupport1V1H5() override { return false; }
    bool CreateStuWebBrowser() override { return false; }
    bool RestartStuPdfDownload() override;

    // IClassSink
    int OnPrelectBoardData(const ClassPrelectBoardData* data) override;
    int OnPencilPos(const ClassPencilPos* data) override;
    int OnRecvDocPage(const ClassDocPage* data) override;
    int OnAVSDKListChangeNotify_New(const QZSDKListChangeNotify_New* data) override;

    // Whether this member's strokes and pointer go to the class (the row
    // the other boards obey them by).
    bool CanSendBoardSync() const;
    void TeacherEnterRoom(bool in);
    int CurrentPageIndex() const { return m_nCurPage; }
    int PageCount() const { return m_nPageCount; }
    // The class's page (the last page message) and the drawings of that page
    // since its last clear, which every load of the page gets again.
    QString ClassPage() const { return m_sync.ClassPage(); }
    // Whether the teacher is in, as the page hears it next ("" before any news).
    QString TeacherInOutText() const { return m_strEnterOut; }
    int PageDrawingCount() const { return m_sync.PageDrawings().size(); }
    bool IsDownloading() const;
    int HostCount() const;
    // The page file: <program folder>/html/HtmlWhiteBoard/web/Board.html,
    // unless SetBoardPagePath named another (tests).
    static QString BoardPagePath();
    static void SetBoardPagePath(const QString& path);
    // The outside viewer: <program folder>/QZPdfViewer, unless
    // SetViewerProgramPath named another (tests).
    static QString ViewerProgramPath();
    static void SetViewerProgramPath(const QString& path);
    // How long a viewer pass may take: the test-mode setting
    // "/TestMode/PdfViewerTimeoutMs", else five minutes.
    static int ViewerTimeoutMs();
    QString CurrentPdfPath() const { return m_strCurPdfPath; }
    bool IsViewerRunning() const { return m_viewer.IsViewerRunning(); }
    qint64 ViewerPid() const { return m_viewer.ViewerPid(); }

signals:
    void signalH5DownloadStart(int iHostIndex);
    void signalH5DownloadProgress(QString strProgress);
    void signalH5DownloadComplete(bool bOK, ulong dwErr);
    void signalH5DownloadChangeBook(bool bOK, ulong dwErr);
    void signalWBMagicCallBack(QString strContent);
    void signalHideDownloadWin();
    void signalStuPdfDownloadComplete(bool bOK, ulong dwErr);

public slots:
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher) override;
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> lpTeacher) override;
    // The browser's signals every board takes (see MakeBrowser).
    void slotBrowserCreated(QString strFlag);
    void slotLoadEnd(QString url, bool main, int status);
    void slotJSCallCPlus(QString strUrl, QString strId, QString strContent);
    void slotLoadingState(bool isLoading, bool canGoBack, bool canGoForward);

protected:
    // The book's download ended (ok: its file is in place).
    void OnBookDownloadEnded(bool ok, bool res, const QString& md5);

protected slots:
    void slotDragFile(QString file_path);
    void slotRenderProcessTerminated(int crash_num, int status, QString url);
    void slotLoadCrashBeforePage();
    void slotCompressFinish();

private:
    void BrowserLoadUrl();
    // The PDF file the page is given: a dropped file, else the book's.
    QString ShownPdfPath() const;
    // The page file's address at this moment, naming the stored book.
    QString PageAddress(const QString& page) const;
    // The book's download and the student's, with what the board does
    // around their attempts.
    void MakeDownloads();
    // The page's start-up messages for the book at pdfPath (on its disk).
    void SendStartup(const QString& url, const QString& pdfPath);
    bool OnH5DownloadComplete(bool ok, unsigned long err, const QString& md5);
    void ClearPageDrawing();
    // A class stroke (or clear) onto the page, once its writer was checked.
    void DrawBoardData(const ClassPrelectBoardData& data);
    void SendPage(const QString& content);
    void InsertPdfEvent(int action, const QString& text);
    QString CurrentBookUrl() const;
    void ReportViewerFailure();

    WBBookDownload* m_bookDownload = nullptr;
    WBBookDownload* m_stuDownload = nullptr;
    WBPdfClassSync m_sync{draw_adapter_};
    QString m_strEnterOut;
    bool m_bBookChanged = false;
    QString m_strLocalPdf;
    bool m_bUseLocalPdf = false;
    QString m_strCurPdfPath;
    int m_nCurPage = 0;
    int m_nPageCount = 0;
    bool m_bH5Loaded = false;
    // The page's load ended before its book was on the disk: it waits for
    // its start-up messages, sent once the book is there.
    QString m_loadedWithoutBook;
    // The book the start-up messages just gave the page: no change to it.
    QString m_startedWithBook;
    WBPdfViewerPass m_viewer;
};
