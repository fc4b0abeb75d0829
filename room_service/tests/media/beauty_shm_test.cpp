// The beauty-processor channel: frame size and header checks, and the
// exchange with a processor in a second process (forked).
#include "media/BeautyShm.h"

#include <QDir>
#include <QFileInfo>
#include <boost/interprocess/sync/named_mutex.hpp>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<std::uint8_t> Frame(std::uint8_t seed)
{
    std::vector<std::uint8_t> frame(BeautyShm::kFrameBytes);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = std::uint8_t(seed + i % 251);
    }
    return frame;
}

bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

class BeautyShmTest : public ::testing::Test
{
protected:
    void SetUp() override { BeautyShmChannel::Remove(suffix); }
    void TearDown() override { BeautyShmChannel::Remove(suffix); }

    const std::string suffix = "-t" + std::to_string(::getpid());
};

} // namespace

TEST_F(BeautyShmTest, RefusesWrongSizesAndReadsNothingBeforeThePeerWrote)
{
    BeautyShmChannel capture(BeautyShmChannel::Side::Capture, suffix);
    QString error;
    ASSERT_TRUE(capture.Open(&error)) << error.toStdString();
    std::vector<std::uint8_t> frame;
    std::uint64_t id = 99;
    EXPECT_FALSE(capture.ReadFrame(&frame, &id)); // the processor has not written
    EXPECT_EQ(id, 99u);
    EXPECT_FALSE(capture.ReadFrame(nullptr, &id));

    BeautyShmChannel processor(BeautyShmChannel::Side::Processor, suffix);
    ASSERT_TRUE(processor.Open(nullptr));
    std::vector<std::uint8_t> shortFrame(BeautyShm::kFrameBytes - 1, 7);
    EXPECT_FALSE(capture.WriteFrame(shortFrame, 1));
    EXPECT_FALSE(processor.ReadFrame(&frame, &id)); // the segment stayed empty
    ASSERT_TRUE(capture.WriteFrame(Frame(3), 5));
    ASSERT_TRUE(processor.ReadFrame(&frame, &id));
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(frame, Frame(3));
}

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
    EXPECT_FALSE(QFileInfo::exists(second));
    QDir().rmdir(first);
}

TEST_F(BeautyShmTest, RefusesASegmentThatIsNotThisUsersAlone)
{
    // The name is predictable: another local user may make it first to read
    // the camera's frames or inject their own.
    struct Row
    {
        const char* name;
        uid_t owner;
        mode_t mode;
    };
    const Row rows[] = {
        {"readable by others", ::geteuid(), 0644},
        {"another user's", 65534, 0600},
    };
    const std::string name = BeautyShm::SegmentName(BeautyShm::kCaptureToProcessor, suffix);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.owner != ::geteuid() && ::geteuid() != 0) {
            // Only root can hand a segment to another user.
            continue;
        }
        BeautyShmChannel::Remove(suffix);
        const int fd = ::shm_open(("/" + name).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(BeautyShm::kSegmentBytes)), 0);
        ASSERT_EQ(::fchown(fd, row.owner, gid_t(-1)), 0);
        ASSERT_EQ(::fchmod(fd, row.mode), 0);
        ::close(fd);

        BeautyShmChannel capture(BeautyShmChannel::Side::Capture, suffix);
        QString error;
        EXPECT_FALSE(capture.Open(&error));
        EXPECT_FALSE(capture.IsOpen());
        EXPECT_TRUE(error.contains("not owned by this user alone")) << error.toStdString();
        EXPECT_FALSE(capture.WriteFrame(Frame(1), 1));
    }
    // With the name free, the channel makes its own owner-only segments.
    BeautyShmChannel::Remove(suffix);
    BeautyShmChannel capture(BeautyShmChannel::Side::Capture, suffix);
    ASSERT_TRUE(capture.Open(nullptr));
    struct stat info = {};
    ASSERT_EQ(::stat(("/dev/shm/" + name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

TEST_F(BeautyShmTest, ExchangeWithAProcessorProcess)
{
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    BeautyShmChannel capture(BeautyShmChannel::Side::Capture, suffix);
    ASSERT_TRUE(capture.Open(nullptr));
    ASSERT_TRUE(capture.WriteFrame(Frame(10), 7));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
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
        boost::interprocess::named_mutex mutex(
            boost::interprocess::open_only,
            (BeautyShm::SegmentName(BeautyShm::kProcessorToCapture, suffix) + "Mutex").c_str());
        mutex.lock();
        (void)!::write(toParent[1], "h", 1);
        WaitReadable(toChild[0], 10000);
        mutex.unlock();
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
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The same frame can be read twice; the id tells it is not new.
    ASSERT_TRUE(capture.ReadFrame(&frame, &id));
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(frame, Frame(11));
    std::uint64_t again = 0;
    ASSERT_TRUE(capture.ReadFrame(&frame, &again));
    EXPECT_EQ(again, 7u);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) {
        ::close(fd);
    }
}
