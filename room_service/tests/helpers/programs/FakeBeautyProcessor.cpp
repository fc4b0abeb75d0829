// A beauty processor of our own for the tests, started by the room service
// as "QZEffect/QZBeautyProcessor": it opens the processor's side of the
// beauty channel, inverts the luma of each new camera frame and writes it
// back with the same number. Names carry $TAVLO_SHM_SUFFIX. Ends on
// SIGTERM or SIGKILL.

#include "media/BeautyShm.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

} // namespace

int main()
{
    const char* suffix = std::getenv("TAVLO_SHM_SUFFIX");
    std::signal(SIGTERM, OnSignal);
    BeautyShmChannel channel(BeautyShmChannel::Side::Processor, suffix != nullptr ? suffix : "");
    QString error;
    if (!channel.Open(&error)) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 3;
    }
    std::printf("beauty channel open\n");
    std::fflush(stdout);
    std::vector<std::uint8_t> frame;
    std::uint64_t id = 0;
    bool any = false;
    std::uint64_t last = 0;
    while (g_stop == 0) {
        if (channel.ReadFrame(&frame, &id) && (!any || id != last)) {
            any = true;
            last = id;
            for (std::size_t i = 0; i < std::size_t(BeautyShm::kWidth) * BeautyShm::kHeight; ++i) {
                frame[i] = std::uint8_t(255 - frame[i]);
            }
            channel.WriteFrame(frame, id);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}
