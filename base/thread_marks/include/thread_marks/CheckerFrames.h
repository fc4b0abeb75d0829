#pragma once

// The frames of ours that the thread checker's suppressions name
// (cmake/sanitizers/tsan.supp): each runs one call of ours below itself,
// where only a library's own work follows. They are defined once, with C
// names, in the thread checker's layer (platform/thread_checker/
// CheckerFrames.cpp), which every program of a thread-checker build links
// and exports them from: a stripped program, as the package installs it,
// still names them, and a library loaded late shows them too. The
// checker_frames check refuses an entry that names a frame of ours no
// module exports. In other builds no program defines them, and the call is
// made straight.
#include <optional>
#include <type_traits>
#include <utility>

#if defined(TAVLO_DEFINES_CHECKER_FRAMES)
#define TAVLO_CHECKER_FRAME __attribute__((visibility("default"), noinline))
#else
#define TAVLO_CHECKER_FRAME __attribute__((weak))
#endif
extern "C" {
typedef void (*TavloFrameRun)(void* call);
typedef void (*TavloFrame)(TavloFrameRun run, void* call);

// A call of ours into a Qt Multimedia player (setting its media, playing,
// stopping, deleting it): GStreamer's state changes take the pipeline's
// locks in GStreamer's own orders on our thread and its streaming threads.
TAVLO_CHECKER_FRAME void QtMultimediaRunsThePipeline(TavloFrameRun run, void* call);
// The media module's device lists, which Qt Multimedia asks of the sound
// server's threaded loop (its objects handed over by libpulse's atomics).
TAVLO_CHECKER_FRAME void QtMultimediaAsksTheSoundServer(TavloFrameRun run, void* call);
// A signalling connection's removal of its observers on the socket thread.
TAVLO_CHECKER_FRAME void StrellUnregistersOnTheSocketThread(TavloFrameRun run, void* call);
// A signalling connection's close of its socket off the socket thread, whose
// implementation Poco counts with its own atomics.
TAVLO_CHECKER_FRAME void StrellClosesASocketCountedByPoco(TavloFrameRun run, void* call);
// The free of a signalling timer task whose last count Poco's timer held.
TAVLO_CHECKER_FRAME void StrellFreesATimerTaskCountedByPoco(TavloFrameRun run, void* call);
}

namespace thread_checker {

namespace detail {
template <typename Call> void RunTheCall(void* call)
{
    (*static_cast<Call*>(call))();
}
} // namespace detail

// call() below the frame, which is not a tail call, so the frame stays on
// the checker's stack; straight when no program defines the frame.
template <typename Call> decltype(auto) InFrame(TavloFrame frame, Call&& call)
{
    using Result = decltype(call());
    if (frame == nullptr) {
        return std::forward<Call>(call)();
    }
    if constexpr (std::is_void_v<Result>) {
        auto run = [&] { call(); };
        frame(&detail::RunTheCall<decltype(run)>, &run);
    } else if constexpr (std::is_reference_v<Result>) {
        std::remove_reference_t<Result>* result = nullptr;
        auto run = [&] { result = &call(); };
        frame(&detail::RunTheCall<decltype(run)>, &run);
        return static_cast<Result>(*result);
    } else {
        std::optional<Result> result;
        auto run = [&] { result.emplace(call()); };
        frame(&detail::RunTheCall<decltype(run)>, &run);
        return Result(std::move(*result));
    }
}

} // namespace thread_checker
