/*
 * Maps a course style group to the create and destroy functions of its room library, binding them
 * when a group is first asked for. Each row of the table holds either a bound pair or the name of
 * a library still to be opened; ForStyleGroup turns the second into the first through Open. Set
 * and SetLibrary overwrite a row whole, so the latest call for a kind wins.
 */
#include "classes/RoomLibraries.h"

#include "config/IniManager.h"
#include "log/LogManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QRegularExpression>

RoomLibraries* RoomLibraries::GetInstance()
{
    static RoomLibraries instance;
    return &instance;
}

RoomLibraries::RoomLibraries()
{
    // Reset has to come first: it rewrites all rows and would wipe out the library that the
    // test-mode file puts in for group 0.
    Reset();
    ApplyTestMode();
}

bool RoomLibraries::Open(const QString& name, RoomLibrary* library, QString* error)
{
    // A bare name only: code is loaded from the program's own folder, never
    // from a path a file hands over.
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    if (!kName.match(name).hasMatch()) {
        *error = QStringLiteral("room library name refused: %1").arg(name.left(80));
        return false;
    }
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .absoluteFilePath(QStringLiteral("../lib/lib%1.so").arg(name));
    // Never unloaded: its controllers and what it registered with Qt may
    // outlive any owner here.
    QLibrary opened(path);
    // Resolving loads the library on demand, so a file that cannot be loaded also shows up here,
    // as null functions.
    const auto create = reinterpret_cast<CreateRoomControllerFn>(opened.resolve("CreateRoomController"));
    const auto destroy = reinterpret_cast<DestroyRoomControllerFn>(opened.resolve("DestroyRoomController"));
    if (create == nullptr || destroy == nullptr) {
        *error = QStringLiteral("room library %1 not usable: %2").arg(path, opened.errorString());
        return false;
    }
    *library = {create, destroy};
    return true;
}

bool RoomLibraries::ApplyTestMode()
{
    QString name;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/RoomLibraryGroup0"), QString(), name);
    if (name.isEmpty()) {
        // No name in the file counts as success, and the row that Reset filled stays.
        return true;
    }
    RoomLibrary library;
    QString error;
    if (!Open(name, &library, &error)) {
        QZ_LOG(LogLevel::Error, error);
        return false;
    }
    Set(Kind::OneToOne, library);
    QZ_LOG(LogLevel::Info, QStringLiteral("room library for group 0: %1").arg(name));
    return true;
}

const RoomLibrary* RoomLibraries::ForStyleGroup(int styleGroup)
{
    Kind kind = Kind::OneToOne;
    switch (styleGroup) {
    case 0:
        kind = Kind::OneToOne;
        break;
    case 1:
    case 2:
    case 12:
        kind = Kind::OneToN;
        break;
    case 3:
        kind = Kind::OneToManyVideo;
        break;
    case 4:
        kind = Kind::OneToFour;
        break;
    default:
        return nullptr;
    }
    // Kinds count from 1 and rows from 0: group 12 gives OneToN, which is 2, and so row 1.
    Row& row = m_libraries[static_cast<size_t>(kind) - 1];
    if (!row.library.isEmpty()) {
        QString error;
        RoomLibrary opened;
        if (!Open(row.library, &opened, &error)) {
            QZ_LOG(LogLevel::Error, error);
            // The name stays in the row, so the next call for this group tries the library again.
            return nullptr;
        }
        QZ_LOG(LogLevel::Info,
               QStringLiteral("room library %1 opened for style group %2").arg(row.library).arg(styleGroup));
        // The emptied name marks the row as bound, and later calls skip Open.
        row = {opened, QString()};
    }
    // The pointer leads into the table itself, so a later Set, SetLibrary or Reset changes what
    // its holder sees.
    return row.entry.IsValid() ? &row.entry : nullptr;
}

void RoomLibraries::Set(Kind kind, RoomLibrary library)
{
    m_libraries[static_cast<size_t>(kind) - 1] = {library, QString()};
}

void RoomLibraries::SetLibrary(Kind kind, const QString& name)
{
    m_libraries[static_cast<size_t>(kind) - 1] = {RoomLibrary{}, name};
}

void RoomLibraries::Reset()
{
    for (Row& row : m_libraries) {
        row = {RoomLibrary{}, QString()};
    }
    SetLibrary(Kind::OneToOne, QStringLiteral("QZUIRoom1V1"));
    SetLibrary(Kind::OneToN, QStringLiteral("QZUIRoom1VN"));
    SetLibrary(Kind::OneToManyVideo, QStringLiteral("QZUIRoom1VMv"));
    SetLibrary(Kind::OneToFour, QStringLiteral("QZUIRoom1V4"));
}
