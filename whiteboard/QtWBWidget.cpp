/*
 * Hosts the drawing board in the room and switches between it and the status frames for loading,
 * failure, manual download and crash. Button clicks on the frames come in through slots here and
 * lead to a call on the board, a signal on the bus or an action on the desktop; the outcome comes
 * back through other slots, which choose the next frame. SetWhiteBoardInfo supplies the course and
 * board that these slots work on, and they are written to cope while either is still absent. A
 * finished PDF download ends in OnH5DownloadComplete, which has the board created only once the
 * file is on disk.
 */
#include "QtWBWidget.h"

#include "QZWhiteBoardBase.h"
#include "WBBookChange.h"
#include "WBBookFiles.h"
#include "WBPdfDrop.h"
#include "WBStatusFrames.h"
#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "log/LogManager.h"
#include "records/IQZBook.h"
#include "records/IQZCourse.h"
#include "records/IQZCourseHost.h"
#include "widgets/ProgramCatalogue.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFrame>
#include <QLayout>
#include <QPainter>
#include <utility>

namespace {
// A single opener shared by the whole program, built on first use. SetDesktopOpener therefore
// changes it for every widget, not just one.
QtWBWidget::DesktopOpener& Opener()
{
    static QtWBWidget::DesktopOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}
} // namespace

QtWBWidget::QtWBWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("widget_whiteboard"));
    m_bookChange = new WBBookChange(this);
    const QString lang = ConfigManager::GetInstance()->GetLang();
    QString code = lang;
    // Only the exact codes En and Cn have texts here. Fr, for example, is logged and loads
    // WhiteBoardQt_En.qm.
    if (lang != QLatin1String("En") && lang != QLatin1String("Cn")) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no whiteboard texts for language %1, English used").arg(lang));
        code = QStringLiteral("En");
    }
    // Installed once for the program: a board comes with every room.
    programcatalogue::Use(QStringLiteral("WhiteBoardQt"),
                          QStringLiteral(":/qm/Resources/lang/WhiteBoardQt_%1.qm").arg(code));
    m_status = new WBStatusFrames(this);
    connect(m_status, &WBStatusFrames::cancelDownloadClicked, this, &QtWBWidget::slotPdfDownloadCancel);
    connect(m_status, &WBStatusFrames::refreshClicked, this, &QtWBWidget::slotWBRefresh);
    connect(m_status, &WBStatusFrames::manualDownloadClicked, this, &QtWBWidget::slotPdfManualDownload);
    connect(m_status, &WBStatusFrames::copyLinkClicked, this, &QtWBWidget::slotPdfManualCopyLink);
    connect(m_status, &WBStatusFrames::crashRestartClicked, this,
            &QtWBWidget::slotClickedLoadCrashBeforePage);

    setAcceptDrops(true);
    // It paints its whole rectangle white: the room under it
    // is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QtWBWidget::~QtWBWidget() = default;

void QtWBWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    // WA_OpaquePaintEvent, set in the constructor, promises Qt that every pixel gets painted, so
    // the fill must cover the full rectangle; a smaller one would leave stale pixels.
    painter.fillRect(rect(), QColor(255, 255, 255));
}

void QtWBWidget::SetWhiteBoardInfo(bool teacher, IQZCourse* course, IQZUser* user, QZWhiteBoardBase* board)
{
    m_spCourse = course;
    m_spWhiteBoard = board;
    m_bookChange->SetClassInfo(teacher, course, user, board);
    if (board != nullptr && board->NeverHasPage()) {
        m_status->HideForPagelessBoard();
    }
}

void QtWBWidget::AddWhiteBoard(QWidget* board)
{
    // Without a layout on this widget the call does nothing, so the layout has to be set first.
    if (layout() != nullptr && board != nullptr) {
        layout()->addWidget(board);
    }
}

void QtWBWidget::ShowBoard(bool show)
{
    if (!m_spWhiteBoard.isNull()) {
        m_spWhiteBoard->ShowWB(show);
    }
}

void QtWBWidget::slotPdfDownloadCancel()
{
    if (!m_spWhiteBoard.isNull()) {
        m_spWhiteBoard->CancelPdfDownload();
    }
    // The failure frame goes up at once, without waiting for the board to confirm the cancel, and
    // also when there is no board.
    m_status->ShowLoadFailed();
}

// The refresh button has two meanings. While the manual download frame is up it drops the local
// copies and downloads the PDF again; otherwise it asks over the bus for a CDN switch.
void QtWBWidget::slotWBRefresh()
{
    if (m_status->ManualShown()) {
        const QString temp = m_strPdfPath + QStringLiteral(".tmp");
        // Both the partial file and the finished one go, book.pdf.tmp and then book.pdf, before
        // the retry starts, so that it meets no leftovers.
        for (const QString& path : {temp, m_strPdfPath}) {
            if (path.isEmpty() || !QFile::exists(path)) {
                continue;
            }
            // Deletion is limited to the course folders. A file elsewhere is kept and logged, and
            // the retry still goes ahead.
            if (!WBBookFiles::IsInsideCourseFolders(path)) {
                QZ_LOG(LogLevel::Error,
                       QStringLiteral("refresh keeps %1: not in the course folders").arg(path));
                continue;
            }
            QFile::remove(path);
        }
        if (!m_spWhiteBoard.isNull()) {
            m_spWhiteBoard->RetryCourseDownload();
        }
        m_status->ShowLoading();
        return;
    }
    emit BroadcastSignalManager::GetInstance()->signal_IWBWindowCallback_OnWBSwitchCdn();
}

