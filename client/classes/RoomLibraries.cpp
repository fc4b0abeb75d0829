#include "classes/RoomLibraries.h"

#include "classes/PlaceholderRoom.h"
#include "config/IniManager.h"
#include "log/LogManager.h"
#include "one_to_four/RoomController1V4.h"
#include "one_to_many/RoomController1VMv.h"
#include "one_to_one/RoomController1V1.h"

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
    Reset();
    ApplyTestMode();
}

bool RoomLibraries::ApplyTestMode()
{
    QString name;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/RoomLibraryGroup0"), QString(), name);
    if (name.isEmpty()) {
        return true;
    }
    // A bare name only: code is loaded from the program's own folder, never
    // from a path a file hands over.
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    if (!kName.match(name).hasMatch()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("room library name refused: %1").arg(name.left(80)));
        return false;
    }
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .absoluteFilePath(QStringLiteral("../lib/lib%1.so").arg(name));
    // Kept loaded for the life of the process: its controllers may outlive
    // any owner here.
    static QLibrary library;
    library.setFileName(path);
    const auto create = reinterpret_cast<CreateRoomControllerFn>(library.resolve("CreateRoomController"));
    const auto destroy = reinterpret_cast<DestroyRoomControllerFn>(library.resolve("DestroyRoomController"));
    if (create == nullptr || destroy == nullptr) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("room library %1 not usable: %2").arg(path, library.errorString()));
        return false;
    }
    Set(Kind::OneToOne, {create, destroy});
    QZ_LOG(LogLevel::Info, QStringLiteral("room library for group 0: %1").arg(path));
    return true;
}

const RoomLibrary* RoomLibraries::ForStyleGroup(int styleGroup) const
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
    const RoomLibrary& library = m_libraries[static_cast<size_t>(kind) - 1];
    return library.IsValid() ? &library : nullptr;
}

void RoomLibraries::Set(Kind kind, RoomLibrary library)
{
    m_libraries[static_cast<size_t>(kind) - 1] = library;
}

void RoomLibraries::Reset()
{
    for (RoomLibrary& library : m_libraries) {
        library = {&PlaceholderRoom::CreateController, &PlaceholderRoom::DestroyController};
    }
    Set(Kind::OneToOne, {&RoomController1V1::CreateController, &RoomController1V1::DestroyController});
    Set(Kind::OneToManyVideo,
        {&RoomController1VMv::CreateController, &RoomController1VMv::DestroyController});
    Set(Kind::OneToFour, {&RoomController1V4::CreateController, &RoomController1V4::DestroyController});
}
