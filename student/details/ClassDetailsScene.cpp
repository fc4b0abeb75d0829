/*
 * Lays out the course columns in the scene and drives them by the clock. The constructor prepares
 * the windmill, lamps and timers; each SetCourseDetail then replaces the columns, resizes the
 * scene, offers the opening pan, chooses the highlight and arms the lesson alarms. Afterwards
 * timers do the work: columns start one per second, and the alarms unlock the class column and
 * move the highlight as the lesson nears. Times are compared in seconds, timer intervals are in
 * milliseconds. The view at the end hides its scroll bars and reports their range and value by
 * signal.
 */
#include "ClassDetailsScene.h"

#include "ClassDetailsItems.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "timetable/StudentClock.h"

#include <QGraphicsPixmapItem>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>
#include <functional>

namespace {

// Column anchors in scene coordinates, left to right, 478 apart in x except for the last step of
// 487. The count of ten is repeated in SpotsFor and Anchor, so change them together.
const QPointF kSpots[10] = {{309, 1150},  {787, 1290},  {1265, 1308}, {1743, 1228}, {2221, 1258},
                            {2699, 1348}, {3177, 1268}, {3655, 1176}, {4133, 1156}, {4620, 1216}};
const QPointF kLightSpots[3] = {{3140, 380}, {3225, 376}, {3310, 369}};

// Uses only the size of the bounds, so it centres correctly only items whose bounding rectangle
// starts at (0, 0). An item of 100 by 60 centred on (1896, 457) gets position (1846, 427).
void CentreAt(QGraphicsItem* item, const QPointF& centre)
{
    const QRectF bounds = item->boundingRect();
    item->setPos(centre.x() - bounds.width() / 2, centre.y() - bounds.height() / 2);
}

} // namespace

ClassDetailsGraphicsScene::ClassDetailsGraphicsScene(QSharedPointer<StudentClassInfo> classInfo,
                                                     QObject* parent)
    : QGraphicsScene(parent), m_classInfo(std::move(classInfo))
{
    InitScene();
}

ClassDetailsGraphicsScene::~ClassDetailsGraphicsScene()
{
    // Goes while the scene is still whole; the base class destructor then deletes the items left
    // in the scene. Clearing m_items drops pointers only.
    ReleaseWindmill();
    m_items.clear();
    m_classInfo.reset();
}

void ClassDetailsGraphicsScene::InitScene()
{
    setSceneRect(0, 0, kDesignWidth, kDesignHeight);
    m_windmill = new ClassDetailsGraphicsWindmill(nullptr);
    addItem(m_windmill);
    CentreAt(m_windmill, QPointF(1896, 457));
    for (const QPointF& spot : kSpots) {
        // Appends without clearing, so InitScene must run once per scene, as it does from the
        // constructor.
        m_anchors.append(spot);
    }
    m_items.clear();
    m_startTimer = new QTimer(this);
    connect(m_startTimer, &QTimer::timeout, this, &ClassDetailsGraphicsScene::OnTimerStartItem);
    ClassDetailsPixmapCache* pictures = ClassDetailsPixmapCache::GetInstance();
    for (int i = 0; i < 6; ++i) {
        // Two pictures per lamp, stacked on one spot: even indexes are lit, odd ones unlit, and i
        // / 2 picks the lamp. Index 5 is the unlit picture of the third lamp. OnTimerLightStatus
        // relies on this order.
        m_lights[i] = new QGraphicsPixmapItem(
            pictures->Get(i % 2 == 0 ? ClassDetailsPixmapCache::LightOn : ClassDetailsPixmapCache::LightOff));
        addItem(m_lights[i]);
        CentreAt(m_lights[i], kLightSpots[i / 2]);
    }
    m_lightTimer = new QTimer(this);
    connect(m_lightTimer, &QTimer::timeout, this, &ClassDetailsGraphicsScene::OnTimerLightStatus);
}

void ClassDetailsGraphicsScene::ReleaseWindmill()
{
    // Deleting an item also takes it out of its scene. The null pointer afterwards makes
    // StartDecorations and StopDecorations skip the windmill.
    delete m_windmill;
    m_windmill = nullptr;
}

void ClassDetailsGraphicsScene::SetView(QAbstractScrollArea* view)
{
    // Set this before SetCourseDetail, because the opening pan needs the view's scroll bar at that
    // moment.
    m_view = view;
}

