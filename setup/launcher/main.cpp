/*
 * Runs the launcher and returns its exit code.
 */
#include "Launcher.h"

int main(int argc, char** argv)
{
    return launcher::Run(argc, argv);
}
