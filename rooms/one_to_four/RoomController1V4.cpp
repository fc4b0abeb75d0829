#include "one_to_four/RoomController1V4.h"

#include "RoomDelegates1V4.h"
#include "RoomDialog1V4.h"
#include "log/LogManager.h"
#include "one_to_four/RoomContext1V4.h"

IRoomController* RoomController1V4::CreateController(int classIndex)
{
    try {
        return new RoomController1V4(classIndex);
    } catch (...) {
        QZ_LOG(LogLevel::Error, QStringLiteral("one-to-four room controller %1 not made").arg(classIndex));
        return nullptr;
    }
}

void RoomController1V4::DestroyController(IRoomController* controller)
{
    if (controller) {
        controller->deleteLater();
    }
}

IRoomController* CreateRoomController(int classIndex)
{
    return RoomController1V4::CreateController(classIndex);
}

void DestroyRoomController(IRoomController* controller)
{
    RoomController1V4::DestroyController(controller);
}

RoomController1V4::RoomController1V4(int classIndex) : RoomControllerBase(classIndex)
{
    RegisterCatalogue(QStringLiteral("lang1V4"));
}

void RoomController1V4::CreateWidget(WidgetDelegates& delegates)
{
    AddAreas<RoomCaptionWidget1V4, RoomIMWidget1V4, RoomMediaWidget1V4, RoomOtherWidget1V4, RoomWBWidget1V4>(
        delegates);
}

RoomDialogBase* RoomController1V4::CreateRoomDialog(const RoomContext* context,
                                                    const WidgetDelegates& delegates, QWidget* mainWidget)
{
    return new RoomDialog1V4(context, delegates, mainWidget);
}

RoomContext* RoomController1V4::CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                                  IServiceCourseMgr* courseMgr)
{
    return new RoomContext1V4(course, user, mainWidget, courseMgr);
}
