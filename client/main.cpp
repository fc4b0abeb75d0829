// QZClient: the main program. Everything is in the library; main only
// calls it.
#include "app/ClientMain.h"

int main(int argc, char** argv)
{
    return client::ClientMain(argc, argv);
}
