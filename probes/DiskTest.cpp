#include "DiskTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace picospeed {
namespace {

constexpr int kMaxPath = 260;
constexpr size_t kChunk = 1024 * 1024;

uint64_t NowNs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

QByteArray ReadSys(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(512) : QByteArray();
}

struct Worker
{
    int fd = -1;
    const DiskTestConfig* config = nullptr;
    const std::atomic<bool>* stop = nullptr;
    uint32_t index = 0;
    uint64_t operations = 0;
    double latency_sum_ms = 0;
};

void DiskIoWorker(Worker* state)
{
    const DiskTestConfig& config = *state->config;
    const size_t bytes = static_cast<size_t>(config.buffer_blocks) * config.block_size;
    void* buffer = nullptr;
    if (bytes == 0 || posix_memalign(&buffer, 4096, bytes) != 0) {
        return;
    }
    std::memset(buffer, 0xAB, bytes);
    std::mt19937_64 random(NowNs() + state->index);
    std::uniform_int_distribution<int> percent(0, 99);
    const uint64_t blocks = config.file_size / config.block_size;
    std::uniform_int_distribution<uint64_t> block(0, blocks == 0 ? 0 : blocks - 1);
    uint64_t cursor = 0;
    state->operations = 0;
    state->latency_sum_ms = 0;
    while (!state->stop->load()) {
        const int d1 = percent(random);
        const int d2 = percent(random);
        uint64_t offset = 0;
        if (static_cast<uint32_t>(d2) < config.random_percent) {
            offset = block(random) * config.block_size;
        } else {
            offset = cursor;
            cursor += config.block_size;
            if (cursor >= config.file_size) {
                cursor = 0;
            }
        }
        const uint64_t t0 = NowNs();
        const ssize_t done = static_cast<uint32_t>(d1) < config.write_percent
                                 ? ::pwrite(state->fd, buffer, config.block_size, static_cast<off_t>(offset))
                                 : ::pread(state->fd, buffer, config.block_size, static_cast<off_t>(offset));
        const uint64_t t1 = NowNs();
        if (done >= 0) {
            ++state->operations;
            state->latency_sum_ms += static_cast<double>(t1 - t0) / 1e6;
        }
    }
    std::free(buffer);
}

QByteArray Reason(unsigned long error)
{
    switch (error) {
    case 3:
        return "Path not found. Check if directory exists.";
    case 5:
        return "Access denied. Check file permissions.";
    case 32:
        return "File is being used by another process.";
    case 112:
        return "Disk is full.";
    default:
        return "Unknown error.";
    }
}

} // namespace

QString TestFilePath(const QString& appDataDir)
{
    if (appDataDir.isEmpty() || QFile::encodeName(appDataDir).size() >= kMaxPath) {
        return QStringLiteral("pico-speed.dat");
    }
    return appDataDir + QStringLiteral("/pico-speed.dat");
}

unsigned long ErrorNumber(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return 3;
    case EACCES:
    case EPERM:
    case ELOOP:
        return 5;
    case EBUSY:
    case ETXTBSY:
        return 32;
    case ENOSPC:
    case EDQUOT:
        return 112;
    default:
        return static_cast<unsigned long>(error);
    }
}

bool CreateTestFile(const QString& path, uint64_t size, bool jsonMessages, const MessageSink& sink,
                    const ChunkWriter& writer)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray shown = path.toUtf8();
    auto failed = [&](int error) {
        const unsigned long e = ErrorNumber(error);
        if (jsonMessages) {
            sink("Failed to create file '" + shown + "' (error " + QByteArray::number(quint64(e)) +
                     "): " + Reason(e),
                 true);
        } else {
            sink("Failed to create file '" + shown + "' (error " + QByteArray::number(quint64(e)) +
                     ")\n  Reason: " + Reason(e),
                 false);
        }
        return false;
    };
    if (name.size() >= 4096) {
        return failed(ENAMETOOLONG);
    }
    // A link planted where the file goes is never written through.
    struct stat info
    {
    };
    if (::lstat(name.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode) || ::unlink(name.constData()) != 0) {
            return failed(S_ISREG(info.st_mode) ? errno : EACCES);
        }
    }
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return failed(errno);
    }
    std::vector<char> buffer;
    try {
        buffer.assign(kChunk, static_cast<char>(0xAB));
    } catch (const std::bad_alloc&) {
        sink("Failed to allocate 1048576 bytes of memory for write buffer", jsonMessages);
        ::close(fd);
        return false;
    }
    uint64_t written = 0;
    while (written < size) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size - written, kChunk));
        const ssize_t done = writer ? writer(fd, buffer.data(), chunk) : ::write(fd, buffer.data(), chunk);
        if (done <= 0) {
            const int error = done < 0 ? errno : ENOSPC;
            const unsigned long e = ErrorNumber(error);
            const QByteArray head = "Failed to write to file (error " + QByteArray::number(quint64(e)) +
                                    ") after writing " + QByteArray::number(quint64(written)) + "/" +
                                    QByteArray::number(quint64(size)) + " bytes";
            const QByteArray need =
                "Disk is full. Need " + QByteArray::number(quint64(size / 1048576)) + " MB free space.";
            if (jsonMessages) {
                sink(e == 112 ? head + ": " + need : head, true);
            } else {
                sink(e == 112 ? head + "\n  Reason: " + need : head, false);
            }
            ::close(fd);
            ::unlink(name.constData());
            return false;
        }
        written += static_cast<uint64_t>(done);
    }
    ::close(fd);
    return true;
}

