#include "cipher/PacketCipher.h"
#include "helpers/Bytes.h"

#include <QString>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <testsupport/TestEnv.h>
#include <vector>

using svctest::Hex;

namespace {

std::string DefaultTablePath()
{
    return std::string(IMORA_DEFAULT_KEYS);
}

class PacketCipherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        table_ = SvcKeyTable::Load(DefaultTablePath(), error);
        ASSERT_TRUE(table_) << error;
        PacketCipher::InstallKeyTable(table_);
    }
    void TearDown() override { PacketCipher::InstallKeyTable(nullptr); }

    // The same operation done by the library's standard PKCS#7 path.
    std::vector<uint8_t> Reference(uint8_t mode, int keyIndex, const std::vector<uint8_t>& in)
    {
        const uint8_t iv[16] = {};
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, mode == 1 ? EVP_aes_256_ecb() : EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const uint8_t*>(table_->entry(keyIndex).data()), iv);
        std::vector<uint8_t> out(in.size() + 16);
        int n = 0, m = 0;
        EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
        EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
        EVP_CIPHER_CTX_free(ctx);
        out.resize(static_cast<size_t>(n + m));
        return out;
    }

    std::shared_ptr<const SvcKeyTable> table_;
};

} // namespace

TEST(SvcKeyTable, FileFormat)
{
    std::string text = "# comment\n\n";
    for (int i = 0; i < 64; ++i) {
        char line[64];
        std::snprintf(line, sizeof(line), "{%08X-ABCD-ef01-2345-0123456789AB}\r\n", i);
        text += line;
    }
    std::string error;
    auto table = SvcKeyTable::Parse(text, "t", error);
    ASSERT_TRUE(table) << error;
    EXPECT_EQ(table->entry(63), "{0000003F-ABCD-ef01-2345-0123456789AB}");

    struct Bad
    {
        std::string text;
        const char* error;
    };
    const std::string line = "{00000000-0000-0000-0000-000000000000}\n";
    std::string sixtyThree;
    for (int i = 0; i < 63; ++i) {
        sixtyThree += line;
    }
    const Bad bad[] = {
        {sixtyThree, "key table t: 63 keys, 64 expected"},
        {sixtyThree + line + line, "key table t: 65 keys, 64 expected"},
        {sixtyThree + "{00000000-0000-0000-0000-00000000000G}\n",
         "key table t: line 64 is not a braced GUID"},
        {"00000000-0000-0000-0000-000000000000\n" + sixtyThree, "key table t: line 1 is not a braced GUID"},
        {"", "key table t: 0 keys, 64 expected"},
    };
    for (const Bad& b : bad) {
        std::string err;
        EXPECT_FALSE(SvcKeyTable::Parse(b.text, "t", err));
        EXPECT_EQ(err, b.error);
    }
    std::string err;
    EXPECT_FALSE(SvcKeyTable::Load("/nonexistent/keys.txt", err));
    EXPECT_EQ(err, "key table /nonexistent/keys.txt: cannot be read");
}

TEST(SvcKeyTable, DefaultPathIsASettingAndNeverFallsBackSilently)
{
    const std::string dir = testsupport::TempHome().toStdString();
    const std::string broken = dir + "/broken_keys.txt";
    std::ofstream(broken) << "{not a key}\n";
    setenv("TAVLO_SVC_KEYS", broken.c_str(), 1);
    EXPECT_EQ(PacketCipher::DefaultKeyTablePath(), broken);
    std::string error;
    EXPECT_FALSE(PacketCipher::LoadDefaultKeyTable(error));
    EXPECT_EQ(error, "key table " + broken + ": line 1 is not a braced GUID");
    EXPECT_FALSE(PacketCipher::KeyTable());
    uint8_t out[32];
    EXPECT_LT(PacketCipher::Encrypt(2, 10, reinterpret_cast<const uint8_t*>("abc"), 3, out), 0);

    setenv("TAVLO_SVC_KEYS", DefaultTablePath().c_str(), 1);
    EXPECT_TRUE(PacketCipher::LoadDefaultKeyTable(error)) << error;
    EXPECT_TRUE(PacketCipher::KeyTable());
    unsetenv("TAVLO_SVC_KEYS");
    PacketCipher::InstallKeyTable(nullptr);
}

