/*
 * Drives the graphics check as a small state machine on top of an embedded browser. The page's
 * startGpuCheck vets the address, enters Checking and hands the address to the waiting view, which
 * creates or reuses the browser and starts two timers. Browser signals, calls from the test page
 * and the time-out are turned into loadSuccess or loadFailed, and the page maps these to
 * Confirming or Failed through setState, the place where views are switched, events sent and
 * stateChanged emitted. The waiting view's stored address ties late browser signals and page calls
 * to the current load, and reset() clears it.
 */
#include "device_check/GpuPage.h"

#include "app/BrowserPage.h"
#include "data/DataProvider.h"
#include "device_check/DeviceCheckData.h"
#include "device_check/DeviceCheckManager.h"
#include "log/LogManager.h"
#include "urls/QZUrlManager.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// How much of a page's call the log keeps.
constexpr int kLoggedCallChars = 256;

// The same origin as the test page: scheme, host and port.
bool SameOrigin(const QUrl& url, const QUrl& page)
{
    return url.isValid() && page.isValid() && url.scheme().compare(page.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(page.host(), Qt::CaseInsensitive) == 0 && url.port(-1) == page.port(-1);
}

// Keeps short text whole and marks a cut with the full length: 300 characters become the first 256
// followed by "... (300 characters)".
QString Bounded(const QString& text)
{
    // The arg() call applies to the suffix alone, so a percent sign in the page's text is not
    // taken for a place marker here.
    return text.size() <= kLoggedCallChars
               ? text
               : text.left(kLoggedCallChars) + QStringLiteral("... (%1 characters)").arg(text.size());
}

// Holder of the address set by SetTestPageAddress, made on first use. It is returned by reference
// so that the setter can write to it; empty means that the URL table decides.
QString& AddressOverride()
{
    static QString address;
    return address;
}

// Holder of the replacement browser maker. An empty function tests as false, which makes
// MakeBrowser fall back to the built-in browser.
MergeDeviceSettingGpuWaitingWidget::BrowserFactory& Factory()
{
    static MergeDeviceSettingGpuWaitingWidget::BrowserFactory factory;
    return factory;
}

// The program's embedded browser: the library's page widget, its calls
// made by name, its signals passed on.
class CefGpuTestBrowser : public GpuTestBrowser
{
public:
    CefGpuTestBrowser(QWidget* parent, BrowserPage* page) : GpuTestBrowser(parent), m_page(page)
    {
        // The page was made without a parent; from here this widget owns it and deletes it with
        // itself.
        page->setParent(this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        connect(page, &BrowserPage::OnLoadEnd, this, &GpuTestBrowser::OnLoadEnd);
        connect(page, &BrowserPage::OnLoadError, this, &GpuTestBrowser::OnLoadError);
        // Page calls on a later turn: their receivers may close the page.
        connect(page, &BrowserPage::OnJsCallCPlus, this, &GpuTestBrowser::OnJsCallCPlus,
                Qt::QueuedConnection);
        // This connection is matched by its text at run time, so the signature has to stay exact
        // on both sides. If it did not connect, onBrowserCreated would not run, the first address
        // would not be loaded and the check would end in the time-out.
        connect(page->Page(), SIGNAL(OnBrowserCreated(QString)), this, SIGNAL(OnBrowserCreated(QString)));
    }
    bool CreateBrowser(const QString& url, const QString& tag, bool offscreen) override
    {
        return m_page && m_page->CreateBrowser(url, tag, offscreen);
    }
    int LoadUrl(const QString& url, bool ignore404) override
    {
        return m_page ? m_page->LoadUrl(url, ignore404) : 0;
    }
    bool CloseBrowser() override { return m_page && m_page->CloseBrowser(); }

private:
    // Becomes null if the page widget is destroyed before this wrapper; the three calls above then
    // return false or 0 instead of reaching a dead object.
    QPointer<BrowserPage> m_page;
};

// A set factory takes precedence, even when it returns null. The caller has to accept a null
// result, which means that no page can be shown in this process.
GpuTestBrowser* MakeBrowser(QWidget* parent)
{
    if (Factory()) {
        return Factory()(parent);
    }
    BrowserPage* page = BrowserPage::Make(nullptr);
    if (page == nullptr) {
        return nullptr;
    }
    return new CefGpuTestBrowser(parent, page);
}

// Fits the picture inside width by height without distorting it, so one side may come out smaller
// than asked. The label has no parent until the caller puts it in a layout.
QLabel* Picture(const QString& name, int width, int height)
{
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(
        QPixmap(DcPicture(name)).scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return label;
}

} // namespace

// ------------------------------------------------------------ waiting view

MergeDeviceSettingGpuWaitingWidget::MergeDeviceSettingGpuWaitingWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(DcScaled(32), DcScaled(16), DcScaled(32), DcScaled(16));
    layout->setSpacing(0);

    m_status = new QLabel(QStringLiteral("Click \"Start Check\" to begin the GPU test."));
    m_status->setObjectName(QStringLiteral("gpu_status"));
    // Plain text keeps whatever is passed to setStatusText from being read as markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setStyleSheet(QStringLiteral("color:#1E1E1E; font-size:%1px;").arg(DcScaled(16)));
    layout->addWidget(m_status);
    layout->addSpacing(DcScaled(12));

    auto* progressRow = new QHBoxLayout;
    progressRow->setSpacing(DcScaled(8));
    progressRow->addStretch();
    m_bar = new QProgressBar;
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(DcScaled(8));
    m_bar->setMinimumWidth(DcScaled(480));
    // Needs m_bar to exist already, as the colour is applied through its style sheet.
    setBarColor(QStringLiteral("rgb(0,99,242)"));
    progressRow->addWidget(m_bar);
    m_percent = new QLabel(QStringLiteral("0%"));
    m_percent->setObjectName(QStringLiteral("gpu_percent"));
    m_percent->setFixedWidth(DcScaled(40));
    m_percent->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_percent->setStyleSheet(QStringLiteral("color:#666666; font-size:%1px;").arg(DcScaled(13)));
    progressRow->addWidget(m_percent);
    progressRow->addStretch();
    layout->addLayout(progressRow);
    layout->addSpacing(DcScaled(20));

    auto* content = new QHBoxLayout;
    content->setSpacing(DcScaled(20));
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("gpu_preview"));
    // The selector names this one frame, so the background and the rounded corners do not spread
    // to the labels inside it, which are QFrames too.
    frame->setStyleSheet(
        QStringLiteral("QFrame#gpu_preview{background:rgb(229,231,235); border-radius:%1px;}")
            .arg(DcScaled(8)));
    // (The preview and the reference side by side within the wizard's 908x664.)
    frame->setMinimumSize(DcScaled(470), DcScaled(260));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    // The order of the pages matters, since the code switches by index: 0 is the "not loaded"
    // picture, 1 the loading picture and 2 the browser, which onLoadEnd adds after the first good
    // load.
    m_preview = new QStackedWidget;
    frameLayout->addWidget(m_preview);
    auto* notLoadedPage = new QWidget;
    notLoadedPage->setStyleSheet(QStringLiteral("background:rgb(229,231,235);"));
    auto* notLoadedLayout = new QVBoxLayout(notLoadedPage);
    notLoadedLayout->setSpacing(DcScaled(12));
    notLoadedLayout->setAlignment(Qt::AlignCenter);
    m_notLoaded = Picture(QStringLiteral("gpu_un_load.png"), DcScaled(161), DcScaled(86));
    m_notLoaded->setFixedSize(DcScaled(161), DcScaled(86));
    notLoadedLayout->addWidget(m_notLoaded, 0, Qt::AlignCenter);
    m_preview->addWidget(notLoadedPage);
    auto* loadingPage = new QWidget;
    loadingPage->setStyleSheet(QStringLiteral("background:rgb(229,231,235);"));
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->setAlignment(Qt::AlignCenter);
    m_loading = Picture(QStringLiteral("gpu_loading.png"), DcScaled(64), DcScaled(89));
    loadingLayout->addWidget(m_loading, 0, Qt::AlignCenter);
    m_preview->addWidget(loadingPage);
    m_preview->setCurrentIndex(0);
    content->addWidget(frame, 0);

    auto* reference = new QWidget;
    reference->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* referenceLayout = new QVBoxLayout(reference);
    referenceLayout->setContentsMargins(0, 0, 0, 0);
    referenceLayout->setSpacing(0);
    m_reference = Picture(QStringLiteral("gpu_reference.png"), DcScaled(300), DcScaled(169));
    referenceLayout->addWidget(m_reference);
    referenceLayout->addSpacing(DcScaled(14));
    m_caption = new QLabel(QStringLiteral("Example of a passed check"));
    m_caption->setWordWrap(true);
    m_caption->setStyleSheet(
        QStringLiteral(
            "color:rgb(30,30,30); font-size:%1px; font-weight:500; font-family:\"Microsoft YaHei\";")
            .arg(DcScaled(14)));
    referenceLayout->addWidget(m_caption);
    referenceLayout->addSpacing(DcScaled(14));
    m_instruction = new QLabel(QStringLiteral("After the check is complete, make sure the left preview "
                                              "window displays the sample image shown above."));
    m_instruction->setWordWrap(true);
    m_instruction->setStyleSheet(
        QStringLiteral(
            "color:rgb(102,102,102); font-size:%1px; font-weight:400; font-family:\"Microsoft YaHei\";")
            .arg(DcScaled(14)));
    referenceLayout->addWidget(m_instruction);
    referenceLayout->addStretch();
    // The preview frame has stretch 0, so spare width goes to this column and the preview stays
    // near its own size.
    content->addWidget(reference, 45);
    layout->addLayout(content);
    layout->addStretch();

    m_progressTimer = new QTimer(this);
    // At 2 percent a tick the bar needs 45 ticks to reach 90, about 6.75 seconds, so it comes to
    // rest there before the 10 second time-out.
    m_progressTimer->setInterval(150);
    connect(m_progressTimer, &QTimer::timeout, this, &MergeDeviceSettingGpuWaitingWidget::onProgressTick);
    m_loadTimer = new QTimer(this);
    m_loadTimer->setInterval(10000);
    m_loadTimer->setSingleShot(true);
    connect(m_loadTimer, &QTimer::timeout, this, &MergeDeviceSettingGpuWaitingWidget::onLoadTimeout);
}

