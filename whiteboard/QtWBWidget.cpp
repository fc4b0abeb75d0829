#include "QtWBWidget.h"

#include "QZWhiteBoardBase.h"
#include "WBBookFiles.h"
#include "bus/BroadcastSignalManager.h"
#include "config/ConfigManager.h"
#include "log/LogManager.h"
#include "records/IQZBook.h"
#include "records/IQZCourse.h"
#include "records/IQZCourseHost.h"
#include "widgets/Toast.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMovie>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

namespace {
QtWBWidget::DesktopOpener& Opener()
{
    static QtWBWidget::DesktopOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

constexpr int kCopyTipMs = 5000;
constexpr int kDropTipMs = 2000;

QFrame* MakeFrame(const char* name, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    return frame;
}

QPushButton* MakeButton(const char* name, const QString& text, QSize size, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setMinimumSize(size);
    button->setMaximumSize(size);
    return button;
}

QLabel* MakeLabel(const char* name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}
} // namespace

QtWBWidget::QtWBWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("widget_whiteboard"));
    m_pTranslator = new QTranslator(this);
    const QString lang = ConfigManager::GetInstance()->GetLang();
    QString code = lang;
    if (lang != QLatin1String("En") && lang != QLatin1String("Cn")) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no whiteboard texts for language %1, English used").arg(lang));
        code = QStringLiteral("En");
    }
    m_pTranslator->load(QStringLiteral(":/qm/Resources/lang/WhiteBoardQt_%1.qm").arg(code), QString(),
                        QString(), QString());
    QApplication::installTranslator(m_pTranslator);
    BuildLayout();

    auto* loading = new QMovie(QStringLiteral(":/images/Resources/loading.gif"), QByteArray(), this);
    label_loading->setMovie(loading);
    connect(loading, &QMovie::finished, this, &QtWBWidget::slotAmimate);
    loading->start();
    auto* h5Loading = new QMovie(QStringLiteral(":/images/Resources/h5loading.gif"), QByteArray(), this);
    label_h5_loading->setMovie(h5Loading);
    h5Loading->start();

    frame_loading->show();
    frame_manual->show();
    frame_h5_loading->hide();
    frame_load_failed->hide();
    crash_frame_loading->hide();
    label_copy_tip->hide();
    setAcceptDrops(true);
}

QtWBWidget::~QtWBWidget()
{
    QApplication::removeTranslator(m_pTranslator);
    m_spCourse = nullptr;
}

