#pragma once

#include <ace/Message_Queue_T.h>
#include <ace/Null_Condition.h>
#include <ace/Null_Mutex.h>
#include <ace/Synch_Traits.h>
#include <atomic>
#include <cstddef>
#include <cstdint>

class ACE_Event_Handler;
class ACE_Message_Block;

// The output side of a peer connection: writes straight to the socket while
// nothing waits, else queues (up to the water mark) and drains when the
// reactor reports the socket writable. Reactor thread, except
// queued_bytes().
class PeerWriteQueue
{
public:
    explicit PeerWriteQueue(size_t waterMarkBytes);

    // Takes the block: 1 written, 0 queued (write interest registered),
    // -1 write error, -2 queue full.
    int write(ACE_Event_Handler& handler, ACE_Message_Block* block);
    // Writes what the socket takes. 0, or -1 on a write error; emptied tells
    // whether the queue ran dry (write interest then dropped).
    int drain(ACE_Event_Handler& handler, bool& emptied);
    // Drops everything queued.
    void clear();

    size_t queued_bytes() const { return queuedBytes_.load(); }

    // Writes the chain's unread bytes in order, leaving written blocks empty
    // in place: 1 all written, 0 the socket is full, -1 error.
    static int write_chain(ACE_HANDLE handle, ACE_Message_Block* chain);

private:
    void note_queue_bytes();

    ACE_Message_Queue<ACE_NULL_SYNCH> queue_;
    int32_t outputPending_ = 0;
    // Bytes in the queue, readable by senders on other threads.
    std::atomic<size_t> queuedBytes_{0};
};
