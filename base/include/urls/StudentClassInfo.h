#pragma once

#include "common/QZExport.h"

#include <QString>
#include <QtGlobal>

// What the student timetable knows of one lesson, as far as entering it
// needs.
struct QZ_API StudentClassInfo
{
    qint64 appointId = 0;
    long courseType = 0;
    qint64 startTime = 0; // seconds since 1970
};
