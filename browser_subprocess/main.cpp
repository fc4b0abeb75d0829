#include "SubProcessMain.h"

// This program is the browser engine's own sub-process: nearly all it runs
// is the engine, which frees some of its objects through a base of another
// size. Under the address checker each renderer would abort on that before
// it drew a page; the check stays on in every other program. Read after
// the tree's options (cmake/sanitizers/CheckerOptions.cpp.in).
extern "C" const char* TavloProgramAsanOptions()
{
    return "new_delete_type_mismatch=0";
}

int main(int argc, char** argv)
{
    return subprocess::RunSubProcess(argc, argv);
}
