/*
 * Builds the three layers laid over the content area. The two frameless windows, top layer and
 * loading window, take global positions, so event filters move them when the main window moves.
 * The top layer also counts its children to decide whether it shows itself. The loading window
 * runs on an enable flag, a showing flag and one timer for delayed hiding. The clouds are two
 * graphics views whose hidden scroll bars are animated in opposite directions; their resize
 * handler must have set the scene sizes before the slide starts.
 */
#include "content/LaunchWidgets.h"

#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "widgets/MediaPlay.h"

#include <QChildEvent>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

// --- content top layer ---

ContentTopWidget::ContentTopWidget(QWidget* anchor) : QWidget(anchor), m_anchor(anchor)
{
    setObjectName(QStringLiteral("ContentTopWidget"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The anchor gets no Move event when the main window is dragged, because its position inside
    // its parent stays the same; so the main window is watched too.
    if (QWidget* main = DataProvider::GetInstance()->GetMainObject()) {
        main->installEventFilter(this);
    }
    if (m_anchor) {
        m_anchor->installEventFilter(this);
    }
}

// Returns false throughout, so the watched widgets still handle their own events.
bool ContentTopWidget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
        FollowAnchor();
        break;
    case QEvent::Resize:
        if (watched == m_anchor) {
            resize(m_anchor->size());
            FollowAnchor();
        }
        break;
    case QEvent::Show:
        if (watched == m_anchor || watched == DataProvider::GetInstance()->GetMainObject()) {
            FollowAnchor();
            UpdateShown();
        }
        break;
    case QEvent::Hide:
        if (watched == m_anchor || watched == DataProvider::GetInstance()->GetMainObject()) {
            // Hidden directly, because UpdateShown() leaves the layer as it is when a child is
            // visible but the anchor is not.
            hide();
        }
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // These two events reach a child even while this layer is hidden. A plain Show event would
        // not, and the layer could not learn that it has something to carry.
        if (watched->parent() == this) {
            // After the child's own handling, so its state is final.
            QMetaObject::invokeMethod(this, &ContentTopWidget::UpdateShown, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return false;
}

void ContentTopWidget::FollowAnchor()
{
    if (m_anchor) {
        move(m_anchor->mapToGlobal(QPoint(0, 0)));
    }
}

void ContentTopWidget::UpdateShown()
{
    bool carries = false;
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // isVisibleTo() asks whether the child would show if this layer did. isVisible() is false
        // for children of a hidden layer, which would then stay hidden for good.
        if (widget != nullptr && !widget->isWindow() && widget->isVisibleTo(this)) {
            carries = true;
            break;
        }
    }
    const bool anchorShown = !m_anchor || m_anchor->isVisible();
    if (carries && anchorShown) {
        FollowAnchor();
        show();
        raise();
    } else if (!carries) {
        hide();
    }
}

void ContentTopWidget::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // The child may still be under construction here, so only its widget flag is tested and its
    // visibility is left to later events.
    if (event->added() && event->child()->isWidgetType()) {
        event->child()->installEventFilter(this);
    } else if (event->removed()) {
        QMetaObject::invokeMethod(this, &ContentTopWidget::UpdateShown, Qt::QueuedConnection);
    }
}

// Stretches each child that is not a window over the whole layer; a geometry set elsewhere lasts
// only until the next resize.
void ContentTopWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QObject* child : children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget != nullptr && !widget->isWindow()) {
            widget->setGeometry(0, 0, width(), height());
        }
    }
}

// --- loading window ---

