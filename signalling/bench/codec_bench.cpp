// Pack + encrypt + decrypt + unpack of typical records, beside raw
// AES-256-CBC encrypt + decrypt of exactly the bytes the codec enciphers
// (the packed body; the header and trailer go in the clear), keyed once as
// the codec keeps its keyed contexts per thread, the IV set per packet, in
// turns: the codec's speed over the body's bytes as a ratio to the raw
// cipher's (1.0: the codec costs nothing beyond the cipher; goal at least
// 0.6 for a chat message, 0.85 for the longer bodies).
#include "cipher/PacketCipher.h"
#include "codec/ByteStream.h"
#include "codec/PacketParser.h"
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

namespace bench {

struct ChatMsg
{
    int64_t msgId = 0;
    int32_t value = 0;
    std::wstring text1;
    std::wstring text2;
};
IMORA_RECORD(ChatMsg, "CChatMsg", 0x120010, "GWss", &ChatMsg::msgId, &ChatMsg::value, &ChatMsg::text1,
             &ChatMsg::text2);

struct Item
{
    int64_t msgId = 0;
    int32_t value = 0;
    int64_t senderId = 0;
    std::string text1;
    std::string text2;
};
IMORA_RECORD(Item, "CBatchChatMsg::CMsgItem", 0, "GWGss", &Item::msgId, &Item::value, &Item::senderId,
             &Item::text1, &Item::text2);
struct Batch
{
    int32_t value = 0;
    std::vector<Item> items;
};
IMORA_RECORD(Batch, "CBatchChatMsg", 0x120012, "WWvx", &Batch::value, imora::Count(), &Batch::items);

struct Stroke
{
    int64_t classId = 0;
    std::vector<int16_t> points;
};
IMORA_RECORD(Stroke, "CBoardStroke", 0x130020, "GWvh", &Stroke::classId, imora::Count(), &Stroke::points);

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

// The packed body's bytes, the part of the packet the codec enciphers: the
// wire's cipher text deciphered once.
template <class T> size_t BodyBytes(const T& record)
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
    ACE_Message_Block cipherText(wire->rd_ptr() + imora::kHeadBytes, wire->length() - imora::kHeadBytes - 1);
    cipherText.wr_ptr(cipherText.size());
    ACE_Message_Block* plain = parser.DecryptBody(out.head.cipher_mode, out.head.key_index, &cipherText);
    mbFactory::instance()->free_block(wire);
    if (plain == nullptr) {
        std::fprintf(stderr, "the packet's body did not decipher\n");
        std::exit(1);
    }
    const size_t bytes = plain->length();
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

template <class T> double RoundTrip(const T& record, size_t bodyBytes)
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
        SPacket in;
        parser.LoadPacket(in, wire);
        imora::RecordBody<T> back;
        in.body = &back;
        const bool ok = parser.Unpack(in) == 0;
        in.body = nullptr;
        mbFactory::instance()->free_block(wire);
        benchmark::DoNotOptimize(back.record);
        return ok;
    });
}

// Raw AES-256-CBC encrypt + decrypt of the body's bytes, for scale: one
// context each way keyed once, the IV set again for every packet.
class RawAes
{
public:
    explicit RawAes(size_t bytes)
        : m_bytes(bytes), m_in(bytes, 1), m_enc(bytes + 32), m_dec(bytes + 32),
          m_encCtx(EVP_CIPHER_CTX_new()), m_decCtx(EVP_CIPHER_CTX_new())
    {
        m_ready = m_encCtx != nullptr && m_decCtx != nullptr &&
                  EVP_EncryptInit_ex(m_encCtx, EVP_aes_256_cbc(), nullptr, m_key.data(), m_iv.data()) == 1 &&
                  EVP_DecryptInit_ex(m_decCtx, EVP_aes_256_cbc(), nullptr, m_key.data(), m_iv.data()) == 1;
    }
    ~RawAes()
    {
        EVP_CIPHER_CTX_free(m_encCtx);
        EVP_CIPHER_CTX_free(m_decCtx);
    }
    RawAes(const RawAes&) = delete;
    RawAes& operator=(const RawAes&) = delete;

    double Round()
    {
        if (!m_ready) {
            return -1.0;
        }
        return MegabytesPerSecond(m_bytes, [this]() {
            int n = 0, m = 0;
            int d = 0, e = 0;
            const bool ok =
                EVP_EncryptInit_ex(m_encCtx, nullptr, nullptr, nullptr, m_iv.data()) == 1 &&
                EVP_EncryptUpdate(m_encCtx, m_enc.data(), &n, m_in.data(), static_cast<int>(m_bytes)) == 1 &&
                EVP_EncryptFinal_ex(m_encCtx, m_enc.data() + n, &m) == 1 &&
                EVP_DecryptInit_ex(m_decCtx, nullptr, nullptr, nullptr, m_iv.data()) == 1 &&
                EVP_DecryptUpdate(m_decCtx, m_dec.data(), &d, m_enc.data(), n + m) == 1 &&
                EVP_DecryptFinal_ex(m_decCtx, m_dec.data() + d, &e) == 1 && size_t(d + e) == m_bytes;
            benchmark::DoNotOptimize(m_dec.data());
            return ok;
        });
    }

private:
    size_t m_bytes;
    std::vector<uint8_t> m_key = std::vector<uint8_t>(32, 7);
    std::vector<uint8_t> m_iv = std::vector<uint8_t>(16, 0);
    std::vector<uint8_t> m_in;
    std::vector<uint8_t> m_enc;
    std::vector<uint8_t> m_dec;
    EVP_CIPHER_CTX* m_encCtx;
    EVP_CIPHER_CTX* m_decCtx;
    bool m_ready = false;
};

bench::ChatMsg Chat()
{
    bench::ChatMsg m;
    m.msgId = 123456789;
    m.value = 3;
    m.text1 = L"\u8001\u5E08\u597D, see you at the break";
    m.text2 = L"{\"font\":\"default\"}";
    return m;
}

bench::Batch BatchOf(int n)
{
    bench::Batch b;
    b.value = 1;
    for (int i = 0; i < n; ++i) {
        b.items.push_back(bench::Item{i, 5, 1000 + i, "message text number " + std::to_string(i), ""});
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

// The codec beside the raw cipher over the body's bytes, in turns.
template <class T> int Compare(const std::string& name, const T& record, double goal)
{
    const size_t bytes = BodyBytes(record);
    auto raw = std::make_shared<RawAes>(bytes);
    benchturns::Measure measure;
    measure.title = "codec round trip of " + name + " (" + std::to_string(bytes) +
                    "-byte body) beside raw AES-256-CBC over the body, keyed once";
    measure.unit = "MB/s";
    measure.a = {"pack, encrypt, decrypt, unpack", [record, bytes]() { return RoundTrip(record, bytes); }};
    measure.b = {"raw AES-256-CBC", [raw]() { return raw->Round(); }};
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
    int code = Compare("a chat message", Chat(), 0.6);
    code = benchturns::Worst(code, Compare("a batch of 20 chat items", BatchOf(20), 0.85));
    code = benchturns::Worst(code, Compare("a board stroke of 2000 points", StrokeOf(2000), 0.85));
    return code;
}
