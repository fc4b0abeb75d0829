#pragma once

#include "room_ui/RoomControllerBase.h"
#include "testsupport/TestEnv.h"

#include <QObject>

class IQZCourse;
class IQZUser;

// Enters a room as the main program does and runs the loop until the
// controller says it is built (its dialog shown with the areas the first
// picture needs); false when InitController refused or the room was not
// built in timeoutMs (the build's own turns follow InitController).
inline bool InitAndWaitBuilt(RoomControllerBase& controller, IQZCourse* course, const IQZUser* user,
                             int timeoutMs = 10000)
{
    bool built = false;
    const QMetaObject::Connection connection =
        QObject::connect(&controller, &RoomControllerBase::RoomBuiltSignal, [&built]() { built = true; });
    const bool made = controller.InitController(course, user, nullptr, nullptr) &&
                      testsupport::WaitFor([&built]() { return built; }, timeoutMs);
    QObject::disconnect(connection);
    return made;
}