LoadingTokoWidget::LoadingTokoWidget(QWidget* anchor) : QWidget(anchor), m_anchor(anchor)
{
    setObjectName(QStringLiteral("LoadingTokoWidget"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_picture.load(IniManager::GetImageResFolderPath() + QStringLiteral("/launch/tokoloading/0.png"));
    // The player (and the media framework) comes with the first loading
    // state, not with the window.
    m_videoPath = IniManager::GetProcessFolderPath() + QStringLiteral("/video/loading.mp4");
    m_stopTimer = new QTimer(this);
    m_stopTimer->setSingleShot(true);
    connect(m_stopTimer, &QTimer::timeout, this, &LoadingTokoWidget::OnStopLoadingSlot);
    // Only moves of the main window are followed here. Position and size after a content resize
    // come from StackedContentWidget::resizeEvent().
    if (QWidget* main = DataProvider::GetInstance()->GetMainObject()) {
        main->installEventFilter(this);
    }
}

LoadingTokoWidget::~LoadingTokoWidget()
{
    if (QWidget* main = DataProvider::GetInstance()->GetMainObject()) {
        main->removeEventFilter(this);
    }
}

bool LoadingTokoWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move && watched == DataProvider::GetInstance()->GetMainObject() &&
        m_anchor) {
        move(m_anchor->mapToGlobal(QPoint(0, 0)));
    }
    return false;
}

void LoadingTokoWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_player != nullptr) {
        m_player->setGeometry(0, 0, width(), height());
    }
}

void LoadingTokoWidget::paintEvent(QPaintEvent* /*event*/)
{
    if (m_picture.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(rect(), m_picture);
}

void LoadingTokoWidget::ShowLoading()
{
    setUpdatesEnabled(false);
    // A call while already showing returns before the stop timer is touched, so a delayed hide
    // that is pending still runs.
    if (!m_enable || m_showLoading) {
        return;
    }
    m_stopTimer->stop();
    raise();
    show();
    if (m_player == nullptr) {
        // Made on the first accepted call and kept for later ones; this window owns it as its
        // parent.
        m_player = new MediaPlay(this, false);
        m_player->setGeometry(0, 0, width(), height());
    }
    m_player->show();
    m_showLoading = true;
    // Without the video the picture alone stands for the loading state.
    if (QFileInfo::exists(m_videoPath)) {
        m_player->PlayMedia(m_videoPath, true, -1, 0);
    }
    QPointer<LoadingTokoWidget> self(this);
    // Three seconds after showing, a player whose GetInitRes() is still false takes the window
    // down again.
    QTimer::singleShot(kStartCheckMs, this, [self]() {
        if (self && self->m_player != nullptr && !self->m_player->GetInitRes()) {
            self->HideLoading(0);
        }
    });
}

// A positive delay restarts the one timer, so the last call counts: HideLoading(1500) repeated
// after 1000 ms hides 2500 ms after the first call.
void LoadingTokoWidget::HideLoading(int delayMs)
{
    if (delayMs <= 0) {
        doHideLoadingToko();
        return;
    }
    m_stopTimer->start(delayMs);
}

void LoadingTokoWidget::doHideLoadingToko()
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("b_show_loading_:%1").arg(m_showLoading ? 1 : 0));
    // m_player is set whenever this flag is, since ShowLoading() creates the player first.
    if (m_showLoading) {
        m_showLoading = false;
        hide();
        m_player->StopMedia();
        setUpdatesEnabled(true);
    }
    // Raised even if no loading was showing, so a caller in course-frame mode gets its signal
    // either way.
    if (m_courseFrame) {
        emit emitMaxCourseFrame();
    }
}

void LoadingTokoWidget::OnStopLoadingSlot()
{
    QZ_LOG(LogLevel::Info, QString());
    doHideLoadingToko();
    // SetCourseFrame(false) also calls this slot directly; a delayed hide still pending would
    // otherwise run a second time.
    m_stopTimer->stop();
}

// The flag gates ShowLoading() only. Disabling lets a running loading state stay for another 1500
// ms, and enabling again does not cancel that hide.
void LoadingTokoWidget::SetEnable(bool enable)
{
    m_enable = enable;
    if (!enable) {
        HideLoading(kDisableHideMs);
    }
}

void LoadingTokoWidget::SetCourseFrame(bool on)
{
    // Stored before the hide below, so switching the mode off hides at once without raising
    // emitMaxCourseFrame.
    m_courseFrame = on;
    if (!on) {
        OnStopLoadingSlot();
    }
}

// --- clouds ---

PlayCloudItem::PlayCloudItem(const QString& picturePath)
{
    m_picture.load(picturePath);
}

