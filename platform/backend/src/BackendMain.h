#pragma once

namespace backend {

// The program: parses the command line, starts the stand-in, prints the
// ready line and serves until SIGTERM or SIGINT. Exit code 0 after a
// signal, 1 when it cannot start, 2 for a bad command line.
int RunBackend(int argc, char** argv);

} // namespace backend
