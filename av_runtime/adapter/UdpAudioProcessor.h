#pragma once

// The link to the outside audio processor (voxmill): microphone frames go to
// it over loopback UDP and come back processed. Every datagram carries the
// "ZOVA" header (magic, time stamp, sequence number) before its samples.
// The program is started on the first send and again when it has ended,
// without waiting for it: frames sent before it listens go unanswered and
// the caller keeps them as they were. A program that could not start, or
// ended soon after its start, is not started again before the back-off
// (30 s) has passed; sends fail meanwhile. The link ends it on stop or
// destroy.
//
// Threads: process runs on the engine's audio thread and never sleeps
// there; create/stop/destroy on the adapter's worker; the sequence number
// and the program state each have a lock of their own.

#include <cstdint>
#include <string>

namespace avrt {

class CUdpAudioProcessor;

struct UdpAudioSettings
{
    std::uint16_t sendPort = 25051;    // where the program listens
    std::uint16_t receivePort = 25050; // where its answers arrive
    std::string program;               // empty: QZEffect/voxmill beside this program
    std::uint32_t restartBackoffMs = 30000;
};

// The settings of the per-user config.ini ("AudioProcessor": "SendPort",
// "ReceivePort", "Program"); out-of-range ports take the defaults.
UdpAudioSettings ReadUdpAudioSettings();

// Null on failure (the library-wide last error says why).
CUdpAudioProcessor* CreateUdpAudioProcessor(int frameSamples, const UdpAudioSettings& settings);
// Samples written to out, 0 on time-out, -1 on failure.
int ProcessUdpAudio(CUdpAudioProcessor* link, const std::int16_t* in, int count, std::int16_t* out,
                    int capacity, int timeoutMs);
// 1 when a link was given (its program, if started, is ended), else 0.
int StopAudioProcessor(CUdpAudioProcessor* link);
void DestroyUdpAudioProcessor(CUdpAudioProcessor* link);
std::string UdpAudioLastError();

// For tests: the link's own steps and state.
int UdpAudioSend(CUdpAudioProcessor* link, const std::int16_t* samples, int count);
int UdpAudioReceive(CUdpAudioProcessor* link, std::int16_t* out, int capacity, int timeoutMs);
std::string UdpAudioLinkError(CUdpAudioProcessor* link);
void UdpAudioSetSequence(CUdpAudioProcessor* link, std::uint16_t next);
bool UdpAudioProgramRunning(CUdpAudioProcessor* link);
int UdpAudioProgramStarts(CUdpAudioProcessor* link);

constexpr char kZovaMagic[4] = {'Z', 'O', 'V', 'A'};
constexpr int kZovaHeaderBytes = 8;
constexpr int kZovaMaxDatagramBytes = 4096;

} // namespace avrt
