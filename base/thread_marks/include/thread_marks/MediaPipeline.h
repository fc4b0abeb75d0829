#pragma once

// A call of ours into a Qt Multimedia player (setting its media, playing,
// stopping, reading what it learnt, deleting it). Qt Multimedia plays
// through GStreamer's pipeline, whose state changes take the pipeline's
// locks in GStreamer's own orders on the calling thread and on its
// streaming threads: the thread checker, which sees only those locks, can
// read a cycle into them. The suppressions name this frame
// (cmake/sanitizers/tsan.supp); below it run Qt Multimedia and GStreamer,
// with no lock of ours held (every player call is its window thread's).
// Only a frame in a thread-checker build; a plain call in the others.
namespace thread_checker {

#if defined(__SANITIZE_THREAD__)
namespace detail {
template <typename Call> __attribute__((noinline)) void RunsBelowTheFrame(const Call& call)
{
    call();
    asm volatile("" ::: "memory");
}
} // namespace detail

// The checker's stacks name a function of ours by the place it called
// another checked function from: a call straight into Qt would leave this
// frame out, so the call goes through one more of ours.
template <typename Call> __attribute__((noinline)) void QtMultimediaRunsThePipeline(const Call& call)
{
    detail::RunsBelowTheFrame(call);
    // Not a tail call: the frame stays on the stack below the call.
    asm volatile("" ::: "memory");
}
#else
template <typename Call> void QtMultimediaRunsThePipeline(const Call& call)
{
    call();
}
#endif

} // namespace thread_checker
