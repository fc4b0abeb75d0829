/*
 * Runs the device check as a frameless dialog: a stack of pages in a fixed order, a step bar above
 * it and one row of buttons below. Button clicks reach goNext() or a start or re-test handler;
 * switchToPage() then leaves the old page, enters the new one and calls updatePage(), which picks
 * the buttons from the current page and its state. Pages, the performance step and the report
 * answer through signals that lead back to the same methods. The media engine starts late and is
 * released once, guarded by flags shared by StartEngine(), ReleaseEngine() and paintEvent().
 * Install() must run before the manager can open a wizard.
 */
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
#include "device_check/WizardPages.h"
#include "device_check/WizardPerfStep.h"
#include "device_check/WizardReport.h"
#include "log/LogManager.h"
#include "perf_tests/network/IperfClient.h"
#include "records/IQZUser.h"
#include "urls/QZUrlManager.h"
#include "utils/ProcessUtils.h"
#include "widgets/RoomBox.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

using namespace wizard_page;

namespace {

// One entry for each page between the start and the result page, in page order. A page index is
// one more than its place here, so index 3 is "Microphone" at place 2; switchToPage() and
// onCloseBtnClicked() both rely on that offset.
const QStringList kSteps{QStringLiteral("Bandwidth"),   QStringLiteral("Speaker"),
                         QStringLiteral("Microphone"),  QStringLiteral("Camera"),
                         QStringLiteral("Performance"), QStringLiteral("GPU")};

// Holds the one function that opens web addresses, shared by every wizard. It is returned by
// reference so that SetOpenUrlHook() can replace it; until then it hands the address to the
// desktop's browser.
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

    // The name becomes the object name by which DeviceCheckWizard::button() finds the button. The
    // button has no parent here and gets one when BuildButtonBar() adds it to the row.
    BarButton(const QString& text, const char* name, Kind kind) : QPushButton(text), m_kind(kind)
    {
        setObjectName(QLatin1String(name));
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPixelSize(DcScaled(15));
        setFont(f);
        if (kind == GpuRetest) {
            // Only the height is fixed from below: a minimum width of 179 would override the
            // narrower width that sizeHint() works out from icon and text.
            setMinimumHeight(DcScaled(40));
        } else {
            setMinimumSize(DcScaled(179), DcScaled(40));
        }
    }