void QtWBWidget::BuildLayout()
{
    setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    auto* top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout"));
    top->setSpacing(0);
    top->setContentsMargins(0, 0, 0, 0);

    widget_container = new QWidget(this);
    widget_container->setObjectName(QStringLiteral("widget_container"));
    auto* containerLayout = new QVBoxLayout(widget_container);
    containerLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    containerLayout->setSpacing(0);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    top->addWidget(widget_container);

    frame_status = MakeFrame("frame_status", widget_container);
    frame_status->setFrameShape(QFrame::StyledPanel);
    frame_status->setFrameShadow(QFrame::Raised);
    containerLayout->addWidget(frame_status);
    auto* statusRow = new QHBoxLayout(frame_status);
    statusRow->setSpacing(0);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->addStretch();
    auto* column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("verticalLayout_4"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    statusRow->addLayout(column);
    statusRow->addStretch();

    frame_loading = MakeFrame("frame_loading", frame_status);
    frame_loading->setFixedHeight(150);
    auto* loadingRows = new QVBoxLayout(frame_loading);
    loadingRows->setSpacing(6);
    loadingRows->setContentsMargins(11, 11, 11, 11);
    label_loading = MakeLabel("label_loading", QString(), frame_loading);
    label_loading->setFixedSize(55, 13);
    label_load_process = MakeLabel("label_load_process", QString(), frame_loading);
    label_load_process->setMinimumWidth(100);
    label_load_process->setAlignment(Qt::AlignCenter);
    button_cancel_download_pdf =
        MakeButton("button_cancel_download_pdf", tr("#TIP_CANCEL"), {102, 30}, frame_loading);
    loadingRows->addWidget(label_loading, 0, Qt::AlignCenter);
    loadingRows->addWidget(label_load_process, 0, Qt::AlignCenter);
    loadingRows->addWidget(button_cancel_download_pdf, 0, Qt::AlignCenter);
    connect(button_cancel_download_pdf, &QPushButton::clicked, this, &QtWBWidget::slotPdfDownloadCancel);

    frame_load_failed = MakeFrame("frame_load_failed", frame_status);
    frame_load_failed->setFixedHeight(200);
    auto* failedRow = new QHBoxLayout(frame_load_failed);
    failedRow->setSpacing(6);
    failedRow->setContentsMargins(11, 11, 11, 11);
    auto* failedGrid = new QGridLayout();
    failedGrid->setSpacing(6);
    failedRow->addLayout(failedGrid);
    label_img = MakeLabel("label_img", QString(), frame_load_failed);
    label_img->setFixedSize(92, 76);
    label_img->setStyleSheet(QStringLiteral("background-image: url(:/images/Resources/download_error.png);"));
    label_load_failed = MakeLabel("label_load_failed", tr("#TIP_PDF_LOADFAIL"), frame_load_failed);
    label_load_failed->setAlignment(Qt::AlignCenter);
    button_refresh = MakeButton("button_refresh", tr("#TIP_REFRESH"), {102, 30}, frame_load_failed);
    failedGrid->addWidget(label_img, 0, 0, Qt::AlignCenter);
    failedGrid->addWidget(label_load_failed, 1, 0, Qt::AlignCenter);
    failedGrid->addWidget(button_refresh, 2, 0, Qt::AlignCenter);
    connect(button_refresh, &QPushButton::clicked, this, &QtWBWidget::slotWBRefresh);

    frame_h5_loading = MakeFrame("frame_h5_loading", frame_status);
    frame_h5_loading->setFixedHeight(111);
    auto* h5Row = new QHBoxLayout(frame_h5_loading);
    h5Row->setSpacing(6);
    h5Row->setContentsMargins(11, 11, 11, 11);
    label_h5_loading = MakeLabel("label_h5_loading", QString(), frame_h5_loading);
    label_h5_loading->setFixedSize(100, 100);
    h5Row->addWidget(label_h5_loading);

    frame_manual = MakeFrame("frame_manual", frame_status);
    frame_manual->setFixedSize(533, 116);
    frame_manual->setStyleSheet(
        QStringLiteral("#frame_manual{background-image: url(:/images/Resources/wb_manual_bg.png);"
                       "background-position: center; background-repeat: no-repeat;}"));
    auto* manualRow = new QHBoxLayout(frame_manual);
    manualRow->setSpacing(0);
    manualRow->setContentsMargins(100, 0, 0, 0);
    auto* manualColumn = new QVBoxLayout();
    manualColumn->setSpacing(15);
    manualColumn->setContentsMargins(0, 0, 0, 0);
    manualRow->addLayout(manualColumn);
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    label_img2 = MakeLabel("label_img2", QString(), frame_manual);
    label_img2->setFixedSize(20, 18);
    label_img2->setStyleSheet(QStringLiteral("background-image: url(:/images/Resources/tip_skill.png);"));
    label_manual_title = MakeLabel("label_manual_title", tr("#TIP_WB_SKILL"), frame_manual);
    label_manual_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleRow->addWidget(label_img2);
    titleRow->addWidget(label_manual_title);
    manualColumn->addLayout(titleRow);
    label_3 = MakeLabel("label_3", tr("#TIP_WB_MANUAL"), frame_manual);
    label_3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_3->setWordWrap(true);
    manualColumn->addWidget(label_3);
    auto* buttonsRow = new QHBoxLayout();
    buttonsRow->setSpacing(15);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    button_download = MakeButton("button_download", tr("#TIP_WB_MANUAL_DOWNLOAD"), {148, 30}, frame_manual);
    button_copylink = MakeButton("button_copylink", tr("#TIP_WB_MANUAL_COPY"), {148, 30}, frame_manual);
    buttons->addWidget(button_download);
    buttons->addWidget(button_copylink);
    buttonsRow->addLayout(buttons);
    label_copy_tip = MakeLabel("label_copy_tip", tr("#TIP_COPIED"), frame_manual);
    label_copy_tip->setAlignment(Qt::AlignCenter);
    buttonsRow->addWidget(label_copy_tip);
    buttonsRow->addStretch();
    manualColumn->addLayout(buttonsRow);
    connect(button_download, &QPushButton::clicked, this, &QtWBWidget::slotPdfManualDownload);
    connect(button_copylink, &QPushButton::clicked, this, &QtWBWidget::slotPdfManualCopyLink);

    crash_frame_loading = MakeFrame("crash_frame_loading", frame_status);
    crash_frame_loading->setFixedHeight(200);
    auto* crashRow = new QHBoxLayout(crash_frame_loading);
    crashRow->setSpacing(6);
    crashRow->setContentsMargins(11, 11, 11, 11);
    crash_btn_loading = new QPushButton(QStringLiteral("refresh"), crash_frame_loading);
    crash_btn_loading->setObjectName(QStringLiteral("crash_btn_loading"));
    crash_btn_loading->setFlat(true);
    crash_btn_loading->setMinimumSize(160, 60);
    crash_btn_loading->setMaximumSize(200, 60);
    crashRow->addWidget(crash_btn_loading);
    connect(crash_btn_loading, &QPushButton::clicked, this, &QtWBWidget::slotClickedLoadCrashBeforePage);

    column->addWidget(frame_loading);
    column->addWidget(frame_load_failed);
    column->addWidget(frame_h5_loading);
    column->addWidget(frame_manual);
    column->addWidget(crash_frame_loading);
}

void QtWBWidget::SetWhiteBoardInfo(bool teacher, IQZCourse* course, IQZUser* user, QZWhiteBoardBase* board)
{
    m_spCourse = course;
    m_pUser = user;
    m_bTeacher = teacher;
    if (!m_spWhiteBoard.isNull()) {
        disconnect(m_spWhiteBoard.data(), &QZWhiteBoardBase::signChangeH5Book, this,
                   &QtWBWidget::slotH5ChangeBook);
    }
    m_spWhiteBoard = board;
    if (board != nullptr) {
        disconnect(board, &QZWhiteBoardBase::signChangeH5Book, this, &QtWBWidget::slotH5ChangeBook);
        connect(board, &QZWhiteBoardBase::signChangeH5Book, this, &QtWBWidget::slotH5ChangeBook);
    }
}

void QtWBWidget::AddWhiteBoard(QWidget* board)
{
    if (layout() != nullptr && board != nullptr) {
        layout()->addWidget(board);
    }
}

bool QtWBWidget::ChangePDFCourse(const LISTITMDATA*)
{
    QZ_LOG(LogLevel::Warning, QStringLiteral("book changes are not available yet"));
    return false;
}

bool QtWBWidget::ResetDefaultPDFCourse()
{
    QZ_LOG(LogLevel::Warning, QStringLiteral("book changes are not available yet"));
    return false;
}

bool QtWBWidget::TeacherChangePDFCourse(const LISTITMDATA*)
{
    QZ_LOG(LogLevel::Warning, QStringLiteral("book changes are not available yet"));
    return false;
}

void QtWBWidget::ShowBoard(bool show)
{
    if (!m_spWhiteBoard.isNull()) {
        m_spWhiteBoard->ShowWB(show);
    }
}

void QtWBWidget::ShowLoading()
{
    frame_loading->show();
    crash_frame_loading->hide();
    frame_load_failed->hide();
}

void QtWBWidget::ShowLoadFailed()
{
    frame_load_failed->show();
    frame_loading->hide();
}

void QtWBWidget::HideLoading()
{
    frame_loading->hide();
    frame_load_failed->hide();
    crash_frame_loading->hide();
}

void QtWBWidget::slotPdfDownloadCancel()
{
    if (!m_spWhiteBoard.isNull()) {
        m_spWhiteBoard->CancelPdfDownload();
    }
    ShowLoadFailed();
}

void QtWBWidget::slotWBRefresh()
{
    if (!frame_manual->isHidden()) {
        const QString temp = m_strPdfPath + QStringLiteral(".tmp");
        for (const QString& path : {temp, m_strPdfPath}) {
            if (path.isEmpty() || !QFile::exists(path)) {
                continue;
            }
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
        ShowLoading();
        return;
    }
    emit BroadcastSignalManager::GetInstance()->signal_IWBWindowCallback_OnWBSwitchCdn();
}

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
    label_copy_tip->show();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &QtWBWidget::slotCopyTipTimeout);
    timer->start(kCopyTipMs);
}

