/*
 * Makes, opens and removes a System V segment shared between processes of one user, with a mutex
 * at its front. create() and attach() look the key up and pass a segment that already exists to
 * openExisting(), which checks its owner, state and name before it takes the lock and decides.
 * detach() counts the holders under that same lock, so the last one out and a newcomer cannot miss
 * each other. Callers reach the lock through SegmentLock.
 */
#include "ipc/SharedSegment.h"

#include "log/LogManager.h"

#include <QCryptographicHash>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

// Lies at the very start of the segment, so all processes that map it must agree on this layout. A
// change to the fields needs a new kVersion, and the block must still fit in kDataAt bytes.
struct SharedSegment::Block
{
    std::atomic<std::uint32_t> ready; // kReady once the mutex is set up
    std::uint32_t version;
    std::uint64_t nameHash;
    std::int64_t dataSize;
    pthread_mutex_t mutex;
};

namespace {

// A new segment is zero-filled, so a nonzero value tells a finished lock block from one just made.
constexpr std::uint32_t kReady = 0x47455351;
constexpr std::uint32_t kVersion = 1;
// The caller's bytes start after the lock block, on a cache line.
constexpr std::size_t kDataAt = 128;
// A name that keeps changing under us (others making and removing it).
constexpr int kTries = 4;

timespec MonotonicAfterMs(int ms)
{
    timespec at = {};
    ::clock_gettime(CLOCK_MONOTONIC, &at);
    at.tv_sec += ms / 1000;
    at.tv_nsec += long(ms % 1000) * 1000000L;
    // The nanoseconds must stay below one second, or the wait is refused with EINVAL. At 900 ms
    // past a second, a wait of 250 ms gives 1,150,000,000, carried over as one second and
    // 150,000,000.
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}

QString ErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

SharedSegment::SharedSegment(QString name) : m_name(std::move(name))
{
    static_assert(sizeof(Block) <= kDataAt, "the lock block fits before the data");
    const QByteArray digest = QCryptographicHash::hash(m_name.toUtf8(), QCryptographicHash::Sha1);
    // Bytes 0 to 7 of the 20-byte digest become the hash kept inside the segment, and bytes 8 to
    // 11 the key. Two names that collide on the short key can thus still be told apart by the
    // hash.
    std::memcpy(&m_hash, digest.constData(), sizeof(m_hash));
    std::int32_t key = 0;
    std::memcpy(&key, digest.constData() + sizeof(m_hash), sizeof(key));
    // IPC_PRIVATE as a key would make a new, unfindable segment on each call, so that one value is
    // moved to 1.
    m_key = key == IPC_PRIVATE ? 1 : key;
}

SharedSegment::~SharedSegment()
{
    detach();
}

void* SharedSegment::data() const
{
    return m_block == nullptr ? nullptr : reinterpret_cast<std::uint8_t*>(m_block) + kDataAt;
}

bool SharedSegment::map(int id)
{
    void* at = ::shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) {
        const int code = errno;
        m_error = QStringLiteral("cannot map segment %1: %2").arg(m_name, ErrorText(code));
        // Building the text may change errno, which openExisting() reads after a failed map to
        // tell a segment that has gone from a real error.
        errno = code;
        return false;
    }
    m_block = static_cast<Block*>(at);
    m_id = id;
    return true;
}

void SharedSegment::unmap()
{
    if (m_block != nullptr) {
        ::shmdt(m_block);
    }
    m_block = nullptr;
    m_id = -1;
    m_size = 0;
}

