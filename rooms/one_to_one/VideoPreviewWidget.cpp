#include "VideoPreviewWidget.h"

#include "RecordingUpload.h"
#include "UploadProgressDialog.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "qzcef/QZCefQt.h"
#include "room_ui/MessageDialog.h"
#include "widgets/RoomBox.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kEdge = 12;
constexpr int kPromptHeight = 36;
constexpr int kBarHeight = 56;
// "file:///..." of a local path, every character outside the URL's own set
// percent-encoded (spaces, quotes and angle brackets among them).
QString FileUrl(const QString& path)
{
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl::fromLocalFile(slashed).toString(QUrl::FullyEncoded);
}

QString PlaceholderHtml()
{
    return QStringLiteral(
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n<title>Video Preview</title>\n"
        "<style>\nbody{margin:0;padding:0;background:#000;display:flex;align-items:center;"
        "justify-content:center;height:100vh;font-family:Arial,sans-serif;color:#666;}\n"
        "p{text-align:center;}\n</style>\n</head>\n<body>\n<p>No video loaded</p>\n</body>\n</html>\n");
}

} // namespace

VideoPreviewWidget::VideoPreviewWidget(QWidget* parent, bool showControls, bool stayOnTop)
    : QWidget(parent), m_showControls(showControls), m_stayOnTop(stayOnTop)
{
    setAutoFillBackground(false);
    setObjectName(QStringLiteral("videoPreviewWidget"));
    UpdateWindowFlags();
    if (m_showControls) {
        CreatePromptLabel();
        CreateControlButtons();
    }
}

VideoPreviewWidget::~VideoPreviewWidget()
{
    qDebug() << "[VideoPreviewWidget] Destructor called";
    delete m_tempDir;
    m_tempDir = nullptr;
    if (m_browser) {
        m_browser->CloseBrowser();
    }
}

QZCefQt* VideoPreviewWidget::Browser() const
{
    return m_browser;
}

QPushButton* VideoPreviewWidget::ReRecordButton() const
{
    return m_reRecordButton;
}

QPushButton* VideoPreviewWidget::SubmitButton() const
{
    return m_submitButton;
}

const QStringList& VideoPreviewWidget::SupportedVideoExtensions()
{
    static const QStringList kExtensions{QStringLiteral("mp4"),  QStringLiteral("avi"), QStringLiteral("mkv"),
                                         QStringLiteral("mov"),  QStringLiteral("flv"), QStringLiteral("wmv"),
                                         QStringLiteral("webm"), QStringLiteral("m4v")};
    return kExtensions;
}

QString VideoPreviewWidget::GetMimeType(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("webm")) {
        return QStringLiteral("video/webm");
    }
    if (suffix == QLatin1String("avi")) {
        return QStringLiteral("video/x-msvideo");
    }
    if (suffix == QLatin1String("mkv")) {
        return QStringLiteral("video/x-matroska");
    }
    if (suffix == QLatin1String("mov")) {
        return QStringLiteral("video/quicktime");
    }
    if (suffix == QLatin1String("flv")) {
        return QStringLiteral("video/x-flv");
    }
    if (suffix == QLatin1String("wmv")) {
        return QStringLiteral("video/x-ms-wmv");
    }
    return QStringLiteral("video/mp4");
}

QString VideoPreviewWidget::VolumeScript(int volume)
{
    const double share = qBound(0, volume, 100) / 100.0;
    return QStringLiteral("if(videoElement){videoElement.volume=%1;}").arg(QString::number(share, 'g', 6));
}

QString VideoPreviewWidget::MakeUploadToken(qint64 seconds)
{
    return RecordingUpload::MakeUploadToken(seconds);
}

void VideoPreviewWidget::UpdateWindowFlags()
{
    if (m_stayOnTop) {
        setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    } else {
        setWindowFlags(windowFlags() & ~Qt::WindowStaysOnTopHint);
    }
    qDebug() << "[VideoPreviewWidget] Window flags updated, stayOnTop:" << m_stayOnTop;
}

