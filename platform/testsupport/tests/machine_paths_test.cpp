// The test support on a user's machine: a build tree under a folder with a
// space and a letter beyond ASCII, a long temporary folder, a run that is
// not root.
#include "testsupport/Preload.h"
#include "testsupport/SocketPath.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// The marker library copied into a folder of that name under dir.
QString SpacedCopy(const QTemporaryDir& dir, const QString& folder)
{
    const QString place = dir.filePath(folder);
    QDir().mkpath(place);
    const QString copy = place + QStringLiteral("/libtavlo_marker_library.so");
    // QFile::copy does not overwrite, so a copy already in the folder would make it fail and
    // return the empty string.
    QFile::remove(copy);
    return QFile::copy(QFile::decodeName(TAVLO_MARKER_LIBRARY), copy) ? copy : QString();
}

TEST(MachinePaths, ALibraryUnderAFolderWithASpaceIsSeenLoaded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = SpacedCopy(dir, QStringLiteral("Über Uns/Tavlo Projects"));
    ASSERT_FALSE(copy.isEmpty());
    // Asked before the load, so that the true answer below comes from this dlopen and not from a
    // mapping the process already had.
    EXPECT_FALSE(testsupport::CodeMapped(QStringLiteral("Tavlo Projects/libtavlo_marker_library.so")));
    void* handle = ::dlopen(QFile::encodeName(copy).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    EXPECT_TRUE(
        testsupport::CodeMapped(QStringLiteral("Über Uns/Tavlo Projects/libtavlo_marker_library.so")));
    ::dlclose(handle);
}

// A program started with the preload loads the library from its folder
// with a space, and ld.so has nothing to say on its standard error.
TEST(MachinePaths, APreloadFromAFolderWithASpaceIsLoadedQuietly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = SpacedCopy(dir, QStringLiteral("Über Uns/Tavlo Projects"));
    ASSERT_FALSE(copy.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString why;
    const QProcessEnvironment preload = testsupport::PreloadVariables(env, copy, &why);
    ASSERT_FALSE(preload.isEmpty()) << why.toStdString();
    env.insert(preload);
    // env names the library already here, so a second asking must leave LD_PRELOAD as the first
    // made it and not append the path again.
    EXPECT_EQ(testsupport::PreloadVariables(env, copy).value(QStringLiteral("LD_PRELOAD")),
              preload.value(QStringLiteral("LD_PRELOAD")))
        << "named once, however often asked";

    QProcess cat;
    cat.setProcessEnvironment(env);
    // /proc/self is the reader's own entry, so cat lists what is mapped in the started program,
    // not in the test.
    cat.start(QStringLiteral("/bin/cat"), {QStringLiteral("/proc/self/maps")});
    ASSERT_TRUE(testsupport::Ended(cat, 10000));
    // ld.so splits LD_PRELOAD at blanks as well as colons, and after a piece it cannot load it
    // prints a message and goes on. With a raw path cat would still run, and only these two checks
    // would tell.
    EXPECT_EQ(cat.readAllStandardError(), QByteArray());
    EXPECT_TRUE(cat.readAllStandardOutput().contains(QFile::encodeName(copy)));
}

TEST(MachinePaths, ASocketUnderADeepFolderMovesToAShortOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString shallow = QStringLiteral("/tmp/a b");
    EXPECT_EQ(testsupport::SocketPath(shallow, QStringLiteral("bus")), QStringLiteral("/tmp/a b/bus"));

    // The 120 letters alone pass the 108 bytes Linux gives a socket address, so the path cannot
    // fit wherever the temporary folder lies.
    const QString deep = dir.filePath(QStringLiteral("Über Uns/") + QString(120, QLatin1Char('x')));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString path = testsupport::SocketPath(deep, QStringLiteral("bus"));
    EXPECT_TRUE(testsupport::FitsSocketAddress(path)) << path.toStdString();
    EXPECT_FALSE(testsupport::FitsSocketAddress(deep + QStringLiteral("/bus")));
    EXPECT_EQ(testsupport::SocketPath(deep, QStringLiteral("bus")), path) << "the same for the same";
    // Both the folder and the name must take part in the short path, or two different sockets
    // would meet at one file.
    EXPECT_NE(testsupport::SocketPath(deep + QStringLiteral("y"), QStringLiteral("bus")), path);
    EXPECT_NE(testsupport::SocketPath(deep, QStringLiteral("other")), path);
    // 103 bytes: an address holds it, libdbus does not.
    const QString middling = QStringLiteral("/tmp/") + QString(94, QLatin1Char('m'));
    EXPECT_NE(testsupport::SocketPath(middling, QStringLiteral("bus")), middling + QStringLiteral("/bus"));
    // Listening shows that the short path's folder exists and can be written, which its length
    // alone does not.
    QLocalServer server;
    EXPECT_TRUE(server.listen(path)) << server.errorString().toStdString();
}

TEST(MachinePaths, ABusAddressEscapesWhatDBusReadsOnlyEscaped)
{
    EXPECT_EQ(testsupport::BusAddress(QStringLiteral("/tmp/tavlo-1/a_b.c-d*e\\f")),
              QStringLiteral("unix:path=/tmp/tavlo-1/a_b.c-d*e\\f"));
    // The escape works on UTF-8 bytes, so the one letter Ü becomes %c3%9c. Comma, semicolon and
    // equals sign separate the parts of an address and the percent sign starts an escape, so they
    // cannot stand as they are.
    EXPECT_EQ(testsupport::BusAddress(QStringLiteral("/tmp/Über Uns/bus,1;2=3%")),
              QStringLiteral("unix:path=/tmp/%c3%9cber%20Uns/bus%2c1%3b2%3d3%25"));
}

// Not root: the ctest entry is noted for the run as root.
TEST(MachinePaths, ARunThatIsNotRootNotesWhatNeedsRoot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notes = dir.filePath(QStringLiteral("root-notes.txt"));
    const QByteArray oldNotes = qgetenv("TAVLO_TEST_ROOT_NOTES");
    const QByteArray oldName = qgetenv("TAVLO_CTEST_NAME");
    qputenv("TAVLO_TEST_ROOT_NOTES", QFile::encodeName(notes));
    qputenv("TAVLO_CTEST_NAME", "testsupport_tests:MachinePaths");
    const bool root = testsupport::RunsAsRoot();
    // The answer is dropped: this call is for its note, as the file must hold one line for each
    // call.
    testsupport::RunsAsRoot();
    // Put back before the checks, so that later tests do not note into this folder, which is gone
    // by then.
    qputenv("TAVLO_TEST_ROOT_NOTES", oldNotes);
    qputenv("TAVLO_CTEST_NAME", oldName);
    EXPECT_EQ(root, ::geteuid() == 0);
    QFile file(notes);
    // No file reads as no notes, which is what a run as root must leave.
    const QByteArray noted = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    EXPECT_EQ(noted, root ? QByteArray()
                          : QByteArray("testsupport_tests:MachinePaths\ntestsupport_tests:MachinePaths\n"));
}

} // namespace
