// The engines' system libraries mapped before a class, from the libraries'
// own files: the dynamic sections read as the loader reads them (damaged
// files refused), and the class's load of the engine afterwards mapping only
// the product's libraries (a load holds the dynamic loader's lock, which
// every thread start waits for), with the errors it gave before.
#include "SDKManager.h"
#include "avrt/AVInterfaces.h"
#include "com/ComPtr.h"
#include "config/IniManager.h"
#include "helpers/RoomLog.h"
#include "room/ElfDynamic.h"
#include "room/EngineLibraries.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

namespace {

// Lists the absolute paths of the objects now loaded in this process, in the loader's order.
// Entries whose name does not begin with a slash, such as the main program's empty one, are
// skipped. Paths are cleaned so that one reached through "folder/../lib" compares equal to its
// plain spelling when the tests match them as strings.
QStringList MappedObjects()
{
    QStringList paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') {
                static_cast<QStringList*>(data)->append(QDir::cleanPath(QFile::decodeName(info->dlpi_name)));
            }
            // Zero asks dl_iterate_phdr for the next object; any other value would end the walk
            // after the first.
            return 0;
        },
        &paths);
    return paths;
}

// Returns the first mapped object whose file name has this start, or an empty string, which the
// tests read as "not mapped". Matching the start leaves the version open: "libavcodec.so." finds
// the library whatever number follows.
QString MappedPath(const QString& fileNameStart)
{
    for (const QString& path : MappedObjects()) {
        if (QFileInfo(path).fileName().startsWith(fileNameStart)) {
            return path;
        }
    }
    return {};
}

// The pattern must match the whole name, so a file with a version after ".so" is not listed.
QStringList EngineLibraries()
{
    QStringList paths;
    for (const QFileInfo& file :
         QDir(QStringLiteral(ENGINE_FOLDER)).entryInfoList({QStringLiteral("lib*.so")}, QDir::Files)) {
        paths << file.absoluteFilePath();
    }
    return paths;
}

// The binutils' reading of the same file, as the oracle.
elfdynamic::Dynamic ReadelfOf(const QString& path)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-dW"), path});
    EXPECT_TRUE(testsupport::Ended(readelf, 30000));
    elfdynamic::Dynamic out;
    // For a line such as "(NEEDED) Shared library: [libc.so.6]" the first capture is NEEDED and
    // the second libc.so.6. Lines with other tags do not match and are skipped.
    static const QRegularExpression line(QStringLiteral(R"(\((NEEDED|SONAME|RUNPATH|RPATH)\)\s.*\[(.*)\])"));
    for (const QString& text : QString::fromUtf8(readelf.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (!match.hasMatch()) {
            continue;
        }
        const QByteArray value = match.captured(2).toUtf8();
        const QString tag = match.captured(1);
        if (tag == QLatin1String("NEEDED")) {
            out.needed << value;
        } else if (tag == QLatin1String("SONAME")) {
            out.soname = value;
        } else if (tag == QLatin1String("RUNPATH") || out.searchPath.isEmpty()) {
            // RUNPATH wins in either order, as it does in the loader: it overwrites an RPATH read
            // earlier, while an RPATH is taken only when no search path is held yet. The flag is
            // set together with the list, so it tells which tag the list came from.
            out.searchPath = value.split(':');
            out.runpath = tag == QLatin1String("RUNPATH");
        }
    }
    return out;
}

} // namespace

TEST(ElfDynamic, ReadsWhatTheBinutilsReadOfASystemAndAProductLibrary)
{
    const QString system = MappedPath(QStringLiteral("libQt5Core.so.5"));
    ASSERT_FALSE(system.isEmpty());
    const QString product = QStringLiteral(ENGINE_FOLDER "/libAVRTStrell8.so");
    for (const QString& path : {system, product}) {
        SCOPED_TRACE(path.toStdString());
        elfdynamic::Dynamic read;
        QString error;
        ASSERT_TRUE(elfdynamic::Read(path, read, error)) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        const elfdynamic::Dynamic expected = ReadelfOf(path);
        // An empty list here means readelf gave nothing usable, so the comparisons below would
        // have no oracle.
        ASSERT_FALSE(expected.needed.isEmpty());
        EXPECT_EQ(read.needed, expected.needed);
        EXPECT_EQ(read.soname, expected.soname);
        EXPECT_EQ(read.searchPath, expected.searchPath);
        EXPECT_EQ(read.runpath, expected.runpath);
    }
    // The product's search path names its own folder.
    elfdynamic::Dynamic read;
    QString error;
    ASSERT_TRUE(elfdynamic::Read(product, read, error));
    EXPECT_TRUE(elfdynamic::SearchFolders(read, product).contains(QStringLiteral(ENGINE_FOLDER)))
        << elfdynamic::SearchFolders(read, product).join(QLatin1Char(':')).toStdString();
}

