#include "cipher/PacketCipher.h"

#include "log/TaskLog.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sstream>
#include <unistd.h>

namespace {

std::shared_ptr<const SvcKeyTable> g_table;
// Bumped after each install, so a thread sees a new table with one atomic
// read instead of a locked shared_ptr load per packet.
std::atomic<uint64_t> g_tableGeneration{1};
// Why the last load of the default table failed, so every refused packet
// names the file instead of a bare "no table".
std::mutex g_loadErrorLock;
std::string g_loadError;

bool IsBracedGuid(const std::string& s)
{
    if (s.size() != SvcKeyTable::kGuidLength || s.front() != '{' || s.back() != '}') {
        return false;
    }
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphen ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) {
            return false;
        }
    }
    return true;
}

std::string Trim(const std::string& s)
{
    const char* ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) {
        return std::string();
    }
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The ciphers are looked up once, and every thread keeps a context per mode
// and direction from call to call: a fresh context and a lookup by name cost
// more than encrypting a small packet.
const EVP_CIPHER* CipherFor(uint8_t mode)
{
    static EVP_CIPHER* const ciphers[3] = {EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr),
                                           EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr),
                                           EVP_CIPHER_fetch(nullptr, "AES-256-CFB", nullptr)};
    return mode >= PacketCipher::ModeEcb && mode <= PacketCipher::ModeCfb ? ciphers[mode - 1] : nullptr;
}

// A keyed context of the calling thread, valid until its next call. In CBC
// the context carries on from the last cipher block of its previous call
// (chain); every call starts from the zero IV by folding chain into its
// first block instead of setting the IV again, which costs the library more
// than a short packet's blocks.
struct Keyed
{
    EVP_CIPHER_CTX* ctx = nullptr;
    uint8_t* chain = nullptr; // null in ECB
    bool* keyed = nullptr;    // cleared when a call fails, so the next one keys afresh
};

class ThreadContexts
{
public:
    ~ThreadContexts()
    {
        for (auto& pair : contexts_) {
            for (EVP_CIPHER_CTX* ctx : pair) {
                EVP_CIPHER_CTX_free(ctx);
            }
        }
        OPENSSL_cleanse(keys_, sizeof(keys_));
    }

