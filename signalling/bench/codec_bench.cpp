// Pack + encrypt + decrypt + unpack of typical records, beside raw
// AES-256-CBC (encrypt + decrypt) over the same number of bytes, in one run.
// After the runs, one line per record gives the codec's speed as a ratio to
// the raw cipher's (1.0: the codec costs nothing beyond the cipher), from the
// best CPU time of each benchmark; on a busy machine run it with
// --benchmark_repetitions=N.
#include "cipher/PacketCipher.h"
#include "codec/PacketParser.h"
#include "task/mbFactory.h"

#include <ace/Message_Block.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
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

template <class T> size_t PacketBytes(const T& record)
{
    imora::RecordRef<T> body(record);
    SPacket out;
    out.body = &body;
    ACE_Message_Block* wire = nullptr;
    if (PacketParser::Instance().Pack(out, wire) != 0) {
        std::fprintf(stderr, "pack failed\n");
        std::exit(1);
    }
    const size_t bytes = wire->length();
    mbFactory::instance()->free_block(wire);
    return bytes;
}

template <class T> void RoundTrip(benchmark::State& state, const T& record, size_t packetBytes)
{
    PacketParser& parser = PacketParser::Instance();
    imora::RecordRef<T> body(record);
    for (auto _ : state) {
        SPacket out;
        out.body = &body;
        ACE_Message_Block* wire = nullptr;
        if (parser.Pack(out, wire) != 0) {
            state.SkipWithError("pack failed");
            break;
        }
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
void RawAes(benchmark::State& state, size_t bytes)
{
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

struct Case
{
    std::string name;
    size_t packetBytes;
};

template <class T> Case Register(const std::string& name, const T& record)
{
    const size_t bytes = PacketBytes(record);
    benchmark::RegisterBenchmark(("RoundTrip/" + name).c_str(),
                                 [record, bytes](benchmark::State& s) { RoundTrip(s, record, bytes); });
    benchmark::RegisterBenchmark(("RawAes/" + name).c_str(),
                                 [bytes](benchmark::State& s) { RawAes(s, bytes); });
    return Case{name, bytes};
}

// The console table, and the best CPU time of every benchmark over its
// repetitions.
class BestTimes : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            const std::string name = run.run_name.str();
            const double ns = run.GetAdjustedCPUTime();
            auto it = best.find(name);
            if (it == best.end() || ns < it->second) {
                best[name] = ns;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

} // namespace

int main(int argc, char** argv)
{
    LoadKeys();
    const std::vector<Case> cases = {Register("chat_message", Chat()), Register("batch_of_20", BatchOf(20)),
                                     Register("board_stroke_2000_points", StrokeOf(2000))};
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    BestTimes reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\ncodec speed / raw AES-256-CBC speed over the same bytes (best CPU times):\n");
    for (const Case& c : cases) {
        const auto codec = reporter.best.find("RoundTrip/" + c.name);
        const auto raw = reporter.best.find("RawAes/" + c.name);
        if (codec == reporter.best.end() || raw == reporter.best.end() || codec->second <= 0) {
            continue;
        }
        std::printf("  %-26s %6zu bytes  %.2f\n", c.name.c_str(), c.packetBytes, raw->second / codec->second);
    }
    return 0;
}
