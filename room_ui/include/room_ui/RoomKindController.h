#pragma once

// A room kind written as a row: its context, its dialog, its five area
// delegates (caption, chat, media, other, board, in kind order) and its
// translation catalogue. A room library gives its row to RoomKindController
// and gets the controller's four building steps from it, and makes and
// destroys its controller through MakeRoomController and
// DestroyRoomControllerLater, so that a new room kind is one row and no
// hand-written copy of the others' steps. The steps are defined in
// room_ui/RoomKindRow.h, which only the file that writes the row includes
// (with the explicit instantiation), so the row's types stay that file's.
//
// Threads: GUI thread, as RoomControllerBase.

#include "log/LogManager.h"
#include "room_ui/RoomControllerBase.h"

#include <tuple>

// Row: a struct with Context, Dialog, Areas (a std::tuple of the five area
// types) and kCatalogue (the catalogue's file prefix, "lang1V4").
template <class Row> class RoomKindController : public RoomControllerBase
{
protected:
    explicit RoomKindController(int classIndex);

    void RegisterFunctionalModules() override {}
    void CreateWidget(WidgetDelegates& delegates) override;
    RoomDialogBase* CreateRoomDialog(const RoomContext* context, const WidgetDelegates& delegates,
                                     QWidget* mainWidget) override;
    RoomContext* CreateRoomContext(IQZCourse* course, const IQZUser* user, QWidget* mainWidget,
                                   IServiceCourseMgr* courseMgr) override;

private:
    template <class... Areas> void AddTupleAreas(WidgetDelegates& delegates, std::tuple<Areas...>*) const;
};

// The controller make makes, or null (logged with kind's name) when making
// it throws: nothing is thrown across the library's entry points.
template <class Make> IRoomController* MakeRoomController(const char* kind, int classIndex, Make make)
{
    try {
        return make();
    } catch (...) {
        QZ_LOG(
            LogLevel::Error,
            QStringLiteral("%1 room controller %2 not made").arg(QString::fromLatin1(kind)).arg(classIndex));
        return nullptr;
    }
}

// Deletes later: the main program may destroy the controller inside the
// controller's own DestroyRoomControllerSignal.
inline void DestroyRoomControllerLater(IRoomController* controller)
{
    if (controller) {
        controller->deleteLater();
    }
}
