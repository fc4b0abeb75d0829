#pragma once

#include "bus/ServiceTypes.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class IServiceQZRoom;
class ImageColorButton;
class QLabel;
class VolumeWidget;

// The channel quality picture of the caption (four steps) with the engine
// number beside it.
//
// Threads: GUI thread.
class QZUIROOM_API ChannelWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ChannelWidget(QWidget* parent = nullptr);
    ~ChannelWidget() override;

    // 0 excellent, 1 good, 2 poor, 3 no network; another value keeps the
    // picture but is stored.
    void SetChannelSignal(int level);
    void SetChannelLabelText(const QString& text);
    void SetChannelLabelVisible(bool visible);
    int Level() const { return m_level; }
    ImageColorButton* SignalPicture() const { return m_signal; }
    // The channel's number; made when it is first given a text or shown.
    QLabel* ChannelLabel() const { return m_label; }
    // How many times a level change repainted the picture at once.
    int ImmediateRepaints() const { return m_repaints; }

private:
    QLabel* MakeLabel();

    ImageColorButton* m_signal = nullptr;
    QLabel* m_label = nullptr;
    int m_level = 0;
    int m_repaints = 0;
};

// Places the channel widget in the caption's container
// "room_right_widget_container_sdk_channel" and maps delays to steps.
class QZUIROOM_API ViewChannelBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewChannelBase(const RoomContext* context);
    ~ViewChannelBase() override;

    void InitView() override { CreateSDKChannelCaptionWidget(); }
    // Below 0 and above 400: no network; 0-100 excellent; 101-200 good;
    // 201-400 poor.
    void SetSDKChannelSignal(int delay);
    void SetSDKChannelLabelText(QString text);
    void SetSDKChannelLabelVisable(bool visible);
    static int LevelForDelay(int delay);
    ChannelWidget* Widget() const { return m_widget; }

private:
    void CreateSDKChannelCaptionWidget();

    ChannelWidget* m_widget = nullptr;
};

// Turns the engine's events into a delay or a fixed state for the channel
// view, and raises the room's switching tips.
class QZUIROOM_API ModelChannelBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelChannelBase(const RoomContext* context);
    ~ModelChannelBase() override;

    void RegisterObserver() override { RegisterBroadcastSignal(true); }
    void UnRegisterObserver() override { RegisterBroadcastSignal(false); }
    // 2 before the first switch, 1 switched in or reconnected, 0 failed or
    // reconnecting (other reconnect states as they come).
    int ConnectState() const { return m_state; }
    // The engine number shown for an engine type: "1", "4" or empty.
    static QString SdkName(EAVSDKType type);
    void SetView(ViewChannelBase* view) { m_channelView = view; }

signals:
    void AVSwitchingTipFunc(QString strTip, int tipIcon);

public slots:
    void OnAVSDKSwitching(ESDKSwitchMode eMode, EAVSDKType eSDK, unsigned long dwErr);
    void OnAVSDKSwitched(ESDKSwitchMode eMode, EAVSDKType eSDK, unsigned long dwErr);
    void OnSpeedMonitor(SpeedMonitorEventArgsRoom pArgs);
    void OnAudioRTT(int nRTT, int nP2PRTT, double fLossRate, double fLossUp, double fLossDown);
    void OnReconnecting(ESDKReconnectState eState);

private:
    void RegisterBroadcastSignal(bool connect);

    int m_state = 2;
    QPointer<ViewChannelBase> m_channelView;
};

// Sets the loudspeaker volume and mute of the room's engine.
class QZUIROOM_API ModelVolumeBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelVolumeBase(const RoomContext* context);
    ~ModelVolumeBase() override;

    void InitModel() override;
    void OnVolumeNotify_set(int volume);
    void OnVolumeNotifyMute_set(bool mute);
    void SetSpeakerMuteData(bool mute);

private:
    IServiceQZRoom* m_service = nullptr;
};

// The caption's speaker button (container "room_right_widget_container_volume")
// and the volume popup it opens under itself.
class QZUIROOM_API ViewVolumeBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewVolumeBase(const RoomContext* context);
    ~ViewVolumeBase() override;

    void InitView() override;
    void DestroyAllWnd() override;
    void SetVolumeModel(ModelVolumeBase* model) { m_volumeModel = model; }
    ImageColorButton* Button() const { return m_button; }
    // Null until the button's first click makes it.
    VolumeWidget* Popup() const { return m_popup; }

public slots:
    void OnVolumeBtnClicked();
    void VolumeChangeNotify_slot(int volume);
    void MouseHoverEnter_slot() {}
    void MouseHoverLeaver_slot() {}

private:
    void ShowVolumeWidget(bool show);
    VolumeWidget* MakePopup();

    ImageColorButton* m_button = nullptr;
    VolumeWidget* m_popup = nullptr;
    QPointer<ModelVolumeBase> m_volumeModel;
};
