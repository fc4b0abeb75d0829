#pragma once

#include "IOutClassWidget.h"
#include "records/IQZCourse.h"
#include "student/QZStudentExport.h"
#include "student/StudentRecords.h"

#include <QBrush>
#include <QSharedPointer>
#include <QWidget>

class ClassDetailsWidget;
class MyClassWidget;
class MyPellWidget;
class OutClassCefBaseWidget;
class QStackedWidget;
class QTranslator;
class StudentTimetableWidget;

// The main program's way into the student's out-of-class pages: the page
// it makes is the shell below, driven through IOutClassWidget only.
class QZSTUDENT_API IStudentOutClassWidget : public IOutClassWidget
{
public:
    IStudentOutClassWidget() = default;
    IStudentOutClassWidget(const IStudentOutClassWidget&) {}
    IStudentOutClassWidget& operator=(const IStudentOutClassWidget&) { return *this; }

    // The shell, a child of parent; null only when it cannot be made.
    static IOutClassWidget* CreateOutClassWidget(QWidget* parent);
    // Closes the page (its pages with it) and deletes it later; null does
    // nothing.
    static void DestroyOutClass(IOutClassWidget* widget);
};

// The same two entry points by plain name, for the main program, which
// opens this library at run time.
extern "C" QZSTUDENT_API IOutClassWidget* CreateStudentOutClassWidget(QWidget* parent);
extern "C" QZSTUDENT_API void DestroyStudentOutClass(IOutClassWidget* widget);
using CreateStudentOutClassWidgetFn = IOutClassWidget* (*)(QWidget*);
using DestroyStudentOutClassFn = void (*)(IOutClassWidget*);

// A page area that keeps its children at 16:10 inside bars of its colour.
class QZSTUDENT_API OutClassParentPage : public QWidget
{
    Q_OBJECT
public:
    OutClassParentPage(const QColor& color, QWidget* parent);
    void FitPageContent();
    // The 16:10 content size of an area.
    static QSize ContentSize(const QSize& area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QBrush m_brush;
};

// The frame of the student pages: the timetable first, the after-class
// review, unit task and Toko park web pages, the class details, my classes
// and the personal centre; one page widget at a time,
// made when its page is shown. Entering a class ends in the course record
// handed to the main program.
//
// Threads: GUI thread.
class QZSTUDENT_API StudentOutclassWidget : public QWidget, public IOutClassWidget
{
    Q_OBJECT
public:
    enum PageNumber
    {
        kTimetable = 1,
        kClassDetails = 2,
        kMyClasses = 3,
        kTokoPark = 4,
        kUnitTask = 5,
        kAfterClassReview = 6,
        kPersonalCentre = 7,
    };

    explicit StudentOutclassWidget(QWidget* parent = nullptr);
    ~StudentOutclassWidget() override;

    void LoadTimeTable() override;
    QWidget* GetWidget() override { return this; }
    void RefreshRequest(ERefreshRequestType type) override;

    int CurrentPage() const { return m_currentPage; }
    int PreviousPage() const { return m_previousPage; }
    StudentTimetableWidget* Timetable() const { return m_timetable; }
    OutClassCefBaseWidget* WebPage() const { return m_webPage; }
    ClassDetailsWidget* ClassDetails() const { return m_classDetails; }
    MyPellWidget* MyPell() const { return m_myPell; }
    MyClassWidget* MyClass() const { return m_myClass; }
    bool CameFromMyClasses() const { return m_fromMyClasses; }
    QStackedWidget* Stack() const { return m_stack; }
    QWidget* TimetablePage() const;
    QSharedPointer<StudentGlobalConf> GlobalConf() const { return m_globalConf; }
    QSharedPointer<StudentTaskUrlConf> TaskUrls() const { return m_taskUrls; }

signals:
    void SignalShowDeviceCheck(bool show);

public slots:
    void OnShowTimetableSlot();
    void OnShowAfterClassReviewSlot();
    void OnShowUnitTaskSlot();
    void OnShowTokoParkSlot();
    void OnUpdateGlobalConfSlot(QSharedPointer<StudentGlobalConf> data);
    void OnStudentTaskConfSlot(QSharedPointer<StudentTaskUrlConf> data);
    void SlotClickCardItem(int status, QSharedPointer<StudentClassInfo> p_class_info);
    void OnGoBackToTimetableSlot();
    void RegisterTranslation();
    void UnRegisterTranslation();
    void OnFinishedRequestEnterClassSlot(QSharedPointer<IQZCourse> course);
    void QuitCurruntWebPage();
    void OnGoBackToLastPageSlot();
    void OnShowMyPellSlot();
    void ShowClassDetailsPage(QSharedPointer<StudentClassInfo> info);
    void OnShowMyClassSlot();
    void SlotCoursePlayBack(QSharedPointer<StudentClassInfo> student_class_info);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void InitPages();
    void CloseAllPages();
    void CreateTimetablePage();
    void ShowMyClassPage();
    void EnterClassRoom(const QSharedPointer<StudentClassInfo>& info);
    template <typename Page> void ShowWebPage(bool ready, const QString& url, int page, void (Page::*quit)());

    QStackedWidget* m_stack = nullptr;
    int m_currentPage = 0;
    int m_previousPage = 0;
    QSharedPointer<StudentGlobalConf> m_globalConf;
    QSharedPointer<StudentTaskUrlConf> m_taskUrls;
    StudentTimetableWidget* m_timetable = nullptr;
    OutClassCefBaseWidget* m_webPage = nullptr;
    ClassDetailsWidget* m_classDetails = nullptr;
    MyPellWidget* m_myPell = nullptr;
    MyClassWidget* m_myClass = nullptr;
    int m_timetableIndex = -1;
    int m_classDetailsIndex = -1;
    int m_myClassIndex = -1;
    int m_webIndex = -1;
    int m_myPellIndex = -1;
    QTranslator* m_translator = nullptr;
    bool m_fromMyClasses = false;
};
