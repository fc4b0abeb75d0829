#pragma once

// The quick ("Advanced") detection of the classic device setting dialog
// (page 4): a tab per kind (speaker, microphone, camera, animation), each
// with the last recorded status; the device rows of a kind start and stop
// the test room's wizards, the animation tab asks for a verdict on the
// dialog's animation page. Every result goes up to the dialog.
//
// Threads: GUI thread only; the test room is held weakly, so a released
// room makes every later test call a no-op.

#include "device_setting/classic/DeviceList.h"
#include "device_setting/classic/DeviceSettingPageBase.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWeakPointer>

class IServiceQZRoom;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class RenderTargetView;

class DeviceSettingQuickDetectPage : public DeviceSettingPageBase
{
    Q_OBJECT
public:
    explicit DeviceSettingQuickDetectPage(QObject* parent);
    ~DeviceSettingQuickDetectPage() override;

    void InitUI();
    void SetAnimWidget(QWidget* widget) { m_animWidget = widget; }
    void SetTestRoom(const QSharedPointer<IServiceQZRoom>& room) { m_room = room; }
    void SetLastDetectStatus(int speaker, int microphone, int camera, int anim);
    void StartQuickDetect();
    void OnMicrophoneLevel(quint64 uid, int level, int second);
    void StopAllTestWizard();
    void OnShowPage() override;
    void OnHidePage() override;

    // Inspection (tests).
    int CurrentKind() const { return m_currentKind; }
    int Status(int kind) const { return m_statuses.value(kind, -1); }
    QRadioButton* Tab(int kind) const { return m_tabs.value(kind); }
    QLabel* TipLabel(int kind) const { return m_tips.value(kind); }
    QLabel* Dot(int kind) const { return m_dots.value(kind); }
    QLabel* Hint1() const { return m_hint1; }
    QLabel* Hint2() const { return m_hint2; }
    QLabel* Icon() const { return m_icon; }
    QLabel* Activity() const { return m_activity; }
    QLabel* Prompt() const { return m_prompt; }
    QLabel* Mark() const { return m_mark; }
    QPushButton* OkButton() const { return m_okButton; }
    QPushButton* FailedButton() const { return m_failedButton; }
    ::DeviceList* List(int kind) const { return m_lists.value(kind); }
    RenderTargetView* CameraPreview() const { return m_cameraPreview; }
    quint64 CameraTarget() const { return m_cameraTarget; }
    quint64 DefaultId(int kind) const { return m_defaultIds.value(kind, 0); }

signals:
    void ChangeParentBkColor(QColor color_bk);
    void SetDetectResult(eQuickDebugType type, int status);
    void SetDefaultDevice(eQuickDebugType type, quint64 id);
    void Close();
    void OnBrowserCloseComplete();

public slots:
    void UpdateAudioDeviceList(EDeviceDirect dir, DeviceItemList records);
    void UpdateVideoDeviceList(DeviceItemList records);
    void UpdateDeviceList(eQuickDebugType type, DeviceItemList records);

private slots:
    void DetectSpeaker();
    void DetectMicrophone();
    void DetectCamera();
    void DetectAnim();
    void StartTestDevice(eQuickDebugType type, quint64 id);
    void StopTestDevice(eQuickDebugType type, bool normal);

private:
    // Makes kind current and lays its tab out; false when it already was.
    bool Choose(int kind);
    void SetTypeStatus(int kind, int status);
    void EnableSelfAudio(bool enable);
    void AnimVerdict(bool ok);
    void ShowLevel(int level);

    QFrame* m_frame = nullptr;
    QWeakPointer<IServiceQZRoom> m_room;
    QList<int> m_kinds{1, 2, 3, 4};
    QMap<int, int> m_statuses;
    QMap<int, QRadioButton*> m_tabs;
    QMap<int, QLabel*> m_names;
    QMap<int, QLabel*> m_tips;
    QMap<int, QLabel*> m_dots;
    QLabel* m_hint1 = nullptr;
    QLabel* m_hint2 = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_activity = nullptr;
    RenderTargetView* m_cameraPreview = nullptr;
    quint64 m_cameraTarget = 0;
    QLabel* m_prompt = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_failedButton = nullptr;
    QLabel* m_mark = nullptr;
    QMap<int, ::DeviceList*> m_lists;
    int m_currentKind = 0;
    QMap<int, quint64> m_defaultIds;
    QPointer<QWidget> m_animWidget;
};
