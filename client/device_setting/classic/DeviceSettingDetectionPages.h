#pragma once

// The guided detection's pages of the classic device setting dialog: the
// connecting spinner (page 1), the network-lost notice (page 2) and the
// detecting page (page 3), which follows the test room's detection service
// message by message: the service's video, a step bar, the service's lines,
// answer buttons, a level meter, the user's camera and the animation check.
//
// Threads: GUI thread only. The room service is held weakly and locked for
// each call.

#include "bus/ServiceTypes.h"
#include "device_setting/classic/DeviceSettingPageBase.h"

#include <QColor>
#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QPointer>
#include <QSharedPointer>
#include <QWeakPointer>
#include <functional>

class IServiceQZRoom;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class RenderTargetView;

// eQuickDebugType: the kinds of the classic dialog's results.
enum eQuickDebugType : int
{
    QUICK_DEBUG_SPEAKER = 1,
    QUICK_DEBUG_MICROPHONE = 2,
    QUICK_DEBUG_CAMERA = 3,
    QUICK_DEBUG_GRAPHICS = 4,
};
Q_DECLARE_METATYPE(eQuickDebugType)

class DeviceSettingConnectingPage : public DeviceSettingPageBase
{
    Q_OBJECT
public:
    explicit DeviceSettingConnectingPage(QObject* parent);
    void OnShowPage() override;
    void OnHidePage() override;
    int FrameIndex() const { return m_frame; }
    bool Spinning() const;

signals:
    void ChangeParentBkColor(QColor color_bk);

private:
    void Tick();

    QLabel* m_spinner = nullptr;
    QLabel* m_tip = nullptr;
    QTimer* m_timer = nullptr;
    int m_frame = 0;
};

class DeviceSettingDisconnectedPage : public DeviceSettingPageBase
{
    Q_OBJECT
public:
    explicit DeviceSettingDisconnectedPage(QObject* parent);
    void OnShowPage() override;

signals:
    void ChangeParentBkColor(QColor color_bk);

private:
    QLabel* m_picture = nullptr;
    QLabel* m_first = nullptr;
    QLabel* m_second = nullptr;
};

class DeviceSettingDetectingPage : public DeviceSettingPageBase
{
    Q_OBJECT
public:
    explicit DeviceSettingDetectingPage(QObject* parent);
    ~DeviceSettingDetectingPage() override;

    void OnShowPage() override;

    void SetRoomService(const QWeakPointer<IServiceQZRoom>& room) { m_room = room; }
    void SetAnimationView(QWidget* view) { m_animationView = view; }
    // The render target the dialog subscribes the service's video into.
    quint64 GetVideoWindowId() const;
    void UpdateDeviceIndex(int deviceType, int direction, quint64 index);
    void HandleSessionMessage(int nType, const QString& from, const QString& content);
    void OnDoServerText(QString& text) const;
    void ShowNetworkQuality(const SpeedMonitorEventArgsRoom& record);
    void ShowVolumeLevel(int level);

    // For tests and the test control: what a user sees.
    int CurrentStep() const { return m_step; }
    quint64 CameraIndex() const { return m_cameraIndex; }
    QLabel* Bubble() const { return m_bubble; }
    QLabel* Title() const { return m_title; }
    QLabel* Caption() const { return m_caption; }
    QLabel* VolumePulse() const { return m_volumePulse; }
    QLabel* StepIcon(int step) const { return m_stepIcons.value(step); }
    QPushButton* Button1() const { return m_button1; }
    QPushButton* Button2() const { return m_button2; }
    RenderTargetView* VideoArea() const { return m_videoArea; }
    RenderTargetView* CameraView() const { return m_cameraView; }
    static int VolumeFrame(int level);
    // Largest accepted message text; longer ones are logged and ignored.
    static constexpr int kMaxMessageBytes = 4096;

signals:
    void SendStringToServer(QString str);
    void SendDetectResult(QString result_content, int status);
    void SetDetectResult(eQuickDebugType type, int status);
    void SetNeedRestartSignal();
    void OnBrowserCloseComplete();
    void ChangeParentBkColor(QColor color_bk);

private:
    void OnButton1();
    void OnButton2();
    void SetStepState(int state, int step);
    void ShowStep(int step, const QJsonObject& message);
    void ApplyControls(const QJsonObject& message);
    void WelcomeLayout();
    void StartCameraPreview();
    void FinishAnimationCheck(bool passed);
    void HandleResultList(const QString& content);
    // The GPU prompt; 2 means "turn it on". Replaceable for tests.
    int AskTurnOnGpu();

public:
    // Replaces the modal GPU box (tests).
    std::function<int()> gpuPromptForTests;

private:
    QWeakPointer<IServiceQZRoom> m_room;
    int m_step = 0;
    quint64 m_cameraIndex = 0;
    QMap<int, QLabel*> m_stepIcons;
    QList<QLabel*> m_lines;
    QPointer<QWidget> m_animationView;
    QString m_savedResult;
    QMap<QString, QString> m_chineseMap;
    QMap<QString, QString> m_englishMap;

    RenderTargetView* m_videoArea = nullptr;
    QLabel* m_caption = nullptr;
    QFrame* m_rightPanel = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_bubble = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_secondLine = nullptr;
    QPushButton* m_button1 = nullptr;
    QPushButton* m_button2 = nullptr;
    QLabel* m_volumePulse = nullptr;
    RenderTargetView* m_cameraView = nullptr;
    quint64 m_videoTarget = 0;
    quint64 m_cameraTarget = 0;
};