void ClassDetailsGraphicsScene::GetSceneSize(int& width, int& height) const
{
    width = static_cast<int>(m_sceneWidth);
    height = static_cast<int>(m_sceneHeight);
}

// Picks spots for n nodes. Up to three are grouped around spot 2, for example spots 1 and 3 for
// two nodes; four to ten fill from the left. Zero or more than ten gives an empty list, and then
// no columns are built.
QVector<int> ClassDetailsGraphicsScene::SpotsFor(int n)
{
    switch (n) {
    case 1:
        return {2};
    case 2:
        return {1, 3};
    case 3:
        return {1, 2, 3};
    default:
        break;
    }
    QVector<int> spots;
    if (n >= 4 && n <= 10) {
        for (int i = 0; i < n; ++i) {
            spots.append(i);
        }
    }
    return spots;
}

QPointF ClassDetailsGraphicsScene::Anchor(int spot)
{
    return spot >= 0 && spot < 10 ? kSpots[spot] : QPointF();
}

void ClassDetailsGraphicsScene::SetCourseDetail(QSharedPointer<QZCourseDetail> detail)
{
    // The box belongs to one of the columns deleted next, so the pointer is dropped first. Do not
    // call this directly from a column's own signal, as the sender would be destroyed while still
    // running.
    m_treasureBox = nullptr;
    qDeleteAll(m_items);
    m_items.clear();
    const int n = detail ? detail->nodeList.size() : 0;
    const QVector<int> spots = SpotsFor(n);
    for (int i = 0; i < spots.size(); ++i) {
        // The spot follows the node's index, so a node that AddNodeItem rejects leaves its place
        // empty instead of moving the others up.
        AddNodeItem(detail, detail->nodeList[i], spots[i]);
    }
    // Counts the columns really built. Nine give 9 * 491.6 + 100 = 4524.4; ten would give 5016 and
    // are capped at 4916. Small counts are raised to the design width.
    m_sceneWidth =
        m_items.isEmpty() ? kDesignWidth : qBound(kDesignWidth, m_items.size() * 491.6 + 100, 4916.0);
    setSceneRect(0, 0, m_sceneWidth, m_sceneHeight);
    // Comes after the resize, because the pan compares and travels by the new width.
    PlayFirstOpenPan();
    UpdateActiveItem();
    ArmClassTimers();
    m_startIndex = 0;
    m_startTimer->start(1000);
}

void ClassDetailsGraphicsScene::AddNodeItem(const QSharedPointer<QZCourseDetail>& detail,
                                            const QSharedPointer<QZCourseDetailNode>& node, int spot)
{
    if (!node || node->type < 2 || node->type > 7) {
        return;
    }
    // Written to the shared node before the column is built, so the column sees status 3 from the
    // start, and so does everyone else holding the node. SlotClickTreasureBox then refuses to open
    // the box if that status is reported.
    if (node->type == 7 && m_classInfo && !m_classInfo->absent.isEmpty()) {
        node->status = 3;
    }
    auto* item = new ClassDetailsGraphicsItem(detail, node, m_classInfo, m_anchors.value(spot), nullptr);
    if (node->type == 7) {
        m_treasureBox = item->GetTreasureBoxParent();
        if (m_treasureBox) {
            connect(m_treasureBox, &GraphicsTreasureBoxParent::SignalClickTreasureBox, this,
                    &ClassDetailsGraphicsScene::SlotClickTreasureBox, Qt::UniqueConnection);
        }
    }
    // The scene takes ownership here; m_items keeps the same pointer for walking the columns in
    // order.
    addItem(item);
    m_items.append(item);
}

void ClassDetailsGraphicsScene::OnTimerStartItem()
{
    // With three columns, ticks one to three start them and the fourth stops the timer. An empty
    // list stops it on the first tick.
    if (m_startIndex >= m_items.size()) {
        m_startTimer->stop();
        return;
    }
    m_items[m_startIndex]->StartAnimationIfUnlocked();
    ++m_startIndex;
}

void ClassDetailsGraphicsScene::OnTimerLightStatus()
{
    ++m_lightTick;
    // A cycle of six ticks: steps 0 to 3 show that many lamps lit, and steps 4 and 5 change
    // nothing, so all three stay lit until step 0 turns them off.
    const int step = m_lightTick % 6;
    if (step >= 4) {
        return;
    }
    for (int light = 0; light < 3; ++light) {
        const bool on = light < step;
        m_lights[light * 2]->setVisible(on);
        m_lights[light * 2 + 1]->setVisible(!on);
    }
}

