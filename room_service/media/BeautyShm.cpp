/*
 * Exchanges single video frames with another process through two shared-memory segments, one for
 * each direction. Open creates or joins both segments and their mutexes, after which WriteFrame
 * overwrites the frame in one and ReadFrame copies the frame out of the other. There is no queue:
 * a frame that is not read before the next write is lost, and the same frame can be read
 * repeatedly, so the frame id is what tells a new one. Close lets go of the mappings but leaves
 * the named objects in the system; Remove deletes the names.
 */
#include "BeautyShm.h"

#include <atomic>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/named_mutex.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace bip = boost::interprocess;

namespace BeautyShm {

const char kCaptureToProcessor[] = "Local\\BeautyDemoCaptureToProcessor";
const char kProcessorToCapture[] = "Local\\BeautyDemoProcessorToCapture";

// Both processes address the header by these offsets, so a change to one constant has to fail the
// build here rather than shift fields at run time. The sizes work out as 640 * 480 * 3 / 2 =
// 460800 for the frame, plus 32 for the header = 460832.
static_assert(kMagicAt == 0 && kVersionAt == 4 && kWidthAt == 8 && kHeightAt == 12, "header layout");
static_assert(kFrameIdAt == 16 && kSizeAt == 24 && kFrameAt == kHeaderBytes, "header layout");
static_assert(kFrameBytes == std::size_t(kWidth) * kHeight * 3 / 2, "one I420 frame");
static_assert(kSegmentBytes == 460832, "segment size");

// For user id 1000 and suffix "-t", "Local\X" and "X" both give "X-1000-t". A null name counts as
// an empty one.
std::string SegmentName(const char* localName, const std::string& suffix)
{
    std::string name = localName != nullptr ? localName : "";
    const std::string prefix = "Local\\";
    if (name.compare(0, prefix.size(), prefix) == 0) {
        name.erase(0, prefix.size());
    }
    return name + "-" + std::to_string(::getuid()) + suffix;
}

} // namespace BeautyShm

namespace {

// Copies the value in the machine's own byte order, which suits two processes on one machine, and
// memcpy puts no alignment demand on the address.
void Put32(std::uint8_t* base, std::size_t at, std::uint32_t value)
{
    std::memcpy(base + at, &value, sizeof(value));
}

std::uint32_t Get32(const std::uint8_t* base, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, base + at, sizeof(value));
    return value;
}

// Another local user who made the name first could read or inject frames:
// only this user's own, owner-only objects are used.
bool OwnedPrivately(const struct stat& info)
{
    // The mask covers the group and other permission bits: mode 0600 passes, 0640 does not.
    return info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The mutex's backing file, where the system keeps it (a named semaphore,
// else a segment of its own).
bool MutexOwnedPrivately(const std::string& name)
{
    // The first of the two paths that exists decides; the second is looked at only when the first
    // cannot be found.
    for (const std::string& path : {"/dev/shm/sem." + name, "/dev/shm/" + name}) {
        struct stat info = {};
        if (::stat(path.c_str(), &info) == 0) {
            return OwnedPrivately(info);
        }
    }
    return true;
}

} // namespace

// One direction's shared memory, its mutex and its mapped view. Base() is null until the view
// exists, and the methods that touch frames test it first.
struct BeautyShmChannel::Segment
{
    std::unique_ptr<bip::shared_memory_object> mapping;
    std::unique_ptr<bip::named_mutex> mutex;
    std::unique_ptr<bip::mapped_region> view;

