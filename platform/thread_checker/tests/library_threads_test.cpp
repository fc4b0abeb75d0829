// Threads an outside library starts for its own work hand their results to
// ours through that library's own queues and locks, which the thread
// checker does not see (glib's are futexes). In the thread-checker build
// each case is a race report unless such threads are left to their
// library; in the plain build it checks only the hand-over.
#include "testsupport/TestEnv.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// glib's calls, by name: the tests use the library as Qt Multimedia's
// sound and video pipelines find it, loaded with Qt.
struct Glib
{
    using ThreadFunc = void* (*)(void*);
    void* (*threadNew)(const char*, ThreadFunc, void*) = nullptr;
    void* (*threadJoin)(void*) = nullptr;
    void* (*queueNew)() = nullptr;
    void (*queuePush)(void*, void*) = nullptr;
    void* (*queueTimeoutPop)(void*, unsigned long long) = nullptr;
    void (*queueUnref)(void*) = nullptr;

    bool Load()
    {
        void* library = ::dlopen("libglib-2.0.so.0", RTLD_NOW);
        if (library == nullptr) {
            return false;
        }
        Find(library, "g_thread_new", threadNew);
        Find(library, "g_thread_join", threadJoin);
        Find(library, "g_async_queue_new", queueNew);
        Find(library, "g_async_queue_push", queuePush);
        Find(library, "g_async_queue_timeout_pop", queueTimeoutPop);
        Find(library, "g_async_queue_unref", queueUnref);
        return threadNew && threadJoin && queueNew && queuePush && queueTimeoutPop && queueUnref;
    }

private:
    template <typename F> static void Find(void* library, const char* name, F& into)
    {
        into = reinterpret_cast<F>(::dlsym(library, name));
    }
};

struct Result
{
    int value = 0;
    std::string text;
};

struct Work
{
    Glib* glib = nullptr;
    void* queue = nullptr;
};

// A library's own work on its thread (a pipeline element's): made there,
// handed back through the library's queue.
void* Produce(void* argument)
{
    auto* work = static_cast<Work*>(argument);
    auto* result = new Result;
    result->value = 42;
    result->text = "made on glib's thread";
    work->glib->queuePush(work->queue, result);
    return nullptr;
}

TEST(LibraryThreads, WhatGlibsOwnThreadMadeIsOursOnceItsQueueHandsItOver)
{
    Glib glib;
    ASSERT_TRUE(glib.Load());
    Work work{&glib, glib.queueNew()};
    void* thread = glib.threadNew("tavlo-glib-work", &Produce, &work);
    auto* result = static_cast<Result*>(glib.queueTimeoutPop(
        work.queue, static_cast<unsigned long long>(testsupport::Patience(30000)) * 1000));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->value, 42);
    EXPECT_EQ(result->text, "made on glib's thread");
    result->text = "changed here";
    delete result;
    glib.threadJoin(thread);
    glib.queueUnref(work.queue);
}

// A library's thread that ends the whole process (a browser engine child's
// IO thread does, once its browser process has gone): the process ends
// with the code that thread gave. The test program runs again for it (a
// fork of this many-threaded one would not be checked at its end).
constexpr int kEndedByGlib = 23;
constexpr char kEndingChild[] = "TAVLO_THREAD_CHECKER_ENDING_CHILD";

void* EndTheProcess(void*)
{
    _exit(kEndedByGlib);
}

TEST(LibraryThreads, ALibrarysThreadEndsTheProcessWithItsOwnCode)
{
    if (qEnvironmentVariableIsSet(kEndingChild)) {
        Glib glib;
        ASSERT_TRUE(glib.Load());
        glib.threadJoin(glib.threadNew("tavlo-glib-end", &EndTheProcess, nullptr));
        FAIL() << "the process outlived its end";
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kEndingChild, QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(
        QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(),
        {QStringLiteral("--gtest_filter=LibraryThreads.ALibrarysThreadEndsTheProcessWithItsOwnCode")});
    ASSERT_TRUE(testsupport::Ended(child, 30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), kEndedByGlib);
}

} // namespace
