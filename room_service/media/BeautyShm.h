#pragma once

// The camera side of the exchange with the beauty-processor program: two
// named shared-memory segments, each a 32-byte header and one 640 x 480
// I420 frame, each guarded by a named mutex. The Windows session-local
// names ("Local\X") become per-user names "X-<uid>" (no backslash); the
// mutexes add "Mutex". The processor opens the same names with the sides
// swapped.
//
// Threads: no lock of its own; one thread drives a channel. Every access to
// a segment holds its named mutex, waited for at most 5 ms.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace BeautyShm {

constexpr std::uint32_t kMagic = 0x42595459;
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;
constexpr std::size_t kFrameBytes = 460800;
constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kSegmentBytes = kHeaderBytes + kFrameBytes;

// Header offsets, shared with the processor program.
constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kVersionAt = 4;
constexpr std::size_t kWidthAt = 8;
constexpr std::size_t kHeightAt = 12;
constexpr std::size_t kFrameIdAt = 16;
constexpr std::size_t kSizeAt = 24;
constexpr std::size_t kFrameAt = 32;

extern const char kCaptureToProcessor[];
extern const char kProcessorToCapture[];

// "Local\X" (or "X") as this user's name, with an optional suffix that
// tests use to keep runs apart.
std::string SegmentName(const char* localName, const std::string& suffix = std::string());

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
    // Each is created owner-only; one that exists already is used only when
    // this user alone owns it (another user's is refused with *error).
    bool Open(QString* error);
    // Exactly one frame of kFrameBytes; false when the size is wrong or the
    // peer holds the segment.
    bool WriteFrame(const std::uint8_t* frame, std::size_t sizeBytes, std::uint64_t frameId);
    bool WriteFrame(const std::vector<std::uint8_t>& frame, std::uint64_t frameId)
    {
        return WriteFrame(frame.data(), frame.size(), frameId);
    }
    // The latest frame of the read segment; false (outputs untouched) when
    // it holds none yet or the peer holds it.
    bool ReadFrame(std::vector<std::uint8_t>* frame, std::uint64_t* frameId);
    // The same into a buffer of exactly kFrameBytes (the camera's frame
    // itself, saving a copy); false, buffer untouched, as above or for
    // another size.
    bool ReadFrame(std::uint8_t* frame, std::size_t sizeBytes, std::uint64_t* frameId);
    // The number of the read segment's frame, without copying it: a reader
    // that polls copies only a new one. False as ReadFrame.
    bool PeekFrameId(std::uint64_t* frameId);
    void Close();
    bool IsOpen() const;

    // Removes both segments and mutexes of that suffix from the system.
    static void Remove(const std::string& nameSuffix = std::string());

private:
    struct Segment;
    bool OpenSegment(Segment& segment, const std::string& name, QString* error);

    Side m_side;
    std::string m_suffix;
    std::unique_ptr<Segment> m_write;
    std::unique_ptr<Segment> m_read;
};
