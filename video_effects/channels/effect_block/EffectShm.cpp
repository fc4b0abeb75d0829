#include "EffectShm.h"

#include <QCoreApplication>
#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace bip = boost::interprocess;

static_assert(sizeof(EffectShm::BlockLock) == 4, "the block lock is one u32");
static_assert(sizeof(EffectShm::BlockCondition) == 12, "the condition is three u32");
static_assert(EffectShm::kDataAt + EffectShm::kMaxFrameBytes + 7 == EffectShm::kBlockBytes, "block size");

namespace {

std::mutex g_lock;
std::string g_suffix;
QString g_folder;

} // namespace

namespace EffectShm {

const char kClientToServer[] = "YUV420_ClientToServer";
const char kServerToClient[] = "YUV420_ServerToClient";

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
        return g_folder;
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/QZEffect");
}

void SetProgramFolder(const QString& folder)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_folder = folder;
}

bool Notify(std::uint8_t* block, Wake wake)
{
    // The condition's three words: enter lock, command (0 none), waiters.
    auto* enter = reinterpret_cast<std::uint32_t*>(block + kConditionAt);
    auto* command = enter + 1;
    auto* waiters = enter + 2;
    bool entered = false;
    for (int i = 0; i < 100 && !entered; ++i) {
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
    if (!__atomic_compare_exchange_n(command, &none, std::uint32_t(wake), false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE)) {
        __atomic_store_n(enter, 0u, __ATOMIC_RELEASE);
        return false;
    }
    // The woken waiter releases the enter lock, as Boost's own notify leaves it.
    return true;
}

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

std::size_t AcceptedFrameBytes(int width, int height)
{
    if (width <= 0 || width > kMaxWidth || height <= 0 || height > kMaxHeight || width % 2 != 0 ||
        height % 2 != 0) {
        return 0;
    }
    return std::size_t(width) * std::size_t(height) * 3 / 2;
}

std::uint8_t* CreateBlock(const std::string& name, std::shared_ptr<void>* keep)
{
    struct Kept
    {
        std::unique_ptr<bip::shared_memory_object> object;
        std::unique_ptr<bip::mapped_region> view;
    };
    try {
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

struct DualSharedMemory::Block
{
    std::unique_ptr<bip::shared_memory_object> object;
    std::unique_ptr<bip::mapped_region> view;
};

DualSharedMemory::DualSharedMemory() = default;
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