// Closes the browser while its widget still exists; the widget itself is a child and goes later,
// when the base class deletes the children.
MergeDeviceSettingGpuWaitingWidget::~MergeDeviceSettingGpuWaitingWidget()
{
    if (m_browser != nullptr) {
        m_browser->CloseBrowser();
    }
}

void MergeDeviceSettingGpuWaitingWidget::SetBrowserFactory(BrowserFactory factory)
{
    Factory() = std::move(factory);
}

// The new intervals also hold for later loads, because startLoad and reset() start and stop the
// timers without setting an interval.
void MergeDeviceSettingGpuWaitingWidget::setTimings(int progressMs, int timeoutMs)
{
    m_progressTimer->setInterval(progressMs);
    m_loadTimer->setInterval(timeoutMs);
}

// Turns a cause into JSON text. The callers below use event 1 for a bad HTTP status, 2 for a load
// error, 3 for the time-out and 4 for a failure the page reports itself. A time-out gives
// {"fail_event":3,"fail_content":"load timeout"}.
QString MergeDeviceSettingGpuWaitingWidget::FailureMessage(int event, const QString& content)
{
    // The content goes through the JSON writer so that quotes and control
    // characters a page sends keep the message valid JSON.
    QByteArray quoted = QJsonDocument(QJsonArray{content}).toJson(QJsonDocument::Compact);
    // The writer takes a whole document, so the text is wrapped in an array and the brackets are
    // cut off again: ["abc"] becomes "abc" with its quotes kept. The content is also filled in
    // last below, so a "%1" inside it stays as it is.
    quoted = quoted.mid(1, quoted.size() - 2);
    return QStringLiteral("{\"fail_event\":%1,\"fail_content\":%2}")
        .arg(event)
        .arg(QString::fromUtf8(quoted));
}