QString JoinDriveModel(const QByteArray& vendor, const QByteArray& model)
{
    return QString::fromUtf8((vendor.trimmed() + ' ' + model.trimmed()).trimmed()).left(255);
}

bool QueryDriveModel(const QString& path, QString* model, const QString& sysRoot)
{
    if (path.isEmpty() || model == nullptr) {
        return false;
    }
    model->clear();
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), &info) != 0) {
        return false;
    }
    // From the partition (or the volume) up to the disk that has a device
    // with a vendor and a model.
    QString dir =
        QStringLiteral("%1/dev/block/%2:%3").arg(sysRoot).arg(major(info.st_dev)).arg(minor(info.st_dev));
    dir = QFileInfo(dir).canonicalFilePath();
    for (int depth = 0; !dir.isEmpty() && depth < 8; ++depth) {
        const QByteArray vendor = ReadSys(dir + "/device/vendor");
        const QByteArray product = ReadSys(dir + "/device/model");
        if (!vendor.trimmed().isEmpty() || !product.trimmed().isEmpty()) {
            *model = JoinDriveModel(vendor, product);
            return !model->isEmpty();
        }
        const QString up = QFileInfo(dir).absolutePath();
        if (up == dir || !up.startsWith(sysRoot)) {
            break;
        }
        dir = up;
    }
    return false;
}

bool RunDiskTest(const DiskTestConfig& config, DiskTestResult* result, const MessageSink& sink)
{
    *result = DiskTestResult();
    const QByteArray name = QFile::encodeName(config.path);
    int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    int fd = -1;
    if (config.direct_io) {
        fd = ::open(name.constData(), flags | O_DIRECT | O_DSYNC);
        // File systems without direct access (tmpfs) get the write-through
        // path alone.
        if (fd < 0 && errno == EINVAL) {
            fd = ::open(name.constData(), flags | O_DSYNC);
        }
    } else {
        fd = ::open(name.constData(), flags);
    }
    if (fd < 0) {
        sink("Failed to open file for testing (error " + QByteArray::number(quint64(ErrorNumber(errno))) +
                 ")",
             config.json_messages);
        return false;
    }
    std::atomic<bool> stop{false};
    std::vector<Worker> states(config.thread_count);
    std::vector<std::thread> workers;
    const uint64_t start = NowNs();
    for (uint32_t i = 0; i < config.thread_count; ++i) {
        states[i] = Worker{fd, &config, &stop, i, 0, 0};
        try {
            workers.emplace_back(DiskIoWorker, &states[i]);
        } catch (const std::system_error&) {
            sink("Failed to create thread " + QByteArray::number(i), config.json_messages);
            stop = true;
            for (std::thread& worker : workers) {
                worker.join();
            }
            ::close(fd);
            return false;
        }
    }
    std::this_thread::sleep_for(std::chrono::seconds(config.duration_seconds));
    stop = true;
    for (std::thread& worker : workers) {
        worker.join();
    }
    const uint64_t end = NowNs();
    result->elapsed_seconds = static_cast<double>(end - start) / 1e9;
    double latency = 0;
    for (const Worker& state : states) {
        result->operations += state.operations;
        latency += state.latency_sum_ms;
    }
    if (result->operations > 0) {
        result->average_latency_ms = latency / static_cast<double>(result->operations);
    }
    ::close(fd);
    if (result->elapsed_seconds > 0) {
        result->iops = static_cast<double>(result->operations) / result->elapsed_seconds;
    }
    return true;
}

bool DeleteTestFile(const QString& path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

} // namespace picospeed
