/*
 * Draws a translucent frame window with a bar on top, turns mouse input into new geometry and
 * keeps a shared rectangle record in step with it. A press latches the corner under the cursor,
 * moves compute a target that must pass the screen check before it is applied, and a release hands
 * the record to the callback. Hover state from the bar's event filter decides whether a move drags
 * the window. A wrapper class lets other threads use the widget: its work runs on the GUI thread,
 * and a mutex guards the callback and the last reported rectangle.
 */
#include "RectCaptureFrame.h"

#include "log/LogManager.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSharedPointer>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <mutex>

namespace {

constexpr int kBarHeight = 20;
constexpr int kBarWidth = 210;
// Height over width, 0.75: FitAspect multiplies a width by it and divides a height by it.
constexpr double kRatio = 480.0 / 640.0;
constexpr int kMinWidth = 320;
constexpr int kMinHeight = 240;

QString Tr(const char* text)
{
    return QCoreApplication::translate("RectCaptureFrame", text);
}

// Shortest exact form: 1.0 gives "1".
QString Num(double value)
{
    // QString::number ignores the user's locale, so the style sheets get a decimal point and never
    // a comma.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Holds the one parentless overlay that onShowOrHideRectWidget makes; resetting the pointer
// deletes it.
QSharedPointer<RectCaptureFrame> g_freeOverlay;

} // namespace

RectCaptureFrame::RectCaptureFrame(QWidget* parent) : QFrame(parent)
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("RectCaptureFrame"));
    }
    resize(400, 300);
    setWindowTitle(Tr("Frame"));
    // Without tracking, moves arrive only while a button is down, and the cursor shape would not
    // change on hovering over a corner. The bar and labels need it too, since moves they leave
    // unhandled pass up to this widget.
    setMouseTracking(true);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);

    m_bar = new QFrame(this);
    m_bar->installEventFilter(this);
    m_bar->setMouseTracking(true);
    m_bar->setStyleSheet(Tr("QFrame{background:rgba(51, 51, 55, %1);font-size:12px;}").arg(Num(m_opacity)));
    m_bar->setFixedSize(kBarWidth, kBarHeight);

    m_status = new QLabel(this);
    m_status->installEventFilter(this);
    m_status->setMouseTracking(true);
    // Needs m_status to exist already, because setText writes its style sheet at once.
    setText(m_statusText, false);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_size = new QLabel(this);
    m_size->installEventFilter(this);
    m_size->setMouseTracking(true);
    m_size->setStyleSheet(
        Tr("QLabel{background:rgba(51, 51, 55, %1);font-size:12px;color:white;}").arg(Num(m_opacity)));
    m_size->setWordWrap(true);
    m_size->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* layout = new QHBoxLayout(m_bar);
    // Adding the labels to the bar's layout makes the bar their parent, so they move with it, and
    // passing onto a label does not count as leaving the bar.
    layout->addWidget(m_status);
    layout->addWidget(m_size);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 3, 0, 3);

    installEventFilter(this);
}

RectCaptureFrame::~RectCaptureFrame() = default;

qreal RectCaptureFrame::DesktopRatio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

// Rounds instead of truncating: at 1.5 the point (3, 5) becomes (5, 8).
QPoint RectCaptureFrame::Scaled(const QPoint& p, qreal r)
{
    return QPoint(int(std::lround(p.x() * r)), int(std::lround(p.y() * r)));
}

// Keeps the caller's object, which updateRect later writes in place. A 320 x 240 record gives a
// 328 x 268 window: a border of 4 on each side plus the 20 high bar. Null detaches the record,
// after which updateRect and report do nothing.
void RectCaptureFrame::setRect(std::shared_ptr<SRect> rect)
{
    m_rect = std::move(rect);
    if (!m_rect) {
        return;
    }
    resize(m_rect->w + 2 * m_border, m_rect->h + 2 * m_border + kBarHeight);
    updateRect();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        m_screen = screen->geometry();
    }
    // Bound to the overlay: an overlay deleted first is never touched.
    QTimer::singleShot(300, this, [this] {
        // The size is read when the timer fires, not when it is set. On a 1920 wide screen a 328
        // wide window goes to x = 960 - 164 = 796.
        const int x = m_screen.width() / 2 - width() / 2;
        const int y = m_screen.height() / 2 - height() / 2;
        move(x, y);
        updateRect();
        report();
    });
}

