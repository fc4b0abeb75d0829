/*
 * Lays the timetable cards out in a horizontal row and scrolls it so that one card rests in the
 * middle. The scene owns the cards and places and scales them by their distance from the view's
 * centre; the view turns buttons, drags and resizes into scroll bar values. A changed value comes
 * back to the scene, which updates the cards and tells the view which one is current. SetView has
 * to be called for this loop to work, since the view's constructor doesn't connect the two.
 */
#include "StudentTimeTableScene.h"

#include "StudentTimetableCards.h"
#include "config/IniManager.h"
#include "widgets/AnimatedButtons.h"

#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <cmath>

namespace {

// The two heights add up to 914, the height of a card in the centre; a card one slot or more away
// has 751.25. ScaleAtDistance divides by the card's own height to get a factor.
constexpr double kSmallScaleHeight = 751.25;
constexpr double kScaleSpan = 162.75;

} // namespace

StudentTimeTableScene::StudentTimeTableScene(QObject* parent) : QGraphicsScene(parent)
{
    m_restTimer.setSingleShot(true);
    m_restTimer.setInterval(kRestMs);
    connect(&m_restTimer, &QTimer::timeout, this, [this]() { SetMoving(false); });
}

// The view must not be null. Moving ends in two ways: at once when a scroll animation finishes, or
// by the rest timer after a drag, which has no finishing signal of its own.
void StudentTimeTableScene::SetView(StudentTimeTableView* view)
{
    m_view = view;
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &StudentTimeTableScene::OnMoveCardItemSlot);
    connect(view->ScrollAnimation(), &QAbstractAnimation::finished, this, [this]() {
        m_restTimer.stop();
        SetMoving(false);
    });
}

void StudentTimeTableScene::OnMoveCardItemSlot(int /*value*/)
{
    SetMoving(true);
    // Starting a running timer begins its interval anew, so the cards count as at rest only after
    // the scroll bar has been still for kRestMs.
    m_restTimer.start();
    UpdateCardItems();
}

void StudentTimeTableScene::SetMoving(bool moving)
{
    m_moving = moving;
    for (StudentGraphicsCardBase* item : m_items) {
        item->SetMoving(moving);
    }
}

void StudentTimeTableScene::AddCard(StudentGraphicsCardBase* card)
{
    addItem(card);
    m_items.append(card);
    card->SetMoving(m_moving);
}

void StudentTimeTableScene::AddClassInfo(const StudentClassList& list, int page)
{
    // A page number that doesn't go up means a fresh start. After pages 1 and 2, page 3 is
    // appended, while page 1 or a repeated page 2 first clears the row.
    if (m_page >= page) {
        ClearCards();
    }
    m_page = page;
    m_classes.append(list);
    // Tests the collected lessons, not the new page, so an empty later page leaves the existing
    // cards alone and adds no placeholder.
    if (m_classes.isEmpty()) {
        AddCard(new StudentGraphicsNoClassItem);
    } else {
        for (const QSharedPointer<StudentClassInfo>& record : list) {
            if (!record.isNull()) {
                auto* card = new StudentGraphicsCourseItem(record);
                // Named by row, as a tester's tools look for it.
                card->Button()->setObjectName(QStringLiteral("enter%1").arg(m_items.size()));
                AddCard(card);
            }
        }
    }
    Relayout();
}

void StudentTimeTableScene::ShowRequestFailCard()
{
    ClearCards();
    auto* card = new StudentGraphicsRequestFailItem;
    connect(card, &StudentGraphicsRequestFailItem::SignalReload, this, &StudentTimeTableScene::SignalReload);
    AddCard(card);
    Relayout();
}

void StudentTimeTableScene::ShowReceiveCard()
{
    ClearCards();
    AddCard(new StudentGraphicsExperienceCard);
    Relayout();
}

