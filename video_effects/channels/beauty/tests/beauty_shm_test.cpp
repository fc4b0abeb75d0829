// The beauty-processor channel: frame size and header checks, owner-only
// objects, a holder killed inside the lock, and the exchange with a
// processor in a second process (forked).
#include "beauty/BeautyShm.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Byte i is seed + i % 251, cut to eight bits: with seed 200, byte 55 is 255 and byte 56 wraps to
// 0. The period of 251 divides neither 640 nor 320, so a copy shifted by a row of luma or chroma
// compares unequal. Adding 1 to each byte of Frame(10) gives Frame(11), which the exchange with
// the forked processor relies on.
std::vector<std::uint8_t> Frame(std::uint8_t seed)
{
    std::vector<std::uint8_t> frame(BeautyShm::kFrameBytes);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = std::uint8_t(seed + i % 251);
    }
    return frame;
}

// Timeout (0) and error (-1) both come out as false. The parent keeps its own write end of the
// pipe open, so a child that dies early shows up here as a timeout and not as end of file.
bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

// Removal runs on both ends of a test because a failed assertion or a killed run can leave
// segments behind, and a test that expects an empty segment would then find an old frame.
class BeautyShmTest : public ::testing::Test
{
protected:
    void SetUp() override { BeautyShmChannel::Remove(suffix); }
    void TearDown() override { BeautyShmChannel::Remove(suffix); }

    // Built once, in the test process. A forked child inherits the finished string and so keeps
    // the parent's pid in it; calling getpid() again in the child would give other names and the
    // two sides would never meet.
    const std::string suffix = "-t" + std::to_string(::getpid());
};

} // namespace

TEST_F(BeautyShmTest, RefusesWrongSizesAndReadsNothingBeforeThePeerWrote)
{
    BeautyShmChannel capture(BeautyShmChannel::Side::Capture, suffix);
    QString error;
    ASSERT_TRUE(capture.Open(&error)) << error.toStdString();
    std::vector<std::uint8_t> frame;
    // 99 is a marker: it must survive the refused read, which shows that outputs stay untouched on
    // failure.
    std::uint64_t id = 99;
    EXPECT_FALSE(capture.ReadFrame(&frame, &id)); // the processor has not written
    EXPECT_EQ(id, 99u);
    EXPECT_FALSE(capture.ReadFrame(nullptr, &id));

    BeautyShmChannel processor(BeautyShmChannel::Side::Processor, suffix);
    ASSERT_TRUE(processor.Open(nullptr));
    // One byte short, 460799 instead of 460800: the size has to match exactly, not just fit.
    std::vector<std::uint8_t> shortFrame(BeautyShm::kFrameBytes - 1, 7);
    EXPECT_FALSE(capture.WriteFrame(shortFrame, 1));
    // Had the refused write left a valid header behind, this read would succeed.
    EXPECT_FALSE(processor.ReadFrame(&frame, &id)); // the segment stayed empty
    ASSERT_TRUE(capture.WriteFrame(Frame(3), 5));
    ASSERT_TRUE(processor.ReadFrame(&frame, &id));
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(frame, Frame(3));
}

// Shared-memory objects appear as files under /dev/shm on Linux, so a directory of the same name
// blocks the open. The capture side writes the capture-to-processor segment and opens that one
// first, hence the choice of which name to block.
TEST_F(BeautyShmTest, FirstSegmentFailingLeavesTheSecondUnmade)
{
    // Something that is not a segment under the first name.
    const QString first =
        "/dev/shm/" + QString::fromStdString(BeautyShm::SegmentName(BeautyShm::kCaptureToProcessor, suffix));
    const QString second =
        "/dev/shm/" + QString::fromStdString(BeautyShm::SegmentName(BeautyShm::kProcessorToCapture, suffix));
    ASSERT_TRUE(QDir().mkpath(first));
    BeautyShmChannel capture(BeautyShmChannel::Side::Capture, suffix);
    QString error;
    EXPECT_FALSE(capture.Open(&error));
    EXPECT_TRUE(error.startsWith("Cannot open beauty shared memory: ")) << error.toStdString();
    // Shows the order of Open: the segment to read is not created once the one to write has
    // failed.
    EXPECT_FALSE(QFileInfo::exists(second));
    // The fixture's Remove unlinks shared-memory objects, which does not work on a directory, so
    // it is taken away here.
    QDir().rmdir(first);
}

