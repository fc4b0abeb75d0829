/*
 * Hands the arguments to RunEffectServer and returns its exit code.
 */
#include "EffectServerMain.h"

int main(int argc, char** argv)
{
    return RunEffectServer(argc, argv);
}