TEST(ElfDynamic, RefusesADamagedOrForeignFileWithItsReason)
{
    QFile source(MappedPath(QStringLiteral("libQt5Core.so.5")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray library = source.readAll();
    // Each call changes one byte of a fresh copy, so a row built with it differs from a sound
    // library in that byte alone.
    const auto patched = [&library](int at, char byte) {
        QByteArray copy = library;
        copy[at] = byte;
        return copy;
    };
    struct Row
    {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    // Each row is built to pass the checks before the one it names. The text is 29 bytes repeated
    // 4 times, 116 in all, so it is longer than the 64-byte header and fails on its content, not
    // its length. The first 64 bytes alone are a whole header with no program headers behind it.
    // Offsets 16, 18 and 54 are the ELF64 header's type, machine and program header entry size;
    // that size is 56 in a 64-bit file, not 0x20.
    const std::vector<Row> rows = {
        {"empty", QByteArray(), "shorter than an ELF header"},
        {"a text", QByteArray("INPUT ( /usr/lib/libc.so.6 )\n").repeated(4), "not an ELF file"},
        {"cut inside the header", library.left(20), "shorter than an ELF header"},
        {"the header alone", library.left(64), "program headers damaged or cut short"},
        {"cut before its dynamic section", library.left(library.size() / 2),
         "dynamic section damaged or cut short"},
        {"another machine's", patched(18, char(library[18] + 1)), "not built for this machine"},
        {"another word size", patched(EI_CLASS, ELFCLASS32), "not built for this machine"},
        {"a program, not a library", patched(16, ET_EXEC), "not a shared object"},
        {"program headers of another size", patched(54, 0x20), "program headers damaged or cut short"},
    };
    QTemporaryDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QFile file(dir.filePath(QStringLiteral("libdamaged.so")));
        // The rows share one file name and differ in length, so the old content must go or a short
        // row would keep the tail of a longer one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.bytes);
        file.close();
        elfdynamic::Dynamic read;
        QString error;
        EXPECT_FALSE(elfdynamic::Read(file.fileName(), read, error));
        EXPECT_EQ(error, QLatin1String(row.reason));
        EXPECT_TRUE(read.needed.isEmpty());
    }
    elfdynamic::Dynamic read;
    QString error;
    EXPECT_FALSE(elfdynamic::Read(dir.filePath(QStringLiteral("libnone.so")), read, error));
    EXPECT_TRUE(error.startsWith(QLatin1String("not opened"))) << error.toStdString();
}

// Depends on the process's state: the mapped libraries stay after the test, so a second run in the
// same process would stop at the first assertion.
TEST(EngineLibraryMap, AfterTheMapTheClassLoadOfTheEngineMapsOnlyTheProductsLibraries)
{
    // The engine's codecs are not in this program before: the map loads them.
    ASSERT_TRUE(MappedPath(QStringLiteral("libavcodec.so.")).isEmpty());
    EXPECT_GT(room::MapEngineFolders({QStringLiteral(ENGINE_FOLDER)}), 20);
    EXPECT_FALSE(MappedPath(QStringLiteral("libavcodec.so.")).isEmpty());
    // The engine's own libraries are only read.
    for (const QString& path : EngineLibraries()) {
        // RTLD_NOLOAD gives a handle only for a library already mapped and loads nothing itself,
        // so the check does not disturb what it measures.
        EXPECT_EQ(dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD), nullptr)
            << path.toStdString();
    }

    IniManager::SetCommonConfigIniValue(QStringLiteral("UPDATE/sdkpath"), QStringLiteral(ENGINE_FOLDER));
    SDKManager sdk;
    sdk.InitSDKManager();
    // Taken after the manager's init, so that anything the init maps is not counted as the load's.
    const QStringList before = MappedObjects();
    com::ComPtr<AVRT::IAVRuntime> runtime;
    ASSERT_TRUE(sdk.LoadSDK(SDK_STRELL8, runtime.Put()));
    QStringList system;
    QStringList product;
    for (const QString& path : MappedObjects()) {
        // What is new since the snapshot is sorted by folder: under the build tree it is the
        // product's, elsewhere the system's. The slash after the tree's name keeps out a sibling
        // folder that merely starts with the same name.
        if (!before.contains(path)) {
            (path.startsWith(QStringLiteral(BUILD_TREE "/")) ? product : system) << path;
        }
    }
    EXPECT_EQ(system, QStringList()) << "the class's load mapped system libraries";
    // Shows that the load really mapped the engine; without this an empty system list would prove
    // nothing.
    EXPECT_TRUE(product.contains(QStringLiteral(ENGINE_FOLDER "/libAVRTStrell8.so")))
        << product.join(QLatin1Char('\n')).toStdString();
    // Released before the manager frees the engine, because the object's code lives in the
    // engine's library and must still be mapped when it is called.
    runtime.Reset();
    sdk.FreeSDK();
    // Mapped already: nothing more to map.
    EXPECT_EQ(room::MapEngineFolders({QStringLiteral(ENGINE_FOLDER)}), 0);
}

TEST(EngineLibraryMapFaults, ALibraryThatDoesNotLoadFailsTheEnginesLoadAsWithoutTheMap)
{
    RoomLog log;
    QTemporaryDir dir;
    QFile junk(dir.filePath(QStringLiteral("libjunk.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 140 bytes, more than an ELF header, so the file is refused for its content and not for being
    // short.
    junk.write(QByteArray("not a library\n").repeated(10));
    junk.close();
    // The loader's own words are in the user's language (LC_MESSAGES): what
    // tells the faults apart is the library's and the symbol's name.
    struct Row
    {
        // The engine is the file to load, the library is the dependency that cannot be mapped, and
        // the last field is the name the loader's error must contain: the library itself when it
        // is absent, the symbol when it cannot be resolved.
        const char* engine;
        const char* library;
        const char* named;
    };
    const Row rows[] = {
        {PREMAP_ENGINE_GONE, "libpremap_gone.so", "libpremap_gone.so"},
        // Bound at the engine's load, as before: a lazy map would have let
        // that load succeed and the first call fail.
        {PREMAP_ENGINE_UNRESOLVED, "libpremap_unresolved.so", "premap_nowhere"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.engine);
        log.Mark();
        // The junk file comes first, so the engine's lines in the log also show that an unreadable
        // file does not end the walk. The count is 0 because neither entry leads to a mapped
        // library.
        EXPECT_EQ(room::MapSystemLibrariesOf({junk.fileName(), QString::fromUtf8(row.engine)}, {}), 0);
        const QString lines = log.Since().join(QLatin1Char('\n'));
        EXPECT_TRUE(lines.contains(junk.fileName() + QStringLiteral(" not read: not an ELF file")))
            << lines.toStdString();
        const QString left = QLatin1String(row.library) + QStringLiteral(" left to the load of its needer: ");
        const int at = lines.indexOf(left);
        // The position is used as an offset below, so a missing line (-1) has to end the test
        // here.
        ASSERT_GE(at, 0) << lines.toStdString();
        // Keeps the rest of that one log line, the loader's reason, so a name found in a later
        // line cannot satisfy the check.
        const QString why = lines.mid(at + left.size()).section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(why.contains(QLatin1String(row.named))) << lines.toStdString();
        // The engine's load, as the runtime's shim makes it.
        EXPECT_EQ(dlopen(row.engine, RTLD_NOW | RTLD_LOCAL), nullptr);
        // Read directly after the failed load, since dlerror reports the latest failure and clears
        // it. It is null if the load succeeded, and building a string from null is undefined,
        // hence the assertion first.
        const char* error = dlerror();
        ASSERT_NE(error, nullptr);
        EXPECT_NE(std::string(error).find(row.named), std::string::npos) << error;
    }
}