    // The thread's context for the mode, with no automatic padding (ours
    // differs from the library's); null when it cannot be made.
    EVP_CIPHER_CTX* get(uint8_t mode, bool encrypt)
    {
        EVP_CIPHER_CTX*& ctx = contexts_[mode - 1][encrypt ? 1 : 0];
        if (ctx == nullptr) {
            ctx = EVP_CIPHER_CTX_new();
            if (ctx != nullptr &&
                (EVP_CipherInit_ex(ctx, CipherFor(mode), nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
                 EVP_CIPHER_CTX_set_padding(ctx, 0) != 1)) {
                EVP_CIPHER_CTX_free(ctx);
                ctx = nullptr;
            }
        }
        return ctx;
    }

    // The context of the thread's last call in that direction, when this
    // call names the same mode and key: nearly every packet. False sends the
    // call the long way (made, looked up, keyed).
    bool last(uint8_t mode, bool encrypt, uint64_t identity, Keyed& out)
    {
        const int d = encrypt ? 1 : 0;
        const Last& l = last_[d];
        if (identity == 0 || l.identity != identity || l.mode != mode || !keyed_[mode - 1][d]) {
            return false;
        }
        out = l.keyed;
        return true;
    }

    // Keys the context with the zero IV, unless it holds the key already (it
    // nearly always does: one table entry per connection); expanding the key
    // costs as much as a short packet.
    // identity names the key without its bytes (a table generation and
    // index; 0: none): the same identity is the same key, so the bytes are
    // not compared again.
    bool key(uint8_t mode, bool encrypt, const uint8_t* fullKey, uint64_t identity, Keyed& out)
    {
        const int m = mode - 1;
        const int d = encrypt ? 1 : 0;
        last_[d] = Last{};
        EVP_CIPHER_CTX* ctx = contexts_[m][d];
        bool& keyed = keyed_[m][d];
        uint8_t* held = keys_[m][d];
        uint64_t& heldIdentity = identities_[m][d];
        out.ctx = ctx;
        out.chain = mode == PacketCipher::ModeEcb ? nullptr : chains_[m][d];
        out.keyed = &keyed;
        if (keyed && identity != 0 && identity == heldIdentity) {
            remember(mode, d, identity, out);
            return true;
        }
        if (keyed && CRYPTO_memcmp(held, fullKey, PacketCipher::kKeyBytes) == 0) {
            heldIdentity = identity;
            remember(mode, d, identity, out);
            return true;
        }
        const uint8_t iv[PacketCipher::kBlock] = {};
        keyed = EVP_CipherInit_ex(ctx, nullptr, nullptr, fullKey, iv, d) == 1;
        heldIdentity = keyed ? identity : 0;
        if (keyed) {
            std::memcpy(held, fullKey, PacketCipher::kKeyBytes);
            std::memset(chains_[m][d], 0, PacketCipher::kBlock);
            remember(mode, d, identity, out);
        }
        return keyed;
    }

private:
    struct Last
    {
        uint8_t mode = 0;
        uint64_t identity = 0; // 0: none remembered
        Keyed keyed;
    };

    void remember(uint8_t mode, int d, uint64_t identity, const Keyed& out)
    {
        if (identity != 0) {
            last_[d] = Last{mode, identity, out};
        }
    }

    Last last_[2];
    EVP_CIPHER_CTX* contexts_[3][2] = {};
    bool keyed_[3][2] = {};
    uint64_t identities_[3][2] = {};
    uint8_t keys_[3][2][PacketCipher::kKeyBytes] = {};
    uint8_t chains_[3][2][PacketCipher::kBlock] = {};
};

thread_local ThreadContexts tContexts;

// AES-256 in the mode, keyed, starting from the zero IV. A full-length key
// is used where it lies; a shorter one is zero-filled in a copy.
bool Setup(uint8_t mode, const uint8_t* key, size_t keyLength, uint64_t identity, bool encrypt, Keyed& out)
{
    if (tContexts.last(mode, encrypt, identity, out)) {
        return true;
    }
    if (CipherFor(mode) == nullptr || (key == nullptr && keyLength > 0)) {
        return false;
    }
    if (tContexts.get(mode, encrypt) == nullptr) {
        return false;
    }
    if (keyLength >= PacketCipher::kKeyBytes) {
        return tContexts.key(mode, encrypt, key, identity, out);
    }
    uint8_t fullKey[PacketCipher::kKeyBytes] = {};
    if (keyLength > 0) {
        std::memcpy(fullKey, key, keyLength);
    }
    const bool ok = tContexts.key(mode, encrypt, fullKey, 0, out);
    OPENSSL_cleanse(fullKey, sizeof(fullKey));
    return ok;
}

// The direction's own update: the context was made for it.
bool Run(EVP_CIPHER_CTX* ctx, bool encrypt, const uint8_t* in, size_t length, uint8_t* out)
{
    int written = 0;
    const int n = static_cast<int>(length);
    return length == 0 || ((encrypt ? EVP_EncryptUpdate(ctx, out, &written, in, n)
                                    : EVP_DecryptUpdate(ctx, out, &written, in, n)) == 1 &&
                           static_cast<size_t>(written) == length);
}

// Two words at a time: the byte loop cost more than a short packet's chain.
void Xor(uint8_t* block, const uint8_t* with)
{
    uint64_t a[2];
    uint64_t b[2];
    std::memcpy(a, block, sizeof(a));
    std::memcpy(b, with, sizeof(b));
    a[0] ^= b[0];
    a[1] ^= b[1];
    std::memcpy(block, a, sizeof(a));
}

// The last block's padding: pad bytes of value pad, at most 16. A final 0
// is taken as no padding, as this codec has always taken it: refusing it
// now could drop packets a peer has always had accepted.
bool PaddingValid(const uint8_t* last, uint8_t pad)
{
    if (pad == 0) {
        return true;
    }
    if (pad > PacketCipher::kBlock) {
        return false;
    }
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // In little-endian words the block's final bytes are the high ones.
    uint64_t w[2];
    std::memcpy(w, last, sizeof(w));
    const uint64_t all = 0x0101010101010101ull * pad;
    const uint64_t hi = w[1] ^ all;
    const uint64_t lo = w[0] ^ all;
    if (pad >= 8) {
        const unsigned loBytes = pad - 8u;
        return hi == 0 && (loBytes == 0 || (lo >> (64 - 8 * loBytes)) == 0);
    }
    return (hi >> (64 - 8 * pad)) == 0;
#else
    for (size_t i = 0; i < pad; ++i) {
        if (last[PacketCipher::kBlock - 1 - i] != pad) {
            return false;
        }
    }
    return true;
#endif
}

// The installed table as this thread last saw it. The thread holds it until
// its next call after an install, so a table installed meanwhile never frees
// the key under a call.
struct ThreadTable
{
    uint64_t generation = 0;
    std::shared_ptr<const SvcKeyTable> table;
};
thread_local ThreadTable tTable;

// The table for the key, or null (logged when none is installed); generation
// names the table for the key's identity.
const SvcKeyTable* TableFor(uint16_t keyIndex, uint64_t& generation)
{
    if (keyIndex >= SvcKeyTable::kKeyCount) {
        return nullptr;
    }
    generation = g_tableGeneration.load(std::memory_order_acquire);
    if (tTable.generation != generation) {
        tTable.table = PacketCipher::KeyTable();
        tTable.generation = generation;
    }
    if (!tTable.table) {
        std::lock_guard<std::mutex> guard(g_loadErrorLock);
        imora::LogError("PacketCipher: no key table loaded (%s)\n",
                        g_loadError.empty() ? "none was loaded" : g_loadError.c_str());
    }
    return tTable.table.get();
}

// A key's identity: the table's generation and the index, never 0.
uint64_t KeyIdentity(uint64_t generation, uint16_t keyIndex)
{
    return (generation << 8) | (static_cast<uint64_t>(keyIndex) + 1);
}

} // namespace

