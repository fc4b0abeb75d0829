/*
 * Runs the hand-up and microphone queue of an open class by passing the class callbacks on to the
 * hands job m_hands. Replies and queue changes go there as they are, while a queue notice is first
 * turned into entries of bare uids that are then matched with the members of the room.
 * UninitQZRoom empties the queue before the base sink closes.
 */
#include "SinkManagerOpenClass.h"

SinkManagerOpenClass::SinkManagerOpenClass(const IQZUser* user, const IQZCourse* course, const IQZRoom* room)
    : SinkManager(user, course, room)
{
    m_hands.KeepQueue({"SinkManagerOpenClass", "", false});
}

void SinkManagerOpenClass::UninitQZRoom()
{
    m_hands.Clear();
    SinkManager::UninitQZRoom();
}

int SinkManagerOpenClass::OnHandUp(const ClassMemHandUp_S2C* data)
{
    RepostTo("OnHandUp_Sync", data, m_hands, &SinkHands::HandUpReply);
    return 0;
}

int SinkManagerOpenClass::OnHandDown(const ClassMemHandDown_S2C* data)
{
    RepostTo("OnHandDown_Sync", data, m_hands, &SinkHands::HandDownReply);
    return 0;
}

int SinkManagerOpenClass::OnChangeMicQueue(const ChangeMicQueue_S2C* data)
{
    RepostTo("OnChangeMicQueue_Sync", data, m_hands, &SinkHands::MicQueueChange);
    return 0;
}

int SinkManagerOpenClass::OnMicQueueChangeNotify(const MicQueueChangeNotify* data)
{
    Repost("OnMicQueueChangeNotify_Sync", data, &SinkManagerOpenClass::OnMicQueueChangeNotify_Sync);
    return 0;
}

void SinkManagerOpenClass::OnMicQueueChangeNotify_Sync(MicQueueChangeNotify data)
{
    std::vector<SinkHands::QueueEntry> queue;
    queue.reserve(data.userIds.size());
    for (int64_t uid : data.userIds) {
        queue.push_back({static_cast<USERID>(uid), QString()});
    }
    // The callback holds its own reference, so the list object lives as long as the callback does.
    // A uid the list does not know gives a null member.
    const QSharedPointer<IQZRemoteUserList> members = m_members.List();
    m_hands.MicQueueNotice(
        data.classId, data.speakerCount, queue, [members](const SinkHands::QueueEntry& entry) {
            QSharedPointer<IQZRemoteUser> member;
            return members->FindUser(entry.uid, member) ? member : QSharedPointer<IQZRemoteUser>();
        });
}