    // At scale 1 a common button asks for its text plus 16 on both sides, but not less than 179 by
    // 40. The GPU re-test button asks for 8 + 18 (icon) + 6 + text + 16, so a text 50 wide gives
    // 98. The paddings must match those used in paintEvent(), or the text is cut or off centre.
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
    // The layout may not squeeze a button below its full text, since paintEvent() draws the text
    // without shortening it.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEvent* event) override
    {
        QPushButton::enterEvent(event);
        // paintEvent() picks the hover colour from underMouse(), so entering and leaving must each
        // ask for a repaint.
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
        // Disabled is tested before hover, so a disabled button under the mouse stays grey. Here
        // the edge gets a visible colour too, so a disabled primary button is drawn with a pen,
        // unlike an enabled one.
        if (!isEnabled()) {
            fill = edge = QColor(QStringLiteral("#E3E3E3"));
            ink = QColor(QStringLiteral("#999999"));
        } else if (underMouse()) {
            fill = primary ? QColor(QStringLiteral("#ffd900")) : QColor(QStringLiteral("#f5f5f5"));
        }
        p.setPen(edge.alpha() == 0 ? QPen(Qt::NoPen) : QPen(edge, 1));
        p.setBrush(fill);
        // The radius is capped at half the height so the two corners of a side never overlap. A
        // button 40 high gets 20, which makes its ends full half circles.
        const qreal radius = std::min<qreal>(DcScaled(20), height() / 2.0);
        // The half pixel inset puts the centre of the 1 pixel pen on pixel centres, which keeps
        // the edge sharp and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.setPen(ink);
        QRect area = rect();
        if (m_kind == GpuRetest && !icon().isNull()) {
            const QSize size = iconSize();
            const QRect iconArea(DcScaled(8), (height() - size.height()) / 2, size.width(), size.height());
            icon().paint(&p, iconArea, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
            // QRect::right() is the last column inside the rectangle, hence the + 1. With an 18
            // wide icon at x 8 it is 25, and the text area starts at 25 + 1 + 6 = 32.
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
    // The icon is centred by hand and drawn in its disabled look while the button is off, which is
    // the only sign of the first seconds in which the title bar's button cannot be clicked.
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
        // Square top corners let the button bar join what lies above it. Each lower corner is a
        // quadratic curve whose control point is the corner itself, running from r above it to r
        // beside it.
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

} // namespace

DeviceCheckWizard::DeviceCheckWizard(QWidget* parent) : QDialog(parent)
{
    auto* manager = MergeDeviceSettingManager::GetInstance();
    // The results are shared by the whole process, so those of an earlier run are reset before any
    // page of this one is made.
    MergeDeviceSettingDataContent::GetInstance()->Reset();
    manager->Devices().LoadSavedDevices();
    setObjectName(QStringLiteral("device_check_wizard"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Lets the corners outside the rounded background drawn by paintEvent() stay see-through. The
    // layout margin of 1 below keeps the child widgets off the painted edge.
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

    // Only the start page is made before the first paint. It shows nothing
    // of the engine, so the engine starts right after that paint
    // (StartEngine), or before any other page is made.
    m_engineWanted = true;
    m_pages = new WizardPages(m_stack, this);
    connect(m_pages, &WizardPages::stepPageWanted, this, &DeviceCheckWizard::StartEngine);
    connect(m_pages, &WizardPages::stateChanged, this, &DeviceCheckWizard::updatePage);
    connect(m_pages, &WizardPages::nextFromFailure, this, &DeviceCheckWizard::goNext);
    // A page can report that its question may be answered after the user has moved on. The index
    // check keeps such a late signal from enabling Yes for a different page.
    connect(m_pages, &WizardPages::answerReady, this, [this](int index, bool ready) {
        if (currentIndex() == index) {
            m_yesBtn->setEnabled(ready);
        }
    });
    m_perf = new WizardPerfStep(*m_pages, m_events, this);
    connect(m_perf, &WizardPerfStep::changed, this, &DeviceCheckWizard::updatePage);
    connect(m_stack, &QStackedWidget::currentChanged, this, [this](int index) { m_events.PageShown(index); });
    connect(&manager->Devices(), &DeviceEngineManager::SigUpdateDevice, this,
            &DeviceCheckWizard::OnUpdateDevice);
    // An engine that came after the last one's end fills the device pages
    // made without it.
    connect(&manager->Devices(), &DeviceEngineManager::SigEngineLoaded, this, [this] {
        // IfMade() is used so that an engine signal only refreshes pages that exist and does not
        // cause one to be made.
        for (int index : {kSpeaker, kMicrophone}) {
            if (auto* page = m_pages->IfMade<MergeDeviceSettingDetectionPage>(index)) {
                page->refreshDeviceList();
            }
        }
        if (auto* camera = m_pages->IfMade<MergeDeviceSettingCameraPage>(kCamera)) {
            camera->refreshCameraList();
        }
    });

    m_report = new WizardReport(*m_pages, this);
    connect(m_report, &WizardReport::resultShown, this, &DeviceCheckWizard::OnResultShown);
    connect(m_report, &WizardReport::failed, this, &DeviceCheckWizard::OnReportFailed);
    layout->addSpacing(6);
    layout->addWidget(BuildButtonBar());

    // Must come after BuildButtonBar(), m_perf and m_report: it ends in updatePage(), which hides
    // and shows the buttons through their members.
    switchToPage(kStart);
    FitAndCentre();
    m_events.Opened(manager->IsLoopbackRequired());
}

// Stops the performance step and then the engine. After CloseOpenWizard() the engine is already
// gone; the cleared m_engineLoaded then keeps ReleaseEngine() from unloading it a second time.
DeviceCheckWizard::~DeviceCheckWizard()
{
    m_perf->Stop();
    ReleaseEngine();
}

// Reached both from the timer posted by paintEvent() and from stepPageWanted, in either order. The
// first caller loads the engine and the other returns; a wizard that is closing or has released
// its engine does not load one.
void DeviceCheckWizard::StartEngine()
{
    if (!m_engineWanted || m_engineLoaded || m_closing) {
        return;
    }
    // Set before the load, so a call that arrives while the SDK is loading returns at once.
    m_engineLoaded = true;
    MergeDeviceSettingManager::GetInstance()->LoadStrellSdk(QString());
}

void DeviceCheckWizard::ReleaseEngine()
{
    // An engine not started yet never starts.
    m_engineWanted = false;
    // The pages stop their engine work before the engine goes.
    m_pages->StopAll();
    if (auto* net = m_pages->IfMade<MergeDeviceSettingNetPage>(kNet)) {
        net->releaseTestServer();
    }
    if (m_engineLoaded) {
        // Cleared before the unload for the same reason as in StartEngine(): a second call during
        // it must not unload again. This pairs each load by this wizard with one unload.
        m_engineLoaded = false;
        MergeDeviceSettingManager::GetInstance()->UnLoadStrellSdk();
    }
}

// The wizard now running, or null. The QPointer clears itself when the wizard is deleted, so
// CloseOpenWizard() does not have to be told that it has ended.
QPointer<DeviceCheckWizard>& DeviceCheckWizard::OpenWizard()
{
    static QPointer<DeviceCheckWizard> open;
    return open;
}

void DeviceCheckWizard::CloseOpenWizard()
{
    DeviceCheckWizard* wizard = OpenWizard().data();
    if (wizard == nullptr) {
        return;
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("[Info] a class takes the media engine: the wizard closes"));
    // Its loop returns only after the class entry that runs inside it, so
    // the engine goes now rather than with the wizard.
    wizard->onCloseBtnClicked();
    // Runs even when the wizard was already closing and the call above returned early, so the
    // engine is released by the time this method returns.
    wizard->ReleaseEngine();
}

QWidget* DeviceCheckWizard::BuildTitleBar()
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
    connect(m_titleClose, &QPushButton::clicked, this, &DeviceCheckWizard::onCloseBtnClicked);
    m_titleClose->setEnabled(false);
    // The button is off for the first 3 seconds. Passing it as the timer's context drops the timer
    // if the wizard is deleted earlier, so the lambda cannot touch a dead button.
    QTimer::singleShot(3000, m_titleClose, [button = m_titleClose] { button->setEnabled(true); });
    row->addWidget(m_titleClose);
    return bar;
}

// All buttons are made once and share one row. Hidden widgets take no room in a layout, so those
// that updatePage() shows are centred between the two stretches, while the GPU re-test button sits
// at the right end.
QWidget* DeviceCheckWizard::BuildButtonBar()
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

    connect(m_startTestingBtn, &QPushButton::clicked, this, &DeviceCheckWizard::goNext);
    connect(m_nextBtn, &QPushButton::clicked, this, &DeviceCheckWizard::goNext);
    // The answer is stored before moving on because onDeviceResultClicked() takes the device from
    // the current page. The other way round, the answer for the speaker would be booked on the
    // microphone.
    connect(m_yesBtn, &QPushButton::clicked, this, [this] {
        onDeviceResultClicked(true);
        goNext();
    });
    connect(m_noBtn, &QPushButton::clicked, this, [this] {
        onDeviceResultClicked(false);
        goNext();
    });
    connect(m_startCheckBtn, &QPushButton::clicked, this, &DeviceCheckWizard::OnStartCheck);
    connect(m_closeBtn, &QPushButton::clicked, this, &DeviceCheckWizard::onCloseBtnClicked);
    connect(m_retestBtn, &QPushButton::clicked, this, &DeviceCheckWizard::OnRetest);
    connect(m_retrieveBtn, &QPushButton::clicked, this, &DeviceCheckWizard::OnRetrieve);
    connect(m_gpuRetestBtn, &QPushButton::clicked, this, &DeviceCheckWizard::OnGpuRetest);
    return bar;
}

// Looks through all descendants by object name, such as "dc_next" or "dc_title_close", and returns
// null when no button has that name.
QPushButton* DeviceCheckWizard::button(const QString& name) const
{
    return findChild<QPushButton*>(name);
}

int DeviceCheckWizard::currentIndex() const
{
    return m_stack->currentIndex();
}

void DeviceCheckWizard::goNext()
{
    const int index = currentIndex();
    // Reported before the switch, while the page is still current. The network page is asked for
    // its state only when it is the one being left.
    m_events.LeftPage(index, index == kNet && m_pages->net()->state() == MergeDeviceSettingNetPage::Failed);
    switchToPage(index + 1);
}

void DeviceCheckWizard::goBack()
{
    switchToPage(currentIndex() - 1);
}

// Enters a page; an index outside the stack is ignored, so going back from the first page or on
// from the last changes nothing. The order matters: make the new page, stop and save the old one,
// switch, prepare the new one, then let updatePage() read the states for the buttons.
void DeviceCheckWizard::switchToPage(int index)
{
    if (index < 0 || index >= m_pages->Count()) {
        return;
    }
    auto* manager = MergeDeviceSettingManager::GetInstance();
    // Made before anything is left, as when every page was made up front.
    m_pages->Ensure(index);
    const int previous = m_current;
    // Leaving work is done only on a real change from a valid page. The old page stops its
    // detection first, and then the device chosen on it is saved.
    if (index != previous && previous >= 0 && previous < m_pages->Count()) {
        if (MergeDeviceSettingPage* left = m_pages->IfMade<MergeDeviceSettingPage>(previous)) {
            left->stopDetection();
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
        m_perf->Stop();
    }
    m_current = index;
    m_stack->setCurrentIndex(index);
    manager->SetCurrentStep(index);
    if (index == kPerf) {
        // Done on every switch to this page and before updatePage(), whose choice between Start
        // Check and Next depends on this step's state.
        m_perf->Reset();
    }
    m_stepArea->setVisible(index != kResult);
    if (index != kResult) {
        // The bar counts from the page after the start page: index 4 marks step 3, "Camera", and
        // index 0 passes -1. The result page has no step, and the whole bar is hidden for it.
        m_stepBar->setCurrentStep(index - 1);
    }
    updatePage();
    if (index == kCamera) {
        m_pages->camera()->setFreshlyEntered(true);
        // The camera list is refreshed from the event loop, after this switch has finished. The
        // user may have left the page by then, so the index is checked again.
        QTimer::singleShot(0, this, [this] {
            if (currentIndex() == kCamera) {
                m_pages->camera()->refreshCameraList();
            }
        });
        m_pages->camera()->setHorizontalFlipVisible(!manager->IsLoopbackRequired());
    }
    if (index == kStart) {
        m_events.StartEntered();
    } else if (index == kResult && previous != kResult) {
        m_report->Request();
    } else if (index == kGpu) {
        m_events.GpuEntered();
    }
}

// Rebuilds the button row from nothing: hide all, then show what the current page and its state
// call for. No button can be left over from the page before, and the method can be called at any
// time after a state change.
void DeviceCheckWizard::updatePage()
{
    for (QPushButton* button : {m_noBtn, m_yesBtn, m_startTestingBtn, m_startCheckBtn, m_nextBtn, m_retestBtn,
                                m_retrieveBtn, m_gpuRetestBtn, m_closeBtn}) {
        button->hide();
    }
    m_yesBtn->setEnabled(true);
    // On the device pages No can be clicked at once, but Yes waits until answerReady arrives for
    // this page. Each further updatePage() on the page turns Yes off again until the next such
    // signal.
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
        switch (m_pages->net()->state()) {
        case MergeDeviceSettingNetPage::Idle:
            m_startCheckBtn->show();
            break;
        // Next stays visible but off while the test runs, so the user sees where to go on but
        // cannot leave through it.
        case MergeDeviceSettingNetPage::Testing:
            m_nextBtn->show();
            m_nextBtn->setEnabled(false);
            break;
        case MergeDeviceSettingNetPage::Failed:
            m_retestBtn->show();
            m_retestBtn->setEnabled(true);
            m_nextBtn->show();
            m_nextBtn->setEnabled(true);
            m_events.NetFailed();
            break;
        case MergeDeviceSettingNetPage::Completed:
            m_nextBtn->show();
            m_nextBtn->setEnabled(true);
            break;
        }
        break;
    case kSpeaker:
        m_pages->speaker()->setSpeakerTestRunning(true);
        showAnswers();
        break;
    case kMicrophone:
        m_pages->microphone()->setMicrophoneTestRunning(true);
        showAnswers();
        break;
    case kCamera:
        showAnswers();
        break;
    case kPerf:
        if (m_perf->state() == WizardPerfStep::Idle) {
            m_startCheckBtn->show();
            m_startCheckBtn->setEnabled(true);
        } else {
            m_nextBtn->show();
            // Next is shown as soon as the step has left Idle but can be clicked only when it is
            // Done.
            m_nextBtn->setEnabled(m_perf->state() == WizardPerfStep::Done);
        }
        break;
    case kGpu:
        switch (m_pages->gpu()->state()) {
        case MergeDeviceSettingGpuPage::Idle:
            m_startCheckBtn->show();
            m_startCheckBtn->setEnabled(true);
            break;
        case MergeDeviceSettingGpuPage::Checking:
            m_startCheckBtn->show();
            m_startCheckBtn->setEnabled(false);
            break;
        // Here Yes is usable at once, unlike on the device pages, as the GPU page reaches this
        // state only through its own check.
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
    // The result page shows nothing yet: its buttons come from OnResultShown() or
    // OnReportFailed(), once the report has answered.
    default:
        break;
    }
    const int index = currentIndex();
    m_stepBar->setCurrentDone(
        (index == kNet && m_pages->net()->state() == MergeDeviceSettingNetPage::Completed) ||
        (index == kPerf && m_perf->state() == WizardPerfStep::Done) ||
        (index == kGpu && m_pages->gpu()->state() == MergeDeviceSettingGpuPage::Confirming));
}

// One Start Check button serves three pages, so the current page decides what starts. updatePage()
// follows the start, so that it reads the state the start has left.
void DeviceCheckWizard::OnStartCheck()
{
    switch (currentIndex()) {
    case kNet:
        m_pages->net()->startNetworkTest();
        break;
    case kGpu:
        m_pages->gpu()->startGpuCheck();
        m_events.GpuCheckStarted();
        break;
    case kPerf:
        m_perf->Start();
        break;
    default:
        break;
    }
    updatePage();
}

void DeviceCheckWizard::onDeviceResultClicked(bool available)
{
    auto* data = MergeDeviceSettingDataContent::GetInstance();
    const int index = currentIndex();
    switch (index) {
    case kSpeaker:
        data->SetSpeakerAvailable(available);
        break;
    case kMicrophone:
        data->SetMicAvailable(available);
        break;
    case kCamera:
        data->SetCameraAvailable(available);
        break;
    case kGpu:
        data->SetGpuAvailable(available);
        break;
    default:
        break;
    }
    // The last argument tells whether Yes could have been clicked at that moment. A No given on a
    // device page before answerReady passes false.
    m_events.Answered(index, available, m_yesBtn->isEnabled());
}

// On the network page this runs the test again in place. On the result page it starts the whole
// check over: results reset, network page back to Idle, then the start page. The click has no
// effect on other pages.
void DeviceCheckWizard::OnRetest()
{
    if (currentIndex() == kNet) {
        m_events.NetRetest();
        m_pages->net()->startNetworkTest();
        return;
    }
    if (currentIndex() != kResult) {
        return;
    }
    // Read before showResult() and the page switch below, so the event tells what the user saw
    // when clicking.
    const bool afterError = m_pages->result()->isShowingError();
    MergeDeviceSettingDataContent::GetInstance()->Reset();
    if (auto* net = m_pages->IfMade<MergeDeviceSettingNetPage>(kNet)) {
        // Pages are kept between rounds, so a finished or failed network page would otherwise
        // greet the user with its old state and Next in place of Start Check.
        net->setState(MergeDeviceSettingNetPage::Idle);
    }
    m_pages->result()->showResult();
    switchToPage(kStart);
    m_events.ResultRetest(afterError);
}

void DeviceCheckWizard::OnRetrieve()
{
    // Both buttons go before the request so that it cannot be sent twice. OnResultShown() or
    // OnReportFailed() brings back the ones that fit the answer.
    m_retestBtn->hide();
    m_retrieveBtn->hide();
    m_report->Request();
    m_events.ResultRetrieved();
}

void DeviceCheckWizard::OnGpuRetest()
{
    m_pages->gpu()->retestGpu();
    updatePage();
    m_events.GpuRetest();
}

void DeviceCheckWizard::OnResultShown()
{
    // The report's answer can arrive at a time when another page is current; its buttons must not
    // appear there.
    if (currentIndex() == kResult) {
        m_retestBtn->show();
        m_retestBtn->setEnabled(true);
        m_closeBtn->show();
    }
}

void DeviceCheckWizard::OnReportFailed()
{
    if (currentIndex() == kResult) {
        m_nextBtn->hide();
        m_closeBtn->hide();
        m_retestBtn->show();
        m_retestBtn->setEnabled(true);
        m_retrieveBtn->show();
    }
}

// Only the page on screen refreshes its list. The camera page also refreshes when it is entered,
// so a change missed meanwhile is picked up then.
void DeviceCheckWizard::OnUpdateDevice(int type)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("OnUpdateDevice:%1").arg(type));
    switch (currentIndex()) {
    case kSpeaker:
        m_pages->speaker()->refreshDeviceList();
        break;
    case kMicrophone:
        m_pages->microphone()->refreshDeviceList();
        break;
    case kCamera:
        m_pages->camera()->refreshCameraList();
        break;
    default:
        break;
    }
}

void DeviceCheckWizard::reject()
{
    if (!m_closing) {
        // Escape or the window's own close: the same steps as the buttons.
        onCloseBtnClicked();
        return;
    }
    // Reached only once m_closing is set, so the closing steps cannot start a second time from
    // here.
    QDialog::reject();
}

// Builds the login address, or returns an empty string unless the configured address is https with
// a host; a token must not travel over a plain connection. The token is percent-encoded so that
// its signs cannot split the query: "a+b=" becomes "a%2Bb%3D". The configured address is expected
// to have no query of its own.
QString DeviceCheckWizard::RecruitAutoLoginAddress(const QString& ssoToken)
{
    const QString base =
        QZUrlManager::GetInstance()->GetConfigUrl(QStringLiteral("RecruitAutoLogin"), HOST_MAIN);
    const QUrl url(base);
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        return QString();
    }
    return base + QStringLiteral("?ssoToken=") + QString::fromLatin1(QUrl::toPercentEncoding(ssoToken));
}

// The single way out, for both close buttons, Escape and CloseOpenWizard(). It reports the close,
// ends the running tests, ends the dialog and only then starts what follows the check.
void DeviceCheckWizard::onCloseBtnClicked()
{
    if (m_closing) {
        return;
    }
    // Set first: it stops a second close, keeps StartEngine() from loading an engine for a wizard
    // on its way out, and lets a later reject() go straight to the dialog.
    m_closing = true;
    auto* manager = MergeDeviceSettingManager::GetInstance();
    const int index = currentIndex();
    // sender() is the bottom Close button only when its click led here. Other ways out report the
    // step instead, so index 3 gives "Microphone".
    if (sender() == m_closeBtn) {
        m_events.ClosedByCloseButton(manager->IsReportSucceeded());
    } else {
        QString step;
        if (index == kStart) {
            step = QStringLiteral("Start");
        } else if (index == kResult) {
            step = QStringLiteral("Result");
        } else if (index - 1 >= 0 && index - 1 < kSteps.size()) {
            step = kSteps.at(index - 1);
        }
        m_events.ClosedAt(step);
    }
    if (index >= kMicrophone) {
        manager->SendLoopbackQualityEvent();
    }
    // Our own children end by their pids: the bandwidth test's with the
    // network test, the processor test's here.
    if (auto* net = m_pages->IfMade<MergeDeviceSettingNetPage>(kNet)) {
        net->stopDetection();
        net->releaseTestServer();
    }
    m_perf->Stop();
    // The base version is named outright; the wizard's own reject() is not needed here. The
    // dialog's loop ends later and the runner in Install() deletes the object after that, so
    // members can still be used below.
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
            // The address is built again without the token, so the login token does not end up in
            // the log.
            QZ_LOG(
                LogLevel::Plain,
                QStringLiteral("[Info] %1")
                    .arg(QStringLiteral("recruit auto-login: %1").arg(RecruitAutoLoginAddress(QString()))));
            // An empty hook is allowed and means that no page is opened; calling an empty
            // std::function would throw.
            if (OpenUrlHook()) {
                OpenUrlHook()(QUrl(address));
            }
        }
        // After the wizard's own loop has ended and the wizard is gone.
        QTimer::singleShot(0, manager, [manager] { manager->CloseMainWindow(); });
    } else if (manager->IsShowAbilityAfterCheck()) {
        emit manager->ShowAbilityWidget();
    }
}

