#include "transport/ParseTask.h"

#include "task/mbFactory.h"
#include "transport/PeerSvc.h"

#include <ace/Message_Block.h>
#include <cerrno>
#include <cstring>

// A task message holds the peer pointer in its data; the received block
// hangs on as its continuation, so the queue's water mark counts the bytes
// waiting to be parsed.
int TParseTask::post_recv_data(TPeerSvc* peer, ACE_Message_Block* data)
{
    ACE_Message_Block* message = mbFactory::instance()->get_task_block();
    if (message == nullptr) {
        return ENOMEM;
    }
    std::memcpy(message->wr_ptr(), &peer, sizeof(peer));
    message->wr_ptr(sizeof(peer));
    message->cont(data);
    peer->add_ref();
    const int result = add_task(message, kRecvDataType, ACE_Time_Value(kAddTimeoutSec));
    if (result != 0) {
        message->cont(nullptr);
        peer->release();
        mbFactory::instance()->put_task_block(message);
        return result;
    }
    return 0;
}

void TParseTask::task_name(std::string& name)
{
    name = "parse_task";
}

int TParseTask::handle_message(ACE_Message_Block* message)
{
    if (message == nullptr || message->msg_type() != kRecvDataType) {
        return 0;
    }
    TPeerSvc* peer = nullptr;
    std::memcpy(&peer, message->rd_ptr(), sizeof(peer));
    ACE_Message_Block* data = message->cont();
    message->cont(nullptr);
    if (peer == nullptr) {
        mbFactory::instance()->put_input_block(data);
        return 0;
    }
    if (!peer->is_closing() && !peer->is_closed()) {
        peer->on_recv_block(data);
    } else {
        mbFactory::instance()->put_input_block(data);
    }
    peer->release();
    return 0;
}

int TParseTask::release_message(ACE_Message_Block* message)
{
    if (message == nullptr) {
        return 0;
    }
    if (message->cont() != nullptr) {
        mbFactory::instance()->free_block(message->cont());
        message->cont(nullptr);
    }
    mbFactory::instance()->put_task_block(message);
    return 0;
}
