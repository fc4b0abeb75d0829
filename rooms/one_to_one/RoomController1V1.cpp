#include "one_to_one/RoomController1V1.h"

#include "RoomContext1V1.h"
#include "RoomDelegates1V1.h"
#include "RoomDialog1V1.h"
#include "log/LogManager.h"

IRoomController* RoomController1V1::CreateController(int classIndex)
{
    try {
        return new RoomController1V1(classIndex);
    } catch (...) {
        QZ_LOG(LogLevel::Error, QStringLiteral("one-to-one room controller %1 not made").arg(classIndex));
        return nullptr;
    }
}

void RoomController1V1::DestroyController(IRoomController* controller)
{
    if (controller) {
        controller->deleteLater();
    }
}

IRoomController* CreateRoomController(int classIndex)
{
    return RoomController1V1::CreateController(classIndex);
}

void DestroyRoomController(IRoomController* controller)
{
    RoomController1V1::DestroyController(controller);
}

RoomController1V1::RoomController1V1(int classIndex) : RoomControllerBase(classIndex)
{
    RegisterCatalogue(QStringLiteral("lang1V1"));
}

void RoomController1V1::CreateWidget(WidgetDelegates& delegates)
{
    AddAreas<RoomCaptionWidget1V1, RoomIMWidget1V1, RoomMediaWidget1V1, RoomOtherWidget1V1, RoomWBWidget1V1>(
        delegates);
}

RoomDialogBase* RoomController1V1::CreateRoomDialog(const RoomContext* context,
                                                    const WidgetDelegates& delegates, QWidget* mainWidget)
{
    return new RoomDialog1V1(context, delegates, mainWidget);
}

RoomContext* RoomController1V1::CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                                  IServiceCourseMgr* courseMgr)
{
    return new RoomContext1V1(course, user, mainWidget, courseMgr);
}
