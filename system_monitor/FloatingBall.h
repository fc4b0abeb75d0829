#pragma once

#include "BallWidget.h"
#include "CleanupPanel.h"
#include "LocalSocketClient.h"
#include "MemoryOptimizer.h"
#include "PerformanceMonitor.h"
#include "ProcessInspector.h"

#include <QPoint>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <memory>

// The floating ball window: on top at the screen's edge while no class is
// open (below the classroom while one is), showing the processor load; a click frees memory ("Boost RAM");
// every metrics update and action is reported to the main program over its local socket, which sends back the
// class's delay.
//
// Threads: the GUI thread.
struct FloatingBallParts
{
    QString procRoot = QStringLiteral("/"); // where "proc" and "sys" are
    QString serverName = QStringLiteral("QZLocalServer");
    int intervalMs = 10000;
};

class FloatingBall : public QWidget
{
    Q_OBJECT
public:
    using Parts = FloatingBallParts;
    explicit FloatingBall(const Parts& parts = Parts());
    ~FloatingBall() override;

    BallWidget* ball() const { return m_ball; }
    QString temporaryMessage() const { return m_message; }
    int rtt() const { return m_rtt; }
    // Stays above other windows (out of class), or not (in class).
    void KeepOnTop(bool onTop);
    LocalSocketClient* socketClient() const { return m_socket; }
    CleanupPanel* panel() const { return m_panel.get(); }

    static constexpr int kMessageMs = 2500;
    static constexpr int kDragThreshold = 4;
    static constexpr int kScreenMargin = 16;

    // The window's place after a drag ends at topLeft on area (snapped to
    // the nearer side, a tie to the right, kept inside vertically).
    static QPoint SnapPosition(const QRect& area, const QPoint& topLeft, const QSize& size);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private slots:
    void updateMetrics(double cpuUsage, int memoryLoad, quint64 availableMemoryMb, double uploadKBps,
                       double downloadKBps);
    void showCleanupPanel();
    void runOptimization();
    void refreshMetrics();
    void clearTemporaryMessage();
    void onRttUpdate(int rtt);
    void onCleanupRequested(const QVector<ulong>& processIds);

private:
    void updateShape();
    void refreshBallLabel();
    void updateToolTip();
    void setTemporaryMessage(const QString& message);
    void sendMonitorMessage(const QString& key, const MonitorLogRecord& record = MonitorLogRecord());
    void refreshPanelProcesses();
    void refreshProductProcesses();
    void finishOptimization(double freed);

    BallWidget* m_ball = nullptr;
    bool m_dragging = false;
    QPoint m_pressGlobal;
    QPoint m_pressOffset;
    QString m_message;
    double m_cpu = 0;
    int m_memoryLoad = 0;
    double m_upload = 0;
    double m_download = 0;
    quint64 m_availableMb = 0;
    int m_rtt = -1;
    PerformanceMonitor* m_sampler = nullptr;
    std::unique_ptr<MemoryOptimizer> m_optimizer;
    // The optimizer's run on a thread of its own, while one runs.
    QThread* m_optimizeThread = nullptr;
    QTimer* m_messageTimer = nullptr;
    LocalSocketClient* m_socket = nullptr;
    QString m_procRoot;
    std::unique_ptr<ProcessInspector> m_inspector;
    std::unique_ptr<CleanupPanel> m_panel;
    bool m_panelOpen = false;
    bool m_cleanPending = false;
    double m_cpuBefore = 0;
    int m_memoryBefore = 0;
};