// Plants an object under the first segment's name or its mutex's name, with one property wrong per
// row, and expects Open to refuse it with the matching message. In the mutex rows the segment
// itself does not exist beforehand, so the refusal can come from the mutex alone.
TEST_F(BeautyShmTest, RefusesASegmentThatIsNotThisUsersAlone)
{
    // The name is predictable: another local user may make it first to read
    // the camera's frames or inject their own.
    struct Row
    {
        const char* name;
        const char* object; // "" the segment, "Mutex" its mutex
        uid_t owner;
        mode_t mode;
        const char* refused;
    };
    const Row rows[] = {
        {"readable by others", "", ::geteuid(), 0644, "segment not owned by this user alone"},
        {"another user's", "", 65534, 0600, "segment not owned by this user alone"},
        {"a mutex readable by others", "Mutex", ::geteuid(), 0644, "mutex not owned by this user alone"},
        {"another user's mutex", "Mutex", 65534, 0600, "mutex not owned by this user alone"},
    };
    const std::string name = BeautyShm::SegmentName(BeautyShm::kCaptureToProcessor, suffix);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.owner != ::geteuid() && !testsupport::RunsAsRoot()) {
            // Only root can hand a segment to another user.
            continue;
        }
        // The previous row's object still has the name, and O_EXCL below would fail on it.
        BeautyShmChannel::Remove(suffix);
        const int fd = ::shm_open(("/" + name + row.object).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        // Full segment size, so that a wrong size cannot be the reason for the refusal.
        ASSERT_EQ(::ftruncate(fd, off_t(BeautyShm::kSegmentBytes)), 0);
        // A group of -1 leaves the group as it is. The rows with another owner run as root, who
        // can open the object regardless of its mode, so the refusal has to come from the
        // ownership check and not from a failed open.
        ASSERT_EQ(::fchown(fd, row.owner, gid_t(-1)), 0);
        // Set explicitly because the mode given to shm_open is reduced by the umask; under a umask
        // of 077 a requested 0644 would become 0600 and the row would test nothing.
        ASSERT_EQ(::fchmod(fd, row.mode), 0);
        ::close(fd);

        BeautyShmChannel capture(BeautyShmChannel::Side::Capture, suffix);
        QString error;
        EXPECT_FALSE(capture.Open(&error));
        EXPECT_FALSE(capture.IsOpen());
        EXPECT_TRUE(error.contains(row.refused)) << error.toStdString();
        // A channel whose Open failed must also refuse to write.
        EXPECT_FALSE(capture.WriteFrame(Frame(1), 1));
    }
    // With the name free, the channel makes its own owner-only segments.
    BeautyShmChannel::Remove(suffix);
    BeautyShmChannel capture(BeautyShmChannel::Side::Capture, suffix);
    ASSERT_TRUE(capture.Open(nullptr));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const char* local : {BeautyShm::kCaptureToProcessor, BeautyShm::kProcessorToCapture}) {
        for (const char* object : {"", "Mutex"}) {
            const std::string made = BeautyShm::SegmentName(local, suffix) + object;
            SCOPED_TRACE(made);
            struct stat info = {};
            ASSERT_EQ(::stat(("/dev/shm/" + made).c_str(), &info), 0);
            // The mask drops the file type bits that st_mode carries besides the permissions.
            EXPECT_EQ(info.st_mode & 0777, 0600u);
            EXPECT_EQ(info.st_uid, ::geteuid());
        }
    }
}

