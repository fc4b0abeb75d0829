// The loader's records of the libraries: made by a load on one thread, read
// by a walk of the list or freed by a close on another, all under the
// loader's own locks. In the thread-checker build each case is a race
// report unless the loader's work is left to it (a path whose end byte
// starts a word of its own shows the walk's: the checker's own walk forgets
// the making of the rest); in the plain build the cases check that a walk
// lists the library while it is loaded and not after its close.
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <thread>

namespace {

// A copy of the test's library at a path of a whole number of words.
QString CopyAtAWordLongPath(const QTemporaryDir& dir, int index)
{
    QString path = dir.filePath(QStringLiteral("libloadable%1.so").arg(index));
    while (QFile::encodeName(path).size() % 8 != 0) {
        path.insert(path.size() - 3, QLatin1Char('x'));
    }
    return QFile::copy(QStringLiteral(LOADABLE_LIBRARY), path) ? path : QString();
}

// The libraries' paths, read as the engine libraries' map reads them.
QStringList Listed()
{
    QStringList paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') {
                static_cast<QStringList*>(data)->append(QFile::decodeName(info->dlpi_name));
            }
            return 0;
        },
        &paths);
    return paths;
}

TEST(LoaderRecords, WhatALoadOnAnotherThreadMadeIsReadAndFreedHere)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* what;
        bool listedBeforeTheClose;
    };
    const Case cases[] = {
        {"listed, then closed", true},
        {"closed at once", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        const QString path = CopyAtAWordLongPath(dir, index++);
        ASSERT_FALSE(path.isEmpty()) << c.what;
        const QByteArray file = QFile::encodeName(path);
        // Waited for by a flag that orders nothing (nor does the handle's
        // own hand-over), and joined only at the end: only the loader
        // orders the load before what follows here.
        std::atomic<void*> library{nullptr};
        std::atomic<bool> loaded{false};
        std::thread loader([&] {
            library.store(::dlopen(file.constData(), RTLD_NOW), std::memory_order_relaxed);
            loaded.store(true, std::memory_order_relaxed);
        });
        while (!loaded.load(std::memory_order_relaxed)) {
            std::this_thread::yield();
        }
        void* handle = library.load(std::memory_order_relaxed);
        if (handle == nullptr) {
            loader.join();
            FAIL() << c.what << ": not loaded";
        }
        if (c.listedBeforeTheClose) {
            EXPECT_TRUE(Listed().contains(path)) << c.what;
        }
        EXPECT_EQ(::dlclose(handle), 0) << c.what;
        EXPECT_FALSE(Listed().contains(path)) << c.what << ": still listed after its close";
        loader.join();
    }
}

} // namespace
