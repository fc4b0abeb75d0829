#pragma once

#include "common/QZExport.h"

#include <QString>
#include <QtGlobal>

// One lesson of the student's timetable, as the student web service lists
// it ("res"/"list" of a lesson page). A key missing from the reply leaves
// its field at the start value. Held in a QSharedPointer; only teaPicPath
// changes after parsing (the timetable card fills it on the GUI thread).
struct QZ_API StudentClassInfo
{
    QString status; // the server's lesson status ("t_absent", "s_absent", ...)
    qint64 appointId = 0;
    QString absent; // absence badge text
    QString courseCover;
    QString courseNameCn;
    QString courseNameEn;
    qint64 startTime = 0; // seconds since 1970
    qint64 endTime = 0;
    int courseType = 0;
    int qzCourseType = 0;
    QString courseTypeName;
    QString courseClassName;
    QString h5TagName;
    int isSupportH5 = 0;
    QString teaPic;
    QString teaPicPath; // local copy of teaPic, filled by the timetable card
    QString teaName;
};
