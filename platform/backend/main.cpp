#include "BackendMain.h"

int main(int argc, char** argv)
{
    return backend::RunBackend(argc, argv);
}