void VideoPreviewWidget::CreatePromptLabel()
{
    m_promptLabel = new QLabel(tr("Please preview your recorded video and confirm before submitting!"), this);
    m_promptLabel->setAlignment(Qt::AlignCenter);
    m_promptLabel->setWordWrap(true);
    m_promptLabel->setTextFormat(Qt::PlainText);
    m_promptLabel->setStyleSheet(
        QStringLiteral("color:#FFFFFF;font-size:14px;font-weight:500;padding:8px 16px;"));
    m_promptLabel->setFixedHeight(kPromptHeight);
    const QRect r = rect();
    m_promptLabel->setGeometry(r.x() + kEdge, r.y() + r.height() - kBarHeight - kPromptHeight - kEdge,
                               r.width() - 2 * kEdge, kPromptHeight);
    m_promptLabel->show();
    m_promptLabel->raise();
    qDebug() << "[VideoPreviewWidget] Prompt label created";
}

void VideoPreviewWidget::CreateControlButtons()
{
    m_controlBar = new QWidget(this);
    auto* layout = new QHBoxLayout(m_controlBar);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    m_reRecordButton = new QPushButton(tr("Re-record"), m_controlBar);
    m_submitButton = new QPushButton(tr("Submit"), m_controlBar);
    m_reRecordButton->setObjectName(QStringLiteral("reRecordButton"));
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    for (QPushButton* button : {m_reRecordButton.data(), m_submitButton.data()}) {
        button->setFixedSize(128, 36);
    }
    m_reRecordButton->setStyleSheet(QStringLiteral(
        "QPushButton{color:#FFFFFF;background-color:rgba(255,255,255,26);font-size:14px;font-weight:400;"
        "border:none;border-radius:18px;}"
        "QPushButton:hover{background-color:rgba(255,255,255,38);}"
        "QPushButton:pressed{background-color:rgba(255,255,255,51);}"));
    m_submitButton->setStyleSheet(
        QStringLiteral("QPushButton{color:#000000;background-color:#FFE83C;font-size:14px;font-weight:400;"
                       "border:none;border-radius:18px;}"
                       "QPushButton:hover{background-color:#FFD700;}"
                       "QPushButton:pressed{background-color:#FFC700;}"));
    layout->addStretch();
    layout->addWidget(m_reRecordButton);
    layout->addSpacing(40);
    layout->addWidget(m_submitButton);
    layout->addStretch();
    m_controlBar->setFixedHeight(kBarHeight);
    const QRect r = rect();
    m_controlBar->setGeometry(r.x() + kEdge, r.y() + r.height() - kBarHeight - kEdge, r.width() - 2 * kEdge,
                              kBarHeight);
    m_controlBar->show();
    m_controlBar->raise();
    connect(m_reRecordButton, &QPushButton::clicked, this, &VideoPreviewWidget::onReRecordClicked,
            Qt::UniqueConnection);
    connect(m_submitButton, &QPushButton::clicked, this, &VideoPreviewWidget::onUploadVideoClicked,
            Qt::UniqueConnection);
    qDebug() << "[VideoPreviewWidget] Control buttons created";
}

void VideoPreviewWidget::PlaceBrowser()
{
    const QRect r = rect();
    const int p = (m_showControls && m_promptLabel) ? kPromptHeight : 0;
    const int b = (m_showControls && m_controlBar != nullptr) ? kBarHeight : 0;
    if (m_browser) {
        m_browser->setGeometry(r.x() + kEdge, r.y() + kEdge, r.width() - 2 * kEdge,
                               r.height() - p - b - 2 * kEdge);
        m_browser->raise();
    }
    if (m_promptLabel && m_showControls) {
        m_promptLabel->setGeometry(r.x() + kEdge, r.y() + r.height() - b - p - kEdge, r.width() - 2 * kEdge,
                                   p);
        m_promptLabel->raise();
    }
    if (m_controlBar != nullptr && m_showControls) {
        m_controlBar->setGeometry(r.x() + kEdge, r.y() + r.height() - b - kEdge, r.width() - 2 * kEdge, b);
        m_controlBar->raise();
    }
}

void VideoPreviewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceBrowser();
}

void VideoPreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 178));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(51, 51, 51));
    painter.drawRoundedRect(rect(), 16, 16);
}

void VideoPreviewWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_browser && !m_browserReady) {
        QZ_LOG(LogLevel::Info, QStringLiteral("VideoPreviewWidget::showEvent"));
        CreateBrowser();
    }
}

