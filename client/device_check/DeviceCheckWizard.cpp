#include "device_check/DeviceCheckWizard.h"

#include "data/DataProvider.h"
#include "device_check/CameraPage.h"
#include "device_check/DetectionPage.h"
#include "device_check/DeviceCheckData.h"
#include "device_check/DeviceCheckManager.h"
#include "device_check/DeviceCheckWidgets.h"
#include "device_check/GpuPage.h"
#include "device_check/NetPage.h"
#include "device_check/ResultPage.h"
#include "device_check/StartPage.h"
#include "log/LogManager.h"
#include "perf_tests/network/IperfClient.h"
#include "records/IQZUser.h"
#include "urls/QZUrlManager.h"
#include "utils/ProcessUtils.h"
#include "widgets/RoomBox.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace {

const QStringList kSteps{QStringLiteral("Bandwidth"),   QStringLiteral("Speaker"),
                         QStringLiteral("Microphone"),  QStringLiteral("Camera"),
                         QStringLiteral("Performance"), QStringLiteral("GPU")};

enum Page : int
{
    kStart = 0,
    kNet = 1,
    kSpeaker = 2,
    kMicrophone = 3,
    kCamera = 4,
    kPerf = 5,
    kGpu = 6,
    kResult = 7,
};

std::function<void(const QUrl&)>& OpenUrlHook()
{
    static std::function<void(const QUrl&)> hook = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return hook;
}

// The bottom buttons, painted: a style sheet on the bar cost more than the
// rest of the wizard's first paint (a parse and a polish of each button).
// Primary: yellow, brown text; secondary: white with a grey edge; both
// grey when disabled. The GPU re-test button is a secondary one sized by
// its icon and text instead of the common width.
class BarButton : public QPushButton
{
public:
    enum Kind
    {
        Primary,
        Secondary,
        GpuRetest,
    };

    BarButton(const QString& text, const char* name, Kind kind) : QPushButton(text), m_kind(kind)
    {
        setObjectName(QLatin1String(name));
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPixelSize(DcScaled(15));
        setFont(f);
        if (kind == GpuRetest) {
            setMinimumHeight(DcScaled(40));
        } else {
            setMinimumSize(DcScaled(179), DcScaled(40));
        }
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        int width = metrics.horizontalAdvance(text()) + DcScaled(16) * 2;
        if (m_kind == GpuRetest) {
            width = DcScaled(8) + iconSize().width() + DcScaled(6) + metrics.horizontalAdvance(text()) +
                    DcScaled(16);
        }
        return QSize(width, DcScaled(40)).expandedTo(minimumSize());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEvent* event) override
    {
        QPushButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QPushButton::leaveEvent(event);
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool primary = m_kind == Primary;
        QColor fill = primary ? QColor(QStringLiteral("#FFE83C")) : QColor(Qt::white);
        QColor edge = primary ? QColor(Qt::transparent) : QColor(QStringLiteral("#DDDDDD"));
        QColor ink = primary ? QColor(QStringLiteral("#534440")) : QColor(QStringLiteral("#666666"));
        if (!isEnabled()) {
            fill = edge = QColor(QStringLiteral("#E3E3E3"));
            ink = QColor(QStringLiteral("#999999"));
        } else if (underMouse()) {
            fill = primary ? QColor(QStringLiteral("#ffd900")) : QColor(QStringLiteral("#f5f5f5"));
        }
        p.setPen(edge.alpha() == 0 ? QPen(Qt::NoPen) : QPen(edge, 1));
        p.setBrush(fill);
        const qreal radius = std::min<qreal>(DcScaled(20), height() / 2.0);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.setPen(ink);
        QRect area = rect();
        if (m_kind == GpuRetest && !icon().isNull()) {
            const QSize size = iconSize();
            const QRect iconArea(DcScaled(8), (height() - size.height()) / 2, size.width(), size.height());
            icon().paint(&p, iconArea, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
            area.setLeft(iconArea.right() + 1 + DcScaled(6));
            area.setRight(width() - DcScaled(16));
        }
        p.drawText(area, Qt::AlignCenter, text());
    }

private:
    const Kind m_kind;
};

// The title bar's close button: only its icon, painted (no sheet to parse).
class IconButton : public QPushButton
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QSize size = iconSize();
        icon().paint(&p, QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                     Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
};

// A white panel with rounded corners, painted: a style sheet on it would
// cascade to every widget of the pages it holds and restyle them all.
class Panel : public QWidget
{
public:
    Panel(const char* name, bool bottomCornersOnly) : m_bottomOnly(bottomCornersOnly)
    {
        setObjectName(QLatin1String(name));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(QStringLiteral("#FFFFFF")));
        const qreal r = DcScaled(12);
        QPainterPath path;
        if (m_bottomOnly) {
            const QRectF area(rect());
            path.moveTo(area.topLeft());
            path.lineTo(area.topRight());
            path.lineTo(area.right(), area.bottom() - r);
            path.quadTo(area.bottomRight(), QPointF(area.right() - r, area.bottom()));
            path.lineTo(area.left() + r, area.bottom());
            path.quadTo(area.bottomLeft(), QPointF(area.left(), area.bottom() - r));
            path.closeSubpath();
        } else {
            path.addRoundedRect(QRectF(rect()), r, r);
        }
        p.drawPath(path);
    }

private:
    const bool m_bottomOnly;
};

QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

QString Availability(bool on)
{
    return on ? QStringLiteral("Available") : QStringLiteral("Unavailable");
}

} // namespace

MergeDeviceSettingDeviceCheckWidget::MergeDeviceSettingDeviceCheckWidget(QWidget* parent) : QDialog(parent)
{
    auto* manager = MergeDeviceSettingManager::GetInstance();
    MergeDeviceSettingDataContent::GetInstance()->Reset();
    manager->Devices().LoadSavedDevices();
    setObjectName(QStringLiteral("device_check_wizard"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(BuildTitleBar());

    m_stepArea = new Panel("dc_step_area", false);
    auto* stepLayout = new QVBoxLayout(m_stepArea);
    stepLayout->setContentsMargins(0, 0, 0, 0);
    m_stepBar = new MergeDeviceSettingStepBarWidget(kSteps);
    stepLayout->addWidget(m_stepBar);
    auto* stepRow = new QHBoxLayout;
    stepRow->setContentsMargins(DcScaled(20), 0, DcScaled(20), 0);
    stepRow->addWidget(m_stepArea);
    layout->addLayout(stepRow);
    layout->addSpacing(DcScaled(10));

    auto* content = new Panel("dc_content", false);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    contentLayout->addWidget(m_stack);
    auto* contentRow = new QHBoxLayout;
    contentRow->setContentsMargins(DcScaled(20), 0, DcScaled(20), 0);
    contentRow->addWidget(content);
    layout->addLayout(contentRow, 1);

    // Only the start page is made before the first paint; each other page
    // is made in its slot of the stack when it is first needed. The start
    // page shows nothing of the engine, so the engine starts right after
    // that paint (StartEngine), or before any other page is made.
    m_engineWanted = true;
    m_pageList.fill(nullptr, kResult + 1);
    for (int index = kStart; index <= kResult; ++index) {
        auto* slot = new QWidget;
        auto* slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        m_stack->addWidget(slot);
    }
    m_pageCount = m_stack->count();
    connect(m_stack, &QStackedWidget::currentChanged, this,
            &MergeDeviceSettingDeviceCheckWidget::OnPageShown);
    m_startPage = static_cast<MergeDeviceSettingStartPage*>(EnsurePage(kStart));
    connect(&manager->Devices(), &DeviceEngineManager::SigUpdateDevice, this,
            &MergeDeviceSettingDeviceCheckWidget::OnUpdateDevice);
    // An engine that came after the last one's end fills the device pages
    // made without it.
    connect(&manager->Devices(), &DeviceEngineManager::SigEngineLoaded, this, [this] {
        for (MergeDeviceSettingDetectionPage* page : {m_speakerPage, m_micPage}) {
            if (page != nullptr) {
                page->refreshDeviceList();
            }
        }
        if (m_cameraPage != nullptr) {
            m_cameraPage->refreshCameraList();
        }
    });

    manager->ClearReportSucceeded();
    layout->addSpacing(6);
    layout->addWidget(BuildButtonBar());
    connect(manager, &MergeDeviceSettingManager::UpdateResPage, this,
            &MergeDeviceSettingDeviceCheckWidget::OnUpdateResPage);
    connect(manager, &MergeDeviceSettingManager::ReportDeviceCheckFailed, this,
            &MergeDeviceSettingDeviceCheckWidget::OnReportFailed);

    switchToPage(kStart);
    FitAndCentre();
    QJsonObject loopback{{QStringLiteral("IsNeedLoopBack"), manager->IsLoopbackRequired()}};
    Event(51, QString::fromUtf8(QJsonDocument(loopback).toJson(QJsonDocument::Compact)));
}

MergeDeviceSettingDeviceCheckWidget::~MergeDeviceSettingDeviceCheckWidget()
{
    StopPerfRun();
    ReleaseEngine();
}

void MergeDeviceSettingDeviceCheckWidget::StartEngine()
{
    if (!m_engineWanted || m_engineLoaded || m_closing) {
        return;
    }
    m_engineLoaded = true;
    MergeDeviceSettingManager::GetInstance()->LoadStrellSdk(QString());
}

void MergeDeviceSettingDeviceCheckWidget::ReleaseEngine()
{
    // An engine not started yet never starts.
    m_engineWanted = false;
    // The pages stop their engine work before the engine goes.
    for (MergeDeviceSettingPage* page : m_pageList) {
        if (page != nullptr) {
            page->stopDetection();
        }
    }
    if (m_netPage != nullptr) {
        m_netPage->releaseTestServer();
    }
    if (m_engineLoaded) {
        m_engineLoaded = false;
        MergeDeviceSettingManager::GetInstance()->UnLoadStrellSdk();
    }
}

MergeDeviceSettingPage* MergeDeviceSettingDeviceCheckWidget::EnsurePage(int index)
{
    if (m_pageList[index] != nullptr) {
        return m_pageList[index];
    }
    if (index != kStart) {
        // The step pages may talk to the engine from their construction on.
        StartEngine();
    }
    QWidget* widget = nullptr;
    MergeDeviceSettingPage* page = nullptr;
    switch (index) {
    case kStart:
        m_startPage = new MergeDeviceSettingStartPage;
        widget = m_startPage;
        page = m_startPage;
        break;
    case kNet:
        m_netPage = new MergeDeviceSettingNetPage;
        connect(m_netPage, &MergeDeviceSettingNetPage::stateChanged, this,
                &MergeDeviceSettingDeviceCheckWidget::updatePage);
        widget = m_netPage;
        page = m_netPage;
        break;
    case kSpeaker:
    case kMicrophone: {
        auto* detection = new MergeDeviceSettingDetectionPage(index == kSpeaker ? 0 : 1);
        (index == kSpeaker ? m_speakerPage : m_micPage) = detection;
        connect(detection, &MergeDeviceSettingDetectionPage::levelChanged, this, [this, index](double level) {
            if (currentIndex() == index && level > 0) {
                m_yesBtn->setEnabled(true);
            }
        });
        connect(detection, &MergeDeviceSettingDetectionPage::disableEnableBtn, this, [this, index] {
            if (currentIndex() == index) {
                m_yesBtn->setEnabled(false);
            }
        });
        widget = detection;
        page = detection;
        break;
    }
    case kCamera:
        m_cameraPage = new MergeDeviceSettingCameraPage;
        connect(m_cameraPage, &MergeDeviceSettingCameraPage::hasVideoData, this, [this] {
            if (currentIndex() == kCamera) {
                m_yesBtn->setEnabled(true);
            }
        });
        widget = m_cameraPage;
        page = m_cameraPage;
        break;
    case kPerf:
        m_perfPage = new MergeDeviceSettingTestingView;
        m_perfPage->useTestingAnimation();
        m_perfPage->setBadge(QPixmap(DcPicture(QStringLiteral("testing_cpu.png"))));
        m_perfPage->setTexts(QStringLiteral("Performance Test"),
                             QStringLiteral("Click \"Start Check\" to run the performance benchmark."));
        m_perfPage->setHint(QStringLiteral(
            "During the test, we will run your CPU at maximum load to assess its performance."));
        m_perfPage->setProgressVisible(true);
        m_perfPage->setProgress(0);
        widget = m_perfPage;
        page = m_perfPage;
        break;
    case kGpu:
        m_gpuPage = new MergeDeviceSettingGpuPage;
        connect(m_gpuPage, &MergeDeviceSettingGpuPage::stateChanged, this,
                &MergeDeviceSettingDeviceCheckWidget::updatePage);
        connect(m_gpuPage, &MergeDeviceSettingGpuPage::nextFromFailure, this,
                &MergeDeviceSettingDeviceCheckWidget::goNext);
        widget = m_gpuPage;
        page = m_gpuPage;
        break;
    default:
        m_resultPage = new MergeDeviceSettingResultPage;
        widget = m_resultPage;
        page = m_resultPage;
        break;
    }
    m_stack->widget(index)->layout()->addWidget(widget);
    // Shown with its slot at once, not on a later turn of the loop.
    widget->show();
    m_pageList[index] = page;
    return page;
}

MergeDeviceSettingNetPage* MergeDeviceSettingDeviceCheckWidget::netPage()
{
    EnsurePage(kNet);
    return m_netPage;
}

MergeDeviceSettingDetectionPage* MergeDeviceSettingDeviceCheckWidget::speakerPage()
{
    EnsurePage(kSpeaker);
    return m_speakerPage;
}

MergeDeviceSettingDetectionPage* MergeDeviceSettingDeviceCheckWidget::microphonePage()
{
    EnsurePage(kMicrophone);
    return m_micPage;
}

MergeDeviceSettingCameraPage* MergeDeviceSettingDeviceCheckWidget::cameraPage()
{
    EnsurePage(kCamera);
    return m_cameraPage;
}

MergeDeviceSettingTestingView* MergeDeviceSettingDeviceCheckWidget::perfPage()
{
    EnsurePage(kPerf);
    return m_perfPage;
}

MergeDeviceSettingGpuPage* MergeDeviceSettingDeviceCheckWidget::gpuPage()
{
    EnsurePage(kGpu);
    return m_gpuPage;
}

MergeDeviceSettingResultPage* MergeDeviceSettingDeviceCheckWidget::resultPage()
{
    EnsurePage(kResult);
    return m_resultPage;
}

QPointer<MergeDeviceSettingDeviceCheckWidget>& MergeDeviceSettingDeviceCheckWidget::OpenWizard()
{
    static QPointer<MergeDeviceSettingDeviceCheckWidget> open;
    return open;
}

void MergeDeviceSettingDeviceCheckWidget::CloseOpenWizard()
{
    MergeDeviceSettingDeviceCheckWidget* wizard = OpenWizard().data();
    if (wizard == nullptr) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("[Info] a class takes the media engine: the wizard closes"));
    // Its loop returns only after the class entry that runs inside it, so
    // the engine goes now rather than with the wizard.
    wizard->onCloseBtnClicked();
    wizard->ReleaseEngine();
}

QWidget* MergeDeviceSettingDeviceCheckWidget::BuildTitleBar()
{
    auto* bar = new QWidget;
    bar->setFixedHeight(DcScaled(48));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(DcScaled(20), 0, DcScaled(16), 0);
    auto* title = new QLabel(QStringLiteral("Device Check"));
    DcTextStyle(title, QColor(QStringLiteral("#1E1E1E")), DcScaled(16), true);
    row->addWidget(title);
    row->addStretch();
    m_titleClose = new IconButton;
    m_titleClose->setObjectName(QStringLiteral("dc_title_close"));
    m_titleClose->setIcon(QIcon(DcPicture(QStringLiteral("close.png"))));
    m_titleClose->setToolTip(QStringLiteral("Close"));
    m_titleClose->setIconSize(QSize(DcScaled(32), DcScaled(32)));
    m_titleClose->setFixedSize(DcScaled(50), DcScaled(50));
    m_titleClose->setCursor(Qt::PointingHandCursor);
    connect(m_titleClose, &QPushButton::clicked, this,
            &MergeDeviceSettingDeviceCheckWidget::onCloseBtnClicked);
    m_titleClose->setEnabled(false);
    QTimer::singleShot(3000, m_titleClose, [button = m_titleClose] { button->setEnabled(true); });
    row->addWidget(m_titleClose);
    return bar;
}

QWidget* MergeDeviceSettingDeviceCheckWidget::BuildButtonBar()
{
    auto* bar = new Panel("dc_button_bar", true);
    bar->setFixedHeight(DcScaled(72));
    auto* row = new QHBoxLayout(bar);
    row->setSpacing(DcScaled(16));
    row->setContentsMargins(DcScaled(40), DcScaled(16), DcScaled(20), DcScaled(16));
    m_noBtn = new BarButton(QStringLiteral("No, I can't."), "dc_no", BarButton::Secondary);
    m_yesBtn = new BarButton(QStringLiteral("Yes, I can."), "dc_yes", BarButton::Primary);
    m_startTestingBtn =
        new BarButton(QStringLiteral("Start Testing"), "dc_start_testing", BarButton::Primary);
    m_startCheckBtn = new BarButton(QStringLiteral("Start Check"), "dc_start_check", BarButton::Primary);
    m_retestBtn = new BarButton(QStringLiteral("Re-test"), "dc_retest", BarButton::Secondary);
    m_retrieveBtn =
        new BarButton(QStringLiteral("Retrieve Test Results Again"), "dc_retrieve", BarButton::Primary);
    m_nextBtn = new BarButton(QStringLiteral("Next"), "dc_next", BarButton::Primary);
    m_closeBtn = new BarButton(QStringLiteral("Close"), "dc_close", BarButton::Primary);
    m_gpuRetestBtn = new BarButton(QStringLiteral("Re-test"), "dc_gpu_retest", BarButton::GpuRetest);
    m_gpuRetestBtn->setIcon(QIcon(DcPicture(QStringLiteral("gpu_reset.png"))));
    m_gpuRetestBtn->setIconSize(QSize(DcScaled(18), DcScaled(18)));
    m_gpuRetestBtn->setLayoutDirection(Qt::LeftToRight);
    row->addStretch();
    for (QPushButton* button : {m_noBtn, m_yesBtn, m_startTestingBtn, m_startCheckBtn, m_retestBtn,
                                m_retrieveBtn, m_nextBtn, m_closeBtn}) {
        row->addWidget(button);
    }
    row->addStretch();
    row->addWidget(m_gpuRetestBtn);

    connect(m_startTestingBtn, &QPushButton::clicked, this, &MergeDeviceSettingDeviceCheckWidget::goNext);
    connect(m_nextBtn, &QPushButton::clicked, this, &MergeDeviceSettingDeviceCheckWidget::goNext);
    connect(m_yesBtn, &QPushButton::clicked, this, [this] {
        onDeviceResultClicked(true);
        goNext();
    });
    connect(m_noBtn, &QPushButton::clicked, this, [this] {
        onDeviceResultClicked(false);
        goNext();
    });
    connect(m_startCheckBtn, &QPushButton::clicked, this, &MergeDeviceSettingDeviceCheckWidget::OnStartCheck);
    connect(m_closeBtn, &QPushButton::clicked, this, &MergeDeviceSettingDeviceCheckWidget::onCloseBtnClicked);
    connect(m_retestBtn, &QPushButton::clicked, this, &MergeDeviceSettingDeviceCheckWidget::OnRetest);
    connect(m_retrieveBtn, &QPushButton::clicked, this, &MergeDeviceSettingDeviceCheckWidget::OnRetrieve);
    connect(m_gpuRetestBtn, &QPushButton::clicked, this, &MergeDeviceSettingDeviceCheckWidget::OnGpuRetest);
    return bar;
}

QPushButton* MergeDeviceSettingDeviceCheckWidget::button(const QString& name) const
{
    return findChild<QPushButton*>(name);
}

int MergeDeviceSettingDeviceCheckWidget::currentIndex() const
{
    return m_stack->currentIndex();
}

void MergeDeviceSettingDeviceCheckWidget::Event(int code, const QString& text)
{
    MergeDeviceSettingManager::GetInstance()->InsertCheckEvent(code, text);
}

void MergeDeviceSettingDeviceCheckWidget::Event(int code)
{
    Event(code, MergeDeviceSettingManager::EventText());
}

void MergeDeviceSettingDeviceCheckWidget::OnPageShown(int index)
{
    static const QMap<int, int> kShown{{kNet, 2},     {kSpeaker, 8}, {kMicrophone, 14},
                                       {kCamera, 19}, {kPerf, 35},   {kResult, 35}};
    if (kShown.contains(index)) {
        Event(kShown.value(index));
    }
}

void MergeDeviceSettingDeviceCheckWidget::goNext()
{
    const int index = currentIndex();
    if (index == kStart) {
        Event(1);
    } else if (index == kNet) {
        Event(netPage()->state() == MergeDeviceSettingNetPage::Failed ? 7 : 4);
    } else if (index == kPerf) {
        Event(38);
    }
    switchToPage(index + 1);
}

void MergeDeviceSettingDeviceCheckWidget::goBack()
{
    switchToPage(currentIndex() - 1);
}

void MergeDeviceSettingDeviceCheckWidget::switchToPage(int index)
{
    if (index < 0 || index >= m_pageCount) {
        return;
    }
    auto* manager = MergeDeviceSettingManager::GetInstance();
    // Made before anything is left, as when every page was made up front.
    EnsurePage(index);
    const int previous = m_current;
    if (index != previous && previous >= 0 && previous < m_pageList.size()) {
        if (m_pageList[previous] != nullptr) {
            m_pageList[previous]->stopDetection();
        }
        if (previous == kSpeaker) {
            manager->SaveCurrentDevice(MEDIA_DEV_SPEAKER);
        } else if (previous == kMicrophone) {
            manager->SaveCurrentDevice(MEDIA_DEV_MIC);
        } else if (previous == kCamera) {
            manager->SaveCurrentDevice(MEDIA_DEV_CAMERA);
        }
    }
    if (previous == kPerf && index != kPerf) {
        StopPerfRun();
    }
    m_current = index;
    m_stack->setCurrentIndex(index);
    manager->SetCurrentStep(index);
    if (index == kPerf) {
        m_perfState = 0;
        perfPage()->setAnimating(false);
        perfPage()->setProgress(0);
        perfPage()->setTexts(QStringLiteral("Performance Test"),
                             QStringLiteral("Click \"Start Check\" to run the performance benchmark."));
        perfPage()->setHint(QStringLiteral(
            "During the test, we will run your CPU at maximum load to assess its performance."));
    }
    m_stepArea->setVisible(index != kResult);
    if (index != kResult) {
        m_stepBar->setCurrentStep(index - 1);
    }
    updatePage();
    if (index == kCamera) {
        cameraPage()->setFreshlyEntered(true);
        QTimer::singleShot(0, this, [this] {
            if (currentIndex() == kCamera) {
                cameraPage()->refreshCameraList();
            }
        });
        cameraPage()->setHorizontalFlipVisible(!manager->IsLoopbackRequired());
    }
    if (index == kStart) {
        Event(0);
    } else if (index == kResult && previous != kResult) {
        resultPage()->showEvaluating();
        manager->ReportDeviceCheck();
    } else if (index == kGpu) {
        Event(26);
    }
}

void MergeDeviceSettingDeviceCheckWidget::updatePage()
{
    for (QPushButton* button : {m_noBtn, m_yesBtn, m_startTestingBtn, m_startCheckBtn, m_nextBtn, m_retestBtn,
                                m_retrieveBtn, m_gpuRetestBtn, m_closeBtn}) {
        button->hide();
    }
    m_yesBtn->setEnabled(true);
    const auto showAnswers = [this] {
        m_noBtn->show();
        m_yesBtn->show();
        m_yesBtn->setEnabled(false);
    };
    switch (currentIndex()) {
    case kStart:
        m_startTestingBtn->show();
        break;
    case kNet:
        switch (netPage()->state()) {
        case MergeDeviceSettingNetPage::Idle:
            m_startCheckBtn->show();
            break;
        case MergeDeviceSettingNetPage::Testing:
            m_nextBtn->show();
            m_nextBtn->setEnabled(false);
            break;
        case MergeDeviceSettingNetPage::Failed:
            m_retestBtn->show();
            m_retestBtn->setEnabled(true);
            m_nextBtn->show();
            m_nextBtn->setEnabled(true);
            Event(5);
            break;
        case MergeDeviceSettingNetPage::Completed:
            m_nextBtn->show();
            m_nextBtn->setEnabled(true);
            break;
        }
        break;
    case kSpeaker:
        speakerPage()->setSpeakerTestRunning(true);
        showAnswers();
        break;
    case kMicrophone:
        microphonePage()->setMicrophoneTestRunning(true);
        showAnswers();
        break;
    case kCamera:
        showAnswers();
        break;
    case kPerf:
        if (m_perfState == 0) {
            m_startCheckBtn->show();
            m_startCheckBtn->setEnabled(true);
        } else {
            m_nextBtn->show();
            m_nextBtn->setEnabled(m_perfState == 2);
        }
        break;
    case kGpu:
        switch (gpuPage()->state()) {
        case MergeDeviceSettingGpuPage::Idle:
            m_startCheckBtn->show();
            m_startCheckBtn->setEnabled(true);
            break;
        case MergeDeviceSettingGpuPage::Checking:
            m_startCheckBtn->show();
            m_startCheckBtn->setEnabled(false);
            break;
        case MergeDeviceSettingGpuPage::Confirming:
            m_noBtn->show();
            m_yesBtn->show();
            m_yesBtn->setEnabled(true);
            m_gpuRetestBtn->show();
            break;
        case MergeDeviceSettingGpuPage::Failed:
            break;
        }
        break;
    default:
        break;
    }
    const int index = currentIndex();
    m_stepBar->setCurrentDone((index == kNet && netPage()->state() == MergeDeviceSettingNetPage::Completed) ||
                              (index == kPerf && m_perfState == 2) ||
                              (index == kGpu && gpuPage()->state() == MergeDeviceSettingGpuPage::Confirming));
}

void MergeDeviceSettingDeviceCheckWidget::OnStartCheck()
{
    switch (currentIndex()) {
    case kNet:
        netPage()->startNetworkTest();
        break;
    case kGpu:
        gpuPage()->startGpuCheck();
        Event(27, MergeDeviceSettingManager::EventText(
                      {{QStringLiteral("bTnTxt"), QStringLiteral("start test")}}));
        break;
    case kPerf:
        startPerfTest();
        break;
    default:
        break;
    }
    updatePage();
}

void MergeDeviceSettingDeviceCheckWidget::onDeviceResultClicked(bool available)
{
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    switch (currentIndex()) {
    case kSpeaker:
        data->SetSpeakerAvailable(available);
        Event(available ? 12 : 13);
        break;
    case kMicrophone:
        data->SetMicAvailable(available);
        if (available) {
            Event(17);
        } else {
            Event(18, MergeDeviceSettingManager::EventText(
                          {{QStringLiteral("Audio_stream"), m_yesBtn->isEnabled()}}));
        }
        break;
    case kCamera:
        if (available) {
            Event(24);
        } else {
            Event(25, MergeDeviceSettingManager::EventText(
                          {{QStringLiteral("Video_stream"), m_yesBtn->isEnabled()}}));
        }
        data->SetCameraAvailable(available);
        break;
    case kGpu:
        data->SetGpuAvailable(available);
        if (available) {
            Event(32, MergeDeviceSettingManager::EventText(
                          {{QStringLiteral("btnTxt"), QStringLiteral("yes i can")}}));
        } else {
            Event(33, MergeDeviceSettingManager::EventText(
                          {{QStringLiteral("btnTxt"), QStringLiteral("yes i no can")}}));
        }
        break;
    default:
        break;
    }
}

void MergeDeviceSettingDeviceCheckWidget::OnRetest()
{
    if (currentIndex() == kNet) {
        Event(6);
        netPage()->startNetworkTest();
        return;
    }
    if (currentIndex() != kResult) {
        return;
    }
    const int code = resultPage()->isShowingError() ? 47 : 41;
    MergeDeviceSettingDataContent::GetInstance()->Reset();
    if (m_netPage != nullptr) {
        m_netPage->setState(MergeDeviceSettingNetPage::Idle);
    }
    resultPage()->showResult();
    switchToPage(kStart);
    Event(code);
}

void MergeDeviceSettingDeviceCheckWidget::OnRetrieve()
{
    m_retestBtn->hide();
    m_retrieveBtn->hide();
    resultPage()->showEvaluating();
    MergeDeviceSettingManager::GetInstance()->ReportDeviceCheck();
    Event(48);
}

void MergeDeviceSettingDeviceCheckWidget::OnGpuRetest()
{
    gpuPage()->retestGpu();
    updatePage();
    Event(34);
}

void MergeDeviceSettingDeviceCheckWidget::OnUpdateResPage(const QMap<QString, int>& detail, int state)
{
    resultPage()->showResult();
    if (currentIndex() == kResult) {
        m_retestBtn->show();
        m_retestBtn->setEnabled(true);
        m_closeBtn->show();
    }
    resultPage()->setPassed(state == 1);
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    resultPage()->setItemValue(QStringLiteral("System"), data->GetOSText());
    resultPage()->setItemValue(QStringLiteral("CPU"), data->GetCpuName());
    resultPage()->setItemValue(QStringLiteral("CPU Usage"),
                               QStringLiteral("%1%").arg(Number(data->m_cpuUsage)));
    resultPage()->setItemValue(QStringLiteral("RAM"),
                               QStringLiteral("%1M").arg(MergeDeviceSettingDataContent::GetTotalMemoryMB()));
    resultPage()->setItemValue(QStringLiteral("RAM Usage"),
                               QStringLiteral("%1%").arg(Number(data->m_memoryUsage)));
    resultPage()->setItemValue(QStringLiteral("GPU"), Availability(data->m_gpuAvailable));
    resultPage()->setItemValue(QStringLiteral("Download Speed"),
                               QStringLiteral("%1K/s").arg(Number(data->m_downloadSpeed)));
    resultPage()->setItemValue(QStringLiteral("Network latency"),
                               QStringLiteral("%1ms").arg(data->m_latency));
    resultPage()->setItemValue(QStringLiteral("Microphone"), Availability(data->m_micAvailable));
    resultPage()->setItemValue(QStringLiteral("Loudspeaker"), Availability(data->m_speakerAvailable));
    resultPage()->setItemValue(QStringLiteral("Camera"), Availability(data->m_cameraAvailable));
    for (auto it = detail.constBegin(); it != detail.constEnd(); ++it) {
        resultPage()->setItemStatus(it.key(), it.value() == 1);
    }
}

void MergeDeviceSettingDeviceCheckWidget::OnReportFailed()
{
    resultPage()->showError();
    if (currentIndex() == kResult) {
        m_nextBtn->hide();
        m_closeBtn->hide();
        m_retestBtn->show();
        m_retestBtn->setEnabled(true);
        m_retrieveBtn->show();
    }
}

void MergeDeviceSettingDeviceCheckWidget::OnUpdateDevice(int type)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnUpdateDevice:%1").arg(type));
    switch (currentIndex()) {
    case kSpeaker:
        speakerPage()->refreshDeviceList();
        break;
    case kMicrophone:
        microphonePage()->refreshDeviceList();
        break;
    case kCamera:
        cameraPage()->refreshCameraList();
        break;
    default:
        break;
    }
}

