#include "room_ui/CaptionStatus.h"

#include "bus/BroadcastSignalManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/BusSubscriptions.h"
#include "room_ui/MediaWidgets.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "speed_sample/SpeedFields.h"
#include "widgets/ImageColorButton.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <algorithm>

namespace {

const char* const kChannelPictures[] = {
    ":/channel/res/image/channel/bk_channel_excellent.png",
    ":/channel/res/image/channel/bk_channel_good.png",
    ":/channel/res/image/channel/bk_channel_poor.png",
    ":/channel/res/image/channel/bk_channel_nonet.png",
};
const char kSound[] = ":/volume/res/image/volume/bk_sound.png";
const char kNoSound[] = ":/volume/res/image/volume/bk_no_sound.png";

const BusSubscription kChannelRows[] = {
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitched),
    BUS_ROW(IServiceQZRoomCallback, OnAVSDKSwitching),
    BUS_ROW(IServiceQZRoomCallback, OnSpeedMonitor),
    BUS_ROW(IServiceQZRoomNetworkCallback, OnAudioRTT),
    BUS_ROW(IServiceQZRoomNetworkCallback, OnReconnecting),
};

} // namespace

// ---------------------------------------------------------------- ChannelWidget

ChannelWidget::ChannelWidget(QWidget* parent) : QWidget(parent)
{
    setFixedSize(34, 24);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_signal = new ImageColorButton(this);
    m_signal->setObjectName(QStringLiteral("ChannelSignalWidget"));
    m_signal->setToolTip(tr("#CHANNEL_SIGNAL_TEXT"));
    m_signal->setFixedSize(24, 24);
    layout->addWidget(m_signal);
}

QLabel* ChannelWidget::MakeLabel()
{
    if (!m_label) {
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("ChannelNumLabel"));
        m_label->setFixedSize(8, 24);
        m_label->setStyleSheet(QStringLiteral("QLabel#ChannelNumLabel{color: rgb(136, 84, 27); font: 12px "
                                              "\"\u5fae\u8f6f\u96c5\u9ed1\";}"));
        m_label->setAlignment(Qt::AlignBottom);
        m_label->hide();
        layout()->addWidget(m_label);
    }
    return m_label;
}

ChannelWidget::~ChannelWidget() = default;

void ChannelWidget::SetChannelSignal(int level)
{
    if (!m_signal) {
        return;
    }
    if (level >= 0 && level <= 3) {
        m_signal->SetButtomImage(QString::fromLatin1(kChannelPictures[level]), false, false, false);
    }
    if (level != m_level) {
        m_signal->repaint();
        ++m_repaints;
    }
    m_level = level;
}

void ChannelWidget::SetChannelLabelText(const QString& text)
{
    if (m_label || !text.isEmpty()) {
        MakeLabel()->setText(text);
    }
}

void ChannelWidget::SetChannelLabelVisible(bool visible)
{
    if (m_label || visible) {
        MakeLabel()->setVisible(visible);
    }
}

// ---------------------------------------------------------------- channel view

ViewChannelBase::ViewChannelBase(const RoomContext* context) : RoomViewDelegate(context) {}

ViewChannelBase::~ViewChannelBase()
{
    delete m_widget;
}

void ViewChannelBase::CreateSDKChannelCaptionWidget()
{
    QWidget* container = FindRoomChildWidget(QStringLiteral("room_right_widget_container_sdk_channel"));
    if (!container || m_widget) {
        return;
    }
    // The widget fills its container of the same fixed size: placed, not
    // laid out.
    container->setFixedSize(34, 24);
    m_widget = new ChannelWidget(container);
    m_widget->setGeometry(0, 0, 34, 24);
    m_widget->show();
}

int ViewChannelBase::LevelForDelay(int delay)
{
    if (delay < 0 || delay > 400) {
        return 3;
    }
    if (delay <= 100) {
        return 0;
    }
    return delay <= 200 ? 1 : 2;
}

void ViewChannelBase::SetSDKChannelSignal(int delay)
{
    if (m_widget) {
        m_widget->SetChannelSignal(LevelForDelay(delay));
    }
}

