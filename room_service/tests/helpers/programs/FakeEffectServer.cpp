// A video effect server of our own for the tests, started by the room
// service as "QZEffect/QZVideoEffectApp": it creates the two blocks, takes
// each camera frame from the client-to-server block, inverts its luma and
// writes the result with the same size and number into the server-to-client
// block. Arguments: the log file path and the background picture path (it
// refuses to run without both). Names carry $TAVLO_SHM_SUFFIX, as the test
// that starts it sets. Ends on SIGTERM (removing its blocks) or SIGKILL;
// with $TAVLO_FAKE_EXIT it ends at once with that code, as a server that
// cannot run would; with $TAVLO_FAKE_STALL it runs and never makes its
// blocks, as a server that hangs would.

#include "effect_block/EffectShm.h"

#include <boost/interprocess/shared_memory_object.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

} // namespace

int main(int argc, char**)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: QZVideoEffectApp LOG BACKGROUND\n");
        return 2;
    }
    if (const char* code = std::getenv("TAVLO_FAKE_EXIT"); code != nullptr) {
        std::printf("exiting early\n");
        std::fprintf(stderr, "no effect engine\n");
        return std::atoi(code);
    }
    if (std::getenv("TAVLO_FAKE_STALL") != nullptr) {
        for (;;) {
            ::pause();
        }
    }
    const char* suffix = std::getenv("TAVLO_SHM_SUFFIX");
    EffectShm::SetNameSuffix(suffix != nullptr ? suffix : "");
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::shared_ptr<void> keepIn;
    std::shared_ptr<void> keepOut;
    const std::string inName = EffectShm::BlockName(EffectShm::kClientToServer);
    const std::string outName = EffectShm::BlockName(EffectShm::kServerToClient);
    std::uint8_t* in = EffectShm::CreateBlock(inName, &keepIn);
    std::uint8_t* out = EffectShm::CreateBlock(outName, &keepOut);
    if (in == nullptr || out == nullptr) {
        std::fprintf(stderr, "cannot create the blocks\n");
        return 3;
    }
    std::printf("blocks ready\n");
    std::fflush(stdout);
    std::vector<std::uint8_t> frame;
    while (g_stop == 0) {
        int width = 0;
        int height = 0;
        std::int32_t number = 0;
        bool have = false;
        if (EffectShm::Lock(in)->try_lock()) {
            if (in[EffectShm::kReadyAt] == 1) {
                width = EffectShm::Get32(in, EffectShm::kWidthAt);
                height = EffectShm::Get32(in, EffectShm::kHeightAt);
                number = EffectShm::Get32(in, EffectShm::kFrameNumberAt);
                const std::size_t size = EffectShm::AcceptedFrameBytes(width, height);
                frame.assign(in + EffectShm::kDataAt, in + EffectShm::kDataAt + size);
                in[EffectShm::kReadyAt] = 0;
                have = size > 0;
            }
            EffectShm::Lock(in)->unlock();
        }
        if (!have) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        for (int i = 0; i < width * height; ++i) {
            frame[std::size_t(i)] = std::uint8_t(255 - frame[std::size_t(i)]);
        }
        EffectShm::Lock(out)->lock();
        EffectShm::Put32(out, EffectShm::kWidthAt, width);
        EffectShm::Put32(out, EffectShm::kHeightAt, height);
        EffectShm::Put32(out, EffectShm::kFrameNumberAt, number);
        std::memcpy(out + EffectShm::kDataAt, frame.data(), frame.size());
        out[EffectShm::kReadyAt] = 1;
        EffectShm::Lock(out)->unlock();
    }
    boost::interprocess::shared_memory_object::remove(inName.c_str());
    boost::interprocess::shared_memory_object::remove(outName.c_str());
    return 0;
}