void ClassDetailsGraphicsScene::UpdateActiveItem()
{
    // Without class info start and end are both 0, so the lesson counts as long over.
    const qint64 now = studentclock::Now();
    const qint64 start = m_classInfo ? m_classInfo->startTime : 0;
    const qint64 end = m_classInfo ? m_classInfo->endTime : 0;
    const qint64 diff = start - now;
    // Clearing first, together with the helper returning at its first match, keeps at most one
    // column highlighted.
    for (ClassDetailsGraphicsItem* item : m_items) {
        item->SetActive(false);
    }
    auto first = [this](const std::function<bool(ClassDetailsGraphicsItem*)>& match) {
        for (ClassDetailsGraphicsItem* item : m_items) {
            if (match(item)) {
                item->SetActive(true);
                return;
            }
        }
    };
    auto isClass = [](ClassDetailsGraphicsItem* item) { return item->GetNodeType() == 4; };
    if (m_items.size() == 1) {
        // A lone column is highlighted only if it is the class, from one hour before the start up
        // to the start itself.
        if (diff <= 3600 && now <= start) {
            first(isClass);
        }
    } else if (diff > 180) {
        // More than three minutes ahead: the first pending column of type 2 or 3. A diff of 181
        // still lands here, while 180 goes to the class.
        first([](ClassDetailsGraphicsItem* item) {
            return (item->GetNodeType() == 2 || item->GetNodeType() == 3) && item->IsPending();
        });
    } else if (now <= end) {
        first(isClass);
    } else {
        first([](ClassDetailsGraphicsItem* item) {
            // After the lesson this leaves types 5 to 7 of those AddNodeItem lets in.
            const int type = item->GetNodeType();
            return type != 2 && type != 3 && type != 4 && item->IsPending();
        });
    }
    update();
}

void ClassDetailsGraphicsScene::ArmClassTimers()
{
    // Both alarms are stopped before anything is decided, since the branches below may not arm
    // them again and one left from an earlier detail would still ring.
    if (m_beforeClass1HourTimer) {
        m_beforeClass1HourTimer->Stop();
    }
    if (m_beforeClass3MinTimer) {
        m_beforeClass3MinTimer->Stop();
    }
    const qint64 start = m_classInfo ? m_classInfo->startTime : 0;
    const qint64 diff = start - studentclock::Now();
    // Alarms in steps of at most a day: a lesson weeks ahead would overflow
    // one timer's millisecond count.
    if (diff <= 3600) {
        // Less than an hour ahead, or already begun, so the unlock is done now instead of waiting
        // for an alarm.
        SlotBeforeClass1HourTimer();
    } else {
        if (!m_beforeClass1HourTimer) {
            // Created and connected once, then reused, so repeated calls do not pile up
            // connections that would run the slot several times.
            m_beforeClass1HourTimer = new LessonAlarm(this);
            connect(m_beforeClass1HourTimer, &LessonAlarm::Rang, this,
                    &ClassDetailsGraphicsScene::SlotBeforeClass1HourTimer);
        }
        m_beforeClass1HourTimer->Arm(start - 3600);
    }
    // At 180 or less no alarm is needed, because UpdateActiveItem already prefers the class by
    // then. An alarm ringing at start - 180 sees a diff of 180 and so moves the highlight to the
    // class.
    if (diff > 180) {
        if (!m_beforeClass3MinTimer) {
            m_beforeClass3MinTimer = new LessonAlarm(this);
            connect(m_beforeClass3MinTimer, &LessonAlarm::Rang, this,
                    &ClassDetailsGraphicsScene::SlotBeforeClass3MinTimer);
        }
        m_beforeClass3MinTimer->Arm(start - 180);
    }
}

void ClassDetailsGraphicsScene::SlotBeforeClass1HourTimer()
{
    if (m_beforeClass1HourTimer) {
        m_beforeClass1HourTimer->Stop();
    }
    for (ClassDetailsGraphicsItem* item : m_items) {
        if (item->GetNodeType() == 4) {
            if (item->IsLocked()) {
                item->Unlock();
                item->StartAnimationIfUnlocked();
                item->update();
            }
            // Stops at the first class column, whether or not it was locked.
            return;
        }
    }
}

void ClassDetailsGraphicsScene::SlotBeforeClass3MinTimer()
{
    if (m_beforeClass3MinTimer) {
        m_beforeClass3MinTimer->Stop();
    }
    UpdateActiveItem();
}

