#pragma once

#include "MyClassRequestTask.h"

#include <QGraphicsScene>
#include <QList>
#include <QPixmap>
#include <QSharedPointer>

class MyClassGraphicsItem;
class MyClassGraphicsView;

// The class history row: one card per class, side by side at y 319 from
// x 100 every 928 units, on a canvas 1536 high and at least 2458 wide;
// filtered by course type. Pages are asked for one at a time: a press for
// the next page while one is on its way sends nothing.
//
// Threads: GUI thread.
class MyClassGraphicsScene : public QGraphicsScene
{
    Q_OBJECT
public:
    static constexpr double kMinWidth = 2458;
    static constexpr double kHeight = 1536;
    static constexpr double kFirstX = 100;
    static constexpr double kStep = 928;
    static constexpr double kRowY = 319;

    explicit MyClassGraphicsScene(QObject* parent = nullptr);
    ~MyClassGraphicsScene() override;

    void ReloadFirstPage();
    void FilterByCourseType(long course_type);
    // A copy: the records stay the scene's.
    LessonTypeList GetLessonTypes() const { return m_lessonTypes; }
    void SetView(MyClassGraphicsView* view) { m_view = view; }
    QSizeF GetSceneSize() const { return QSizeF(m_width, kHeight); }

    const QList<MyClassGraphicsItem*>& Cards() const { return m_cards; }
    MyClassGraphicsItem* NoClassCard() const { return m_noClassCard; }
    int CurrentPage() const { return m_currentPage; }
    long CurrentCourseType() const { return m_currentCourseType; }
    bool IsRequesting() const { return m_requesting; }
    MyClassRequestTask* Task() const { return m_task; }

signals:
    void SignalCoursePlayBack(QSharedPointer<StudentClassInfo> info);

public slots:
    void OnFinishedLoadMyClassInfoSlot(bool success, QString message,
                                       QList<QSharedPointer<StudentClassInfo>> data, int page);
    void OnFinishedLoadLessonTypeInfoSlot(bool success, QString message, LessonTypeList data);
    void SlotRequestNextPage();

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    void RemoveNoClassCard();
    void SetWidth(double width);

    double m_width = kMinWidth;
    QPixmap m_title;
    QPixmap m_plate; // the title picture in nine parts at the last plate size
    MyClassRequestTask* m_task = nullptr;
    MyClassGraphicsView* m_view = nullptr;
    QList<MyClassGraphicsItem*> m_cards;
    MyClassGraphicsItem* m_noClassCard = nullptr;
    LessonTypeList m_lessonTypes;
    int m_currentPage = 1;
    int m_requestedPage = 1;
    long m_currentCourseType = -1;
    bool m_requesting = false;
};
