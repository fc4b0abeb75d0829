#pragma once

#include "student/QZStudentExport.h"
#include "urls/StudentClassInfo.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>

// The records of the student's first page, as the student web service
// sends them. A key missing from the reply leaves the field at its start
// value; a number sent as a string is read as a decimal number; null
// empties a text and leaves a number.
struct QZSTUDENT_API StudentGlobalConf
{
    QString tokoParkUrl;
};

struct QZSTUDENT_API StudentTaskUrlConf
{
    QString reviewUrl;
    QString unitUrl;
    int reviewNum = 0;
    int unitNum = 0;
};

struct QZSTUDENT_API StudentUserInfo
{
    int isAttendedExp = 0;
    int sex = 0;
    QString constellation;
    QString birthday;
    QString name;
    QString pic;
    int curLevel = 0;
    int bean = 0;
};

using StudentClassList = QList<QSharedPointer<StudentClassInfo>>;

namespace studentrecords {

QZSTUDENT_API QSharedPointer<StudentGlobalConf> ReadGlobalConf(const QJsonObject& index);
QZSTUDENT_API QSharedPointer<StudentTaskUrlConf> ReadTaskUrlConf(const QJsonObject& res);
QZSTUDENT_API QSharedPointer<StudentUserInfo> ReadUserInfo(const QJsonObject& res);
QZSTUDENT_API QSharedPointer<StudentClassInfo> ReadClassInfo(const QJsonObject& lesson);
// The meta-types the records travel under in queued signals.
QZSTUDENT_API void RegisterMetaTypes();

} // namespace studentrecords

Q_DECLARE_METATYPE(QSharedPointer<StudentGlobalConf>)
Q_DECLARE_METATYPE(QSharedPointer<StudentTaskUrlConf>)
Q_DECLARE_METATYPE(QSharedPointer<StudentUserInfo>)
Q_DECLARE_METATYPE(QSharedPointer<StudentClassInfo>)
