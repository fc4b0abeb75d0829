// QZBeautyProcessor: face beauty on the room service's camera frames
// (ProcessorMain.h).

#include "ProcessorMain.h"

// A crash signal must end this program as a crash: under a sanitizer the
// checker's own handler would turn it into an exit code.
extern "C" const char* TavloProgramAsanOptions()
{
    return "handle_segv=0";
}
extern "C" const char* TavloProgramTsanOptions()
{
    return "handle_segv=0";
}

int main(int argc, char** argv)
{
    return beauty::runBeautyProcessor(argc, argv);
}