void VideoPreviewWidget::closeEvent(QCloseEvent* event)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("VideoPreviewWidget::closeEvent"));
    if (m_browser) {
        m_browser->CloseBrowser();
    }
    QWidget::closeEvent(event);
}

bool VideoPreviewWidget::CreateBrowser()
{
    if (m_browser) {
        qDebug() << "[VideoPreviewWidget] Browser already created";
        return true;
    }
    m_browser = new QZCefQt(this);
    connect(m_browser, &QZCefQt::OnBrowserCreated, this, &VideoPreviewWidget::slotBrowserCreated);
    connect(m_browser, &QZCefQt::OnLoadEnd, this, &VideoPreviewWidget::slotLoadEnd);
    connect(m_browser, &QZCefQt::OnJsCallCPlus, this, &VideoPreviewWidget::slotJSCallCPlus);
    connect(m_browser, &QZCefQt::emitRenderProcessTerminated, this,
            &VideoPreviewWidget::slotRenderProcessTerminated);
    connect(m_browser, &QZCefQt::OnBrowserCloseComplete, this, &VideoPreviewWidget::slotBrowserCloseComplete);
    connect(m_browser, &QZCefQt::OnLoadError, this, &VideoPreviewWidget::slotLoadError);

    if (m_tempDir == nullptr) {
        m_tempDir = new QTemporaryDir();
    }
    if (!m_tempDir->isValid()) {
        qWarning() << "[VideoPreviewWidget] Failed to create temporary directory";
        delete m_tempDir;
        m_tempDir = nullptr;
        delete m_browser;
        m_browser = nullptr;
        return false;
    }
    const QString htmlPath = CreateTemporaryHtmlFile(BuildPreviewHtml(QString()));
    if (htmlPath.isEmpty()) {
        qWarning() << "[VideoPreviewWidget] Failed to create initial HTML file";
        return false;
    }
    m_browser->setParent(this);
    const bool created = m_browser->CreateBrowser(FileUrl(htmlPath), QStringLiteral("VideoPreview"), false);
    if (created) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("[VideoPreviewWidget] Browser creation initiated successfully"));
        PlaceBrowser();
        m_browser->show();
        m_browser->raise();
    }
    return created;
}

bool VideoPreviewWidget::ValidateVideoFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[VideoPreviewWidget] Video file does not exist:%1").arg(path));
        return false;
    }
    if (!info.isFile()) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("[VideoPreviewWidget] Path is not a file:%1").arg(path));
        return false;
    }
    const QString suffix = info.suffix().toLower();
    if (!SupportedVideoExtensions().contains(suffix)) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[VideoPreviewWidget] Unsupported video format::%1").arg(suffix));
        return false;
    }
    if (info.size() == 0) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("[VideoPreviewWidget] Video file is empty:%1").arg(path));
        return false;
    }
    if (!info.isReadable()) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[VideoPreviewWidget] Video file is not readable:%1").arg(path));
        return false;
    }
    return true;
}

