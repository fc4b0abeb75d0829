#pragma once

#include "BorrowedRecord.h"
#include "RoomFaces.h"
#include "SinkBoard.h"
#include "SinkChatLines.h"
#include "SinkHands.h"
#include "SinkJobParts.h"
#include "SinkLinks.h"
#include "SinkMembers.h"
#include "SinkRestartRecord.h"
#include "imora/ClassChatRecords.h"
#include "imora/ClassEntryRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/IClassMgr.h"

#include <QJsonObject>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class IQZUser;
class IQZCourse;
class IQZRoom;
class QTimer;
class ThreadTask;

// The classroom sink of one course: registered with the signalling
// library's class manager, it sends the room's class requests, keeps the
// member list and turns class events into bus signals. The room kinds'
// sinks derive from it.
//
// Threads: made, initialised, released and destroyed on the room service's
// thread, which also owns the enter timer (started and stopped only through
// queued calls). The signalling library calls the IClassSink callbacks on
// its own thread; each copies its record and runs its handler on the
// sink's "SinkManagerThread", as does every operation that changes state
// (the entry's request and reply run in turn on the caller's thread while
// that worker is idle: RunHere).
// The queries (members, rights, flags) may be called from any thread: the
// member list locks itself and the flags are atomic. The user, course and
// room are the owner's and are read only through their BorrowedRecord: once
// LeaveOwnerThread has returned, the owner may free them while jobs queued
// before still run. UninitQZRoom stops the worker thread and unregisters
// before the object goes, so no handler runs on a released sink; tasks
// queued after that are dropped. The leave a room asked for is the one job
// that is never dropped: a leave still queued when UninitQZRoom stops the
// thread runs there, once the thread has ended (AskLeave), and the class
// manager stays linked for it until then. The restart record is written on
// the interface thread (SinkRestartRecord).
//
// The jobs (SinkMembers, SinkHands, SinkBoard, SinkRestartRecord,
// SinkChatLines) hold their own state; the sink keeps what joins them, owns
// them, hands the members, hands and board out as its parts and lends them
// each the parts of it that job uses (SinkJobParts.h).
class SinkManager : public QObject,
                    public IClassSink,
                    public IRoomSinkManager,
                    private SinkThreadParts,
                    private SinkHandParts
{
    Q_OBJECT
public:
    SinkManager(const IQZUser* user, const IQZCourse* course, const IQZRoom* room);
    ~SinkManager() override;

    // IRoomSinkManager
    void InitQZRoom(IRoomMediaManager* media) override;
    void LeaveOwnerThread() override;
    void UninitQZRoom() override;
    void EnterQZRoom() override;
    void LeaveQZRoom() override;
    void ResponseSwitchAVSDK(EAVSDKType engine) override;
    void RequestSwitchAVSDK(EAVSDKType engine) override;
    bool ChangeSDKList(const QVector<EAVSDKType>& list) override;
    bool CanSwitchAVSDK() override { return true; }

    // The jobs: members and rights, hands, the board's page lines; the text
    // faces are the sink's own (the room kinds vary them).
    SinkMembers& Users() override { return m_members; }
    SinkHands& Hands() override { return m_hands; }
    IServiceQZRoomTextCtrl& Text() override { return *this; }
    IServiceQZSubClassRoomTextCtrl& SubClassText() override { return *this; }
    SinkBoard& Board() override { return m_board; }

    // Senders and text checks.
    // Every room kind's chat send passes here, and the send right is
    // checked here only.
    quint32 SendTextMessage(QString text, QString fontOption) final;
    void SendTextMessage2(QString text, QString fontOption) override;
    void EnableSendText(USERID uid, bool enable) override;
    void HideUser(USERID uid, bool hide) override;
    quint32 CheckSentTextRight() override;
    void EnableSendImage(USERID uid, bool enable) override;
    bool IsForbidAllUser() override;
    bool IsForbidCurUser() override { return IsForbidAllUser(); }
    bool IsRoomForbidAllUser() override { return IsForbidAllUser(); }
    bool IsSubClassRoomForbidAllUser() override { return IsForbidAllUser(); }
    void SVCReportAVQualityData(int rtt, int p2pRtt, double lossRate);
    void SVCReportDotData(int rtt, int p2pRtt, double lossRate, double lossUp, double lossDown);
    bool IsLeaving() const { return b_leaving.load(); }
    bool IsInClass(USERID uid) override;
    bool IsClassEntered() const { return b_entered.load(); }
    void SubscribeOnlineState(bool on);

    // The enter time-out, 30 s unless a test shortens it.
    void SetEnterTimeoutMs(int timeoutMs) { m_enterTimeoutMs = timeoutMs; }

    // IClassSink
    int OnGetCommSet(const ClassCommSet_S2C* data) override;
    int OnSetCommSet(const ClassCommSet_S2C* data) override;
    int OnCommSetNotify(const ClassCommSet* data) override;
    int OnEnterClass(const ClassEnter_S2C* data) override;
    int OnEnterClassNotify(const ClassEnterNotify* data) override;
    int OnLeaveClassNotify(const ClassLeaveNotify* data) override;
    int OnRecvChatMsg(const ClassChatMsg* data) override;
    int OnGetAVQualityReportInterval(const GetClassAVQuaReportInterval_S2C* data) override;
    int OnAVSDKListChangeNotify_New(const QZSDKListChangeNotify_New* data) override;
    int OnChangeUserRight(const ChangeUserRight_S2C* data) override;
    int OnChangeUserRightNotify(const ChangeUserRightNotify* data) override;
    int OnKickOffNotify(const ClassKickOffNotify_S2C* data) override;
    int OnUserDefineDataNotify(const ClassUserDefineData_S2C* data) override;

public slots:
    void OnOnlineStateChanged(EOnlineState state) override;
    void StartEnterClassTimeout();
    void StopEnterClassTimeout();
    void OnEnterClassTimeout();

protected:
    // Hooks of the room kinds.
    virtual int BeforeEnterRoom() { return 0; }
    virtual void RestrictMediaByRole();
    // A chat line whose sender has the right to send it; line numbers it
    // in the class manager's reports (its header context).
    virtual void SendPermittedText(const QString& text, const QString& fontOption, quint32 line)
    {
        SendClassChatLine(text, fontOption, line);
    }
    void SendClassChatLine(const QString& text, const QString& fontOption, quint32 line);
    // The send time of an own line: the same words twice in one second get
    // the next second, so that every line's key (writer, time, words) is
    // its own and a receiver can tell a line sent again from a new one.
    qint64 OwnLineTime(const std::wstring& text);
    virtual void OnRecvTextChatMsg(const ClassChatMsg& msg);
    virtual void OnRecvBinMsg(USERID sender, const QJsonObject& message);
    virtual void UpdateCommSet(qint32 set);
    virtual void SetPayStatus();
    virtual void UpdateRight(USERID uid, quint8 right);

    // Runs fn at once on the worker thread, else queues it there under the
    // task's name; dropped without a worker thread.
    void Run(const char* taskName, std::function<void()> fn) override;
    // As Run, but an idle worker's task runs on the calling thread, in turn
    // with the worker's (ThreadTask::RunHereOrAdd): the entry's request and
    // its reply, which otherwise wait twice for the worker to wake. Such a
    // task reaches the bus only through the Emit helpers below.
    void RunHere(const char* taskName, std::function<void()> fn);
    // Queues fn for the worker after the running task, from inside it too.
    void RunNext(const char* taskName, std::function<void()> fn);
    // Raises a bus signal from a task: at once on the worker; from a task
    // run on a caller's thread, on the bus's thread's next turn, so that
    // its receivers are called as from the worker, after the task and
    // outside the class manager's call, in the order the tasks ran.
    void Announce(std::function<void()> emission) const override;
    bool OnSinkThread() const override;
    // Copies the record on the caller's thread, runs the handler with the
    // copy by the rule above.
    template <class S, class R> void Repost(const char* taskName, const R* data, void (S::*handler)(R))
    {
        if (data == nullptr) {
            return;
        }
        S* self = static_cast<S*>(this);
        Run(taskName, [self, handler, copy = R(*data)]() mutable { (self->*handler)(std::move(copy)); });
    }
    // As Repost, for a handler of one of the jobs.
    template <class J, class R>
    void RepostTo(const char* taskName, const R* data, J& job, void (J::*handler)(const R&))
    {
        if (data == nullptr) {
            return;
        }
        J* target = &job;
        Run(taskName, [target, handler, copy = R(*data)] { (target->*handler)(copy); });
    }

    // Leave. What the leave's line names, read where the leave is asked for:
    // the owner lets go of the course and the user right after asking.
    struct LeaveFacts
    {
        qint64 endTime = 0;
        USERID uid = 0;
    };
    LeaveFacts FactsOfLeave() const;
    // Runs leave on the worker thread in its turn (call it off that
    // thread); when UninitQZRoom stops the thread before that turn, it runs
    // there instead, after the thread has ended. Once either way.
    void AskLeave(std::function<void()> leave);
    // The class leave on the worker thread: the leaving check, then the
    // leave (the media side's quit and the class's ClassLeave_C2S).
    void LeaveHere(const LeaveFacts& facts);

    // Entry.
    void EnterClass(const QVector<EAVSDKType>& engines);
    int EffectiveRole() const override;
    static int EntryRoleCode(int effectiveRole);
    QString BuildUserData() const;
    void ClearMicEnabled();

    // The entry's result on the bus.
    void EmitEnterResult(quint32 code);

    // Lent by the room's owner until it lets go (LeaveOwnerThread); the
    // jobs still queued then read stand-ins.
    BorrowedRecord<IQZUser> m_pUser;
    BorrowedRecord<IQZCourse> m_pCourse;
    BorrowedRecord<IQZRoom> m_pRoom;
    IRoomMediaManager* m_pMediaManager = nullptr;
    const quint64 m_cid = 0;
    const quint64 m_courseId = 0;
    // Unlinked as the owner lets go, while the sink's jobs and the media
    // manager's switch thread (ChangeSDKList) may still use it.
    ManagerLink<IClassMgr> m_pClassMgr;
    // The same manager for the leave alone: linked until UninitQZRoom has
    // run the leaves still asked for.
    ManagerLink<IClassMgr> m_leaveClassMgr;
    ThreadTask* m_pThreadTask = nullptr;
    std::atomic<bool> m_ownerLeft{false};
    QTimer* m_pEnterClassTimer = nullptr;
    std::atomic<bool> b_entering{false};
    std::atomic<bool> b_entered{false};
    std::atomic<bool> b_leaving{false};
    std::atomic<bool> b_reentering{false};
    int m_enterTimeoutMs = 30000;
    // The class's facts the jobs are lent, from the fields above.
    SinkClassFacts ClassFacts() const { return SinkClassFacts{m_cid, m_pUser, m_pCourse}; }
    SinkMembers m_members{*this, ClassFacts()};
    SinkHands m_hands{*this, ClassFacts(), *this, m_members};
    SinkBoard m_board{*this, ClassFacts(), [this](QString text, QString fontOption) {
                          SendTextMessage2(std::move(text), std::move(fontOption));
                      }};
    SinkRestartRecord m_record;
    SinkChatLines m_chatLines;
    // The recent own lines' times and words (OwnLineTime, sink thread).
    std::deque<std::pair<qint64, std::wstring>> m_recentOwnLines;

    // The class entry's reply; the lecture sink follows it with its sub class.
    void OnEnterClass_Sync(ClassEnter_S2C data);

private:
    // SinkHandParts, beside EffectiveRole.
    const ManagerLink<IClassMgr>& ClassManager() const override { return m_pClassMgr; }
    MediaVolumeState* MicRecord() const override;
    void SetMicVolume(int volume) override;

    void OnGetCommSet_Sync(ClassCommSet_S2C data);
    void OnSetCommSet_Sync(ClassCommSet_S2C data);
    void OnCommSetNotify_Sync(ClassCommSet data);
    void OnRecvChatMsg_Sync(ClassChatMsg data);
    void OnGetAVQualityReportInterval_Sync(GetClassAVQuaReportInterval_S2C data);
    void OnChangeUserRight_Sync(ChangeUserRight_S2C data);
    void OnChangeUserRightNotify_Sync(ChangeUserRightNotify data);
    void OnKickOffNotify_Sync(ClassKickOffNotify_S2C data);
    void OnUserDefineDataNotify_Sync(ClassUserDefineData_S2C data);

    void DispatchChatMsg(const ClassChatMsg& msg);
    void SendTextMessage_Sync(const QString& text, const QString& fontOption, quint32 line);
    void SendTextMessage2_Sync(const QString& text, const QString& fontOption);
    void SendUserRight(USERID uid, quint8 right);
    void LogEnterClass();
    bool LeaveStarts();
    void Leave(const LeaveFacts& facts);
    // The leaves asked for whose task has not run yet.
    std::mutex m_leavesLock;
    std::vector<std::shared_ptr<std::function<void()>>> m_leavesAsked;
    void InvokeOnOwner(const char* slot);
};
