#include "BackendMain.h"

#include <cstdlib>
#include <cstring>

namespace {

// A leak at the stand-in's exit, planted by the test that checks a
// checker's report of a started program fails its test. Out of line, so no
// copy of the pointer is left in a live frame for the leak check to find.
__attribute__((noinline)) void PlantedExitLeak()
{
    char* volatile block = static_cast<char*>(std::malloc(4096));
    std::memset(block, 1, 4096);
    block = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const int code = backend::RunBackend(argc, argv);
    if (std::getenv("TAVLO_TEST_EXIT_LEAK") != nullptr) {
        PlantedExitLeak();
    }
    return code;
}
