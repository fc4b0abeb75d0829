#pragma once

#include "common/MainCommonBridge.h"
#include "data/RoomStatistics.h"
#include "records/IQZCourse.h"
#include "room/IRoomStateNotify.h"
#include "room_ui/IRoomController.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class IRtmpPushEngine;
class IRtmpPushEngineObserver;
class ThreadTask;
struct SMEStartParam;
class QTimer;

// The main program's single owner of the classroom. An enter request
// becomes a course (through ClassCreator), the course a room controller of
// the room library of its style group; the request is kept as the restart
// record until the room is gone. A request while a room is open closes it
// and opens once it is gone; a request while a course is being created
// replaces the waiting one. As a room state observer it also drives the
// live push and the demo-class recording.
//
// Threads: GUI thread. The room state notices come on the room service's
// threads and are posted to this object's thread before they touch
// anything. The push engine is made, started and stopped on a push thread
// of its own, in the order asked (it waits on its library, the disk and the
// push server); a stop cancels a start still connecting first.
class ClassManager : public QObject, public IRoomNotifyObserver
{
    Q_OBJECT
public:
    static constexpr int kCloseRoomTimeoutMs = 6000;

    static ClassManager* GetInstance();

    // Makes the push engine of a live class or a recording.
    using PushEngineFactory = std::function<std::shared_ptr<IRtmpPushEngine>(IRtmpPushEngineObserver*)>;

    // The program uses GetInstance; tests make their own.
    explicit ClassManager(QObject* parent = nullptr);
    ~ClassManager() override;

    void CreateClass(const QString& json, bool automatic);
    void FinishedCreateStudentCourse(QSharedPointer<IQZCourse> course);
    // True when an enter request must be refused; shows the matching notice.
    bool CheckInClass();
    // The held room has begun to close and is not yet taken as hung.
    bool RoomIsClosing();
    bool HasRoomController() const { return m_roomController != nullptr; }
    bool IsCreatingCourse() const { return m_creating; }
    void CloseCurrentRoom();
    bool SetPlayerStatus(bool running);
    // Run before a room is created: what holds the process's one media
    // engine outside a class (a device dialog) gives it up there.
    void AddBeforeRoomHook(std::function<void()> hook) { m_beforeRoomHooks.push_back(std::move(hook)); }

    IRoomController* RoomController() const { return m_roomController; }
    QSharedPointer<IQZCourse> CurrentCourse() const { return m_currentCourse; }
    int CourseStyle() const { return m_courseStyle; }
    int CourseStyleGroup() const { return m_courseStyleGroup; }
    int EnterMode() const { return m_enterMode; }
    bool IsInRoom() const { return m_inRoom; }
    // A push or recording was asked for and has not ended yet (its stop may
    // still be running on the push thread).
    bool IsPushing() const;
    // What the tiles' recording badge shows (the bridge's query answers it).
    ELivePushState LivePushState() const;
    // Replaces IRtmpPushEngine::create (tests); an empty factory restores it.
    void SetPushEngineFactory(PushEngineFactory factory);
    QSharedPointer<IQZCourse> PendingStudentCourse() const { return m_lastCourseStudent; }
    QTimer* CloseRoomTimer() const { return m_closeRoomTimer; }
    // Runs while a room is open: freed heap pages go back every tick.
    QTimer* HeapTrimTimer() const { return m_heapTrimTimer; }

    // IRoomNotifyObserver
    void onUserEnterRoomAvRoom(QSharedPointer<SLiveStreamConfig> config) override;
    void onUserLeaveRoomAvRoom() override;
    void onNotifyStartCaptureScreen(QSharedPointer<SLiveStreamConfig> config) override;
    void onNotifyStopCaptureScreen() override;
    void onUserWillStartSnaplet(ICaptureExtendVideoSource* source) override;
    void onUserWillStopSnaplet() override;

signals:
    void DestoryClassRoomSignal();
    void SignalCloseRoomTimeout();
    void SignalEnterAgoraClass(QString web_qz_url);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
    void OnDestroyRoomControllerSlot(IRoomController* controller);
    void OnBeginCloseRoomSlot();
    // The room's window is up: the main window of a user who has none
    // beside a class goes now, not before the room shows.
    void OnRoomBuiltSlot();
    void OnFinishedCreateQZCourseSlot(int classIndex, QSharedPointer<IQZCourse> course);
    void OnFinishedCreateStudentCourseSlot(QSharedPointer<IQZCourse> course);
    void OnFinishedCreateTeacherCourseSlot(QString qs_course_json, EEnterRoomMode type);
    void OnEnterClassByCidAndStyle(COURSEID cid, ECourseStyle style);
    void SlotLeaveTimeout();
    void SlotIsInClass();

private:
    bool IsTheOpenCourse(const QString& json) const;
    void StartCreation();
    void FinishedCreateCourse(int classIndex, QSharedPointer<IQZCourse> course);
    IRoomController* CreateQZUIRoom(int classIndex, const QSharedPointer<IQZCourse>& course);
    void DestroyController(IRoomController* controller);
    void RequireTeacherVirtualBackground();

    struct PushSession;
    ThreadTask* PushThread();
    void BeginPush(std::shared_ptr<SMEStartParam> param, const QString& function);
    void EndPush();
    void StartLivePush(QSharedPointer<SLiveStreamConfig> config);
    void StopLivePush();
    void StartRecording(QSharedPointer<SLiveStreamConfig> config);
    void StopRecording();
    // Raises the bridge's change signal when LivePushState moved.
    void UpdateLivePushState();
    void StartSnaplet(ICaptureExtendVideoSource* source);
    void StopSnaplet();

    IRoomController* m_roomController = nullptr;
    int m_courseStyle = -1;
    int m_courseStyleGroup = -1;
    PushEngineFactory m_pushEngineFactory;
    std::vector<std::function<void()>> m_beforeRoomHooks;
    std::shared_ptr<PushSession> m_push;
    // Pushes asked for whose stop has not finished.
    std::shared_ptr<std::atomic<int>> m_pushesEnding = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<ThreadTask> m_pushThread;
    ELivePushState m_shownPushState = ELivePushState::NoPush;
    QSharedPointer<IQZCourse> m_currentCourse;
    QSharedPointer<IQZCourse> m_lastCourseStudent;
    int m_classIndex = 0;
    QString m_enterClassJson;
    bool m_creating = false;
    QTimer* m_closeRoomTimer = nullptr;
    // While in class: the heap's freed pages go back to the system.
    QTimer* m_heapTrimTimer = nullptr;
    bool m_inRoom = false;
    int m_enterMode = 0;
    // Each controller is destroyed by the library that made it.
    QHash<IRoomController*, DestroyRoomControllerFn> m_destroyers;
};
