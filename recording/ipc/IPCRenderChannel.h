#pragma once

// The render channel: frames in shared memory segments, "new frame" told
// over the link. The writer (work role) puts each frame in a segment of
// its exact size, moving to a new segment (and telling readers on the old
// one where it went) when the size changes; the reader follows on a
// std::thread of its own at the asked rate and hands each frame, or the
// last one again, to the callback. Segment 0, where a size is told, is
// held for the channel's life.
//
// Threads: push from the engine's thread; the reader is its own thread;
// start and stop from any thread, stop also from inside the callback. A stop
// waits for no reader (a step may wait on the tool's lock of a segment): no
// new call of the callback begins after it, one under way ends on the
// reader's thread. A start's reader waits there, before its first step,
// for the reader before it to end; the channel's end joins the last one.
// endReader and release may come from inside the callback too: that reader
// is never let go, the next start or the channel's end joins it.
//
// Segments are SharedSegments: every wait on a segment's lock has a bound
// (a step's, shorter for an end, which goes without the lock and says so),
// and a lock whose holder died is taken over.

#include "ipc/IIPCMessageEngine.h"
#include "ipc/MemoryPool.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class SharedSegment;

class IPCRenderChannel
{
public:
    using RenderCallback = IIPCMessageEngine::RenderCallback;

    IPCRenderChannel();
    ~IPCRenderChannel();

    // The writer never takes over a segment someone still holds; the
    // reader never makes a frame segment. Before this: a reader.
    void setWriter(bool writer) { m_writer = writer; }

    // True when the frame is in its segment and the reader is to be told.
    bool push(const std::shared_ptr<SIPCRenderFrame>& frame);
    void start(int fps, RenderCallback callback);
    void stop();
    // Ends the reader without a word (the engine's first step when it goes).
    void endReader();
    // Ends the reader and lets go of every segment (the engine's last step).
    void release();

    // A "new frame" notice arrived.
    void frameNoticed() { m_new_frame = true; }
    // A new writer tells its frame segment through segment 0.
    void backToFirstSegment() { m_back_to_first_segment = true; }

    int periodMs() const { return 1000 / m_render_fps.load(); }
    int segmentIndex() const { return m_sm_index.load(); }
    int segmentSize();
    bool newFrameWaiting() const { return m_new_frame.load(); }
    // One reader round on the calling thread, with the reader thread stopped
    // (the benchmark's measured path); true when a frame was delivered.
    bool readNow();

private:
    bool createSharedMemory(int size, int index, const std::function<void(SharedSegment*)>& onReplaced);
    void releaseSharedMemory();
    // One reader, from a start to its stop.
    struct Run
    {
        std::atomic<bool> stop{false};
        RenderCallback callback;
        int fps = 10;
    };
    void renderLoop(const Run& run);
    // Delivers to run's callback (none: read only).
    void readFrame(bool& firstPush, const Run* run);
    enum class Copied : int
    {
        Done = 1,
        Busy = 2,      // read again next round
        Dropped = 3,   // logged; waits for the next frame
        Elsewhere = 4, // the header points to another segment
    };
    // The current segment's frame into a block of the pool, under the
    // segment's lock; followed: the reader came to this segment by its
    // header. Under m_sm_mutex.
    Copied copyFrame(bool followed, SIPCRenderFrame& header, std::shared_ptr<MemoryPool>& pool,
                     uint8_t*& block);
    // Tells the current reader to stop; no wait. Under m_render_thread_lock.
    void stopRun();

    std::atomic<bool> m_writer{false};
    std::atomic<int> m_render_fps{10};
    // The latest reader's thread and run (null once stopped); the thread
    // joins the one before it first.
    std::thread m_render_thread;
    std::shared_ptr<Run> m_run;
    std::mutex m_render_thread_lock;
    std::mutex m_render_wait_lock;
    std::condition_variable m_render_wait;
    std::atomic<bool> m_new_frame{false};
    std::atomic<bool> m_back_to_first_segment{false};
    std::shared_ptr<SIPCRenderFrame> m_last_frame;
    std::mutex m_sm_mutex;
    std::unique_ptr<SharedSegment> m_sm;
    // Segment 0, held while the channel lives.
    std::unique_ptr<SharedSegment> m_sm_first;
    std::atomic<int> m_sm_index{0};
    int m_sm_size = 0;
    std::shared_ptr<MemoryPool> m_frame_pool;
};
