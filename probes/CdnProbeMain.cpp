#include "CdnProbeProgram.h"

int main(int argc, char* argv[])
{
    return cdnprobe::runCdnProbe(argc, argv);
}