void MergeDeviceSettingGpuWaitingWidget::setStatusText(const QString& text)
{
    m_status->setText(text);
}

void MergeDeviceSettingGpuWaitingWidget::setBarColor(const QString& colour)
{
    // The colour fills %1, then the radius fills both uses of %2. The radius is half the bar's
    // height, which gives round ends. Each call replaces the bar's whole style sheet, so further
    // styling of the bar belongs in this string.
    m_bar->setStyleSheet(
        QStringLiteral("QProgressBar{background:rgb(227,227,227);border-radius:%2px;border:none;}"
                       "QProgressBar::chunk{background:%1;border-radius:%2px;}")
            .arg(colour)
            .arg(DcScaled(4)));
}

// Keeps the stored value, the bar and the label in step; onProgressTick counts on from m_progress,
// so changes to the bar should go through here. A value of 42 shows as "42%".
void MergeDeviceSettingGpuWaitingWidget::setProgressValue(int value)
{
    m_progress = value;
    m_bar->setValue(value);
    m_percent->setText(QStringLiteral("%1%").arg(value));
}

// Begins a load from zero, for the first check and for a retest alike. Starting a timer that is
// already running restarts it, so each load gets the full time-out.
void MergeDeviceSettingGpuWaitingWidget::startLoad(const QString& address)
{
    m_decided = false;
    // Stored before the browser is touched, because onBrowserCreated reads it to know what to load
    // and OnJSCallCPlusPlusSlot compares callers with it.
    m_address = address;
    m_preview->setCurrentIndex(1);
    setProgressValue(0);
    m_progressTimer->start();
    m_loadTimer->start();
    // A browser from an earlier check is kept and just sent to the address. A new one takes the
    // longer way: it is created first, and onBrowserCreated loads the address once it is ready.
    if (m_browser != nullptr) {
        m_browser->LoadUrl(address, true);
        return;
    }
    m_browser = MakeBrowser(this);
    if (m_browser == nullptr) {
        // No pages in this process: the time-out fails the check.
        QZ_LOG(LogLevel::Plain, QStringLiteral("[Info] %1").arg("no browser engine"));
        return;
    }
    m_browser->setStyleSheet(QStringLiteral("background-color:white;"));
    // The browser is a child of this view but in no layout yet, so it stays hidden until onLoadEnd
    // places it in the preview stack.
    m_browser->hide();
    // Connected before CreateBrowser, so a signal sent during that call is not lost.
    connect(m_browser, &GpuTestBrowser::OnBrowserCreated, this,
            &MergeDeviceSettingGpuWaitingWidget::onBrowserCreated);
    connect(m_browser, &GpuTestBrowser::OnLoadEnd, this, &MergeDeviceSettingGpuWaitingWidget::onLoadEnd);
    connect(m_browser, &GpuTestBrowser::OnLoadError, this, &MergeDeviceSettingGpuWaitingWidget::onLoadError);
    connect(m_browser, &GpuTestBrowser::OnJsCallCPlus, this,
            &MergeDeviceSettingGpuWaitingWidget::OnJSCallCPlusPlusSlot);
    m_browser->CreateBrowser(QString(), QStringLiteral("GpuTestBrowser"), false);
}

