#include "SubProcessMain.h"

int main(int argc, char** argv)
{
    return subprocess::RunSubProcess(argc, argv);
}
