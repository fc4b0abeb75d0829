#pragma once

// The two shared-memory blocks between the room service and the video
// effect server QZVideoEffectApp: "YUV420_ClientToServer" carries camera
// frames to the server, "YUV420_ServerToClient" the processed ones back.
// The server creates both (owner-only) and removes them; the client only
// opens them. Layout of a block (460836 bytes, little-endian, no padding):
//
//   0  spin lock (u32: 0 free, else the holder's ticket)
//   4  data-ready condition (u32 enter lock, u32 command, u32 waiters)
//  16  width (i32)   20 height (i32)   24 frame number (u32)
//  28  ready flag (u8: 1 = a frame waits for the reader)
//  29  one I420 frame, up to 640 x 480
// 460832  exit request (u8, client-to-server block: non-zero ends the
//         server; the setter wakes the condition after setting it)
//
// Every access from offset 16 on holds the block's lock. Names are per
// user ("<name>-<uid>"); tests add a suffix to keep runs apart.
//
// The condition's command word doubles as a futex: a waiter sleeps on it
// and Notify wakes it, so an idle reader costs nothing; a peer that only
// spins on the words (Boost's own form) still works with both.
//
// Threads: the free functions are safe anywhere; a DualSharedMemory is
// opened and closed by one owner and its blocks are shared by their locks.

#include <QString>
#include <boost/interprocess/sync/spin/condition.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace EffectShm {

// The block's lock word, taken and let go by atomics of our own. Boost's
// spin mutex takes it in inline assembly, which the thread checker cannot
// see: every access under the lock read as a race between the room's
// camera worker and its listener thread.
class BlockLock
{
public:
    BlockLock() = default;
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

    bool try_lock();
    // Waits as long as it takes; never takes a held lock over (LockBlock
    // does, after its limit).
    void lock();
    void unlock();

private:
    std::uint32_t m_word = 0;
};
using BlockCondition = boost::interprocess::ipcdetail::spin_condition;

constexpr std::size_t kLockAt = 0;
constexpr std::size_t kConditionAt = 4;
constexpr std::size_t kWidthAt = 16;
constexpr std::size_t kHeightAt = 20;
constexpr std::size_t kFrameNumberAt = 24;
constexpr std::size_t kReadyAt = 28;
constexpr std::size_t kDataAt = 29;
constexpr std::size_t kExitRequestAt = 460832;
constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 480;
constexpr std::size_t kMaxFrameBytes = std::size_t(kMaxWidth) * kMaxHeight * 3 / 2;
constexpr std::size_t kBlockBytes = 460836;

extern const char kClientToServer[];
extern const char kServerToClient[];

// This user's name of a block.
std::string BlockName(const char* name);
// The suffix tests put on every name of the effect programs' shared
// memories (the effect blocks and the beauty channel). Empty in the product.
void SetNameSuffix(const std::string& suffix);
std::string NameSuffix();

// Where QZVideoEffectApp and QZBeautyProcessor are looked for: "QZEffect"
// beside the program, unless a test points elsewhere.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);

inline BlockLock* Lock(std::uint8_t* block)
{
    return reinterpret_cast<BlockLock*>(block + kLockAt);
}
inline BlockCondition* Condition(std::uint8_t* block)
{
    return reinterpret_cast<BlockCondition*>(block + kConditionAt);
}
// Wakes the block's waiters in the condition's own protocol, but never
// waits on a peer: a server killed inside its wait leaves the enter lock
// taken, and Boost's notify would spin on it for ever. False when the
// condition could not be signalled now.
enum class Wake : std::uint32_t
{
    One = 1,
    All = 2,
};
bool Notify(std::uint8_t* block, Wake wake);
std::int32_t Get32(const std::uint8_t* block, std::size_t at);
void Put32(std::uint8_t* block, std::size_t at, std::int32_t value);
// The frame size a block's width and height announce, or 0 when they are
// not an even size within 640 x 480.
std::size_t AcceptedFrameBytes(int width, int height);

// Takes the block's lock, waiting as long as it takes; a lock held longer
// than holdLimit counts as abandoned (its holder died inside) and is reset
// and taken, and *abandoned is set.
void LockBlock(std::uint8_t* block, std::chrono::milliseconds holdLimit, bool* abandoned);
void UnlockBlock(std::uint8_t* block);

// One slice of a wait on the block's condition, entered and left holding
// the block's lock (taken again as LockBlock does). True when a Notify
// woke it, false when the slice ran out. A notifier that died inside the
// condition's own lock is treated as LockBlock treats a lock: after
// holdLimit the word is reset and *abandoned set.
struct WaitState
{
    std::chrono::steady_clock::time_point enterBusySince{};
};
bool WaitSlice(std::uint8_t* block, std::chrono::milliseconds slice, std::chrono::milliseconds holdLimit,
               WaitState* state, bool* abandoned);

// Server side: creates the block owner-only (an older one of that name is
// removed first) and constructs its lock and condition. Null on failure.
std::uint8_t* CreateBlock(const std::string& name, std::shared_ptr<void>* keep);

} // namespace EffectShm

// The two blocks: opened by the client, created (and removed) by the server.
class DualSharedMemory
{
public:
    DualSharedMemory();
    ~DualSharedMemory();
    DualSharedMemory(const DualSharedMemory&) = delete;
    DualSharedMemory& operator=(const DualSharedMemory&) = delete;

    // Opens both blocks, each only when it is this user's alone and of the
    // full size; *error says why not.
    bool Open(std::string* error);
    // Server: removes blocks left by an earlier run, then creates both
    // owner-only and zeroed; *error says why not.
    bool Create(std::string* error);
    // Server: removes both names (the mappings stay until destruction).
    void RemoveNames();
    std::uint8_t* ClientToServer() const { return m_clientToServer; }
    std::uint8_t* ServerToClient() const { return m_serverToClient; }

private:
    struct Block;
    std::unique_ptr<Block> m_c2s;
    std::unique_ptr<Block> m_s2c;
    std::uint8_t* m_clientToServer = nullptr;
    std::uint8_t* m_serverToClient = nullptr;
};
