#include "utils/ProgramSpawn.h"

#include "common/DetachedStart.h"
#include "common/SpawnSignals.h"

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace programspawn {

namespace {

// A pipe whose two ends are not 0, 1 or 2 (a program started with one of
// those closed gets them again from pipe2), so that no dup2 of the file
// actions overwrites another end.
bool MakePipe(int ends[2])
{
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (ends[i] < 3) {
            const int moved = ::fcntl(ends[i], F_DUPFD_CLOEXEC, 3);
            ::close(ends[i]);
            ends[i] = moved;
        }
    }
    if (ends[0] < 0 || ends[1] < 0) {
        Close(ends[0]);
        Close(ends[1]);
        return false;
    }
    return true;
}

void NonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The argument or environment strings, and the null-ended array of
// pointers into them that posix_spawn reads.
struct Strings
{
    std::vector<QByteArray> text;
    std::vector<char*> pointers;
    char** Array()
    {
        pointers.clear();
        for (QByteArray& item : text) {
            pointers.push_back(item.data());
        }
        pointers.push_back(nullptr);
        return pointers.data();
    }
};

} // namespace

std::recursive_mutex& EnvironmentLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void Close(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

Child Spawn(const QString& program, const QStringList& arguments, const ProgramRun::Options& options,
            Kind kind)
{
    Child child;
    // A bare name is looked for in this program's PATH, as QProcess did.
    QString path = program;
    if (!program.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(program);
        if (!found.isEmpty()) {
            path = found;
        }
    }
    const QByteArray file = QFile::encodeName(path);
    Strings argv;
    argv.text.push_back(file);
    for (const QString& argument : arguments) {
        argv.text.push_back(argument.toLocal8Bit());
    }
    Strings envp;
    if (!options.environment.isEmpty()) {
        for (const QString& entry : options.environment.toStringList()) {
            envp.text.push_back(entry.toLocal8Bit());
        }
    } else {
        // This program's own, copied whole: a change meanwhile would move
        // the list under the child's exec.
        std::lock_guard<std::recursive_mutex> guard(EnvironmentLock());
        for (char** entry = environ; *entry != nullptr; ++entry) {
            envp.text.emplace_back(*entry);
        }
    }

    const bool detached = kind == Kind::Detached;
    const QProcess::ProcessChannelMode mode = options.channels;
    const bool outputForwarded =
        mode == QProcess::ForwardedChannels || mode == QProcess::ForwardedOutputChannel;
    const bool errorsForwarded =
        mode == QProcess::ForwardedChannels || mode == QProcess::ForwardedErrorChannel;
    const bool merged = !detached && mode == QProcess::MergedChannels;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's ends, closed here once it has them.
    int theirs[3] = {-1, -1, -1};
    bool piped = true;
    const QByteArray inputFile = QFile::encodeName(options.inputFile);
    const QByteArray outputFile = QFile::encodeName(options.outputFile);
    const QByteArray errorFile = QFile::encodeName(options.errorFile);
    if (detached) {
        // Files, or what cannot end it (common/DetachedStart.h); never pipes.
        detachedstart::AddStreams(&actions, inputFile, outputFile, errorFile);
    } else {
        if (!options.inputFile.isEmpty()) {
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputFile.constData(), O_RDONLY, 0);
        } else {
            int ends[2] = {-1, -1};
            piped = MakePipe(ends);
            theirs[0] = ends[0];
            child.input = ends[1];
        }
        if (!options.outputFile.isEmpty()) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.constData(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0666);
        } else if (!outputForwarded && piped) {
            int ends[2] = {-1, -1};
            piped = MakePipe(ends);
            theirs[1] = ends[1];
            child.output = ends[0];
        }
        if (merged) {
            // After standard output's own action: errors go where it goes.
        } else if (!options.errorFile.isEmpty()) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.constData(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0666);
        } else if (!errorsForwarded && piped) {
            int ends[2] = {-1, -1};
            piped = MakePipe(ends);
            theirs[2] = ends[1];
            child.errors = ends[0];
        }
        for (int fd = 0; fd < 3; ++fd) {
            if (theirs[fd] >= 0) {
                posix_spawn_file_actions_adddup2(&actions, theirs[fd], fd);
            }
        }
        if (merged) {
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        }
    }
    const QByteArray folder = QFile::encodeName(options.workingDirectory);
    if (!options.workingDirectory.isEmpty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    const short flags =
        detached ? detachedstart::SetAttributes(&attributes) : spawnsignals::SetChildSignals(&attributes);
    posix_spawnattr_setflags(&attributes, flags);

    int error = piped ? 0 : EMFILE;
    pid_t pid = -1;
    if (error == 0) {
        // glibc's child reports a failed chdir, open or exec as the call's
        // own error: a program that cannot start never reads as started.
        error = ::posix_spawn(&pid, file.constData(), &actions, &attributes, argv.Array(), envp.Array());
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    for (int& fd : theirs) {
        Close(fd);
    }
    if (error != 0) {
        Close(child.input);
        Close(child.output);
        Close(child.errors);
        child.error = QStringLiteral("%1 could not start: %2")
                          .arg(program, QString::fromLocal8Bit(std::strerror(error)));
        return child;
    }
    child.pid = pid;
    for (int fd : {child.input, child.output, child.errors}) {
        if (fd >= 0) {
            NonBlocking(fd);
        }
    }
#ifdef SYS_pidfd_open
    child.exitFd = int(::syscall(SYS_pidfd_open, pid, 0));
#endif
    return child;
}

} // namespace programspawn
