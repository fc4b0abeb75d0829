// The shared test main runs what the tests handed to deleteLater before the
// application object goes, as a program's event loop does when it ends. A
// check that runs after main fails the program when the object is still
// there (only when the test made one: listing the tests makes none). A
// crash says where it happened.
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

bool g_made = false;
bool g_destroyed = false;

struct AfterMain
{
    ~AfterMain()
    {
        if (g_made && !g_destroyed) {
            static const char kText[] = "an object handed to deleteLater outlived the test main\n";
            (void)!write(2, kText, sizeof(kText) - 1);
            _exit(3);
        }
    }
} g_afterMain;

TEST(TestMain, WhatATestLeftToDeleteLaterGoesBeforeTheProgramEnds)
{
    auto* left = new QObject;
    QObject::connect(left, &QObject::destroyed, [] { g_destroyed = true; });
    g_made = true;
    left->deleteLater();
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Run only by the test below, in a program of its own: a worker thread
// aborts, as "pure virtual method called" does.
TEST(TestMain, DISABLED_AWorkerAborts)
{
    std::thread worker([] { std::abort(); });
    worker.join();
}

// A test program that crashes names the test, the thread and its stack, and
// still ends by the signal.
TEST(TestMain, ACrashNamesItsTestThreadAndStack)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_also_run_disabled_tests", "--gtest_filter=TestMain.DISABLED_AWorkerAborts"});
    ASSERT_TRUE(testsupport::Ended(program, 30000));
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(program.exitCode(), SIGABRT);
    const QString said = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(said.contains("*** SIGABRT in test TestMain.DISABLED_AWorkerAborts, thread "))
        << said.toStdString();
    EXPECT_FALSE(said.contains("(the main thread)")) << said.toStdString();
    // The frames between the signal and the end of the stack, the program's
    // own among them.
    const int from = said.indexOf("its stack:\n");
    const int to = said.indexOf("*** end of the stack");
    ASSERT_TRUE(from >= 0 && to > from) << said.toStdString();
    const QString frames = said.mid(from, to - from);
    EXPECT_TRUE(frames.contains("abort")) << said.toStdString();
    EXPECT_TRUE(frames.contains(QFileInfo(program.program()).fileName() + "(")) << said.toStdString();
}
#endif

} // namespace
