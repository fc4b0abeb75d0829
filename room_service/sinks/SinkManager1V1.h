#pragma once

#include "SinkManager.h"

#include <atomic>
#include <deque>
#include <mutex>

// The classroom sink of one-to-one rooms: only the course's student and
// teacher take part in engine negotiation; anyone else signed in to the
// class (an observer) first asks which engine the class uses. Keeps the
// class's latest chat until the entry's first engine switch has finished;
// the batch of a later entry (the connection came back) brings the other
// members' lines this member has not seen, those sent while it was away.
//
// Threads: as SinkManager. The switch answer is handled on the signalling
// library's thread; OnFirstAVSDKSwitched and ChangeSDKList are called on the
// media manager's; the stored chat is guarded by its own mutex.
class SinkManager1V1 : public SinkManager
{
    Q_OBJECT
public:
    SinkManager1V1(const IQZUser* user, const IQZCourse* course, const IQZRoom* room);
    ~SinkManager1V1() override;

    void OnFirstAVSDKSwitched() override;
    bool ChangeSDKList(const QVector<EAVSDKType>& list) override;
    bool CanSwitchAVSDK() override { return IsStudentOrTeacher(); }
    bool AskClassEngine() override;

    int OnRecvLatestChatMsg(const ClassLatestChatMsg* data) override;
    int OnRecvChatMsg(const ClassChatMsg* data) override;
    int OnRecvSwitchAVSDKRequest(const SwitchAVSDKNotify* data) override;
    int OnRecvSwitchAVSDKResponse(const SwitchAVSDKNotify* data) override;
    int OnRequestAVSDKResponse(const RequestAVSDK_S2C* data) override;

protected:
    int BeforeEnterRoom() override;
    void RestrictMediaByRole() override;
    bool IsStudentOrTeacher() const;

    const quint64 m_studentUid = 0;
    const quint64 m_teacherUid = 0;

private:
    void OnRecvLatestChatMsg_Sync(ClassLatestChatMsg data);
    // Under m_latestChatMutex.
    void ReplayAwayLines(const ClassLatestChatMsg& data);
    void OnRecvSwitchAVSDKRequest_Sync(SwitchAVSDKNotify data);
    void OnRecvSwitchAVSDKResponse_Sync(const SwitchAVSDKNotify& data);
    void OnRequestAVSDKResponse_Sync(RequestAVSDK_S2C data);

    std::mutex m_latestChatMutex;
    ClassLatestChatMsg m_latestChat;
    bool m_firstSwitchDone = false;
    // Set while this member's own question of the class's engine (a stream
    // watch's, not a third party's entry) waits for its answer.
    std::atomic<bool> m_engineAsked{false};
};