std::shared_ptr<const SvcKeyTable> SvcKeyTable::Parse(const std::string& text, const std::string& origin,
                                                      std::string& error)
{
    auto table = std::shared_ptr<SvcKeyTable>(new SvcKeyTable);
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    int count = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string entry = Trim(line);
        if (entry.empty() || entry.front() == '#') {
            continue;
        }
        if (!IsBracedGuid(entry)) {
            error = "key table " + origin + ": line " + std::to_string(lineNo) + " is not a braced GUID";
            return nullptr;
        }
        if (count < kKeyCount) {
            table->entries_[static_cast<size_t>(count)] = entry;
        }
        ++count;
    }
    if (count != kKeyCount) {
        error = "key table " + origin + ": " + std::to_string(count) + " keys, " + std::to_string(kKeyCount) +
                " expected";
        return nullptr;
    }
    return table;
}

std::shared_ptr<const SvcKeyTable> SvcKeyTable::Load(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file) {
        error = "key table " + path + ": cannot be read";
        return nullptr;
    }
    std::ostringstream text;
    // A real table is 64 short lines; refuse anything far larger unread.
    constexpr std::streamsize kMaxBytes = 1 << 20;
    char buf[4096];
    std::streamsize total = 0;
    while (file.read(buf, sizeof(buf)) || file.gcount() > 0) {
        total += file.gcount();
        if (total > kMaxBytes) {
            error = "key table " + path + ": file too large";
            return nullptr;
        }
        text.write(buf, file.gcount());
    }
    return Parse(text.str(), path, error);
}

