#pragma once

// What the processor-cost benches share: the goal a client is judged by,
// the time each side settles before its window, the window's length, and
// the clients' costs over it. Both sides make and receive the same pictures
// and voices and end at the same point: each picture a client makes or
// receives painted in its tile's window, each voice decoded for playout;
// the bare pipelines do only that media work.
#include "DemoClass.h"
#include "ProcessCost.h"
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace cpubench {

// A client's processor time at most this many times its bare pipeline's.
constexpr double kGoal = 1.2;

int SettleMs();

// What both sides encode, made before either side runs: the cameras' drawn
// face under the counter blocks of each picture (as the client's camera
// draws them), kFrames pictures of 640x480 as raw I420 in s.frames, which
// the clients' cameras show in turn and the bare encoder reads at their
// rate. False, with the reason on stderr, when they could not be made.
constexpr int kFrames = 45;
bool MakeFrames(democlass::Setup& s);

// A bare encoder, for a shell command, its stream on standard output:
// bare_encoder, doing what a client's engine does to send its camera and
// microphone and nothing else. On one thread, the pictures read at the
// camera's 15 a second, its counter drawn over each, each converted to the
// own tile's size and BGRA as the engine converts its preview, and coded
// as the engine codes the camera (x264 ultrafast, zero latency, one
// thread, 800 kbit/s, a key frame every 4 s, no B frames); on another,
// every 10 ms, the synthetic microphone's tone coded as the engine codes
// it (libopus itself, 16 kHz mono, voip, 24 kbit/s). For the window, the
// settling time and some to spare, each coded frame written out as it is
// made in writes of at most the engine's fragment size (so each is a
// datagram of the engine's size when standard output is a UDP socket).
// Each converted picture ends painted in a window of the own tile's size,
// as the client's own tile paints it; a hidden tile shows no window.
QString Encoder(const democlass::Setup& s, int seconds, const democlass::Tile& own);
// A bare decoder of that stream on standard input, for a shell command:
// bare_decoder, each picture decoded on one thread and converted to the
// tile's size and BGRA as the engine does to show it and painted in a
// window of the tile's size, as the client's tile paints it (a hidden tile
// counts as a whole picture and is painted nowhere), each voice decoded
// with libopus at 16 kHz mono as the engine decodes it for playout
// (ffmpeg's decoders give 48 kHz only, more work than a client does).
QString Decoder(const democlass::Tile& tile);

// A processor-cost bench's main: the window in seconds, 60 (2 in the
// short mode) or "--seconds N" (at least 5, 1 in the short mode), the
// class set up as democlass::RunBench sets it up and the load average
// printed; then rounds' exit code, or 2 when a step failed.
int Main(int argc, char** argv,
         const std::function<int(const testsupport::BackendProcess&, const democlass::Setup&, int seconds)>&
             rounds);

// A bare pipeline: one encoder and the decoders of its stream, each a
// shell command.
struct Pipeline
{
    QString encoder;
    QStringList decoders;
};
// One round of a bench: each client's processor time in its class, its
// bare pipeline's and that pipeline's windows' share, in the clients'
// order, and the line that heads each client's figures.
struct Round
{
    std::vector<processcost::Cost> inClass;
    std::vector<processcost::Cost> pipelines;
    std::vector<double> windows;
    std::function<void(size_t client)> heading;
};
// The clients, in their class, and their bare pipelines, started now,
// measured over one window: both sides settle, then each client's processor
// time (with every process that belongs to it) and each pipeline's (its
// encoder's and its decoders', with what they start) and its windows'
// share (the GUI threads and Qt's) over the same seconds go to round, in
// the clients' order; then the pipelines end and the clients quit. Run at
// once, the two sides meet the same machine: a shared machine's drift from
// one minute to the next falls on both alike. The pipelines run on the
// clients' platform; each stream goes as the clients' does: each write of
// the encoder is one datagram over loopback to a relay in this process
// (whose time is no pipeline's, as the stand-in's relay is no client's),
// which sends each on at once to every decoder, each reading its own
// socket a datagram at a time. False, with the reason on stderr, when a
// side could not run or ended within the window.
bool SharedWindow(const std::vector<roomharness::RoomClient*>& clients,
                  const std::vector<Pipeline>& pipelines, int seconds, Round* round);

// TAVLO_BENCH_RUNS rounds (3 by default), each printed as it comes; then
// the load average, each client's median against its pipeline's median
// without its windows' threads (information) and against the whole
// pipeline's (the goal): 0, 1 when one missed it, 2 when a round could not be run.
int RunRounds(const char* const names[], size_t clients,
              const std::function<bool(int round, Round* costs)>& runRound, int seconds);

} // namespace cpubench
