#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <functional>
#include <unistd.h>

class QProcess;

namespace testsupport {

// The temporary HOME that the test main made for this process; HOME and the
// XDG folders point into it.
QString TempHome();

// Where the programs a test starts note each disk sync on their interface
// thread (the test main's tripwire; see synctrip/SyncTrip.cpp).
QString SyncTripsFile();

// Folder of the source tree and of the built programs (set by ctest).
QString SourceDir();
QString BinDir();
// A folder of this process's (0755, gone when it ends) for what a test
// installs: the installer refuses a folder below a sticky one (/tmp, where
// the temporary folder and the build tree may lie) or one another user may
// write. Other local users may enter it when its base lets them (as root
// it is below /run). Empty, with a line on stderr, where no folder fits.
QString InstallRoot();

// A temporary folder of a test's own below InstallRoot() (invalid where
// there is none).
class InstallDir : public QTemporaryDir
{
public:
    InstallDir();
};

// Points TAVLO_TEST_HOME, HOME, the XDG folders (a private runtime
// folder among them) and the machine-wide registry file into path, as the
// test main does for each process.
void UsePrivateHome(const QString& path);

// Copies the program from to the new file to (made readable and runnable
// by its owner only) for a test to start. The copy is written by a child
// process: a write handle of this process's own would be inherited by any
// child another thread forks meanwhile, and until that child execs, the
// new program cannot be started ("Text file busy"). False, with why, when
// the copy failed.
bool CopyProgram(const QString& from, const QString& to, QString* why);

// The screen of this test process and of every program it starts (they
// inherit it): the virtual X screen its run was given (own_screen.sh sets
// TAVLO_TEST_DISPLAY, and XAUTHORITY with that screen's cookie), else
// none: the offscreen platform, and no DISPLAY, WAYLAND_DISPLAY or
// XAUTHORITY of the machine's (a stale one names a screen that is gone, a
// live one a session the test did not make). The test main calls it first.
void KeepOnlyTheTestsScreen();

// How many times longer than on the plain build a program of this tree may
// take: the build's own figure (the checkers' builds slow every program),
// or TAVLO_TEST_SLOWDOWN when set. The test main puts the figure into the
// environment, so the programs and scripts a test starts read the same.
int Slowdown();
// A limit of plainMs on the plain build, for this build. Every wait of a
// test for something to happen (a condition, a signal, a thread's end) takes
// its limit through here, so a checkers' build does not fail on time alone.
int Patience(int plainMs);
// A span in which something must not happen ("no second shot within
// 300 ms"), a time the test plays (a thread held busy, a stand-in's delay)
// or a bound the product itself promises: the same on every build. A slower
// build only makes a wrong arrival later, never a right one fail, and a
// growing span would slow every run by as much.
constexpr int Quiet(int ms)
{
    return ms;
}

// Runs the Qt event loop until pred() is true or Patience(timeoutMs) passes.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000);
// Runs the Qt event loop for quietMs, the same on every build (a span in
// which something must not happen, see Quiet), and tells whether pred()
// stayed false all along. A negated WaitFor would grow the span by the
// build's slowdown, which lets a thing that repeats happen once too often.
bool StaysFalse(const std::function<bool()>& pred, int quietMs);

// Waits up to Patience(plainMs) for the end of a program the test started,
// and tells whether it has ended. An end the event loop already took in
// (while the test waited on something else) counts: QProcess's own wait
// returns false at once for a program that is no longer running.
bool Ended(QProcess& process, int plainMs);

// Whether this process runs as root, for a test or a part of one that
// needs it (another user to become, file systems of a private mount
// namespace, a machine-wide install). When not, the ctest entry that asked
// (TAVLO_CTEST_NAME) is noted in the file TAVLO_TEST_ROOT_NOTES names:
// scripts/test's CI run takes the suite as an ordinary user, then those
// entries again as root, so that no case goes unrun by both.
bool RunsAsRoot();

// Whether the code of a library (a file whose path contains name) is mapped
// into the process pid (0: this one): an executable mapping, as the loader
// makes for a loaded library. A read-only view of the file is not a load:
// the thread checker's symbolizer keeps one of each library whose frame it
// named, after the library's close too.
bool CodeMapped(const QString& name, qint64 pid = 0);

} // namespace testsupport

// Skips the rest of a test that needs root, noting it for a run as root.
#define TAVLO_SKIP_UNLESS_ROOT(why)                                                                          \
    if (!testsupport::RunsAsRoot())                                                                          \
    GTEST_SKIP() << (why) << " (this run is uid " << ::geteuid() << ")"
