#pragma once

// A call of ours into a Qt Multimedia player (setting its media, playing,
// stopping, reading what it learnt, deleting it). Qt Multimedia plays
// through GStreamer's pipeline, whose state changes take the pipeline's
// locks in GStreamer's own orders on the calling thread and on its
// streaming threads: the thread checker, which sees only those locks, can
// read a cycle into them. The suppressions name the frame the call runs
// below (QtMultimediaRunsThePipeline, thread_marks/CheckerFrames.h); below
// it run Qt Multimedia and GStreamer, with no lock of ours held (every
// player call is its window thread's). A plain call in other builds.
#include "thread_marks/CheckerFrames.h"

namespace thread_checker {

template <typename Call> void InThePipeline(const Call& call)
{
    InFrame(QtMultimediaRunsThePipeline, call);
}

} // namespace thread_checker
