/*
 * Passes single I420 pictures between a capture process and a processor process through two shared
 * memory segments, one per direction, each side writing the one the other reads. Each segment has
 * a process-shared mutex in a shared object of its own, and a picture counts only while the header
 * in front of it is valid. A channel must be opened before use; writes and reads then take the
 * segment's lock with a time limit, so a stuck peer costs a missed frame and not a hang. A segment
 * holds just the latest picture, and reading does not consume it.
 */
#include "BeautyShm.h"

#include "frame_copy/FrameCopy.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace BeautyShm {

// Both processes build their object names from these two strings, so they meet only if both use
// the same spelling.
const char kCaptureToProcessor[] = "Local\\BeautyDemoCaptureToProcessor";
const char kProcessorToCapture[] = "Local\\BeautyDemoProcessorToCapture";

// The header is read and written as raw bytes by two separately built processes, so a moved field
// has to stop the build here and not show up as garbage in the peer.
static_assert(offsetof(BeautyFrameHeader, magic) == 0 && offsetof(BeautyFrameHeader, version) == 4,
              "header layout");
static_assert(offsetof(BeautyFrameHeader, width) == 8 && offsetof(BeautyFrameHeader, height) == 12,
              "header layout");
static_assert(offsetof(BeautyFrameHeader, frameId) == 16 && offsetof(BeautyFrameHeader, dataSize) == 24,
              "header layout");
static_assert(offsetof(BeautyFrameHeader, reserved) == 28 && kHeaderBytes == 32, "header layout");
static_assert(kFrameBytes == std::size_t(kWidth) * kHeight * 3 / 2, "one I420 frame");
// 640 * 480 * 3 / 2 = 460800 bytes of picture plus the 32 of the header.
static_assert(kSegmentBytes == 460832, "segment size");

// Drops the "Local\" prefix if there is one and adds the user id, so that two users on one machine
// get separate objects. For user 1000 and the suffix "-t1", the first name becomes
// "BeautyDemoCaptureToProcessor-1000-t1". A null name counts as empty.
std::string SegmentName(const char* localName, const std::string& suffix)
{
    std::string name = localName != nullptr ? localName : "";
    const std::string prefix = "Local\\";
    if (name.compare(0, prefix.size(), prefix) == 0) {
        name.erase(0, prefix.size());
    }
    return name + "-" + std::to_string(::getuid()) + suffix;
}

// Decides whether the bytes behind a header may be used; the readers rely on it for their copy
// sizes. The size must follow from the dimensions and fit the segment: 640 x 480 needs a dataSize
// of exactly 460800. Even dimensions are required because I420 halves the chroma planes both ways.
bool HeaderHoldsFrame(const BeautyFrameHeader& header)
{
    // The signs are checked before the casts below, where a negative width would turn into a huge
    // unsigned one.
    if (header.magic != kMagic || header.version != kVersion || header.width <= 0 || header.height <= 0 ||
        header.width % 2 != 0 || header.height % 2 != 0) {
        return false;
    }
    // In 64 bits: a forged header must not overflow into a small size.
    const std::uint64_t size = std::uint64_t(header.width) * std::uint64_t(header.height) * 3 / 2;
    // 65536 x 65536 would wrap to 0 in 32 bits; here it gives 6442450944, which no 32-bit dataSize
    // can equal.
    return size == header.dataSize && size <= kFrameBytes;
}