QString VideoPreviewWidget::BuildPreviewHtml(const QString& path)
{
    if (path.isEmpty()) {
        return PlaceholderHtml();
    }
    // The address is percent-encoded, then escaped for the attribute it sits
    // in: a file name cannot end the attribute or add markup.
    const QString source =
        (FileUrl(path) + QStringLiteral("?t=") + QString::number(QDateTime::currentMSecsSinceEpoch()))
            .toHtmlEscaped();
    const QString type = GetMimeType(path);
    QString html;
    QTextStream out(&html);
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n"
        << "<meta http-equiv=\"Cache-Control\" content=\"no-cache, no-store, must-revalidate\">\n"
        << "<meta http-equiv=\"Pragma\" content=\"no-cache\">\n"
        << "<meta http-equiv=\"Expires\" content=\"0\">\n"
        << "<title>Video Preview</title>\n<style>\n"
        << "html,body{margin:0;padding:0;width:100%;height:100%;background:#000;overflow:hidden;}\n"
        << "#container{width:100%;height:100%;padding:8px;box-sizing:border-box;display:flex;"
        << "align-items:center;justify-content:center;}\n"
        << "#video{width:100%;height:100%;object-fit:contain;}\n"
        << "video::-webkit-media-controls-fullscreen-button{display:none;}\n"
        << "video::-webkit-media-controls-picture-in-picture-button{display:none;}\n"
        << ".error{color:#f44336;text-align:center;padding:20px;font-family:Arial,sans-serif;}\n"
        << "</style>\n</head>\n<body>\n<div id=\"container\">\n"
        << "<video id=\"video\" controls autoplay controlslist=\"nofullscreen nodownload noremoteplayback\" "
        << "disablepictureinpicture>\n"
        << "<source id=\"source\" src=\"" << source << "\" type=\"" << type << "\">\n"
        << "Your browser does not support the video tag.\n</video>\n</div>\n<script>\n"
        << "var videoElement = document.getElementById('video');\n"
        << "videoElement.volume = 1.0;\n"
        << "function report(obj) {\n"
        << "  if (typeof QzJs_get === 'function') { QzJs_get('videoEvent', JSON.stringify(obj)); }\n"
        << "}\n"
        << "var errorNames = {1: 'MEDIA_ERR_ABORTED', 2: 'MEDIA_ERR_NETWORK', 3: 'MEDIA_ERR_DECODE',\n"
        << "                  4: 'MEDIA_ERR_SRC_NOT_SUPPORTED'};\n"
        << "var errorShown = false;\n"
        << "function showError(code) {\n"
        << "  if (errorShown) { return; }\n"
        << "  errorShown = true;\n"
        << "  var m = errorNames[code] || 'Unknown error';\n"
        << "  report({event: 'error', message: m});\n"
        << "  var block = document.createElement('div');\n"
        << "  block.className = 'error';\n"
        << "  block.textContent = 'Error loading video: ' + m;\n"
        << "  var container = document.getElementById('container');\n"
        << "  container.innerHTML = '';\n"
        << "  container.appendChild(block);\n"
        << "}\n"
        << "videoElement.addEventListener('play', function () { report({event: 'play'}); });\n"
        << "videoElement.addEventListener('pause', function () { report({event: 'pause'}); });\n"
        << "videoElement.addEventListener('ended', function () { report({event: 'ended'}); });\n"
        << "videoElement.addEventListener('error', function () {\n"
        << "  showError(videoElement.error ? videoElement.error.code : 0);\n"
        << "});\n"
        // A failing <source> reports on itself, not on the element.
        << "document.getElementById('source').addEventListener('error', function () {\n"
        << "  showError(videoElement.error ? videoElement.error.code : 4);\n"
        << "});\n"
        << "videoElement.addEventListener('loadedmetadata', function () {\n"
        << "  console.log('video metadata loaded: ' + videoElement.duration + ' s');\n"
        << "});\n"
        << "</script>\n</body>\n</html>\n";
    out.flush();
    return html;
}

QString VideoPreviewWidget::CreateTemporaryHtmlFile(const QString& html)
{
    if (m_tempDir == nullptr || !m_tempDir->isValid()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[VideoPreviewWidget] Temporary directory not available"));
        return QString();
    }
    const QString name =
        QStringLiteral("video_preview_%1.html")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")));
    const QString path = m_tempDir->path() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[VideoPreviewWidget] Failed to create HTML file:%1").arg(path));
        return QString();
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream << html;
    stream.flush();
    file.close();
    QZ_LOG(LogLevel::Plain, QStringLiteral("[VideoPreviewWidget] Created HTML file:%1").arg(path));
    return path;
}

bool VideoPreviewWidget::LoadPage(const QString& htmlPath)
{
    if (!m_browser) {
        return false;
    }
    m_browser->LoadUrl(FileUrl(htmlPath), true);
    return true;
}

bool VideoPreviewWidget::LoadVideo(const QString& path)
{
    if (path.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[VideoPreviewWidget] Empty video file path"));
        return false;
    }
    if (!ValidateVideoFile(path)) {
        return false;
    }
    if (!m_browserReady) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[VideoPreviewWidget] Browser not ready, pending video load:%1").arg(path));
        m_pendingVideo = path;
        if (!m_browser) {
            CreateBrowser();
        }
        return true;
    }
    const QString htmlPath = CreateTemporaryHtmlFile(BuildPreviewHtml(path));
    if (htmlPath.isEmpty()) {
        QZ_LOG(LogLevel::Info, QStringLiteral("htmlPath empty"));
        return false;
    }
    LoadPage(htmlPath);
    m_currentVideo = path;
    m_videoLoaded = true;
    QZ_LOG(LogLevel::Plain, QStringLiteral("[VideoPreviewWidget] Loading video:%1").arg(path));
    return true;
}