void MergeDeviceSettingGpuWaitingWidget::onBrowserCreated(QString)
{
    // The address is empty when reset() ran while the browser was still being created; the stopped
    // check then loads nothing.
    if (!m_address.isEmpty() && m_browser != nullptr) {
        m_browser->LoadUrl(m_address, true);
    }
}

// Shows the page, but does not pass the check: the time-out keeps running until the page calls
// cpp_LoadSuccess. Frames inside the page are ignored. Statuses 200 to 399 count as loaded, while
// 404 fails with {"fail_event":1,"fail_content":"404"}.
void MergeDeviceSettingGpuWaitingWidget::onLoadEnd(QString, bool bMain, int httpStatusCode)
{
    if (!bMain) {
        return;
    }
    if (httpStatusCode >= 200 && httpStatusCode < 400) {
        // The stack starts with two pages, so the browser is added once, as index 2. Later loads
        // find three pages and just switch to it.
        if (m_preview->count() < 3) {
            m_preview->addWidget(m_browser);
        }
        m_browser->show();
        m_preview->setCurrentIndex(2);
        return;
    }
    emit loadFailed(FailureMessage(1, QString::number(httpStatusCode)));
}

void MergeDeviceSettingGpuWaitingWidget::onLoadError(QString, bool bMain, int nError)
{
    if (!bMain) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("error:%1").arg(nError));
    // The outcome is settled here, so both timers stop and the time-out does not report the same
    // load a second time.
    m_decided = true;
    m_loadTimer->stop();
    m_progressTimer->stop();
    emit loadFailed(FailureMessage(2, QString::number(nError)));
}

