// Pack + encrypt + decrypt + unpack of typical records, beside the cipher as
// the codec calls it over exactly the bytes it enciphers (the padded body;
// the header and trailer go in the clear): AES-256-CBC without the
// library's padding, one context each way keyed once with the zero IV and
// carrying its chain from packet to packet, one EVP_CipherUpdate each way
// per packet. Both sides end with the body back in the clear (the codec's
// loaded into a packet made and ended as the framing does, SPacket::Create
// and release, and unpacked into the record a receiver takes and given back
// after it, as the managers' unpack and delivery do: imora::KeptRecord).
// In turns: the codec's speed over the body's bytes as a ratio to the bare
// cipher's (1.0: the codec costs nothing beyond its cipher calls; goal at
// least 0.5 for a chat message, 0.6 for a batch of 20 chat items, 0.85 for
// a board stroke); a miss fails.
#include "cipher/PacketCipher.h"
#include "codec/ByteStream.h"
#include "codec/PacketParser.h"
#include "imora/ChatRecords.h"
#include "imora/KeptRecord.h"
#include "task/mbFactory.h"
#include "testsupport/Turns.h"

#include <ace/Message_Block.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <openssl/evp.h>
#include <string>
#include <vector>

// The chat message is sent as the wire's CChatMsg and received as the
// client's own TChatMsg, which its sinks are handed; the batch is the
// client's TBatchChatMsg (texts UTF-8, as on the wire).
namespace bench {

struct Stroke
{
    int64_t classId = 0;
    std::vector<int16_t> points;
};
IMORA_RECORD(Stroke, "CBoardStroke", 0x130020, &Stroke::classId, imora::Count<uint32_t>(),
             imora::As<int16_t>(&Stroke::points));

} // namespace bench

namespace {

void LoadKeys()
{
    std::string error;
    auto table = SvcKeyTable::Load(IMORA_DEFAULT_KEYS, error);
    if (!table) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    PacketCipher::InstallKeyTable(table);
}

// The packed body's bytes and the cipher text's (the body padded), the part
// of the packet the codec enciphers: the wire's cipher text deciphered once.
struct Body
{
    size_t plain = 0;
    size_t cipher = 0;
};
template <class T> Body BodyBytes(const T& record)
{
    imora::RecordRef<T> body(record);
    SPacket out;
    out.body = &body;
    ACE_Message_Block* wire = nullptr;
    PacketParser& parser = PacketParser::Instance();
    if (parser.Pack(out, wire) != 0) {
        std::fprintf(stderr, "pack failed\n");
        std::exit(1);
    }
    if (out.head.cipher_mode != PacketCipher::ModeCbc) {
        std::fprintf(stderr, "the codec enciphers in mode %d, the bare side in CBC\n",
                     int(out.head.cipher_mode));
        std::exit(1);
    }
    ACE_Message_Block cipherText(wire->rd_ptr() + imora::kHeadBytes, wire->length() - imora::kHeadBytes - 1);
    cipherText.wr_ptr(cipherText.size());
    Body bytes;
    bytes.cipher = cipherText.length();
    ACE_Message_Block* plain = parser.DecryptBody(out.head.cipher_mode, out.head.key_index, &cipherText);
    mbFactory::instance()->free_block(wire);
    if (plain == nullptr) {
        std::fprintf(stderr, "the packet's body did not decipher\n");
        std::exit(1);
    }
    bytes.plain = plain->length();
    mbFactory::instance()->free_block(plain);
    return bytes;
}

using Clock = std::chrono::steady_clock;

// One round of a side: the operation repeated for a few milliseconds, as
// megabytes a second over the body's bytes.
template <class F> double MegabytesPerSecond(size_t bytes, F&& once)
{
    constexpr int kBatch = 64;
    const auto started = Clock::now();
    const auto until = started + std::chrono::milliseconds(5);
    long done = 0;
    auto now = started;
    do {
        for (int i = 0; i < kBatch; ++i) {
            if (!once()) {
                return -1.0;
            }
        }
        done += kBatch;
        now = Clock::now();
    } while (now < until);
    const double seconds = std::chrono::duration<double>(now - started).count();
    return static_cast<double>(done) * static_cast<double>(bytes) / seconds / 1e6;
}

// T is sent, R received (the client reads some records into a type of its
// own with the same body).
template <class T, class R = T> double RoundTrip(const T& record, size_t bodyBytes)
{
    PacketParser& parser = PacketParser::Instance();
    imora::RecordRef<T> body(record);
    return MegabytesPerSecond(bodyBytes, [&]() {
        SPacket out;
        out.body = &body;
        ACE_Message_Block* wire = nullptr;
        if (parser.Pack(out, wire) != 0) {
            return false;
        }
        // Received as the framing receives it: a packet made with Create,
        // ended with release.
        SPacket* in = SPacket::Create();
        if (in == nullptr) {
            mbFactory::instance()->free_block(wire);
            return false;
        }
        parser.LoadPacket(*in, wire);
        R* back = imora::KeptRecord<R>::Take();
        if (back == nullptr) {
            in->release();
            mbFactory::instance()->free_block(wire);
            return false;
        }
        imora::RecordRef<R> into(*back);
        in->ownsBody = 0;
        in->body = &into;
        const bool ok = parser.Unpack(*in) == 0;
        in->body = nullptr;
        in->release();
        mbFactory::instance()->free_block(wire);
        benchmark::DoNotOptimize(*back);
        imora::KeptRecord<R>::Give(back);
        return ok;
    });
}

// The codec's cipher calls alone over the cipher text's bytes, as
// PacketCipher makes them: a context each way made once without padding,
// keyed once with the zero IV, one EVP_CipherUpdate each way per packet, the
// CBC chain carried on. Speed over the plain body's bytes, as the codec's.
class BareCipher
{
public:
    explicit BareCipher(Body bytes)
        : m_bytes(bytes), m_in(bytes.cipher, 1), m_enc(bytes.cipher), m_dec(bytes.cipher),
          m_encCtx(EVP_CIPHER_CTX_new()), m_decCtx(EVP_CIPHER_CTX_new())
    {
        m_ready = bytes.cipher % 16 == 0 && Make(m_encCtx, 1) && Make(m_decCtx, 0);
    }
    ~BareCipher()
    {
        EVP_CIPHER_CTX_free(m_encCtx);
        EVP_CIPHER_CTX_free(m_decCtx);
    }
    BareCipher(const BareCipher&) = delete;
    BareCipher& operator=(const BareCipher&) = delete;

