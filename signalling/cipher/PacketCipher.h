#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The 64-entry key table shared with the server: a text file of exactly 64
// braced GUID lines (blank lines and lines starting with '#' ignored).
class SvcKeyTable
{
public:
    static constexpr int kKeyCount = 64;
    static constexpr int kGuidLength = 38;

    // Parses the file; on failure returns null and sets error to a text that
    // names the file and the fault.
    static std::shared_ptr<const SvcKeyTable> Load(const std::string& path, std::string& error);
    static std::shared_ptr<const SvcKeyTable> Parse(const std::string& text, const std::string& origin,
                                                    std::string& error);

    // The table entry as stored ("{XXXXXXXX-...}").
    const std::string& entry(int index) const { return entries_[static_cast<size_t>(index)]; }

private:
    std::array<std::string, kKeyCount> entries_;
};

// AES-256 body cipher: mode 1 ECB, 2 CBC (zero IV), 3 CFB (accepted as a
// number; only an empty body passes), PKCS#7 padding, no padding block for an
// empty body. Stateless; any number of threads at once.
class PacketCipher
{
public:
    enum Mode : uint8_t
    {
        ModeEcb = 1,
        ModeCbc = 2,
        ModeCfb = 3
    };
    static constexpr int kFail = -1;
    static constexpr int kBadPadding = -7;
    static constexpr int kKeyBytes = 32;
    static constexpr size_t kBlock = 16;

    // The table every Encrypt/Decrypt by index uses. Without one they fail.
    static void InstallKeyTable(std::shared_ptr<const SvcKeyTable> table);
    static std::shared_ptr<const SvcKeyTable> KeyTable();
    // Loads the file named by TAVLO_SVC_KEYS, else default_keys.txt next to
    // the running program, and installs it. False (with error set) when the
    // file is missing or malformed; the previous table stays.
    static bool LoadDefaultKeyTable(std::string& error);
    static std::string DefaultKeyTablePath();

    // Output must hold length + 16 bytes. Result: bytes written, or negative.
    static int32_t Encrypt(uint8_t mode, uint16_t keyIndex, const uint8_t* in, size_t length, uint8_t* out);
    static int32_t Decrypt(uint8_t mode, uint16_t keyIndex, const uint8_t* in, size_t length, uint8_t* out);
    static int32_t EncryptWithKey(uint8_t mode, const uint8_t* key, size_t keyLength, const uint8_t* in,
                                  size_t length, uint8_t* out);
    static int32_t DecryptWithKey(uint8_t mode, const uint8_t* key, size_t keyLength, const uint8_t* in,
                                  size_t length, uint8_t* out);
    static uint16_t DefaultKeyIndex(uint8_t mode);
};
