// The processor cost of a one-to-four class: the teacher's and the three
// students' QZClient in the seed one-to-four class, each client's processor
// time with every process that belongs to it over a window of 60 s, against
// a bare pipeline per client doing that client's media work over the same
// window.
//
// No member has chosen a decoration: the stand-in's catalogue offers its
// stickers without its automatic crown (which the room puts on every
// member's own camera as it opens; the bare side draws none), so the
// clients' face detectors rest as they do for a user who chose none, and a
// round in which a client was handed a decoration is refused.
//
// Both sides encode the same pictures, made before either runs and read
// from one file: the cameras' drawn face under each picture's counter
// blocks, 640x480 I420 (cpubench::MakeFrames). A client's camera shows them
// in turn at 15 frames a second (drawing its own counter over them); the
// client encodes them and its microphone's tone, sends both, decodes the
// three others', and ends each picture it makes or receives painted in its
// tile (its own in its own, each other's in theirs), with all its room and
// class work besides. A bare pipeline per client does that media work and
// nothing else, and ends where the client ends. Its encoder is ours
// (bare_encoder), as the engine's two threads: on one, the same file read
// at the same rate, the counter drawn over each picture, each converted to
// the client's own tile's size and BGRA as the engine does for its preview
// and coded as the engine codes the camera (x264, ultrafast, zero latency,
// one thread, 800 kbit/s, a key frame every 4 s); on the other, every 10
// ms, the microphone's tone coded as the engine codes it (libopus itself,
// 16 kHz mono, voip, 24 kbit/s). Its stream goes to three bare decoders of
// ours (bare_decoder), each decoding each picture with libavcodec's H.264
// decoder on one thread and converting it to the size of one of the
// client's three tiles of the others and to BGRA, and decoding each voice
// with libopus at 16 kHz mono, as the engine does for playout. The encoder
// and each decoder paint each picture in a plain window of their tile's
// size on the clients' platform (offscreen or the display), the GUI thread
// woken once per new picture as a tile's is; a hidden tile is painted by
// neither side. Nothing a client draws over its tiles (bars, names) is
// drawn. The stream goes as a client's does (cpubench::SharedWindow): each
// coded frame as it is made, in loopback datagrams of at most the engine's
// fragment size, to a relay that sends each on to the decoders, each
// reading a datagram at a time from its own socket; the relay is this
// program, counted on neither side, as the stand-in's relay is no client's.
// (ffmpeg's own commands ran slice threads a client does not and decoded at
// 48 kHz; through pipes and tee the decoders took several frames in one
// read and tee's copying was counted against the pipeline.) The four
// pipelines run at once, as the four clients do, and while the class runs:
// once both sides run and have settled, each side is read the same way from
// /proc over one and the same window (a shared machine drifts from one
// minute to the next; in windows one after the other the drift fell on one
// side alone). Prints where each side's time goes, per thread (the bare
// windows' threads apart, and each client against its pipeline without
// them, as information), and judges each client against its whole pipeline
// (goal: at most 1.2 times; exit 1 when missed, 2 when a side could not be
// measured).
//
//   qzclient_cpu_four_bench [--seconds N]   (offscreen unless DISPLAY is
//   set; TAVLO_BENCH_RUNS rounds, each the class and the pipelines at
//   once)
#include "CpuBench.h"
#include "DemoClass.h"
#include "ProcessCost.h"
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "testsupport/Turns.h"

#include <QProcess>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kClients = 4;
const char* const kNames[kClients] = {"teacher's client", "student1's client", "student2's client",
                                      "student3's client"};

// The class and the four pipelines, each pipeline doing its client's media
// work at its client's tiles' sizes, measured over one window; false when a
// side could not run.
bool SharedRound(const testsupport::BackendProcess& backend, const democlass::Setup& s, int round,
                 int seconds, cpubench::Round* costs, std::vector<std::vector<democlass::Tile>>* tiles,
                 std::vector<democlass::Tile>* own)
{
    std::vector<std::unique_ptr<roomharness::RoomClient>> owned;
    std::vector<roomharness::RoomClient*> clients;
    for (int i = 0; i < kClients; ++i) {
        owned.push_back(std::make_unique<roomharness::RoomClient>());
        clients.push_back(owned.back().get());
    }
    if (!democlass::EnterFour(backend, s, s.dataDir + QStringLiteral("/four-%1").arg(round), clients,
                              tiles)) {
        return false;
    }
    std::vector<cpubench::Pipeline> pipelines;
    for (size_t i = 0; i < clients.size(); ++i) {
        own->push_back(democlass::TileOf(*clients[i], democlass::OwnTileInFour(i)));
        const auto& others = (*tiles)[i];
        if (others.size() != 3) {
            return false;
        }
        pipelines.push_back(
            {cpubench::Encoder(s, seconds, own->back()),
             {cpubench::Decoder(others[0]), cpubench::Decoder(others[1]), cpubench::Decoder(others[2])}});
    }
    return cpubench::SharedWindow(clients, pipelines, seconds, costs);
}

// The rounds, each the class and the pipelines at once, and the verdicts.
int Rounds(const testsupport::BackendProcess& backend, const democlass::Setup& s, int seconds)
{
    return cpubench::RunRounds(
        kNames, kClients,
        [&](int round, cpubench::Round* costs) {
            std::vector<std::vector<democlass::Tile>> tiles;
            std::vector<democlass::Tile> own;
            if (!SharedRound(backend, s, round, seconds, costs, &tiles, &own)) {
                return false;
            }
            costs->heading = [tiles, own](size_t i) {
                std::printf("%s, own tile %s %dx%d, tiles of the others:", kNames[i], qPrintable(own[i].name),
                            own[i].width, own[i].height);
                for (const auto& tile : tiles[i]) {
                    std::printf(" %s %dx%d", qPrintable(tile.name), tile.width, tile.height);
                }
                std::printf("\n");
            };
            return true;
        },
        seconds);
}

} // namespace

int main(int argc, char** argv)
{
    return cpubench::Main(argc, argv, Rounds);
}
