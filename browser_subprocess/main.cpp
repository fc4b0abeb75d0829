#include "SubProcessMain.h"

// This program is the browser engine's own sub-process: nearly all it runs
// is the engine, which frees some of its objects through a base of another
// size. Under the address checker each renderer would abort on that before
// it drew a page; the check stays on in every other program.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

int main(int argc, char** argv)
{
    return subprocess::RunSubProcess(argc, argv);
}
