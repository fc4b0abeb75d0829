#pragma once

#include "task/ServiceTasks.h"

class TPeerSvc;

// The parse thread: cuts received bytes into packets, in arrival order, and
// hands them on through the peer's owner.
class TParseTask : public TMsgQueueTask
{
public:
    static constexpr uint32_t kRecvDataType = 514;
    static constexpr int kAddTimeoutSec = 10;

    // Reactor thread. 0 when queued (the task then owns data), else the
    // queue's error number (the caller keeps data).
    int post_recv_data(TPeerSvc* peer, ACE_Message_Block* data);

    void task_name(std::string& name) override;
    int handle_message(ACE_Message_Block* block) override;
    int release_message(ACE_Message_Block* block) override;
};
