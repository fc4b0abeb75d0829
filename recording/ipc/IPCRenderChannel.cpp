#include "ipc/IPCRenderChannel.h"

#include "ipc/RenderFrameHeader.h"
#include "ipc/SharedSegment.h"
#include "log/LogManager.h"

#include <algorithm>
#include <cstring>

namespace {

// The channel whose reader runs on this thread.
thread_local const IPCRenderChannel* t_reading = nullptr;

} // namespace

IPCRenderChannel::IPCRenderChannel()
{
    // The first segment, where a frame size is told, exists from the start
    // and for the channel's life: both sides leave it for the frame segment,
    // and a segment nobody holds is gone, with what a restarted tool wrote
    // there about where its frames go.
    createSharedMemory(renderframe::kHeaderBytes, 0, nullptr);
    m_sm_first = std::make_unique<SharedSegment>(renderframe::SegmentKey(0));
    if (!m_sm_first->attach()) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("first segment not held: %1").arg(m_sm_first->errorString()));
    }
}

IPCRenderChannel::~IPCRenderChannel()
{
    release();
    std::lock_guard<std::mutex> g(m_render_thread_lock);
    if (m_render_thread.joinable()) {
        // Only a reader's own thread gets here (its owner ended the channel
        // from inside the callback): nothing can join it any more.
        QZ_LOG(LogLevel::Error, QStringLiteral("render channel ended from inside its reader."));
        m_render_thread.detach();
    }
}

void IPCRenderChannel::endReader()
{
    std::thread last;
    {
        std::lock_guard<std::mutex> g(m_render_thread_lock);
        stopRun();
        if (t_reading == this) {
            // Inside the callback: the reader ends after it returns. The
            // readers join one another in turn and the next start or the
            // channel's end joins the last, so none is left running on a
            // channel that is gone, and none waits for itself.
            return;
        }
        last = std::move(m_render_thread);
    }
    // The engine's end, after the event loop: the reader joined the ones
    // before it.
    if (last.joinable()) {
        last.join();
    }
}

void IPCRenderChannel::release()
{
    endReader();
    releaseSharedMemory();
}

int IPCRenderChannel::segmentSize()
{
    std::lock_guard<std::mutex> g(m_sm_mutex);
    return m_sm_size;
}

bool IPCRenderChannel::createSharedMemory(int size, int index,
                                          const std::function<void(SharedSegment*)>& onReplaced)
{
    {
        std::lock_guard<std::mutex> g(m_sm_mutex);
        if (m_sm && size == m_sm_size && index == m_sm_index) {
            return true;
        }
    }
    QZ_LOG(LogLevel::Plain, QStringLiteral("will create sm : index %1 size %2").arg(index).arg(size));
    auto sm = std::make_unique<SharedSegment>(renderframe::SegmentKey(index));
    QZ_LOG(LogLevel::Plain, QStringLiteral("will create shared memory : %1").arg(sm->name()));
    // The reader only follows the writer to a frame segment; it never makes one.
    const bool attachOnly = !m_writer && index > 0;
    const bool made = !attachOnly && sm->create(size);
    if (!made) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("m_sm create error : %1").arg(sm->errorString()));
        // The writer never takes over a segment someone still holds.
        if (m_writer) {
            return false;
        }
        if (!sm->attach()) {
            QZ_LOG(LogLevel::Plain, QStringLiteral("m_sm attach error : %1").arg(sm->errorString()));
            return false;
        }
    }
    std::lock_guard<std::mutex> g(m_sm_mutex);
    if (m_sm) {
        QZ_LOG(LogLevel::Info, QStringLiteral("will release old sm."));
        if (onReplaced) {
            onReplaced(m_sm.get());
        }
        m_sm->detach();
    }
    m_sm_size = sm->size();
    m_sm = std::move(sm);
    QZ_LOG(LogLevel::Plain, QStringLiteral("already create sm : %1").arg(index));
    return true;
}

void IPCRenderChannel::releaseSharedMemory()
{
    std::lock_guard<std::mutex> g(m_sm_mutex);
    m_sm.reset();
    m_sm_first.reset();
    m_sm_size = 0;
}