// Handles what the page sends over the bridge. Text is logged in cut form before the origin is
// checked, so ignored calls leave a trace too. An id other than the three below has no effect.
void MergeDeviceSettingGpuWaitingWidget::OnJSCallCPlusPlusSlot(QString url, QString id, QString content)
{
    const char* const where = "MergeDeviceSettingGpuWaitingWidget::OnJSCallCPlusPlusSlot";
    QZ_LOG_FN(QLatin1String(where), LogLevel::Plain, QStringLiteral("url=%1,").arg(Bounded(url)));
    QZ_LOG_FN(QLatin1String(where), LogLevel::Plain, QStringLiteral("id=%1,").arg(Bounded(id)));
    QZ_LOG_FN(QLatin1String(where), LogLevel::Plain, QStringLiteral("content=%1,").arg(Bounded(content)));
    // Only the test page speaks for the check: a frame of another site, or
    // a page it went on to, is not heard.
    if (!SameOrigin(QUrl(url), QUrl(m_address))) {
        QZ_LOG_FN(QLatin1String(where), LogLevel::Plain,
                  QStringLiteral("a call from outside the test page ignored"));
        return;
    }
    if (id == QLatin1String("cpp_LoadSuccess")) {
        m_decided = true;
        m_loadTimer->stop();
        m_progressTimer->stop();
        // The one place where the bar reaches 100, since the ticks stop at 90.
        setProgressValue(100);
        emit loadSuccess(QStringLiteral("load success"));
    } else if (id == QLatin1String("cpp_LoadFail")) {
        emit loadFailed(FailureMessage(4, content));
    } else if (id == QLatin1String("cpp_UploadInfo")) {
        // Passed on as data; it neither settles the check nor stops a timer.
        emit loadUploadInfo(content);
    }
}

// Moves the bar without any knowledge of real progress. The second test is separate so that the
// tick which goes from 88 to 90 also stops the timer.
void MergeDeviceSettingGpuWaitingWidget::onProgressTick()
{
    if (m_progress < 90) {
        setProgressValue(m_progress + 2);
    }
    if (m_progress >= 90) {
        m_progressTimer->stop();
    }
}

// Catches a load that stays silent: no browser could be made, the page did not arrive, or it
// arrived and did not report.
void MergeDeviceSettingGpuWaitingWidget::onLoadTimeout()
{
    if (m_decided) {
        return;
    }
    m_progressTimer->stop();
    emit loadFailed(FailureMessage(3, QStringLiteral("load timeout")));
}

void MergeDeviceSettingGpuWaitingWidget::reset()
{
    m_progressTimer->stop();
    m_loadTimer->stop();
    m_decided = false;
    // With no address, a browser still being created loads nothing and calls from the old page
    // fail the origin test. The browser itself is kept for the next startLoad.
    m_address.clear();
    setProgressValue(0);
    m_status->setText(QStringLiteral("Click \"Start Check\" to begin the GPU test."));
    m_preview->setCurrentIndex(0);
}

// ------------------------------------------------------------ failure view

QPixmap MergeDeviceSettingGpuFailureWidget::CrossPicture(int a)
{
    QPixmap pixmap(a, a);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 232, 232));
    p.drawEllipse(0, 0, a, a);
    QPen pen(QColor(240, 80, 80));
    pen.setWidthF(a * 0.1);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::BevelJoin);
    p.setPen(pen);
    // Multiplies before dividing, because 30 / 100 in whole numbers would be 0. For a side of 72
    // the margin is 21, so the strokes run between 21 and 51 with a pen 7.2 wide.
    const int m = a * 30 / 100;
    p.drawLine(m, m, a - m, a - m);
    p.drawLine(a - m, m, m, a - m);
    return pixmap;
}

