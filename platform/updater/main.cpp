/*
 * Hands the command line to updater::Run and exits with its code.
 */
#include "UpdaterMain.h"

int main(int argc, char** argv)
{
    return updater::Run(argc, argv);
}
