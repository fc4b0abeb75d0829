// A library's load is told from its code's mapping: a read-only view of the
// same file (the thread checker's symbolizer keeps one of the string table
// of each library whose frame it named, after the library's close too) is
// not a loaded library.
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The file of the library that holds Qt Core's code in this process.
QString QtCoreFile()
{
    Dl_info info{};
    const void* code = reinterpret_cast<const void*>(&qVersion);
    return ::dladdr(code, &info) != 0 && info.dli_fname != nullptr ? QString::fromLocal8Bit(info.dli_fname)
                                                                   : QString();
}

TEST(CodeMapped, AViewOfTheFileIsNoLoadTheLoadersMappingIs)
{
    const QString qtCore = QtCoreFile();
    ASSERT_FALSE(qtCore.isEmpty());
    EXPECT_TRUE(testsupport::CodeMapped(QFileInfo(qtCore).fileName()));
    EXPECT_TRUE(testsupport::CodeMapped(QFileInfo(qtCore).fileName(), ::getpid())) << "by the process id";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("libTavloViewedOnly.so"));
    ASSERT_TRUE(QFile::copy(qtCore, copy));
    const int fd = ::open(QFile::encodeName(copy).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    void* view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(view, MAP_FAILED);
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_TRUE(maps.readAll().contains("libTavloViewedOnly.so")) << "the view is in the process's maps";
    EXPECT_FALSE(testsupport::CodeMapped(QStringLiteral("libTavloViewedOnly.so")));
    ::munmap(view, static_cast<size_t>(size));
    EXPECT_FALSE(testsupport::CodeMapped(QStringLiteral("libTavloNeverThere.so")));
}

} // namespace