void VideoPreviewWidget::Play()
{
    if (!m_browser || !m_videoLoaded) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[VideoPreviewWidget] Cannot play: browser not ready or video not loaded:%1")
                   .arg(m_videoLoaded ? 1 : 0));
        return;
    }
    m_browser->CallJs(QStringLiteral("if(videoElement){videoElement.play();}"));
}

void VideoPreviewWidget::Pause()
{
    if (!m_browser || !m_videoLoaded) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("[VideoPreviewWidget] Cannot pause: browser not ready or video not loaded"));
        return;
    }
    m_browser->CallJs(QStringLiteral("if(videoElement){videoElement.pause();}"));
}

void VideoPreviewWidget::Stop()
{
    if (!m_browser || !m_videoLoaded) {
        return;
    }
    m_browser->CallJs(QStringLiteral("if(videoElement){videoElement.pause();videoElement.currentTime=0;}"));
}

void VideoPreviewWidget::SetVolume(int volume)
{
    m_volume = qBound(0, volume, 100);
    if (!m_browser || !m_videoLoaded) {
        return;
    }
    m_browser->CallJs(VolumeScript(m_volume));
}

void VideoPreviewWidget::ClearVideo()
{
    if (!m_browser) {
        return;
    }
    const QString htmlPath = CreateTemporaryHtmlFile(BuildPreviewHtml(QString()));
    if (!htmlPath.isEmpty()) {
        LoadPage(htmlPath);
    }
    m_currentVideo.clear();
    m_videoLoaded = false;
    QZ_LOG(LogLevel::Info, QStringLiteral("[VideoPreviewWidget] Video cleared"));
}

void VideoPreviewWidget::ReRecord()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("[VideoPreviewWidget] ReRecord called"));
    if (!m_currentVideo.isEmpty() && QFileInfo::exists(m_currentVideo)) {
        if (QFile::remove(m_currentVideo)) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("[VideoPreviewWidget] ReRecord called:%1").arg(m_currentVideo));
        } else {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("[VideoPreviewWidget] Failed to delete local video file:%1")
                       .arg(m_currentVideo));
        }
    }
    ClearVideo();
    emit reRecordClicked();
}

void VideoPreviewWidget::SetWindowSize(int w, int h)
{
    resize(w, h);
    qDebug() << "[VideoPreviewWidget] Window size set to:" << w << "x" << h;
}

void VideoPreviewWidget::SetShowControls(bool show)
{
    m_showControls = show;
    if (m_controlBar != nullptr) {
        m_controlBar->setVisible(show);
    }
}

void VideoPreviewWidget::SetStayOnTop(bool stayOnTop)
{
    if (m_stayOnTop == stayOnTop) {
        return;
    }
    m_stayOnTop = stayOnTop;
    const bool visible = isVisible();
    UpdateWindowFlags();
    if (visible) {
        show();
    }
    qDebug() << "[VideoPreviewWidget] SetStayOnTop:" << stayOnTop;
}

void VideoPreviewWidget::CenterWindow()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        qWarning() << "[VideoPreviewWidget] Cannot get primary screen";
        return;
    }
    const QRect area = screen->availableGeometry();
    const int x = (area.width() - width()) / 2 + area.x();
    const int y = (area.height() - height()) / 2 + area.y();
    move(x, y);
    qDebug() << "[VideoPreviewWidget] Window centered at:" << x << y;
}

void VideoPreviewWidget::ResizeByScreenRatio(double ratio)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        qWarning() << "[VideoPreviewWidget] Cannot get primary screen";
        return;
    }
    const double r = qBound(0.1, ratio, 1.0);
    const QRect area = screen->availableGeometry();
    const int w = qMax(static_cast<int>(area.width() * r), minimumWidth());
    const int h = qMax(static_cast<int>(area.height() * r), minimumHeight());
    resize(w, h);
    qDebug() << "[VideoPreviewWidget] Resized to:" << w << "x" << h << "(ratio:" << r << ")";
}

