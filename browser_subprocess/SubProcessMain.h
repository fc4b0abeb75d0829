#pragma once

// The entry of QZCefSubProcess, the program the engine starts for each of
// its sub-processes (render, GPU, utility): crash capture first, then the
// Qt application object and the render-process log, then the engine.
//
// Threads: the main thread, which the engine takes over; one that gives the
// heap's freed pages back every 10 s.
namespace subprocess {

// The name crash dumps of this process start with.
const char* DumpBaseName();
// 0 after a normal run; a crash ends the process with 1 after its dump.
int RunSubProcess(int argc, char** argv);

} // namespace subprocess
