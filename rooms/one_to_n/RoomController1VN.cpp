#include "one_to_n/RoomController1VN.h"

#include "RoomContext1VN.h"
#include "RoomDelegates1VN.h"
#include "RoomDialog1VN.h"
#include "log/LogManager.h"

IRoomController* RoomController1VN::CreateController(int classIndex)
{
    try {
        return new RoomController1VN(classIndex);
    } catch (...) {
        QZ_LOG(LogLevel::Error, QStringLiteral("one-to-N room controller %1 not made").arg(classIndex));
        return nullptr;
    }
}

void RoomController1VN::DestroyController(IRoomController* controller)
{
    if (controller) {
        controller->deleteLater();
    }
}

IRoomController* CreateRoomController(int classIndex)
{
    return RoomController1VN::CreateController(classIndex);
}

void DestroyRoomController(IRoomController* controller)
{
    RoomController1VN::DestroyController(controller);
}

RoomController1VN::RoomController1VN(int classIndex) : RoomControllerBase(classIndex)
{
    RegisterCatalogue(QStringLiteral("lang1VN"));
}

void RoomController1VN::CreateWidget(WidgetDelegates& delegates)
{
    AddAreas<RoomCaptionWidget1VN, RoomIMWidget1VN, RoomMediaWidget1VN, RoomOtherWidget1VN, RoomWBWidget1VN>(
        delegates);
}

RoomDialogBase* RoomController1VN::CreateRoomDialog(const RoomContext* context,
                                                    const WidgetDelegates& delegates, QWidget* mainWidget)
{
    return new RoomDialog1VN(context, delegates, mainWidget);
}

RoomContext* RoomController1VN::CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                                  IServiceCourseMgr* courseMgr)
{
    return new RoomContext1VN(course, user, mainWidget, courseMgr);
}
