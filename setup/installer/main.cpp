/*
 * Runs the installer with its own executable as the payload file.
 */
#include "SetupEntry.h"

int main(int argc, char* argv[])
{
    return setup::RunSetup(argc, argv, QStringLiteral("/proc/self/exe"));
}
