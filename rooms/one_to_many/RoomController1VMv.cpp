#include "one_to_many/RoomController1VMv.h"

#include "Room1VMvContext.h"
#include "RoomDelegates1VMv.h"
#include "RoomDialog1VMv.h"
#include "log/LogManager.h"

QZUIRoom1VMv::QZUIRoom1VMv() = default;

IRoomController* RoomController1VMv::CreateController(int classIndex)
{
    try {
        return new RoomController1VMv(classIndex);
    } catch (...) {
        QZ_LOG(LogLevel::Error, QStringLiteral("one-to-many room controller %1 not made").arg(classIndex));
        return nullptr;
    }
}

void RoomController1VMv::DestroyController(IRoomController* controller)
{
    if (controller) {
        controller->deleteLater();
    }
}

IRoomController* CreateRoomController(int classIndex)
{
    return RoomController1VMv::CreateController(classIndex);
}

void DestroyRoomController(IRoomController* controller)
{
    RoomController1VMv::DestroyController(controller);
}

RoomController1VMv::RoomController1VMv(int classIndex) : RoomControllerBase(classIndex)
{
    RegisterCatalogue(QStringLiteral("lang1VMv"));
}

void RoomController1VMv::CreateWidget(WidgetDelegates& delegates)
{
    AddAreas<RoomCaptionWidget1VMv, RoomIMWidget1VMv, RoomMediaWidget1VMv, RoomOtherWidget1VMv,
             RoomWBWidget1VMv>(delegates);
}

RoomDialogBase* RoomController1VMv::CreateRoomDialog(const RoomContext* context,
                                                     const WidgetDelegates& delegates, QWidget* mainWidget)
{
    return new RoomDialog1VMv(context, delegates, mainWidget);
}

RoomContext* RoomController1VMv::CreateRoomContext(IQZCourse* course, const IQZUser* user,
                                                   QWidget* mainWidget, IServiceCourseMgr* courseMgr)
{
    return new Room1VMvContext(course, user, mainWidget, courseMgr);
}