// Governs resizing as well as drawing, since mouseMoveEvent takes its corner branch only when this
// is set. No repaint is requested here, so the marks change with the next paint.
void RectCaptureFrame::setCornersVisible(bool visible)
{
    m_cornersVisible = visible;
}

void RectCaptureFrame::setRectChangedCallback(std::function<void(std::shared_ptr<SRect>)> callback)
{
    m_callback = std::move(callback);
}

// The label receives the text itself in paintEvent, so the update() at the end is what brings a
// new text to the screen.
void RectCaptureFrame::setText(const QString& text, bool red)
{
    m_statusText = text;
    m_statusColour = red ? QStringLiteral("red") : QStringLiteral("white");
    m_status->setStyleSheet(QStringLiteral("QLabel{background:rgba(51, 51, 55, %1);font-size:12px;color:%2;}")
                                .arg(Num(m_opacity), m_statusColour));
    update();
}

// An empty list counts as hide. Showing again replaces the previous overlay, which the reset
// deletes.
void RectCaptureFrame::onShowOrHideRectWidget(QVariantList vars)
{
    const bool show = !vars.isEmpty() && vars.at(0).toBool();
    if (show) {
        g_freeOverlay.reset(new RectCaptureFrame(nullptr));
        g_freeOverlay->show();
    } else if (g_freeOverlay) {
        g_freeOverlay.reset();
    }
}

QString RectCaptureFrame::barStyle(double alpha) const
{
    return QStringLiteral("QFrame{background:rgba(51, 51, 55, %1);}").arg(Num(alpha));
}

// Acts on the bar's events alone and passes each event on. m_barHover lets mouseMoveEvent treat a
// drag as a move of the window, and m_opacity sets the alpha of the lines in the next paintEvent.
bool RectCaptureFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_bar) {
        if (event->type() == QEvent::Enter) {
            m_barHover = true;
            m_opacity = 1.0;
            m_bar->setStyleSheet(barStyle(m_opacity));
            update();
        } else if (event->type() == QEvent::Leave) {
            m_barHover = false;
            m_opacity = 100.0 / 255.0;
            m_bar->setStyleSheet(barStyle(1.0));
            update();
        }
    }
    return QFrame::eventFilter(watched, event);
}

void RectCaptureFrame::paintEvent(QPaintEvent*)
{
    // A pen is centred on its path, so an inset of half the border keeps the 4 wide stroke inside
    // the window. The top line lies at y = 22 and covers 20 to 24, directly under the bar.
    const int half = m_border / 2;
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int alpha = int(m_opacity * 255);
    painter.setPen(QPen(QColor(255, 0, 0, alpha), m_border));
    m_status->setText(Tr("%1").arg(m_statusText));
    // The displayed size drops the remainder of the outer width by 4 and of the outer height by 2:
    // a 331 x 269 window reads (320*240).
    m_size->setText(Tr("(%1*%2)").arg(w - w % 4 - 2 * m_border).arg(h - h % 2 - 2 * m_border - kBarHeight));
    m_bar->move(w / 2 - m_bar->width() / 2, 0);
    const QPointF frame[] = {{qreal(half), qreal(half + kBarHeight)},
                             {qreal(w - half), qreal(half + kBarHeight)},
                             {qreal(w - half), qreal(h - half)},
                             {qreal(half), qreal(h - half)},
                             {qreal(half), qreal(half + kBarHeight)}};
    painter.drawPolyline(frame, 5);
    if (m_cornersVisible) {
        painter.setPen(QPen(QColor(0, 255, 0, alpha), m_border));
        const int top = half + kBarHeight;
        const int l = m_cornerLength;
        painter.drawLine(0, top, l, top);
        painter.drawLine(half, top, half, top + l);
        painter.drawLine(w - l, top, w, top);
        painter.drawLine(w - half, top, w - half, top + l);
        painter.drawLine(0, h - half, l, h - half);
        painter.drawLine(half, h - l, half, h);
        painter.drawLine(w - l, h - half, w, h - half);
        painter.drawLine(w - half, h - l, w - half, h);
    }
}