namespace {

// Another local user who made the name first could read or inject frames:
// only this user's own, owner-only objects are used.
bool OwnedPrivately(const struct stat& info)
{
    // The mask covers all group and other bits: mode 0600 passes, 0640 does not.
    return info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Created and Existing are both successes, told apart because only the creator sets up the mutex.
// Foreign is separate from Failed since there is no error code to report with it.
enum class Opened : int
{
    Created = 1,
    Existing = 2,
    Failed = 3,
    Foreign = 4,
};

// Maps the named segment of that size, made owner-only when new.
Opened MapShared(const std::string& name, std::size_t sizeBytes, void** view, int* errorCode)
{
    const std::string path = "/" + name;
    Opened opened = Opened::Created;
    // O_EXCL lets exactly one of two processes starting together be the creator; the other gets
    // EEXIST and opens the same object below.
    int fd = ::shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        opened = Opened::Existing;
        fd = ::shm_open(path.c_str(), O_RDWR | O_CLOEXEC, 0);
    }
    if (fd < 0) {
        *errorCode = errno;
        return Opened::Failed;
    }
    // Taken before any resizing, so a new object shows size 0 here and is always grown below.
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        *errorCode = errno;
        ::close(fd);
        return Opened::Failed;
    }
    if (opened == Opened::Created) {
        // The umask may have taken bits off, never added any; 0600 exactly.
        ::fchmod(fd, 0600);
    } else if (!OwnedPrivately(info)) {
        ::close(fd);
        return Opened::Foreign;
    }
    // Both sides size it alike; the creator may not have done so yet.
    if (std::size_t(info.st_size) < sizeBytes && ::ftruncate(fd, off_t(sizeBytes)) != 0) {
        *errorCode = errno;
        ::close(fd);
        return Opened::Failed;
    }
    // The mapping outlives the descriptor, which is why the descriptor can be closed right away.
    void* mapped = ::mmap(nullptr, sizeBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Saved before close, which may overwrite errno.
    const int mapError = errno;
    ::close(fd);
    if (mapped == MAP_FAILED) {
        *errorCode = mapError;
        return Opened::Failed;
    }
    *view = mapped;
    return opened;
}

// Marks a finished mutex. A freshly grown object reads as zeros, so its state differs from this
// until the creator stores it.
constexpr std::uint32_t kLockReady = 0x4B434F4C;
constexpr int kLockReadyWaitMs = 200;

// An absolute deadline on the monotonic clock, which setting the wall clock does not move. With
// 1500 ms added to a tv_nsec of 700000000, the sum is 1200000000, so one more second is carried
// and 200000000 stays. One carry is enough, as both parts are below a second.
timespec MonotonicAfterMs(int ms)
{
    timespec at = {};
    ::clock_gettime(CLOCK_MONOTONIC, &at);
    at.tv_sec += ms / 1000;
    at.tv_nsec += long(ms % 1000) * 1000000L;
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}

// Strict: a time equal to the deadline counts as past it.
bool Before(const timespec& now, const timespec& deadline)
{
    return now.tv_sec < deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec < deadline.tv_nsec);
}

} // namespace

// Lies in shared memory, so both processes must agree on its layout. No constructor runs on it:
// the creator initialises the mutex in place and the peer only waits for the state.
struct SharedLock::Block
{
    std::atomic<std::uint32_t> state;
    std::uint32_t reserved;
    pthread_mutex_t mutex;
};

SharedLock::~SharedLock()
{
    Close();
}

// Closes any earlier lock first and sets m_block only at the very end, so after a failure the lock
// is closed and Lock returns EINVAL.
bool SharedLock::Open(const std::string& name, QString* error)
{
    Close();
    void* view = nullptr;
    int code = 0;
    const Opened opened = MapShared(name, sizeof(Block), &view, &code);
    if (opened == Opened::Failed || opened == Opened::Foreign) {
        if (error != nullptr) {
            *error =
                opened == Opened::Foreign
                    ? QStringLiteral("Refusing beauty shared memory %1: mutex not owned by this user alone")
                          .arg(QString::fromStdString(name))
                    : QStringLiteral("Cannot open beauty shared memory: %1").arg(code);
        }
        return false;
    }
    auto* block = static_cast<Block*>(view);
    if (opened == Opened::Created) {
        // Process-shared, or the mutex would work only among threads of one process; robust, or a
        // holder that died would leave it locked for good.
        pthread_mutexattr_t attributes;
        ::pthread_mutexattr_init(&attributes);
        ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        // The pthread calls return their error code and do not set errno, so this value goes into
        // the message.
        const int made = ::pthread_mutex_init(&block->mutex, &attributes);
        ::pthread_mutexattr_destroy(&attributes);
        if (made != 0) {
            ::munmap(view, sizeof(Block));
            if (error != nullptr) {
                *error = QStringLiteral("Cannot open beauty shared memory: %1").arg(made);
            }
            return false;
        }
        // Must stay the last step: the release store publishes the initialised mutex to a peer
        // whose acquire load sees the value.
        block->state.store(kLockReady, std::memory_order_release);
    } else {
        // The peer made it a moment ago and may still be setting it up.
        const timespec deadline = MonotonicAfterMs(kLockReadyWaitMs);
        timespec now = {};
        // The peer may have mapped the block before the mutex was made, and locking it then would
        // be undefined. The wait polls about once a millisecond and gives up after 200 ms.
        while (block->state.load(std::memory_order_acquire) != kLockReady) {
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            if (!Before(now, deadline)) {
                ::munmap(view, sizeof(Block));
                if (error != nullptr) {
                    *error = QStringLiteral("Cannot open beauty shared memory: %1 never became ready")
                                 .arg(QString::fromStdString(name));
                }
                return false;
            }
            const timespec pause = {0, 1000000L};
            ::nanosleep(&pause, nullptr);
        }
    }
    m_block = block;
    return true;
}