void QtWBWidget::slotCopyTipTimeout()
{
    label_copy_tip->hide();
    if (auto* timer = qobject_cast<QTimer*>(sender())) {
        timer->stop();
        timer->deleteLater();
    }
}

void QtWBWidget::slotShowErrPage()
{
    if (m_spCourse == nullptr) {
        return;
    }
    widget_container->show();
    frame_status->show();
    frame_load_failed->show();
    ShowBoard(false);
    frame_manual->hide();
    frame_loading->hide();
    frame_h5_loading->hide();
    crash_frame_loading->hide();
}

void QtWBWidget::slotShowH5Loading()
{
    widget_container->show();
    frame_status->show();
    frame_h5_loading->show();
    ShowBoard(false);
    frame_loading->hide();
    frame_load_failed->hide();
    frame_manual->hide();
    crash_frame_loading->hide();
}

void QtWBWidget::slotHideH5Loading()
{
    ShowBoard(true);
    frame_h5_loading->hide();
    frame_status->hide();
    widget_container->hide();
}

void QtWBWidget::slotHideDownloadWin()
{
    frame_manual->hide();
    frame_loading->hide();
    crash_frame_loading->hide();
    frame_load_failed->hide();
}

void QtWBWidget::slotShowCrashPage(int)
{
    if (m_spWhiteBoard.isNull()) {
        return;
    }
    widget_container->show();
    frame_status->show();
    crash_frame_loading->show();
    ShowBoard(false);
    frame_loading->hide();
    frame_load_failed->hide();
}

