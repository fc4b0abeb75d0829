/*
 * Sets up the two shared blocks that carry frames between client and server, and supplies the lock
 * and the wait/notify condition inside them. One side makes both blocks with Create and the other
 * attaches with Open; the raw addresses then go to the functions of EffectShm. A reader holds the
 * block lock and calls WaitSlice, which gives the lock up while it waits and takes it back before
 * returning; Notify wakes it. Both the lock and the condition recover from a peer that died
 * holding them, and report it through `abandoned`. The name suffix is read when blocks are opened
 * or created, so it has to be set before that.
 */
#include "EffectShm.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <climits>
#include <cstring>
#include <linux/futex.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace bip = boost::interprocess;

// The functions below reach the lock and the condition both through these types and as plain
// 32-bit words at fixed offsets, and the other process does so too. A change in size would shift
// what the two sides read.
static_assert(sizeof(EffectShm::BlockLock) == 4, "the block lock is one u32");
static_assert(sizeof(EffectShm::BlockCondition) == 12, "the condition is three u32");
static_assert(EffectShm::kDataAt + EffectShm::kMaxFrameBytes + 7 == EffectShm::kBlockBytes, "block size");

namespace {

// Guards the suffix and the folder among this process's threads. It has nothing to do with the
// locks inside the blocks.
std::mutex g_lock;

// Values of the condition's command word. kSleep also means that no command is pending; WaitSlice
// takes any value other than these two as wake all.
constexpr std::uint32_t kSleep = 0;
constexpr std::uint32_t kNotifyOne = 1;

std::uint32_t* Words(std::uint8_t* block)
{
    return reinterpret_cast<std::uint32_t*>(block + EffectShm::kConditionAt);
}

// `expected` is a copy, so unlike with the bare builtin the caller's value is not overwritten when
// the exchange fails.
bool Cas(std::uint32_t* word, std::uint32_t expected, std::uint32_t wanted)
{
    return __atomic_compare_exchange_n(word, &expected, wanted, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

// Shared (not process-private) futex calls: the word lives in a mapping
// both processes see.
void FutexWake(std::uint32_t* word)
{
    ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void FutexWait(std::uint32_t* word, std::uint32_t expected, std::chrono::nanoseconds limit)
{
    // A negative time would be an invalid timespec. The result of the call below is not looked at:
    // it may return early, on a signal or because the word already differs, so callers read the
    // word again.
    if (limit.count() <= 0) {
        return;
    }
    timespec wait{};
    wait.tv_sec = time_t(limit.count() / 1000000000);
    // The nanosecond part must stay below one second: 1500000000 ns becomes 1 s and 500000000 ns.
    wait.tv_nsec = long(limit.count() % 1000000000);
    ::syscall(SYS_futex, word, FUTEX_WAIT, expected, &wait, nullptr, 0);
}

// Yields for the first 64 rounds, for locks held just briefly, then sleeps 0.5 ms a round so a
// long wait does not burn a core.
void Pause(int round)
{
    if (round < 64) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}
std::string g_suffix;
QString g_folder;

// Never 0 (the free lock), and another one for every hold of this process;
// the process id keeps two processes' tickets apart.
std::uint32_t NextTicket()
{
    static std::atomic<std::uint32_t> count{0};
    // With process id 0x1234 the first tickets are 0x12340000 and 0x12340001. The counter part
    // repeats after 65536 holds.
    const std::uint32_t ticket = (std::uint32_t(::getpid()) << 16) ^ (count.fetch_add(1) & 0xFFFFu);
    return ticket != 0 ? ticket : 1;
}

} // namespace

namespace EffectShm {

const char kClientToServer[] = "YUV420_ClientToServer";
const char kServerToClient[] = "YUV420_ServerToClient";

// For user 1000 and suffix "-t5" this gives "YUV420_ClientToServer-1000-t5". It takes g_lock
// through NameSuffix, so it must not be called with that lock held.
std::string BlockName(const char* name)
{
    return std::string(name) + "-" + std::to_string(::getuid()) + NameSuffix();
}

void SetNameSuffix(const std::string& suffix)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_suffix = suffix;
}

std::string NameSuffix()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_suffix;
}

QString ProgramFolder()
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_folder.isEmpty()) {
        // A folder that was set wins. Setting an empty one brings back the default, which is
        // worked out anew on each call.
        return g_folder;
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/QZEffect");
}

void SetProgramFolder(const QString& folder)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_folder = folder;
}