    double Round()
    {
        if (!m_ready) {
            return -1.0;
        }
        const int length = static_cast<int>(m_bytes.cipher);
        return MegabytesPerSecond(m_bytes.plain, [this, length]() {
            int n = 0;
            int d = 0;
            const bool ok = EVP_CipherUpdate(m_encCtx, m_enc.data(), &n, m_in.data(), length) == 1 &&
                            EVP_CipherUpdate(m_decCtx, m_dec.data(), &d, m_enc.data(), n) == 1 && d == length;
            benchmark::DoNotOptimize(m_dec.data());
            return ok;
        });
    }

private:
    bool Make(EVP_CIPHER_CTX* ctx, int encrypt)
    {
        const uint8_t iv[16] = {};
        return ctx != nullptr &&
               EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, nullptr, nullptr, encrypt) == 1 &&
               EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
               EVP_CipherInit_ex(ctx, nullptr, nullptr, m_key.data(), iv, encrypt) == 1;
    }

    Body m_bytes;
    std::vector<uint8_t> m_key = std::vector<uint8_t>(32, 7);
    std::vector<uint8_t> m_in;
    std::vector<uint8_t> m_enc;
    std::vector<uint8_t> m_dec;
    EVP_CIPHER_CTX* m_encCtx;
    EVP_CIPHER_CTX* m_decCtx;
    bool m_ready = false;
};

CChatMsg Chat()
{
    CChatMsg m;
    m.msgId = 123456789;
    m.value = 3;
    m.text1 = u8"\u8001\u5E08\u597D, see you at the break";
    m.text2 = "{\"font\":\"default\"}";
    return m;
}

TBatchChatMsg BatchOf(int n)
{
    TBatchChatMsg b;
    b.batchValue = 1;
    for (int i = 0; i < n; ++i) {
        b.items.push_back(ChatBatchItem{i, 5, 1000 + i, "message text number " + std::to_string(i), ""});
    }
    return b;
}

bench::Stroke StrokeOf(int points)
{
    bench::Stroke s;
    s.classId = 42;
    for (int i = 0; i < points; ++i) {
        s.points.push_back(static_cast<int16_t>(i * 3));
    }
    return s;
}

// The codec beside its bare cipher calls over the body's bytes, in turns.
template <class T, class R = T> int Compare(const std::string& name, const T& record, double goal)
{
    const Body bytes = BodyBytes(record);
    auto bare = std::make_shared<BareCipher>(bytes);
    benchturns::Measure measure;
    measure.title = "codec round trip of " + name + " (" + std::to_string(bytes.plain) + "-byte body, " +
                    std::to_string(bytes.cipher) + " enciphered) beside its AES-256-CBC calls alone";
    measure.unit = "MB/s";
    const size_t plain = bytes.plain;
    measure.a = {"pack, encrypt, decrypt, unpack",
                 [record, plain]() { return RoundTrip<T, R>(record, plain); }};
    measure.b = {"one EVP_CipherUpdate each way", [bare]() { return bare->Round(); }};
    measure.goal = benchturns::AtLeast(goal);
    measure.rounds = 41;
    measure.warmUp = 5;
    return benchturns::Run(measure);
}

} // namespace

int main()
{
    LoadKeys();
    // A chat message's body is a few cipher blocks: packing its record
    // weighs more beside them than beside a long body's.
    int code = Compare<CChatMsg, TChatMsg>("a chat message", Chat(), 0.5);
    code = benchturns::Worst(code, Compare("a batch of 20 chat items", BatchOf(20), 0.6));
    code = benchturns::Worst(code, Compare("a board stroke of 2000 points", StrokeOf(2000), 0.85));
    return code;
}
