/*
 * Copies fields from the server's JSON objects into freshly created shared records, one reader for
 * each kind of record. The readers return a record in every case and report no missing fields;
 * checking the envelope is the caller's part. The record types are also registered with Qt here so
 * that signals can carry them.
 */
#include "student/StudentRecords.h"

#include "json/JsonHelper.h"

namespace studentrecords {

namespace {

// Takes the type to read from the field it is given, so the record's declaration decides how a
// value is requested. The outcome of the lookup is dropped: a missing key doesn't stop the
// remaining fields from being read. Keys are converted as Latin-1 and must match the JSON names
// exactly.
template <typename T> void Read(const QJsonObject& object, const char* key, T& field)
{
    JsonHelper::GetValue(object, QString::fromLatin1(key), field);
}

} // namespace

QSharedPointer<StudentGlobalConf> ReadGlobalConf(const QJsonObject& index)
{
    auto conf = QSharedPointer<StudentGlobalConf>::create();
    Read(index, "tokoParkUrl", conf->tokoParkUrl);
    return conf;
}

QSharedPointer<StudentTaskUrlConf> ReadTaskUrlConf(const QJsonObject& res)
{
    auto conf = QSharedPointer<StudentTaskUrlConf>::create();
    Read(res, "unitUrl", conf->unitUrl);
    Read(res, "reviewUrl", conf->reviewUrl);
    Read(res, "unitNum", conf->unitNum);
    Read(res, "reviewNum", conf->reviewNum);
    return conf;
}

QSharedPointer<StudentUserInfo> ReadUserInfo(const QJsonObject& res)
{
    auto info = QSharedPointer<StudentUserInfo>::create();
    Read(res, "isAttendedExp", info->isAttendedExp);
    Read(res, "sex", info->sex);
    Read(res, "constellation", info->constellation);
    Read(res, "birthday", info->birthday);
    Read(res, "name", info->name);
    Read(res, "pic", info->pic);
    Read(res, "curLevel", info->curLevel);
    Read(res, "bean", info->bean);
    return info;
}

// Reads one element of the lesson list. The result is never null, even if none of the keys are
// present, so a caller that wants to skip empty elements must do so beforehand.
QSharedPointer<StudentClassInfo> ReadClassInfo(const QJsonObject& lesson)
{
    auto info = QSharedPointer<StudentClassInfo>::create();
    Read(lesson, "status", info->status);
    Read(lesson, "appointId", info->appointId);
    Read(lesson, "absent", info->absent);
    Read(lesson, "courseCover", info->courseCover);
    Read(lesson, "courseNameCn", info->courseNameCn);
    Read(lesson, "courseNameEn", info->courseNameEn);
    Read(lesson, "startTime", info->startTime);
    Read(lesson, "endTime", info->endTime);
    Read(lesson, "courseType", info->courseType);
    Read(lesson, "qzCourseType", info->qzCourseType);
    Read(lesson, "courseTypeName", info->courseTypeName);
    Read(lesson, "courseClassName", info->courseClassName);
    Read(lesson, "h5TagName", info->h5TagName);
    Read(lesson, "isSupportH5", info->isSupportH5);
    Read(lesson, "teaPic", info->teaPic);
    Read(lesson, "teaName", info->teaName);
    return info;
}

// Queued connections look argument types up by name, so each string has to match the type as
// spelled in the signals. Registering the same type again is harmless, which lets several
// constructors call this.
void RegisterMetaTypes()
{
    qRegisterMetaType<QSharedPointer<StudentGlobalConf>>("QSharedPointer<StudentGlobalConf>");
    qRegisterMetaType<QSharedPointer<StudentTaskUrlConf>>("QSharedPointer<StudentTaskUrlConf>");
    qRegisterMetaType<QSharedPointer<StudentUserInfo>>("QSharedPointer<StudentUserInfo>");
    qRegisterMetaType<QSharedPointer<StudentClassInfo>>("QSharedPointer<StudentClassInfo>");
    // The list is registered under its expanded spelling, not under the alias.
    qRegisterMetaType<StudentClassList>("QList<QSharedPointer<StudentClassInfo>>");
}

} // namespace studentrecords
