#pragma once

#include "student/StudentRecords.h"

#include <QFont>
#include <QGraphicsView>
#include <QPixmap>
#include <QSharedPointer>
#include <QWidget>

class ImageAutoZoomButton;
class ImageCheckBox;
class MyClassGraphicsScene;
class MyClassMenu;
class QPropertyAnimation;
class QTimer;

// The view of the class history row: back, left and right buttons over the
// scene, half a view per press, the next page asked for at the row's end.
// The scroll position survives the page object for the way back from a
// playback (a static shared by all views).
//
// Threads: GUI thread.
class MyClassGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    MyClassGraphicsView(QGraphicsScene* scene, QWidget* parent);

    void ScrollTo(int target);
    void SetMoveButtonsVisible(bool visible);
    static void SetSavedScrollValue(int value);
    static int SavedScrollValue();

    ImageAutoZoomButton* BackButton() const { return m_back; }
    ImageAutoZoomButton* LeftButton() const { return m_left; }
    ImageAutoZoomButton* RightButton() const { return m_right; }
    QPropertyAnimation* ScrollAnimation() const { return m_animation; }

signals:
    void SignalGoBackToTimetable();
    void SignalRequestNextPage();

public slots:
    void SlotBackBtnClicked();
    void SlotLeftMoveBtnClicked();
    void SlotRightMoveBtnClicked();
    void SlotMoveCardItem(int value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ImageAutoZoomButton* m_back = nullptr;
    ImageAutoZoomButton* m_left = nullptr;
    ImageAutoZoomButton* m_right = nullptr;
    QPropertyAnimation* m_animation = nullptr;
    bool m_requestNext = false;
};

// The my-classes page: the history row under its title with the stage
// lights, the course type button and its menu; a playback press hands the
// class to the shell.
//
// Threads: GUI thread.
class MyClassWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MyClassWidget(QWidget* parent = nullptr);
    ~MyClassWidget() override;

    void Refresh();

    MyClassGraphicsScene* Scene() const { return m_scene; }
    MyClassGraphicsView* View() const { return m_view; }
    ImageCheckBox* CourseTypeButton() const { return m_courseButton; }
    int LightTick() const { return m_lightTick; }
    // The lights of a tick's phase, top-left corners in canvas units.
    static QList<QPoint> LightsAt(int tick);

signals:
    void SignalGoBackToTimetable();
    void SignalCoursePlayBack(QSharedPointer<StudentClassInfo> student_class_info);

public slots:
    void SlotCourseTypeClickedSelect(QString course_type_name, long course_type);
    void SlotCourseBtnClicked();
    void SlotCoursePlayBackClicked(QSharedPointer<StudentClassInfo> class_info);
    void OnChangeLightStatus();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MyClassGraphicsScene* m_scene = nullptr;
    MyClassGraphicsView* m_view = nullptr;
    ImageCheckBox* m_courseButton = nullptr;
    QPixmap m_background;
    QPixmap m_light;
    QTimer* m_lightTimer = nullptr;
    int m_lightTick = 0;
    QFont m_font;
};
