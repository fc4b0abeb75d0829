#include "UninstallEntry.h"

int main(int argc, char** argv)
{
    return uninst::RunUninstall(argc, argv);
}
