#pragma once

#include "SinkJobParts.h"
#include "SinkMembers.h"
#include "imora/ClassHandUpRecords.h"
#include "room/IServiceQZRoom.h"

#include <QSharedPointer>
#include <QString>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// The classroom sink's hand-up job: the local hand, the hand-up and on-mic
// lists of the microphone queue and the local microphone's permission. Only
// the group rooms (open class, one-to-N, lecture) keep a queue
// (KeepQueue); in the other rooms the hands face does nothing and answers
// a lowered hand.
//
// Threads: the handlers and the hand change run on the sink's
// "SinkManagerThread"; GetHandState and the list getters run on the
// caller's thread. The two lists are handed out and replaced under one
// lock; queue changes edit the list objects in place (they lock
// themselves). A member's leave reaches the lists through the member job
// (MemberKeyedState), on the sink's thread.
class SinkHands final : public IServiceQZRoomHandsCtrl, public MemberKeyedState
{
public:
    struct Flavour
    {
        const char* owner = "SinkManager"; // class name in the log lines
        const char* prefix = "";           // before the queue log texts
        bool nullListWhenNone = false;     // the getters hand out a null list
    };
    struct QueueEntry
    {
        USERID uid = 0;
        QString name;
    };
    using QueueMemberLookup = std::function<QSharedPointer<IQZRemoteUser>(const QueueEntry&)>;

    // The sink's thread, the class's facts, what the hands act through
    // besides (role, class manager, media side) and the member job, whose
    // list tells the local member's state.
    SinkHands(SinkThreadParts& thread, const SinkClassFacts& facts, SinkHandParts& hands,
              SinkMembers& members);

    // Made by the group rooms' sinks, before the sink is initialised.
    void KeepQueue(const Flavour& flavour);

    // IServiceQZRoomHandsCtrl. Re-posted.
    void SetHandState(EHandState state, USERID uid) override;
    EHandState GetHandState() override;
    // Before the first queue notice: left untouched, or a null list
    // (Flavour::nullListWhenNone).
    void GetHandupUserList(QSharedPointer<IQZRemoteUserList>& list) override;
    void GetOnMicUserList(QSharedPointer<IQZRemoteUserList>& list) override;

    void HandUpReply(const ClassMemHandUp_S2C& data);
    void HandDownReply(const ClassMemHandDown_S2C& data);
    void MicQueueChange(const ChangeMicQueue_S2C& data);
    void MicQueueNotice(int64_t classId, int16_t micCount, const std::vector<QueueEntry>& queue,
                        const QueueMemberLookup& lookup);
    // Empties both lists (the list objects stay).
    void Clear();
    // MemberKeyedState: a member who left is off both lists; when it was on
    // one, the lists are announced again.
    const char* StateName() const override { return "the hand-up and on-mic lists"; }
    bool KeepsMember(USERID uid) override;
    void ForgetMember(USERID uid) override;
    // The on-mic list, then the hand-up list.
    std::pair<QSharedPointer<IQZRemoteUserList>, QSharedPointer<IQZRemoteUserList>> Lists();

private:
    EHandState LocalHandState();
    void SetHandState_Sync(EHandState state, USERID uid);
    bool CopyList(bool onMic, QSharedPointer<IQZRemoteUserList>& out);
    void EmitHandStateChanged(const QSharedPointer<IQZRemoteUserList>& onMic,
                              const QSharedPointer<IQZRemoteUserList>& handUp);
    // The local microphone's permission, set at once and again by the media
    // manager on its thread.
    void SetMicAllowed(bool allowed);
    bool RecordUsable(int64_t classId, const char* handler);
    QString Function(const char* handler) const;

    SinkThreadParts& m_thread;
    const SinkClassFacts m_class;
    SinkHandParts& m_sink;
    SinkMembers& m_members;
    bool m_queue = false;
    Flavour m_flavour;
    std::mutex m_listsLock;
    QSharedPointer<IQZRemoteUserList> m_spHandupUsers;
    QSharedPointer<IQZRemoteUserList> m_spOnMicUsers;
};