void VideoPreviewWidget::CenterAndResize(double ratio)
{
    ResizeByScreenRatio(ratio);
    CenterWindow();
    qDebug() << "[VideoPreviewWidget] Centered and resized with ratio:" << ratio;
}

void VideoPreviewWidget::slotBrowserCreated(QString strFlag)
{
    m_browserReady = true;
    QZ_LOG(LogLevel::Plain, QStringLiteral("[VideoPreviewWidget] Browser created:%1").arg(strFlag));
    emit browserReady();
    if (!m_pendingVideo.isEmpty()) {
        const QString pending = m_pendingVideo;
        m_pendingVideo.clear();
        LoadVideo(pending);
    }
}

void VideoPreviewWidget::slotLoadEnd(QString strUrl, bool main, int httpStatusCode)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("strUrl:%1,main:%2,httpStatusCode:%3").arg(strUrl).arg(main).arg(httpStatusCode));
    if (!main || httpStatusCode != 200) {
        return;
    }
    SetVolume(m_volume);
    if (m_videoLoaded) {
        emit videoLoaded(m_currentVideo);
    }
}

void VideoPreviewWidget::slotJSCallCPlus(QString strUrl, QString strId, QString strContent)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("strUrl:%1,strId:%2,strContent:%3").arg(strUrl, strId, strContent));
    if (strId != QLatin1String("videoEvent")) {
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = jsontext::Parse(strContent.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return;
    }
    const QJsonObject object = doc.object();
    const QString event = object.value(QStringLiteral("event")).toString();
    if (event == QLatin1String("play")) {
        emit playStateChanged(true);
    } else if (event == QLatin1String("pause") || event == QLatin1String("ended")) {
        emit playStateChanged(false);
    } else if (event == QLatin1String("error")) {
        emit videoLoadError(object.value(QStringLiteral("message")).toString());
    }
}

void VideoPreviewWidget::slotRenderProcessTerminated(int crash_num, int status, QString url)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral(
               "[VideoPreviewWidget] Render process terminated.Crash count url:%1,crash_num:%2,status:%3")
               .arg(url)
               .arg(crash_num)
               .arg(status));
    if (crash_num > 2 || m_currentVideo.isEmpty()) {
        emit videoLoadError(QStringLiteral("视频播放进程崩溃"));
        QZ_LOG(LogLevel::Info, QStringLiteral("video palyer process crash"));
        return;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("video palyer process crash < 3 retry"));
    LoadVideo(m_currentVideo);
}

void VideoPreviewWidget::slotBrowserCloseComplete()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("[VideoPreviewWidget] Browser close complete"));
    m_browserReady = false;
    m_videoLoaded = false;
}

void VideoPreviewWidget::slotLoadError(QString strUrl, bool bMain, int nError)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("strUrl:%1,bMain:%2,nErrror:%3").arg(strUrl).arg(bMain).arg(nError));
    if (bMain) {
        emit videoLoadError(QStringLiteral("页面加载失败，错误码：%1").arg(nError));
    }
}

void VideoPreviewWidget::onReRecordClicked()
{
    qDebug() << "[VideoPreviewWidget] Re-record button clicked";
    QTimer::singleShot(0, this, &VideoPreviewWidget::ReRecord);
}

void VideoPreviewWidget::onUploadVideoClicked()
{
    Pause();
    emit startUploadVideo();
    QZ_LOG(LogLevel::Info, QStringLiteral("[VideoPreviewWidget] Upload video button clicked"));
    RecordingUpload::PostAiTrainAction(RecordingUpload::kActionSubmitClicked);
    QTimer::singleShot(0, this, &VideoPreviewWidget::UploadVideo);
}

// ---------------------------------------------------------------- upload

void VideoPreviewWidget::UploadVideo()
{
    if (m_currentVideo.isEmpty() || !QFileInfo::exists(m_currentVideo)) {
        return;
    }
    UploadVideoInternal(m_currentVideo);
    emit uploadVideoClicked();
}

