#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace strelltool {

// strell-agent: logs one user in through the library's C interface and
// prints one JSON line per callback. The password comes from a file that
// only its owner may read, or from STRELL_AGENT_PASSWORD; never from the
// command line. Ends on SIGINT or SIGTERM (logging out first), or when the
// login fails (exit code 1).
int RunStrellAgent(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace strelltool
