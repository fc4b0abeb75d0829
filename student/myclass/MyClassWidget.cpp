/*
 * Shows the class history page: a horizontally scrolling row of cards over a background with
 * running lights. MyClassWidget owns the scene, the view and the course type button, and passes
 * signals between them. A right click at the end of the row asks the scene for the next page, and
 * a choice in the course type menu becomes a filter on the scene. The scroll position is kept
 * outside both classes, so a view created later can start where playback was opened.
 */
#include "MyClassWidget.h"

#include "MyClassGraphicsScene.h"
#include "MyClassMenu.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "widgets/AnimatedButtons.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/RoomBox.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

namespace {

// The background and the lights are placed in these units, and paintEvent scales them to the
// window. The width also limits the scale of the card row in resizeEvent.
constexpr double kCanvasWidth = 2458;
constexpr double kCanvasHeight = 1536;

QString Image(const QString& path)
{
    return IniManager::GetImageResFolderPath() + path;
}

// Outlives the view: written when playback opens, cleared by the back button and read by the next
// view's constructor.
int g_savedScrollValue = 0;

} // namespace

// --- view ---

MyClassGraphicsView::MyClassGraphicsView(QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent)
{
    setObjectName(QStringLiteral("MyClassGraphicsView"));
    setStyleSheet(QStringLiteral("QGraphicsView#MyClassGraphicsView{background: transparent;border:0px}"));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The title plate is drawn in the middle of the painted area: always
    // paint the whole view so it stays in the middle of the window.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    m_animation = new QPropertyAnimation(horizontalScrollBar(), "value", this);
    m_animation->setDuration(200);
    m_back = new ImageAutoZoomButton(Image(QStringLiteral("/myclass/back_btn.png")), 300, this);
    m_back->setObjectName(QStringLiteral("MyClassBackButton"));
    m_back->raise();
    connect(m_back, &QPushButton::clicked, this, &MyClassGraphicsView::SlotBackBtnClicked);
    m_left = new ImageAutoZoomButton(Image(QStringLiteral("/myclass/left_move.png")), 300, this);
    m_left->setObjectName(QStringLiteral("MyClassLeftButton"));
    m_left->raise();
    m_left->show();
    connect(m_left, &QPushButton::clicked, this, &MyClassGraphicsView::SlotLeftMoveBtnClicked);
    m_right = new ImageAutoZoomButton(Image(QStringLiteral("/myclass/right_move.png")), 300, this);
    m_right->setObjectName(QStringLiteral("MyClassRightButton"));
    m_right->raise();
    m_right->show();
    connect(m_right, &QPushButton::clicked, this, &MyClassGraphicsView::SlotRightMoveBtnClicked);
    // ScrollTo uses m_left and m_animation, so both have to exist by now.
    ScrollTo(g_savedScrollValue);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &MyClassGraphicsView::SlotMoveCardItem);
}

void MyClassGraphicsView::SetSavedScrollValue(int value)
{
    g_savedScrollValue = value;
}

int MyClassGraphicsView::SavedScrollValue()
{
    return g_savedScrollValue;
}

// Stops a running move and starts from the current value, so quick clicks continue from where the
// row stands. The target may lie outside the range, as the scroll bar clamps it: at value 300 in a
// view 1000 wide, a left click aims at -200 and the row stops at the bar's minimum.
void MyClassGraphicsView::ScrollTo(int target)
{
    m_left->setVisible(target > 0);
    m_animation->stop();
    m_animation->setStartValue(horizontalScrollBar()->value());
    m_animation->setEndValue(target);
    m_animation->setLoopCount(1);
    m_animation->start();
}

void MyClassGraphicsView::SetMoveButtonsVisible(bool visible)
{
    m_left->setVisible(visible);
    m_right->setVisible(visible);
}

void MyClassGraphicsView::SlotBackBtnClicked()
{
    // Leaving by the back button forgets the position, so the next view starts at the beginning of
    // the row.
    g_savedScrollValue = 0;
    emit SignalGoBackToTimetable();
}

void MyClassGraphicsView::SlotLeftMoveBtnClicked()
{
    ScrollTo(horizontalScrollBar()->value() - width() / 2);
}

