#pragma once

#include "SinkManager.h"

// The classroom sink of open classes: the class sink with the hand-up and
// microphone queue, whose queue notices carry uids only (members the room
// does not know are left out).
//
// Threads: as SinkManager; the hands job (SinkHands) keeps the queue, its
// list getters leave the argument untouched before the first queue notice.
class SinkManagerOpenClass : public SinkManager
{
    Q_OBJECT
public:
    SinkManagerOpenClass(const IQZUser* user, const IQZCourse* course, const IQZRoom* room);

    void UninitQZRoom() override;

    int OnHandUp(const ClassMemHandUp_S2C* data) override;
    int OnHandDown(const ClassMemHandDown_S2C* data) override;
    int OnChangeMicQueue(const ChangeMicQueue_S2C* data) override;
    int OnMicQueueChangeNotify(const MicQueueChangeNotify* data) override;

private:
    void OnMicQueueChangeNotify_Sync(MicQueueChangeNotify data);
};