TEST_F(PacketCipherTest, RoundTripsEveryLengthAndMatchesStandardPadding)
{
    for (uint8_t mode : {uint8_t{1}, uint8_t{2}}) {
        for (size_t len = 0; len <= 64; ++len) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " length " << len);
            std::vector<uint8_t> in(len);
            for (size_t i = 0; i < len; ++i) {
                in[i] = static_cast<uint8_t>(i * 7 + 1);
            }
            std::vector<uint8_t> enc(len + 16);
            const int32_t n = PacketCipher::Encrypt(mode, 10, in.data(), len, enc.data());
            ASSERT_EQ(n, len == 0 ? 0 : static_cast<int32_t>((len / 16 + 1) * 16));
            enc.resize(static_cast<size_t>(n));
            if (len > 0) {
                EXPECT_EQ(enc, Reference(mode, 10, in));
            }
            // In place, as a packet's body is enciphered where it was packed.
            std::vector<uint8_t> inPlace(in);
            inPlace.resize(len + 16, 0xEE);
            ASSERT_EQ(PacketCipher::Encrypt(mode, 10, inPlace.data(), len, inPlace.data()), n);
            inPlace.resize(static_cast<size_t>(n));
            EXPECT_EQ(inPlace, enc);
            std::vector<uint8_t> dec(enc.size() + 16);
            ASSERT_EQ(PacketCipher::Decrypt(mode, 10, enc.data(), enc.size(), dec.data()),
                      static_cast<int32_t>(len));
            dec.resize(len);
            EXPECT_EQ(dec, in);
        }
    }
}

TEST_F(PacketCipherTest, PaddingBlocks)
{
    const uint8_t key[32] = {1, 2, 3};
    auto rawDecrypt = [&](const std::vector<uint8_t>& enc) {
        std::vector<uint8_t> out(enc.size());
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        const uint8_t iv[16] = {};
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int n = 0;
        EVP_DecryptUpdate(ctx, out.data(), &n, enc.data(), static_cast<int>(enc.size()));
        EVP_CIPHER_CTX_free(ctx);
        return out;
    };
    std::vector<uint8_t> in13(13, 0x41), in16(16, 0x42);
    std::vector<uint8_t> enc(48);
    ASSERT_EQ(PacketCipher::EncryptWithKey(2, key, 32, in13.data(), 13, enc.data()), 16);
    auto plain = rawDecrypt(std::vector<uint8_t>(enc.begin(), enc.begin() + 16));
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 13, plain.end()), std::vector<uint8_t>(3, 3));

    ASSERT_EQ(PacketCipher::EncryptWithKey(2, key, 32, in16.data(), 16, enc.data()), 32);
    plain = rawDecrypt(std::vector<uint8_t>(enc.begin(), enc.begin() + 32));
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 16, plain.end()), std::vector<uint8_t>(16, 0x10));

    // A short key is filled up with zero bytes.
    ASSERT_EQ(PacketCipher::EncryptWithKey(2, key, 3, in13.data(), 13, enc.data()), 16);
    plain = rawDecrypt(std::vector<uint8_t>(enc.begin(), enc.begin() + 16));
    EXPECT_EQ(plain[0], 0x41);
}

