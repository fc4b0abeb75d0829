#pragma once

#include "SinkManager.h"

// The classroom sink of open classes: the class sink with the hand-up and
// microphone queue, whose queue notices carry uids only (members the room
// does not know are left out).
//
// Threads: as SinkManager. The list getters and GetHandState run on the
// caller's thread; the lists are handed out and replaced under one lock.
class SinkManagerOpenClass : public SinkManager
{
    Q_OBJECT
public:
    SinkManagerOpenClass(const IQZUser* user, const IQZCourse* course, const IQZRoom* room);

    void UninitQZRoom() override;
    void SetHandState(EHandState state, USERID uid) override;
    EHandState GetHandState() override { return LocalHandState(); }
    // Leaves the argument untouched before the first queue notice.
    void GetHandupUserList(QSharedPointer<IQZRemoteUserList>& list) override { CopyHandList(false, list); }
    void GetOnMicUserList(QSharedPointer<IQZRemoteUserList>& list) override { CopyHandList(true, list); }

    int OnHandUp(const ClassMemHandUp_S2C* data) override;
    int OnHandDown(const ClassMemHandDown_S2C* data) override;
    int OnChangeMicQueue(const ChangeMicQueue_S2C* data) override;
    int OnMicQueueChangeNotify(const MicQueueChangeNotify* data) override;

private:
    void OnHandUp_Sync(ClassMemHandUp_S2C data) { HandUpReply(data); }
    void OnHandDown_Sync(ClassMemHandDown_S2C data) { HandDownReply(data); }
    void OnChangeMicQueue_Sync(ChangeMicQueue_S2C data) { MicQueueChange(data); }
    void OnMicQueueChangeNotify_Sync(MicQueueChangeNotify data);
};
