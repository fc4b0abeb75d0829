#pragma once

#include <QObject>
#include <QString>

class ContentStackBase;
class IServiceCourseMgr;

// Re-enters a student's open class when its teacher is changed: the class's
// current details are fetched again and handed to the course service. It
// follows the timetable's course messages on the content stack for as long
// as both live.
//
// Threads: GUI thread only; the details' reply comes back to it.
class TeacherChangeRestart : public QObject
{
    Q_OBJECT
public:
    // content: the main window's content stack (may be null); courseService:
    // not owned; null: the program's.
    TeacherChangeRestart(ContentStackBase* content, IServiceCourseMgr* courseService,
                         QObject* parent = nullptr);

public slots:
    // A course message of the timetable; only a teacher change (13) for
    // the open class of a student or a consultant acts.
    void OnCourseSubscribeMsg(int type, QString json);

private:
    void Restart(const QString& json);

    IServiceCourseMgr* m_courseService = nullptr;
};
