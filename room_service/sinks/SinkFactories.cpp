/*
 * Registers a maker for each of eight room kinds, so that RoomFactories can build the matching
 * sink from a user, a course and a room.
 */
#include "SinkFactories.h"

#include "RoomFaces.h"
#include "SinkManager1V1.h"
#include "SinkManager1VMLC.h"
#include "SinkManager1VN.h"
#include "SinkManagerDemo.h"
#include "SinkManagerOpenClass.h"

namespace {

template <class Sink> RoomFactories::SinkFactory Make()
{
    return [](const IQZUser* user, const IQZCourse* course, const IQZRoom* room) -> IRoomSinkManager* {
        // Handed out as a raw pointer; nothing here deletes it.
        return new Sink(user, course, room);
    };
}

// Initialising this constant makes the call at load time. Registering again sets the same makers
// for the same kinds.
const bool g_registered = [] {
    RegisterClassroomSinks();
    return true;
}();

} // namespace

void RegisterClassroomSinks()
{
    RoomFactories& f = RoomFactories::Instance();
    f.SetSink(RoomKind::OneToOne, Make<SinkManager1V1>());
    f.SetSink(RoomKind::OneToOneDemo, Make<SinkManager1V1Demo>());
    f.SetSink(RoomKind::OneToManyDemo, Make<SinkManager1VMvDemo>());
    f.SetSink(RoomKind::SmallClass, Make<SinkManagerSmallClass>());
    f.SetSink(RoomKind::DeviceTest, Make<SinkManagerTest>());
    f.SetSink(RoomKind::OpenClass, Make<SinkManagerOpenClass>());
    f.SetSink(RoomKind::OneToN, Make<SinkManager1VN>());
    f.SetSink(RoomKind::Lecture, Make<SinkManager1VMLC>());
}