// The scene owns its items and clear() deletes them, so the list of raw pointers is emptied first.
// The page number is left as it was.
void StudentTimeTableScene::ClearCards()
{
    m_classes.clear();
    m_items.clear();
    clear();
}

// One card takes a full view width and each further card adds half of one: three cards give (2 *
// 0.5 + 1) = 2 widths. Scrolling is reset as well, so appending a page also returns the row to its
// start.
void StudentTimeTableScene::Relayout()
{
    const int n = m_items.size();
    m_sceneWidth = n <= 1 ? kViewWidth : ((n - 1) * 0.5 + 1) * kViewWidth;
    m_sceneHeight = kViewHeight;
    setSceneRect(0, 0, m_sceneWidth, m_sceneHeight);
    ResetScroll();
}

// Moving the bar to 0 updates the cards through its valueChanged signal. A bar already at 0 emits
// nothing, so the update must then be called directly.
void StudentTimeTableScene::ResetScroll()
{
    if (m_view != nullptr && m_view->horizontalScrollBar()->value() != 0) {
        m_view->horizontalScrollBar()->setValue(0);
        return;
    }
    UpdateCardItems();
}

// Shrinks a card linearly from the centre out to one slot. At distance 0 the height is 914, at
// half a slot 751.25 + 81.375 = 832.625, and at a full slot 751.25, so there is no jump where the
// constant part begins.
double StudentTimeTableScene::ScaleAtDistance(double d)
{
    if (d >= kSlotWidth) {
        return kSmallScaleHeight / kCardHeight;
    }
    return ((kSlotWidth - d) * (kScaleSpan / kSlotWidth) + kSmallScaleHeight) / kCardHeight;
}

// Places card i with its centre at (i + 1) slots and scales it by its distance from the middle of
// the view. Without a view the middle of the first screen is used and no face pictures are
// dropped, as the shown area is then empty.
void StudentTimeTableScene::UpdateCardItems()
{
    double centre = kViewWidth / 2;
    double viewScale = 1.0;
    QRectF shown;
    if (m_view != nullptr) {
        centre = m_view->mapToScene(QPoint(m_view->width() / 2, 0)).x();
        viewScale = m_view->GetViewScale();
        shown = m_view->mapToScene(m_view->viewport()->rect()).boundingRect();
    }
    double x = kSlotWidth;
    bool light = false;
    int i = 0;
    for (StudentGraphicsCardBase* item : m_items) {
        const double d = std::fabs(x - centre);
        const QPointF normal(x - kCardWidth / 2, (kViewHeight - kCardHeight) / 2 - kRowLift);
        const double scale = ScaleAtDistance(d);
        // Most cards keep their place and size while the row scrolls.
        if (item->Centre() != normal + QPointF(kCardWidth / 2, kCardHeight / 2) ||
            item->zoomScale() != scale) {
            item->SetNormalPos(normal);
            item->SetScale(scale);
        }
        // Only the cards in view keep their face pictures.
        if (!shown.isEmpty() && !item->sceneBoundingRect().intersects(shown)) {
            item->DropFacePicture();
        }
        // The limit is in screen pixels: at a view scale of 0.5 a card up to 10 scene units from
        // the centre still matches. Between cards none matches, so the light goes off and
        // m_currentIndex keeps its last value.
        if (viewScale * d < 5) {
            m_currentIndex = i;
            light = true;
        }
        x += kSlotWidth;
        ++i;
    }
    emit UpdateLightStatusSignal(light);
    if (m_view != nullptr) {
        m_view->SetCurrentIndex(m_currentIndex, m_items.size());
    }
}

// Truncation goes toward zero, so an x slightly left of 614.5 gives 0, and qMax catches those far
// enough left to turn negative.
int StudentTimeTableScene::IndexAtSceneX(int x)
{
    return qMax(0, static_cast<int>(std::trunc(std::trunc(x - 614.5) / kSlotWidth)));
}

