// The course configuration as the web service may answer it, or as a
// damaged kept file holds it: any bytes, through the reply's reader and the
// kept file's check. What the two say of the same bytes must agree, and a
// body that is no configuration (or has no tool sets) must leave the sets
// as they were.
#include "classes/CourseConfigReply.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool Same(const ToolSet& a, const ToolSet& b)
{
    return a.pen == b.pen && a.eraser == b.eraser && a.screen == b.screen && a.rectangle == b.rectangle &&
           a.word == b.word && a.undo == b.undo && a.clear == b.clear && a.sginpan == b.sginpan &&
           a.draft == b.draft && a.neweraser == b.neweraser;
}

bool Same(const courseconfig::ToolSets& a, const courseconfig::ToolSets& b)
{
    return Same(a.normalTeacher, b.normalTeacher) && Same(a.normalStudent, b.normalStudent) &&
           Same(a.kidTeacher, b.kidTeacher) && Same(a.kidStudent, b.kidStudent);
}

courseconfig::ToolSets AllOn()
{
    ToolSet on;
    on.pen = on.eraser = on.screen = on.rectangle = on.word = on.undo = on.clear = true;
    on.sginpan = on.draft = on.neweraser = true;
    return {on, on, on, on};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), int(size));
    courseconfig::ToolSets sets = AllOn();
    const courseconfig::Reading reading = courseconfig::Read(body, sets);
    const QString damage = courseconfig::Damage(body);
    if (reading != courseconfig::Reading::ToolSets && !Same(sets, AllOn())) {
        std::abort();
    }
    // A file the check passes is a configuration to the reader.
    if (damage.isEmpty() && reading == courseconfig::Reading::NotConfiguration) {
        std::abort();
    }
    courseconfig::ToolSets again = AllOn();
    if (courseconfig::Read(body, again) != reading || !Same(again, sets)) {
        std::abort();
    }
    return 0;
}
