/*
 * Hands the process's arguments to the ping probe and returns its exit code.
 */
#include "NetworkProbe.h"

int main(int argc, char* argv[])
{
    return netprobe::RunNetworkProbe(argc, argv);
}
