// Pack + encrypt + decrypt + unpack of typical records, in bytes per second
// of packet, beside raw AES-256-CBC over the same number of bytes.
#include "cipher/PacketCipher.h"
#include "codec/PacketParser.h"
#include "task/mbFactory.h"

#include <ace/Message_Block.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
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

template <class T> void RoundTrip(benchmark::State& state, const T& record)
{
    LoadKeys();
    PacketParser& parser = PacketParser::Instance();
    imora::RecordRef<T> body(record);
    size_t packetBytes = 0;
    for (auto _ : state) {
        SPacket out;
        out.body = &body;
        ACE_Message_Block* wire = nullptr;
        if (parser.Pack(out, wire) != 0) {
            state.SkipWithError("pack failed");
            break;
        }
        packetBytes = wire->length();
        SPacket in;
        parser.LoadPacket(in, wire);
        imora::RecordBody<T> back;
        in.body = &back;
        if (parser.Unpack(in) != 0) {
            state.SkipWithError("unpack failed");
        }
        in.body = nullptr;
        mbFactory::instance()->free_block(wire);
        benchmark::DoNotOptimize(back.record);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packetBytes));
    state.counters["packet_bytes"] = static_cast<double>(packetBytes);
}

// Raw AES-256-CBC encrypt + decrypt of the same byte count, for scale.
void RawAes(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(state.range(0));
    const std::vector<uint8_t> key(32, 7), iv(16, 0);
    std::vector<uint8_t> in(bytes, 1), enc(bytes + 32), dec(bytes + 32);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n = 0, m = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data());
        EVP_EncryptUpdate(ctx, enc.data(), &n, in.data(), static_cast<int>(bytes));
        EVP_EncryptFinal_ex(ctx, enc.data() + n, &m);
        int d = 0, e = 0;
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data());
        EVP_DecryptUpdate(ctx, dec.data(), &d, enc.data(), n + m);
        EVP_DecryptFinal_ex(ctx, dec.data() + d, &e);
        benchmark::DoNotOptimize(dec.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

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

} // namespace

BENCHMARK_CAPTURE(RoundTrip, chat_message, Chat());
BENCHMARK_CAPTURE(RoundTrip, batch_of_20, BatchOf(20));
BENCHMARK_CAPTURE(RoundTrip, board_stroke_2000_points, StrokeOf(2000));
BENCHMARK(RawAes)->Arg(128)->Arg(1056)->Arg(4064);