void QtWBWidget::slotClickedLoadCrashBeforePage()
{
    crash_btn_loading->setEnabled(false);
    crash_btn_loading->setText(QStringLiteral("Please don't close the classroom,\r\nloading ..."));
    if (m_nBoardType != WBBoardPdf) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("h5 click crash button restart room"));
        emit BroadcastSignalManager::GetInstance()->signal_IWBWindowCallback_OnWBSwitchCdn();
    } else {
        QZ_LOG(LogLevel::Plain, QStringLiteral("pdf click crash button refresh teach"));
        emit emitLoadCrashBeforePage();
    }
}

void QtWBWidget::slotCompressRes(int res)
{
    if (res == 0) {
        crash_btn_loading->setText(QStringLiteral("load fail"));
        return;
    }
    crash_btn_loading->setEnabled(true);
    crash_btn_loading->setText(QStringLiteral("refresh"));
    crash_frame_loading->hide();
    frame_status->hide();
    widget_container->hide();
    ShowBoard(true);
}

void QtWBWidget::slotAmimate()
{
    if (auto* movie = qobject_cast<QMovie*>(sender())) {
        movie->start();
    }
}

void QtWBWidget::slotH5DownloadProgress(QString strProgress)
{
    label_load_process->setText(tr("#DOWNLOAD_PROGRESS_PERCENT").arg(strProgress));
}

void QtWBWidget::slotH5DownloadComplete(bool ok)
{
    OnH5DownloadComplete(ok);
}

void QtWBWidget::OnH5DownloadComplete(bool ok)
{
    if (!ok) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("PDF DownLoad Fail  SDKFileName=%1").arg(m_strPdfPath));
        ShowLoadFailed();
        return;
    }
    if (IQZBookPDF* book = WBBookFiles::CurrentPdfBook(m_spCourse)) {
        m_strPdfPath = WBBookFiles::LocalPath(book);
    }
    HideLoading();
    frame_manual->hide();
    if (!m_strPdfPath.isEmpty() && QFile::exists(m_strPdfPath)) {
        if (!m_spWhiteBoard.isNull()) {
            m_spWhiteBoard->CreateWB();
        }
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("PDF download err,not exist!!!"));
    ShowLoadFailed();
}

void QtWBWidget::slotH5DownloadChangeBook(bool) {}

void QtWBWidget::slotStuPdfDownloadComplete(bool) {}

void QtWBWidget::slotWaitConfirmTimeOut() {}

void QtWBWidget::slotRuduDotLoadTime() {}

void QtWBWidget::slotWBSyncMediaData(unsigned short) {}

void QtWBWidget::slotH5ChangeBook(ListItmData) {}

void QtWBWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_nBoardType == WBBoardPdf) {
        event->acceptProposedAction();
    }
}

void QtWBWidget::dropEvent(QDropEvent* event)
{
    if (m_nBoardType != WBBoardPdf || event->mimeData() == nullptr) {
        return;
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        return;
    }
    const QString path = urls.first().toLocalFile();
    if (path.isEmpty()) {
        return;
    }
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        if (!m_spWhiteBoard.isNull()) {
            m_spWhiteBoard->CancelPdfDownload();
            m_spWhiteBoard->SetLocalPdf(path);
            m_spWhiteBoard->EnsureWebBrowser();
        }
        return;
    }
    Toast::showTip(tr("#TIP_PDFDROP"), kDropTipMs, nullptr);
}
