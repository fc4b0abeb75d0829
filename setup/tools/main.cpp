#include "SetupProbe.h"

#include <QCoreApplication>
#include <csignal>

int main(int argc, char* argv[])
{
    // A reader that stops early (| head) must not end the run before its
    // log is closed.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    return setup::RunSetupProbe(app.arguments().mid(1));
}