void ClassDetailsGraphicsScene::SlotClickTreasureBox(int status, int award_num)
{
    if (status != 1) {
        return;
    }
    emit SignalPlayTreasureBox(award_num);
    // Tested after the emit, because a directly connected receiver runs first and could have
    // replaced the columns.
    if (m_treasureBox) {
        m_treasureBox->OpenBox();
    }
    // Opening the box ends the highlight; no other column is chosen here.
    for (ClassDetailsGraphicsItem* item : m_items) {
        item->SetActive(false);
    }
}

void ClassDetailsGraphicsScene::StartDecorations()
{
    if (m_windmill) {
        m_windmill->StartRotation(5000);
    }
    m_lightTimer->start(1000);
}

void ClassDetailsGraphicsScene::StopDecorations()
{
    if (m_windmill) {
        m_windmill->StopRotation();
    }
    // The lamps keep their last state and the tick count is kept, so a later start continues the
    // cycle.
    m_lightTimer->stop();
}

void ClassDetailsGraphicsScene::PlayFirstOpenPan()
{
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    // Without a signed-in user there is nobody to remember the pan for.
    if (user == nullptr || user->IsBuy()) {
        // Each path that skips the pan calls the finishing slot directly, so whatever follows the
        // pan happens with or without it.
        SlotFinishedLookAllNode();
        return;
    }
    const QString key = QStringLiteral("/ClassDetailOpen/%1").arg(user->GetUID());
    if (IniManager::GetSubConfigIniIntValue(key, 0) != 0) {
        SlotFinishedLookAllNode();
        return;
    }
    // Stored before the pan plays, so an interrupted pan is not repeated for this user.
    IniManager::SetSubConfigIniValue(key, QStringLiteral("1"));
    // The exact comparison works because qBound returns the lower limit itself. At that width
    // there is nothing to scroll to.
    if (m_sceneWidth == kDesignWidth || m_view.isNull()) {
        SlotFinishedLookAllNode();
        return;
    }
    if (!m_panAnimation) {
        m_panAnimation = new QPropertyAnimation(m_view->horizontalScrollBar(), "value", this);
        connect(m_panAnimation, &QPropertyAnimation::finished, this,
                &ClassDetailsGraphicsScene::SlotFinishedLookAllNode);
    }
    m_panAnimation->setDuration(3000);
    // Over three seconds: rest at the left for 0.3 s, move to the right end by 1.5 s, wait until
    // 1.8 s, then return. The distance is set on each run because the scene width may have
    // changed.
    m_panAnimation->setStartValue(0);
    m_panAnimation->setKeyValueAt(0.1, 0);
    m_panAnimation->setKeyValueAt(0.5, static_cast<int>(m_sceneWidth - kDesignWidth));
    m_panAnimation->setKeyValueAt(0.6, static_cast<int>(m_sceneWidth - kDesignWidth));
    m_panAnimation->setEndValue(0);
    m_panAnimation->setLoopCount(1);
    m_panAnimation->start();
}

void ClassDetailsGraphicsScene::drawBackground(QPainter* painter, const QRectF& rect)
{
    const QPixmap background =
        ClassDetailsPixmapCache::GetInstance()->Get(ClassDetailsPixmapCache::BackImage);
    if (!background.isNull()) {
        // Source and target are the same rectangle, so one scene unit is one picture pixel and
        // only the exposed part is drawn.
        painter->drawPixmap(rect, background, rect);
    }
}

ClassDetailsGraphicsView::ClassDetailsGraphicsView(QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent)
{
    // The style sheet below selects by this name, so both must change together. The selector keeps
    // the style from reaching child widgets.
    setObjectName(QStringLiteral("ClassDetailsGraphicsView"));
    setStyleSheet(
        QStringLiteral("QGraphicsView#ClassDetailsGraphicsView{background: transparent;border:0px}"));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &ClassDetailsGraphicsView::SlotHorizontalScrollChangeValue);
    // A resize can change the range without moving the value, so listening to valueChanged alone
    // would leave receivers with an old maximum.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &ClassDetailsGraphicsView::SlotRangeChanged);
}

void ClassDetailsGraphicsView::SlotHorizontalScrollChangeValue(int value)
{
    emit SignalHorizontalScrollChangeValue(horizontalScrollBar()->maximum(), value);
}

void ClassDetailsGraphicsView::SlotRangeChanged(int, int max)
{
    emit SignalHorizontalScrollChangeValue(max, horizontalScrollBar()->value());
}