bool IPCRenderChannel::push(const std::shared_ptr<SIPCRenderFrame>& frame)
{
    if (!frame) {
        return false;
    }
    frame->has_frame = true;
    {
        std::lock_guard<std::mutex> g(m_sm_mutex);
        if (!m_sm) {
            return false;
        }
    }
    if (frame->data_len <= 0 || frame->data_len > renderframe::kMaxDataBytes || frame->data == nullptr) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("frame of %1 bytes not pushed.").arg(frame->data_len));
        return false;
    }
    const int needed = frame->data_len + renderframe::kHeaderBytes;
    if (needed != segmentSize()) {
        bool moved = false;
        const int first = m_sm_index;
        for (int tries = 0; tries < renderframe::kMaxIndexes && !moved; ++tries) {
            const int candidate = (first + tries) % renderframe::kMaxIndexes;
            moved = createSharedMemory(needed, candidate, [&frame, candidate](SharedSegment* old) {
                // Tells the reader on the old segment where the frames go now.
                SIPCRenderFrame redirect = *frame;
                redirect.sm_index = candidate;
                SegmentLock locked(*old, SharedSegment::kWriteLockMs);
                if (locked && old->size() >= renderframe::kHeaderBytes) {
                    renderframe::WriteHeader(redirect, static_cast<uint8_t*>(old->data()));
                }
            });
            if (moved) {
                m_sm_index = candidate;
            }
        }
        if (!moved) {
            QZ_LOG(LogLevel::Error,
                   QStringLiteral("no segment for a frame of %1 bytes.").arg(frame->data_len));
            return false;
        }
    }
    frame->sm_index = m_sm_index;
    {
        std::lock_guard<std::mutex> g(m_sm_mutex);
        if (!m_sm) {
            return false;
        }
        SegmentLock locked(*m_sm, SharedSegment::kWriteLockMs);
        if (!locked) {
            // Nothing copied; the notice still goes, and the reader reads the
            // last frame again.
            QZ_LOG(LogLevel::Warning, QStringLiteral("segment %1 stayed locked, frame not copied: %2")
                                          .arg(m_sm_index.load())
                                          .arg(std::strerror(locked.error())));
            return true;
        }
        auto* bytes = static_cast<uint8_t*>(m_sm->data());
        renderframe::WriteHeader(*frame, bytes);
        if (m_sm->size() >= needed) {
            std::memcpy(bytes + renderframe::kHeaderBytes, frame->data, size_t(frame->data_len));
        }
    }
    return true;
}

void IPCRenderChannel::start(int fps, RenderCallback callback)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will start render data callback."));
    auto run = std::make_shared<Run>();
    run->fps = fps > 0 ? std::min(fps, 1000) : 10;
    run->callback = std::move(callback);
    std::lock_guard<std::mutex> g(m_render_thread_lock);
    stopRun();
    m_render_fps = run->fps;
    m_run = run;
    std::thread before = std::move(m_render_thread);
    m_render_thread = std::thread([this, run, before = std::move(before)]() mutable {
        t_reading = this;
        // One reader at a time: the last one's step under way ends first.
        if (before.joinable()) {
            if (before.get_id() == std::this_thread::get_id()) {
                before.detach();
            } else {
                before.join();
            }
        }
        renderLoop(*run);
    });
    QZ_LOG(LogLevel::Info, QStringLiteral("already start render data callback."));
}

void IPCRenderChannel::stopRun()
{
    if (!m_run) {
        return;
    }
    m_run->stop = true;
    m_run.reset();
    {
        // Under the lock: the reader is either before its wait or inside it.
        std::lock_guard<std::mutex> woken(m_render_wait_lock);
    }
    m_render_wait.notify_all();
}

void IPCRenderChannel::stop()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("will stopRenderDataCallback"));
    std::lock_guard<std::mutex> g(m_render_thread_lock);
    stopRun();
    QZ_LOG(LogLevel::Info, QStringLiteral("already stopRenderDataCallback"));
}