    std::uint8_t* Base() const { return view ? static_cast<std::uint8_t*>(view->get_address()) : nullptr; }
    // True means the mutex is held and the caller has to unlock it on every path out. The deadline
    // is an absolute time that Boost reads as UTC, so a local clock here would move it by the time
    // zone offset.
    bool Lock() const
    {
        return mutex && Base() != nullptr &&
               mutex->timed_lock(boost::posix_time::microsec_clock::universal_time() +
                                 boost::posix_time::milliseconds(5));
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

bool BeautyShmChannel::IsOpen() const
{
    return m_write && m_write->Base() != nullptr && m_read && m_read->Base() != nullptr;
}

bool BeautyShmChannel::OpenSegment(Segment& segment, const std::string& name, QString* error)
{
    // Undoes a partly opened segment, so that a refused one cannot be read or written later; the
    // view goes before the object it maps.
    auto refuse = [&](const char* what) {
        if (error != nullptr) {
            *error = QStringLiteral("Refusing beauty shared memory %1: %2 not owned by this user alone")
                         .arg(QString::fromStdString(name), QLatin1String(what));
        }
        segment.mutex.reset();
        segment.view.reset();
        segment.mapping.reset();
        return false;
    };
    try {
        // Trying create_only first shows whether the segment is new: a new one gets mode 0600 from
        // this call, and only an existing one needs the ownership check. Any other failure goes on
        // to the outer handler.
        try {
            segment.mapping = std::make_unique<bip::shared_memory_object>(
                bip::create_only, name.c_str(), bip::read_write, bip::permissions(0600));
        } catch (const bip::interprocess_exception& e) {
            if (e.get_error_code() != bip::already_exists_error) {
                throw;
            }
            // The peer's (or an earlier run's): used only when it is ours.
            segment.mapping =
                std::make_unique<bip::shared_memory_object>(bip::open_only, name.c_str(), bip::read_write);
            struct stat info = {};
            // fstat on the open handle judges the very object that was opened, even if its name
            // has been removed or reused since.
            if (::fstat(segment.mapping->get_mapping_handle().handle, &info) != 0 || !OwnedPrivately(info)) {
                return refuse("segment");
            }
        }
        bip::offset_t size = 0;
        // A new segment is sized here; the first creator's size stays.
        if (!segment.mapping->get_size(size) || size < bip::offset_t(BeautyShm::kSegmentBytes)) {
            segment.mapping->truncate(bip::offset_t(BeautyShm::kSegmentBytes));
        }
        segment.view = std::make_unique<bip::mapped_region>(*segment.mapping, bip::read_write, 0,
                                                            BeautyShm::kSegmentBytes);
        const std::string mutexName = name + "Mutex";
        segment.mutex = std::make_unique<bip::named_mutex>(bip::open_or_create, mutexName.c_str(),
                                                           bip::permissions(0600));
        // open_or_create does not tell which of the two happened, so the owner is checked
        // afterwards in either case.
        if (!MutexOwnedPrivately(mutexName)) {
            return refuse("mutex");
        }
    } catch (const bip::interprocess_exception& e) {
        if (error != nullptr) {
            const int code = e.get_native_error() != 0 ? e.get_native_error() : errno;
            *error = QStringLiteral("Cannot open beauty shared memory: %1").arg(code);
        }
        return false;
    }
    return segment.view && segment.mutex;
}

bool BeautyShmChannel::Open(QString* error)
{
    // Opening again starts from nothing: the old mappings go first.
    Close();
    const bool capture = m_side == Side::Capture;
    // The two sides pick the same names in opposite order, so what one side writes is what the
    // other reads.
    const std::string writeName = BeautyShm::SegmentName(
        capture ? BeautyShm::kCaptureToProcessor : BeautyShm::kProcessorToCapture, m_suffix);
    const std::string readName = BeautyShm::SegmentName(
        capture ? BeautyShm::kProcessorToCapture : BeautyShm::kCaptureToProcessor, m_suffix);
    m_write = std::make_unique<Segment>();
    m_read = std::make_unique<Segment>();
    return OpenSegment(*m_write, writeName, error) && OpenSegment(*m_read, readName, error);
}

bool BeautyShmChannel::WriteFrame(const std::uint8_t* frame, std::size_t sizeBytes, std::uint64_t frameId)
{
    std::uint8_t* base = m_write ? m_write->Base() : nullptr;
    // The lock comes last in the condition: whatever fails before it returns with no mutex held.
    if (frame == nullptr || sizeBytes != BeautyShm::kFrameBytes || base == nullptr || !m_write->Lock()) {
        return false;
    }
    std::memcpy(base + BeautyShm::kFrameAt, frame, BeautyShm::kFrameBytes);
    Put32(base, BeautyShm::kWidthAt, BeautyShm::kWidth);
    Put32(base, BeautyShm::kHeightAt, BeautyShm::kHeight);
    std::memcpy(base + BeautyShm::kFrameIdAt, &frameId, sizeof(frameId));
    Put32(base, BeautyShm::kSizeAt, std::uint32_t(BeautyShm::kFrameBytes));
    Put32(base, BeautyShm::kVersionAt, BeautyShm::kVersion);
    // The magic goes in last, so in a new segment it appears only once the frame and the other
    // fields are in place. For later frames it is already there, and the mutex alone keeps a
    // reader away from a half-written one.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    Put32(base, BeautyShm::kMagicAt, BeautyShm::kMagic);
    m_write->mutex->unlock();
    return true;
}

bool BeautyShmChannel::ReadFrame(std::vector<std::uint8_t>* frame, std::uint64_t* frameId)
{
    if (frame == nullptr) {
        return false;
    }
    if (frame->size() == BeautyShm::kFrameBytes) {
        return ReadFrame(frame->data(), frame->size(), frameId);
    }
    // A vector of another size is left alone until the read has succeeded; the swap then gives it
    // the right size and the frame together.
    std::vector<std::uint8_t> read(BeautyShm::kFrameBytes);
    if (!ReadFrame(read.data(), read.size(), frameId)) {
        return false;
    }
    frame->swap(read);
    return true;
}

bool BeautyShmChannel::ReadFrame(std::uint8_t* frame, std::size_t sizeBytes, std::uint64_t* frameId)
{
    const std::uint8_t* base = m_read ? m_read->Base() : nullptr;
    if (frame == nullptr || sizeBytes != BeautyShm::kFrameBytes || frameId == nullptr || base == nullptr ||
        !m_read->Lock()) {
        return false;
    }
    // A zeroed segment fails at the magic; another version, dimension or size is refused before a
    // byte is copied.
    const bool valid = Get32(base, BeautyShm::kMagicAt) == BeautyShm::kMagic &&
                       Get32(base, BeautyShm::kVersionAt) == BeautyShm::kVersion &&
                       Get32(base, BeautyShm::kWidthAt) == BeautyShm::kWidth &&
                       Get32(base, BeautyShm::kHeightAt) == BeautyShm::kHeight &&
                       Get32(base, BeautyShm::kSizeAt) == BeautyShm::kFrameBytes;
    if (valid) {
        // Pixels and id are copied under the same lock, so they belong to the same frame.
        std::memcpy(frame, base + BeautyShm::kFrameAt, BeautyShm::kFrameBytes);
        std::memcpy(frameId, base + BeautyShm::kFrameIdAt, sizeof(*frameId));
    }
    m_read->mutex->unlock();
    return valid;
}

bool BeautyShmChannel::PeekFrameId(std::uint64_t* frameId)
{
    const std::uint8_t* base = m_read ? m_read->Base() : nullptr;
    if (frameId == nullptr || base == nullptr || !m_read->Lock()) {
        return false;
    }
    // Fewer fields are tested than in ReadFrame, so success here does not promise a successful
    // read. The writer may also replace the frame in between: the id to keep is the one ReadFrame
    // returns.
    const bool valid = Get32(base, BeautyShm::kMagicAt) == BeautyShm::kMagic &&
                       Get32(base, BeautyShm::kSizeAt) == BeautyShm::kFrameBytes;
    if (valid) {
        std::memcpy(frameId, base + BeautyShm::kFrameIdAt, sizeof(*frameId));
    }
    m_read->mutex->unlock();
    return valid;
}

void BeautyShmChannel::Close()
{
    // Segments that were never opened are skipped, so closing twice does no harm.
    for (std::unique_ptr<Segment>* segment : {&m_write, &m_read}) {
        if (*segment) {
            (*segment)->view.reset();
            (*segment)->mutex.reset();
            (*segment)->mapping.reset();
            segment->reset();
        }
    }
}

// The names are built as in Open, so the suffix must match. A process that still has a segment
// mapped keeps the old memory, while a later Open creates a new segment that it does not share.
void BeautyShmChannel::Remove(const std::string& nameSuffix)
{
    for (const char* local : {BeautyShm::kCaptureToProcessor, BeautyShm::kProcessorToCapture}) {
        const std::string name = BeautyShm::SegmentName(local, nameSuffix);
        bip::shared_memory_object::remove(name.c_str());
        bip::named_mutex::remove((name + "Mutex").c_str());
    }
}