void PacketCipher::InstallKeyTable(std::shared_ptr<const SvcKeyTable> table)
{
    std::atomic_store(&g_table, std::move(table));
    g_tableGeneration.fetch_add(1, std::memory_order_acq_rel);
}

std::shared_ptr<const SvcKeyTable> PacketCipher::KeyTable()
{
    return std::atomic_load(&g_table);
}

std::string PacketCipher::DefaultKeyTablePath()
{
    const char* env = std::getenv("TAVLO_SVC_KEYS");
    if (env != nullptr && env[0] != '\0') {
        return env;
    }
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    return dir + "/default_keys.txt";
}

bool PacketCipher::LoadDefaultKeyTable(std::string& error)
{
    auto table = SvcKeyTable::Load(DefaultKeyTablePath(), error);
    {
        std::lock_guard<std::mutex> guard(g_loadErrorLock);
        g_loadError = table ? std::string() : error;
    }
    if (!table) {
        imora::LogError("PacketCipher: %s; nothing can be sent to the server (reinstall, or set "
                        "TAVLO_SVC_KEYS to the table)\n",
                        error.c_str());
        return false;
    }
    InstallKeyTable(std::move(table));
    return true;
}

uint16_t PacketCipher::DefaultKeyIndex(uint8_t)
{
    return 10;
}

namespace {

// With the keyed context at hand (mode checked). Inlined into each caller:
// a short packet's blocks cost little more than the calls around them.
__attribute__((always_inline)) inline int32_t EncryptWith(uint8_t mode, const Keyed& k, const uint8_t* in,
                                                          size_t length, uint8_t* out)
{
    constexpr size_t kBlock = PacketCipher::kBlock;
    if (length == 0) {
        return 0;
    }
    if (mode == PacketCipher::ModeCfb || length > 0x7FFFFFF0u) {
        return PacketCipher::kFail;
    }
    // The plain text is laid out in out as it is to be enciphered (the
    // chain folded into the first block, the padding after the last) and
    // enciphered there in one call: each call into the library costs more
    // than copying a packet. out holds length + 16 bytes, so the padding is
    // stored as one whole block from the body's end (what it leaves past the
    // padded end is never read).
    const size_t whole = length / kBlock * kBlock;
    const size_t rest = length - whole;
    if (out != in) {
        std::memmove(out, in, length);
    }
    uint8_t pad[kBlock];
    std::memset(pad, static_cast<int>(kBlock - rest), kBlock);
    std::memcpy(out + length, pad, kBlock);
    if (k.chain != nullptr) {
        Xor(out, k.chain);
    }
    if (!Run(k.ctx, true, out, whole + kBlock, out)) {
        *k.keyed = false;
        return PacketCipher::kFail;
    }
    if (k.chain != nullptr) {
        std::memcpy(k.chain, out + whole, kBlock);
    }
    return static_cast<int32_t>(whole + kBlock);
}

int32_t EncryptKeyed(uint8_t mode, const uint8_t* key, size_t keyLength, uint64_t identity, const uint8_t* in,
                     size_t length, uint8_t* out)
{
    if (mode < PacketCipher::ModeEcb || mode > PacketCipher::ModeCfb) {
        return PacketCipher::kFail;
    }
    Keyed k;
    if (!Setup(mode, key, keyLength, identity, true, k)) {
        return PacketCipher::kFail;
    }
    return EncryptWith(mode, k, in, length, out);
}

__attribute__((always_inline)) inline int32_t DecryptWith(uint8_t mode, const Keyed& k, const uint8_t* in,
                                                          size_t length, uint8_t* out)
{
    constexpr size_t kBlock = PacketCipher::kBlock;
    if (length == 0) {
        return 0;
    }
    if (length % kBlock != 0) {
        return PacketCipher::kBadPadding;
    }
    if (mode == PacketCipher::ModeCfb || length > 0x7FFFFFF0u) {
        return PacketCipher::kFail;
    }
    // in may be out: the next chain is taken before it is overwritten.
    uint8_t next[kBlock];
    std::memcpy(next, in + length - kBlock, kBlock);
    if (!Run(k.ctx, false, in, length, out)) {
        *k.keyed = false;
        return PacketCipher::kFail;
    }
    if (k.chain != nullptr) {
        Xor(out, k.chain);
        std::memcpy(k.chain, next, kBlock);
    }
    const uint8_t pad = out[length - 1];
    if (!PaddingValid(out + length - kBlock, pad)) {
        return PacketCipher::kBadPadding;
    }
    return static_cast<int32_t>(length - pad);
}

int32_t DecryptKeyed(uint8_t mode, const uint8_t* key, size_t keyLength, uint64_t identity, const uint8_t* in,
                     size_t length, uint8_t* out)
{
    if (mode < PacketCipher::ModeEcb || mode > PacketCipher::ModeCfb) {
        return PacketCipher::kFail;
    }
    Keyed k;
    if (!Setup(mode, key, keyLength, identity, false, k)) {
        return PacketCipher::kFail;
    }
    return DecryptWith(mode, k, in, length, out);
}

// The thread's context for the table entry when it was keyed with it last
// (nearly every packet): the table and the key are not looked up again.
// The context holds the key expanded, so no key bytes are read here.
bool LastKeyed(uint8_t mode, uint16_t keyIndex, bool encrypt, Keyed& k)
{
    return keyIndex < SvcKeyTable::kKeyCount && mode >= PacketCipher::ModeEcb &&
           mode <= PacketCipher::ModeCfb &&
           tContexts.last(mode, encrypt,
                          KeyIdentity(g_tableGeneration.load(std::memory_order_acquire), keyIndex), k);
}

} // namespace

