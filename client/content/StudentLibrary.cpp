/*
 * Looks up entry points by name in one student library, found relative to the program's folder.
 */
#include "content/StudentLibrary.h"

#include "log/LogManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

QFunctionPointer ResolveStudentEntry(const char* name)
{
    // Static, so later calls reuse the same QLibrary; its destructor does not unload the library.
    static QLibrary library(QDir(QCoreApplication::applicationDirPath())
                                .absoluteFilePath(QStringLiteral("../lib/libQZStudent.so")));
    const QFunctionPointer entry = library.resolve(name);
    if (entry == nullptr) {
        QZ_LOG(LogLevel::Error, QStringLiteral("student library entry %1 not usable: %2: %3")
                                    .arg(QLatin1String(name), library.fileName(), library.errorString()));
    }
    return entry;
}