bool SharedSegment::create(int size)
{
    detach();
    m_error.clear();
    if (size <= 0) {
        m_error = QStringLiteral("segment %1 of %2 bytes").arg(m_name).arg(size);
        return false;
    }
    for (int tries = 0; tries < kTries; ++tries) {
        // IPC_EXCL lets just one of several makers win the key. A size of 100 asks for 228 bytes,
        // as the lock block's 128 come first.
        const int id = ::shmget(key_t(m_key), kDataAt + std::size_t(size), IPC_CREAT | IPC_EXCL | 0600);
        if (id >= 0) {
            // The kernel made it zero-filled; only the lock is set up.
            if (!map(id)) {
                ::shmctl(id, IPC_RMID, nullptr);
                return false;
            }
            pthread_mutexattr_t attributes;
            ::pthread_mutexattr_init(&attributes);
            ::pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
            ::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
            // A second lock by the same thread fails instead of waiting.
            ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
            const int made = ::pthread_mutex_init(&m_block->mutex, &attributes);
            ::pthread_mutexattr_destroy(&attributes);
            if (made != 0) {
                m_error = QStringLiteral("cannot set up the lock of %1: %2").arg(m_name, ErrorText(made));
                ::shmctl(id, IPC_RMID, nullptr);
                unmap();
                return false;
            }
            m_block->version = kVersion;
            m_block->nameHash = m_hash;
            m_block->dataSize = size;
            // Stored last, with release order: a process that reads kReady with acquire order also
            // sees the finished mutex, version, hash and size.
            m_block->ready.store(kReady, std::memory_order_release);
            m_size = size;
            return true;
        }
        if (errno != EEXIST) {
            m_error = QStringLiteral("cannot make segment %1: %2").arg(m_name, ErrorText(errno));
            return false;
        }
        const int existing = ::shmget(key_t(m_key), 0, 0);
        if (existing < 0) {
            if (errno == ENOENT) {
                // The segment was removed between the two lookups, so the key is free and the next
                // try may make it.
                continue;
            }
            m_error = QStringLiteral("cannot open segment %1: %2").arg(m_name, ErrorText(errno));
            return false;
        }
        // With forCreate set, openExisting() never answers Done: a leftover is removed, which
        // frees the key for the next try, or the segment counts as held.
        switch (openExisting(existing, true)) {
        case Opened::Gone:
            continue;
        case Opened::Held:
            m_error = QStringLiteral("segment %1 is held").arg(m_name);
            return false;
        case Opened::Error:
        case Opened::Done:
            return false;
        }
    }
    m_error = QStringLiteral("segment %1 kept changing while it was made").arg(m_name);
    return false;
}

bool SharedSegment::attach()
{
    detach();
    m_error.clear();
    for (int tries = 0; tries < kTries; ++tries) {
        const int id = ::shmget(key_t(m_key), 0, 0);
        if (id < 0) {
            m_error = errno == ENOENT
                          ? QStringLiteral("no segment %1").arg(m_name)
                          : QStringLiteral("cannot open segment %1: %2").arg(m_name, ErrorText(errno));
            return false;
        }
        switch (openExisting(id, false)) {
        case Opened::Done:
            return true;
        case Opened::Gone:
            continue;
        case Opened::Held:
        case Opened::Error:
            return false;
        }
    }
    m_error = QStringLiteral("segment %1 kept changing while it was opened").arg(m_name);
    return false;
}

SharedSegment::Opened SharedSegment::openExisting(int id, bool forCreate)
{
    shmid_ds info = {};
    if (::shmctl(id, IPC_STAT, &info) != 0) {
        if (errno == EINVAL || errno == EIDRM) {
            return Opened::Gone;
        }
        m_error = QStringLiteral("cannot look at segment %1: %2").arg(m_name, ErrorText(errno));
        return Opened::Error;
    }
    // Another user who made the name first could read or inject frames.
    if (info.shm_perm.uid != ::geteuid() || info.shm_perm.cuid != ::geteuid() ||
        (info.shm_perm.mode & 0777) != 0600 || info.shm_segsz < kDataAt) {
        m_error = QStringLiteral("segment %1 is not this user's own, left alone").arg(m_name);
        return Opened::Error;
    }
    // We are not attached yet, so a count above 0 means somebody else is. After map() our own
    // attachment counts too, and the later checks compare with 1.
    if (forCreate && info.shm_nattch > 0) {
        return Opened::Held;
    }
    if (!map(id)) {
        return errno == EINVAL || errno == EIDRM ? Opened::Gone : Opened::Error;
    }
    if (m_block->ready.load(std::memory_order_acquire) != kReady) {
        // Its maker sets the lock up right after making it, so either it
        // died first (nobody else on it: it goes) or it is a moment from
        // done; the caller's next try finds it so. Nothing here waits.
        const bool alone = ::shmctl(id, IPC_STAT, &info) == 0 && info.shm_nattch <= 1;
        if (alone) {
            ::shmctl(id, IPC_RMID, nullptr);
        }
        unmap();
        if (alone) {
            return Opened::Gone;
        }
        m_error = QStringLiteral("segment %1 is still being set up").arg(m_name);
        // create() replaces the text with its own for Held, while attach() leaves this one for
        // errorString().
        return forCreate ? Opened::Held : Opened::Error;
    }
    // The subtraction cannot wrap, as a segment smaller than kDataAt was turned away above. The
    // kernel may report more bytes than were asked for, so the stored size is what callers get.
    if (m_block->nameHash != m_hash || m_block->version != kVersion || m_block->dataSize <= 0 ||
        std::size_t(m_block->dataSize) > info.shm_segsz - kDataAt) {
        unmap();
        m_error = QStringLiteral("another segment has the key of %1, left alone").arg(m_name);
        return forCreate ? Opened::Held : Opened::Error;
    }
    const int locked = lock(kStepLockMs);
    if (locked != 0) {
        unmap();
        m_error = QStringLiteral("segment %1 stayed locked: %2").arg(m_name, ErrorText(locked));
        return forCreate ? Opened::Held : Opened::Error;
    }
    // Under the lock, as the last holder's removal is: either it counted us
    // or it has gone.
    const bool stat = ::shmctl(id, IPC_STAT, &info) == 0;
    Opened opened = Opened::Done;
    // SHM_DEST marks a segment that was removed but lives on until its last detach. Its key is
    // already free, so joining it would cut us off from those who look the name up later.
    if (!stat || (info.shm_perm.mode & SHM_DEST) != 0) {
        opened = Opened::Gone;
    } else if (forCreate) {
        // Left by holders that died: taken over.
        if (info.shm_nattch <= 1) {
            ::shmctl(id, IPC_RMID, nullptr);
            opened = Opened::Gone;
        } else {
            opened = Opened::Held;
        }
    }
    if (opened == Opened::Done) {
        m_size = int(m_block->dataSize);
    }
    // The mutex lies inside the mapping, so it must be let go before unmap().
    unlock();
    if (opened != Opened::Done) {
        unmap();
    }
    return opened;
}

