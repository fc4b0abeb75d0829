// The programs a test writes or copies start, even while other threads of
// the test process fork children that have not yet exec'd: the test process
// never held a write handle on them for those children to inherit.
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A thread that forks children, in batches, which hold everything the
// process had open until their batch is let go (the close of a pipe), as a
// child that has not yet reached its exec does.
class Forker
{
public:
    Forker()
    {
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                // A new pipe for each batch: the children block on reading it, and closing its
                // write end lets the whole batch go at once.
                int release[2];
                if (::pipe(release) != 0) {
                    return;
                }
                std::vector<pid_t> batch;
                for (int i = 0; i < 20 && !m_stop.load(); ++i) {
                    const pid_t pid = ::fork();
                    // The child closes its own write end, or its read would never meet the end of
                    // the pipe. It makes only calls allowed after a fork in a process with
                    // threads, and _exit leaves the parent's exit handlers and buffers alone.
                    if (pid == 0) {
                        ::close(release[1]);
                        char byte;
                        while (::read(release[0], &byte, 1) > 0) {
                        }
                        ::_exit(0);
                    }
                    if (pid > 0) {
                        batch.push_back(pid);
                    }
                }
                ::close(release[1]);
                ::close(release[0]);
                // Reaped only after the write end is closed; waiting first would wait for ever on
                // children that still read.
                for (const pid_t pid : batch) {
                    ::waitpid(pid, nullptr, 0);
                }
                m_forks += int(batch.size());
            }
        });
    }
    Forker(const Forker&) = delete;
    Forker& operator=(const Forker&) = delete;
    ~Forker()
    {
        // The flag must be set before the join, as the loop ends only by it or by a failed pipe.
        // It is also asked between forks, so a batch may be cut short.
        m_stop = true;
        m_thread.join();
    }
    int Forks() const { return m_forks.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_forks{0};
    std::thread m_thread;
};

// Returns what the program printed, with its exit code in code. A program that does not start
// gives -1 and the error's text in place of the output, so a failed comparison shows the reason;
// one that does not end in time gives -2.
QByteArray Started(const QString& program, int* code)
{
    QProcess run;
    run.start(program, QStringList());
    if (!run.waitForStarted(testsupport::Patience(10000))) {
        *code = -1;
        return run.errorString().toLocal8Bit();
    }
    *code = testsupport::Ended(run, 10000) ? run.exitCode() : -2;
    return run.readAllStandardOutput();
}

// Linux refuses to execute a file that some process holds open for writing. Had the test process
// written it through a handle of its own, a child forked meanwhile would keep that handle and the
// start would fail. New names in each round give 80 files to meet such a fork.
TEST(Programs, WrittenAndCopiedProgramsStartWhileTheProcessForks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Forker forker;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const QString script = dir.filePath(QStringLiteral("say-%1").arg(round));
        QString why;
        ASSERT_TRUE(testsupport::WriteProgram(
            script, "#!/bin/sh\necho said " + QByteArray::number(round) + "\n", &why))
            << why.toStdString();
        int code = 0;
        EXPECT_EQ(Started(script, &code).toStdString(), "said " + std::to_string(round) + "\n");
        EXPECT_EQ(code, 0);
        const QString copy = dir.filePath(QStringLiteral("true-%1").arg(round));
        ASSERT_TRUE(testsupport::CopyProgram(QStringLiteral("/bin/true"), copy));
        Started(copy, &code);
        EXPECT_EQ(code, 0);
    }
    // A batch counts only once it is reaped, so this proves that children were forked and let go
    // before the rounds were over.
    EXPECT_GT(forker.Forks(), 0);
}

TEST(Programs, AProgramIsWrittenWholeWithItsModeAndReplacesARunningOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("a program"));
    QString why;
    // exec makes sleep take the shell's place and pid, so the kill below ends it and leaves no
    // child behind.
    ASSERT_TRUE(testsupport::WriteProgram(program, "#!/bin/sh\nexec sleep 60\n", &why)) << why.toStdString();
    QProcess running;
    running.start(program, QStringList());
    ASSERT_TRUE(running.waitForStarted(testsupport::Patience(10000)));
    // Bytes past a pipe's buffer, and the mode asked for, whatever the umask.
    const QByteArray text = "#!/bin/sh\n# " + QByteArray(200000, 'x') + "\necho replaced\n";
    ASSERT_TRUE(testsupport::WriteProgram(program, text, &why,
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup))
        << why.toStdString();
    QFile written(program);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), text);
    // The user's bits are what this process may do (everything, as root).
    const QFileDevice::Permissions user =
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    // Compared as a whole, so a bit too many fails as well: the mode must be 0550, with nothing
    // for others.
    EXPECT_EQ(QFileInfo(program).permissions() & ~user, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    int code = 0;
    // The echo stands after the 200000 letters, so a file cut short would not print it.
    EXPECT_EQ(Started(program, &code).toStdString(), "replaced\n");
    EXPECT_FALSE(QFile::exists(program + QStringLiteral(".writing")));
    EXPECT_FALSE(QFile::exists(program + QStringLiteral(".bytes")));
    running.kill();
    EXPECT_TRUE(testsupport::Ended(running, 10000));
}

TEST(Programs, RefusalsSayWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString why;
    const QString nowhere = dir.filePath(QStringLiteral("no such folder/program"));
    EXPECT_FALSE(testsupport::WriteProgram(nowhere, "#!/bin/sh\n", &why));
    EXPECT_TRUE(why.contains(nowhere)) << why.toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));
    EXPECT_FALSE(testsupport::CopyProgram(dir.filePath(QStringLiteral("missing")),
                                          dir.filePath(QStringLiteral("copy"))));
    const QString file = dir.filePath(QStringLiteral("a file"));
    ASSERT_TRUE(testsupport::WriteProgram(file, "x", &why)) << why.toStdString();
    EXPECT_FALSE(testsupport::SetFolderMode(file, 0700));
    EXPECT_TRUE(testsupport::SetFolderMode(dir.path(), 01777));
    // Qt has no flag for the sticky bit, so the others' execute bit is checked; a QTemporaryDir
    // starts as 0700 and has that bit only from this call.
    EXPECT_EQ(QFileInfo(dir.path()).permissions() & QFileDevice::ExeOther, QFileDevice::ExeOther);
}

} // namespace
