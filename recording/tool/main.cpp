/*
 * Passes the arguments on and returns the run's result.
 */
#include "RecordToolMain.h"

int main(int argc, char** argv)
{
    return RecordToolMain(argc, argv);
}
