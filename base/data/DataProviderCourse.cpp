#include "data/DataProvider.h"
#include "records/QZCourseQZ.h"
#include "records/QZCourseStudyCenter.h"

QSharedPointer<IQZCourse> DataProvider::CreateNewCourse()
{
    QSharedPointer<IQZCourse> course;
    if (IsStudyCenter()) {
        course = QSharedPointer<QZCourseStudyCenter>::create();
    } else {
        course = QSharedPointer<QZCourseQZ>::create();
    }
    SetCurrentCourse(course);
    return course;
}
