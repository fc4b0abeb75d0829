/*
 * Runs the floating window around the ball: it joins sampling, memory optimisation, process lists,
 * the cleanup panel and the socket that reports go out on. Figures from the timed sampler and from
 * refreshMetrics both pass through updateMetrics, which stores them, updates ball, tooltip and
 * visible panel, and sends a record. Mouse events are handled here and turned into the ball's own
 * signals, which start an optimisation or open the panel. The optimisation runs on a worker thread
 * and comes back to the GUI thread through finished, while ending processes happens directly in
 * the GUI thread.
 */
#include "FloatingBall.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

FloatingBall::FloatingBall(const Parts& parts) : QWidget(nullptr)
{
    // It starts beside a client that is signing in: it never takes the
    // keyboard or the active window from it (the client's tips and typing).
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // What a task list shows for it, not the program's internal name.
    setWindowTitle(QStringLiteral("Tavlo system monitor"));
    setAttribute(Qt::WA_TranslucentBackground);
    resize(BallWidget::WindowWidth(), 96);
    m_ball = new BallWidget(this);
    m_sampler = new PerformanceMonitor(this, parts.procRoot);
    // The sampler takes the root itself, the optimizer and the inspector take the proc directory
    // below it: a root of /tmp/x gives them /tmp/x/proc.
    m_procRoot = parts.procRoot + QStringLiteral("/proc");
    m_optimizer = std::make_unique<MemoryOptimizer>(m_procRoot);
    m_inspector = std::make_unique<ProcessInspector>(m_procRoot);
    m_panel = std::make_unique<CleanupPanel>();
    m_messageTimer = new QTimer(this);
    m_messageTimer->setSingleShot(true);
    // Has no parent, unlike the other QObjects made here with this, so the destructor has to
    // dispose of it.
    m_socket = new LocalSocketClient();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_ball);
    m_ball->setThresholds(50, 75);
    m_ball->setLabel(QStringLiteral("Boost RAM"));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Starts at the right edge, halfway down: 48 is half of the window's height of 96.
        move(area.right() - width() - kScreenMargin, area.center().y() - 48);
    }
    // Cut to what the ball paints: without a compositing manager the rest
    // of a translucent window shows black.
    connect(m_ball, &BallWidget::shapeChanged, this, &FloatingBall::updateShape);
    connect(m_sampler, &PerformanceMonitor::metricsUpdated, this, &FloatingBall::updateMetrics);
    connect(m_messageTimer, &QTimer::timeout, this, &FloatingBall::clearTemporaryMessage);
    connect(m_ball, &BallWidget::clicked, this, &FloatingBall::runOptimization);
    connect(m_ball, &BallWidget::detailClicked, this, &FloatingBall::showCleanupPanel);
    connect(m_socket, &LocalSocketClient::setRtt, this, &FloatingBall::onRttUpdate);
    connect(m_panel.get(), &CleanupPanel::refreshRequested, this, &FloatingBall::refreshMetrics);
    // Clearing the flag makes the next showCleanupPanel place and refresh the panel again.
    connect(m_panel.get(), &CleanupPanel::hideCleanPanel, this, [this]() {
        m_panelOpen = false;
        sendMonitorMessage(QStringLiteral("close_card_log"));
    });
    connect(m_panel.get(), &CleanupPanel::sendrefreshLog, this,
            [this]() { sendMonitorMessage(QStringLiteral("refresh_log")); });
    connect(m_panel.get(), &CleanupPanel::cleanupRequested, this, &FloatingBall::onCleanupRequested);
    connect(m_panel.get(), &CleanupPanel::sendCheckProcessList, this, [this](const QJsonArray& names) {
        MonitorLogRecord record;
        record.names = names;
        sendMonitorMessage(QStringLiteral("clean_select_log"), record);
    });
    refreshBallLabel();
    // Sampling and the connection start last, once the signals are connected, so that no early
    // result is missed.
    m_sampler->start(parts.intervalMs);
    m_socket->connectToServer(parts.serverName);
}

