/*
 * Keeps one state record of the local member's devices and machine, written from two sides: slots
 * that receive engine, room and manager events, and four object timers that all arrive in
 * timerEvent. The timers are told apart by ids stored per TimerKind, while processor and memory
 * samples collect in two windows that share one write index. The state readers derive codes from
 * these members, and the view and manager are reached through m_view and m_manager. Since
 * everything runs on one thread, the members carry no locks, so a call from another thread would
 * race with the timers.
 */
#pragma once

#include "bus/LoginStates.h"
#include "imora/IClassMgr.h"
#include "room_ui/IntelliSenseMgr.h"
#include "room_ui/IntellisenseMachine.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QJsonValue>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

class IntellisenseNetTask;
class QTimerEvent;
class ViewIntellisenseBase;

// The model half of the classroom intellisense: watches the local member's
// microphone, camera, speaker, processor, memory and network, turns
// readings and engine callbacks into state codes, and reports changes to
// the view, to the state manager, to the class (device-status record) and
// as signed web logs. Switched on by the strategy node "INTELLISENSE" or,
// without one, the test-mode keys "/TestMode/intellisense_enable" and
// "/TestMode/intellisense_uienable". Its four timers are object timers told
// apart by id.
//
// Threads: GUI thread; bus signals, the manager's signals, timers and the
// class sink's calls all arrive there.
class QZUIROOM_API ModelIntellisenseBase : public RoomModelDelegate, public IClassSink
{
    Q_OBJECT
public:
    // The values double as indexes into m_timerIds and m_timerIntervals, which have five elements,
    // so 1 to 4 fit and element 0 stays unused. A further kind with value 5 needs both arrays
    // enlarged.
    enum class TimerKind : int
    {
        FirstReport = 1,
        ChangeCheck = 2,
        Sampling = 3,
        Cpu = 4,
    };

    explicit ModelIntellisenseBase(const RoomContext* context);
    ~ModelIntellisenseBase() override;

    void InitModel() override;
    // Registering and unregistering go through the same function with a flag, so a signal added
    // there has to be handled for both values or its connection outlives the unregistering.
    void RegisterObserver() override { RegisterBroadcastSignal(true); }
    void UnRegisterObserver() override { RegisterBroadcastSignal(false); }
    void RegisterConsistentStorageHandle() override;
    void OnConsistentStorageNotify(quint64 cid, quint8 operate, quint64 ownerUid, QString key,
                                   QString value) override;
    // The class's device-status notices are answered with 0 and change nothing in this model; a
    // room kind that wants them overrides this.
    int OnUserDeviceStatusNotify(const UserDeviceStatusNotify*) override { return 0; }

    qint64 GetCpuPercent() const { return m_cpuPercent; }
    int GetMemPercent() const { return m_memPercent; }
    bool GetIntellisenseUIEnable() const { return m_uiEnabled; }
    bool GetIntellisenseEnable() const { return m_enabled; }
    bool IsFinishedChangeSDK() const { return m_finishedChangeSDK; }
    void SetView(ViewIntellisenseBase* view);
    void StopAllTimers();
    void CheckIntelliSenseEnabled();
    void SwitchVideoAudio(bool closed);
    void EnableMicro(bool enable);

    // The device-status text of a state record.
    static QString MakeIntelliSenseJsonData(const IntelliSenseQZState& state);
    void SendWebLogISRes(unsigned type, unsigned status, const QString& content);
    void SendWebLeaveLog();
    // The text whose digest signs a web-log result (without the salt).
    QString WebLogSignedText(unsigned type, unsigned status, const QString& content, const QString& mac,
                             qint64 timeSec) const;

    // For tests and the view.
    void SetMachine(IntellisenseMachine machine) { m_machine = std::move(machine); }
    // A reference to the live record, not a snapshot: a later timer or callback can change it, so
    // copy it to compare states over time.
    const IntelliSenseQZState& State() const { return m_state; }
    // The model keeps its share of the ownership, so the caller must not delete the pointer; it is
    // null while no manager is held.
    CServiceIntelliSenseMgr* Manager() const { return m_manager.get(); }
    int TimerId(TimerKind kind) const;
    int TimerIntervalMs(TimerKind kind) const;
    bool FirstReportDone() const { return m_firstReportDone; }
    const QVector<int>& CpuWindow() const { return m_cpuWindow; }
    const QVector<int>& MemWindow() const { return m_memWindow; }
    int SamplingPeriodSec() const { return m_samplingSec; }
    int WindowLength() const { return m_windowLength; }
    int CpuThreshold() const { return m_cpuThreshold; }
    int MemThreshold() const { return m_memThreshold; }
    int CpuCount() const { return m_cpuCount; }
    int MemCount() const { return m_memCount; }
    int SpeakerThreshold() const { return m_speakerThreshold; }
    int MicThreshold() const { return m_micThreshold; }

