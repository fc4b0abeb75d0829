#pragma once

#include "SinkManagerSendText.h"
#include "imora/IClassMgrLC.h"

#include <map>

// The classroom sink of lecture rooms: one large class whose students may
// be split into sub classes, each with its own chat and text switch. Once
// the main class is entered it enters the local user's sub class, keeps the
// lecture's and the sub class's switch words and the local right, answers
// the text-forbid queries from them and raises the sub-class room signals.
//
// Threads: as SinkManagerSendText. The sub-class manager calls back on the
// signalling library's thread; records are re-posted to the sink's. The
// queries read atomic words and flags on the caller's thread.
class SinkManager1VMLC : public SinkManagerSendText, public IClassSinkLC
{
    Q_OBJECT
public:
    // How a lecture's members use sub classes (the course's sub-class type).
    enum class SubClassKind : int
    {
        EveryoneNoKey = 0, // everyone enters with key 0
        Grouped = 1,       // students enter their own sub class
        EveryoneNoKey2 = 2,
    };

    SinkManager1VMLC(const IQZUser* user, const IQZCourse* course, const IQZRoom* room);
    ~SinkManager1VMLC() override;

    void InitQZRoom(IRoomMediaManager* media) override;
    void LeaveOwnerThread() override;
    void UninitQZRoom() override;
    void LeaveQZRoom() override;
    void SendTextMessage2(QString text, QString fontOption) override;
    void EnableSendText(USERID uid, bool enable) override;
    quint32 CheckSentTextRight() override { return IsForbidCurUser() ? 1 : 0; }
    bool IsForbidAllUser() override;
    bool IsForbidCurUser() override;
    bool IsRoomForbidAllUser() override { return (m_roomCommSet.load() & 0x10) != 0; }
    bool IsSubClassRoomForbidAllUser() override { return (m_subCommSet.load() & 0x10) != 0; }
    bool IsInSubClass() override { return b_inSubClass.load(); }
    quint64 GetCurSubClassKey() override { return m_subCid; }

    // IClassSink
    int OnEnterClass(const ClassEnter_S2C* data) override;
    int OnRecvLatestChatMsg(const ClassLatestChatMsg* data) override;
    int OnChangeUserRight(const ChangeUserRight_S2C* data) override;
    int OnChangeUserRightNotify(const ChangeUserRightNotify* data) override;

    // IClassSinkLC
    int OnSubClassEnterClass(const SubClassEnter_S2C& data) override;
    int OnSubClassEnterClassNotify(const SubClassEnterNotify& data) override;
    int OnSubClassLeaveClassNotify(const SubClassLeaveNotify& data) override;
    int OnSubClassRecvChatMsg(const SubClassChatMsg& data) override;
    int OnSubClassRecvLatestChatMsg(const SubClassLatestChatMsg& data) override;
    int OnSubClassGetCommSet(const SubClassGetCommSet_S2C& data) override;
    int OnSubClassSetCommSet(const SubClassSetCommSet_S2C& data) override;
    int OnSubClassCommSetNotify(const SubClassCommSetNotify& data) override;

protected:
    void UpdateCommSet(qint32 set) override;
    void UpdateRight(USERID uid, quint8 right) override;

    // Cleared while a handler may still run on the sink thread.
    std::atomic<IClassMgrLC*> m_pClassMgrLC{nullptr};
    // The same manager for the sub-class leave, a part of the room's leave:
    // linked until the release has run the leaves still asked for.
    ManagerLink<IClassMgrLC> m_leaveClassMgrLC;
    std::atomic<bool> b_inSubClass{false};
    std::atomic<bool> b_subClassEntered{false};
    std::atomic<qint32> m_subCommSet{0};
    std::atomic<qint32> m_selfRight{0};
    quint64 m_teaUid = 0;
    quint64 m_assisUid = 0;
    quint64 m_subCid = 0;
    int m_lcClassType = int(SubClassKind::Grouped);
    std::atomic<qint32> m_roomCommSet{0};

private:
    void OnEnterClass_Sync(ClassEnter_S2C data);
    void EnterSubClass();
    void LeaveSubClass();
    void LeaveWithSubClass(const LeaveFacts& facts);
    void OnSubClassEnterClass_Sync(SubClassEnter_S2C data);
    void OnSubClassEnterClassNotify_Sync(SubClassEnterNotify data);
    void OnSubClassLeaveClassNotify_Sync(SubClassLeaveNotify data);
    void OnSubClassGetCommSet_Sync(SubClassGetCommSet_S2C data);
    void OnSubClassSetCommSet_Sync(SubClassSetCommSet_S2C data);
    void OnSubClassCommSetNotify_Sync(SubClassCommSetNotify data);
    void ApplySwitch(const char* handler, int8_t scope, int64_t classKey, int64_t subClassKey, qint32 set);
    void UpdateSubCommSet(qint32 set);
    void OnChangeUserRight_Sync(ChangeUserRight_S2C data);
    void OnChangeUserRightNotify_Sync(ChangeUserRightNotify data);
    // The right byte last known for another user: from rights replies and
    // notices, else the member list.
    quint8 KnownRight(USERID uid);
    bool UsesSubClasses() const;

    // Touched on the sink thread only.
    std::map<USERID, quint8> m_knownRights;
};
