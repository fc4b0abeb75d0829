// The sample room as a room library of the test build, for a real client
// that the test-mode file points at it: its two entry points.
#include "SampleRoom.h"
#include "log/LogManager.h"

#include <exception>

#define QZUIROOMSAMPLE_API __attribute__((visibility("default")))

extern "C" QZUIROOMSAMPLE_API IRoomController* CreateRoomController(int classIndex)
{
    try {
        return SampleRoomController::CreateController(classIndex);
    } catch (const std::exception& e) {
        QZ_LOG(LogLevel::Error, QStringLiteral("sample room not made: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        QZ_LOG(LogLevel::Error, QStringLiteral("sample room not made"));
    }
    return nullptr;
}

extern "C" QZUIROOMSAMPLE_API void DestroyRoomController(IRoomController* controller)
{
    try {
        SampleRoomController::DestroyController(controller);
    } catch (...) {
        QZ_LOG(LogLevel::Error, QStringLiteral("sample room not destroyed cleanly"));
    }
}
