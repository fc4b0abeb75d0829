#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// The programs a test writes or copies and then starts, and the modes of its
// folders. A write handle of the test process's own for such a program would
// be inherited by any child another thread forks meanwhile (close-on-exec
// closes it only at that child's exec), and until then the program cannot be
// started ("Text file busy"). So a child process writes each one, and the
// test process never opens it for writing (see CopyProgram in TestEnv.h).
namespace testsupport {

// CopyProgram (TestEnv.h) with the mode mode.
bool CopyProgram(const QString& from, const QString& to, QString* why, QFileDevice::Permissions mode);

// CopyProgram (TestEnv.h), its owner's to read, write and run; why, when
// it fails, on standard error.
bool CopyProgram(const QString& from, const QString& to);

// Writes bytes as the program path (a script, a program's bytes), made
// runnable with mode. A child process copies them (from a file of their own
// beside path) into a name of its own beside path, which is then renamed
// over path: a program still running from path is replaced, not rewritten.
// False, with why, when it was not written.
bool WriteProgram(const QString& path, const QByteArray& bytes, QString* why,
                  QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);

// Gives the folder path the mode (chmod's bits, the sticky one among them).
// False when path is no folder or its mode cannot be set.
bool SetFolderMode(const QString& path, unsigned mode);

} // namespace testsupport