// Replaces the opener for the whole process, not for one wizard. An empty function turns opening
// off.
void DeviceCheckWizard::SetOpenUrlHook(std::function<void(const QUrl&)> hook)
{
    OpenUrlHook() = std::move(hook);
}

// Keeps 80 pixels free in each direction and shrinks with the proportions kept. With a free area
// of 1280 by 700 the limit is 1200 by 620, so 908 by 664 becomes 847 by 620. The lower bound of 1
// keeps the limit positive on a tiny screen. Without a screen only the size is set.
void DeviceCheckWizard::FitAndCentre()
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

void DeviceCheckWizard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Fitted again because the constructor ran before there was a window handle and had to use the
    // primary screen; now the screen the dialog is really on is known.
    FitAndCentre();
}

void DeviceCheckWizard::paintEvent(QPaintEvent*)
{
    if (m_engineWanted && !m_engineLoaded && !m_engineStartPosted) {
        // After this pass has put the start page on the screen.
        m_engineStartPosted = true;
        QTimer::singleShot(0, this, &DeviceCheckWizard::StartEngine);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 51), 1));
    p.setBrush(QColor(QStringLiteral("#F5F6F6")));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// Connects the wizard to the program. The child hook keeps the list of helper processes in step
// with the bandwidth test's program, by pid; the runner is what the manager calls to show a
// wizard.
void DeviceCheckWizard::Install()
{
    IperfClient::SetChildHook([](qint64 pid, bool started) {
        if (started) {
            HelperProcesses::Register(IperfClient::ProgramPath(), pid);
        } else {
            HelperProcesses::Unregister(pid);
        }
    });
    MergeDeviceSettingManager::GetInstance()->SetWizardRunner([](QWidget* parent) {
        // The dialog can be deleted while its loop runs, for example along with its parent. The
        // QPointer is null then, and deleting null does nothing.
        QPointer<DeviceCheckWizard> wizard = new DeviceCheckWizard(parent);
        // Set before the loop starts, since CloseOpenWizard() is called from inside that loop and
        // finds the wizard only through this pointer.
        OpenWizard() = wizard;
        RunRoomDialog(nullptr, wizard);
        delete wizard.data();
    });
}
