/*
 * Tells whether the machine is a tablet and which mounted file system could take an install.
 * WritableMounts filters the mounts table into a list of folders, and RoomiestMount picks one
 * entry of such a list, asking the caller's freeSpace for the room of each. Nothing is kept
 * between calls, so a new call sees the machine as it is then.
 */
#include "MachinePlaces.h"

#include "common/SetupLog.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace setup {

namespace {

// The mounts table escapes blanks, tabs, newlines and backslashes as octal.
QString Unescape(const QByteArray& field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        const QByteArray digits = field.mid(i + 1, 3);
        bool ok = false;
        // With fewer than three characters left, ok stays false and the backslash is copied as it
        // is. "\040" gives code 32, a blank, and i then skips the three digits.
        const int code = digits.size() == 3 ? digits.toInt(&ok, 8) : 0;
        if (field[i] == '\\' && ok) {
            out += char(code);
            i += 3;
        } else {
            out += field[i];
        }
    }
    return QFile::decodeName(out);
}

} // namespace

bool IsTabletPC(const QString& chassisTypePath)
{
    QFile file(chassisTypePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    bool ok = false;
    const int type = file.read(16).trimmed().toInt(&ok);
    return ok && type >= 30 && type <= 32;
}

QStringList WritableMounts(const QString& mountsPath)
{
    QStringList mounts;
    QFile file(mountsPath);
    if (!file.open(QIODevice::ReadOnly)) {
        SetupLog("cannot read the mounts table %s", QFile::encodeName(mountsPath).constData());
        return mounts;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        // "source mount-point type options dump pass"
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 4 || !fields[0].startsWith("/dev/")) {
            continue;
        }
        // Whole options are compared, so "errors=remount-ro" is not taken for "ro".
        if (fields[3].split(',').contains("ro")) {
            continue;
        }
        // Unescaped after the split: "/media/my\040disk" must stay one field until here, then
        // becomes "/media/my disk".
        const QString point = Unescape(fields[1]);
        if (!mounts.contains(point) && QFileInfo(point).isDir() &&
            ::access(QFile::encodeName(point).constData(), W_OK | X_OK) == 0) {
            mounts << point;
        }
    }
    return mounts;
}

QString RoomiestMount(const QStringList& mounts,
                      const std::function<bool(const QString&, uint64_t*)>& freeSpace, uint64_t minimumMiB)
{
    QString best;
    uint64_t bestMiB = 0;
    for (const QString& mount : mounts) {
        uint64_t bytes = 0;
        if (!freeSpace(mount, &bytes)) {
            SetupLog("cannot ask the free room of %s", QFile::encodeName(mount).constData());
            continue;
        }
        // Rounds down: 1048575 bytes count as 0 MiB.
        const uint64_t mib = bytes / 1048576;
        if (best.isEmpty() || mib >= bestMiB) {
            best = mount;
            bestMiB = mib;
        }
    }
    // With minimumMiB 0 a full mount (0 MiB) still qualifies; the test of best tells it from no
    // mount at all.
    return !best.isEmpty() && bestMiB >= minimumMiB ? best : QString();
}

} // namespace setup