int32_t PacketCipher::EncryptWithKey(uint8_t mode, const uint8_t* key, size_t keyLength, const uint8_t* in,
                                     size_t length, uint8_t* out)
{
    return EncryptKeyed(mode, key, keyLength, 0, in, length, out);
}

int32_t PacketCipher::DecryptWithKey(uint8_t mode, const uint8_t* key, size_t keyLength, const uint8_t* in,
                                     size_t length, uint8_t* out)
{
    return DecryptKeyed(mode, key, keyLength, 0, in, length, out);
}

int32_t PacketCipher::Encrypt(uint8_t mode, uint16_t keyIndex, const uint8_t* in, size_t length, uint8_t* out)
{
    Keyed k;
    if (LastKeyed(mode, keyIndex, true, k)) {
        return EncryptWith(mode, k, in, length, out);
    }
    uint64_t generation = 0;
    const SvcKeyTable* table = TableFor(keyIndex, generation);
    if (table == nullptr) {
        return kFail;
    }
    const auto* key = reinterpret_cast<const uint8_t*>(table->entry(keyIndex).data());
    return EncryptKeyed(mode, key, kKeyBytes, KeyIdentity(generation, keyIndex), in, length, out);
}

int32_t PacketCipher::Decrypt(uint8_t mode, uint16_t keyIndex, const uint8_t* in, size_t length, uint8_t* out)
{
    Keyed k;
    if (LastKeyed(mode, keyIndex, false, k)) {
        return DecryptWith(mode, k, in, length, out);
    }
    uint64_t generation = 0;
    const SvcKeyTable* table = TableFor(keyIndex, generation);
    if (table == nullptr) {
        return kFail;
    }
    const auto* key = reinterpret_cast<const uint8_t*>(table->entry(keyIndex).data());
    return DecryptKeyed(mode, key, kKeyBytes, KeyIdentity(generation, keyIndex), in, length, out);
}