// Returns 0 when the lock is held, otherwise an error code such as ETIMEDOUT; only after 0 may the
// caller touch the data and call Unlock.
int SharedLock::Lock(int timeoutMs)
{
    if (m_block == nullptr) {
        return EINVAL;
    }
    const timespec deadline = MonotonicAfterMs(timeoutMs);
#if defined(__SANITIZE_THREAD__)
    // The thread checker has no hook for the clock-based wait (it has one
    // for the unlock): it is told of the lock, so it sees the channel's own
    // threads ordered by it.
    __tsan_mutex_pre_lock(&m_block->mutex, __tsan_mutex_try_lock);
#endif
    int result = ::pthread_mutex_clocklock(&m_block->mutex, CLOCK_MONOTONIC, &deadline);
    // This result means the lock was acquired. Unlocking without marking the mutex consistent
    // would make it unusable, and later locks would fail with ENOTRECOVERABLE.
    if (result == EOWNERDEAD) {
        // The holder died (the room kills the processor at will): the data
        // is guarded by the header's magic, so the mutex is fit for use.
        ::pthread_mutex_consistent(&m_block->mutex);
        result = 0;
    }
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_post_lock(&m_block->mutex,
                           __tsan_mutex_try_lock | (result == 0 ? 0u : __tsan_mutex_try_lock_failed), 0);
#endif
    return result;
}

void SharedLock::Unlock()
{
    if (m_block != nullptr) {
        ::pthread_mutex_unlock(&m_block->mutex);
    }
}

// Only unmaps. The mutex is not destroyed, because the peer may still be using it, and the name
// stays until BeautyShmChannel::Remove.
void SharedLock::Close()
{
    if (m_block != nullptr) {
        ::munmap(static_cast<void*>(m_block), sizeof(Block));
        m_block = nullptr;
    }
}

} // namespace BeautyShm

using BeautyShm::Access;
using BeautyShm::MapShared;
using BeautyShm::Opened;

// One direction's mapping and its lock. It owns the mapping, and base stays null until OpenSegment
// has mapped it, so a half-opened segment can be dropped at any point.
struct BeautyShmChannel::Segment
{
    std::string name;
    std::uint8_t* base = nullptr;
    BeautyShm::SharedLock lock;

    ~Segment()
    {
        if (base != nullptr) {
            ::munmap(base, BeautyShm::kSegmentBytes);
        }
    }
    // Copies the header out, so that the values checked are the very ones used afterwards. Needs a
    // mapped base and the lock held.
    BeautyShm::BeautyFrameHeader Header() const
    {
        BeautyShm::BeautyFrameHeader header = {};
        std::memcpy(&header, base, sizeof(header));
        return header;
    }
};

BeautyShmChannel::BeautyShmChannel(Side side, std::string nameSuffix)
    : m_side(side), m_suffix(std::move(nameSuffix))
{
}

BeautyShmChannel::~BeautyShmChannel()
{
    Close();
}

// The mirror of WriteName: what one side writes is what the other reads.
std::string BeautyShmChannel::ReadName() const
{
    return BeautyShm::SegmentName(
        m_side == Side::Capture ? BeautyShm::kProcessorToCapture : BeautyShm::kCaptureToProcessor, m_suffix);
}

std::string BeautyShmChannel::WriteName() const
{
    return BeautyShm::SegmentName(
        m_side == Side::Capture ? BeautyShm::kCaptureToProcessor : BeautyShm::kProcessorToCapture, m_suffix);
}

bool BeautyShmChannel::IsOpen() const
{
    return m_write && m_write->base != nullptr && m_read && m_read->base != nullptr;
}

// Maps the picture segment, then opens its lock under the same name with "Mutex" added; Remove
// relies on that same ending.
bool BeautyShmChannel::OpenSegment(Segment& segment, const std::string& name, QString* error)
{
    segment.name = name;
    void* view = nullptr;
    int code = 0;
    const Opened opened = MapShared(name, BeautyShm::kSegmentBytes, &view, &code);
    if (opened == Opened::Foreign) {
        if (error != nullptr) {
            *error = QStringLiteral("Refusing beauty shared memory %1: segment not owned by this user alone")
                         .arg(QString::fromStdString(name));
        }
        return false;
    }
    if (opened == Opened::Failed) {
        if (error != nullptr) {
            *error = QStringLiteral("Cannot open beauty shared memory: %1").arg(code);
        }
        return false;
    }
    segment.base = static_cast<std::uint8_t*>(view);
    if (!segment.lock.Open(name + "Mutex", error)) {
        ::munmap(segment.base, BeautyShm::kSegmentBytes);
        // Cleared so that the Segment's destructor does not unmap it a second time.
        segment.base = nullptr;
        return false;
    }
    return true;
}