    // The state readings (public for the tests' tables).
    int GetMicOpenRight() const;
    int GetMicOpenState() const;
    int GetSpeakerOpenState() const;
    // Reads back the word last stored in m_state without asking a device, so the answer is only as
    // recent as the last write to that word.
    int GetCameraOpenState() const { return m_state[IntelliSenseQZState::CameraOpen]; }
    int GetMicDataState() const;
    int GetSpeakerDataState() const;
    int GetCameraDataState() const;
    int GetNetDataState() const;
    int GetLocalCpuState() const;
    int GetLocalMemoryState() const;
    bool GetSendIntelliSenseRight() const;

signals:
    void signalSendTipText(QString strTipInfo);

public slots:
    virtual void OnEnterQZRoom(unsigned long dwErr);
    virtual void OnLeaveQZRoom(unsigned long dwErr);
    virtual void OnAVSDKSwitching(ESDKSwitchMode eMode, EAVSDKType eSDK, unsigned long dwErr);
    virtual void OnAVSDKSwitched(ESDKSwitchMode eMode, EAVSDKType eSDK, unsigned long dwErr);
    virtual void OnAvSdkAutoIntelliSense(ESDKIntelliSenseType eIType, ESDKAutoResType eSType);
    virtual void OnSpeedMonitor(SpeedMonitorEventArgsRoom pArgs);
    virtual void OnSwitchValueChanged(QString lpwsName);
    virtual void OnOnlineStateChanged(EOnlineState eState);
    // Someone entering needs no reaction here, for a teacher as for other users, while leaving has
    // its own handlers. The empty slots are virtual so that a room kind can react.
    virtual void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher) { Q_UNUSED(lpTeacher) }
    virtual void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> lpTeacher);
    virtual void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers) { Q_UNUSED(lpUsers) }
    virtual void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers);
    virtual void OnCSDisableMicByTea(QString key, QString value);
    virtual void OnIntelliSenseStateChange(USERID uid, EISDERVICETYPE type, EISSTATE state,
                                           EISSUBSTATE subState, EISUSERSTATE userState);
    virtual void OnClassRoomIntelliSenseChange(EISUSERSTATE eState);
    virtual void OnClearIntelliSenseState(EISCLEARSTATETYPE eType);
    virtual void OnClassRoomUserIntelliSenseChange(USERID uid, EISUSERSTATE eState);
    virtual void OnRequestIntelliSenseState(EISDERVICETYPE type);

    // These four slots are not virtual, unlike the room slots above, so a derived room kind cannot
    // change their handling by overriding them.
    void OnISAudioStates(EISSUBSTATE eType, EISSTATE state);
    void OnISVideoStates(EISSUBSTATE eType, EISSTATE state);
    void OnISMicStateCallback(EISLocationState location, EISSTATE state);
    void OnISCameraStateCallback(EISLocationState location, EISSTATE state);

protected:
    // Qt delivers every timer started on this object here, including one a derived class starts,
    // so an override must pass on the ids it does not know.
    void timerEvent(QTimerEvent* event) override;
    // The strategy node "INTELLISENSE"; a test gives its own.
    virtual bool ReadStrategyNode(QJsonValue& node) const;

private:
    void RegisterBroadcastSignal(bool connect);
    void EnterQZRoom();
    void LeaveQZRoom();
    void OnFirstIntellisenseTimer();
    void OnGetInfoTimer();
    void OnCPUTimer();
    void OnIntellisenseChangeTimer();
    bool CheckChanges(bool needFirstReport);
    void SendUserDeviceStatusChange();
    void AVSDKSwitched(ESDKSwitchMode mode, unsigned long err);
    void ResetIntellisenseTimer();
    void TakeCpuBaseline();
    // Takes both samples in one call because the two windows share m_windowIndex; storing them
    // separately would put readings of different moments at the same position.
    void StoreSample(int cpuSample, int memSample);
    int GetCpuState() const;
    // Not const, unlike GetCpuState, so a const reader such as GetLocalMemoryState cannot call it
    // on this object.
    int GetMemoryState();
    int Volume(EDeviceDirect direction) const;
    bool UserAndCourseKnown() const;
    void NetworkFigure(IntelliSenseQZState::Word word, EISSTATE state, unsigned type, const char* content);
    // Each kind has room for one id. Overwriting the id of a timer that still runs would leave a
    // timer that can no longer be stopped by kind or recognised in timerEvent.
    void StartTimer(TimerKind kind, int intervalMs);
    void StopTimer(TimerKind kind);
    qint64 NowSec() const;
    void Tip(const char* key);

    bool m_enabled = false;
    bool m_uiEnabled = false;
    int m_firstReportDelaySec = 30;
    int m_samplingSec = 6;
    int m_windowLength = 5;
    int m_speakerThreshold = 30;
    int m_micThreshold = 30;
    int m_cpuThreshold = 80;
    int m_cpuCount = 3;
    int m_memThreshold = 80;
    int m_memCount = 3;
    bool m_firstReportDone = false;
    // Indexed by TimerKind. Qt gives a running timer a nonzero id, so 0 can stand for no timer.
    int m_timerIds[5] = {0, 0, 0, 0, 0};
    int m_timerIntervals[5] = {0, 0, 0, 0, 0};
    // Processor load is a share of the time passed between two readings, so the earlier reading
    // has to be kept.
    IntellisenseMachine::CpuTimes m_cpuBaseline;
    qint64 m_cpuPercent = 0;
    int m_memPercent = 0;
    QVector<int> m_cpuWindow;
    QVector<int> m_memWindow;
    // The one write position for both windows, which therefore have to keep the same length and be
    // reset together with it.
    int m_windowIndex = 0;
    IntelliSenseQZState m_state;
    // Shared ownership: the manager can outlive this model if another holder keeps a share.
    std::shared_ptr<CServiceIntelliSenseMgr> m_manager;
    bool m_finishedChangeSDK = false;
    // Does not own the view and turns null when the view is destroyed, so test it before each use.
    QPointer<ViewIntellisenseBase> m_view;
    IntellisenseNetTask* m_netTask = nullptr;
    // SetMachine replaces only this member. m_cpuBaseline keeps the times read from the previous
    // machine, and a load worked out across the two would be meaningless, so set the machine
    // before sampling begins.
    IntellisenseMachine m_machine;
    bool m_sinkAdded = false;
};