// The ball gives its shape in its own coordinates and the mask needs the window's, hence the
// translation. An unchanged shape is skipped to spare the window system a new mask.
void FloatingBall::updateShape()
{
    const QRegion shape = m_ball->shape().translated(m_ball->pos());
    if (shape != mask()) {
        setMask(shape);
    }
}

void FloatingBall::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateShape();
}

FloatingBall::~FloatingBall()
{
    if (m_optimizeThread != nullptr) {
        // Its result has nobody to go to; the optimizer it uses goes below.
        m_optimizeThread->disconnect(this);
        m_optimizeThread->wait();
        delete m_optimizeThread;
        m_optimizeThread = nullptr;
        // Takes back the wait cursor set by runOptimization, as the handler that normally does so
        // has just been disconnected.
        QApplication::restoreOverrideCursor();
    }
    // The panel is destroyed after this body, and its signals lead to lambdas that use this
    // object.
    m_panel->disconnect(this);
    m_socket->deleteLater();
}

// Moves the window to the nearer side edge and keeps its height within the area. With an area from
// 0 to 1919 and a width of 100, x = 300 compares 300 with 1519 and goes left; equal distances go
// right. The outer max lets the top margin win when the area is too low for the window.
QPoint FloatingBall::SnapPosition(const QRect& area, const QPoint& topLeft, const QSize& size)
{
    const int x = std::abs(topLeft.x() - area.left()) < std::abs(area.right() - topLeft.x() - size.width())
                      ? area.left() + kScreenMargin
                      : area.right() - size.width() - kScreenMargin;
    const int y = std::max(area.top() + kScreenMargin,
                           std::min(area.bottom() - size.height() - kScreenMargin, topLeft.y()));
    return QPoint(x, y);
}

void FloatingBall::sendMonitorMessage(const QString& key, const MonitorLogRecord& record)
{
    m_socket->sendMsg(MonitorMessage(key, record));
}

void FloatingBall::refreshBallLabel()
{
    m_ball->setLabel(m_message.isEmpty() ? QStringLiteral("Boost RAM") : m_message);
}

// Starting a running timer restarts it, so a second message gets its full time and is not cut
// short by the first one's timeout.
void FloatingBall::setTemporaryMessage(const QString& message)
{
    m_message = message;
    refreshBallLabel();
    m_messageTimer->start(kMessageMs);
}

void FloatingBall::clearTemporaryMessage()
{
    m_message.clear();
    refreshBallLabel();
}

void FloatingBall::updateToolTip()
{
    setToolTip(QStringLiteral(
                   "CPU: %1%\nMemory Load: %2%\nAvailable RAM: %3 MB\nClick: Clean  Details: Process list")
                   .arg(m_cpu, 0, 'f', 1)
                   .arg(m_memoryLoad)
                   .arg(m_availableMb));
}

void FloatingBall::updateMetrics(double cpuUsage, int memoryLoad, quint64 availableMemoryMb,
                                 double uploadKBps, double downloadKBps)
{
    m_cpu = cpuUsage;
    m_memoryLoad = memoryLoad;
    m_availableMb = availableMemoryMb;
    m_upload = uploadKBps;
    m_download = downloadKBps;
    // Only the ball gets the rounded and limited value, so 99.6 becomes 100 there; tooltip, panel
    // and record keep the figure as measured.
    const int value = std::clamp(static_cast<int>(std::lround(cpuUsage)), 0, 100);
    if (value != m_ball->value()) {
        m_ball->setValue(value);
    }
    updateToolTip();
    // While the timer runs a temporary message is on the ball, and its end is left to
    // clearTemporaryMessage.
    if (!m_messageTimer->isActive()) {
        refreshBallLabel();
    }
    if (m_panel->isVisible()) {
        refreshPanelProcesses();
        refreshProductProcesses();
        m_panel->setMetrics(m_cpu, m_memoryLoad, m_availableMb, m_rtt);
    }
    MonitorLogRecord record;
    record.cpu = cpuUsage;
    record.memoryLoad = memoryLoad;
    record.availableMb = availableMemoryMb;
    record.upload = uploadKBps;
    record.download = downloadKBps;
    sendMonitorMessage(QStringLiteral("device_log"), record);
    // Reports once what a cleanup brought, as before minus now: 80 before and 55 now gives 25, and
    // a negative number means the load rose.
    if (m_cleanPending) {
        MonitorLogRecord clean;
        clean.cpu = m_cpuBefore - cpuUsage;
        clean.memoryLoad = m_memoryBefore - memoryLoad;
        sendMonitorMessage(QStringLiteral("cpu_clean_num"), clean);
        m_cleanPending = false;
    }
}

