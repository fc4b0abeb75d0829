#pragma once

// QZSetup's silent path: "/S" with "/D=<folder>" (default folder when
// absent) and "/Quiet". Copies the payload out of the running program into
// a private work folder, unpacks it into <folder>/tavlo/ and writes the
// layout the way a silent update does.
//
// Threads: the caller's.

#include <QStringList>

namespace setup {

// The exit code: 0 when installed, else the failing step's report code.
int RunInstaller(const QStringList& args, const QString& selfPath);

} // namespace setup
