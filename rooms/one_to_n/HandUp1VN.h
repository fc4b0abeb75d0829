#pragma once

#include "HandUpWidgets1VN.h"
#include "bus/ServiceTypes.h"
#include "room_ui/RoomDelegate.h"

#include <QPointer>
#include <QSharedPointer>

// The hand-up pair of the one-to-N room. The model hears the classroom
// service's hand-state lists, the audio levels and the teacher's leaving
// on the bus; the view builds the widgets of the user's role (a teacher's
// counter bar and hand-up window, a student's hand button and on-wall
// strip), feeds them, and turns presses into hand-state requests (the
// classroom service keeps the queue and the members on the microphone).
//
// Threads: GUI thread; bus events arrive queued on it.
class ModelHandUpBase : public RoomModelDelegate
{
    Q_OBJECT
public:
    explicit ModelHandUpBase(const RoomContext* context);
    ~ModelHandUpBase() override;

    void RegisterObserver() override;
    void UnRegisterObserver() override;

public slots:
    void OnAudioData(USERID uid, int volume, int nActive);
    void OnTeacherLeaveRoom(QSharedPointer<IQZRemoteUser> lpTeacher);
    void OnHandStateChanged(QSharedPointer<IQZRemoteUserList> lpTalking,
                            QSharedPointer<IQZRemoteUserList> lpHandUp);

private:
    class ViewHandUpBase* HandUpView() const;
};

class ViewHandUpBase : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewHandUpBase(const RoomContext* context);
    ~ViewHandUpBase() override;

    void InitView() override;
    void DestroyAllWnd() override;

    void OnHandStateChanged(QSharedPointer<IQZRemoteUserList> talking,
                            QSharedPointer<IQZRemoteUserList> handUp);
    void UpdateAudioLevel(USERID uid, int volume);
    void LeaveMicOnTeacherLeave();

    // A teacher's hand-up window is made when first needed: at the first
    // open of it, or when a hand first goes up or a member onto the
    // microphone (its rows take members off the wall as they leave it).
    // Null until then, and for a student.
    TeacherHandUpListWidget* TeacherList() const { return m_teacherList; }
    StudentHandUpListWidget* StudentList() const { return m_studentList; }
    HandupTeacherWidget* CounterBar() const { return m_counterBar; }
    HandupStudentWidget1VN* HandButton() const { return m_handButton; }

signals:
    void signalHandupOnMicCountChange(int i_on_mic_count, int i_handup_count);

public slots:
    void slotShowHandupOnMicWidget();
    void OnStudentOnMicOffMicStateSlot(USERID id, QString name, bool bOnMic);
    void OnStudentHandUp(USERID id, bool up);

private:
    // The list window's first place: beside the counter bar, inside the
    // room window under its caption (never over the caption's buttons).
    void PlaceTeacherList();
    TeacherHandUpListWidget* MakeTeacherList();

    QPointer<TeacherHandUpListWidget> m_teacherList;
    bool m_teacherRole = false;
    bool m_teacherListPlaced = false;
    QPointer<StudentHandUpListWidget> m_studentList;
    QPointer<HandupTeacherWidget> m_counterBar;
    QPointer<HandupStudentWidget1VN> m_handButton;
};