// Yields the book's address, moved to the first host in the course's list if that differs. Without
// a course url is left as it came, so callers pass in an empty string and read empty as no link.
void QtWBWidget::GetPDFDownloadUrl(QString& url) const
{
    if (m_spCourse == nullptr) {
        return;
    }
    IQZBookPDF* book = WBBookFiles::CurrentPdfBook(m_spCourse);
    const QString bookUrl = book != nullptr ? book->GetBookUrl() : QString();
    if (bookUrl.isEmpty()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("CWBWindow::OnClickPdfManualDownload Url is empty"));
        url.clear();
        return;
    }
    url = bookUrl;
    QList<QSharedPointer<IQZCourseHost>> hosts;
    m_spCourse->GetHostList(1, hosts);
    if (hosts.isEmpty() || hosts.first().isNull()) {
        return;
    }
    const QString host = hosts.first()->GetHost();
    // Host names do not depend on case, so a difference in case alone keeps the book's address
    // unchanged.
    if (!host.isEmpty() && host.compare(WBBookFiles::HostOf(bookUrl), Qt::CaseInsensitive) != 0) {
        // Only the host part: the same text elsewhere in the address stays.
        url = WBBookFiles::WithHost(bookUrl, host);
    }
}

void QtWBWidget::SetDesktopOpener(DesktopOpener opener)
{
    Opener() = std::move(opener);
}

void QtWBWidget::slotPdfManualDownload()
{
    QString url;
    GetPDFDownloadUrl(url);
    if (url.isEmpty()) {
        return;
    }
    const QUrl link(url);
    // The desktop would pass other schemes, such as file, to whatever program is registered for
    // them. QUrl gives the scheme in lower case, so HTTPS passes too, while an address without a
    // scheme is refused.
    if (link.scheme() != QLatin1String("http") && link.scheme() != QLatin1String("https")) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("manual download link is not http(s), not opened: %1").arg(url));
        return;
    }
    if (!Opener()(link)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("the desktop could not open %1").arg(url));
    }
}

void QtWBWidget::slotPdfManualCopyLink()
{
    QString url;
    GetPDFDownloadUrl(url);
    if (url.isEmpty()) {
        return;
    }
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(url);
    m_status->ShowCopyTip();
}

void QtWBWidget::slotShowErrPage()
{
    if (m_spCourse == nullptr) {
        return;
    }
    m_status->ShowError();
    ShowBoard(false);
}

void QtWBWidget::slotShowH5Loading()
{
    m_status->ShowH5Loading();
    ShowBoard(false);
}

void QtWBWidget::slotHideH5Loading()
{
    // The board is shown before the loading frame goes, the reverse of slotShowH5Loading, so the
    // area is not left empty in between.
    ShowBoard(true);
    m_status->HideH5Loading();
}

void QtWBWidget::slotHideDownloadWin()
{
    m_status->HideDownload();
}

void QtWBWidget::slotShowCrashPage(int)
{
    if (m_spWhiteBoard.isNull()) {
        return;
    }
    m_status->ShowCrash();
    ShowBoard(false);
}

void QtWBWidget::slotClickedLoadCrashBeforePage()
{
    m_status->CrashRestarting();
    // A PDF board is reloaded through this widget's own signal; every other type takes the same
    // bus signal as a plain refresh.
    if (m_nBoardType != WBBoardPdf) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("h5 click crash button restart room"));
        emit BroadcastSignalManager::GetInstance()->signal_IWBWindowCallback_OnWBSwitchCdn();
    } else {
        QZ_LOG(LogLevel::Plain, QStringLiteral("pdf click crash button refresh teach"));
        emit emitLoadCrashBeforePage();
    }
}

// Ends the restarting state set by the crash button: 0 means failure and leaves the board hidden,
// any other value brings it back.
void QtWBWidget::slotCompressRes(int res)
{
    if (res == 0) {
        m_status->CrashRestartFailed();
        return;
    }
    m_status->CrashRestarted();
    ShowBoard(true);
}

void QtWBWidget::slotH5DownloadProgress(QString strProgress)
{
    m_status->SetDownloadProgress(strProgress);
}

void QtWBWidget::slotH5DownloadComplete(bool ok)
{
    if (m_bookChange->IsChangingBook() && ok) {
        // The teacher's report goes with its key 81 (ChangeBookTea).
        QZ_LOG(LogLevel::Plain, QStringLiteral("*** PDF 下载成功***"));
    }
    OnH5DownloadComplete(ok);
}

void QtWBWidget::OnH5DownloadComplete(bool ok)
{
    if (!ok) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("PDF DownLoad Fail  SDKFileName=%1").arg(m_strPdfPath));
        m_status->ShowLoadFailed();
        return;
    }
    // The path is taken afresh from the current book, since the book may have changed; with no PDF
    // book the earlier path stays in use.
    if (IQZBookPDF* book = WBBookFiles::CurrentPdfBook(m_spCourse)) {
        m_strPdfPath = WBBookFiles::LocalPath(book);
    }
    m_status->HideLoading();
    m_status->frame_manual->hide();
    // A reported success is not enough: if the file is missing, the failure frame is shown and no
    // board is created.
    if (!m_strPdfPath.isEmpty() && QFile::exists(m_strPdfPath)) {
        if (!m_spWhiteBoard.isNull()) {
            m_spWhiteBoard->CreateWB();
        }
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("PDF download err,not exist!!!"));
    m_status->ShowLoadFailed();
}

void QtWBWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (WBPdfDrop::Accepts(m_nBoardType)) {
        // Qt delivers the drop only if the drag was accepted here, so other board types never get
        // that far.
        event->acceptProposedAction();
    }
}

void QtWBWidget::dropEvent(QDropEvent* event)
{
    if (WBPdfDrop::Accepts(m_nBoardType)) {
        WBPdfDrop::Drop(event->mimeData(), m_spWhiteBoard.data());
    }
}

void QtWBWidget::slotRuduDotLoadTime() {}
