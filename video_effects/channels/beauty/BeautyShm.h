#pragma once

// The beauty channel between the room service's camera side and the beauty
// processor program: two named shared-memory segments, each a 32-byte header
// and one I420 frame of up to 640 x 480, each guarded by a mutex of its own.
// The Windows session-local names ("Local\X") become per-user names
// "X-<uid>" (no backslash); each mutex lives in a small segment of its own
// named after its segment with "Mutex" appended. The processor opens the
// same names with the sides swapped. Segments and mutexes are owner-only
// (0600), and one that exists already is used only when this user alone
// owns it.
//
// The mutex is a robust process-shared one: the room kills the processor
// whenever it likes, also inside a copy, and a mutex left by a dead holder
// counts as obtained by the next waiter.
//
// Threads: no lock of its own; one thread drives a channel. Every access to
// a segment holds its mutex: the camera side waits at most 5 ms for it, the
// processor up to kProcessorLockWaitMs.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace BeautyShm {

// The header at the start of each segment, little-endian; the frame data
// follows at kFrameAt.
struct BeautyFrameHeader
{
    std::uint32_t magic;   // written last, after a full memory fence
    std::uint32_t version; // kVersion
    std::int32_t width;
    std::int32_t height;
    std::uint64_t frameId; // the camera side's number, passed back unchanged
    std::uint32_t dataSize;
    std::uint32_t reserved;
};

constexpr std::uint32_t kMagic = 0x42595459;
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;
constexpr std::size_t kFrameBytes = 460800;
constexpr std::size_t kHeaderBytes = sizeof(BeautyFrameHeader);
constexpr std::size_t kSegmentBytes = kHeaderBytes + kFrameBytes;
constexpr std::size_t kFrameAt = kHeaderBytes;
// The camera side's wait: it runs on the room's camera thread with the
// engine waiting for the frame, and a busy lock only drops that exchange.
constexpr int kLockWaitMs = 5;
// The processor's wait. A holder's copy takes well under a millisecond, but
// a room thread descheduled inside it on a loaded machine holds the lock for
// tens of milliseconds; the processor has nothing else to do meanwhile, and
// a wait that ran out would skip the frame and warn. Long past such a delay,
// short enough that a stopped peer costs only a few ticks.
constexpr int kProcessorLockWaitMs = 250;

extern const char kCaptureToProcessor[];
extern const char kProcessorToCapture[];

// "Local\X" (or "X") as this user's name, with an optional suffix that
// tests use to keep runs apart.
std::string SegmentName(const char* localName, const std::string& suffix = std::string());

// The header rule of a reader: the magic, version 1, width and height above
// 0 and even, the data size width x height x 3 / 2 and at most a 640 x 480
// frame. Anything else holds no frame.
bool HeaderHoldsFrame(const BeautyFrameHeader& header);

enum class Access : int
{
    Done = 1,
    Closed = 2,    // the channel is not open
    NoFrame = 3,   // the header holds no frame (yet)
    Busy = 4,      // the peer held the mutex longer than this side waits
    WrongSize = 5, // the caller's frame or buffer does not fit
};

// One robust process-shared mutex in a named segment of its own. Made by
// whichever side comes first; the other waits briefly for it to be ready.
class SharedLock
{
public:
    SharedLock() = default;
    ~SharedLock();
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

    // The name without the leading slash.
    bool Open(const std::string& name, QString* error);
    // 0 when obtained (also from a holder that died), else the wait's error
    // code (ETIMEDOUT, ...).
    int Lock(int timeoutMs);
    void Unlock();
    void Close();
    bool IsOpen() const { return m_block != nullptr; }

private:
    struct Block;
    Block* m_block = nullptr;
};

} // namespace BeautyShm

class BeautyShmChannel
{
public:
    enum class Side : int
    {
        Capture = 1,   // writes camera frames, reads processed ones
        Processor = 2, // the processor program's side
    };

    explicit BeautyShmChannel(Side side = Side::Capture, std::string nameSuffix = std::string());
    ~BeautyShmChannel();
    BeautyShmChannel(const BeautyShmChannel&) = delete;
    BeautyShmChannel& operator=(const BeautyShmChannel&) = delete;

    // Opens the segment this side writes, and only then the one it reads.
    // Opening never writes a segment: a new one is zero-filled, which holds
    // no frame.
    bool Open(QString* error);
    void Close();
    bool IsOpen() const;

    // The processor's read: whatever frame the header rule admits, with its
    // size. Reading does not consume: the frame stays until the writer
    // replaces it.
    BeautyShm::Access Read(std::vector<std::uint8_t>* frame, int* width, int* height, std::uint64_t* frameId);
    // Exactly one 640 x 480 frame.
    BeautyShm::Access Write(const std::uint8_t* frame, std::size_t sizeBytes, int width, int height,
                            std::uint64_t frameId);
    // The wait's error code of the last Busy result.
    int LastLockError() const { return m_lastLockError; }
    std::string ReadName() const;
    std::string WriteName() const;

    // The camera side's forms, 640 x 480 only.
    bool WriteFrame(const std::uint8_t* frame, std::size_t sizeBytes, std::uint64_t frameId);
    bool WriteFrame(const std::vector<std::uint8_t>& frame, std::uint64_t frameId)
    {
        return WriteFrame(frame.data(), frame.size(), frameId);
    }
    // The same, and in one pass over the frame the picture `replacement`
    // (kFrameBytes) takes its place: the camera's buffer is read and
    // written while it is in the cache. Nothing is replaced when the write
    // fails.
    bool WriteFrameReplacing(std::uint8_t* frame, std::size_t sizeBytes, std::uint64_t frameId,
                             const std::uint8_t* replacement);
    // The latest 640 x 480 frame of the read segment; false (outputs
    // untouched) when it holds none or the peer holds it.
    bool ReadFrame(std::vector<std::uint8_t>* frame, std::uint64_t* frameId);
    // The same into a buffer of exactly kFrameBytes (the camera's frame
    // itself, saving a copy); false, buffer untouched, as above or for
    // another size.
    bool ReadFrame(std::uint8_t* frame, std::size_t sizeBytes, std::uint64_t* frameId);
    // The number of the read segment's frame, without copying it: a reader
    // that polls copies only a new one. False as ReadFrame.
    bool PeekFrameId(std::uint64_t* frameId);

    // Removes both segments and mutexes of that suffix from the system.
    static void Remove(const std::string& nameSuffix = std::string());

private:
    struct Segment;
    bool OpenSegment(Segment& segment, const std::string& name, QString* error);
    bool LockSegment(Segment& segment);
    // Write, with replacement (when given) copied over `replaced` slice by
    // slice behind the frame's copy.
    BeautyShm::Access WriteCopy(const std::uint8_t* frame, std::size_t sizeBytes, int width, int height,
                                std::uint64_t frameId, std::uint8_t* replaced,
                                const std::uint8_t* replacement);

    Side m_side;
    std::string m_suffix;
    std::unique_ptr<Segment> m_write;
    std::unique_ptr<Segment> m_read;
    int m_lastLockError = 0;
};
