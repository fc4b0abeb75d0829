// Starts the stand-in through the tests' fixture, prints its process id and
// ends as a checker's report ends a test program: at once, without a
// destructor (the fixture never stops the stand-in itself).
#include "testsupport/BackendProcess.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: backend-abandoner DATA_DIR\n");
        return 2;
    }
    auto* backend = new testsupport::BackendProcess;
    testsupport::BackendProcess::Options options;
    options.dataDir = QString::fromLocal8Bit(argv[1]);
    if (!backend->Start(options)) {
        std::fprintf(stderr, "%s\n", backend->Error().toLocal8Bit().constData());
        return 3;
    }
    std::printf("%lld\n", static_cast<long long>(backend->ProcessId()));
    std::fflush(stdout);
    // The thread checker's exit code.
    ::_exit(66);
}
