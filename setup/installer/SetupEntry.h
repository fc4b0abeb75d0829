#pragma once

// QZSetup's entry: the run log, the languages, one installer per user (a
// lock file in the runtime folder), then the windowed install, the silent
// install ("/S") or the prepared silent install ("/Silentinstall"), with
// "/Quiet" for both silent ones and "/D=<folder>" naming the folder.
// Switches are whole arguments in exact case; any other argument is
// refused (exit code 2). A silent run of a package that does not verify
// writes nothing at all (no log, settings or device id) and exits 127.
//
// Threads: the main thread; the windowed install adds the window's worker.

#include <QString>
#include <QStringList>

namespace setup {

constexpr char kSetupInstanceName[] = "{635E19BC-1543-4630-9F3D-894D28C618AD}";

struct SetupSwitches
{
    bool quiet = false;
    bool prepared = false; // "/Silentinstall"
    bool silent = false;   // "/S" (without "/Silentinstall")
    QString folder;        // "/D="
    QStringList unknown;   // anything else: refused, no window opens
};

SetupSwitches ParseSetupSwitches(const QStringList& args);

// The whole program; selfPath is the file that carries the payload.
int RunSetup(int argc, char** argv, const QString& selfPath);

} // namespace setup
