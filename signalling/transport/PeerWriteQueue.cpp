#include "transport/PeerWriteQueue.h"

#include "log/TaskLog.h"
#include "task/mbFactory.h"

#include <ace/Event_Handler.h>
#include <ace/Message_Block.h>
#include <ace/OS_NS_sys_socket.h>
#include <ace/Reactor.h>
#include <cerrno>

namespace {

bool WouldBlock(int error)
{
    return error == EWOULDBLOCK || error == EAGAIN || error == EINTR;
}

} // namespace

PeerWriteQueue::PeerWriteQueue(size_t waterMarkBytes)
{
    queue_.high_water_mark(waterMarkBytes);
    queue_.low_water_mark(waterMarkBytes);
}

void PeerWriteQueue::note_queue_bytes()
{
    queuedBytes_.store(queue_.message_bytes());
}

int PeerWriteQueue::write_chain(ACE_HANDLE handle, ACE_Message_Block* chain)
{
    for (ACE_Message_Block* block = chain; block != nullptr; block = block->cont()) {
        while (block->length() > 0) {
            const ssize_t n = ACE_OS::send(handle, block->rd_ptr(), block->length(), MSG_NOSIGNAL);
            if (n < 0) {
                const int error = errno;
                if (WouldBlock(error)) {
                    imora::LogDebug("send : EWOULDBLOCK! nErrno = %d\n", error);
                    return 0;
                }
                imora::LogError("send_cnt = -1, nErrno = %d\n", error);
                return -1;
            }
            block->rd_ptr(static_cast<size_t>(n));
        }
    }
    return 1;
}

int PeerWriteQueue::write(ACE_Event_Handler& handler, ACE_Message_Block* block)
{
    if (outputPending_ == 0) {
        const int result = write_chain(handler.get_handle(), block);
        if (result == 1) {
            mbFactory::instance()->free_block(block);
            return 1;
        }
        if (result == -1) {
            mbFactory::instance()->free_block(block);
            return -1;
        }
    }
    ACE_Time_Value noWait = ACE_Time_Value::zero;
    if (queue_.enqueue_tail(block, &noWait) == -1) {
        imora::LogError("out mb enqueue failed & overflow, nErrno = %d\n", errno);
        mbFactory::instance()->free_block(block);
        return -2;
    }
    note_queue_bytes();
    if (outputPending_ != 0) {
        return 0;
    }
    outputPending_ = 1;
    if (handler.reactor() != nullptr) {
        handler.reactor()->register_handler(&handler, ACE_Event_Handler::WRITE_MASK);
    } else {
        imora::LogDebug("TPeerSvc::send_mb_syn reactor null!\n");
    }
    return 0;
}

int PeerWriteQueue::drain(ACE_Event_Handler& handler, bool& emptied)
{
    int result = 0;
    ACE_Message_Block* head = nullptr;
    ACE_Time_Value noWait = ACE_Time_Value::zero;
    while (queue_.peek_dequeue_head(head, &noWait) != -1 && head != nullptr) {
        const int written = write_chain(handler.get_handle(), head);
        if (written == 0) {
            break;
        }
        ACE_Message_Block* done = nullptr;
        queue_.dequeue_head(done, &noWait);
        mbFactory::instance()->free_block(done);
        note_queue_bytes();
        if (written == -1) {
            result = -1;
            break;
        }
    }
    emptied = queue_.is_empty();
    if (emptied) {
        outputPending_ = 0;
        if (handler.reactor() != nullptr) {
            handler.reactor()->remove_handler(&handler,
                                              ACE_Event_Handler::WRITE_MASK | ACE_Event_Handler::DONT_CALL);
        } else {
            imora::LogDebug("reactor()->remove_handler reactor null!\n");
        }
    }
    return result;
}

void PeerWriteQueue::clear()
{
    outputPending_ = 0;
    queue_.flush();
    queuedBytes_ = 0;
}