void FloatingBall::refreshPanelProcesses()
{
    m_panel->setMetrics(m_cpu, m_memoryLoad, m_availableMb, m_rtt);
    // The callback may run after the panel is gone; the QPointer is null by then and the list is
    // dropped.
    QPointer<CleanupPanel> panel(m_panel.get());
    m_inspector->queryTopProcesses(
        [panel](const QVector<ProcessInspector::ProcessInfo>& list) {
            if (panel) {
                panel->setRemovableProcesses(list);
            }
        },
        10, 250);
}

void FloatingBall::refreshProductProcesses()
{
    QPointer<CleanupPanel> panel(m_panel.get());
    m_inspector->queryByNames(
        {QStringLiteral("QZClient")},
        [panel](const QVector<ProcessInspector::ProcessInfo>& list) {
            if (panel) {
                panel->setProductProcesses(list);
            }
        },
        250);
}

void FloatingBall::onCleanupRequested(const QVector<ulong>& processIds)
{
    if (processIds.isEmpty()) {
        setTemporaryMessage(QStringLiteral("Select"));
        return;
    }
    // Each id with the identity of the row it came from.
    QVector<ProcessInspector::ProcessInfo> chosen;
    // Only ids found in the panel's current list are passed on, each as its full ProcessInfo; an
    // id that is not in it is ignored.
    for (const ProcessInspector::ProcessInfo& info : m_panel->removableProcesses()) {
        if (processIds.contains(info.pid)) {
            chosen << info;
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int ended = TerminateProcesses(chosen, m_procRoot);
    QApplication::restoreOverrideCursor();
    setTemporaryMessage(QStringLiteral("Killed %1").arg(ended));
    // Saved before refreshMetrics overwrites both members, or the later difference would be taken
    // against the new figures.
    m_cpuBefore = m_cpu;
    m_memoryBefore = m_memoryLoad;
    refreshMetrics();
    // Set after refreshMetrics so that this immediate sample does not use it up. With the panel
    // already open, showCleanupPanel returns early and the difference goes out with the next
    // sample.
    m_cleanPending = true;
    showCleanupPanel();
}

void FloatingBall::refreshMetrics()
{
    double cpu = 0;
    int memory = 0;
    quint64 available = 0;
    double up = 0;
    double down = 0;
    m_sampler->sample(&cpu, &memory, &available);
    m_sampler->sampleNetwork(&up, &down);
    updateMetrics(cpu, memory, available, up, down);
}

void FloatingBall::runOptimization()
{
    // Off the GUI thread: the run pages every process through and waits
    // on D-Bus. A click while it runs adds nothing.
    if (m_optimizeThread != nullptr) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Shared by both lambdas, so the result outlives whichever ends first. It needs no lock: the
    // worker writes it before finished is emitted, and the handler reads it afterwards.
    auto freed = std::make_shared<double>(0);
    // A plain pointer is enough because the destructor waits for the thread before the optimizer
    // is destroyed.
    MemoryOptimizer* optimizer = m_optimizer.get();
    m_optimizeThread = QThread::create([optimizer, freed] { *freed = optimizer->run(); });
    m_optimizeThread->setObjectName(QStringLiteral("BoostRam"));
    // Passing this as context makes the handler run in the GUI thread, where widgets may be
    // touched. The pointer is cleared before finishOptimization, which allows a new run from then
    // on.
    connect(m_optimizeThread, &QThread::finished, this, [this, freed] {
        m_optimizeThread->deleteLater();
        m_optimizeThread = nullptr;
        QApplication::restoreOverrideCursor();
        finishOptimization(*freed);
    });
    m_optimizeThread->start();
}

void FloatingBall::finishOptimization(double freed)
{
    setTemporaryMessage(QStringLiteral("Cleaned %1 MB").arg(freed, 0, 'f', 1));
    refreshMetrics();
    m_panel->handleCleanupClicked();
    if (m_panel->isVisible()) {
        refreshPanelProcesses();
        refreshProductProcesses();
    }
    MonitorLogRecord record;
    record.text = QString::number(freed, 'f', 1);
    sendMonitorMessage(QStringLiteral("clear_log"), record);
}

void FloatingBall::showCleanupPanel()
{
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    // An open panel is just brought to the front; it keeps the place the user sees it at, and its
    // lists are not queried again.
    if (m_panelOpen) {
        return;
    }
    refreshMetrics();
    refreshPanelProcesses();
    refreshProductProcesses();
    QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        // Prefers the left side of the ball. For a panel 600 wide, a ball at x = 1800 gives 1182;
        // a ball at 500 gives -118, which is off the screen, so the panel goes to the right
        // instead.
        int x = this->x() - m_panel->width() - 18;
        if (x < area.left() + 12) {
            x = this->x() + width() + 18;
        }
        const int y =
            std::max(area.top() + 12, std::min(area.bottom() - m_panel->height() - 12, this->y() - 20));
        m_panel->move(x, y);
    }
    m_panelOpen = true;
}

void FloatingBall::onRttUpdate(int rtt)
{
    m_rtt = rtt;
    // A delay comes only while a class is open: then the ball goes below
    // the classroom, whose side panel lies along the same edge; over the
    // timetable it stays on top.
    KeepOnTop(rtt < 0);
}

// Returns early when nothing changes, as onRttUpdate calls this for each delay and a change of
// flags hides a visible window for a moment.
void FloatingBall::KeepOnTop(bool onTop)
{
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) {
        return;
    }
    // Read before the flag changes, because setWindowFlag hides the window; show() brings it back
    // only if it was visible.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown) {
        show();
        if (!onTop) {
            lower();
        }
    }
}

