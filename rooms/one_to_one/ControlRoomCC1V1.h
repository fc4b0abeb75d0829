#pragma once

#include "CCSwitchMaterialWnd.h"
#include "ConsultantCard1V1.h"
#include "ControlRoom1V1.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>

class QTimer;

// The consultant's side of class control. The course's named controller
// chooses Invisible (1), Voice Call (2) or Class Control (3) in the card's
// drop-down; other consultants (course role 64 or 65) get the first two.
// The model hides or shows the controller, opens or mutes its microphone,
// shows its video and book to the student (keys 144, 145, 147, 148) and
// reports how long each period and each book lasted.
//
// Threads: GUI thread only.
class ModelControlRoomCC1V1 : public ModelControlRoom1V1
{
    Q_OBJECT
public:
    static constexpr long kPublishVideo = 146;
    enum State
    {
        None = 0,
        Invisible = 1,
        VoiceCall = 2,
        ClassControl = 3,
    };

    explicit ModelControlRoomCC1V1(const RoomContext* context);

    void InitModel() override;
    void RegisterUserDataHandle() override;
    void OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text) override;

    void NoticeControlStatus(int state);
    // The material window's course book: back to it even when it has no id
    // (0), which a book change refuses.
    void BackToCourseBook();
    bool CanControlRoom() const;
    void UpdateControlStatusBox();
    void NoticeCanControl();

    int State() const { return m_state; }
    bool IsController() const { return m_isController; }
    bool IsCCRole() const { return m_isCCRole; }
    bool StudentCanSwitchBook() const { return m_studentCanSwitchBook; }
    QString ControllerName() const { return m_controllerName; }
    QTimer* CanControlTimer() const { return m_canControlTimer; }

    // "%1:%2:%3", each field right-aligned in two places with spaces.
    static QString FormatDuration(qint64 seconds);
    static QString CloseRoomText(unsigned long seconds);

public slots:
    void slotNoticeCanControlRoom();
    void slotNoticeCloseRoom(unsigned long uTime);
    void OnLeaveQZRoom(unsigned long code) override;
    void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long code) override;
    void OnTeacherEnterRoom(QSharedPointer<IQZRemoteUser> lpTeacher) override;
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> lpTeacher) override;
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers) override;
    void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers) override;

protected:
    void OnControlBookStart(quint64 bookId) override;
    void OnControlBookChange(quint64 left, quint64 now, bool chosen) override;

    // The seams to the room: a test replaces them.
    virtual qint64 Now() const;
    virtual qint64 Tick() const;
    virtual void ShowTip(const QString& text);
    virtual void WriteLog(int event, int action, const QString& text);
    virtual void StoreCloseCamera(const QString& key);
    virtual void ShowControllerVideo();
    virtual void doCloseControllerVideo();
    virtual void doStartControllerAudio();
    virtual void doCloseControllerAudio();

private:
    class ViewControlRoomCC1V1* CCView() const;
    void InitControlRoom();
    void RefreshWithTip();
    void doSetInvisibleStatus();
    void doSetAudioStatus();
    void doSetControlStatus();
    void StartControllerVideo();
    void SendControlToStudent();
    void CloseControllerVideo();
    void StartControllerAudio();
    void StopControllerAudio();
    void BeginControlPeriod();
    void ReportControlTime(int outcome);
    void OnStudentEnter();
    void OnStudentLeave();
    qint64 GetStudentInSeconds() const;
    void ResendControlToStudent();
    void OnRecvPublishVideo(quint64 sender, const QString& text);
    int Outcome() const { return m_autoChange ? -1 : 1; }

    int m_state = None;
    bool m_autoChange = false;
    bool m_videoOn = false;
    quint64 m_controllerUid = 0;
    QString m_controllerName;
    quint32 m_bookStay = 0;
    qint64 m_bookStayTick = 0;
    quint64 m_studentUid = 0;
    bool m_teacherIn = false;
    bool m_studentIn = false;
    bool m_audioOn = false;
    qint64 m_periodStart = 0;
    qint64 m_studentRunStart = 0;
    qint64 m_studentInSeconds = 0;
    bool m_isController = false;
    bool m_studentCanSwitchBook = true;
    bool m_isCCRole = false;
    quint64 m_capabilityUid = 0;
    QTimer* m_canControlTimer = nullptr;
    QElapsedTimer m_clock;
};

// The consultant's card with its drop-down, the take-control bubble, and
// during Class Control the caption's switch button ("btnCCSwitchMaterial")
// with the material window under it.
class ViewControlRoomCC1V1 : public ViewControlRoom1V1
{
    Q_OBJECT
public:
    explicit ViewControlRoomCC1V1(const RoomContext* context) : ViewControlRoom1V1(context) {}

    void InitView() override;
    void RegisterNotify() override;
    void DestroyAllWnd() override;

    void SelectInvisible();
    void SetControlBoxMode(int mode);
    void SetControlWidgetVisible(bool visible);
    void ShowCanControlTip();
    void CloseCanControlTip();
    void SetCourseMaterial(const QString& courseBookJson);
    void SetCurrentMaterial(quint64 bookId);
    void SetSwitchButtonVisible(bool visible);
    void ShowInvisibleState();
    void ShowVoiceCallState();
    void ShowClassControlState();

    BubbleTipWnd* Tip() const { return m_tip; }
    CCSwitchMaterialWnd* MaterialWindow() const { return m_material; }
    QPushButton* SwitchButton() const { return m_switch; }

public slots:
    void slotNoticeControlStatus(int nStatus);
    void slotCCSwitchMaterial(int nMaterialType, QString strMaterialInfo);
    void slotChangeBook();

private:
    void MakeMaterialWindow();
    void InitSwitchButton();

    QPointer<BubbleTipWnd> m_tip;
    bool m_tipShown = false;
    QPointer<CCSwitchMaterialWnd> m_material;
    QPointer<QPushButton> m_switch;
};
