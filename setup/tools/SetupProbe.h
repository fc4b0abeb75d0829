#pragma once

// setup-probe: runs the setup programs' foundations from a command line, so
// that a user (or a test) can check them against a back-end:
//   --device-id               the stored device id (made on first use)
//   --device-info             the fresh id, the OS name and the record's parts
//   --status WORD             an install status request (plain HTTP)
//   --uninstall-status        the uninstall status request
//   --download URL [--to F]   a resumable download with progress lines
//   --stat PATH               the install statistics message
//   --error CODE [--message T] an install error report (waits up to 10 s)
//   --lang                    the stored language and its texts
//   --decode-log FILE         a run log's records
// Every run writes its own run log ("setup-probe_<pid>_<tick>.log" in the
// user's logs folder) and prints its path first.
//
// Threads: the main thread only.

#include <QStringList>

namespace setup {

int RunSetupProbe(const QStringList& arguments);

} // namespace setup
