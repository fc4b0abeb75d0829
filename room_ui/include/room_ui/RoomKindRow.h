#pragma once

// The building steps of RoomKindController (room_ui/RoomKindController.h)
// for the one file that writes a room kind's row, which instantiates them:
// template class RoomKindController<Room1V4Row>;
//
// Threads: GUI thread, as RoomControllerBase.

#include "room_ui/RoomKindController.h"

template <class Row>
template <class... Areas>
void RoomKindController<Row>::AddTupleAreas(WidgetDelegates& delegates, std::tuple<Areas...>*) const
{
    AddAreas<Areas...>(delegates);
}

template <class Row>
RoomKindController<Row>::RoomKindController(int classIndex) : RoomControllerBase(classIndex)
{
    RegisterCatalogue(QString::fromLatin1(Row::kCatalogue));
}

template <class Row> void RoomKindController<Row>::CreateWidget(WidgetDelegates& delegates)
{
    AddTupleAreas(delegates, static_cast<typename Row::Areas*>(nullptr));
}

template <class Row>
RoomDialogBase* RoomKindController<Row>::CreateRoomDialog(const RoomContext* context,
                                                          const WidgetDelegates& delegates,
                                                          QWidget* mainWidget)
{
    return new typename Row::Dialog(context, delegates, mainWidget);
}

template <class Row>
RoomContext* RoomKindController<Row>::CreateRoomContext(IQZCourse* course, const IQZUser* user,
                                                        QWidget* mainWidget, IServiceCourseMgr* courseMgr)
{
    return new typename Row::Context(course, user, mainWidget, courseMgr);
}
