#pragma once

// QZUninstall's entry: one uninstaller per user (a lock file in the runtime
// folder), the run log, then "/S" (a whole argument, exact case) uninstalls
// at once without a window; otherwise the window. The install folder is the
// program's own.
//
// Threads: the main thread; the window adds its worker.

#include <QString>

namespace uninst {

constexpr char kUninstallInstanceName[] = "{CA86B273-E86C-418c-9FEE-C7DF6827F56C}";

int RunUninstall(int argc, char** argv);

} // namespace uninst
