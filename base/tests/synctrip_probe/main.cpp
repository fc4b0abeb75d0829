// A program for the tripwire's test: its stall watch names the interface
// thread, then it syncs the disk one way, on the interface thread or on a
// worker, and ends.
//   synctrip_probe KIND gui|worker FOLDER
// KIND: fsync, fdatasync, syncfs, msync, msync-async, sync_file_range,
// qsettings, qsavefile, sqlite.
#include "utils/StallWatch.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QSettings>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

// Writes one byte before the sync, so the file has fresh data for the call to push out. True comes
// back only when the chosen call returned 0: an unknown kind leaves rc at -1 and gives false.
bool Raw(const char* kind, const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, "x", 1) != 1) {
        return false;
    }
    int rc = -1;
    if (std::strcmp(kind, "fsync") == 0) {
        rc = ::fsync(fd);
    } else if (std::strcmp(kind, "fdatasync") == 0) {
        rc = ::fdatasync(fd);
    } else if (std::strcmp(kind, "syncfs") == 0) {
        rc = ::syncfs(fd);
    } else if (std::strcmp(kind, "sync_file_range") == 0) {
        rc = ::sync_file_range(fd, 0, 1, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE);
    } else if (std::strncmp(kind, "msync", 5) == 0) {
        void* map = ::mmap(nullptr, 1, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            // The five-letter prefix lets both msync kinds in here, and the full compare then
            // splits them: "msync" asks for MS_SYNC, "msync-async" for MS_ASYNC.
            rc = ::msync(map, 1, std::strcmp(kind, "msync") == 0 ? MS_SYNC : MS_ASYNC);
            ::munmap(map, 1);
        }
    }
    ::close(fd);
    return rc == 0;
}

// Handles the library kinds itself and passes every other word to Raw.
bool Sync(const char* kind, const QString& folder)
{
    if (std::strcmp(kind, "qsettings") == 0) {
        QSettings settings(folder + QStringLiteral("/probe.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("a"), 1);
        // Writes the file now, on the calling thread, so that status() below reports on this very
        // write.
        settings.sync();
        return settings.status() == QSettings::NoError;
    }
    if (std::strcmp(kind, "qsavefile") == 0) {
        QSaveFile file(folder + QStringLiteral("/probe.txt"));
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1 && file.commit();
    }
    if (std::strcmp(kind, "sqlite") == 0) {
        sqlite3* db = nullptr;
        const QByteArray path = (folder + QStringLiteral("/probe.db")).toLocal8Bit();
        // CREATE TABLE fails when probe.db already holds t, so a second run in the same folder
        // gives false.
        bool ok = sqlite3_open(path.constData(), &db) == SQLITE_OK &&
                  sqlite3_exec(db, "PRAGMA synchronous=FULL; CREATE TABLE t(a); INSERT INTO t VALUES(1);",
                               nullptr, nullptr, nullptr) == SQLITE_OK;
        // The close stands left of && so that it runs even after a failed open or statement.
        ok = sqlite3_close(db) == SQLITE_OK && ok;
        return ok;
    }
    return Raw(kind, (folder + QStringLiteral("/probe.bin")).toLocal8Bit());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: synctrip_probe KIND gui|worker FOLDER\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    std::unique_ptr<StallWatch> watch(StallWatch::Start(10000, [](const QString&) {}));
    const char* kind = argv[1];
    const QString folder = QString::fromLocal8Bit(argv[3]);
    bool ok = false;
    if (std::strcmp(argv[2], "gui") == 0) {
        ok = Sync(kind, folder);
    } else {
        // The worker writes ok by reference, so the join must come before ok is read. Any second
        // argument but "gui" ends up here.
        std::thread worker([&] { ok = Sync(kind, folder); });
        worker.join();
    }
    std::printf("%s\n", ok ? "synced" : "failed");
    return ok ? 0 : 1;
}