void MergeDeviceSettingDeviceCheckWidget::reject()
{
    if (!m_closing) {
        // Escape or the window's own close: the same steps as the buttons.
        onCloseBtnClicked();
        return;
    }
    QDialog::reject();
}

QString MergeDeviceSettingDeviceCheckWidget::RecruitAutoLoginAddress(const QString& ssoToken)
{
    const QString base =
        QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("RecruitAutoLogin"), HOST_MAIN);
    const QUrl url(base);
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        return QString();
    }
    return base + QStringLiteral("?ssoToken=") + QString::fromLatin1(QUrl::toPercentEncoding(ssoToken));
}

void MergeDeviceSettingDeviceCheckWidget::onCloseBtnClicked()
{
    if (m_closing) {
        return;
    }
    m_closing = true;
    auto* manager = MergeDeviceSettingManager::GetInstance();
    const int index = currentIndex();
    if (sender() == m_closeBtn) {
        Event(manager->IsReportSucceeded() ? 44 : 42);
    } else {
        QString step;
        if (index == kStart) {
            step = QStringLiteral("Start");
        } else if (index == kResult) {
            step = QStringLiteral("Result");
        } else if (index - 1 >= 0 && index - 1 < kSteps.size()) {
            step = kSteps.at(index - 1);
        }
        Event(45, MergeDeviceSettingManager::EventText({{QStringLiteral("step"), step}}));
    }
    if (index >= kMicrophone) {
        manager->SendLoopbackQualityEvent();
    }
    // Our own children end by their pids: the bandwidth test's with the
    // network test, the processor test's here.
    if (m_netPage != nullptr) {
        m_netPage->stopDetection();
        m_netPage->releaseTestServer();
    }
    StopPerfRun();
    QDialog::reject();

    if (DataProvider::GetInstance()->IsRecruit()) {
        const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
        const QString token = user != nullptr ? user->GetSsoToken() : QString();
        const QString address = RecruitAutoLoginAddress(token);
        if (address.isEmpty()) {
            QZ_LOG(LogLevel::Plain,
                   QStringLiteral("[Info] %1")
                       .arg(QStringLiteral("the recruit auto-login page is not https: refused")));
        } else {
            QZ_LOG(
                LogLevel::Plain,
                QStringLiteral("[Info] %1")
                    .arg(QStringLiteral("recruit auto-login: %1").arg(RecruitAutoLoginAddress(QString()))));
            if (OpenUrlHook()) {
                OpenUrlHook()(QUrl(address));
            }
        }
        // After the wizard's own loop has ended and the wizard is gone.
        QTimer::singleShot(0, manager, [manager] { manager->CloseMainWindow(); });
    } else if (manager->IsShowAbilityAfterCheck()) {
        emit manager->ShowAblityWidget();
    }
}