void IPCRenderChannel::renderLoop(const Run& run)
{
    bool firstPush = true;
    const auto period = std::chrono::milliseconds(1000 / run.fps);
    while (!run.stop) {
        if (m_back_to_first_segment.exchange(false)) {
            // A new tool tells its frame segment through the first one.
            createSharedMemory(renderframe::kHeaderBytes, 0, nullptr);
            m_sm_index = 0;
        }
        if (!m_new_frame) {
            if (m_last_frame && run.callback && !run.stop) {
                run.callback(m_last_frame);
            }
        } else {
            readFrame(firstPush, &run);
        }
        std::unique_lock<std::mutex> wait(m_render_wait_lock);
        m_render_wait.wait_for(wait, period, [&run] { return run.stop.load(); });
    }
}

bool IPCRenderChannel::readNow()
{
    if (!m_new_frame) {
        return false;
    }
    bool firstPush = false;
    readFrame(firstPush, nullptr);
    return !m_new_frame;
}

IPCRenderChannel::Copied IPCRenderChannel::copyFrame(bool followed, SIPCRenderFrame& header,
                                                     std::shared_ptr<MemoryPool>& pool, uint8_t*& block)
{
    SegmentLock locked(*m_sm);
    if (!locked) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("segment %1 stayed locked, frame read later: %2")
                                      .arg(m_sm_index.load())
                                      .arg(std::strerror(locked.error())));
        return Copied::Busy;
    }
    if (m_sm->size() >= renderframe::kHeaderBytes) {
        renderframe::ReadHeader(static_cast<const uint8_t*>(m_sm->data()), header);
    }
    const QString fault = renderframe::CheckHeader(header);
    if (!fault.isEmpty()) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("bad frame header in segment %1: %2.").arg(m_sm_index.load()).arg(fault));
        return Copied::Dropped;
    }
    const int needed = renderframe::kHeaderBytes + header.data_len;
    if (!followed && (needed != m_sm_size || header.sm_index != m_sm_index)) {
        return Copied::Elsewhere;
    }
    // The frame segment's own header is the one that counts.
    if (m_sm->size() < needed || header.sm_index != m_sm_index) {
        QZ_LOG(LogLevel::Error, QStringLiteral("frame of %1 bytes does not fit segment %2, dropped.")
                                    .arg(header.data_len)
                                    .arg(m_sm_index.load()));
        return Copied::Dropped;
    }
    if (!m_frame_pool || m_frame_pool->blockSize() != header.data_len) {
        m_frame_pool = std::make_shared<MemoryPool>(header.data_len, 0, 0);
    }
    pool = m_frame_pool;
    block = pool->allocate();
    if (block == nullptr) {
        return Copied::Busy;
    }
    std::memcpy(block, static_cast<const uint8_t*>(m_sm->data()) + renderframe::kHeaderBytes,
                size_t(header.data_len));
    return Copied::Done;
}

void IPCRenderChannel::readFrame(bool& firstPush, const Run* run)
{
    std::unique_lock<std::mutex> g(m_sm_mutex);
    if (!m_sm) {
        return;
    }
    SIPCRenderFrame header;
    std::shared_ptr<MemoryPool> pool;
    uint8_t* block = nullptr;
    Copied copied = copyFrame(false, header, pool, block);
    if (copied == Copied::Elsewhere) {
        g.unlock();
        if (createSharedMemory(renderframe::kHeaderBytes + header.data_len, header.sm_index, nullptr)) {
            m_sm_index = header.sm_index;
        }
        g.lock();
        if (!m_sm) {
            return;
        }
        copied = copyFrame(true, header, pool, block);
    }
    if (copied == Copied::Dropped) {
        m_new_frame = false;
    }
    if (copied != Copied::Done) {
        return;
    }
    g.unlock();
    auto* record = new SIPCRenderFrame(header);
    record->data = block;
    std::shared_ptr<SIPCRenderFrame> frame(record, [pool](SIPCRenderFrame* done) {
        pool->deallocate(done->data);
        delete done;
    });
    m_new_frame = false;
    if (run != nullptr && run->callback && !run->stop) {
        if (firstPush) {
            firstPush = false;
            QZ_LOG(LogLevel::Info, QStringLiteral("will push osr frame to sdk."));
        }
        m_last_frame = frame;
        run->callback(frame);
    }
}
