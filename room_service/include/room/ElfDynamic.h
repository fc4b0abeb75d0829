#pragma once

#include "room/QZRoomExport.h"

#include <QByteArray>
#include <QList>
#include <QString>

// What the dynamic loader reads from a shared library's dynamic section:
// its name, the libraries it needs and where it looks for them. Read from
// the file alone (no process started, nothing loaded), for libraries of
// this machine's kind; anything else, or a file cut short or damaged, is
// refused with the reason.
//
// Threads: any.
namespace elfdynamic {

struct Dynamic
{
    QByteArray soname;
    // In the file's order, which is the loader's.
    QList<QByteArray> needed;
    // DT_RUNPATH (or DT_RPATH when there is no DT_RUNPATH) as written,
    // split at ':' ("$ORIGIN" left in).
    QList<QByteArray> searchPath;
    bool runpath = false;
};

QZROOM_API bool Read(const QString& path, Dynamic& out, QString& error);

// searchPath with "$ORIGIN" made the folder of the library at path;
// entries with other tokens, which this machine's loader would expand
// differently, are dropped.
QZROOM_API QStringList SearchFolders(const Dynamic& dynamic, const QString& path);

} // namespace elfdynamic