// Both directions open or neither does: the segments become members only once both succeeded, and
// otherwise the local pointers release what was mapped. An existing segment is not cleared, so a
// picture left in it can still be read.
bool BeautyShmChannel::Open(QString* error)
{
    Close();
    auto write = std::make_unique<Segment>();
    auto read = std::make_unique<Segment>();
    if (!OpenSegment(*write, WriteName(), error) || !OpenSegment(*read, ReadName(), error)) {
        return false;
    }
    m_write = std::move(write);
    m_read = std::move(read);
    return true;
}

void BeautyShmChannel::Close()
{
    m_write.reset();
    m_read.reset();
}

// The wait depends on the side. m_lastLockError keeps the last failure; a later success does not
// reset it.
bool BeautyShmChannel::LockSegment(Segment& segment)
{
    const int result = segment.lock.Lock(m_side == Side::Processor ? BeautyShm::kProcessorLockWaitMs
                                                                   : BeautyShm::kLockWaitMs);
    if (result != 0) {
        m_lastLockError = result;
        return false;
    }
    return true;
}

Access BeautyShmChannel::Write(const std::uint8_t* frame, std::size_t sizeBytes, int width, int height,
                               std::uint64_t frameId)
{
    return WriteCopy(frame, sizeBytes, width, height, frameId, nullptr, nullptr);
}

// Shared by the plain and the replacing write. Every refusal comes before the first copy, so on
// any result but Done both the segment's picture and the caller's buffers are untouched. With a
// replacement, replaced must have room for a whole frame.
Access BeautyShmChannel::WriteCopy(const std::uint8_t* frame, std::size_t sizeBytes, int width, int height,
                                   std::uint64_t frameId, std::uint8_t* replaced,
                                   const std::uint8_t* replacement)
{
    if (!IsOpen()) {
        return Access::Closed;
    }
    if (frame == nullptr || width != int(BeautyShm::kWidth) || height != int(BeautyShm::kHeight) ||
        sizeBytes != BeautyShm::kFrameBytes) {
        return Access::WrongSize;
    }
    if (!LockSegment(*m_write)) {
        return Access::Busy;
    }
    std::uint8_t* base = m_write->base;
    // Starting from the stored header carries its reserved field over unchanged.
    BeautyShm::BeautyFrameHeader header = m_write->Header();
    // No frame while the copy runs: a writer killed inside it leaves none,
    // never a torn one under the previous header.
    header.magic = 0;
    std::memcpy(base, &header, sizeof(header));
    // Readers take the lock, which orders everything for them; the order
    // that matters here is the one a writer killed mid-copy leaves in the
    // mapping, which only the compiler could change (stores the processor
    // has made reach the mapping, also when the process dies).
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (replacement == nullptr) {
        framecopy::Copy(base + BeautyShm::kFrameAt, frame, BeautyShm::kFrameBytes);
    } else {
        // A slice at a time, out and then in, while it is in the cache.
        constexpr std::size_t kSlice = 16384;
        // WriteFrameReplacing passes the same buffer as frame and replaced, so each slice must go
        // out before the new one comes in. 460800 bytes make 28 full slices and a last one of
        // 2048.
        for (std::size_t at = 0; at < BeautyShm::kFrameBytes; at += kSlice) {
            const std::size_t n = std::min(kSlice, BeautyShm::kFrameBytes - at);
            framecopy::Copy(base + BeautyShm::kFrameAt + at, frame + at, n);
            framecopy::Copy(replaced + at, replacement + at, n);
        }
    }
    header.version = BeautyShm::kVersion;
    header.width = width;
    header.height = height;
    header.frameId = frameId;
    header.dataSize = std::uint32_t(BeautyShm::kFrameBytes);
    // The magic in this copy is still 0; it is stored separately, after the fence, so it appears
    // only once picture and header are complete.
    std::memcpy(base, &header, sizeof(header));
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const std::uint32_t magic = BeautyShm::kMagic;
    std::memcpy(base + offsetof(BeautyShm::BeautyFrameHeader, magic), &magic, sizeof(magic));
    m_write->lock.Unlock();
    return Access::Done;
}