// Finds the corner under the cursor and stores it in m_corner, 0 for none. Each corner is an L
// made of two strips, 4 thick and 12 long, starting below the bar for the upper two. It runs on
// hover and on press but not during a drag, so the grabbed corner stays the same until release.
void RectCaptureFrame::hitTestCorner()
{
    const qreal r = DesktopRatio();
    const QPoint p = Scaled(QCursor::pos(), r);
    const int w = width();
    const int h = height();
    const int b = m_border;
    const int l = m_cornerLength;
    auto zone = [&](int x, int y, int zw, int zh) {
        // The zone's origin is scaled with the same ratio as the cursor position; comparing a
        // scaled point with an unscaled one would miss at ratios other than 1.
        const QPoint tl = Scaled(mapToGlobal(QPoint(x, y)), r);
        return QRect(tl, QSize(int(zw * r), int(zh * r))).contains(p);
    };
    struct Corner
    {
        int number;
        QRect a;
        QRect b;
        Qt::CursorShape shape;
    };
    const Corner corners[] = {
        {1, {0, kBarHeight, b, l}, {0, kBarHeight, l, b}, Qt::SizeFDiagCursor},
        {2, {w - l, kBarHeight, l, b}, {w - b, kBarHeight, b, l}, Qt::SizeBDiagCursor},
        {4, {w - b, h - l, b, l}, {w - l, h - b, l, b}, Qt::SizeFDiagCursor},
        {3, {0, h - b, l, b}, {0, h - l, b, l}, Qt::SizeBDiagCursor},
    };
    int hit = 0;
    Qt::CursorShape shape = Qt::ArrowCursor;
    for (const Corner& c : corners) {
        for (const QRect& z : {c.a, c.b}) {
            if (zone(z.x(), z.y(), z.width(), z.height())) {
                hit = c.number;
                shape = c.shape;
            }
        }
    }
    m_corner = hit;
    setCursor(shape);
}

void RectCaptureFrame::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = true;
    // Stored in scaled pixels because mouseMoveEvent subtracts it from a scaled cursor position.
    m_pressPos = Scaled(QCursor::pos(), DesktopRatio());
    if (m_cornersVisible) {
        hitTestCorner();
    }
}

QRect RectCaptureFrame::FitAspect(const QRect& target, int corner, int b, int t)
{
    const int outerLeft = target.x();
    const int outerTop = target.y();
    // Computed as x + width because QRect::right() is one less than that.
    const int outerRight = target.x() + target.width();
    const int outerBottom = target.y() + target.height();
    int innerW = target.width() - 2 * b;
    int innerH = target.height() - 2 * b - t;
    // The width that the available height would allow. For 648 x 800 with b = 4 and t = 20 the
    // inner area is 640 x 772 and this is 1029, more than 640, so the width rules and the height
    // becomes 480. For 900 x 508 it is 640, less than 892, so the height rules.
    const int proposed = int(innerH / kRatio);
    if (proposed >= innerW) {
        const int height = int(innerW * kRatio);
        if (height > kMinHeight) {
            innerH = height;
        } else {
            innerW = kMinWidth;
            innerH = kMinHeight;
        }
    } else if (proposed > kMinWidth) {
        innerW = proposed;
    } else {
        innerW = kMinWidth;
        innerH = kMinHeight;
    }
    const int w = innerW + 2 * b;
    const int h = innerH + t + 2 * b;
    // Anchors the fitted size at the corner opposite the dragged one. Dragging corner 1 of {100,
    // 100, 648, 800} to a height of 508 keeps the bottom at 900, so the top moves to 392.
    switch (corner) {
    case 1:
        return QRect(outerRight - w, outerBottom - h, w, h);
    case 2:
        return QRect(outerLeft, outerBottom - h, w, h);
    case 3:
        return QRect(outerRight - w, outerTop, w, h);
    default:
        return QRect(outerLeft, outerTop, w, h);
    }
}

