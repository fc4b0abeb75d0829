#include "SinkFactories.h"

#include "RoomFaces.h"
#include "SinkManager1V1.h"
#include "SinkManagerDemo.h"

namespace {

template <class Sink> RoomFactories::SinkFactory Make()
{
    return [](const IQZUser* user, const IQZCourse* course, const IQZRoom* room) -> IRoomSinkManager* {
        return new Sink(user, course, room);
    };
}

// The lecture, one-to-N and open-class rooms bring their own sinks.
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
}