// Takes any picture size the header check allows, growing or shrinking the vector to fit. The
// outputs are written only on Done; a null output gives WrongSize.
Access BeautyShmChannel::Read(std::vector<std::uint8_t>* frame, int* width, int* height,
                              std::uint64_t* frameId)
{
    if (!IsOpen()) {
        return Access::Closed;
    }
    if (frame == nullptr || width == nullptr || height == nullptr || frameId == nullptr) {
        return Access::WrongSize;
    }
    if (!LockSegment(*m_read)) {
        return Access::Busy;
    }
    const BeautyShm::BeautyFrameHeader header = m_read->Header();
    Access result = Access::NoFrame;
    if (BeautyShm::HeaderHoldsFrame(header)) {
        frame->resize(header.dataSize);
        // Stays inside the segment because HeaderHoldsFrame limits dataSize to kFrameBytes.
        std::memcpy(frame->data(), m_read->base + BeautyShm::kFrameAt, header.dataSize);
        *width = header.width;
        *height = header.height;
        *frameId = header.frameId;
        result = Access::Done;
    }
    m_read->lock.Unlock();
    return result;
}

bool BeautyShmChannel::WriteFrame(const std::uint8_t* frame, std::size_t sizeBytes, std::uint64_t frameId)
{
    return Write(frame, sizeBytes, int(BeautyShm::kWidth), int(BeautyShm::kHeight), frameId) == Access::Done;
}

// Sends the frame and leaves the replacement in its buffer in one pass. When it returns false, the
// buffer still holds the original frame.
bool BeautyShmChannel::WriteFrameReplacing(std::uint8_t* frame, std::size_t sizeBytes, std::uint64_t frameId,
                                           const std::uint8_t* replacement)
{
    return WriteCopy(frame, sizeBytes, int(BeautyShm::kWidth), int(BeautyShm::kHeight), frameId, frame,
                     replacement) == Access::Done;
}

bool BeautyShmChannel::ReadFrame(std::vector<std::uint8_t>* frame, std::uint64_t* frameId)
{
    if (frame == nullptr) {
        return false;
    }
    // A vector of the right size is filled in place, without an allocation per frame. Any other
    // goes through a temporary, so a failed read leaves the caller's vector as it was.
    if (frame->size() == BeautyShm::kFrameBytes) {
        return ReadFrame(frame->data(), frame->size(), frameId);
    }
    std::vector<std::uint8_t> read(BeautyShm::kFrameBytes);
    if (!ReadFrame(read.data(), read.size(), frameId)) {
        return false;
    }
    frame->swap(read);
    return true;
}

// The lock comes last in the condition, so no earlier refusal can return with it held. A valid 320
// x 240 picture (115200 bytes) is refused here, though Read would deliver it.
bool BeautyShmChannel::ReadFrame(std::uint8_t* frame, std::size_t sizeBytes, std::uint64_t* frameId)
{
    if (!IsOpen() || frame == nullptr || sizeBytes != BeautyShm::kFrameBytes || frameId == nullptr ||
        !LockSegment(*m_read)) {
        return false;
    }
    const BeautyShm::BeautyFrameHeader header = m_read->Header();
    // The camera side takes only a whole 640 x 480 picture.
    const bool valid = BeautyShm::HeaderHoldsFrame(header) && header.width == int(BeautyShm::kWidth) &&
                       header.height == int(BeautyShm::kHeight);
    if (valid) {
        // Into the camera's buffer or the effect server's block.
        framecopy::Copy(frame, m_read->base + BeautyShm::kFrameAt, BeautyShm::kFrameBytes);
        *frameId = header.frameId;
    }
    m_read->lock.Unlock();
    return valid;
}

// Looks at the header alone, without copying the picture. The lock is released before returning,
// so the writer may have put in a newer frame by the time the caller reads.
bool BeautyShmChannel::PeekFrameId(std::uint64_t* frameId)
{
    if (!IsOpen() || frameId == nullptr || !LockSegment(*m_read)) {
        return false;
    }
    const BeautyShm::BeautyFrameHeader header = m_read->Header();
    const bool valid = BeautyShm::HeaderHoldsFrame(header);
    if (valid) {
        *frameId = header.frameId;
    }
    m_read->lock.Unlock();
    return valid;
}

// Takes away the names of both segments and both mutexes. Processes that have them mapped keep
// working on the old objects, while the next Open creates new ones. Names that do not exist are
// passed over, as the results are ignored.
void BeautyShmChannel::Remove(const std::string& nameSuffix)
{
    for (const char* local : {BeautyShm::kCaptureToProcessor, BeautyShm::kProcessorToCapture}) {
        const std::string name = BeautyShm::SegmentName(local, nameSuffix);
        ::shm_unlink(("/" + name).c_str());
        ::shm_unlink(("/" + name + "Mutex").c_str());
    }
}
