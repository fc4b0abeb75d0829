#include "SinkManagerOpenClass.h"

SinkManagerOpenClass::SinkManagerOpenClass(const IQZUser* user, const IQZCourse* course, const IQZRoom* room)
    : SinkManager(user, course, room)
{
    SetHandFlavour({"SinkManagerOpenClass", "", false});
}

void SinkManagerOpenClass::UninitQZRoom()
{
    ClearHandLists();
    SinkManager::UninitQZRoom();
}

void SinkManagerOpenClass::SetHandState(EHandState state, USERID uid)
{
    Run("SetHandState_Sync", [this, state, uid] { SetHandState_Sync(state, uid); });
}

int SinkManagerOpenClass::OnHandUp(const ClassMemHandUp_S2C* data)
{
    Repost("OnHandUp_Sync", data, &SinkManagerOpenClass::OnHandUp_Sync);
    return 0;
}

int SinkManagerOpenClass::OnHandDown(const ClassMemHandDown_S2C* data)
{
    Repost("OnHandDown_Sync", data, &SinkManagerOpenClass::OnHandDown_Sync);
    return 0;
}

int SinkManagerOpenClass::OnChangeMicQueue(const ChangeMicQueue_S2C* data)
{
    Repost("OnChangeMicQueue_Sync", data, &SinkManagerOpenClass::OnChangeMicQueue_Sync);
    return 0;
}

int SinkManagerOpenClass::OnMicQueueChangeNotify(const MicQueueChangeNotify* data)
{
    Repost("OnMicQueueChangeNotify_Sync", data, &SinkManagerOpenClass::OnMicQueueChangeNotify_Sync);
    return 0;
}

void SinkManagerOpenClass::OnMicQueueChangeNotify_Sync(MicQueueChangeNotify data)
{
    std::vector<QueueEntry> queue;
    queue.reserve(data.userIds.size());
    for (int64_t uid : data.userIds) {
        queue.push_back({static_cast<USERID>(uid), QString()});
    }
    MicQueueNotice(data.classId, data.speakerCount, queue, [this](const QueueEntry& entry) {
        QSharedPointer<IQZRemoteUser> member;
        return m_spMembers && m_spMembers->FindUser(entry.uid, member) ? member
                                                                       : QSharedPointer<IQZRemoteUser>();
    });
}
