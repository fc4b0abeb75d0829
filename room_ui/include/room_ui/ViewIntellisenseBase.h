#pragma once

#include "room_ui/IntelliSenseMgr.h"
#include "room_ui/IntellisenseWidgets.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QPointer>

class ModelIntellisenseBase;

// The view half of the classroom intellisense: the status button in the
// caption's container "room_right_widget_container_intellisense" and, on a
// click, the monitor window under it with the local member's figures and
// device tips and a network reconnect.
//
// Threads: GUI thread.
class QZUIROOM_API ViewIntellisenseBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewIntellisenseBase(const RoomContext* context);
    ~ViewIntellisenseBase() override;

    void InitView() override;
    void DestroyAllWnd() override;
    void RegisterNotify() override;
    void OnSize() override;
    void OnHide() override;
    void OnMove() override;

    void CreateCaptionWidget();
    void CreateAVMonitorMultiVideoWnd();
    void ShowAVMonitorMultiVideoWnd(bool show);
    void UpdateAVMonitorMultiVideoWndPos();
    void OnIntellisenseStateChanged(USERID uid, EISDERVICETYPE type, EISSTATE state, EISSUBSTATE subState,
                                    EISUSERSTATE userState);
    void SetCaptionState(EISUSERSTATE state);
    void UpdateCaptionState();
    void OnAVSDKSwitchedFailed();
    void SetIntellisenseValue(qint64 cpu, qint64 memory, qint64 delay, qint64 loss);
    void ResetIntellisenseState();

    // The ring, made on the first ask (hidden, in the state the room has
    // set) where the room does not show it.
    IntellisenseWidget* CaptionWidget();
    AVMonitorMultiVideoWnd* MonitorWindow() const { return m_monitor; }

public slots:
    void slotClickIntellisense();
    void slotNetWorkReconnect();
    void slotMouseLeaveIntellisense() {}

private:
    ModelIntellisenseBase* Model() const;
    void SetRingState(int state);

    QPointer<QWidget> m_place;
    QPointer<IntellisenseWidget> m_ring;
    int m_ringState = IntellisenseWidget::Loading;
    QPointer<AVMonitorMultiVideoWnd> m_monitor;
};
