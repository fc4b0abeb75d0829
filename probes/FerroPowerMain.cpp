/*
 * Passes the process arguments to ferropower::Main and returns its exit code.
 */
#include "FerroPower.h"

int main(int argc, char** argv)
{
    return ferropower::Main(argc, argv);
}
