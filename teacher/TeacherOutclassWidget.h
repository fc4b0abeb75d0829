#pragma once

#include "teacher/ITeacherOutClassWidget.h"

#include <QString>
#include <QWidget>
#include <mutex>

class BookALessonWidget;
class MainFrameSpeechGrading;
class QMovie;
class QStackedWidget;
class QTranslator;
class TeacherTimetableWidget;

// The teacher's out-of-class shell: a page stack (timetable, speech
// grading, booking) under a loading page. It relays the timetable's class
// signals to the main program, refreshes the visible page (with the host
// choice for role style 1), hands courseware to the player and announces
// booked or cancelled slots.
//
// Threads: GUI thread; the player's send runs on its own short-lived worker.
class TeacherOutclassWidget : public QWidget, public ITeacherOutClassWidget
{
    Q_OBJECT
    Q_INTERFACES(ITeacherOutClassWidget)
public:
    explicit TeacherOutclassWidget(QWidget* parent = nullptr);
    ~TeacherOutclassWidget() override;

    void LoadTimeTable() override;
    QWidget* GetWidget() override { return this; }
    void RefreshRequest(ERefreshRequestType type) override;
    void CloseInnerPage() override;
    void GoBackInnerPage() override;
    void ResizeLoadingPage() override;
    void onMainFrameEventChange(EMainFrameEvent event) override;
    QObject* GetQObject() override { return this; }

    // For the program's tests and probes.
    TeacherTimetableWidget* Timetable() const { return teacher_timetable_; }
    MainFrameSpeechGrading* SpeechGrading() const { return speech_grading_widget_; }
    BookALessonWidget* BookALesson() const { return book_a_lesson_widget_; }
    QStackedWidget* Stack() const { return stacked_widget_; }
    QWidget* LoadingPage() const { return loading_widget_; }
    int TimetableIndex() const { return teacher_table_index_; }
    int SpeechGradingIndex() const { return speech_grading_index_; }
    int BookALessonIndex() const { return book_a_lesson_index_; }

    // The booked-slot notice's text and the window the test-mode setting gives.
    static QString SubscribeNoticeText(const QString& nickName, quint64 beginTime, int type);
    static qint64 SubscribeWindowSeconds();

signals:
    void EnterAgoraClass(QString webQzUrl);
    void CloseLastClass();
    void emitOnCourseSubscribeMsg(int type, QString json);

protected slots:
    void OnJumpUrlSlot(QString url);
    void OnQuitCurPageSlot();
    void OnUrlLoadCompleteSlot(int flag);
    void OnBookALessonUrlSlot(QString url);
    void OnQuitCurBookALessonPageSlot();
    void OnUrlLoadCompleteCurBookALessonSlot(int flag);
    void OnQzpContentInfo(QString content);
    void OnCourseSubscribeMsg(int type, qulonglong begin_time, QString json);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void InitTranslator();
    void ReleaseTranslator();
    void InitPageStack();
    void InitTimetablePage();
    void InitLoadingPage();
    void ShowLoadingPage(bool show);
    void CloseSpeechGradingPage();
    void CloseBookALessonPage();
    void ShowPlayerDownloadPrompt();
    // Once the probe says whether a player runs.
    void HandToPlayer(const QString& content, bool running);

    TeacherTimetableWidget* teacher_timetable_ = nullptr;
    MainFrameSpeechGrading* speech_grading_widget_ = nullptr;
    BookALessonWidget* book_a_lesson_widget_ = nullptr;
    QTranslator* translator_ = nullptr;
    QStackedWidget* stacked_widget_ = nullptr;
    QMovie* loading_movie_ = nullptr;
    QWidget* loading_widget_ = nullptr;
    int teacher_table_index_ = -1;
    int speech_grading_index_ = -1;
    int book_a_lesson_index_ = -1;
    std::mutex page_mutex_;
};