void MyClassGraphicsView::SlotRightMoveBtnClicked()
{
    QScrollBar* bar = horizontalScrollBar();
    int target = bar->value() + width() / 2;
    // A page is requested only by a click made when the row already stands at its end. With a
    // maximum of 1500 and a view 1000 wide, a click at 1200 aims at 1700 and stops at 1500; the
    // next click asks for the page. A row that fits the view is at its end from the start.
    if (bar->value() >= bar->maximum()) {
        target = bar->maximum();
        m_requestNext = true;
    }
    ScrollTo(target);
    if (m_requestNext) {
        m_requestNext = false;
        emit SignalRequestNextPage();
    }
}

// Follows every change of the scroll bar, so dragging the row by hand updates the left button as
// well.
void MyClassGraphicsView::SlotMoveCardItem(int value)
{
    m_left->setVisible(value > 0);
}

void MyClassGraphicsView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    const double w = width();
    const double h = height();
    m_back->SetCenterPointSize(QSizeF(0.05695 * w, 0.0911 * h), QSizeF(0.062645 * w, 0.10021 * h),
                               QPointF(0.051 * w, 0.0768 * h));
    // Both sides come from the height, which keeps the move buttons square in any window shape.
    // The hover size is 1.1 times the normal one, and the two centres below mirror each other,
    // their x fractions adding up to 1.
    const QSizeF normal(0.111979 * h, 0.111979 * h);
    const QSizeF hover(0.1231769 * h, 0.1231769 * h);
    m_left->SetCenterPointSize(normal, hover, QPointF(0.03498779 * w, 0.5 * h));
    m_right->SetCenterPointSize(normal, hover, QPointF(0.96501221 * w, 0.5 * h));
}

// --- page ---

MyClassWidget::MyClassWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MyClassWidget"));
    m_background.load(Image(QStringLiteral("/myclass/mycalss_background.png")));
    m_light.load(Image(QStringLiteral("/myclass/light_on.png")));
    m_lightTimer = new QTimer(this);
    connect(m_lightTimer, &QTimer::timeout, this, &MyClassWidget::OnChangeLightStatus);
    m_lightTimer->start(500);
    m_font = QFont(QStringLiteral("Microsoft YaHei"));
    m_font.setPixelSize(16);

    m_scene = new MyClassGraphicsScene(this);
    connect(m_scene, &MyClassGraphicsScene::SignalCoursePlayBack, this,
            &MyClassWidget::SlotCoursePlayBackClicked);
    m_view = new MyClassGraphicsView(m_scene, this);
    connect(m_view, &MyClassGraphicsView::SignalGoBackToTimetable, this,
            &MyClassWidget::SignalGoBackToTimetable);
    connect(m_view, &MyClassGraphicsView::SignalRequestNextPage, m_scene,
            &MyClassGraphicsScene::SlotRequestNextPage);
    m_scene->SetView(m_view);

    m_courseButton = new ImageCheckBox(this);
    m_courseButton->setObjectName(QStringLiteral("MyClassCourseTypeButton"));
    m_courseButton->setFont(m_font);
    const QColor white(255, 255, 255);
    m_courseButton->SetTextColor(Qt::AlignCenter, white, false, white, false, white, false, white);
    m_courseButton->SetNormalImage(Image(QStringLiteral("/myclass/course_type_btn.png")), false, false,
                                   false);
    m_courseButton->SetCheckedImage(Image(QStringLiteral("/myclass/course_type_btn.png")), false, false,
                                    false);
    m_courseButton->setText(tr("#ALL_COURSE"));
    connect(m_courseButton, &QCheckBox::clicked, this, &MyClassWidget::SlotCourseBtnClicked);

    // Comes last, when the view is attached to the scene and the signals are connected.
    m_scene->ReloadFirstPage();
}

MyClassWidget::~MyClassWidget() = default;

void MyClassWidget::Refresh()
{
    m_scene->ReloadFirstPage();
}