bool RectCaptureFrame::insideScreen(const QRect& target) const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* screen = screens.isEmpty() ? QGuiApplication::primaryScreen() : screens.first();
    if (!screen) {
        return false;
    }
    // The strict form of contains refuses a rectangle that touches the screen's edge. The bar is
    // left out of the test, so it may go past the top: on a screen starting at 0, y may be as low
    // as -19.
    return screen->geometry().contains(target.adjusted(0, kBarHeight, 0, 0), true);
}

void RectCaptureFrame::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        hitTestCorner();
        return;
    }
    const qreal r = DesktopRatio();
    // Starts from the current geometry, so a drag on neither the bar nor a corner leaves the
    // window where it is.
    m_target = QRect(mapToGlobal(QPoint(0, 0)), size());
    if (m_barHover) {
        const QPoint c = Scaled(QCursor::pos(), r);
        const QPoint delta = c - m_pressPos;
        // Moving the reference point along makes each delta cover just the step since the last
        // move; otherwise earlier steps would be added again.
        m_pressPos = c;
        m_target.translate(int(std::lround(delta.x() / r)), int(std::lround(delta.y() / r)));
    }
    if (m_cornersVisible && m_corner >= 1 && m_corner <= 4) {
        QRect g = geometry();
        const QPoint c = QCursor::pos();
        // Moving one corner of the copied geometry leaves the opposite one in place for FitAspect
        // to anchor on.
        switch (m_corner) {
        case 1:
            g.setTopLeft(QPoint(c.x() - 2, c.y() - 22));
            break;
        case 2:
            g.setTopRight(QPoint(c.x() + 2, c.y() - m_border - 22));
            break;
        case 3:
            g.setBottomLeft(QPoint(c.x() - 2, c.y() - m_border + 2));
            break;
        default:
            g.setBottomRight(QPoint(c.x() + 2, c.y() - m_border + 2));
            break;
        }
        const int b = int(m_border * r);
        const int t = int(kBarHeight * r);
        m_target = FitAspect(g, m_corner, b, t);
        // This minimum outlasts the drag, so later resizes, including the one in setRect, cannot
        // go below it. At ratio 1 it is 328 x 268, the smallest size FitAspect returns.
        setMinimumSize(kMinWidth + 2 * b, kMinHeight + 2 * b + t);
    } else if (m_cornersVisible) {
        setCursor(Qt::ArrowCursor);
    }
    if (insideScreen(m_target)) {
        setGeometry(m_target);
        updateRect();
    }
    QFrame::mouseMoveEvent(event);
}

void RectCaptureFrame::mouseReleaseEvent(QMouseEvent* event)
{
    report();
    if (event->button() == Qt::LeftButton) {
        m_pressed = false;
        setCursor(Qt::ArrowCursor);
    }
}

// Writes the area inside the border and below the bar into the shared record. Only the position is
// multiplied by the screen's ratio: a window at (100, 50) on a 1.5 screen gives x = 104 * 1.5 =
// 156 and y = 74 * 1.5 = 111.
void RectCaptureFrame::updateRect()
{
    if (!m_rect) {
        return;
    }
    const QScreen* on = screen();
    const qreal r = on ? on->devicePixelRatio() : 1.0;
    const QRect g = geometry();
    m_rect->x = int((g.x() + m_border) * r);
    m_rect->y = int((g.y() + m_border + kBarHeight) * r);
    m_rect->w = g.width() - 2 * m_border;
    m_rect->h = g.height() - 2 * m_border - kBarHeight;
}

// The callback gets the live record, not a copy, so later updateRect calls show through it.
// Without a callback or a record, m_lastRect keeps its old value too.
void RectCaptureFrame::report()
{
    if (!m_callback || !m_rect) {
        return;
    }
    m_lastRect = QRect(m_rect->x, m_rect->y, m_rect->w, m_rect->h);
    m_callback(m_rect);
}