void SharedSegment::detach()
{
    if (m_block == nullptr) {
        return;
    }
    const int locked = lock(kDetachLockMs);
    if (locked == 0) {
        shmid_ds info = {};
        // Our own attachment is still counted here, so 1 means nobody else is on the segment.
        if (::shmctl(m_id, IPC_STAT, &info) == 0 && info.shm_nattch <= 1 &&
            (info.shm_perm.mode & SHM_DEST) == 0) {
            ::shmctl(m_id, IPC_RMID, nullptr);
        }
        // The removal takes effect only once the last process unmaps, so the mutex is still there
        // to unlock.
        unlock();
    } else {
        QZ_LOG(
            LogLevel::Warning,
            QStringLiteral("segment %1 detached without its lock (%2): the next one who makes it removes it")
                .arg(m_name, ErrorText(locked)));
    }
    unmap();
}

bool SharedSegment::Exists(const QString& name)
{
    // The probe only works out the key and never maps anything, so its destructor's detach()
    // returns at once.
    SharedSegment probe(name);
    return ::shmget(key_t(probe.m_key), 0, 0) >= 0;
}

int SharedSegment::lock(int waitMs)
{
    if (m_block == nullptr) {
        return EINVAL;
    }
    const timespec deadline = MonotonicAfterMs(waitMs);
#if defined(__SANITIZE_THREAD__)
    // The thread checker has no hook for the clock-based wait.
    __tsan_mutex_pre_lock(&m_block->mutex, __tsan_mutex_try_lock);
#endif
    // The deadline is on the monotonic clock, so setting the system time neither stretches nor
    // cuts the wait.
    int result = ::pthread_mutex_clocklock(&m_block->mutex, CLOCK_MONOTONIC, &deadline);
    // EOWNERDEAD means we do hold the lock. Unless the mutex is marked consistent before the
    // unlock, it becomes unusable for everyone afterwards.
    if (result == EOWNERDEAD) {
        // Its holder died (a killed tool, a thread that ended): the frame
        // headers are checked before use, so the lock is fit to go on with.
        ::pthread_mutex_consistent(&m_block->mutex);
        QZ_LOG(LogLevel::Info,
               QStringLiteral("lock of segment %1 taken over from a holder that died").arg(m_name));
        result = 0;
    }
#if defined(__SANITIZE_THREAD__)
    __tsan_mutex_post_lock(&m_block->mutex,
                           __tsan_mutex_try_lock | (result == 0 ? 0u : __tsan_mutex_try_lock_failed), 0);
#endif
    return result;
}

void SharedSegment::unlock()
{
    if (m_block != nullptr) {
        ::pthread_mutex_unlock(&m_block->mutex);
    }
}

SegmentLock::SegmentLock(SharedSegment& segment, int waitMs) : m_segment(segment)
{
    m_error = m_segment.lock(waitMs);
}

SegmentLock::~SegmentLock()
{
    // After EDEADLK this thread still holds the lock through an outer SegmentLock, and unlocking
    // here would end that hold too early.
    if (m_error == 0) {
        m_segment.unlock();
    }
}
