#include "utils/AESDecoder.h"

#include "log/LogManager.h"
#include "utils/LateCrypto.h"
#include "utils/OpenSslThreadEnd.h"

#include <cstring>
#include <memory>

namespace {

constexpr int kBlock = 16;

const EVP_CIPHER* CipherFor(int keyLength)
{
    switch (keyLength) {
    case 16:
        return EVP_aes_128_ecb();
    case 24:
        return EVP_aes_192_ecb();
    default:
        return EVP_aes_256_ecb();
    }
}

// Runs whole blocks through the cipher; the buffers hold length bytes.
bool RunBlocks(bool encrypt, const QByteArray& key, const unsigned char* in, int length, unsigned char* out)
{
    openssl_threads::FreeStateWhenThreadEnds();
    const auto freeContext = EVP_CIPHER_CTX_free;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(freeContext)> ctx(EVP_CIPHER_CTX_new(), freeContext);
    if (!ctx) {
        return false;
    }
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    if (EVP_CipherInit_ex(ctx.get(), CipherFor(key.size()), nullptr, keyBytes, nullptr, encrypt ? 1 : 0) !=
        1) {
        return false;
    }
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out, &written, in, length) != 1) {
        return false;
    }
    int tail = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &tail) != 1) {
        return false;
    }
    return written + tail == length;
}

} // namespace

QByteArray AESDecoder::MakeKey(const QByteArray& passphrase)
{
    QByteArray key = passphrase.left(32);
    const int size = key.size() <= 16 ? 16 : (key.size() <= 24 ? 24 : 32);
    key.append(QByteArray(size - key.size(), '\0'));
    return key;
}

bool AESDecoder::AESEncode(const unsigned char* input, int length, const char* passphrase,
                           unsigned char** output, int* outLength)
{
    if (input == nullptr || length <= 0 || passphrase == nullptr || output == nullptr ||
        outLength == nullptr) {
        return false;
    }
    const int rounded = (length + kBlock - 1) / kBlock * kBlock;
    std::unique_ptr<unsigned char[]> plain(new unsigned char[rounded]());
    std::memcpy(plain.get(), input, static_cast<size_t>(length));
    std::unique_ptr<unsigned char[]> cipher(new unsigned char[rounded]());
    if (!RunBlocks(true, MakeKey(QByteArray(passphrase)), plain.get(), rounded, cipher.get())) {
        QZ_LOG(LogLevel::Error, "cipher failed");
        return false;
    }
    *output = cipher.release();
    *outLength = rounded;
    return true;
}

bool AESDecoder::AESDecode(const unsigned char* input, int length, const char* passphrase,
                           unsigned char** output, int* outLength)
{
    if (input == nullptr || length <= 0 || passphrase == nullptr || output == nullptr ||
        outLength == nullptr) {
        return false;
    }
    const int whole = length / kBlock * kBlock;
    if (whole == 0) {
        return false;
    }
    std::unique_ptr<unsigned char[]> plain(new unsigned char[whole + 1]());
    if (!RunBlocks(false, MakeKey(QByteArray(passphrase)), input, whole, plain.get())) {
        QZ_LOG(LogLevel::Error, "cipher failed");
        return false;
    }
    *output = plain.release();
    *outLength = whole;
    return true;
}

QByteArray AESDecoder::Encrypt(const QByteArray& plain, const QByteArray& passphrase)
{
    unsigned char* out = nullptr;
    int outLength = 0;
    AESDecoder coder;
    if (!coder.AESEncode(reinterpret_cast<const unsigned char*>(plain.constData()), plain.size(),
                         passphrase.constData(), &out, &outLength)) {
        return QByteArray();
    }
    QByteArray result(reinterpret_cast<const char*>(out), outLength);
    Free(out);
    return result;
}

QByteArray AESDecoder::Decrypt(const QByteArray& cipher, const QByteArray& passphrase)
{
    unsigned char* out = nullptr;
    int outLength = 0;
    AESDecoder coder;
    if (!coder.AESDecode(reinterpret_cast<const unsigned char*>(cipher.constData()), cipher.size(),
                         passphrase.constData(), &out, &outLength)) {
        return QByteArray();
    }
    QByteArray result(reinterpret_cast<const char*>(out), outLength);
    Free(out);
    return result;
}
