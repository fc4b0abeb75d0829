#pragma once

// The course configuration as the web service answers it and the client
// keeps it ("/config/ConfigInfo.json"): the whiteboard tool sets of the
// normal and the kid class, for the teacher and the student. Read from any
// bytes; a reply or a file that is no configuration changes nothing.
//
// Threads: plain functions, any thread.

#include "records/IServiceCourseMgr.h"

#include <QByteArray>
#include <QString>

namespace courseconfig {

struct ToolSets
{
    ToolSet normalTeacher;
    ToolSet normalStudent;
    ToolSet kidTeacher;
    ToolSet kidStudent;
};

enum class Reading
{
    // No JSON object with "res": nothing is kept, the sets stay.
    NotConfiguration = 1,
    // A configuration without "res"."tool_sets": kept, the sets stay.
    NoToolSets,
    // Its tool sets read into the sets; a set it does not hold as an object
    // stays as it was.
    ToolSets,
};

// A tool is on from 1 up; a tool a set does not name is off.
Reading Read(const QByteArray& body, ToolSets& sets);

// What is wrong with a kept configuration, "" when it reads as one (an
// object whose "res" is an object).
QString Damage(const QByteArray& body);

} // namespace courseconfig