void ViewChannelBase::SetSDKChannelLabelText(QString text)
{
    if (m_widget) {
        m_widget->SetChannelLabelText(text);
    }
}

void ViewChannelBase::SetSDKChannelLabelVisable(bool visible)
{
    if (m_widget) {
        m_widget->SetChannelLabelVisible(visible);
    }
}

// ---------------------------------------------------------------- channel model

ModelChannelBase::ModelChannelBase(const RoomContext* context) : RoomModelDelegate(context)
{
    connect(this, &ModelChannelBase::AVSwitchingTipFunc, RoomBridge::GetInstance(),
            &RoomBridge::signalAVSwitchingTipFunc);
}

ModelChannelBase::~ModelChannelBase() = default;

void ModelChannelBase::RegisterBroadcastSignal(bool connect)
{
    RegisterBusSubscriptions(this, kChannelRows,
                             connect ? BusConnection::Connect : BusConnection::Disconnect);
}

QString ModelChannelBase::SdkName(EAVSDKType type)
{
    switch (static_cast<int>(type)) {
    case 8:
        return QStringLiteral("1");
    case 12:
        return QStringLiteral("4");
    default:
        return QString();
    }
}

void ModelChannelBase::OnAVSDKSwitching(ESDKSwitchMode eMode, EAVSDKType eSDK, unsigned long dwErr)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("Callback:On AV SDK Switching,mode:%1,sdk_type:%2, error:%3")
                                .arg(static_cast<int>(eMode))
                                .arg(static_cast<int>(eSDK))
                                .arg(dwErr));
    if (m_channelView) {
        m_channelView->SetSDKChannelLabelVisable(false);
        m_channelView->SetSDKChannelSignal(-1);
    }
    emit AVSwitchingTipFunc(tr("#TIP_SDKSWITCH_SWITCHING"), 1);
}

void ModelChannelBase::OnAVSDKSwitched(ESDKSwitchMode eMode, EAVSDKType eSDK, unsigned long dwErr)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("Callback:On AV SDK Switched,mode:%1,sdk_type:%2, error:%3")
                                .arg(static_cast<int>(eMode))
                                .arg(static_cast<int>(eSDK))
                                .arg(dwErr));
    if (dwErr != 0) {
        m_state = 0;
        emit AVSwitchingTipFunc(tr("#TIP_SDKSWITCH_SWITCHED_FAIL"), 3);
        return;
    }
    if (m_channelView) {
        m_channelView->SetSDKChannelSignal(0);
        m_channelView->SetSDKChannelLabelText(SdkName(eSDK));
        m_channelView->SetSDKChannelLabelVisable(true);
    }
    m_state = static_cast<int>(eSDK) != 0 ? 1 : 0;
    emit AVSwitchingTipFunc(tr("#TIP_SDKSWITCH_SWITCHED_SUC"), 1);
}

void ModelChannelBase::OnSpeedMonitor(SpeedMonitorEventArgsRoom pArgs)
{
    if (m_channelView) {
        m_channelView->SetSDKChannelSignal(
            std::max(pArgs.values[speedfield::AudioRttMs], pArgs.values[speedfield::VideoRttMs]));
    }
}

void ModelChannelBase::OnAudioRTT(int nRTT, int, double, double, double)
{
    if (m_state == 1 && m_channelView) {
        m_channelView->SetSDKChannelSignal(nRTT);
    }
}

void ModelChannelBase::OnReconnecting(ESDKReconnectState eState)
{
    switch (static_cast<int>(eState)) {
    case 0:
        if (m_channelView) {
            m_channelView->SetSDKChannelSignal(-1);
        }
        m_state = 0;
        break;
    case 1:
        if (m_channelView) {
            m_channelView->SetSDKChannelSignal(0);
        }
        m_state = 1;
        break;
    default:
        m_state = static_cast<int>(eState);
        break;
    }
}

// ---------------------------------------------------------------- volume model

ModelVolumeBase::ModelVolumeBase(const RoomContext* context) : RoomModelDelegate(context) {}

ModelVolumeBase::~ModelVolumeBase() = default;

void ModelVolumeBase::InitModel()
{
    m_service = GetRoomContext() ? GetRoomContext()->GetServiceQZRoom() : nullptr;
}

