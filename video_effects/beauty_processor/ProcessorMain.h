#pragma once

// QZBeautyProcessor's start-up and run, behind the program's thin main():
// crash handler, core application, console log, the processor loop; ends
// with its parent (the room service) and on SIGTERM, releasing the pipeline
// and the channel. No command-line arguments; the channel names carry
// $TAVLO_SHM_SUFFIX, which only tests set.
//
// Threads: the main thread only.

namespace beauty {

int runBeautyProcessor(int argc, char** argv);

} // namespace beauty