void RectCaptureFrame::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    QTimer::singleShot(500, this, [this] {
        if (m_rect) {
            const QPoint origin = mapToGlobal(QPoint(0, 0));
            m_rect->x = origin.x() + m_border;
            m_rect->y = origin.y() + m_border + kBarHeight;
        }
    });
}

// ---------------------------------------------------------------- the room service's face

namespace {

// What the overlay and its owner share: the callback and the last
// reported rectangle, under one lock that the owner's destructor takes, so
// no callback runs after the owner is gone.
struct OverlayState
{
    // Held while the callback runs and not recursive, so a callback must not call lastRect or
    // setRectChangedCallback on the same link.
    std::mutex lock;
    std::function<void(std::shared_ptr<SRect>)> callback;
    bool hasLast = false;
    SRect last;
    QPointer<RectCaptureFrame> frame;
};

// Runs the work before returning when called on the GUI thread, otherwise queues it for the event
// loop. Without an application object the work is dropped.
void OnGui(std::function<void()> work)
{
    if (!qApp) {
        return;
    }
    if (QThread::currentThread() == qApp->thread()) {
        work();
    } else {
        QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
    }
}

class OverlayLink final : public ICaptureOverlay
{
public:
    OverlayLink() : m_state(std::make_shared<OverlayState>())
    {
        // Jobs capture the shared state instead of this, so one still queued when the link is
        // destroyed has valid data.
        auto state = m_state;
        OnGui([state] {
            state->frame = new RectCaptureFrame(nullptr);
            state->frame->setRectChangedCallback([state](std::shared_ptr<SRect> rect) {
                std::lock_guard<std::mutex> g(state->lock);
                if (rect) {
                    state->hasLast = true;
                    state->last = *rect;
                }
                if (state->callback) {
                    state->callback(rect);
                }
            });
        });
    }
    ~OverlayLink() override
    {
        {
            std::lock_guard<std::mutex> g(m_state->lock);
            m_state->callback = nullptr;
        }
        auto state = m_state;
        // Widgets may be deleted only on the GUI thread. If the frame is already gone, data() is
        // null and the delete does nothing.
        OnGui([state] { delete state->frame.data(); });
    }
    void setRect(std::shared_ptr<SRect> rect) override
    {
        // The overlay writes the owner's record on the GUI thread; the owner
        // reads only what the callback hands it, so it gets a copy.
        auto copy = rect ? std::make_shared<SRect>(*rect) : nullptr;
        Post([copy](RectCaptureFrame* f) { f->setRect(copy); });
    }
    void setCornersVisible(bool visible) override
    {
        Post([visible](RectCaptureFrame* f) { f->setCornersVisible(visible); });
    }
    void setRectChangedCallback(std::function<void(std::shared_ptr<SRect>)> callback) override
    {
        std::lock_guard<std::mutex> g(m_state->lock);
        m_state->callback = std::move(callback);
    }
    void show() override
    {
        Post([](RectCaptureFrame* f) { f->show(); });
    }
    void hide() override
    {
        Post([](RectCaptureFrame* f) { f->hide(); });
    }
    // Returns false, with a default record in rect, until the first report has arrived.
    bool lastRect(SRect& rect) override
    {
        std::lock_guard<std::mutex> g(m_state->lock);
        rect = m_state->last;
        return m_state->hasLast;
    }

private:
    void Post(std::function<void(RectCaptureFrame*)> work)
    {
        auto state = m_state;
        OnGui([state, work] {
            // A job that comes after the frame's deletion is skipped.
            if (state->frame) {
                work(state->frame.data());
            }
        });
    }

    std::shared_ptr<OverlayState> m_state;
};

} // namespace

void InstallCaptureOverlayMaker()
{
    SetCaptureOverlayMaker([]() -> std::unique_ptr<ICaptureOverlay> {
        // Checked at each call of the maker, since a widget cannot be built without an application
        // object.
        if (!qApp) {
            return nullptr;
        }
        return std::unique_ptr<ICaptureOverlay>(new OverlayLink());
    });
}
