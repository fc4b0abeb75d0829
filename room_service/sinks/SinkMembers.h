#pragma once

#include "SinkJobParts.h"
#include "imora/ClassEntryRecords.h"
#include "room/IServiceQZRoom.h"

#include <QSharedPointer>
#include <atomic>
#include <vector>

// State of a job that names members (a queue, a list) and so must let a
// member go once the member has left the class. Kept with the member job,
// whose every leave (a leave notice, or a member missing from a re-entry's
// list) reaches each one on the sink's thread.
class MemberKeyedState
{
public:
    virtual ~MemberKeyedState() = default;
    virtual const char* StateName() const = 0;
    virtual bool KeepsMember(USERID uid) = 0;
    // Lets the member go and tells the watchers of the state.
    virtual void ForgetMember(USERID uid) = 0;
};

// The classroom sink's member job: the member list, the teacher among the
// members, the class's switch word as every member carries it, the
// queries of the room's users face and the member signals of the bus.
//
// Threads: the list, the teacher and the switch word change on the sink's
// "SinkManagerThread" (a class entry's reply in turn with it, RunHere);
// the queries run on any thread: the list locks itself and the switch word
// is atomic. The list object lives as long as the job.
class SinkMembers final : public IServiceQZRoomUsersCtrl2
{
public:
    // The sink's thread and the class's facts.
    SinkMembers(SinkThreadParts& thread, const SinkClassFacts& facts);

    // IServiceQZRoomUsersCtrl2
    quint32 GetCount() override;
    bool GetUser(quint32 position, QSharedPointer<IQZRemoteUser>& user) override;
    bool FindUser(USERID uid, QSharedPointer<IQZRemoteUser>& user) override;
    void GetAllUsers(QSharedPointer<IQZRemoteUserList>& list) override;
    // Re-posted.
    void KickUserLogOut(qint64 uid) override;

    const QSharedPointer<IQZRemoteUserList>& List() const { return m_spMembers; }
    const QSharedPointer<IQZRemoteUser>& Teacher() const { return m_spTeacher; }
    // Whether a member whose uid, with or without the role byte, is uid is
    // listed.
    bool Holds(USERID uid) const;
    // The member's right bits, 0 for one not listed.
    quint32 RightOf(USERID uid);

    static QSharedPointer<IQZRemoteUser> MakeMember(const ClassEnterMember& entry);
    void Add(ClassEnterMember entry);
    void Store(const QSharedPointer<IQZRemoteUser>& member);
    void Remove(USERID uid);
    // Raises the leave of a listed member, removes it, then lets every kept
    // state go of it.
    void Left(USERID uid);
    // Made by the sink before it is initialised; the states outlive the job's
    // use of them (they are the sink's members too).
    void KeepWithMembers(MemberKeyedState& state) { m_states.push_back(&state); }
    const std::vector<MemberKeyedState*>& KeptStates() const { return m_states; }
    // A class entry's member list: those of the old list missing from it
    // leave, then all are listed in the class's order.
    void Entered(std::vector<ClassEnterMember> members);
    // Empties the list (the list object stays) and forgets the teacher.
    void Clear();

    void OnEnterClassNotify(const ClassEnterNotify& data);
    void OnLeaveClassNotify(const ClassLeaveNotify& data);

    // The rights the class announced for a member (its five low bits).
    void ApplyRight(USERID uid, quint8 right);
    // The class's switch word; its text bit is put on every member.
    qint32 CommSet() const { return m_commSet.load(); }
    void ApplyCommSet(qint32 set);

    void EmitUserEnterRoom(const QSharedPointer<IQZRemoteUser>& member);
    void EmitUserLeaveRoom(const QSharedPointer<IQZRemoteUser>& member);
    void EmitTeacherEnterRoom(const QSharedPointer<IQZRemoteUser>& member);
    void EmitTeacherLeaveRoom(const QSharedPointer<IQZRemoteUser>& member);
    void EmitUsersEnterRoom(const QSharedPointer<IQZRemoteUserList>& list);

private:
    SinkThreadParts& m_thread;
    const SinkClassFacts m_class;
    const QSharedPointer<IQZRemoteUserList> m_spMembers;
    QSharedPointer<IQZRemoteUser> m_spTeacher;
    std::atomic<qint32> m_commSet{0};
    std::vector<MemberKeyedState*> m_states;
};
