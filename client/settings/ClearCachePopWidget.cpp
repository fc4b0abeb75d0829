/*
 * Shows a small box of fixed size that either asks about a restart or takes the user through a
 * cache clean-up, with the clean-up's pages stacked in one place and shown one at a time. The yes
 * button swaps the asking page for the cleaning page and starts the worker thread with two timers;
 * the worker's finished signal swaps in the last page and starts the closing timer. Timer ids are
 * kept in members, where 0 means that no such timer runs. Both ways to a restart set m_exit and
 * then close, and closeEvent turns that flag into the exit signal.
 */
#include "settings/ClearCachePopWidget.h"

#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "settings/CacheCleanup.h"
#include "widgets/ImageColorButton.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 314;
constexpr int kHeight = 129;
constexpr int kSizeRefreshMs = 1000;
constexpr int kAnimationMs = 30;
constexpr int kCloseMs = 2000;
// Side of one square frame in the loading picture. ShowLoadingFrame multiplies it by the frame
// index to find the frame's left edge, so frame 3 starts at x = 135.
constexpr int kFrameSize = 45;
constexpr int kLastFrame = 16;

QString SysconfigPicture(const char* name)
{
    return IniManager::GetImageResFolderPath() + QStringLiteral("/caption/sysconfig/") + QLatin1String(name);
}

QFont TextFont(int pixelSize)
{
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(pixelSize);
    return font;
}

// Shared by every pop-up of the process and built on first use. It starts empty, which makes
// OnClearYesBtn create a plain ClearCacheThread.
ClearCachePopWidget::WorkerMaker& Maker()
{
    static ClearCachePopWidget::WorkerMaker make;
    return make;
}

} // namespace

// The maker stays in force for later clean-ups until another is set, and an empty one brings back
// the plain worker. It has to return a new thread that nobody else owns, and not null:
// OnClearYesBtn hands the result to m_worker and uses it at once.
void ClearCachePopWidget::SetWorkerMakerForTests(WorkerMaker make)
{
    Maker() = std::move(make);
}

ClearCachePopWidget::ClearCachePopWidget(QWidget* parent, int kind, const QString& sizeText)
    : ClearCachePopWidget(parent, kind, sizeText, ConfigManager::GetInstance()->GetLangType())
{
}

