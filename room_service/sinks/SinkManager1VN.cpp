/*
 * Ties the text chat sink to the sub-class manager: InitQZRoom registers it, incoming chat is
 * re-posted to the base's handlers, and LeaveOwnerThread or the destructor deregisters it.
 */
#include "SinkManager1VN.h"

#include "SinkLinks.h"
#include "log/LogManager.h"

SinkManager1VN::SinkManager1VN(const IQZUser* user, const IQZCourse* course, const IQZRoom* room)
    : SinkManagerSendText(user, course, room)
{
}

SinkManager1VN::~SinkManager1VN()
{
    // Null if LeaveOwnerThread has already taken the pointer, so the sink is removed only once.
    if (IClassMgrLC* lc = m_pClassMgrLC.exchange(nullptr)) {
        lc->RemoveSink(this);
    }
}

void SinkManager1VN::InitQZRoom(IRoomMediaManager* media)
{
    QZ_LOG(LogLevel::Info, QString());
    SinkManagerSendText::InitQZRoom(media);
    IClassMgrLC* lc = SinkLinks::ClassMgrLC();
    // Stored before AddSink, as callbacks may start right after it.
    m_pClassMgrLC = lc;
    if (lc != nullptr) {
        lc->AddSink(this);
    }
}

void SinkManager1VN::LeaveOwnerThread()
{
    // Deregistered ahead of the base's own step, with the pointer cleared in the same atomic
    // operation for handlers still running.
    if (IClassMgrLC* lc = m_pClassMgrLC.exchange(nullptr)) {
        lc->RemoveSink(this);
    }
    SinkManagerSendText::LeaveOwnerThread();
}

void SinkManager1VN::SendTextMessage2(QString text, QString fontOption)
{
    Run("SendTextMessage2_Sync", [this, text, fontOption] { SendTextMessage2_Sync(text, fontOption); });
}

int SinkManager1VN::OnSubClassRecvChatMsg(const SubClassChatMsg& data)
{
    Repost("OnSubClassRecvChatMsg_Sync", &data, &SinkManager1VN::OnSubClassRecvChatMsg_Sync);
    return 0;
}

int SinkManager1VN::OnSubClassRecvLatestChatMsg(const SubClassLatestChatMsg& data)
{
    Repost("OnSubClassRecvLatestChatMsg_Sync", &data, &SinkManager1VN::OnSubClassRecvLatestChatMsg_Sync);
    return 0;
}