void PlayCloudItem::SetSize(double width, double height)
{
    // Must come before the size changes: the scene still needs the old rectangle to update its
    // index and repaint the area left behind.
    prepareGeometryChange();
    m_width = width;
    m_height = height;
}

QRectF PlayCloudItem::boundingRect() const
{
    return QRectF(0, 0, m_width, m_height);
}

void PlayCloudItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/)
{
    if (!m_picture.isNull()) {
        painter->drawPixmap(boundingRect(), m_picture, QRectF(m_picture.rect()));
    }
}

namespace {

// The scroll bars are only hidden: they keep their range and value, and setting the value still
// scrolls the view. The style sheet selects by object name, so it does not spread to other views.
QGraphicsView* MakeCloudView(QGraphicsScene* scene, const QString& name, QWidget* parent)
{
    auto* view = new QGraphicsView(scene, parent);
    view->setObjectName(name);
    view->setStyleSheet(QStringLiteral("QGraphicsView#%1{background: transparent;border:0px}").arg(name));
    view->setDragMode(QGraphicsView::NoDrag);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return view;
}

QPropertyAnimation* MakeSlide(QGraphicsView* view, QObject* parent)
{
    // Animating the bar's "value" scrolls the view across its scene; the cloud item itself stays
    // where it is.
    auto* animation = new QPropertyAnimation(view->horizontalScrollBar(), "value", parent);
    animation->setDuration(PlayCloudWidget::kDurationMs);
    animation->setLoopCount(1);
    return animation;
}

} // namespace

PlayCloudWidget::PlayCloudWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PlayCloudWidget"));
    m_leftScene = new QGraphicsScene(this);
    m_rightScene = new QGraphicsScene(this);
    m_leftView = MakeCloudView(m_leftScene, QStringLiteral("PlayCloudLeft"), this);
    m_rightView = MakeCloudView(m_rightScene, QStringLiteral("PlayCloudRight"), this);
    const QString images = IniManager::GetImageResFolderPath();
    m_leftItem = new PlayCloudItem(images + QStringLiteral("/launch/cloud_left.png"));
    m_rightItem = new PlayCloudItem(images + QStringLiteral("/launch/cloud_right.png"));
    m_leftScene->addItem(m_leftItem);
    m_rightScene->addItem(m_rightItem);
    m_leftAnimation = MakeSlide(m_leftView, this);
    m_rightAnimation = MakeSlide(m_rightView, this);
    // Both slides start together and last equally long, so the end of the right one stands for
    // both.
    connect(m_rightAnimation, &QPropertyAnimation::finished, this,
            &PlayCloudWidget::OnFinishedPlayCloudSignal);
}

// At width 1000 the left scene is 1558 wide and can scroll by 558; the right one is 1699 wide with
// its cloud at 699. Scrolled to 0 and 699, both clouds fill the view.
void PlayCloudWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const double w = width();
    const double h = height();
    m_leftView->setGeometry(0, 0, width(), height());
    m_rightView->setGeometry(0, 0, width(), height());
    m_leftScene->setSceneRect(0, 0, w + 0.558 * w, h);
    m_leftItem->SetSize(w, h);
    m_leftItem->setPos(0, 0);
    m_rightScene->setSceneRect(0, 0, w + 0.699 * w, h);
    m_rightItem->SetSize(w, h);
    m_rightItem->setPos(0.699 * w, 0);
}

// At width 1000, x is 699. The right view scrolls from 699 to 0, which pushes its cloud 699 pixels
// to the right. The left view runs towards 699, but its bar stops at its maximum of 558.
void PlayCloudWidget::StartPlayCloud()
{
    if (m_leftView == nullptr || m_leftAnimation == nullptr || m_rightAnimation == nullptr) {
        return;
    }
    const int x = static_cast<int>(0.699 * width());
    m_leftView->horizontalScrollBar()->setValue(0);
    m_rightView->horizontalScrollBar()->setValue(x);
    m_leftAnimation->setStartValue(0);
    m_leftAnimation->setEndValue(x);
    m_rightAnimation->setStartValue(x);
    m_rightAnimation->setEndValue(0);
    m_leftAnimation->start();
    m_rightAnimation->start();
}