// Builds only the pages its kind can reach; a kind other than kCache, whatever its number, gets
// just the restart page, and the other page pointers stay null. m_sizeText is set in the
// initialiser list because BuildCleaningPage already puts it on a label.
ClearCachePopWidget::ClearCachePopWidget(QWidget* parent, int kind, const QString& sizeText, int langType)
    : ScaledImageWidget(SysconfigPicture("alert_bg.png"), 10, 10, 10, 10, parent), m_kind(kind),
      m_sizeText(sizeText)
{
    setObjectName(QStringLiteral("ClearCachePopWidget"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    if (m_kind == kCache) {
        BuildCachePage(langType);
        BuildCleaningPage();
        BuildFinishedPage();
    } else {
        BuildRestartPage();
    }
    // The pages are placed by setGeometry with the same two constants and no layout resizes them,
    // so box and pages have to change size together.
    setFixedSize(kWidth, kHeight);
}

// m_worker has to let go of its thread before the members are destroyed: the unique_ptr would
// otherwise delete a QThread that may still be running, which Qt ends with a fatal error.
ClearCachePopWidget::~ClearCachePopWidget()
{
    StopTimer(m_sizeTimer);
    StopTimer(m_animationTimer);
    StopTimer(m_closeTimer);
    if (m_worker) {
        // The worker only deletes files and touches nothing of the pop-up:
        // it ends on its own and frees itself.
        m_worker->disconnect(this);
        ClearCacheThread* worker = m_worker.release();
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        // A thread that ended earlier does not emit finished() again, so the connection above
        // would never free it. If it ends between the connection and this test, deleteLater is
        // asked for twice, and Qt still deletes it once.
        if (worker->isFinished()) {
            worker->deleteLater();
        } else {
            QZ_LOG(LogLevel::Info,
                   QStringLiteral("cache clean-up still running as its box closes; it ends on its own"));
        }
    }
}

QLabel* ClearCachePopWidget::MakeLabel(QWidget* page, const char* name, const QString& text, int pixelSize)
{
    auto* label = new QLabel(text, page);
    label->setObjectName(QLatin1String(name));
    label->setFont(TextFont(pixelSize));
    return label;
}

ImageColorButton* ClearCachePopWidget::MakeButton(QWidget* page, const char* name, const char* picture,
                                                  const QString& text, int width)
{
    auto* button = new ImageColorButton(page);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(width, 28);
    button->setText(text);
    button->SetButtomImage(SysconfigPicture(picture), true, true, false);
    button->SetTextFont(TextFont(12));
    // The picture's name also marks the yes button. The picture has to be set before this point,
    // because the colour depends on whether it loaded.
    const bool yes = qstrcmp(picture, "btn_orange.png") == 0;
    // White on the orange picture; without the product's pictures the text
    // alone has to tell the buttons apart.
    const QColor color = !yes ? QColor(0x33, 0x33, 0x33)
                              : (button->IsImageLoaded() ? QColor(255, 255, 255) : QColor(0xFF, 0x8A, 0x00));
    button->SetTextColor(Qt::AlignCenter, color, false, color, false, color, false, color);
    return button;
}

void ClearCachePopWidget::BuildRestartPage()
{
    m_restartPage = new QWidget(this);
    m_restartPage->setObjectName(QStringLiteral("RestartPage"));
    m_restartPage->setGeometry(0, 0, kWidth, kHeight);
    auto* layout = new QVBoxLayout(m_restartPage);
    layout->setContentsMargins(12, 16, 12, 16);
    QLabel* tip = MakeLabel(m_restartPage, "AlertTipLabel", tr("#SysConfig_Lang_AlertTip"), 12);
    tip->setStyleSheet(QStringLiteral("color:#FF333333;"));
    tip->setAlignment(Qt::AlignCenter);
    tip->setWordWrap(true);
    layout->addWidget(tip);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(50);
    buttons->addStretch();
    ImageColorButton* no =
        MakeButton(m_restartPage, "LanguageNoBtn", "btn_gray.png", tr("#SysConfig_Lang_AlertNo"), 120);
    ImageColorButton* yes =
        MakeButton(m_restartPage, "LanguageYesBtn", "btn_orange.png", tr("#SysConfig_Lang_AlertYes"), 120);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(no, &QPushButton::clicked, this, &ClearCachePopWidget::OnLanguageNoBtn);
    connect(yes, &QPushButton::clicked, this, &ClearCachePopWidget::OnLanguageYesBtn);
}

// This page is left visible while BuildCleaningPage and BuildFinishedPage hide theirs, which makes
// it the first one the user sees.
void ClearCachePopWidget::BuildCachePage(int langType)
{
    m_cachePage = new QWidget(this);
    m_cachePage->setObjectName(QStringLiteral("CachePage"));
    m_cachePage->setGeometry(0, 0, kWidth, kHeight);
    auto* layout = new QVBoxLayout(m_cachePage);
    layout->setContentsMargins(12, 16, 12, 16);
    QLabel* tip = MakeLabel(m_cachePage, "AlertTipLabel", tr("#SysConfig_Cache_AlertTip"), 12);
    tip->setStyleSheet(QStringLiteral("color:#FF333333;"));
    tip->setAlignment(Qt::AlignCenter);
    tip->setWordWrap(true);
    layout->addWidget(tip);
    // The Turkish text needs a wider button and leaves less room between.
    const bool turkish = langType == LANG_TR;
    auto* buttons = new QHBoxLayout;
    // The side margins leave 314 - 24 = 290 px. Two plain buttons fill that exactly with 120 + 50
    // + 120, and the Turkish row takes 120 + 30 + 130 = 280.
    buttons->setSpacing(turkish ? 30 : 50);
    buttons->addStretch();
    ImageColorButton* no =
        MakeButton(m_cachePage, "ClearNoBtn", "btn_gray.png", tr("#SysConfig_Cache_AlertNo"), 120);
    ImageColorButton* yes = MakeButton(m_cachePage, "ClearYesBtn", "btn_orange.png",
                                       tr("#SysConfig_Cache_AlertYes"), turkish ? 130 : 120);
    buttons->addWidget(no);
    buttons->addWidget(yes);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(no, &QPushButton::clicked, this, &ClearCachePopWidget::OnClearNoBtn);
    connect(yes, &QPushButton::clicked, this, &ClearCachePopWidget::OnClearYesBtn);
}

void ClearCachePopWidget::BuildCleaningPage()
{
    m_loading = std::make_unique<QPixmap>(SysconfigPicture("cache_loading.png"));
    m_cleaningPage = new QWidget(this);
    m_cleaningPage->setObjectName(QStringLiteral("CleaningPage"));
    m_cleaningPage->setGeometry(0, 0, kWidth, kHeight);
    auto* layout = new QHBoxLayout(m_cleaningPage);
    layout->setContentsMargins(40, 20, 20, 20);
    m_loadingPicture = new QLabel(m_cleaningPage);
    m_loadingPicture->setObjectName(QStringLiteral("LoadingLabelPic"));
    m_loadingPicture->setFixedSize(kFrameSize, kFrameSize);
    // Needs both m_loading and m_loadingPicture, so it comes after them. It puts up frame 0, which
    // covers the time until the first animation tick.
    ShowLoadingFrame();
    layout->addWidget(m_loadingPicture);
    auto* texts = new QVBoxLayout;
    QLabel* tip = MakeLabel(m_cleaningPage, "ClearLoadingTip", tr("#SysConfig_Cache_Loading"), 14);
    tip->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // Begins with the size handed to the constructor; timerEvent replaces it when the first walk
    // has its answer.
    m_loadingSize = MakeLabel(m_cleaningPage, "ClearLoadingSize", m_sizeText, 12);
    m_loadingSize->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(tip);
    texts->addWidget(m_loadingSize);
    layout->addLayout(texts, 1);
    m_cleaningPage->hide();
}

void ClearCachePopWidget::BuildFinishedPage()
{
    m_finishedPage = new QWidget(this);
    m_finishedPage->setObjectName(QStringLiteral("FinishedPage"));
    m_finishedPage->setGeometry(0, 0, kWidth, kHeight);
    auto* layout = new QHBoxLayout(m_finishedPage);
    layout->setContentsMargins(40, 20, 20, 20);
    auto* picture = new QLabel(m_finishedPage);
    picture->setObjectName(QStringLiteral("ClearFinishPic"));
    picture->setFixedSize(kFrameSize, kFrameSize);
    picture->setPixmap(QPixmap(SysconfigPicture("cache_ok.png")));
    layout->addWidget(picture);
    auto* texts = new QVBoxLayout;
    QLabel* tip = MakeLabel(m_finishedPage, "ClearFinishTip", tr("#SysConfig_Cache_Complete"), 14);
    tip->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    QLabel* reboot = MakeLabel(m_finishedPage, "ClearFinishRebootTip", tr("#SysConfig_Cache_RebootNow"), 12);
    reboot->setStyleSheet(QStringLiteral("color:#FF999999;"));
    reboot->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(tip);
    texts->addWidget(reboot);
    layout->addLayout(texts, 1);
    m_finishedPage->hide();
}

// Cuts one square out of the strip, so index 2 shows the pixels from x = 90 to 134. If the picture
// did not load, the label stays empty and the clean-up goes on without an animation.
void ClearCachePopWidget::ShowLoadingFrame()
{
    if (m_loading && !m_loading->isNull()) {
        m_loadingPicture->setPixmap(m_loading->copy(kFrameSize * m_loadingIndex, 0, kFrameSize, kFrameSize));
    }
}

// Takes the member by reference to set it back to 0, so a second call for the same timer does
// nothing.
void ClearCachePopWidget::StopTimer(int& id)
{
    if (id != 0) {
        killTimer(id);
        id = 0;
    }
}

// m_worker is kept after its thread has ended, so one box runs one clean-up at most: a further
// call, or a call on a box of another kind, returns here.
void ClearCachePopWidget::OnClearYesBtn()
{
    if (m_kind != kCache || m_worker) {
        return;
    }
    m_cachePage->hide();
    m_cleaningPage->show();
    m_animationTimer = startTimer(kAnimationMs);
    WorkerMaker& make = Maker();
    m_worker.reset(make ? make() : new ClearCacheThread());
    // Connected before start(), or a worker with little to delete could end unheard. The slot is
    // queued to the GUI thread and cannot run before this method returns, so m_sizeTimer may be
    // set after start() and is still stopped there.
    connect(m_worker.get(), &QThread::finished, this, &ClearCachePopWidget::ClearCacheThreadFinish);
    m_worker->start(QThread::InheritPriority);
    m_sizeTimer = startTimer(kSizeRefreshMs);
    // Stored when the clean-up starts, so it does not depend on the worker reaching its end.
    IniManager::SetSubConfigIniValue(QStringLiteral("/CLOSE_QZ/CacheClean"), QStringLiteral("1"));
    QZ_LOG(LogLevel::Info, QStringLiteral("cache clean-up started"));
}

void ClearCachePopWidget::OnClearNoBtn()
{
    close();
}

// Both timers stop first, so no new size walk begins behind the finished page; a walk already
// under way still writes its text to the hidden label. The test of m_closeTimer keeps a repeated
// call from overwriting the id of a running timer.
void ClearCachePopWidget::ClearCacheThreadFinish()
{
    StopTimer(m_animationTimer);
    StopTimer(m_sizeTimer);
    if (m_cleaningPage != nullptr) {
        m_cleaningPage->hide();
    }
    if (m_finishedPage != nullptr) {
        m_finishedPage->show();
    }
    if (m_closeTimer == 0) {
        m_closeTimer = startTimer(kCloseMs, Qt::PreciseTimer);
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("cache clean-up finished"));
}

// The flag has to be set before close(), because closeEvent runs inside that call and reads it.
void ClearCachePopWidget::OnLanguageYesBtn()
{
    m_exit = true;
    close();
}

void ClearCachePopWidget::OnLanguageNoBtn()
{
    close();
}

// The timers share this handler and are told apart by id. Qt gives a running timer an id other
// than 0, so the member of a stopped timer matches no event.
void ClearCachePopWidget::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    if (id == m_sizeTimer) {
        // One walk at a time: a walk longer than the period is not piled up.
        if (!m_sizing) {
            // Set before the walk is sent off and cleared when its text arrives. With a walk of
            // 2.5 s begun at the first tick, the second and third ticks are skipped and the fourth
            // starts the next walk.
            m_sizing = true;
            cache::SizeTextLater(this, tr("#TIP_BYTE"), [this](const QString& text) {
                m_sizing = false;
                m_loadingSize->setText(text);
            });
        }
    } else if (id == m_animationTimer) {
        if (m_loadingIndex > kLastFrame) {
            m_loadingIndex = 0;
        }
        ++m_loadingIndex;
        ShowLoadingFrame();
    } else if (id == m_closeTimer) {
        // Qt timers repeat, so without this the box would be closed again every 2 s for as long as
        // the object lives.
        StopTimer(m_closeTimer);
        m_exit = true;
        close();
    } else {
        ScaledImageWidget::timerEvent(event);
    }
}

// The signal goes out while close() is still at work on this box, so a listener must not delete
// the box directly; deleteLater leaves it alive until control is back in the event loop.
void ClearCachePopWidget::closeEvent(QCloseEvent* event)
{
    ScaledImageWidget::closeEvent(event);
    if (m_exit) {
        emit ClearCachePopWidgetExit();
    }
}

void ClearCachePopWidget::paintEvent(QPaintEvent* event)
{
    if (Picture().isNull()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(226, 226, 226));
        painter.setBrush(Qt::white);
        // Half a pixel comes off each side so that the 1 px outline falls on whole pixels: the 314
        // px wide box is outlined from x = 0.5 to 313.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        return;
    }
    ScaledImageWidget::paintEvent(event);
}
