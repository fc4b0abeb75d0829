#pragma once

#include "common/QZExport.h"
#include "records/QZCourse.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class QZGroup;

// The course of the teacher client, filled from the back-end's enter-class
// JSON. Everything the parse hands to other components (the courseware
// player switch in the settings files, the origin for the signalling
// façade, the course-abroad flag, the data provider's virtual-background
// key and instruction flag, the class report) is handed over only once the
// whole parse has succeeded, so a refused JSON leaves no trace outside the
// record.
class QZ_API QZCourseQZ final : public QZCourse
{
public:
    QZCourseQZ() = default;
    // Clears the origin it gave the façade, if it gave one.
    ~QZCourseQZ() override;

    // False at the first missing or wrongly typed required key, an
    // unreadable time text, or a style node that refuses the JSON.
    bool ParseEnterClassJson(const QJsonObject& json) override;

private:
    // What a successful parse hands to other components.
    struct Effects
    {
        bool supportQzp = false;
        int pageCount = 0;
        QString origin;
        QString virBkIniKey;
        bool useInstruction = false;
        QByteArray startText;
        QByteArray endText;
        QByteArray javaCourseType;
        QByteArray currentBookId;
    };

    bool ReadRequiredKeys(const QJsonObject& json, QString& startText, QString& endText);
    bool ReadTimes(const QJsonObject& json, const QString& startText, const QString& endText);
    void ReadOptionalFlags(const QJsonObject& json);
    void ReadCourseware(const QJsonObject& json, Effects& effects);
    void ReadAffiliates(const QJsonObject& json);
    void CompleteTeacherUid(bool uidWasZero);
    void ResolveCourseRole(int jsonRole);
    void BuildBooks();
    QString BuildRoleJson(const QJsonObject& json) const;
    void ApplyEffects(const Effects& effects);

    // Style nodes.
    bool ParseStyleNode(const QJsonObject& json);
    bool ParseCourseJsonNode1V1(const QJsonObject& json);
    bool ParseLectureNode(const QJsonObject& json, bool open);
    bool ParseCourseJsonNodeB2S(const QJsonObject& json);
    bool ParseCourseJsonNodeCommon(const QJsonObject& json);
    bool ParseCourseJsonNodeGroup(const QJsonObject& json);
    // One element of a "members" array; null when it fails.
    QSharedPointer<QZGroup> ParseGroup(const QJsonObject& element, int position);
    bool ParseStudentList(const QJsonArray& students, const QSharedPointer<QZGroup>& group);
    QSharedPointer<QZGroup> MakeVirtualGroup() const;

    // The hand-over number of the origin this record gave; 0 for none.
    quint64 m_originGeneration = 0;
};