TEST_F(PacketCipherTest, FailureTable)
{
    const uint8_t key[32] = {9};
    auto encryptBlock = [&](const std::vector<uint8_t>& plain) {
        // One raw block with chosen padding bytes.
        std::vector<uint8_t> out(16);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        const uint8_t iv[16] = {};
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int n = 0;
        EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), 16);
        EVP_CIPHER_CTX_free(ctx);
        return out;
    };
    std::vector<uint8_t> out(64);
    std::vector<uint8_t> block(16, 0x55);

    block[15] = 17;
    EXPECT_EQ(PacketCipher::DecryptWithKey(2, key, 32, encryptBlock(block).data(), 16, out.data()), -7);
    block[15] = 0;
    EXPECT_EQ(PacketCipher::DecryptWithKey(2, key, 32, encryptBlock(block).data(), 16, out.data()), 16);
    block[15] = 3; // last three bytes must all be 03
    EXPECT_EQ(PacketCipher::DecryptWithKey(2, key, 32, encryptBlock(block).data(), 16, out.data()), -7);
    block[14] = 3;
    block[13] = 3;
    EXPECT_EQ(PacketCipher::DecryptWithKey(2, key, 32, encryptBlock(block).data(), 16, out.data()), 13);

    // Every padding length, with each of its bytes wrong in turn, and the
    // byte before it (the body's) free.
    for (uint8_t pad = 1; pad <= 16; ++pad) {
        SCOPED_TRACE(testing::Message() << "padding " << int(pad));
        std::vector<uint8_t> padded(16, 0x55);
        std::fill(padded.end() - pad, padded.end(), pad);
        EXPECT_EQ(PacketCipher::DecryptWithKey(2, key, 32, encryptBlock(padded).data(), 16, out.data()),
                  16 - pad);
        if (pad < 16) {
            std::vector<uint8_t> before = padded;
            before[15 - pad] = pad;
            EXPECT_EQ(PacketCipher::DecryptWithKey(2, key, 32, encryptBlock(before).data(), 16, out.data()),
                      16 - pad);
        }
        for (int wrong = 16 - pad; wrong < 15; ++wrong) {
            std::vector<uint8_t> broken = padded;
            broken[static_cast<size_t>(wrong)] ^= 0x40;
            EXPECT_EQ(PacketCipher::DecryptWithKey(2, key, 32, encryptBlock(broken).data(), 16, out.data()),
                      -7)
                << "byte " << wrong;
        }
    }

    const std::vector<uint8_t> seventeen(17, 1);
    EXPECT_EQ(PacketCipher::DecryptWithKey(2, key, 32, seventeen.data(), 17, out.data()), -7);

    const uint8_t one[1] = {1};
    EXPECT_EQ(PacketCipher::Encrypt(2, 63, one, 1, out.data()), 16);
    EXPECT_EQ(PacketCipher::Encrypt(2, 64, one, 1, out.data()), -1);
    EXPECT_EQ(PacketCipher::Decrypt(2, 64, out.data(), 16, out.data()), -1);

    // Mode 3 is a mode number, but only an empty body passes; mode 0 never.
    EXPECT_EQ(PacketCipher::Encrypt(3, 10, one, 1, out.data()), -1);
    EXPECT_EQ(PacketCipher::Decrypt(3, 10, out.data(), 16, out.data()), -1);
    EXPECT_EQ(PacketCipher::Encrypt(3, 10, one, 0, out.data()), 0);
    EXPECT_EQ(PacketCipher::Decrypt(3, 10, out.data(), 0, out.data()), 0);
    for (uint8_t mode : {uint8_t{0}, uint8_t{4}, uint8_t{255}}) {
        EXPECT_EQ(PacketCipher::Encrypt(mode, 10, one, 0, out.data()), -1);
        EXPECT_EQ(PacketCipher::Decrypt(mode, 10, out.data(), 0, out.data()), -1);
    }
    EXPECT_EQ(PacketCipher::DefaultKeyIndex(1), 10);
    EXPECT_EQ(PacketCipher::DefaultKeyIndex(2), 10);
}

TEST_F(PacketCipherTest, KeysComeFromTheTableEntryAsStored)
{
    const std::string entry = table_->entry(5);
    ASSERT_EQ(entry.size(), 38u);
    const std::vector<uint8_t> in(20, 0x33);
    std::vector<uint8_t> a(48), b(48);
    ASSERT_EQ(PacketCipher::Encrypt(1, 5, in.data(), in.size(), a.data()), 32);
    ASSERT_EQ(PacketCipher::EncryptWithKey(1, reinterpret_cast<const uint8_t*>(entry.data()), 32, in.data(),
                                           in.size(), b.data()),
              32);
    EXPECT_EQ(a, b);
    // The opening brace and the next 31 characters: the closing brace and
    // the last digits do not matter.
    std::string changed = entry;
    changed[37] = ')';
    changed[36] = '0';
    ASSERT_EQ(PacketCipher::EncryptWithKey(1, reinterpret_cast<const uint8_t*>(changed.data()), 32, in.data(),
                                           in.size(), b.data()),
              32);
    EXPECT_EQ(a, b);
}

