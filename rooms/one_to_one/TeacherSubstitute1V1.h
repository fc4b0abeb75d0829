#pragma once

#include "TeacherSubstituteWnd.h"
#include "bus/PushNotifyInfo.h"
#include "room_ui/RoomDelegate.h"

#include <QPointer>
#include <QSharedPointer>

class QDialog;
class RoomContext;

// Teacher substitution in the one-to-one room: course pushes 0 (a
// cancelled class, for its teacher), 8 (the student's new teacher), 10 and
// 12 (the outcome: the student asks again), 11 (the student is asked; only
// when the push names the signed-in user), and the student's substitution
// query at entry.
//
// Threads: GUI thread only.
class ModelCourseSubstitute1V1 : public RoomModelDelegate
{
    Q_OBJECT
public:
    static constexpr unsigned long kSubstituteTask = 209;
    static constexpr unsigned long kRestartTask = 214;
    static constexpr int kTimeoutMs = 30000;

    explicit ModelCourseSubstitute1V1(const RoomContext* context);
    ~ModelCourseSubstitute1V1() override;

    void InitModel() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;

    void RequestSubstituteInfo();
    void OnGetSubstituteResponse(const QByteArray& body);
    void OnTeaSubstituteRestart();
    void OnRequest1V1ChangeTea(int resCode, const QByteArray& body);
    void UseCourseTeacherAsOriginal();
    static bool IsChangeTeacher(const QString& other);

    bool FromQuery() const { return m_fromQuery; }
    TeacherSubstituteWnd::TeaInfo TeaInfo() const;
    QString CostType() const { return m_costType; }
    int CostNum() const { return m_costNum; }
    int Switch() const { return m_switch; }
    int RetriesLeft() const { return m_retries; }

signals:
    void signalCloseRoom(int uType);

public slots:
    void OnCoursePushMessage(unsigned long uType, QString strJson, QSharedPointer<PushNotifyInfo> data);
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data,
                           QVariant var_task_data) override;

protected:
    // The timed boxes of a cancelled class and of the student's new
    // teacher, for the guard to run (1 when confirmed or timed out); a test
    // replaces it.
    virtual QDialog* ShowTimedBox(const QString& message, const QString& after);
    void NoticeCancelCourse(const PushNotifyInfo& data);
    void NoticeStudentChangeTeacher(const PushNotifyInfo& data);
    void SendRestartRequest();

private:
    bool m_fromQuery = true;
    QString m_originName;
    QString m_originUrl;
    QString m_nowName;
    QString m_nowUrl;
    quint64 m_originId = 0;
    quint64 m_nowId = 0;
    QString m_courseTeacherName;
    QString m_costType;
    int m_costNum = 0;
    int m_retries = 3;
    int m_switch = 0;
    quint64 m_lastCancelled = 0;
};

class ViewCourseSubstitute1V1 : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewCourseSubstitute1V1(const RoomContext* context) : RoomViewDelegate(context) {}
    ~ViewCourseSubstitute1V1() override;

    void DestroyAllWnd() override;
    void OnMove() override;
    void RegisterNotify() override {}

    void ShowTeaSubstituteWnd(int type);
    void UpdateSubstituteWndPos();
    TeacherSubstituteWnd* Window() const { return m_window; }

public slots:
    void slotTeaSubstituteRestart();

private:
    QPointer<TeacherSubstituteWnd> m_window;
};
