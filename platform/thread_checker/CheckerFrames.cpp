// The frames of ours that the suppressions name, for the code outside this
// layer (thread_marks/CheckerFrames.h says why each is one). Each runs the
// caller's call, checked code of the caller's, so the checker keeps the
// frame by the place it called it from; built without sibling calls
// (CMakeLists.txt), so none is a tail call.
#define TAVLO_DEFINES_CHECKER_FRAMES
#include "thread_marks/CheckerFrames.h"

extern "C" {

void QtMultimediaRunsThePipeline(TavloFrameRun run, void* call)
{
    run(call);
    asm volatile("" ::: "memory");
}

void QtMultimediaAsksTheSoundServer(TavloFrameRun run, void* call)
{
    run(call);
    asm volatile("" ::: "memory");
}

void StrellUnregistersOnTheSocketThread(TavloFrameRun run, void* call)
{
    run(call);
    asm volatile("" ::: "memory");
}

void StrellClosesASocketCountedByPoco(TavloFrameRun run, void* call)
{
    run(call);
    asm volatile("" ::: "memory");
}

void StrellFreesATimerTaskCountedByPoco(TavloFrameRun run, void* call)
{
    run(call);
    asm volatile("" ::: "memory");
}
}
