#pragma once

#include "common/QZExport.h"
#include "records/QZCourse.h"

#include <QJsonObject>

class QZGroup;

// The course of the student client, filled from the student web service's
// enter-class JSON. Its class type code is the JSON's "courseType" as read.
// The courseware player switch it carries reaches the settings files only
// once the whole parse has succeeded.
class QZ_API QZCourseStudyCenter final : public QZCourse
{
public:
    QZCourseStudyCenter() = default;
    ~QZCourseStudyCenter() override = default;

    bool ParseEnterClassJson(const QJsonObject& json) override;
    int GetClassTypeCode() const override { return m_classTypeCode; }

private:
    bool ParseOneToOne(const QJsonObject& json, bool& supportQzp);
    bool ParseOpenLecture(const QJsonObject& json);
    bool ParseLecture(const QJsonObject& json);
    bool ParseGroupClass(const QJsonObject& json);
    // teaId, teachName and teaRole; the teacher uid follows from them.
    bool ParseTeacher(const QJsonObject& json);
    void ParseCommonCourseware(const QJsonObject& json);
    void ParseCourseUrlList(const QJsonArray& list);
    void Parse1VMvGroupList(const QJsonObject& json);
    QSharedPointer<QZGroup> Parse1VMvGroup(const QJsonObject& json, int index);
    QString BuildRoleJson(const QJsonObject& json) const;

    qint32 m_classTypeCode = 0;
};
