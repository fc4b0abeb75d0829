#pragma once

#include "SinkManagerSendText.h"
#include "imora/IClassMgrLC.h"

// The classroom sink of one-to-N rooms: the text chat sink whose chat goes
// to the whole class through the sub-class manager, with whose sub-class
// callbacks it registers for the chat coming back.
//
// Threads: as SinkManagerSendText; the sub-class manager calls back on the
// signalling library's thread and the chat is re-posted to the sink's.
class SinkManager1VN : public SinkManagerSendText, public IClassSinkLC
{
    Q_OBJECT
public:
    SinkManager1VN(const IQZUser* user, const IQZCourse* course, const IQZRoom* room);
    ~SinkManager1VN() override;

    void InitQZRoom(IRoomMediaManager* media) override;
    void LeaveOwnerThread() override;
    void SendTextMessage2(QString text, QString fontOption) override;

    int OnSubClassRecvChatMsg(const SubClassChatMsg& data) override;
    int OnSubClassRecvLatestChatMsg(const SubClassLatestChatMsg& data) override;

protected:
    // Cleared while a handler may still run on the sink thread.
    std::atomic<IClassMgrLC*> m_pClassMgrLC{nullptr};
};
