#pragma once

#include "imora/IClassMgrLC.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QJsonValue>
#include <QString>
#include <functional>

class IServiceQZRoom;
class QTimer;

// Saves bandwidth after the course's end: once the strategy's interval
// past the end has gone by, a signed-in member who is alone in the class
// stops publishing the own video and audio ("preview pattern"); when
// someone comes back, what this model stopped is published again. Also
// passes the online count on to the room and removes the speech cache
// once the course is over. Steered by the strategy node
// "AFTER_COURSE_OPERATION" and the test-mode intervals, which may only
// lower the node's values. Closing the room automatically stays off.
//
// Threads: GUI thread; class replies come there through the sub-class
// manager's sink.
class QZUIROOM_API ModelAVBandWidth : public RoomModelDelegate, public IClassSinkLC
{
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;

    explicit ModelAVBandWidth(const RoomContext* context);
    ~ModelAVBandWidth() override;

    void InitModel() override;
    void UnInitModel() override;
    void RegisterObserver() override { RegisterBroadcastSignal(true); }
    void UnRegisterObserver() override { RegisterBroadcastSignal(false); }

    int OnSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_S2C& record) override;

    // Server-corrected seconds unless a test gives its own clock.
    void SetClock(Clock clock);

    int CheckOnlineIntervalSec() const { return m_checkOnlineIntervalSec; }
    int OneToOneIntervalSec() const { return m_oneToOneIntervalSec; }
    int OtherIntervalSec() const { return m_otherIntervalSec; }
    int AutoCloseIntervalSec() const { return m_autoCloseIntervalSec; }
    int CloseNoticeIntervalSec() const { return m_closeNoticeIntervalSec; }
    bool PatternSwitchEnabled() const { return enable_av_switch_pattern_; }
    bool AudioSwitched() const { return m_audioSwitched; }
    bool VideoSwitched() const { return m_videoSwitched; }
    bool AsrFilesCleared() const { return m_asrFilesCleared; }
    QTimer* CheckTimer() const { return m_checkTimer; }

signals:
    void OnlineNumbersUpdateMsg(int count);
    void NotifyCloseRoomMsg(unsigned long ull);
    void FinalCloseRoomMsg(int closemode);
    // 1 preview, 0 publish.
    void SwitchVideoAudioPatternMsg(int avPattern);

public slots:
    void OnEnterQZRoom(unsigned long dwErr);
    void OnLeaveQZRoom(unsigned long dwErr);
    void OnTimerCheckData();
    void SwitchVideoAudioPatternMsgSlot(int avPattern);

protected:
    // The strategy node; a test gives its own.
    virtual bool ReadStrategyNode(QJsonValue& node);

private:
    void RegisterBroadcastSignal(bool connect);
    void Start(bool watching);
    void End();
    void GetVRNData();
    void CheckOnlinePersons();
    void SvcOnlinePersonsRequest();
    void AVSwitchPatternNotify(unsigned count);
    bool SwitchPatternVideoPreview(bool preview);
    bool SwitchPatternAudioPreview(bool preview);
    void CheckAsrFileAfterCourse();
    void CheckAutoCloseRoom();
    qint64 Now() const;

    QTimer* m_checkTimer = nullptr;
    IServiceQZRoom* m_service = nullptr;
    const IQZCourse* m_course = nullptr;
    bool m_asrFilesCleared = false;
    bool m_oneToOne = false;
    bool m_closeNoticeSent = false;
    int m_checkOnlineIntervalSec = 15;
    int m_oneToOneIntervalSec = 180;
    int m_otherIntervalSec = 600;
    int m_autoCloseIntervalSec = 3600;
    int m_closeNoticeIntervalSec = 3600;
    bool enable_av_switch_pattern_ = false;
    bool enable_auto_close_room_ = false;
    bool m_watching = false;
    bool m_audioSwitched = false;
    bool m_videoSwitched = false;
    // Seconds since the last online-count request; each model counts its
    // own.
    int m_tickCount = 0;
    bool m_timerConnected = false;
    bool m_sinkAdded = false;
    Clock m_clock;
};

// The bandwidth watch's view: it has no window.
class QZUIROOM_API ViewAVBandWidth : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewAVBandWidth(const RoomContext* context);
    ~ViewAVBandWidth() override;
};