// Two pipes order the steps: the child sends "h" once it holds the mutex, and the parent sends "g"
// once it has seen its read refused. Without them the parent could read before the lock is taken
// or after it is released.
TEST_F(BeautyShmTest, ExchangeWithAProcessorProcess)
{
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    BeautyShmChannel capture(BeautyShmChannel::Side::Capture, suffix);
    ASSERT_TRUE(capture.Open(nullptr));
    // Written before the fork, so the child finds frame 7 at its first read and needs no signal
    // for it.
    ASSERT_TRUE(capture.WriteFrame(Frame(10), 7));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on each path, so neither the fixture's TearDown nor exit
    // handlers run in it; TearDown would remove the names the parent still uses. Exit codes 2, 3
    // and 4 tell which step failed.
    if (child == 0) {
        // The processor: takes frame 7, writes it back brightened, then holds
        // its segment until told to let go.
        BeautyShmChannel processor(BeautyShmChannel::Side::Processor, suffix);
        std::vector<std::uint8_t> frame;
        std::uint64_t id = 0;
        if (!processor.Open(nullptr) || !processor.ReadFrame(&frame, &id) || id != 7) {
            ::_exit(2);
        }
        for (auto& b : frame) {
            b = std::uint8_t(b + 1);
        }
        if (!processor.WriteFrame(frame, id)) {
            ::_exit(3);
        }
        // Then holds the processed segment's mutex, as a slow processor would.
        BeautyShm::SharedLock mutex;
        // A second handle on the mutex the channel also uses, because WriteFrame takes and
        // releases that mutex within the call. It is locked after the write for the same reason:
        // the child's own write would otherwise wait for it.
        if (!mutex.Open(BeautyShm::SegmentName(BeautyShm::kProcessorToCapture, suffix) + "Mutex", nullptr) ||
            mutex.Lock(1000) != 0) {
            ::_exit(4);
        }
        (void)!::write(toParent[1], "h", 1);
        // Bounded, so the child still ends if the parent stops at a failed assertion and never
        // sends "g".
        WaitReadable(toChild[0], 10000);
        mutex.Unlock();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_TRUE(WaitReadable(toParent[0], 10000));
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'h');
    std::vector<std::uint8_t> frame;
    std::uint64_t id = 0;
    // The processor holds the segment: the read gives up after 5 ms.
    EXPECT_FALSE(capture.ReadFrame(&frame, &id));
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    int status = 0;
    // Once the child is reaped, its Unlock has run, so the reads below cannot meet a busy lock.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The same frame can be read twice; the id tells it is not new.
    ASSERT_TRUE(capture.ReadFrame(&frame, &id));
    EXPECT_EQ(id, 7u);
    // The child added 1 to each byte of Frame(10), wrapping at 256 as Frame does.
    EXPECT_EQ(frame, Frame(11));
    std::uint64_t again = 0;
    ASSERT_TRUE(capture.ReadFrame(&frame, &again));
    EXPECT_EQ(again, 7u);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) {
        ::close(fd);
    }
}

