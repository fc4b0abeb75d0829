#pragma once

#include "student/ClassDetailRecords.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QVector>

class ClassDetailsGraphicsItem;
class ClassDetailsGraphicsWindmill;
class GraphicsTreasureBoxParent;
class LessonAlarm;
class QAbstractScrollArea;
class QGraphicsPixmapItem;
class QPropertyAnimation;
class QTimer;

// The landscape of the class details page: one column per task node on a
// path, a windmill and three lights. It starts the columns one per second,
// highlights the column to do next by the clock, unlocks the class column an
// hour before the class and reports the opening of the treasure box.
//
// Threads: GUI thread.
class ClassDetailsGraphicsScene : public QGraphicsScene
{
    Q_OBJECT
public:
    static constexpr double kDesignWidth = 2458;
    static constexpr double kDesignHeight = 1536;

    ClassDetailsGraphicsScene(QSharedPointer<StudentClassInfo> classInfo, QObject* parent);
    ~ClassDetailsGraphicsScene() override;

    void SetView(QAbstractScrollArea* view);
    void GetSceneSize(int& width, int& height) const;
    void SetCourseDetail(QSharedPointer<QZCourseDetail> detail);
    void StartDecorations();
    void StopDecorations();

    // The spot index each of n nodes stands on (empty for none or more than ten).
    static QVector<int> SpotsFor(int n);
    static QPointF Anchor(int spot);
    const QList<ClassDetailsGraphicsItem*>& Items() const { return m_items; }
    GraphicsTreasureBoxParent* TreasureBox() const { return m_treasureBox; }
    ClassDetailsGraphicsWindmill* Windmill() const { return m_windmill; }
    QGraphicsPixmapItem* LightItem(int index) const { return m_lights[index]; }
    LessonAlarm* OneHourAlarm() const { return m_beforeClass1HourTimer; }
    LessonAlarm* ThreeMinuteAlarm() const { return m_beforeClass3MinTimer; }
    QTimer* StartTimer() const { return m_startTimer; }
    QTimer* LightTimer() const { return m_lightTimer; }
    QPropertyAnimation* PanAnimation() const { return m_panAnimation; }
    void UpdateActiveItem();

signals:
    void SignalClickDetailItem(QSharedPointer<QZCourseDetailNode> node);
    void SignalClickPlayback(QString url);
    void SignalPlayTreasureBox(int award_num);
    void SignalPlayTokoAnimation(QString sound);

public slots:
    void OnTimerLightStatus();
    void OnTimerStartItem();
    void SlotBeforeClass1HourTimer();
    void SlotBeforeClass3MinTimer();
    void SlotClickTreasureBox(int status, int award_num);

private slots:
    void SlotFinishedLookAllNode() {}

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    void InitScene();
    void ReleaseWindmill();
    void AddNodeItem(const QSharedPointer<QZCourseDetail>& detail,
                     const QSharedPointer<QZCourseDetailNode>& node, int spot);
    void PlayFirstOpenPan();
    void ArmClassTimers();

    QPointer<QAbstractScrollArea> m_view;
    QVector<QPointF> m_anchors;
    QSharedPointer<StudentClassInfo> m_classInfo;
    ClassDetailsGraphicsWindmill* m_windmill = nullptr;
    QGraphicsPixmapItem* m_lights[6] = {};
    QTimer* m_lightTimer = nullptr;
    int m_lightTick = 0;
    int m_startIndex = 0;
    QTimer* m_startTimer = nullptr;
    QList<ClassDetailsGraphicsItem*> m_items;
    GraphicsTreasureBoxParent* m_treasureBox = nullptr;
    double m_sceneWidth = kDesignWidth;
    double m_sceneHeight = kDesignHeight;
    QPropertyAnimation* m_panAnimation = nullptr;
    LessonAlarm* m_beforeClass1HourTimer = nullptr;
    LessonAlarm* m_beforeClass3MinTimer = nullptr;
};

class ClassDetailsGraphicsView : public QGraphicsView
{
    Q_OBJECT
public:
    ClassDetailsGraphicsView(QGraphicsScene* scene, QWidget* parent);

signals:
    void SignalHorizontalScrollChangeValue(int maxvalue, int value);

public slots:
    void SlotHorizontalScrollChangeValue(int value);
    void SlotRangeChanged(int min, int max);
};
