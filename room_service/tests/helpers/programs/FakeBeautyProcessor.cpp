// A beauty processor of our own for the tests, started by the room service
// as "QZEffect/QZBeautyProcessor": it opens the processor's side of the
// beauty channel, stamps the mark bar (korbo/MarkBar.h) into each new
// camera frame and writes it back with the same number; the rest of the
// picture, the counter pattern of the stand-in camera too, stays as it
// came, so a receiver reads both. Names carry $TAVLO_SHM_SUFFIX. Ends on
// SIGTERM or SIGKILL.

#include "beauty/BeautyShm.h"
#include "korbo/MarkBar.h"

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

// A crash signal the tests send must end this program as a crash: under a
// sanitizer the checker's own handler would turn it into an exit code.
extern "C" const char* TavloProgramAsanOptions()
{
    return "handle_segv=0";
}
extern "C" const char* TavloProgramTsanOptions()
{
    return "handle_segv=0";
}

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
        // A new frame only: the camera side waits for the lock meanwhile.
        std::uint64_t waiting = 0;
        if (channel.PeekFrameId(&waiting) && (!any || waiting != last) && channel.ReadFrame(&frame, &id)) {
            any = true;
            last = id;
            QZ::Media::DrawMarkBar(frame.data(), int(BeautyShm::kWidth), int(BeautyShm::kWidth),
                                   int(BeautyShm::kHeight));
            channel.WriteFrame(frame, id);
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}