void MergeDeviceSettingDeviceCheckWidget::SetOpenUrlHook(std::function<void(const QUrl&)> hook)
{
    OpenUrlHook() = std::move(hook);
}

void MergeDeviceSettingDeviceCheckWidget::FitAndCentre()
{
    QSize wanted(DcScaled(908), DcScaled(664));
    QScreen* screen = windowHandle() != nullptr ? windowHandle()->screen() : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        resize(wanted);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize limit(std::max(1, area.width() - 80), std::max(1, area.height() - 80));
    if (wanted.width() > limit.width() || wanted.height() > limit.height()) {
        wanted.scale(limit, Qt::KeepAspectRatio);
    }
    resize(wanted);
    move(area.center().x() - wanted.width() / 2, area.center().y() - wanted.height() / 2);
}

void MergeDeviceSettingDeviceCheckWidget::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FitAndCentre();
}

void MergeDeviceSettingDeviceCheckWidget::paintEvent(QPaintEvent*)
{
    if (m_engineWanted && !m_engineLoaded && !m_engineStartPosted) {
        // After this pass has put the start page on the screen.
        m_engineStartPosted = true;
        QTimer::singleShot(0, this, &MergeDeviceSettingDeviceCheckWidget::StartEngine);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 51), 1));
    p.setBrush(QColor(QStringLiteral("#F5F6F6")));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void MergeDeviceSettingDeviceCheckWidget::Install()
{
    IperfClient::SetChildHook([](qint64 pid, bool started) {
        if (started) {
            HelperProcesses::Register(IperfClient::ProgramPath(), pid);
        } else {
            HelperProcesses::Unregister(pid);
        }
    });
    MergeDeviceSettingManager::GetInstance()->SetWizardRunner([](QWidget* parent) {
        QPointer<MergeDeviceSettingDeviceCheckWidget> wizard =
            new MergeDeviceSettingDeviceCheckWidget(parent);
        OpenWizard() = wizard;
        RunRoomDialog(nullptr, wizard);
        delete wizard.data();
    });
}