void VideoPreviewWidget::UploadVideoInternal(const QString& videoPath)
{
    auto* upload = new RecordingUpload(this);
    // This run's dialog: a retry's run brings its own.
    auto dialog = std::make_shared<QPointer<UploadProgressDialog>>();
    connect(upload, &RecordingUpload::starting, this, [this, dialog] {
        *dialog = new UploadProgressDialog(nullptr);
        MakeWindowModal(*dialog, window());
        (*dialog)->SetProgress(0);
        (*dialog)->show();
    });
    connect(upload, &RecordingUpload::progress, this, [dialog](int percent) {
        if (*dialog) {
            (*dialog)->SetProgress(percent);
        }
    });
    connect(upload, &RecordingUpload::finished, this,
            [this, upload, dialog](bool succeeded, const QString& address, const QString& fullOutput) {
                upload->deleteLater();
                CloseProgress(*dialog);
                OnUploadFinished(succeeded, address, fullOutput);
            });
    connect(upload, &RecordingUpload::startFailed, this, [this, upload, dialog] {
        upload->deleteLater();
        CloseProgress(*dialog);
        MessageDialog box(tr("Failed to start upload process. Would you like to retry?"), nullptr,
                          tr("Upload Failed"), tr("Cancel"), tr("Retry"), 240, false, 5);
        const RoomBoxAnswer answer = RunRoomDialog(this, &box);
        if (answer.Gone()) {
            return;
        }
        if (answer.button == 1) {
            UploadVideo();
        }
        emit uploadCompleted(false, QStringLiteral("Failed to start uploader"));
    });
    upload->Start(videoPath);
}

void VideoPreviewWidget::CloseProgress(UploadProgressDialog* dialog)
{
    if (dialog) {
        dialog->close();
        dialog->deleteLater();
    }
}

void VideoPreviewWidget::OnUploadFinished(bool succeeded, const QString& address, const QString& fullOutput)
{
    if (succeeded) {
        if (!m_currentVideo.isEmpty() && QFileInfo::exists(m_currentVideo)) {
            if (QFile::remove(m_currentVideo)) {
                QZ_LOG(
                    LogLevel::Plain,
                    QStringLiteral("VideoPreviewWidget] Local video file deleted after successful upload:%1")
                        .arg(m_currentVideo));
                ClearVideo();
            } else {
                QZ_LOG(LogLevel::Plain,
                       QStringLiteral("VideoPreviewWidget] Failed to delete local video file:%1")
                           .arg(m_currentVideo));
            }
        }
        RecordingUpload::PostAiTrainAction(RecordingUpload::kActionUploadSucceeded);
        MessageDialog box(
            tr("Your recording has been uploaded successfully. Please wait for the review results."), nullptr,
            tr("Upload Successful"), QString(), tr("Confirm"), 280, false, 5);
        box.setIcon(QStringLiteral(":/notice/res/image/notice/icon_right.png"));
        if (RunRoomDialog(this, &box).Gone()) {
            return;
        }
        QZ_LOG(LogLevel::Plain, QStringLiteral("VideoPreviewWidget] video url:%1").arg(address));
        RecordingUpload::ReportUploaded(address);
        emit uploadCompleted(true, address);
    } else {
        // Without a stored address nothing may be reported as uploaded: the
        // file stays for another try.
        QZ_LOG(LogLevel::Info, QStringLiteral("retry dialog"));
        RecordingUpload::ReportFailed(fullOutput);
        MessageDialog box(tr("Video upload failed, please check your network connection and try again"),
                          nullptr, tr("Video Upload Failed"), tr("Exit"), tr("Retry Upload"), 280, false, 5);
        box.setIcon(QStringLiteral(":/notice/res/image/notice/icon_error.png"));
        box.setLeftButtonTextColor(QStringLiteral("#666666"));
        const RoomBoxAnswer answer = RunRoomDialog(this, &box);
        if (answer.Gone()) {
            return;
        }
        if (answer.button == 1) {
            RecordingUpload::PostAiTrainAction(RecordingUpload::kActionFailedRetry);
            UploadVideo();
        } else {
            RecordingUpload::PostAiTrainAction(RecordingUpload::kActionFailedExit);
            emit existRoom();
        }
        emit uploadCompleted(false, QStringLiteral("Upload failed"));
    }
}
