#pragma once

#include "log/LogManager.h"

#include <QString>

// One line of the teacher area's log: module "QZTeacher", function
// "Class::Operation".
inline void TeacherLog(const char* function, const QString& text)
{
    QZ_LOG_FN(QString::fromLatin1(function), LogLevel::Plain, text);
}

// The same, wrapped as "[Info] %1".
inline void TeacherInfo(const char* function, const QString& text)
{
    TeacherLog(function, QStringLiteral("[Info] %1").arg(text));
}