// One round takes 17 ticks, or 8.5 seconds at the timer's 500 ms. Phases 0 and 1 are dark, phases
// 2 to 9 add a light every second tick from left to right, and from 10 to 16 all five blink, lit
// on even phases. Tick 23 is phase 6 and gives 3 lights. The count must not exceed the size of
// kLights.
QList<QPoint> MyClassWidget::LightsAt(int tick)
{
    static const QPoint kLights[] = {{129, 71}, {333, -20}, {555, -40}, {766, -20}, {956, 71}};
    const int phase = tick % 17;
    int count = 0;
    if (phase >= 2 && phase <= 9) {
        count = phase / 2;
    } else if (phase == 10 || phase == 12 || phase == 14 || phase == 16) {
        count = 5;
    }
    QList<QPoint> lights;
    for (int i = 0; i < count; ++i) {
        lights.append(kLights[i]);
    }
    return lights;
}

void MyClassWidget::OnChangeLightStatus()
{
    ++m_lightTick;
    update();
}

void MyClassWidget::paintEvent(QPaintEvent*)
{
    // If either picture failed to load, nothing is painted, not even the other one.
    if (m_background.isNull() || m_light.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The axes are scaled separately, so the background fills the window whatever its shape. The
    // lights go through the same scale and stay on their spots, those with a negative y starting
    // above the top edge.
    painter.scale(width() / kCanvasWidth, height() / kCanvasHeight);
    painter.drawPixmap(QRectF(0, 0, kCanvasWidth, kCanvasHeight), m_background, QRectF(m_background.rect()));
    for (const QPoint& at : LightsAt(m_lightTick)) {
        painter.drawPixmap(at, m_light);
    }
}

void MyClassWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    m_view->setGeometry(0, 0, w, h);
    const QSizeF size = m_scene->GetSceneSize();
    m_scene->setSceneRect(0, 0, size.width(), size.height());
    // scale() multiplies the current transform, so without this reset each resize would add to the
    // one before.
    m_view->resetTransform();
    // The smaller ratio wins: the full scene height has to fit, and a narrow window shrinks the
    // cards further. With a scene 1536 high, a window of 2458 x 768 gives min(0.5, 1) = 0.5.
    const double scale = qMin(h / size.height(), w / kCanvasWidth);
    m_view->scale(scale, scale);
    m_view->horizontalScrollBar()->setValue(0);
    // The height is a fraction of the width too, so the button keeps its proportions: a width of
    // 1000 gives 157 x 57.
    m_courseButton->setGeometry(static_cast<int>(0.81855 * w), static_cast<int>(0.03971 * h),
                                static_cast<int>(0.15703 * w), static_cast<int>(0.0571667715 * w));
    m_courseButton->raise();
    m_courseButton->show();
}

void MyClassWidget::SlotCourseTypeClickedSelect(QString course_type_name, long course_type)
{
    m_courseButton->setText(course_type_name);
    m_scene->FilterByCourseType(course_type);
}

void MyClassWidget::SlotCourseBtnClicked()
{
    QWidget* main = DataProvider::GetInstance()->GetMainObject();
    if (main == nullptr) {
        return;
    }
    // Has no parent and is not kept, because the menu deletes itself on closing.
    auto* menu = new MyClassMenu(m_scene->GetLessonTypes(), nullptr);
    connect(menu, &MyClassMenu::SignalBtnCourseTypeClicked, this,
            &MyClassWidget::SlotCourseTypeClickedSelect);
    MakeWindowModal(menu, main);
    const QRect geometry = main->geometry();
    const int W = geometry.width();
    const int H = geometry.height();
    menu->resize(W, H);
    menu->move(geometry.topLeft());
    // Relative to the mask, which covers the main window. The x is shifted left by a third of the
    // width the page lacks: 1200 against 900 gives 982.26 - 100, cut to 882. A page as wide as the
    // window needs no shift.
    menu->MoveTopMenu(static_cast<int>(W * 0.81855 - (W - width()) / 3.0), static_cast<int>(H * 0.19971));
    menu->show();
}

void MyClassWidget::SlotCoursePlayBackClicked(QSharedPointer<StudentClassInfo> class_info)
{
    // Stored before the signal goes out, so the position is already saved when a receiver reacts,
    // even if it replaces this page.
    if (m_view != nullptr) {
        MyClassGraphicsView::SetSavedScrollValue(m_view->horizontalScrollBar()->value());
    }
    emit SignalCoursePlayBack(class_info);
}