// Scroll values are in view pixels, so the scene distance is multiplied by the view scale: index 2
// at scale 0.5 gives half of kViewWidth.
int StudentTimeTableScene::ScrollValueForIndex(int index) const
{
    if (index <= 0) {
        return 0;
    }
    const double scale = m_view != nullptr ? m_view->GetViewScale() : 1.0;
    return static_cast<int>(std::trunc(index * kViewWidth / 2 * scale));
}

// --- view ---

StudentTimeTableView::StudentTimeTableView(QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent)
{
    setObjectName(QStringLiteral("StudentTimeTableView"));
    setStyleSheet(QStringLiteral("QGraphicsView#StudentTimeTableView{background: transparent;border:0px}"));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The bars are hidden but still hold the position. Animating the bar's value sends each step
    // through the same signal as a drag, so the cards follow without extra code.
    m_scrollAnimation = new QPropertyAnimation(horizontalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(kScrollMs);
    const QString folder = IniManager::GetImageResFolderPath();
    // Buttons start hidden. SetCurrentIndex later shows the two on the left, and
    // SetNextButtonVisible controls the right one.
    auto make = [this, &folder](const char* picture, const QString& tip) {
        auto* button = new ImageAutoZoomButton(folder + QLatin1String(picture), 300, this);
        button->setToolTip(tip);
        button->raise();
        button->hide();
        return button;
    };
    m_goFirst = make("/stutimetable/button_goleft.png", tr("#GO_FIRST_TIP"));
    connect(m_goFirst, &QPushButton::clicked, this, &StudentTimeTableView::OnGoLeftItemSlot);
    m_right = make("/stutimetable/move_right.png", tr("#MOVE_RIGHT_TIP"));
    connect(m_right, &QPushButton::clicked, this, &StudentTimeTableView::OnMoveRight);
    m_left = make("/stutimetable/move_left.png", tr("#MOVE_LEFT_TIP"));
    connect(m_left, &QPushButton::clicked, this, &StudentTimeTableView::OnMoveLeft);
}

StudentTimeTableScene* StudentTimeTableView::TimetableScene() const
{
    return qobject_cast<StudentTimeTableScene*>(scene());
}

void StudentTimeTableView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    const double w = width();
    const double h = height();
    // scale() multiplies into the present transform, so without this reset two resizes at 0.5
    // would leave 0.25.
    resetTransform();
    m_scale = qMin(w / StudentTimeTableScene::kViewWidth, h / StudentTimeTableScene::kViewHeight);
    scale(m_scale, m_scale);
    if (StudentTimeTableScene* timetable = TimetableScene()) {
        timetable->ResetScroll();
    }
    // The buttons are child widgets that the view's transform doesn't touch, so their geometry is
    // given as fractions of the widget. At a height of 1000 this one gets 86 and 94.6 as its two
    // sizes and a centre 925 down.
    m_goFirst->SetCenterPointSize(QSizeF(0.086 * h, 0.086 * h), QSizeF(0.0946 * h, 0.0946 * h),
                                  QPointF(0.0521 * w, 0.925 * h));
    m_left->SetCenterPointSize(QSizeF(0.111979 * h, 0.111979 * h), QSizeF(0.1231769 * h, 0.1231769 * h),
                               QPointF(0.03498779 * w, 0.5 * h));
    m_right->SetCenterPointSize(QSizeF(0.111979 * h, 0.111979 * h), QSizeF(0.1231769 * h, 0.1231769 * h),
                                QPointF(0.96501221 * w, 0.5 * h));
}

// A negative index means no card is known yet and changes nothing. The last position is remembered
// for OnMoveRight: with 5 cards, index 4 is the last, so the next click asks for another page
// instead of scrolling.
void StudentTimeTableView::SetCurrentIndex(int index, int count)
{
    if (index < 0) {
        return;
    }
    m_currentIndex = index;
    if (index == 0) {
        m_goFirst->hide();
        m_left->hide();
        m_atLast = count < 2;
    } else {
        m_goFirst->show();
        m_left->show();
        m_atLast = index >= count - 1;
    }
}