// Builds a static view whose buttons only emit signals; the page decides what they do. The
// stretches of 2 above and 3 below put the content slightly over the middle.
MergeDeviceSettingGpuFailureWidget::MergeDeviceSettingGpuFailureWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(2);
    auto* cross = new QLabel;
    cross->setFixedSize(72, 72);
    cross->setPixmap(CrossPicture(72));
    layout->addWidget(cross, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    auto* title = new QLabel(QStringLiteral("GPU not working"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color:#1E1E1E; font-size:20px; font-weight:700;"));
    layout->addWidget(title);
    layout->addSpacing(12);
    auto* text = new QLabel(QStringLiteral(
        "Courseware loading failed, please check whether the network or GPU driver is normal, then retest."));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setFixedWidth(600);
    text->setMinimumHeight(48);
    text->setStyleSheet(QStringLiteral("color:#666666; font-size:14px;"));
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addSpacing(32);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addStretch();
    auto* retest = new QPushButton(QStringLiteral("Retest"));
    retest->setObjectName(QStringLiteral("gpu_fail_retest"));
    retest->setFixedSize(180, 48);
    retest->setCursor(Qt::PointingHandCursor);
    retest->setStyleSheet(QStringLiteral(
        "QPushButton{background:white; border:2px solid #3B82F6; color:#3B82F6; border-radius:24px; "
        "font-size:15px; font-weight:600;}QPushButton:hover{background:#EFF6FF;}"));
    auto* next = new QPushButton(QStringLiteral("Next"));
    next->setObjectName(QStringLiteral("gpu_fail_next"));
    next->setFixedSize(180, 48);
    next->setCursor(Qt::PointingHandCursor);
    next->setStyleSheet(
        QStringLiteral("QPushButton{background:#FFE83C; color:#534440; border:none; border-radius:24px; "
                       "font-size:15px; font-weight:600;}QPushButton:hover{background:#FFD700;}"));
    row->addWidget(retest);
    row->addWidget(next);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch(3);
    connect(retest, &QPushButton::clicked, this, &MergeDeviceSettingGpuFailureWidget::retestClicked);
    connect(next, &QPushButton::clicked, this, &MergeDeviceSettingGpuFailureWidget::nextClicked);
}

// ------------------------------------------------------------------- page

MergeDeviceSettingGpuPage::MergeDeviceSettingGpuPage(QWidget* parent) : QWidget(parent)
{
    // Registers the enum under the full name used in the stateChanged signal, so that the value
    // can also travel through queued connections.
    qRegisterMetaType<MergeDeviceSettingGpuPage::State>("MergeDeviceSettingGpuPage::State");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_views = new QStackedWidget;
    layout->addWidget(m_views);
    m_waiting = new MergeDeviceSettingGpuWaitingWidget;
    // The message text is dropped here: every cause leads to the same failure view.
    connect(m_waiting, &MergeDeviceSettingGpuWaitingWidget::loadFailed, this, [this] { setState(Failed); });
    connect(m_waiting, &MergeDeviceSettingGpuWaitingWidget::loadSuccess, this,
            [this] { setState(Confirming); });
    connect(m_waiting, &MergeDeviceSettingGpuWaitingWidget::loadUploadInfo, this,
            [this](const QString& info) {
                // Entering Confirming sends code 31 as well, without fields; the loadUploadInfo
                // field tells the two apart.
                Event(31, {{QStringLiteral("loadUploadInfo"), info}});
            });
    m_views->addWidget(m_waiting);
    m_failure = new MergeDeviceSettingGpuFailureWidget;
    connect(m_failure, &MergeDeviceSettingGpuFailureWidget::retestClicked, this, [this] {
        // The retest runs before its event is sent. If the address is refused at once, event 28
        // from the new failure therefore comes ahead of event 29.
        retestGpu();
        Event(29, {{QStringLiteral("failTxt"), QStringLiteral("fail gpu reset")}});
    });
    connect(m_failure, &MergeDeviceSettingGpuFailureWidget::nextClicked, this, [this] {
        // Directly connected receivers run before the event is sent, so they must not delete this
        // page.
        emit nextFromFailure();
        Event(30, {{QStringLiteral("failTxt"), QStringLiteral("fail gpu next")}});
    });
    m_views->addWidget(m_failure);
    m_views->setCurrentIndex(0);
}

// Without a manager the event is dropped silently and the check goes on.
void MergeDeviceSettingGpuPage::Event(int code, QJsonObject fields)
{
    if (auto* manager = MergeDeviceSettingManager::GetInstance()) {
        manager->InsertCheckEvent(code, MergeDeviceSettingManager::EventText(std::move(fields)));
    }
}

QString MergeDeviceSettingGpuPage::TestPageAddress()
{
    if (!AddressOverride().isEmpty()) {
        return AddressOverride();
    }
    return QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("DeviceCheckGpuTest"), HOST_MAIN);
}

// An empty address goes back to the URL table. The scheme is not checked here but in
// startGpuCheck, so a set address has to be https as well.
void MergeDeviceSettingGpuPage::SetTestPageAddress(const QString& address)
{
    AddressOverride() = address;
}

// Entering the current state again does nothing, so several failure reports for one load, such as
// a bad status followed by the time-out, record one failure. The signal comes last, when the view
// and the stored state already agree.
void MergeDeviceSettingGpuPage::setState(State s)
{
    if (s == m_state) {
        return;
    }
    m_state = s;
    switch (s) {
    case Idle:
        m_waiting->reset();
        // The waiting view's reset() does not touch the bar colour, so the blue is put back here
        // after a green Confirming.
        m_waiting->setBarColor(QStringLiteral("rgb(0,99,242)"));
        break;
    case Checking:
        break;
    case Confirming:
        m_waiting->setStatusText(QStringLiteral("Can you see the right image in the left window?"));
        m_waiting->setBarColor(QStringLiteral("#13DD64"));
        Event(31);
        break;
    case Failed:
        // Failure is recorded at once, whereas Confirming records no result because the user's
        // answer is still to come.
        MergeDeviceSettingDataContent::GetInstance()->SetGpuAvailable(false);
        Event(28);
        break;
    }
    // Index 1 is the failure view; the other three states share the waiting view at index 0.
    m_views->setCurrentIndex(s == Failed ? 1 : 0);
    emit stateChanged(s);
}

void MergeDeviceSettingGpuPage::startGpuCheck()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("[Info] %1").arg(QString()));
    const QString address = TestPageAddress();
    // The page runs with the page bridge's reach into this program: only a
    // page the transport authenticates is loaded.
    if (QUrl(address).scheme() != QLatin1String("https")) {
        QZ_LOG(LogLevel::Plain,
               QStringLiteral("[Info] %1")
                   .arg(QStringLiteral("the GPU test page is not https, refused: %1").arg(address)));
        // Goes through Checking first so that a page already in Failed really enters it again;
        // setState(Failed) alone would return early and listeners would hear nothing.
        setState(Checking);
        setState(Failed);
        return;
    }
    // Entered before the load starts, so a failure reported from within startLoad follows Checking
    // instead of being overwritten by it.
    setState(Checking);
    m_waiting->startLoad(address);
}

void MergeDeviceSettingGpuPage::retestGpu()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("[Info] %1").arg(QString()));
    // Set directly, so listeners are not told of Idle and the next change they see is Checking. It
    // also lets a retest during Checking count as a change. Since setState(Idle) is bypassed, the
    // view switch and the reset are done by hand below.
    m_state = Idle;
    m_views->setCurrentIndex(0);
    m_waiting->reset();
    startGpuCheck();
}

void MergeDeviceSettingGpuPage::stopDetection()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("[Info] %1").arg(QString()));
    // Stops the timers and clears the address through the waiting view's reset(). When the page is
    // already Idle this does nothing, so repeated calls are fine.
    setState(Idle);
}
