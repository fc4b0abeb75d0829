#pragma once

#include "student/StudentRecords.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QList>
#include <QTimer>

class ImageAutoZoomButton;
class QPropertyAnimation;
class StudentGraphicsCardBase;
class StudentTimeTableView;

// The row of timetable cards in fixed scene units: a view shows 2458 × 1536,
// two card slots of 1229; the card in the middle is drawn whole and the
// others shrink with their distance from it. While the row scrolls the cards
// draw their face pictures (a card that leaves the view lets its picture
// go); once it rests they paint themselves sharp.
//
// Threads: GUI thread.
class StudentTimeTableScene : public QGraphicsScene
{
    Q_OBJECT
public:
    static constexpr double kSlotWidth = 1229.0;
    static constexpr double kViewWidth = 2458.0;
    static constexpr double kViewHeight = 1536.0;
    // The row stands this far above the view's middle: centred, the card in
    // the middle ran under the round entries at the window's foot.
    static constexpr double kRowLift = 56.0;
    // The row rests when its scroll animation ends or this long after the
    // last scroll step (a drag held still).
    static constexpr int kRestMs = 150;

    explicit StudentTimeTableScene(QObject* parent = nullptr);

    void SetView(StudentTimeTableView* view);
    void AddClassInfo(const StudentClassList& list, int page);
    void ShowRequestFailCard();
    void ShowReceiveCard();
    void ClearCards();
    void Relayout();
    void ResetScroll();
    void UpdateCardItems();

    bool IsMoving() const { return m_moving; }
    int GetItemCount() const { return m_items.size(); }
    int GetClassCount() const { return m_classes.size(); }
    int CurrentIndex() const { return m_currentIndex; }
    int Page() const { return m_page; }
    const QList<StudentGraphicsCardBase*>& Items() const { return m_items; }
    static int IndexAtSceneX(int x);
    int ScrollValueForIndex(int index) const;
    // The scale of a card d scene units from the middle of the view.
    static double ScaleAtDistance(double d);

signals:
    void SignalClickCardItem(int status, QSharedPointer<StudentClassInfo> p_class_info);
    void UpdateLightStatusSignal(bool light);
    // The request-fail card's button.
    void SignalReload();

public slots:
    void OnMoveCardItemSlot(int value);

private:
    void AddCard(StudentGraphicsCardBase* card);
    void SetMoving(bool moving);

    double m_sceneWidth = 0;
    double m_sceneHeight = 0;
    StudentTimeTableView* m_view = nullptr;
    int m_currentIndex = 0;
    QList<StudentGraphicsCardBase*> m_items;
    StudentClassList m_classes;
    int m_page = 1;
    bool m_moving = false;
    QTimer m_restTimer;
};

// Shows the card row scaled to the page: drag to scroll, snap on release,
// arrows and a back-to-the-first button.
class StudentTimeTableView : public QGraphicsView
{
    Q_OBJECT
public:
    static constexpr int kScrollMs = 200;
    static constexpr int kSnapPixels = 100;

    StudentTimeTableView(QGraphicsScene* scene, QWidget* parent);

    void SetCurrentIndex(int index, int count);
    int GetCurrentIndex() const { return m_currentIndex; }
    bool AtLast() const { return m_atLast; }
    void MoveToIndex(int index);
    void AnimateScrollTo(int value);
    double GetViewScale() const { return m_scale; }
    void SetNextButtonVisible(bool visible);
    // The scroll value a release after a drag of delta screen pixels snaps
    // to.
    int SnapTarget(int delta) const;
    QPropertyAnimation* ScrollAnimation() const { return m_scrollAnimation; }
    ImageAutoZoomButton* GoFirstButton() const { return m_goFirst; }
    ImageAutoZoomButton* LeftButton() const { return m_left; }
    ImageAutoZoomButton* RightButton() const { return m_right; }

signals:
    void SignalRequestNextPage();

public slots:
    void OnGoLeftItemSlot();
    void OnMoveLeft();
    void OnMoveRight();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    StudentTimeTableScene* TimetableScene() const;

    int m_pressX = 0;
    QPropertyAnimation* m_scrollAnimation = nullptr;
    int m_currentIndex = 0;
    ImageAutoZoomButton* m_goFirst = nullptr;
    ImageAutoZoomButton* m_left = nullptr;
    ImageAutoZoomButton* m_right = nullptr;
    double m_scale = 1.0;
    bool m_atLast = false;
};