namespace {

// The capture segment as a raw mapping: a peer's header exactly as written.
class RawSegment
{
public:
    // Opens without O_CREAT, so a channel must have made the segment first. Any failure leaves the
    // base null for the caller to check.
    explicit RawSegment(const std::string& name)
    {
        const int fd = ::shm_open(("/" + name).c_str(), O_RDWR, 0);
        if (fd >= 0) {
            void* view = ::mmap(nullptr, BeautyShm::kSegmentBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            // mmap reports failure as MAP_FAILED, which is not null, so it is translated here.
            // Closing the descriptor afterwards does not end the mapping.
            m_base = view == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(view);
            ::close(fd);
        }
    }
    ~RawSegment()
    {
        if (m_base != nullptr) {
            ::munmap(m_base, BeautyShm::kSegmentBytes);
        }
    }
    std::uint8_t* base() const { return m_base; }

private:
    std::uint8_t* m_base = nullptr;
};

} // namespace

// Puts each header into both segments and reads through both sides, since the processor takes any
// admitted size and the camera side one size only.
TEST_F(BeautyShmTest, TheHeaderRuleDecidesWhatIsAFrame)
{
    struct Row
    {
        const char* name;
        std::uint32_t magic;
        std::uint32_t version;
        std::int32_t width;
        std::int32_t height;
        std::uint32_t dataSize;
        bool processorReads;
        bool cameraReads; // the camera side takes 640 x 480 only
    };
    // The refused rows keep the other fields consistent where they can, so one rule decides: 639 x
    // 480 x 3 / 2 really is 460080, which leaves the odd width as the fault, and 800 x 600 x 3 / 2
    // really is 720000, which leaves the upper limit.
    const Row rows[] = {
        {"640 x 480", BeautyShm::kMagic, 1, 640, 480, 460800, true, true},
        {"320 x 240", BeautyShm::kMagic, 1, 320, 240, 115200, true, false},
        {"2 x 2", BeautyShm::kMagic, 1, 2, 2, 6, true, false},
        {"another magic", 0x42595458, 1, 640, 480, 460800, false, false},
        {"no magic yet", 0, 1, 640, 480, 460800, false, false},
        {"version 2", BeautyShm::kMagic, 2, 640, 480, 460800, false, false},
        {"width 0", BeautyShm::kMagic, 1, 0, 480, 0, false, false},
        {"negative height", BeautyShm::kMagic, 1, 640, -480, 460800, false, false},
        {"odd width", BeautyShm::kMagic, 1, 639, 480, 460080, false, false},
        {"odd height", BeautyShm::kMagic, 1, 640, 479, 459840, false, false},
        {"size not the picture's", BeautyShm::kMagic, 1, 640, 480, 460799, false, false},
        {"larger than 640 x 480", BeautyShm::kMagic, 1, 800, 600, 720000, false, false},
        // 65536 x 43692 x 3 / 2 is 131072 in 32 bits.
        {"a size that wraps", BeautyShm::kMagic, 1, 65536, 43692, 131072, false, false},
    };
    BeautyShmChannel capture(BeautyShmChannel::Side::Capture, suffix);
    BeautyShmChannel processor(BeautyShmChannel::Side::Processor, suffix);
    ASSERT_TRUE(capture.Open(nullptr));
    ASSERT_TRUE(processor.Open(nullptr));
    RawSegment toProcessor(capture.WriteName());
    RawSegment toCapture(processor.WriteName());
    ASSERT_NE(toProcessor.base(), nullptr);
    ASSERT_NE(toCapture.base(), nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const BeautyShm::BeautyFrameHeader header = {row.magic, row.version,  row.width, row.height,
                                                     77,        row.dataSize, 0};
        // Written without taking the mutexes, which works because both channels live on this one
        // thread and neither is inside a call.
        for (std::uint8_t* base : {toProcessor.base(), toCapture.base()}) {
            std::memcpy(base, &header, sizeof(header));
            std::memset(base + BeautyShm::kFrameAt, 9, BeautyShm::kFrameBytes);
        }
        std::vector<std::uint8_t> frame;
        // -1 cannot come from an admitted header, so finding it afterwards proves the outputs were
        // not written.
        int width = -1;
        int height = -1;
        std::uint64_t id = 0;
        const BeautyShm::Access read = processor.Read(&frame, &width, &height, &id);
        EXPECT_EQ(read == BeautyShm::Access::Done, row.processorReads);
        if (row.processorReads) {
            EXPECT_EQ(width, row.width);
            EXPECT_EQ(height, row.height);
            EXPECT_EQ(id, 77u);
            // Compares the length too: the 2 x 2 row must give exactly 6 bytes although the whole
            // frame area is filled with 9.
            EXPECT_EQ(frame, std::vector<std::uint8_t>(row.dataSize, 9));
        } else {
            EXPECT_EQ(read, BeautyShm::Access::NoFrame);
            EXPECT_EQ(width, -1);
        }
        std::vector<std::uint8_t> camera(BeautyShm::kFrameBytes, 1);
        std::uint64_t cameraId = 0;
        EXPECT_EQ(capture.ReadFrame(camera.data(), camera.size(), &cameraId), row.cameraReads);
        EXPECT_EQ(camera[0], row.cameraReads ? 9 : 1) << "the camera's frame untouched when refused";
    }
    // Only a whole 640 x 480 frame goes in.
    const std::vector<std::uint8_t> small(115200, 3);
    // 115200 bytes are a consistent 320 x 240 picture, and the processor's read accepts that size;
    // writing is stricter than reading.
    EXPECT_EQ(processor.Write(small.data(), small.size(), 320, 240, 5), BeautyShm::Access::WrongSize);
}

// The room kills the processor whenever it likes, and a room that dies
// takes its side's lock with it: whichever side dies holding either mutex,
// the other obtains it at its next access.
TEST_F(BeautyShmTest, ALockWhoseHolderWasKilledIsObtainedByThePeer)
{
    using Side = BeautyShmChannel::Side;
    struct Row
    {
        const char* name;
        Side holder;
        const char* segment;
    };
    const Row rows[] = {
        {"processor killed in the camera segment", Side::Processor, BeautyShm::kCaptureToProcessor},
        {"processor killed in its own segment", Side::Processor, BeautyShm::kProcessorToCapture},
        {"camera side killed in its own segment", Side::Capture, BeautyShm::kCaptureToProcessor},
        {"camera side killed in the processor's segment", Side::Capture, BeautyShm::kProcessorToCapture},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BeautyShmChannel::Remove(suffix);
        const Side survivor = row.holder == Side::Capture ? Side::Processor : Side::Capture;
        BeautyShmChannel alive(survivor, suffix);
        ASSERT_TRUE(alive.Open(nullptr));
        // A side writes one segment and reads the other. Survivor Capture with the
        // capture-to-processor segment gives true == true, and survivor Processor with the other
        // one gives false == false: both write. Mixed pairs read.
        const bool survivorWrites =
            (survivor == Side::Capture) == (std::strcmp(row.segment, BeautyShm::kCaptureToProcessor) == 0);
        int held[2];
        ASSERT_EQ(::pipe(held), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            BeautyShmChannel dying(row.holder, suffix);
            BeautyShm::SharedLock lock;
            if (!dying.Open(nullptr) ||
                !lock.Open(BeautyShm::SegmentName(row.segment, suffix) + "Mutex", nullptr) ||
                lock.Lock(1000) != 0) {
                ::_exit(2);
            }
            (void)!::write(held[1], "h", 1);
            // Holds the lock until SIGKILL. No destructor or Unlock runs then, so the mutex is
            // left locked by a dead owner.
            for (;;) {
                ::pause();
            }
        }
        char c = 0;
        ASSERT_TRUE(WaitReadable(held[0], 10000));
        ASSERT_EQ(::read(held[0], &c, 1), 1);
        const std::vector<std::uint8_t> frame = Frame(4);
        std::vector<std::uint8_t> got;
        int width = 0;
        int height = 0;
        std::uint64_t id = 0;
        const auto access = [&] {
            return survivorWrites ? alive.Write(frame.data(), frame.size(), 640, 480, 12)
                                  : alive.Read(&got, &width, &height, &id);
        };
        // The holder is still alive, so the wait must run out: after 5 ms for the camera side,
        // after 250 ms for the processor.
        EXPECT_EQ(access(), BeautyShm::Access::Busy);
        EXPECT_EQ(alive.LastLockError(), ETIMEDOUT);
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        // Reaping the child makes sure it is really dead before the next attempt; kill returns
        // without waiting for that.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // Obtained: a write goes in, a read finds the empty segment.
        EXPECT_EQ(access(), survivorWrites ? BeautyShm::Access::Done : BeautyShm::Access::NoFrame);
        // A robust mutex taken from a dead owner becomes unusable if it is unlocked without being
        // marked consistent. The first access after the kill would still pass then; this second
        // one would not.
        EXPECT_NE(access(), BeautyShm::Access::Busy) << "and stays usable";
        ::close(held[0]);
        ::close(held[1]);
    }
}

// The camera's frame goes out whole and the picture that replaces it is in
// the buffer afterwards; a frame that is not written is not replaced.
TEST_F(BeautyShmTest, WritingWithAReplacementSendsTheFrameAndLeavesThePicture)
{
    BeautyShmChannel capture(BeautyShmChannel::Side::Capture, suffix);
    BeautyShmChannel processor(BeautyShmChannel::Side::Processor, suffix);
    ASSERT_TRUE(capture.Open(nullptr));
    ASSERT_TRUE(processor.Open(nullptr));
    // Two different patterns, so the checks below can tell the frame that was sent from the
    // picture that took its place.
    std::vector<std::uint8_t> camera = Frame(11);
    const std::vector<std::uint8_t> picture = Frame(200);
    ASSERT_TRUE(capture.WriteFrameReplacing(camera.data(), camera.size(), 9, picture.data()));
    EXPECT_EQ(camera, picture);
    std::vector<std::uint8_t> sent;
    std::uint64_t id = 0;
    ASSERT_TRUE(processor.ReadFrame(&sent, &id));
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(sent, Frame(11));

    std::vector<std::uint8_t> shortFrame(BeautyShm::kFrameBytes - 1, 7);
    EXPECT_FALSE(capture.WriteFrameReplacing(shortFrame.data(), shortFrame.size(), 10, picture.data()));
    // Filled with 7 beforehand: any slice of the picture copied before the size check would show.
    EXPECT_EQ(shortFrame, std::vector<std::uint8_t>(BeautyShm::kFrameBytes - 1, 7));
}