// Each thread keeps the table and keyed contexts from packet to packet: a
// table installed later still takes effect with the next packet, and a
// packet enciphered in place gives the same bytes.
TEST_F(PacketCipherTest, ANewTableTakesEffectAtTheNextPacket)
{
    std::vector<uint8_t> in(100);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    auto encrypt = [&in](std::vector<uint8_t>& out) {
        out.assign(in.size() + 16, 0);
        const int32_t n = PacketCipher::Encrypt(2, 7, in.data(), in.size(), out.data());
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return n;
    };
    std::vector<uint8_t> first;
    ASSERT_EQ(encrypt(first), 112);
    EXPECT_EQ(first, Reference(2, 7, in));

    std::vector<uint8_t> inPlace = in;
    inPlace.resize(in.size() + 16);
    ASSERT_EQ(PacketCipher::Encrypt(2, 7, inPlace.data(), in.size(), inPlace.data()), 112);
    inPlace.resize(112);
    EXPECT_EQ(inPlace, first);

    std::string text;
    for (int i = 0; i < 64; ++i) {
        char line[64];
        std::snprintf(line, sizeof(line), "{%08X-1111-2222-3333-444455556666}\n", i * 977);
        text += line;
    }
    std::string error;
    const auto original = table_;
    table_ = SvcKeyTable::Parse(text, "test", error);
    ASSERT_TRUE(table_) << error;
    PacketCipher::InstallKeyTable(table_);
    std::vector<uint8_t> second;
    ASSERT_EQ(encrypt(second), 112);
    EXPECT_NE(second, first);
    EXPECT_EQ(second, Reference(2, 7, in));
    std::vector<uint8_t> back(second.size());
    ASSERT_EQ(PacketCipher::Decrypt(2, 7, second.data(), second.size(), back.data()), 100);
    back.resize(in.size());
    EXPECT_EQ(back, in);

    table_ = original;
    PacketCipher::InstallKeyTable(table_);
    std::vector<uint8_t> third;
    ASSERT_EQ(encrypt(third), 112);
    EXPECT_EQ(third, first);
}

// A thread's contexts stay keyed from call to call: a call by table index
// after one with another key, another index, or a failure still enciphers
// (and deciphers) with its own key.
TEST_F(PacketCipherTest, EachCallUsesItsOwnKeyWhateverCameBefore)
{
    const std::vector<uint8_t> in(40, 0x5A);
    const std::string other = "{0BADC0DE-1111-2222-3333-444455556666}";
    struct Step
    {
        int keyIndex; // -1: the explicit key `other`; -2: a call that fails
        uint8_t mode;
    };
    const Step steps[] = {{7, 2}, {-1, 2}, {7, 2}, {8, 2}, {7, 2}, {-2, 2}, {7, 2},
                          {7, 1}, {-1, 1}, {7, 1}, {9, 2}, {9, 1}, {7, 2}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.keyIndex) + " in mode " + std::to_string(step.mode));
        std::vector<uint8_t> out(in.size() + 16);
        std::vector<uint8_t> back(out.size());
        if (step.keyIndex == -2) {
            // Not a whole number of blocks: refused, the context left as is.
            EXPECT_LT(PacketCipher::Decrypt(step.mode, 7, in.data(), 17, back.data()), 0);
            continue;
        }
        const bool own = step.keyIndex == -1;
        const auto* key = reinterpret_cast<const uint8_t*>(other.data());
        const int32_t n =
            own ? PacketCipher::EncryptWithKey(step.mode, key, 32, in.data(), in.size(), out.data())
                : PacketCipher::Encrypt(step.mode, static_cast<uint16_t>(step.keyIndex), in.data(), in.size(),
                                        out.data());
        ASSERT_EQ(n, 48);
        out.resize(48);
        if (!own) {
            EXPECT_EQ(out, Reference(step.mode, step.keyIndex, in));
        }
        const int32_t m = own ? PacketCipher::DecryptWithKey(step.mode, key, 32, out.data(), 48, back.data())
                              : PacketCipher::Decrypt(step.mode, static_cast<uint16_t>(step.keyIndex),
                                                      out.data(), 48, back.data());
        ASSERT_EQ(m, 40);
        back.resize(40);
        EXPECT_EQ(back, in);
        if (own) {
            // Never the table's key 7, whichever was held before.
            EXPECT_NE(out, Reference(step.mode, 7, in));
        }
    }
}