// True means that a waiter was signalled or that none was there; a notification without a waiter
// is not remembered, so a reader has to look at the block before it waits. False means the enter
// lock stayed busy for 100 tries or an earlier command was still pending.
bool Notify(std::uint8_t* block, Wake wake)
{
    // The condition's three words: enter lock, command (0 none), waiters.
    auto* enter = reinterpret_cast<std::uint32_t*>(block + kConditionAt);
    auto* command = enter + 1;
    auto* waiters = enter + 2;
    bool entered = false;
    for (int i = 0; i < 100 && !entered; ++i) {
        // Reset in each round, because a failed exchange stores the value it found here.
        std::uint32_t free = 0;
        entered = __atomic_compare_exchange_n(enter, &free, 1u, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
        if (!entered) {
            std::this_thread::yield();
        }
    }
    if (!entered) {
        return false;
    }
    if (__atomic_load_n(waiters, __ATOMIC_ACQUIRE) == 0) {
        __atomic_store_n(enter, 0u, __ATOMIC_RELEASE);
        return true;
    }
    std::uint32_t none = 0;
    // On success the enter lock stays at 1, which keeps new waiters and notifiers out until the
    // woken side has taken the command. On failure it is released here, since no waiter will do it
    // for this call.
    if (!__atomic_compare_exchange_n(command, &none, std::uint32_t(wake), false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE)) {
        __atomic_store_n(enter, 0u, __ATOMIC_RELEASE);
        return false;
    }
    // The woken waiter releases the enter lock, as Boost's own notify leaves it.
    FutexWake(command);
    return true;
}

// `abandoned` is set to true on a takeover and otherwise left alone, so the caller must start it
// at false. After a takeover the block may hold a half-finished change of the former holder.
void LockBlock(std::uint8_t* block, std::chrono::milliseconds holdLimit, bool* abandoned)
{
    auto* word = reinterpret_cast<std::uint32_t*>(block + kLockAt);
    // Each hold writes a ticket of its own, so a waiter tells one holder that
    // stays from a lock passed on between its looks: only one holder kept
    // for the whole limit is taken for gone, and taken over in one step.
    std::uint32_t seen = __atomic_load_n(word, __ATOMIC_ACQUIRE);
    auto since = std::chrono::steady_clock::now();
    for (int round = 0;; ++round) {
        const std::uint32_t held = __atomic_load_n(word, __ATOMIC_ACQUIRE);
        if (held == 0) {
            if (Cas(word, 0, NextTicket())) {
                return;
            }
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        // With a limit of 2000 ms, ticket A seen for 1500 ms and then ticket B restarts the count
        // at zero; a busy lock that keeps changing hands is thus not taken over.
        if (held != seen) {
            seen = held;
            since = now;
        } else if (now - since > holdLimit) {
            // Nobody copies a frame for that long: its holder is gone.
            if (Cas(word, held, NextTicket())) {
                *abandoned = true;
                return;
            }
            // The exchange lost, so the holder let go or another waiter took over in between. The
            // next round reads the word afresh.
            continue;
        }
        Pause(round);
    }
}

// Stores 0 without comparing tickets, so it is for the current holder alone.
void UnlockBlock(std::uint8_t* block)
{
    Lock(block)->unlock();
}

bool BlockLock::try_lock()
{
    return Cas(&m_word, 0, NextTicket());
}

// Waits without a limit and takes nothing over; LockBlock is the form that does.
void BlockLock::lock()
{
    for (int round = 0; !try_lock(); ++round) {
        Pause(round);
    }
}

void BlockLock::unlock()
{
    __atomic_store_n(&m_word, 0u, __ATOMIC_RELEASE);
}

// The caller must hold the block lock and holds it again on return, whatever the result. True
// means a notification was consumed, false that the slice ran out; the block may have changed in
// either case, so it has to be looked at again.
bool WaitSlice(std::uint8_t* block, std::chrono::milliseconds slice, std::chrono::milliseconds holdLimit,
               WaitState* state, bool* abandoned)
{
    using Clock = std::chrono::steady_clock;
    std::uint32_t* enter = Words(block);
    std::uint32_t* command = enter + 1;
    std::uint32_t* waiters = enter + 2;
    const auto deadline = Clock::now() + slice;
    // The condition's own lock: a notifier holds it a moment, or until the
    // woken waiter lets it go.
    bool entered = false;
    for (int round = 0; !entered; ++round) {
        entered = Cas(enter, 0, 1);
        if (entered) {
            state->enterBusySince = {};
            break;
        }
        const auto now = Clock::now();
        if (state->enterBusySince == Clock::time_point{}) {
            // Kept in the caller's state so the busy time adds up over calls: with slices of 100
            // ms and a limit of 2000 ms, no single call would last long enough to notice a dead
            // notifier.
            state->enterBusySince = now;
        } else if (now - state->enterBusySince > holdLimit) {
            // The stale command goes before the enter lock opens, or the next one to enter would
            // find a command meant for nobody.
            __atomic_store_n(command, kSleep, __ATOMIC_RELEASE);
            __atomic_store_n(enter, 0u, __ATOMIC_RELEASE);
            state->enterBusySince = {};
            *abandoned = true;
            continue;
        }
        if (now >= deadline) {
            // Let the writer in meanwhile; the caller looks at the block again.
            UnlockBlock(block);
            LockBlock(block, holdLimit, abandoned);
            return false;
        }
        Pause(round);
    }
    // Counted while the block lock is still held. A writer that gets the block next and then
    // notifies therefore finds a waiter, and no change can slip in between the look at the block
    // and the wait.
    __atomic_add_fetch(waiters, 1u, __ATOMIC_ACQ_REL);
    UnlockBlock(block);
    __atomic_store_n(enter, 0u, __ATOMIC_RELEASE);

    bool woken = false;
    for (;;) {
        const std::uint32_t seen = __atomic_load_n(command, __ATOMIC_ACQUIRE);
        if (seen == kSleep) {
            const auto now = Clock::now();
            if (now < deadline) {
                // The kernel sleeps only if the command is still kSleep, so a command set just
                // before is not missed. The 20 ms cap makes the loop look again on its own from
                // time to time.
                FutexWait(command, kSleep,
                          std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(20)));
                continue;
            }
            // Leaving needs the enter lock: while a notifier has it, that notifier may already
            // have counted this waiter and rely on it to take the command and open the lock.
            if (Cas(enter, 0, 1)) {
                __atomic_sub_fetch(waiters, 1u, __ATOMIC_ACQ_REL);
                __atomic_store_n(enter, 0u, __ATOMIC_RELEASE);
                break;
            }
            // A notification is on its way; one that never comes had its
            // notifier die inside.
            if (now - deadline > holdLimit) {
                __atomic_sub_fetch(waiters, 1u, __ATOMIC_ACQ_REL);
                __atomic_store_n(command, kSleep, __ATOMIC_RELEASE);
                __atomic_store_n(enter, 0u, __ATOMIC_RELEASE);
                *abandoned = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if (seen == kNotifyOne) {
            // FutexWake rouses all sleepers, and this exchange lets one of them win. The others
            // find kSleep and go on waiting.
            if (!Cas(command, kNotifyOne, kSleep)) {
                continue;
            }
            __atomic_sub_fetch(waiters, 1u, __ATOMIC_ACQ_REL);
            __atomic_store_n(enter, 0u, __ATOMIC_RELEASE);
        } else {
            // Wake all: the last waiter out clears the command and the lock.
            if (__atomic_sub_fetch(waiters, 1u, __ATOMIC_ACQ_REL) == 0) {
                Cas(command, seen, kSleep);
                __atomic_store_n(enter, 0u, __ATOMIC_RELEASE);
            }
        }
        woken = true;
        break;
    }
    // Taken after the enter lock is released on this path, so waiting for the block does not keep
    // a notifier out of the condition.
    LockBlock(block, holdLimit, abandoned);
    return woken;
}

// The copy works at any offset, aligned or not, and uses the machine's byte order. There is no
// range check: four bytes from `at` must lie in the block. Put32 follows the same rules.
std::int32_t Get32(const std::uint8_t* block, std::size_t at)
{
    std::int32_t value = 0;
    std::memcpy(&value, block + at, sizeof value);
    return value;
}

void Put32(std::uint8_t* block, std::size_t at, std::int32_t value)
{
    std::memcpy(block + at, &value, sizeof value);
}

// 0 stands for a refused size. 640 x 480 gives 460800; odd sides are refused because the colour
// planes have half the width and height.
std::size_t AcceptedFrameBytes(int width, int height)
{
    if (width <= 0 || width > kMaxWidth || height <= 0 || height > kMaxHeight || width % 2 != 0 ||
        height % 2 != 0) {
        return 0;
    }
    return std::size_t(width) * std::size_t(height) * 3 / 2;
}

// The address returned is valid as long as `keep` lives. On failure the result is null and `keep`
// is not touched.
std::uint8_t* CreateBlock(const std::string& name, std::shared_ptr<void>* keep)
{
    struct Kept
    {
        std::unique_ptr<bip::shared_memory_object> object;
        std::unique_ptr<bip::mapped_region> view;
    };
    try {
        // A leftover of that name would make create_only fail. A process that still maps the old
        // object keeps that memory and does not see the new one.
        bip::shared_memory_object::remove(name.c_str());
        auto kept = std::make_shared<Kept>();
        kept->object = std::make_unique<bip::shared_memory_object>(bip::create_only, name.c_str(),
                                                                   bip::read_write, bip::permissions(0600));
        kept->object->truncate(bip::offset_t(kBlockBytes));
        kept->view = std::make_unique<bip::mapped_region>(*kept->object, bip::read_write, 0, kBlockBytes);
        auto* base = static_cast<std::uint8_t*>(kept->view->get_address());
        std::memset(base, 0, kBlockBytes);
        new (base + kLockAt) BlockLock();
        new (base + kConditionAt) BlockCondition();
        *keep = kept;
        return base;
    } catch (const bip::interprocess_exception&) {
        return nullptr;
    }
}

} // namespace EffectShm

// Open fills the object and the view, Create the keeper and the name. The name stays empty for a
// block that was merely opened, and RemoveNames goes by that.
struct DualSharedMemory::Block
{
    std::unique_ptr<bip::shared_memory_object> object;
    std::unique_ptr<bip::mapped_region> view;
    std::shared_ptr<void> created;
    std::string name;
};

DualSharedMemory::DualSharedMemory() = default;
// Defaulted here, where Block is complete, as its unique_ptr needs. Destruction unmaps the blocks
// but leaves their names in the system.
DualSharedMemory::~DualSharedMemory() = default;

bool DualSharedMemory::Open(std::string* error)
{
    const auto open = [error](const char* base, std::unique_ptr<Block>* block) -> std::uint8_t* {
        const std::string name = EffectShm::BlockName(base);
        auto made = std::make_unique<Block>();
        made->object =
            std::make_unique<bip::shared_memory_object>(bip::open_only, name.c_str(), bip::read_write);
        // Another user's block of that name could read or inject frames.
        struct stat info = {};
        // Asks the opened handle and not the name, so the object checked is the one mapped below.
        // Any group or other permission refuses it: 0644 & 077 is 044. The size matters because
        // touching a mapping beyond the object's end raises SIGBUS.
        if (::fstat(made->object->get_mapping_handle().handle, &info) != 0 || info.st_uid != ::geteuid() ||
            (info.st_mode & 077) != 0 || info.st_size < off_t(EffectShm::kBlockBytes)) {
            *error = name + " is not this user's own block of " + std::to_string(EffectShm::kBlockBytes) +
                     " bytes";
            return nullptr;
        }
        made->view =
            std::make_unique<bip::mapped_region>(*made->object, bip::read_write, 0, EffectShm::kBlockBytes);
        auto* address = static_cast<std::uint8_t*>(made->view->get_address());
        *block = std::move(made);
        return address;
    };
    try {
        m_clientToServer = open(EffectShm::kClientToServer, &m_c2s);
        // Tried only after the first block succeeded, so the error text still describes the first
        // failure.
        m_serverToClient = m_clientToServer != nullptr ? open(EffectShm::kServerToClient, &m_s2c) : nullptr;
    } catch (const bip::interprocess_exception& e) {
        *error = e.what();
        m_clientToServer = nullptr;
        m_serverToClient = nullptr;
    }
    if (m_clientToServer == nullptr || m_serverToClient == nullptr) {
        m_clientToServer = nullptr;
        m_serverToClient = nullptr;
        m_c2s.reset();
        m_s2c.reset();
        return false;
    }
    return true;
}

// Both blocks or none: if the second cannot be made, the first one's name is removed again.
bool DualSharedMemory::Create(std::string* error)
{
    const auto create = [error](const char* base, std::unique_ptr<Block>* block) -> std::uint8_t* {
        auto made = std::make_unique<Block>();
        made->name = EffectShm::BlockName(base);
        std::uint8_t* address = EffectShm::CreateBlock(made->name, &made->created);
        if (address == nullptr) {
            *error = "cannot create " + made->name;
            return nullptr;
        }
        *block = std::move(made);
        return address;
    };
    m_clientToServer = create(EffectShm::kClientToServer, &m_c2s);
    m_serverToClient = m_clientToServer != nullptr ? create(EffectShm::kServerToClient, &m_s2c) : nullptr;
    if (m_clientToServer == nullptr || m_serverToClient == nullptr) {
        // Must come before the resets, since the names to remove are stored in the blocks.
        RemoveNames();
        m_clientToServer = nullptr;
        m_serverToClient = nullptr;
        m_c2s.reset();
        m_s2c.reset();
        return false;
    }
    return true;
}

// Takes away the names alone: existing mappings go on working, but nobody can open the blocks any
// more.
void DualSharedMemory::RemoveNames()
{
    for (const auto* block : {m_c2s.get(), m_s2c.get()}) {
        if (block != nullptr && !block->name.empty()) {
            bip::shared_memory_object::remove(block->name.c_str());
        }
    }
}