void FloatingBall::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressGlobal = event->globalPos();
    // The grip point inside the window. Moves subtract it, so the window does not jump to put its
    // corner under the mouse.
    m_pressOffset = event->globalPos() - frameGeometry().topLeft();
    m_dragging = false;
    event->accept();
}

void FloatingBall::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Small jitter still counts as a click. Once past the threshold the drag stays on until
    // release, even if the mouse returns to where it was pressed.
    if (!m_dragging && (event->globalPos() - m_pressGlobal).manhattanLength() > kDragThreshold) {
        m_dragging = true;
    }
    if (m_dragging) {
        move(event->globalPos() - m_pressOffset);
    }
    event->accept();
}

void FloatingBall::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (m_dragging) {
        QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            move(SnapPosition(screen->availableGeometry(), pos(), size()));
        }
        m_dragging = false;
        event->accept();
        return;
    }
    const QPoint point = m_ball->mapFrom(this, event->pos());
    const QRect ballRect = m_ball->ballRect();
    // The tab counts only when it is almost fully out, and is tested before the ball, so one
    // release triggers at most one of the two.
    if (m_ball->hoverProgress() > 0.9 && m_ball->detailHitRect().contains(point)) {
        sendMonitorMessage(QStringLiteral("detail_log"));
        emit m_ball->detailClicked();
    } else if (!ballRect.isEmpty()) {
        const QPointF centre = QRectF(ballRect).center();
        const double radius = ballRect.width() / 2.0;
        const double dx = point.x() - centre.x();
        const double dy = point.y() - centre.y();
        // Compares squares to test the circle and not its bounding box: with a radius of 30, an
        // offset of (20, 20) gives 800 against 900 and hits, while (25, 25) gives 1250 and misses.
        if (dx * dx + dy * dy <= radius * radius) {
            emit m_ball->clicked();
        }
    }
    event->accept();
}

void FloatingBall::enterEvent(QEvent*)
{
    // The tab can be clicked once this animation has passed 0.9, see mouseReleaseEvent.
    m_ball->animateHover(1.0);
}

void FloatingBall::leaveEvent(QEvent*)
{
    m_ball->animateHover(0.0);
}
