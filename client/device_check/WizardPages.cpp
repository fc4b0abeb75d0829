#include "device_check/WizardPages.h"

#include "device_check/CameraPage.h"
#include "device_check/DetectionPage.h"
#include "device_check/DeviceCheckWidgets.h"
#include "device_check/GpuPage.h"
#include "device_check/NetPage.h"
#include "device_check/ResultPage.h"
#include "device_check/StartPage.h"
#include "device_check/WizardPerfStep.h"

#include <QLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace wizard_page;

WizardPages::WizardPages(QStackedWidget* stack, QObject* parent) : QObject(parent), m_stack(stack)
{
    m_pages.fill(nullptr, kResult + 1);
    for (int index = kStart; index <= kResult; ++index) {
        auto* slot = new QWidget;
        auto* slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        m_stack->addWidget(slot);
    }
    Ensure(kStart);
}

MergeDeviceSettingPage* WizardPages::Ensure(int index)
{
    if (index < 0 || index >= m_pages.size()) {
        return nullptr;
    }
    if (m_pages[index] != nullptr) {
        return m_pages[index];
    }
    if (index != kStart) {
        emit stepPageWanted();
    }
    QWidget* widget = nullptr;
    MergeDeviceSettingPage* page = nullptr;
    switch (index) {
    case kStart: {
        auto* start = new MergeDeviceSettingStartPage;
        widget = start;
        page = start;
        break;
    }
    case kNet: {
        auto* net = new MergeDeviceSettingNetPage;
        connect(net, &MergeDeviceSettingNetPage::stateChanged, this, &WizardPages::stateChanged);
        widget = net;
        page = net;
        break;
    }
    case kSpeaker:
    case kMicrophone: {
        auto* detection = new MergeDeviceSettingDetectionPage(index == kSpeaker ? 0 : 1);
        connect(detection, &MergeDeviceSettingDetectionPage::levelChanged, this, [this, index](double level) {
            if (level > 0) {
                emit answerReady(index, true);
            }
        });
        connect(detection, &MergeDeviceSettingDetectionPage::disableEnableBtn, this,
                [this, index] { emit answerReady(index, false); });
        widget = detection;
        page = detection;
        break;
    }
    case kCamera: {
        auto* camera = new MergeDeviceSettingCameraPage;
        connect(camera, &MergeDeviceSettingCameraPage::hasVideoData, this,
                [this] { emit answerReady(kCamera, true); });
        widget = camera;
        page = camera;
        break;
    }
    case kPerf: {
        auto* perf = new MergeDeviceSettingTestingView;
        perf->useTestingAnimation();
        perf->setBadge(QPixmap(DcPicture(QStringLiteral("testing_cpu.png"))));
        WizardPerfStep::ShowIdleTexts(*perf);
        perf->setProgressVisible(true);
        perf->setProgress(0);
        widget = perf;
        page = perf;
        break;
    }
    case kGpu: {
        auto* gpu = new MergeDeviceSettingGpuPage;
        connect(gpu, &MergeDeviceSettingGpuPage::stateChanged, this, &WizardPages::stateChanged);
        connect(gpu, &MergeDeviceSettingGpuPage::nextFromFailure, this, &WizardPages::nextFromFailure);
        widget = gpu;
        page = gpu;
        break;
    }
    default: {
        auto* result = new MergeDeviceSettingResultPage;
        widget = result;
        page = result;
        break;
    }
    }
    m_stack->widget(index)->layout()->addWidget(widget);
    // Shown with its slot at once, not on a later turn of the loop.
    widget->show();
    m_pages[index] = page;
    return page;
}

void WizardPages::StopAll()
{
    for (MergeDeviceSettingPage* page : m_pages) {
        if (page != nullptr) {
            page->stopDetection();
        }
    }
}

MergeDeviceSettingStartPage* WizardPages::start()
{
    return Typed<MergeDeviceSettingStartPage>(kStart);
}

MergeDeviceSettingNetPage* WizardPages::net()
{
    return Typed<MergeDeviceSettingNetPage>(kNet);
}

MergeDeviceSettingDetectionPage* WizardPages::speaker()
{
    return Typed<MergeDeviceSettingDetectionPage>(kSpeaker);
}

MergeDeviceSettingDetectionPage* WizardPages::microphone()
{
    return Typed<MergeDeviceSettingDetectionPage>(kMicrophone);
}

MergeDeviceSettingCameraPage* WizardPages::camera()
{
    return Typed<MergeDeviceSettingCameraPage>(kCamera);
}

MergeDeviceSettingTestingView* WizardPages::perf()
{
    return Typed<MergeDeviceSettingTestingView>(kPerf);
}

MergeDeviceSettingGpuPage* WizardPages::gpu()
{
    return Typed<MergeDeviceSettingGpuPage>(kGpu);
}

MergeDeviceSettingResultPage* WizardPages::result()
{
    return Typed<MergeDeviceSettingResultPage>(kResult);
}