void ModelVolumeBase::OnVolumeNotify_set(int volume)
{
    if (m_service) {
        m_service->Audio()->SetVolume(static_cast<EDeviceDirect>(1), volume);
    }
}

void ModelVolumeBase::SetSpeakerMuteData(bool mute)
{
    if (m_service) {
        m_service->Audio()->SetVolume(static_cast<EDeviceDirect>(1), mute ? 0x7FFFFFFF : 0x7FFFFFFE);
    }
}

void ModelVolumeBase::OnVolumeNotifyMute_set(bool mute)
{
    SetSpeakerMuteData(mute);
    InsertLog(static_cast<CourseDataLogEvent>(0), static_cast<CourseDataLogAction>(mute ? 0 : 1),
              GetCurrentUserUID(), static_cast<CourseDataLogModule>(1), static_cast<CourseDataLogStatus>(0),
              QString());
}

// ---------------------------------------------------------------- volume view

ViewVolumeBase::ViewVolumeBase(const RoomContext* context) : RoomViewDelegate(context) {}

ViewVolumeBase::~ViewVolumeBase()
{
    delete m_popup;
    delete m_button;
}

void ViewVolumeBase::InitView()
{
    if (QWidget* container = FindRoomChildWidget(QStringLiteral("room_right_widget_container_volume"))) {
        if (!m_button) {
            // The button fills its container of the same fixed size:
            // placed, not laid out.
            container->setFixedSize(24, 24);
            m_button = new ImageColorButton(container);
            m_button->setObjectName(QStringLiteral("SpeakerVolumeButton"));
            m_button->setToolTip(tr("#SPEAKER_VOLUME_TEXT"));
            m_button->setFixedSize(24, 24);
            m_button->move(0, 0);
            m_button->SetButtomImage(QString::fromLatin1(kSound), false, false, false);
            connect(m_button, &QPushButton::clicked, this, &ViewVolumeBase::OnVolumeBtnClicked);
            connect(m_button, &ImageColorButton::signHoverEnter, this, &ViewVolumeBase::MouseHoverEnter_slot);
            connect(m_button, &ImageColorButton::signHoverLeave, this,
                    &ViewVolumeBase::MouseHoverLeaver_slot);
            m_button->show();
        }
    }
    VolumeChangeNotify_slot(100);
}

VolumeWidget* ViewVolumeBase::MakePopup()
{
    // Made at the first click: a room opens without it.
    if (!m_popup) {
        m_popup = new VolumeWidget(nullptr);
        m_popup->hide();
        connect(m_popup, &VolumeWidget::VolumeCommonNotify_signal, this,
                &ViewVolumeBase::VolumeChangeNotify_slot);
        connect(m_popup, &VolumeWidget::emitVolumeMute, this, [this](bool mute) {
            if (m_volumeModel) {
                m_volumeModel->OnVolumeNotifyMute_set(mute);
            }
            if (m_button) {
                m_button->SetButtomImage(QString::fromLatin1(mute ? kNoSound : kSound), false, false, false);
                m_button->repaint();
            }
        });
    }
    return m_popup;
}

void ViewVolumeBase::DestroyAllWnd()
{
    delete m_popup;
    m_popup = nullptr;
}

void ViewVolumeBase::VolumeChangeNotify_slot(int volume)
{
    if (m_volumeModel) {
        m_volumeModel->OnVolumeNotify_set(volume);
    }
}

void ViewVolumeBase::OnVolumeBtnClicked()
{
    if (!m_button) {
        return;
    }
    if (m_popup && m_popup->isVisible()) {
        m_popup->hide();
    } else {
        ShowVolumeWidget(true);
    }
    DataProvider::GetInstance()->UploadAiTrainActionData(2, QJsonObject());
}

void ViewVolumeBase::ShowVolumeWidget(bool show)
{
    if (!show || !m_button) {
        return;
    }
    VolumeWidget* popup = MakePopup();
    const QPoint point = m_button->mapToGlobal(QPoint(0, m_button->height() + 7));
    const int x = point.x() + m_button->width() / 2 - popup->width() / 2;
    popup->move(x, point.y());
    popup->show();
    popup->raise();
}