void StudentTimeTableView::SetNextButtonVisible(bool visible)
{
    m_right->setVisible(visible);
}

void StudentTimeTableView::OnGoLeftItemSlot()
{
    horizontalScrollBar()->setValue(0);
}

void StudentTimeTableView::OnMoveLeft()
{
    if (m_currentIndex > 0) {
        MoveToIndex(m_currentIndex - 1);
    }
}

void StudentTimeTableView::OnMoveRight()
{
    if (m_atLast) {
        emit SignalRequestNextPage();
        return;
    }
    StudentTimeTableScene* timetable = TimetableScene();
    // The count is asked from the scene again, so the row is never scrolled toward a card that
    // doesn't exist.
    if (timetable != nullptr && m_currentIndex + 1 < timetable->GetItemCount()) {
        MoveToIndex(m_currentIndex + 1);
    }
}

void StudentTimeTableView::MoveToIndex(int index)
{
    AnimateScrollTo(static_cast<int>(std::trunc(index * width() * 0.5)));
}

void StudentTimeTableView::AnimateScrollTo(int value)
{
    m_scrollAnimation->stop();
    // Starting from the bar's present value lets a new movement take over smoothly from one just
    // stopped halfway.
    m_scrollAnimation->setStartValue(horizontalScrollBar()->value());
    m_scrollAnimation->setEndValue(value);
    m_scrollAnimation->setLoopCount(1);
    m_scrollAnimation->start();
}

// Picks the card to rest on after a drag. A short drag takes the card nearest the middle; a longer
// one goes by direction, using the right edge for a drag to the left and the left edge for a drag
// to the right.
int StudentTimeTableView::SnapTarget(int delta) const
{
    const StudentTimeTableScene* timetable = TimetableScene();
    const double slot = StudentTimeTableScene::kSlotWidth;
    int index = 0;
    if (std::abs(delta) >= kSnapPixels) {
        if (delta < 0) {
            const int x = static_cast<int>(std::trunc(mapToScene(QPoint(width(), 0)).x()));
            // With a slot of whole units, a right edge at exactly three slots gives (2 slots - 1)
            // / slot, cut to 1, and one unit further gives 2. Passing a boundary slightly is
            // therefore enough to advance.
            index = x < StudentTimeTableScene::kViewWidth
                        ? 0
                        : static_cast<int>(std::trunc((std::trunc(x - slot) - 1) / slot));
        } else {
            const int x = static_cast<int>(std::trunc(mapToScene(QPoint(0, 0)).x()));
            // Subtracting 1 keeps an edge lying exactly on a boundary with the lower card: two
            // slots give 1, one unit more gives 2.
            index = static_cast<int>(std::trunc((x - 1) / slot));
        }
    } else {
        index =
            StudentTimeTableScene::IndexAtSceneX(static_cast<int>(mapToScene(QPoint(width() / 2, 0)).x()));
    }
    return timetable != nullptr ? timetable->ScrollValueForIndex(index) : 0;
}

void StudentTimeTableView::mousePressEvent(QMouseEvent* event)
{
    m_pressX = static_cast<int>(event->screenPos().x());
    QGraphicsView::mousePressEvent(event);
}

void StudentTimeTableView::mouseMoveEvent(QMouseEvent* event)
{
    QGraphicsView::mouseMoveEvent(event);
}

// The difference is negative for a drag to the left, which is the sign SnapTarget expects. A
// release at the same x as the press starts no animation, so a plain click on a card doesn't move
// the row. The base handler must still run to end the hand drag.
void StudentTimeTableView::mouseReleaseEvent(QMouseEvent* event)
{
    const int delta = static_cast<int>(event->screenPos().x()) - m_pressX;
    if (delta != 0) {
        AnimateScrollTo(SnapTarget(delta));
    }
    QGraphicsView::mouseReleaseEvent(event);
}
